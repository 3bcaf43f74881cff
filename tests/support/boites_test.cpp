/*
 * Rejects modal dialogs on a timer so that a test is not left waiting for a click, and records
 * what each one showed. When asked, it also prints each dialog as one marked line on standard
 * output, which a parent process can parse back into the same records. Escaping keeps a multi-line
 * message on a single line.
 */
#include "boites_test.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace tests {

namespace {

const QByteArray MARQUE = QByteArrayLiteral("BOITE\t");

// Backslashes must be doubled first: the other way round, the backslash added for a newline would
// be doubled too and read back as a literal backslash followed by "n".
QString echapper(QString texte) { return texte.replace(u'\\', QLatin1String("\\\\")).replace(u'\n', QLatin1String("\\n")); }

QString desechapper(const QString& texte)
{
    QString resultat;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte[i] == u'\\' && i + 1 < texte.size()) {
            resultat += texte[++i] == u'n' ? QChar(u'\n') : texte[i];
        } else {
            resultat += texte[i];
        }
    }
    return resultat;
}

// The application owns the closer as its QObject parent and deletes it on destruction.
void creer_fermeur() { new FermeurBoites(QCoreApplication::instance(), true); }

}  // namespace

FermeurBoites::FermeurBoites(QObject* parent, bool ecrire_sur_sortie)
    : QObject(parent), ecrire_sur_sortie_(ecrire_sur_sortie)
{
    minuterie_.setInterval(20);
    connect(&minuterie_, &QTimer::timeout, this, &FermeurBoites::examiner);
    minuterie_.start();
}

void FermeurBoites::examiner()
{
    for (QWidget* fenetre : QApplication::topLevelWidgets()) {
        if (!fenetre->isVisible())
            continue;
        auto* dialogue = qobject_cast<QDialog*>(fenetre);
        if (!dialogue || !dialogue->isModal())
            continue;
        auto* boite = qobject_cast<QMessageBox*>(dialogue);
        const BoiteVue vue{dialogue->windowTitle(), boite ? boite->text() : QString()};
        vues_.append(vue);
        if (ecrire_sur_sortie_) {
            std::fputs((MARQUE + (echapper(vue.titre) + u'\t' + echapper(vue.texte) + u'\n').toUtf8()).constData(),
                       stdout);
            // Flushed at once so the line still reaches the parent if the process crashes later.
            std::fflush(stdout);
        }
        dialogue->reject();
    }
}

// Qt runs the routine while constructing the application object, when the instance needed as
// parent exists.
void fermer_les_boites_des_applications_futures() { qAddPreRoutine(creer_fermeur); }

QList<BoiteVue> boites_ecrites(const QByteArray& sortie)
{
    QList<BoiteVue> boites;
    for (const QByteArray& ligne : sortie.split('\n')) {
        if (!ligne.startsWith(MARQUE))
            continue;
        const QList<QByteArray> champs = ligne.mid(MARQUE.size()).split('\t');
        if (champs.size() == 2)
            boites.append({desechapper(QString::fromUtf8(champs[0])), desechapper(QString::fromUtf8(champs[1]))});
    }
    return boites;
}

}  // namespace tests

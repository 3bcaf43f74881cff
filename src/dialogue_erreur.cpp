/*
 * Reports failures of the launcher at every stage, from before Qt exists to inside the event loop.
 * The two guards run the code they are given, turn an exception into a report and hand back a
 * failure result; both go through _erreur_de_demarrage, which writes the startup journal and then
 * shows the box. boite_critique picks the way to show it from the state of the application and the
 * calling thread. installer gives that same box to the diagnostic module, and ApplicationGardee
 * sends it exceptions that escape an event.
 */
#include "dialogue_erreur.h"

#include "app/config.h"
#include "commun/dossiers.h"
#include "diagnostic.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace dialogue_erreur {

namespace {

// Une application graphique peut-elle s'ouvrir (sinon Qt arrêterait le processus) ?
bool affichage_disponible()
{
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    return false;
}

void sur_erreur_standard(const QString& titre, const QString& texte)
{
    std::fputs((titre + u'\n' + texte + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void montrer(const QString& titre, const QString& texte) { QMessageBox::critical(nullptr, titre, texte); }

// La fin du détail, sans couper une paire de substitution.
QString fin_du_detail(const QString& detail)
{
    // The end is kept, not the beginning; a shorter detail comes back whole.
    QString fin = detail.right(CARACTERES_BOITE_DEMARRAGE);
    // With 1501 UTF-16 units starting with a surrogate pair, the cut falls inside the pair; its
    // orphan second half is removed and 1499 units remain.
    if (!fin.isEmpty() && fin.front().isLowSurrogate() && fin.size() < detail.size())
        fin.remove(0, 1);
    return fin;
}

void amener(QWidget* fenetre)
{
    if (fenetre->isMinimized())
        fenetre->showNormal();
    fenetre->raise();
    fenetre->activateWindow();
}

}  // namespace

void boite_critique(const QString& titre, const QString& texte)
{
    QCoreApplication* application = QCoreApplication::instance();
    // The cast gives null both without an application and with a console-only QCoreApplication;
    // the latter cannot carry a widget and ends on standard error.
    if (qobject_cast<QApplication*>(application)) {
        // Widgets may only be used on the application's thread. From another thread the box is
        // queued with copies of the texts, because this function returns before it is shown.
        if (QThread::currentThread() == application->thread())
            montrer(titre, texte);
        else
            QMetaObject::invokeMethod(
                application, [titre, texte] { montrer(titre, texte); }, Qt::QueuedConnection);
        return;
    }
    if (!application && affichage_disponible()) {
        // QApplication keeps references to argc and argv, so they must stay valid as long as it
        // lives.
        static int argc = 1;
        static char nom[] = "TavuGestion";
        static char* argv[] = {nom, nullptr};
        QApplication provisoire(argc, argv);
        montrer(titre, texte);
        return;
    }
    sur_erreur_standard(titre, texte);
}

void installer()
{
    diagnostic::definir_boite_critique(boite_critique);
    diagnostic::installer_gestionnaire_erreurs();
}

void _erreur_de_demarrage(const QString& detail)
{
    try {
        QString journal = diagnostic::ecrire_journal_demarrage(detail);
        journal = journal.isEmpty()
                      ? commun::dossiers::joindre(diagnostic::dossier_diagnostic(), diagnostic::FICHIER_DEMARRAGE)
                      : QFileInfo(journal).absoluteFilePath();
        // Both values go through a single arg call, so a "%2" inside the detail is left as text
        // and not replaced by the journal path.
        const QString texte = QStringLiteral("TavuGestion n'a pas pu démarrer :\n\n%1\n\nDétail : %2")
                                  .arg(fin_du_detail(detail), journal);
        boite_critique(app::config::NOM_APPLICATION + QStringLiteral(" - erreur"), texte);
    } catch (...) {
        // Rien ne doit sortir d'ici : c'est déjà le rapport d'un échec.
    }
}

bool premiere_garde(const std::function<void()>& chargement)
{
    try {
        chargement();
        return true;
    } catch (...) {
        const QString rapport = diagnostic::rapport_exception(std::current_exception()).texte();
        _erreur_de_demarrage(rapport);
        std::fputs(rapport.toUtf8().constData(), stderr);
        std::fflush(stderr);
        return false;
    }
}

int seconde_garde(const std::function<int()>& corps)
{
    try {
        const int code = corps();
        diagnostic::_trace(QStringLiteral("fin normale (code %1)").arg(code));
        return code;
    } catch (...) {
        const diagnostic::RapportErreur rapport = diagnostic::rapport_exception(std::current_exception());
        diagnostic::_trace(QStringLiteral("ERREUR : ") + rapport.texte());
        _erreur_de_demarrage(rapport.texte());
        diagnostic::_signaler_erreur(rapport.type, rapport.message, rapport.pile);
        return 1;
    }
}

bool ApplicationGardee::notify(QObject* destinataire, QEvent* evenement)
{
    try {
        // Qt does not support exceptions crossing its event loop, so they have to stop here; false
        // then says the event was not handled.
        return QApplication::notify(destinataire, evenement);
    } catch (...) {
        diagnostic::signaler_exception(std::current_exception());
        return false;
    }
}

QWidget* devant_widget(QWidget* dialogue, bool toujours_devant)
{
    if (!dialogue)
        return dialogue;
    // Set before the window is shown, since changing a window flag hides a visible one.
    if (toujours_devant)
        dialogue->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The timers start counting now but fire once an event loop runs, so the usual place is inside
    // exec(). With the dialog as context, destroying it cancels the pending call.
    for (const int delai : {0, 400})
        QTimer::singleShot(delai, dialogue, diagnostic::garde([dialogue] { amener(dialogue); }));
    return dialogue;
}

}  // namespace dialogue_erreur

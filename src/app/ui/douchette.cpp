/*
 * Turns a bar code scanned or typed in a field into the name of the article. brancher builds one
 * replacement closure per field and triggers it in two ways: from a key filter on Enter or Tab,
 * and from editingFinished. The closure calls a search, by default a stock lookup that answers
 * nothing on failure, writes the name found, then runs the follow-up. A separate filter turns
 * Enter into a move to the next field.
 */
#include "app/ui/douchette.h"

#include "commun/texte.h"
#include "diagnostic.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>

namespace app::ui::douchette {

namespace {

const QString ASTUCE = QStringLiteral("Astuce : scannez le code-barres de l'article avec la douchette.");

bool touche_finale(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Tab;
}

}  // namespace

std::optional<QString> chercher_nom_article(const QString& code)
{
    QString propre;
    for (QChar c : code)
        if (!commun::texte::est_blanc(c))
            propre += c;
    // Blanks are removed before counting, so "12 3" is three characters and is refused without
    // touching the stock base.
    if (propre.size() < 4)
        return std::nullopt;
    try {
        // Jamais de base de stock créée par une simple lecture.
        if (!QFileInfo(tavustock::config::FICHIER_BASE()).isFile() && tavustock::base_donnees::_connexion() == nullptr)
            return std::nullopt;
        const auto article = tavustock::depot::article_par_code_barres(propre);
        if (!article)
            return std::nullopt;
        return article->valeur(QStringLiteral("nom")).toString();
    } catch (...) {
        // Fichier illisible, base ancienne ou verrouillée : rien de reconnu, comme un code inconnu.
        return std::nullopt;
    }
}

_FiltreDouchette::_FiltreDouchette(QLineEdit* champ, Remplacement remplacer)
    : QObject(champ), champ(champ), remplacer(std::move(remplacer))
{
}

bool _FiltreDouchette::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() != QEvent::KeyPress || !touche_finale(static_cast<QKeyEvent*>(evenement)))
        return QObject::eventFilter(objet, evenement);
    bool reconnu = false;
    diagnostic::garder([&] { reconnu = remplacer(champ->text()); });
    if (!reconnu)
        return false;
    // Enter is swallowed so that it does not also trigger the window's default button after a
    // scan. Tab goes through, so the focus still moves on.
    return static_cast<QKeyEvent*>(evenement)->key() != Qt::Key_Tab;
}

Remplacement brancher(QWidget* liste, Recherche chercher, Suite apres)
{
    auto* combo = qobject_cast<QComboBox*>(liste);
    QLineEdit* champ = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(liste);
    if (!champ)
        return {};
    if (!chercher)
        chercher = chercher_nom_article;
    Remplacement remplacer = [liste, champ, chercher, apres](const QString& texte) {
        const std::optional<QString> nom = chercher(commun::texte::nettoyer(texte));
        if (!nom || nom->isEmpty())
            return false;
        if (auto* c = qobject_cast<QComboBox*>(liste)) {
            // MatchFixedString ignores case by default. A name absent from the list gives -1, and
            // setEditText then shows it as free text.
            const int index = c->findText(*nom, Qt::MatchFixedString);
            if (index >= 0)
                c->setCurrentIndex(index);
            c->setEditText(*nom);
        } else {
            champ->setText(*nom);
        }
        if (apres)
            apres(*nom);
        return true;
    };
    champ->installEventFilter(new _FiltreDouchette(champ, remplacer));
    // Covers leaving the field without a final key, by a mouse click for instance.
    QObject::connect(champ, &QLineEdit::editingFinished, champ,
                     diagnostic::garde([champ, remplacer] { remplacer(champ->text()); }));
    const QString ancienne = champ->toolTip();
    champ->setToolTip(ancienne.isEmpty() ? ASTUCE : ancienne + QStringLiteral("\n") + ASTUCE);
    return remplacer;
}

_AbsorbeEntree::_AbsorbeEntree(QWidget* champ) : QObject(champ) {}

bool _AbsorbeEntree::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent*>(evenement)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            if (auto* w = qobject_cast<QWidget*>(objet))
                if (QWidget* suivant = w->nextInFocusChain())
                    suivant->setFocus(Qt::TabFocusReason);
            // Enter is consumed even when there is no next widget to focus.
            return true;
        }
    }
    return QObject::eventFilter(objet, evenement);
}

void absorber_entree(QWidget* champ) { champ->installEventFilter(new _AbsorbeEntree(champ)); }

}  // namespace app::ui::douchette

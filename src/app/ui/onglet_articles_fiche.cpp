// Ouverture de la fiche d'un article depuis la page Articles.
#include "app/ui/onglet_articles.h"

#include "app/ui/dialogue_fiche_article.h"

#include "diagnostic.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace app::ui::onglet_articles {

using dialogue_fiche_article::DialogueFicheArticle;

// Needs the buttons and the table to exist, so the constructor calls it after creating them. It
// must run only once: a second call would open each dialog twice.
void OngletArticles::_brancher_fiche()
{
    connect(bouton_nouveau, &QPushButton::clicked, this, [this] { diagnostic::garder([this] { nouvel_article(); }); });
    connect(bouton_modifier, &QPushButton::clicked, this,
            [this] { diagnostic::garder([this] { modifier_selection(); }); });
    connect(tableau, &QTableWidget::itemDoubleClicked, this,
            [this](QTableWidgetItem *item) { diagnostic::garder([this, item] { _double_clic(item); }); });
}

// A price cell without the editable flag, on an archived article or in read-only mode, falls
// through to modifier_selection, which deals with both cases.
void OngletArticles::_double_clic(QTableWidgetItem *item)
{
    // Le prix de base modifiable s'édite dans la cellule
    if (item && item->column() == COL_PRIX && (item->flags() & Qt::ItemIsEditable))
        return;
    modifier_selection();
}

void OngletArticles::nouvel_article()
{
    DialogueFicheArticle dialogue(this);
    // Accepting without a final name counts as no change: nothing is reloaded.
    if (dialogue.exec() == QDialog::Accepted && dialogue.nom_final && !dialogue.nom_final->isEmpty())
        _apres_modification(*dialogue.nom_final);
}

void OngletArticles::modifier_selection()
{
    // The locked button is not the only way in: a double-click arrives here too.
    if (_lecture_seule)
        return;
    const auto fiche = _fiche_selectionnee();
    if (!fiche) {
        QMessageBox::information(this, QStringLiteral("Aucune sélection"), QStringLiteral("Sélectionnez un article."));
        return;
    }
    if (!fiche->actif) {
        QMessageBox::information(this, QStringLiteral("Article archivé"),
                                 QStringLiteral("Réactivez d'abord l'article pour le modifier."));
        return;
    }
    DialogueFicheArticle dialogue(this, fiche->nom);
    if (dialogue.exec() != QDialog::Accepted)
        return;
    // The dialog may return a different name; selecting by it keeps the renamed article selected,
    // with the former name as fallback.
    _apres_modification(dialogue.nom_final && !dialogue.nom_final->isEmpty() ? *dialogue.nom_final : fiche->nom);
}

}  // namespace app::ui::onglet_articles

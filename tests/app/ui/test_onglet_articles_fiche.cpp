// Page Articles : ouverture de la fiche par « Nouvel article… », « Modifier… »
// et le double-clic, puis rechargement et sélection de l'article enregistré.
#include "app/ui/onglet_articles.h"

#include "app/ui/dialogue_fiche_article.h"
#include "articles_test.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace oa = app::ui::onglet_articles;
using app::ui::dialogue_fiche_article::DialogueFicheArticle;

namespace {

// Gathers what the tests on the article dialog share: a session reset at the end, a recorder of
// modal windows and a search for a row by article name. The static helpers keep no state, so each
// call to modales() starts from an empty list.
class PageFicheArticle : public tests::BaseArticles {
protected:
    // The read-only test installs an active session, which is global. Left in place, it would make
    // later tests run with the lecture_seule role.
    void TearDown() override
    {
        serveur_reseau::definir_session_active(nullptr);
        tests::BaseArticles::TearDown();
    }
    // Titres des fenêtres modales vues pendant `action` ; la fiche reçoit `fiche`, les boîtes se ferment
    static QStringList modales(const std::function<void()> &action,
                               const std::function<void(DialogueFicheArticle *)> &fiche = {})
    {
        QStringList vues;
        // A modal window holds up `action` until it closes, so the responder has to exist before
        // `action` runs. Without a `fiche` callback the dialog is rejected; a given callback must
        // bring about the closing itself, as the click on bouton_ok does below.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            if (auto *d = qobject_cast<DialogueFicheArticle *>(w)) {
                vues << d->windowTitle();
                if (fiche)
                    fiche(d);
                else
                    d->reject();
            } else if (auto *b = qobject_cast<QMessageBox *>(w)) {
                vues << b->windowTitle() + " / " + b->text();
                b->close();
            } else {
                // Other windows are closed without being recorded, so an empty result only proves
                // that no article dialog and no message box appeared.
                w->close();
            }
        });
        action();
        return vues;
    }
    static int ligne_de(const oa::OngletArticles &page, const QString &nom)
    {
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            if (page.tableau->item(r, oa::COL_ARTICLE)->text() == nom)
                return r;
        // The name must match exactly and the first match wins. A caller has to rule out -1 before
        // using the row, because item(-1, ...) gives a null pointer.
        return -1;
    }
};

TEST_F(PageFicheArticle, double_clic_selon_la_cellule_et_annulation_sans_effet)
{
    lister("Tube 20");
    oa::OngletArticles page;
    QSignalSpy signal(&page, &oa::OngletArticles::donnees_modifiees);
    const int r = ligne_de(page, "Tube 20");
    ASSERT_GE(r, 0);
    page.tableau->selectRow(r);
    // Une marque posée sur la ligne : tout rechargement du tableau l'efface.
    page.tableau->item(r, oa::COL_ARTICLE)->setData(Qt::UserRole + 40, "marque");

    QTableWidgetItem *prix = page.tableau->item(r, oa::COL_PRIX);
    ASSERT_TRUE(prix->flags() & Qt::ItemIsEditable);
    // Emitting the signal runs the connected slots without a real mouse event, so no cell editor
    // opens. The price is edited in place, hence no dialog here, while the name cell on the next
    // line opens one.
    EXPECT_TRUE(modales([&] { emit page.tableau->itemDoubleClicked(prix); }).isEmpty());
    EXPECT_EQ(modales([&] { emit page.tableau->itemDoubleClicked(page.tableau->item(r, oa::COL_ARTICLE)); }),
              QStringList{"Article — Tube 20"});
    EXPECT_EQ(modales([&] { page.bouton_nouveau->click(); }), QStringList{"Nouvel article"});
    // Both dialogs above were rejected, so nothing may be announced as changed.
    EXPECT_EQ(signal.count(), 0);
    EXPECT_EQ(page.tableau->item(r, oa::COL_ARTICLE)->data(Qt::UserRole + 40).toString(), "marque");
}

TEST_F(PageFicheArticle, article_archive_ou_sans_selection_explique)
{
    creer_base_stock();
    fiche("Vieux", false);
    oa::OngletArticles page;
    // The state is chosen by position in the list. The row count that follows confirms that the
    // archived article is shown, and row 0 is used from there on.
    page.filtre_etat->setCurrentIndex(5);
    ASSERT_EQ(page.tableau->rowCount(), 1);
    page.tableau->clearSelection();
    EXPECT_EQ(modales([&] { page.modifier_selection(); }), QStringList{"Aucune sélection / Sélectionnez un article."});
    page.tableau->selectRow(0);
    // The price cell opened nothing for an active article; for an archived one the same
    // double-click must explain the refusal.
    EXPECT_EQ(modales([&] { emit page.tableau->itemDoubleClicked(page.tableau->item(0, oa::COL_PRIX)); }),
              QStringList{"Article archivé / Réactivez d'abord l'article pour le modifier."});
}

TEST_F(PageFicheArticle, lecture_seule_n_ouvre_rien)
{
    lister("Tube 20");
    // The session is set before the page is built, so the role is already known during
    // construction.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
        QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")},
                    {QStringLiteral("role"), QStringLiteral("lecture_seule")}},
        true));
    oa::OngletArticles page;
    page.tableau->selectRow(0);
    EXPECT_TRUE(modales([&] { emit page.tableau->itemDoubleClicked(page.tableau->item(0, oa::COL_ARTICLE)); }).isEmpty());
}

TEST_F(PageFicheArticle, creation_et_renommage_selectionnent_l_article_enregistre)
{
    lister("Tube 20");
    oa::OngletArticles page;
    QSignalSpy signal(&page, &oa::OngletArticles::donnees_modifiees);
    modales([&] { page.bouton_nouveau->click(); },
            [](DialogueFicheArticle *d) {
                d->nom->setText("Coude");
                d->bouton_ok->click();
            });
    EXPECT_EQ(signal.count(), 1);
    EXPECT_EQ(page.article_selectionne(), std::optional<QString>("Coude"));

    // Moves the selection off "Coude", so the last check can't pass on a leftover from the
    // creation.
    page.selectionner("Tube 20");
    modales([&] { page.bouton_modifier->click(); },
            [](DialogueFicheArticle *d) {
                d->nom->setText("Tube 25");
                d->bouton_ok->click();
            });
    EXPECT_EQ(signal.count(), 2);
    // The selection must follow the new name: after the save, looking for "Tube 20" would find no
    // row.
    EXPECT_EQ(page.article_selectionne(), std::optional<QString>("Tube 25"));
}

}  // namespace

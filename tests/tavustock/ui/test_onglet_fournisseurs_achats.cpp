// Vue « Achats » de la page : création et correction d'une ligne d'achat,
// historique filtré et total, suppression après confirmation.
#include "tavustock/ui/onglet_fournisseurs.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"
#include "support/boites_modales.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace of = tavustock::ui::onglet_fournisseurs;
using of::OngletFournisseurs;
using namespace tests::stock;

namespace {

// Drives a real OngletFournisseurs page over a database seeded with two suppliers, two articles
// and two depots, then compares what the table, labels and form show with what depot reports as
// stock. Purchases come either from the form or straight from depot, and the second route needs
// the page built or refreshed afterwards to be seen. The errors list is shared with the critical
// box handler: it is emptied in SetUp and must still be empty in TearDown, so an unexpected
// critical message fails a test whose own checks pass.
class VueAchats : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        erreurs_signalees().clear();
        // The lambda stores the text instead of opening a box, so a critical error cannot block
        // the run on a modal window.
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
        // The sort test needs a 2025 row and a 2026 row in the same table, so the working year
        // must not narrow the history to one of them.
        annee_de_travail("toutes");
        atlas = depot::creer_fournisseur("Atlas");
        beta = depot::creer_fournisseur("Beta");
        tissu = depot::creer_article({{"nom", "Tissu"}});
        ruban = depot::creer_article({{"nom", "Ruban"}});
        central = depot::creer_depot("Central");
        magasin = depot::creer_depot("Magasin");
    }
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        EXPECT_TRUE(erreurs_signalees().isEmpty()) << erreurs_signalees().join('\n').toStdString();
        EcranStock::TearDown();
    }
    // findData gives -1 for an id the combo does not hold, and setCurrentIndex(-1) then clears the
    // selection without any error.
    static void choisir(QComboBox* c, qint64 id) { c->setCurrentIndex(c->findData(id)); }
    // Finds the row from the uid stored under Qt::UserRole in column 0, since a row number changes
    // with sorting and filtering. Each row must have an item in that column. When -1 comes back
    // nothing gets selected, and the check on _achat_id that follows the loading is what reveals
    // it.
    static int ligne_uid(const OngletFournisseurs& page, const QString& uid)
    {
        for (int r = 0; r < page.table->rowCount(); ++r)
            if (page.table->item(r, 0)->data(Qt::UserRole).toString() == uid)
                return r;
        return -1;
    }
    static QString uid(qint64 achat)
    {
        return conn().valeur("SELECT uid FROM achats WHERE id = ?", {achat}).toString();
    }
    qint64 atlas = 0, beta = 0, tissu = 0, ruban = 0, central = 0, magasin = 0;
};

TEST_F(VueAchats, CreationGardeLeFormulaireEtPorteLeStock)
{
    OngletFournisseurs page;
    EXPECT_EQ(page.table->rowCount(), 0);
    EXPECT_EQ(page.total_achats->text(), QString::fromUtf8("0 ligne(s) · 0,00 DH"));
    // isHidden reports an explicit hide, so it is meaningful even though the page is never shown;
    // isVisible would be false for every widget here.
    EXPECT_TRUE(page.table->isColumnHidden(8));
    EXPECT_TRUE(page.bouton_annuler->isHidden());

    choisir(page.fournisseur, beta);
    choisir(page.article, ruban);
    choisir(page.depot, magasin);
    page.qte->setValue(4);
    page.prix->setValue(2.5);
    page.date->setDate(QDate(2026, 3, 5));
    page.ref->setText("FA-9");
    page.ajouter_ou_modifier_achat();
    page.ajouter_ou_modifier_achat();  // les champs restent : une seconde ligne identique
    // Two purchases of 4 give 8 in Magasin, and 2 × 4 × 2.50 gives the 20,00 of the total checked
    // below.
    EXPECT_EQ(depot::stock_article(ruban, magasin), 8.0);
    ASSERT_EQ(page.table->rowCount(), 2);
    EXPECT_EQ(page.table->item(0, 0)->text(), "05/03/2026");
    EXPECT_EQ(page.table->item(0, 1)->text(), "Beta");
    EXPECT_EQ(page.table->item(0, 6)->text(), "10,00");
    EXPECT_EQ(page.table->item(0, 7)->text(), "FA-9");
    EXPECT_EQ(page.total_achats->text(), QString::fromUtf8("2 ligne(s) · 20,00 DH"));
    EXPECT_EQ(page.ref->text(), "FA-9");

    // Filtres : un changement rafraîchit tout de suite.
    depot::creer_achat(atlas, tissu, central, "2026-01-01", 1, 1);
    // This purchase went straight through depot, so the page has to be refreshed before its row
    // can be counted.
    page.rafraichir();
    EXPECT_EQ(page.table->rowCount(), 3);
    choisir(page.fournisseur_filter, atlas);
    EXPECT_EQ(page.table->rowCount(), 1);
    // The two filters add up: the only Atlas purchase is of Tissu, so asking for Ruban as well
    // leaves no row.
    choisir(page.article_filter, ruban);
    EXPECT_EQ(page.table->rowCount(), 0);

    // Sans fournisseur, article ou dépôt : refus.
    page.article->setCurrentIndex(-1);
    // The refusal box is modal and would block the call, so the helper closes it and hands back
    // the title and text it read.
    const tests::BoiteLue vue = tests::lire_et_fermer([&] { page.ajouter_ou_modifier_achat(); });
    EXPECT_EQ(vue.titre, "Impossible");
    EXPECT_EQ(vue.texte, QString::fromUtf8("Sélectionnez fournisseur, article et dépôt."));
}

TEST_F(VueAchats, CorrectionPuisSuppression)
{
    const qint64 h = depot::creer_achat(atlas, tissu, central, "2026-02-01", 10, 3, "FA-1", "note");
    depot::creer_achat(beta, ruban, central, "2026-02-02", 1, 1);
    OngletFournisseurs page;
    page.table->selectRow(ligne_uid(page, uid(h)));
    page.charger_selection();
    // Fatal on purpose: if the row was not loaded in correction mode, the save below would create
    // a purchase instead of changing this one.
    ASSERT_EQ(page._achat_id, h);
    EXPECT_EQ(page.fournisseur->currentData().toLongLong(), atlas);
    EXPECT_EQ(page.qte->value(), 10.0);
    EXPECT_EQ(page.date->date(), QDate(2026, 2, 1));
    EXPECT_EQ(page.notes->text(), "note");
    EXPECT_EQ(page.bouton_achat->text(), "Enregistrer la modification");
    EXPECT_FALSE(page.bouton_annuler->isHidden());

    choisir(page.depot, magasin);
    page.qte->setValue(7);
    page.ajouter_ou_modifier_achat();
    EXPECT_FALSE(page._achat_id.has_value());
    EXPECT_EQ(page.bouton_achat->text(), QString::fromUtf8("Enregistrer l’achat"));
    // The correction changes both depot and quantity. The original 10 must leave Central entirely
    // and only the new 7 enter Magasin; adjusting by the difference of 3 in one depot would get
    // both figures wrong.
    EXPECT_EQ(depot::stock_article(tissu, central), 0.0);
    EXPECT_EQ(depot::stock_article(tissu, magasin), 7.0);
    EXPECT_EQ(page.qte->value(), 7.0);

    // Ligne chargée puis supprimée ailleurs : « Achat introuvable. », le mode reste.
    page.table->selectRow(ligne_uid(page, uid(h)));
    page.charger_selection();
    depot::supprimer_achat(h);
    const tests::BoiteLue vue = tests::lire_et_fermer([&] { page.ajouter_ou_modifier_achat(); });
    EXPECT_EQ(vue.texte, QString::fromUtf8("Achat introuvable."));
    // A failed save keeps the purchase id, so the form stays in correction mode until annuler
    // clears it.
    EXPECT_EQ(page._achat_id, h);
    page.annuler();
    EXPECT_FALSE(page._achat_id.has_value());

    // Suppression : Non ne change rien, Oui retire la ligne et son stock.
    page.rafraichir();
    // Only the Beta purchase of Ruban remains, which makes row 0 a known target for the deletion.
    ASSERT_EQ(page.table->rowCount(), 1);
    page.table->selectRow(0);
    tests::BoiteLue question = tests::lire_et_fermer([&] { page.supprimer_selection(); });
    EXPECT_EQ(question.titre, "Supprimer");
    EXPECT_EQ(question.texte, QString::fromUtf8("Supprimer cet achat et retirer sa quantité du stock ?"));
    EXPECT_EQ(page.table->rowCount(), 1);
    {
        // Must be in place before supprimer_selection, which waits on its question box. The block
        // limits this automatic Yes to that single call.
        tests::RepondeurModal oui([](QWidget* w) {
            if (auto* b = qobject_cast<QMessageBox*>(w))
                b->button(QMessageBox::Yes)->click();
        });
        page.supprimer_selection();
    }
    EXPECT_EQ(page.table->rowCount(), 0);
    EXPECT_EQ(depot::stock_article(ruban, central), 0.0);

    // Sans ligne courante : rien, sans message.
    EXPECT_EQ(tests::lire_et_fermer([&] {
                  page.charger_selection();
                  page.supprimer_selection();
              }).nombre,
              0);
}

TEST_F(VueAchats, TriDeLaDateSurLaFormeIso)
{
    depot::creer_achat(atlas, tissu, central, "2025-12-31", 1, 1);
    depot::creer_achat(atlas, tissu, central, "2026-01-02", 1, 1);
    OngletFournisseurs page;
    // Compared as displayed text, 02/01/2026 would come before 31/12/2025. The expected order is
    // only possible if the sort uses year, month, then day.
    page.table->sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(page.table->item(0, 0)->text(), "31/12/2025");
    EXPECT_EQ(page.table->item(1, 0)->text(), "02/01/2026");
}

}  // namespace

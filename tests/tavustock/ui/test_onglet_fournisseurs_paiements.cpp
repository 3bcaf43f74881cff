// Vue « Règlements » de la page : champs selon le mode, saisie et correction,
// solde dû, chèques et effets à débiter, suppression.
#include "tavustock/ui/onglet_fournisseurs.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"
#include "support/boites_modales.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace of = tavustock::ui::onglet_fournisseurs;
using of::OngletFournisseurs;
using namespace tests::stock;

namespace {

// Accès aux outils protégés de PageStock.
struct Outils : tests::stock::PageStock {
    using tests::stock::PageStock::couleur_texte;
};

// Date `jours` days from today in ISO form, negative for the past. Due date colours depend on the
// current day, so fixed dates would change the outcome as time goes by.
QString iso(int jours) { return QDate::currentDate().addDays(jours).toString(Qt::ISODate); }

// Fixture for the payment tests. Atlas starts with 1500 due and Beta with nothing, which gives one
// supplier with an amount to propose and one without. As the balances are opening balances, no
// purchase is needed. Reported critical errors are collected and fail the test in TearDown.
class VueReglements : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        erreurs_signalees().clear();
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
        annee_de_travail("toutes");
        atlas = depot::creer_fournisseur("Atlas", "", "", "", "", 1500.0);
        beta = depot::creer_fournisseur("Beta");
    }
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        EXPECT_TRUE(erreurs_signalees().isEmpty()) << erreurs_signalees().join('\n').toStdString();
        EcranStock::TearDown();
    }
    // Column 0 carries the payment's uid and not its numeric id, so the uid is first read from the
    // database. The payment must exist, as the result is dereferenced directly. -1 means that the
    // current period or filter hides the row.
    static int ligne_uid(const OngletFournisseurs& page, qint64 id)
    {
        const QString uid = depot::obtenir_paiement_fournisseur(id)->valeur("uid").toString();
        for (int r = 0; r < page.table_paiements->rowCount(); ++r)
            if (page.table_paiements->item(r, 0)->data(Qt::UserRole).toString() == uid)
                return r;
        return -1;
    }
    qint64 atlas = 0, beta = 0;
};

TEST_F(VueReglements, ChampsSelonLeMode)
{
    OngletFournisseurs page;
    EXPECT_EQ(page.paiement_mode->currentText(), QString::fromUtf8("Espèces"));
    EXPECT_FALSE(page.paiement_numero->isEnabled());
    EXPECT_FALSE(page.paiement_echeance->isEnabled());
    // The three modes differ: cash enables neither field, a transfer enables the number alone, and
    // a cheque enables both the number and the due date.
    page.paiement_mode->setCurrentText("Virement");
    EXPECT_TRUE(page.paiement_numero->isEnabled());
    EXPECT_FALSE(page.paiement_echeance->isEnabled());
    page.paiement_mode->setCurrentText(QString::fromUtf8("Chèque"));
    EXPECT_TRUE(page.paiement_numero->isEnabled());
    EXPECT_TRUE(page.paiement_echeance->isEnabled());
    page.paiement_numero->setText("77");
    page.paiement_echeance->definir_iso("2026-04-01");
    page.paiement_mode->setCurrentText(QString::fromUtf8("Espèces"));
    // Going back to cash clears the due date, which would make no sense there, but the number
    // stays in its disabled field.
    EXPECT_EQ(page.paiement_echeance->text(), "");
    EXPECT_EQ(page.paiement_numero->text(), "77");
}

TEST_F(VueReglements, EnregistrementSoldeEtRefus)
{
    OngletFournisseurs page;
    page.paiement_fournisseur->setCurrentIndex(page.paiement_fournisseur->findData(atlas));
    EXPECT_EQ(page.paiement_du->text(), QString::fromUtf8("Solde dû actuellement : 1 500,00 DH"));
    EXPECT_EQ(page.total_paiements->text(), QString::fromUtf8("0 règlement(s) · 0,00 DH"));

    // Each case has a single error, so the message can be tied to it: the impossible 31 February
    // goes with a valid amount of 10, and the zero amount goes with an empty due date.
    const struct {
        const char* quoi;
        const char* echeance;
        double montant;
        const char* titre;
        const char* texte;
    } refus[] = {
        {"échéance impossible", "31/02/2026", 10, "Date", "La date d'échéance n'est pas valide (JJ/MM/AAAA)."},
        {"montant nul", "", 0, "Impossible", "Le montant doit être positif."},
    };
    // Cheque mode has to come first, because the due date field is disabled in cash mode.
    page.paiement_mode->setCurrentText(QString::fromUtf8("Chèque"));
    for (const auto& c : refus) {
        SCOPED_TRACE(c.quoi);
        page.paiement_echeance->setText(c.echeance);
        page.paiement_montant->setValue(c.montant);
        const tests::BoiteLue vue = tests::lire_et_fermer([&] { page.enregistrer_paiement(); });
        EXPECT_EQ(vue.titre, c.titre);
        EXPECT_EQ(vue.texte, QString::fromUtf8(c.texte));
        EXPECT_TRUE(depot::lister_paiements_fournisseurs().isEmpty());
    }

    page.paiement_echeance->definir_iso(iso(0));
    page.paiement_montant->setValue(400);
    page.paiement_numero->setText("0042");
    page.paiement_reference->setText("FA-1");
    page.enregistrer_paiement();
    ASSERT_EQ(page.table_paiements->rowCount(), 1);
    EXPECT_EQ(page.table_paiements->item(0, 6)->text(), QString::fromUtf8("à débiter"));
    // A cheque due today and not yet debited already takes the "proche" colour, so the limit
    // includes the current day.
    EXPECT_EQ(Outils::couleur_texte(page.table_paiements->item(0, 4)),
              tavustock::ui::widgets::couleur("proche").name());
    // 1500 - 400 = 1100: the payment lowers the balance as soon as it is recorded, although the
    // cheque is still to be debited.
    EXPECT_EQ(page.paiement_du->text(), QString::fromUtf8("Solde dû actuellement : 1 100,00 DH"));
    // After a successful save the amount and number are reset, so they can't be entered twice by
    // mistake, while the mode is kept for the next entry.
    EXPECT_EQ(page.paiement_montant->value(), 0.0);
    EXPECT_EQ(page.paiement_numero->text(), "");
    EXPECT_EQ(page.paiement_mode->currentText(), QString::fromUtf8("Chèque"));
    EXPECT_EQ(page.total_paiements->text(), QString::fromUtf8("1 règlement(s) · 400,00 DH"));
}

TEST_F(VueReglements, CouleurDesEcheancesEtFiltreADebiter)
{
    // The four payments cover the colouring cases: due tomorrow, long overdue, cash without a due
    // date, and overdue by three days but already debited.
    const qint64 demain = depot::creer_paiement_fournisseur(atlas, iso(0), 10, QString::fromUtf8("Chèque"), "", iso(1));
    const qint64 ancien =
        depot::creer_paiement_fournisseur(atlas, "2020-01-05", 20, "Effet", "", "2020-02-01");
    const qint64 especes = depot::creer_paiement_fournisseur(beta, iso(0), 30, QString::fromUtf8("Espèces"));
    const qint64 debite = depot::creer_paiement_fournisseur(beta, iso(0), 40, QString::fromUtf8("Chèque"), "", iso(-3));
    depot::marquer_paiement_debite(debite, iso(0));
    OngletFournisseurs page;
    page.date_debut->definir_iso(iso(-10));
    // The row count is checked after this explicit refresh, once the new start date has been set
    // by code. Three rows fit the last ten days: 10, 30 and 40.
    page.rafraichir();
    EXPECT_EQ(page.table_paiements->rowCount(), 3);  // l'effet de 2020 est hors période
    const QString proche = tavustock::ui::widgets::couleur("proche").name();
    // Due tomorrow is not coloured yet, and the debited cheque below is not coloured any more,
    // even though its due date has passed.
    EXPECT_EQ(Outils::couleur_texte(page.table_paiements->item(ligne_uid(page, demain), 4)), "");
    EXPECT_EQ(Outils::couleur_texte(page.table_paiements->item(ligne_uid(page, debite), 4)), "");
    // Cash has nothing to wait for, so its debit column shows the payment date at once, here
    // today.
    EXPECT_EQ(page.table_paiements->item(ligne_uid(page, especes), 6)->text(), QDate::currentDate().toString("dd/MM/yyyy"));

    page.paiement_a_debiter->setCurrentIndex(1);
    // The filter on payments to debit sets the period aside: the 2020 bill comes back beside
    // tomorrow's cheque, while the cash and the debited cheque drop out. An old unpaid bill
    // therefore can't be hidden by the chosen dates.
    EXPECT_EQ(page.table_paiements->rowCount(), 2);
    EXPECT_EQ(Outils::couleur_texte(page.table_paiements->item(ligne_uid(page, ancien), 4)), proche);

    // Bascule : un chèque débité redevient à débiter, puis reprend la date du jour.
    page.paiement_a_debiter->setCurrentIndex(0);
    page.table_paiements->selectRow(ligne_uid(page, debite));
    page.basculer_debite();
    EXPECT_EQ(depot::obtenir_paiement_fournisseur(debite)->valeur("date_debit").toString(), "");
    // The row is looked up and selected again instead of relying on the position it had before the
    // toggle.
    page.table_paiements->selectRow(ligne_uid(page, debite));
    page.basculer_debite();
    EXPECT_EQ(depot::obtenir_paiement_fournisseur(debite)->valeur("date_debit").toString(), iso(0));
}

TEST_F(VueReglements, PreparerChargerModifierSupprimer)
{
    OngletFournisseurs page;
    page.preparer_paiement(atlas);
    EXPECT_EQ(page.sous_onglets->currentIndex(), 2);
    // With the amount at zero, preparing a payment proposes the whole balance due. An amount
    // already typed, such as the 200 below, is kept when the same supplier is prepared again.
    EXPECT_EQ(page.paiement_montant->value(), 1500.0);
    page.paiement_montant->setValue(200);
    page.preparer_paiement(atlas);
    EXPECT_EQ(page.paiement_montant->value(), 200.0);
    // Back to zero so that a proposal is possible again; Beta owes nothing, so the amount stays at
    // 0.
    page.paiement_montant->setValue(0);
    page.preparer_paiement(beta);
    EXPECT_EQ(page.paiement_fournisseur->currentData().toLongLong(), beta);
    EXPECT_EQ(page.paiement_montant->value(), 0.0);

    const qint64 id = depot::creer_paiement_fournisseur(atlas, "2026-03-01", 120, "Effet", "9", "2026-04-01", "R", "n");
    // The payment was written straight to the database, so the page has to reload before the row
    // can be found and selected.
    page.rafraichir();
    page.table_paiements->selectRow(ligne_uid(page, id));
    page.charger_paiement();
    // Loading a row puts the form in edit mode through `_paiement_id`. While it holds a value,
    // saving updates that payment instead of adding one; the save then empties it, which the
    // checks below confirm with a single record at 150.
    EXPECT_EQ(page._paiement_id, id);
    EXPECT_EQ(page.paiement_fournisseur->currentData().toLongLong(), atlas);
    EXPECT_EQ(page.paiement_echeance->text(), "01/04/2026");
    EXPECT_EQ(page.bouton_paiement->text(), "Enregistrer la modification");
    page.paiement_montant->setValue(150);
    page.enregistrer_paiement();
    EXPECT_FALSE(page._paiement_id.has_value());
    EXPECT_EQ(depot::obtenir_paiement_fournisseur(id)->valeur("montant").toDouble(), 150.0);
    EXPECT_EQ(depot::lister_paiements_fournisseurs().size(), 1);

    page.table_paiements->selectRow(ligne_uid(page, id));
    const tests::BoiteLue question = tests::lire_et_fermer([&] { page.supprimer_paiement(); });
    EXPECT_EQ(question.titre, "Supprimer");
    EXPECT_EQ(question.texte, QString::fromUtf8("Supprimer ce règlement de 150,00 DH ?"));
    EXPECT_TRUE(depot::obtenir_paiement_fournisseur(id));
    {
        // The block limits the lifetime of the responder, so its automatic Yes applies to this
        // deletion alone.
        tests::RepondeurModal oui([](QWidget* w) {
            if (auto* b = qobject_cast<QMessageBox*>(w))
                b->button(QMessageBox::Yes)->click();
        });
        page.supprimer_paiement();
    }
    EXPECT_FALSE(depot::obtenir_paiement_fournisseur(id));
    EXPECT_EQ(page.table_paiements->rowCount(), 0);
}

TEST_F(VueReglements, SansFournisseur)
{
    // Both suppliers are archived before the page is built, so the form has nobody to choose. The
    // amount of 10 is valid, which leaves the missing supplier as the reason for the refusal.
    depot::archiver_fournisseur(atlas);
    depot::archiver_fournisseur(beta);
    OngletFournisseurs page;
    EXPECT_EQ(page.paiement_du->text(), "");
    page.paiement_montant->setValue(10);
    const tests::BoiteLue vue = tests::lire_et_fermer([&] { page.enregistrer_paiement(); });
    EXPECT_EQ(vue.texte, "Choisissez le fournisseur.");
}

}  // namespace

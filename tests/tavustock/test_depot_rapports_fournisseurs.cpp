// Ce que l'on doit aux fournisseurs : soldes, situation, relevé de compte,
// achats par mois et articles achetés.
#include "tavustock/depot.h"

#include "fournisseurs_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;

namespace {

// Checks what is owed to suppliers, from single balances up to the statement, the overview of
// suppliers, purchases per month and articles bought. The fixture gives one supplier an opening
// balance of 1000, two articles and a depot; tests then add dated purchases and payments and read
// the reports. Throughout, the balance is the opening amount plus purchases minus payments, so
// most expected sums start from 1000. Some figures follow the requested period while others
// deliberately ignore it, and several tests place rows just outside the bounds to tell them apart.
class RapportsFournisseurs : public BaseFournisseurs {
protected:
    void SetUp() override
    {
        BaseFournisseurs::SetUp();
        f = depot::creer_fournisseur("Atlas", "05 22", "", "", "", 1000.0);
        toile = depot::creer_article({{"nom", "Toile"}});
        ruban = depot::creer_article({{"nom", "Ruban"}});
        da = depot::creer_depot("Dépôt A");
    }
    qint64 achat(qint64 fournisseur, const QString& date, double quantite, double prix, const QString& ref = "",
                 qint64 article = 0)
    {
        // Article 0 stands for "toile", so most calls can leave it out; tests that need a second
        // article pass ruban.
        return depot::creer_achat(fournisseur, article ? article : toile, da, date, quantite, prix, ref);
    }
    qint64 f = 0, toile = 0, ruban = 0, da = 0;
};

TEST_F(RapportsFournisseurs, ReleveReportLignesEtSoldes)
{
    achat(f, "2026-03-10", 3, 120.5, "FA-1");
    depot::creer_paiement_fournisseur(f, "2026-03-10", 200, "Espèces", "", "", "R-1");
    const auto r = depot::releve_fournisseur(f, "2026-03-01", "2026-03-31");
    EXPECT_EQ(r.fournisseur.valeur("nom").toString(), "Atlas");
    // Nothing precedes the period, so the amount brought forward is the opening balance alone.
    EXPECT_EQ(r.report, 1000.0);
    ASSERT_EQ(r.lignes.size(), 2);
    EXPECT_EQ(r.lignes[0].nature, "Achat");
    EXPECT_EQ(r.lignes[0].libelle, QString::fromUtf8("Toile — 3 × 120.5 (Dépôt A)"));
    EXPECT_EQ(r.lignes[0].reference, "FA-1");
    EXPECT_EQ(r.lignes[0].debit, 361.5);
    EXPECT_EQ(r.lignes[0].credit, 0.0);
    // Each line carries the running balance: 1000 + 3 × 120.5 = 1361.5, then 1361.5 - 200 =
    // 1161.5. Purchases go to debit, payments to credit.
    EXPECT_EQ(r.lignes[0].solde, 1361.5);
    EXPECT_EQ(r.lignes[1].nature, QString::fromUtf8("Règlement"));
    EXPECT_EQ(r.lignes[1].libelle, QString::fromUtf8("Espèces"));
    EXPECT_EQ(r.lignes[1].credit, 200.0);
    EXPECT_EQ(r.lignes[1].solde, 1161.5);
    EXPECT_EQ(r.total_achats, 361.5);
    EXPECT_EQ(r.total_paye, 200.0);
    EXPECT_EQ(r.solde_fin, 1161.5);
    // The statement and the standalone balance must agree on the same end date; a change to one
    // calculation has to be matched in the other.
    EXPECT_EQ(r.solde_fin, depot::solde_fournisseur(f, "2026-03-31"));

    // Sans ligne : le report est le solde de fin.
    const auto vide = depot::releve_fournisseur(f, "2026-04-01", "2026-04-30");
    EXPECT_TRUE(vide.lignes.isEmpty());
    EXPECT_EQ(vide.report, 1161.5);
    EXPECT_EQ(vide.solde_fin, 1161.5);
}

TEST_F(RapportsFournisseurs, ReportALaVeilleDuDebut)
{
    achat(f, "2024-02-29", 1, 10);
    achat(f, "2024-03-01", 1, 20);
    achat(f, "2025-12-31", 1, 40);
    achat(f, "2026-01-01", 1, 80);
    // The amount brought forward stops the day before the start: the purchase of February 29
    // counts (1000 + 10) and that of March 1 does not. Across the year end it is 1000 + 10 + 20 +
    // 40 = 1070.
    EXPECT_EQ(depot::releve_fournisseur(f, "2024-03-01").report, 1010.0);
    EXPECT_EQ(depot::releve_fournisseur(f, "2026-01-01").report, 1070.0);
    const auto tout = depot::releve_fournisseur(f);
    // With no start date nothing is brought forward except the opening balance, and all four
    // purchases appear as lines.
    EXPECT_EQ(tout.report, 1000.0);
    EXPECT_EQ(tout.lignes.size(), 4);
    EXPECT_EQ(tout.solde_fin, depot::solde_fournisseur(f));

    try {
        depot::releve_fournisseur(f, "2024-02-30");
        // Reached only if the call did not throw; without it, a date accepted by mistake would let
        // the test pass.
        ADD_FAILURE() << "aucun refus";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Date de début invalide : « 2024-02-30 »."));
    }
    try {
        depot::releve_fournisseur(999);
        ADD_FAILURE() << "aucun refus";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Fournisseur introuvable.");
    }
}

TEST_F(RapportsFournisseurs, LibellesDesLignes)
{
    const struct {
        const char* mode;
        const char* numero;
        const char* echeance;
        const char* libelle;
    } cas[] = {
        {"", "", "", "Règlement"},
        {"Effet", "0042", "2026-02-15", "Effet n° 0042 — échéance 15/02/2026"},
        {"Chèque", "77", "", "Chèque n° 77"},
        {"Virement", "", "", "Virement"},
    };
    for (const auto& c : cas)
        depot::creer_paiement_fournisseur(f, "2026-02-01", 10, QString::fromUtf8(c.mode), c.numero, c.echeance);
    depot::creer_achat(f, ruban, da, "2026-02-01", 1234.567, 2);
    const auto r = depot::releve_fournisseur(f, "2026-02-01", "2026-02-01");
    ASSERT_EQ(r.lignes.size(), 5);
    EXPECT_EQ(r.lignes[0].libelle, QString::fromUtf8("Ruban — 1234.57 × 2 (Dépôt A)"));
    // The label rounds the quantity to 1234.57, but the amount uses the full figure: 1234.567 × 2
    // = 2469.134, so 2469.13. Working from the rounded quantity would give 2469.14.
    EXPECT_EQ(r.lignes[0].debit, 2469.13);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.lignes[i + 1].libelle, QString::fromUtf8(cas[i].libelle));
}

TEST_F(RapportsFournisseurs, SoldeBorneInclusEtAvance)
{
    achat(f, "2026-03-01", 1, 100);
    depot::creer_paiement_fournisseur(f, "2026-03-02", 50);
    achat(f, "2099-01-01", 1, 7);
    // The date given is included: the purchase made that day is already in, the payment of the
    // next day is not.
    EXPECT_EQ(depot::solde_fournisseur(f, "2026-03-01"), 1100.0);
    EXPECT_EQ(depot::solde_fournisseur(f, "2026-03-02"), 1050.0);
    EXPECT_EQ(depot::solde_fournisseur(f), 1057.0);  // l'avenir compte aussi
    depot::creer_paiement_fournisseur(f, "2026-03-03", 2000);
    // Paying more than is owed gives a negative balance, an advance to the supplier: 1057 - 2000 =
    // -943.
    EXPECT_EQ(depot::solde_fournisseur(f), -943.0);
    // An unknown supplier gives 0 here, whereas releve_fournisseur throws for the same id.
    EXPECT_EQ(depot::solde_fournisseur(999), 0.0);
    EXPECT_EQ(depot::total_achats_fournisseur(999), 0.0);
}

TEST_F(RapportsFournisseurs, SituationUneLigneParFournisseurActif)
{
    const qint64 beta = depot::creer_fournisseur("beta");
    const qint64 archive = depot::creer_fournisseur("Zeta");
    depot::archiver_fournisseur(archive);
    // Facture de trois lignes : un achat ; deux lignes sans référence d'un jour : un ;
    // une référence sur deux dates : deux.
    achat(f, "2026-03-01", 1, 10, "FA-1");
    achat(f, "2026-03-01", 1, 10, "FA-1", ruban);
    achat(f, "2026-03-01", 1, 10, "FA-1");
    achat(f, "2026-03-02", 1, 5);
    achat(f, "2026-03-02", 1, 5);
    achat(f, "2026-03-03", 1, 1, "FA-9");
    achat(f, "2026-03-04", 1, 1, "FA-9");
    achat(f, "2026-05-01", 1, 100, "hors période");
    depot::creer_paiement_fournisseur(f, "2025-01-01", 30, "Chèque");  // ancien, jamais débité
    depot::creer_paiement_fournisseur(f, "2026-03-05", 20, "Espèces");
    const qint64 debite = depot::creer_paiement_fournisseur(f, "2026-03-06", 15, "Effet");
    depot::marquer_paiement_debite(debite, "2026-03-20");

    const auto s = depot::situation_fournisseurs("2026-03-01", "2026-03-31");
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].nom, "Atlas");
    EXPECT_EQ(s[0].telephone, "05 22");
    // Only purchases of March: 3 × 10 + 2 × 5 + 2 × 1 = 42. Payments follow the same bounds: 20 +
    // 15 = 35, without the 30 paid in 2025.
    EXPECT_EQ(s[0].achats, 42.0);
    EXPECT_EQ(s[0].paye, 35.0);
    // The balance ignores the period: it includes the 100 bought in May and all three payments, 30
    // + 20 + 15.
    EXPECT_EQ(s[0].solde, 1000.0 + 142.0 - 65.0);
    EXPECT_EQ(s[0].nb_achats, 4);
    EXPECT_EQ(s[0].dernier_achat, "2026-03-04");
    // Pending payments ignore the period too: the 2025 cheque is still waiting. Cash is never
    // pending, and the "Effet" stopped being so once marked as debited.
    EXPECT_EQ(s[0].en_attente, 30.0);
    EXPECT_EQ(s[1].id, beta);
    // An active supplier with no activity still gets a row, with zeros and an empty last date.
    EXPECT_EQ(s[1].achats, 0.0);
    EXPECT_EQ(s[1].nb_achats, 0);
    EXPECT_EQ(s[1].dernier_achat, "");
    EXPECT_EQ(s[1].en_attente, 0.0);
    EXPECT_EQ(depot::situation_fournisseurs("", "", false).size(), 3);
    EXPECT_EQ(depot::situation_fournisseurs("", "", true, "bet").size(), 1);
}

TEST_F(RapportsFournisseurs, AchatsParMoisEtPart)
{
    const qint64 beta = depot::creer_fournisseur("Beta");
    const qint64 alpha = depot::creer_fournisseur("alpha");
    depot::archiver_fournisseur(alpha);
    achat(beta, "2026-01-10", 1, 100);
    achat(beta, "2026-03-10", 1, 100);
    achat(alpha, "2026-03-12", 1, 100);
    achat(f, "2026-04-01", 1, 100);  // hors période

    auto ca = depot::chiffre_affaires_fournisseurs("2026-01-01", "2026-03-31");
    // Only months with purchases become columns, so February is missing both here and from each
    // supplier's own map.
    EXPECT_EQ(ca.mois, QStringList({"2026-01", "2026-03"}));
    // Archived suppliers stay in this report, unlike in the default overview of suppliers: "alpha"
    // was archived above and still has its line.
    ASSERT_EQ(ca.lignes.size(), 2);
    EXPECT_EQ(ca.lignes[0].nom, "Beta");
    EXPECT_EQ(ca.lignes[0].total, 200.0);
    // Share of the period total in percent, to one decimal: 200 / 300 gives 66.7 and 100 / 300
    // gives 33.3.
    EXPECT_EQ(ca.lignes[0].part, 66.7);
    EXPECT_EQ(ca.lignes[0].par_mois.value("2026-01"), 100.0);
    EXPECT_FALSE(ca.lignes[0].par_mois.contains("2026-02"));
    EXPECT_EQ(ca.lignes[1].nom, "alpha");
    EXPECT_EQ(ca.lignes[1].part, 33.3);
    EXPECT_EQ(ca.total, 300.0);

    // Totaux égaux : ordre des noms sans casse.
    ca = depot::chiffre_affaires_fournisseurs("2026-03-01", "2026-03-31");
    ASSERT_EQ(ca.lignes.size(), 2);
    EXPECT_EQ(ca.lignes[0].nom, "alpha");
    EXPECT_EQ(ca.lignes[1].nom, "Beta");

    const qint64 g = depot::creer_fournisseur("Gratuit");
    achat(g, "2027-01-01", 5, 0);
    ca = depot::chiffre_affaires_fournisseurs("2027-01-01", "2027-12-31");
    ASSERT_EQ(ca.lignes.size(), 1);
    EXPECT_EQ(ca.total, 0.0);
    // Free goods make the total 0; the share must then be 0 and not the result of a division by
    // zero. The supplier keeps its line because a purchase exists.
    EXPECT_EQ(ca.lignes[0].part, 0.0);
    EXPECT_TRUE(depot::chiffre_affaires_fournisseurs("2030-01-01").lignes.isEmpty());
}

TEST_F(RapportsFournisseurs, ArticlesAchetesEtDernierPrix)
{
    achat(f, "2026-03-01", 2, 10);
    achat(f, "2026-03-05", 3, 12);
    achat(f, "2026-03-02", 1, 1, "", ruban);
    achat(f, "2026-06-01", 1, 14);  // après la période : dernier prix
    achat(f, "2026-06-01", 1, 15);  // même date, id plus haut
    const auto l = depot::articles_achetes_fournisseur(f, "2026-03-01", "2026-03-31");
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].article, "Toile");
    EXPECT_EQ(l[0].quantite, 5.0);
    // 2 × 10 + 3 × 12 = 56, and the average price is weighted by quantity: 56 / 5 = 11.2, not the
    // plain mean of 11.
    EXPECT_EQ(l[0].montant, 56.0);
    EXPECT_EQ(l[0].prix_moyen, 11.2);
    // The last price looks beyond the period and, on equal dates, takes the higher id, hence 15.
    // The last purchase date just below stays within the period.
    EXPECT_EQ(l[0].dernier_prix, 15.0);
    EXPECT_EQ(l[0].dernier, "2026-03-05");
    EXPECT_EQ(l[1].article, "Ruban");
    EXPECT_TRUE(depot::articles_achetes_fournisseur(999).isEmpty());
}

TEST_F(RapportsFournisseurs, ArrondiALaFacon)
{
    // 2,675 n'est pas exactement représentable : 2.67, comme l'arrondi de Python.
    achat(f, "2026-03-01", 1, 2.675);
    // The nearest double to 2.675 lies slightly under it, so rounding the stored value gives 2.67.
    // A method that first multiplies by 100 can land on 267.5 and give 2.68. Totals and statement
    // lines must round alike.
    EXPECT_EQ(depot::total_achats_fournisseur(f), 2.67);
    const auto r = depot::releve_fournisseur(f);
    EXPECT_EQ(r.lignes[0].debit, 2.67);
}

}  // namespace

// Export comptable : stock de fin de mois (vraie base de stock) et calcul du mois.
#include "app/comptabilite.h"

#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "commun/erreurs.h"
#include "liaison_test.h"

#include <QFile>

#include <gtest/gtest.h>

namespace compta = app::comptabilite;
namespace ci = app::comptabilite::interne;
namespace sd = tavustock::depot;
using commun::Enregistrement;

namespace {

// Tests the month-end accounting export from two sides: the closing stock built by ci::_stock_fin,
// and the whole month assembled by compta::calculer. Tests write articles, movements and
// operations through the depot functions, then read the computed month back, so the figures go
// through real databases. The stock side travels as a CoteStock pointer, which may be null, an
// object supplied by the test, or the one ci::_stock_module opens on the station's stock file.
// Tests that use that file call creer_base_stock() before any sd:: function. Helpers here keep the
// scenarios down to one line per fact.
class MoisComptable : public tests::BaseLiaison {
protected:
    static qint64 article(const QString& nom, double prix) { return sd::creer_article({{"nom", nom}, {"prix_revient", prix}}); }
    // The default date lies inside March 2026, the month under test, so a movement counts unless
    // the test passes a later date.
    static void mouvement(qint64 article_id, qint64 depot_id, const QString& type, double quantite,
                          const QString& date = "2026-03-10")
    {
        sd::creer_mouvement(article_id, depot_id, type, quantite, date);
    }
    // Keeps the order of the lines, so comparing the result also checks how the export sorts them.
    static QStringList noms(const QList<Enregistrement>& lignes)
    {
        QStringList l;
        for (const Enregistrement& e : lignes)
            l << e.valeur("article_nom").toString();
        return l;
    }
    // The amount includes tax: at 20 %, 120 becomes 100 net plus 20 of VAT. Without a numero the
    // operation is stored with an empty delivery number.
    static qint64 vente(qint64 client, const QString& type, const QString& date, double montant,
                        const QString& numero = {})
    {
        return app::depot::creer_operation(client, {{"date_operation", date},
                                                    {"type_operation", type},
                                                    {"numero_bl", numero},
                                                    {"montant_livraison", montant}});
    }
};

TEST_F(MoisComptable, StockDuPoste)
{
    // With no stock file yet, the answer is a null pointer and not an exception.
    EXPECT_EQ(ci::_stock_module(), nullptr);
    creer_base_stock();
    EXPECT_NE(ci::_stock_module(), nullptr);

    // The connection must be closed before the file is overwritten, otherwise the test could go on
    // reading through the old handle.
    tavustock::base_donnees::fermer();
    {
        // The inner block destroys the QFile, which flushes and closes it before _stock_module
        // opens the same path.
        QFile f(tavustock::config::FICHIER_BASE());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    }
    std::unique_ptr<compta::CoteStock> corrompu;
    // An unreadable file must give the same null as an absent one, so a damaged stock does not
    // stop the export.
    EXPECT_NO_THROW(corrompu = ci::_stock_module());
    EXPECT_EQ(corrompu, nullptr);
}

TEST_F(MoisComptable, StockDeFinDeMois)
{
    creer_base_stock();
    const qint64 nord = sd::creer_depot("Nord");
    const qint64 ferme = sd::creer_depot("Fermé");
    article("Aucun stock", 5.0);
    const qint64 infime = article("Infime", 5.0);
    // Too small to be listed, yet its value still enters the total. With the 1e-6 of "Petit",
    // which is listed, it brackets the threshold for showing a line.
    mouvement(infime, nord, "Entrée", 5e-10);
    const qint64 petit = article("Petit", 5.0);
    mouvement(petit, nord, "Entrée", 1e-6);
    const qint64 negatif = article("Négatif", 4.0);
    // An exit without any entry leaves -3 in stock; the line is kept and valued at -3 × 4 = -12.
    mouvement(negatif, nord, "Sortie", 3.0);
    const qint64 sans_prix = article("Sans prix", 0.0);
    mouvement(sans_prix, nord, "Entrée", 2.0);
    article("Sans prix ni stock", 0.0);
    const qint64 toile = article("Toile", 10.0);
    mouvement(toile, nord, "Entrée", 7.0);
    // Dated after the end of the period: the closing quantity must stay 7, not 107.
    mouvement(toile, nord, "Entrée", 100.0, "2026-04-02");
    mouvement(toile, ferme, "Entrée", 50.0);
    // Archiving the depot takes its 50 units out of the closing quantity.
    sd::archiver_depot(ferme);
    const qint64 archive = article("Archivé", 10.0);
    mouvement(archive, nord, "Entrée", 9.0);
    sd::archiver_article(archive);

    auto stock = ci::_stock_module();
    ASSERT_NE(stock, nullptr);
    const auto [lignes, totaux] = ci::_stock_fin(stock.get(), "2026-03-01", "2026-03-31");
    // Sorted by name, not by creation, since "Petit" was created before "Négatif". The indexes
    // used below rely on this order.
    EXPECT_EQ(noms(lignes), (QStringList{"Négatif", "Petit", "Sans prix", "Toile"}));
    // Eight articles were created and the archived one is left out. Articles without stock do
    // count here, although they have no line.
    EXPECT_EQ(totaux.nb_articles, 7);
    // "Sans prix ni stock" is not counted: a missing price matters only when there is a quantity
    // to value.
    EXPECT_EQ(totaux.nb_sans_prix, 1);
    // The total is not rounded at this stage, so even the 2.5e-9 of "Infime" must be present.
    EXPECT_DOUBLE_EQ(totaux.valeur, -12.0 + 5e-6 + 70.0 + 5.0 * 5e-10);
    EXPECT_DOUBLE_EQ(lignes[3].valeur("quantite").toDouble(), 7.0);
    // Without a cost price the value is null rather than 0, which would read as a real valuation.
    EXPECT_TRUE(lignes[2].valeur("valeur").isNull());
    EXPECT_DOUBLE_EQ(lignes[0].valeur("valeur").toDouble(), -12.0);

    EXPECT_EQ(ci::_stock_fin(nullptr, "2026-03-01", "2026-03-31"),
              (std::pair<QList<Enregistrement>, compta::TotauxStock>{}));
}

TEST_F(MoisComptable, MoisSansStockNiActivite)
{
    // The typed null pointer explicitly asks for a month without stock. Leaving the argument out
    // makes calculer look for the station's stock itself.
    const compta::DonneesMois d = compta::calculer(2026, 3, static_cast<compta::CoteStock*>(nullptr));
    EXPECT_EQ(d.annee, 2026);
    EXPECT_EQ(d.mois, 3);
    EXPECT_EQ(d.debut, "2026-03-01");
    EXPECT_EQ(d.fin, "2026-03-31");
    EXPECT_EQ(d.taux_tva, 20.0);
    EXPECT_TRUE(d.ventes.isEmpty());
    EXPECT_TRUE(d.encaissements.isEmpty());
    EXPECT_TRUE(d.achats.isEmpty());
    EXPECT_TRUE(d.stock.isEmpty());
    EXPECT_EQ(d.stock_totaux, compta::TotauxStock{});
    EXPECT_EQ(d.totaux, compta::TotauxMois{});
    EXPECT_FALSE(d.stock_utilise);
    EXPECT_EQ(d.resume.factures, 0);
    EXPECT_EQ(d.resume.achats_ttc + d.resume.achats_ht + d.resume.tva_recuperable + d.resume.paye_fournisseurs, 0);
    EXPECT_TRUE(d.resume.clients_sans_ice.isEmpty());
    // « auto » sans fichier de stock : pas de stock non plus
    EXPECT_FALSE(compta::calculer(2026, 3).stock_utilise);
    EXPECT_THROW(compta::calculer(2026, 13), commun::ErreurValeur);
}

TEST_F(MoisComptable, TotauxDuMois)
{
    app::depot::definir_parametre("tva", "20");
    const qint64 c = app::depot::creer_client({{"nom", "Alpha"}});
    vente(c, "Livraison", "2026-03-05", 120.0, "2600001");
    // No delivery number, but it still counts as an invoice: 120 + 60 gives the 180 of
    // factures_ttc, and factures is 2.
    vente(c, "Livraison", "2026-03-06", 60.0);
    vente(c, "Avoir marchandise", "2026-03-07", 24.0, "R-1");
    vente(c, "Avoir financier", "2026-03-08", 12.0);
    vente(c, "BL annulé", "2026-03-09", 0.0, "2600002");
    vente(c, "Livraison", "2026-04-01", 999.0, "2600003");

    const compta::DonneesMois d = compta::calculer(2026, 3, static_cast<compta::CoteStock*>(nullptr));
    // Only the goods return reduces net sales (24 / 1.2 = 20). The financial credit goes to
    // remises_ht as 12 / 1.2 = 10.
    EXPECT_DOUBLE_EQ(d.totaux.ventes_ht, 100.0 + 50.0 - 20.0);
    // Both kinds of credit reduce the VAT collected: 30 - 4 - 2 = 24.
    EXPECT_DOUBLE_EQ(d.totaux.tva_collectee, 20.0 + 10.0 - 4.0 - 2.0);
    EXPECT_DOUBLE_EQ(d.totaux.remises_ht, 10.0);
    EXPECT_DOUBLE_EQ(d.totaux.factures_ttc, 180.0);
    EXPECT_EQ(d.resume.factures, 2);
    EXPECT_EQ(d.resume.annules, 1);

    // Deux appels : des résultats égaux qui ne partagent rien
    const compta::DonneesMois e = compta::calculer(2026, 3, static_cast<compta::CoteStock*>(nullptr));
    EXPECT_EQ(e.resume.factures, 2);
    EXPECT_EQ(e.totaux, d.totaux);

    // Ventes et remises sur un même compte : les ventes nettes des remises
    compta::definir_compte("remises", "7111");
    const compta::DonneesMois f = compta::calculer(2026, 3, static_cast<compta::CoteStock*>(nullptr));
    // Once both share account 7111, its credits are 100 + 50 and its debits 20 + 10, so the net is
    // 120.
    EXPECT_DOUBLE_EQ(f.totaux.ventes_ht, 130.0 - 10.0);
    // Les débits du compte commun : retour et remise
    EXPECT_DOUBLE_EQ(f.totaux.remises_ht, 30.0);
    // 0.125 is exact in binary, so this is a true tie and goes to the even digit. 2.675 is stored
    // slightly below its decimal value and therefore rounds down.
    EXPECT_DOUBLE_EQ(compta::interne::_arrondi2(0.125), 0.12);
    EXPECT_DOUBLE_EQ(compta::interne::_arrondi2(2.675), 2.67);
}

// Côté stock donné par l'appelant : utilisé même sans fichier de stock
class StockDonne : public compta::CoteStock {
public:
    QList<Enregistrement> inventaire_periode(const QString&, const QString&) override
    {
        return {{{"article_nom", "Lin"}, {"quantite", 2.0}, {"prix_revient", 3.0}}};
    }
    // Returns 6.005 although 2 × 3 is 6. StockDonneOuDuPoste expects 6.0, so the third decimal
    // must not reach the month's totals.
    std::pair<QList<Enregistrement>, compta::TotauxStock> valoriser_inventaire(const QList<Enregistrement>& l) override
    {
        return {l, {6.005, 1, 0}};
    }
    QList<Enregistrement> lister_achats(const QString&, const QString&) override { return {}; }
    QList<Enregistrement> lister_paiements_fournisseurs() override { return {}; }
    std::optional<Enregistrement> obtenir_fournisseur(qint64) override { return std::nullopt; }
};

TEST_F(MoisComptable, StockDonneOuDuPoste)
{
    StockDonne donne;
    // The test keeps ownership: donne lives on the stack and is only lent for the call.
    const compta::DonneesMois d = compta::calculer(2026, 3, &donne);
    EXPECT_TRUE(d.stock_utilise);
    EXPECT_EQ(noms(d.stock), QStringList{"Lin"});
    EXPECT_DOUBLE_EQ(d.totaux.stock, 6.0);

    creer_base_stock();
    const qint64 nord = sd::creer_depot("Nord");
    const qint64 toile = article("Toile", 10.0);
    const qint64 f = sd::creer_fournisseur("Textiles Nord");
    sd::creer_achat(f, toile, nord, "2026-03-12", 3, 40.0, "FA-9");
    sd::creer_paiement_fournisseur(f, "2026-03-20", 120.0, "Virement", "V1");
    const compta::DonneesMois poste = compta::calculer(2026, 3);
    EXPECT_TRUE(poste.stock_utilise);
    QStringList libelles;
    // Entry lines with the same journal and label are kept once, in order of first appearance, so
    // the check does not depend on how many lines an entry has.
    for (const compta::LigneEcriture& l : poste.achats)
        if (!libelles.contains(l.journal + " " + l.libelle))
            libelles << l.journal + " " + l.libelle;
    EXPECT_EQ(libelles, (QStringList{"AC Achat (réf. FA-9)", "BQ Paiement Virement n° V1"}));
    // The summary counts in hundredths: 3 × 40.00 = 120.00 is held as 12000.
    EXPECT_EQ(poste.resume.achats_ttc, 12000);
    EXPECT_EQ(noms(poste.stock), QStringList{"Toile"});
    // Stock is valued at the article's cost price, 3 × 10, not at the purchase price of 40.
    EXPECT_DOUBLE_EQ(poste.totaux.stock, 30.0);
}

TEST_F(MoisComptable, LectureImpossibleDeLaBaseClient)
{
    app::base_donnees::fermer();
    {
        QFile f(donnees_client() + "/ferolan.db");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    // Unlike a damaged stock file, an unreadable client database must raise an error; an empty
    // month would look like a month without activity.
    EXPECT_ANY_THROW(compta::calculer(2026, 3, static_cast<compta::CoteStock*>(nullptr)));
    // Drops any connection the failed call may have left on the damaged file.
    app::base_donnees::fermer();
}

}  // namespace

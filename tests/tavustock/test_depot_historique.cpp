// Historique d'un article : lignes de la période, stock à rebours, transferts
// internes, origines des lignes.
#include "tavustock/depot.h"

#include "depot_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

// Tests here build their data in two ways: depot:: calls, which change the stock along with the
// rows, and raw SQL helpers, after which the test sets the stock itself with stock_sql. The
// history reads the stored stock as its closing point and works back from there, so the two
// figures need not agree unless a test makes them.
class Historique : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        a = depot::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
        da = depot_sql("A");
        db = depot_sql("B");
        // The id is not kept: the purchase in OriginesOrdreEtAchats refers to this supplier as 1
        // and expects its name in the notes, so it must stay the first one created.
        fournisseur_sql("Fournisseur X");
    }
    static QStringList origines(const depot::HistoriqueArticle& h)
    {
        QStringList o;
        for (const auto& l : h.lignes)
            o.append(l.origine);
        return o;
    }
    qint64 a = 0, da = 0, db = 0;
};

TEST_F(Historique, SansLigneLeStockStocke)
{
    // With no rows there is nothing to undo, so the stored 10 is both the opening and the closing
    // stock.
    stock_sql(a, da, 10);
    const auto h = depot::historique_article(a);
    EXPECT_TRUE(h.lignes.isEmpty());
    EXPECT_EQ(h.stock_debut, 10.0);
    EXPECT_EQ(h.stock_fin, 10.0);
    EXPECT_EQ(h.entrees, 0.0);
    EXPECT_EQ(h.sorties, 0.0);
    EXPECT_EQ(h.unite, "Mètre");
    // Written as a try block rather than EXPECT_THROW because the message is checked too;
    // ADD_FAILURE is reached only if nothing is thrown.
    try {
        depot::historique_article(999);
        ADD_FAILURE() << "aucun refus";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Article introuvable.");
    }
}

TEST_F(Historique, TransfertInterneSurTousLesDepots)
{
    // A ends with 8 - 5 = 3 and B with 5, so the total over both depots stays 8.
    depot::creer_mouvement(a, da, "Entrée", 8, "2025-03-01");
    depot::transferer(a, da, db, 5, "2025-03-02");

    const auto tous = depot::historique_article(a, std::nullopt, "2025-03-01", "2025-03-31");
    ASSERT_EQ(tous.lignes.size(), 3);
    // Row 0 is the entry of 8. The transfer wrote two rows, one per depot, and over all depots
    // they cancel out: no effect, and 8 in stock after each.
    for (int i = 1; i < 3; ++i) {
        const auto& l = tous.lignes[i];
        EXPECT_EQ(l.origine, "Transfert");
        EXPECT_TRUE(l.interne);
        EXPECT_EQ(l.effet, 0.0);
        EXPECT_EQ(l.entree, 0.0);
        EXPECT_EQ(l.sortie, 0.0);
        EXPECT_EQ(l.stock_apres, 8.0);
    }
    // Counts internal rows, not operations: one transfer gives 2.
    EXPECT_EQ(tous.transferts, 2);
    EXPECT_EQ(tous.entrees, 8.0);
    EXPECT_EQ(tous.sorties, 0.0);
    EXPECT_EQ(tous.stock_debut, 0.0);
    EXPECT_EQ(tous.stock_fin, 8.0);

    // Seen from A alone, the same transfer is a real exit of 5: it is no longer internal, and the
    // stock goes from 8 to 3.
    const auto depot_a = depot::historique_article(a, da, "2025-03-02", "2025-03-02");
    ASSERT_EQ(depot_a.lignes.size(), 1);
    EXPECT_FALSE(depot_a.lignes[0].interne);
    EXPECT_EQ(depot_a.lignes[0].sortie, 5.0);
    EXPECT_EQ(depot_a.lignes[0].depot, "A");
    EXPECT_EQ(depot_a.stock_debut, 8.0);
    EXPECT_EQ(depot_a.stock_fin, 3.0);
    EXPECT_EQ(depot_a.difference, -5.0);
    EXPECT_EQ(depot_a.transferts, 0);
}

TEST_F(Historique, OriginesOrdreEtAchats)
{
    // The purchase is inserted before the entry of the same day, yet must be listed after it:
    // ordre puts 0 for movements and 1 for purchases ahead of the id.
    const qint64 achat = achat_sql(a, da, 6, "2025-03-05", 1, "F12", 3.5);
    const qint64 entree = mouvement_sql(a, da, "Entrée", 2, "", "2025-03-05");
    mouvement_sql(a, da, "Casse/Perte", 1, "", "2025-03-06", "", "Cassé");
    mouvement_sql(a, da, "Casse/Perte", 1, "", "2025-03-06");
    // A reference starting with tavuclient: or reseau: changes the label: an exit becomes a client
    // delivery, an entry a client return.
    mouvement_sql(a, da, "Sortie", 3, "", "2025-03-07", "tavuclient:12");
    mouvement_sql(a, da, "Entrée", 1, "", "2025-03-07", "tavuclient:13");
    mouvement_sql(a, da, "Entrée", 1, "", "2025-03-07", "reseau:u1");
    mouvement_sql(a, da, "Sortie", 1, "", "2025-03-07", "reseau:u2");
    mouvement_sql(a, da, "Ajustement inventaire", -2, "", "2025-03-08");
    mouvement_sql(a, da, "Sortie", 9, "2025-03-09T10:00:00", "2025-03-08");  // supprimé
    // Deliberately unrelated to the rows above, to show that the closing stock is the stored one
    // and not their sum.
    stock_sql(a, da, 100);

    const auto h = depot::historique_article(a);
    EXPECT_EQ(origines(h), (QStringList{"Entrée", "Achat fournisseur", "Casse/Perte — Cassé", "Casse/Perte",
                                        "Livraison client", "Retour client", "Retour client", "Livraison client",
                                        "Comptage / inventaire"}));
    EXPECT_EQ(h.lignes[0].ordre, (std::pair<int, qint64>{0, entree}));
    EXPECT_FALSE(h.lignes[0].prix.has_value());
    const auto& ligne_achat = h.lignes[1];
    EXPECT_EQ(ligne_achat.ordre, (std::pair<int, qint64>{1, achat}));
    EXPECT_EQ(ligne_achat.notes, "Fournisseur X — réf. F12");
    EXPECT_EQ(ligne_achat.type, "Entrée");
    EXPECT_EQ(ligne_achat.prix, 3.5);
    EXPECT_EQ(ligne_achat.entree, 6.0);
    EXPECT_EQ(ligne_achat.uid.size(), 32);
    const auto& inventaire = h.lignes.last();
    // An inventory adjustment carries its own sign: -2 is reported as an exit of 2, never as a
    // negative entry.
    EXPECT_EQ(inventaire.effet, -2.0);
    EXPECT_EQ(inventaire.sortie, 2.0);
    EXPECT_EQ(inventaire.entree, 0.0);
    // Tout compris : 6 + 2 + 1 + 1 (entrées, achat, retours) - 1 - 1 - 3 - 1 - 2 (sorties).
    EXPECT_EQ(h.entrees, 10.0);
    EXPECT_EQ(h.sorties, 8.0);
    EXPECT_EQ(h.stock_fin, 100.0);
    // 100 - 10 + 8 = 98.
    EXPECT_EQ(h.stock_debut, 98.0);
    EXPECT_EQ(inventaire.stock_apres, 100.0);
}

TEST_F(Historique, BornesDeLaPeriode)
{
    mouvement_sql(a, da, "Entrée", 10, "", "2025-01-10");
    mouvement_sql(a, da, "Sortie", 4, "", "2025-02-10");
    mouvement_sql(a, da, "Sortie", 1, "", "2025-03-10");
    stock_sql(a, da, 5);

    // The March exit lies after the period and is undone first: 5 + 1 = 6 at the end of February,
    // then 6 + 4 = 10 at its start.
    const auto fevrier = depot::historique_article(a, da, "2025-02-01", "2025-02-28");
    ASSERT_EQ(fevrier.lignes.size(), 1);
    EXPECT_EQ(fevrier.stock_debut, 10.0);
    EXPECT_EQ(fevrier.stock_fin, 6.0);
    EXPECT_EQ(fevrier.sorties, 4.0);

    // The start bound is inclusive, so the exit of 10 February counts; with no end bound the
    // closing stock is the stored 5.
    const auto depuis = depot::historique_article(a, da, "2025-02-10");
    EXPECT_EQ(depuis.lignes.size(), 2);
    EXPECT_EQ(depuis.stock_fin, 5.0);

    // Reversed bounds give an empty period rather than an error.
    const auto a_l_envers = depot::historique_article(a, da, "2025-03-01", "2025-02-01");
    EXPECT_TRUE(a_l_envers.lignes.isEmpty());
    EXPECT_EQ(a_l_envers.stock_fin, a_l_envers.stock_debut);
    EXPECT_EQ(a_l_envers.entrees, 0.0);
    EXPECT_EQ(a_l_envers.sorties, 0.0);

    // Unlike an unknown article, an unknown depot is not refused: it has no rows and a stock of 0.
    const auto inconnu = depot::historique_article(a, 999);
    EXPECT_TRUE(inconnu.lignes.isEmpty());
    EXPECT_EQ(inconnu.stock_fin, 0.0);
}

TEST_F(Historique, OrigineSansChamps)
{
    EXPECT_EQ(depot::_origine({{"type_mouvement", "Sortie"}}), "Sortie");
    EXPECT_EQ(depot::_origine({{"type_mouvement", "Sortie"}, {"ref_externe", QVariant()}}), "Sortie");
    // The prefix must open the reference. A detached movement still contains tavuclient: but falls
    // back to its plain type.
    EXPECT_EQ(depot::_origine({{"type_mouvement", "Sortie"}, {"ref_externe", "orphelin:tavuclient:3"}}), "Sortie");
    // The transfer motive wins over the reference, which alone would make this entry a client
    // return.
    EXPECT_EQ(depot::_origine({{"type_mouvement", "Entrée"}, {"motif", "Transfert"},
                               {"ref_externe", "tavuclient:3"}}),
              "Transfert");
}

}  // namespace

// Rapports du stock : inventaire valorisé, inventaire d'une période à rebours,
// casses et pertes, réapprovisionnement.
#include "tavustock/depot.h"

#include "depot_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

using Rapports = BaseDepot;

// Checks the stock reports against small cases worked out by hand: valued inventory, inventory
// rebuilt for a past period, losses, and the reorder list. Each test lays down its rows through
// the *_sql helpers or the depot functions, then reads the report back. Valuing takes two steps:
// the rows from inventaire_valorise are passed to valoriser_inventaire, which adds a value to each
// row and returns the totals. Losses split in a similar way between etat_pertes, whose rows
// already carry their value, and totaux_pertes. The period tests share their own fixture of dated
// movements.
TEST_F(Rapports, SansDepotToutEstVide)
{
    // The article makes the test meaningful: the lists are empty because there is no depot, not
    // because there is nothing to list.
    article_sql("A");
    EXPECT_TRUE(depot::inventaire_valorise().isEmpty());
    EXPECT_TRUE(depot::inventaire_periode("2024-01-01", "2024-12-31").isEmpty());
    EXPECT_TRUE(depot::lister_reapprovisionnement().isEmpty());
}

TEST_F(Rapports, InventaireValorise)
{
    const qint64 d = depot_sql("D");
    const qint64 e = depot_sql("E");
    const qint64 archive = depot_sql("Vieux", 0, 0);
    // Never put in any depot, yet it must still appear in the inventory with quantity 0.
    const qint64 sans_ligne = depot::creer_article({{"nom", "b sans ligne"}, {"prix_revient", 4}});
    const qint64 negatif = depot::creer_article({{"nom", "A négatif"}, {"prix_revient", 10}});
    const qint64 nul = depot::creer_article({{"nom", "C sans prix"}});
    stock_sql(negatif, d, -2);
    stock_sql(nul, d, 1);
    stock_sql(nul, e, 1);
    stock_sql(nul, archive, 5);

    const auto lignes = depot::inventaire_valorise();
    // Names sort without regard to case: "A négatif", "b sans ligne", "C sans prix". A plain byte
    // order would put the lowercase "b" last.
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_EQ(lignes[0], (Enregistrement{{"article_id", negatif}, {"article_nom", "A négatif"}, {"unite", "Quantité"},
                                         {"prix_revient", 10.0}, {"quantite", -2.0}}));
    EXPECT_EQ(lignes[1].valeur("article_id").toLongLong(), sans_ligne);
    EXPECT_EQ(lignes[1].valeur("quantite").toDouble(), 0.0);
    EXPECT_EQ(lignes[2].valeur("quantite").toDouble(), 2.0);  // dépôt archivé hors compte
    // With the active-only flag off, the 5 units of the archived depot join the 1 + 1 of the
    // active ones, giving 7.
    EXPECT_EQ(depot::inventaire_valorise(std::nullopt, false)[2].valeur("quantite").toDouble(), 7.0);
    // Restricting to one depot keeps all three articles; the one stocked only in the other depot
    // shows 0 here instead of dropping out.
    EXPECT_EQ(depot::inventaire_valorise(e).size(), 3);
    EXPECT_EQ(depot::inventaire_valorise(e)[0].valeur("quantite").toDouble(), 0.0);
    // Naming an archived depot explicitly does not lift the active-only default, so the result is
    // empty, just as for an unknown id.
    EXPECT_TRUE(depot::inventaire_valorise(archive).isEmpty());
    EXPECT_TRUE(depot::inventaire_valorise(999).isEmpty());
    // The text filter ignores case and matches inside the name: "SANS" finds both "b sans ligne"
    // and "C sans prix".
    EXPECT_EQ(depot::inventaire_valorise(std::nullopt, true, "SANS").size(), 2);

    const auto [valorisees, totaux] = depot::valoriser_inventaire(lignes);
    // A negative stock keeps its sign: -2 × 10 = -20, and it lowers the total. The row without a
    // price has an invalid value rather than 0, adds nothing to the total and is counted apart.
    EXPECT_EQ(valorisees[0].valeur("valeur").toDouble(), -20.0);
    EXPECT_EQ(valorisees[1].valeur("valeur").toDouble(), 0.0);
    EXPECT_FALSE(valorisees[2].valeur("valeur").isValid());
    EXPECT_EQ(totaux.valeur, -20.0);
    EXPECT_EQ(totaux.nb_articles, 3);
    EXPECT_EQ(totaux.nb_sans_prix, 1);
}

TEST_F(Rapports, ValeurSansPrixUtilisable)
{
    // Missing, zero, negative and non-numeric prices must all be treated as no price. Of the two
    // rows only the one holding 2.0 counts in nb_sans_prix; 1e-10 is taken as an empty stock, for
    // which a missing price does not matter.
    for (const QVariant& prix : {QVariant(), QVariant(0), QVariant(-3), QVariant("abc")}) {
        SCOPED_TRACE(prix.toString().toStdString());
        const auto [lignes, totaux] = depot::valoriser_inventaire(
            {{{"quantite", 2.0}, {"prix_revient", prix}}, {{"quantite", 1e-10}, {"prix_revient", prix}}});
        EXPECT_TRUE(commun::est_nul(lignes[0].valeur("valeur")));
        EXPECT_EQ(totaux.nb_sans_prix, 1);
        EXPECT_EQ(totaux.valeur, 0.0);
    }
    // Quantities and prices may arrive as text, with a decimal comma: 1.5 × 4 = 6.
    const auto [lignes, totaux] = depot::valoriser_inventaire({{{"quantite", "1,5"}, {"prix_revient", "4"}}});
    EXPECT_EQ(lignes[0].valeur("valeur").toDouble(), 6.0);
    EXPECT_EQ(lignes[0].valeur("quantite").toString(), "1,5");  // le reste de la ligne tel quel
}

// One article in depot D, with movements before, inside and after March 2024, plus a deleted one.
// The second depot M starts empty and serves the transfer test.
class Periode : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        a = article_sql("Toile");
        d = depot_sql("D");
        m = depot_sql("M");
        fournisseur_sql("F");
        // This is the present stock, and the expected figures rely on the movements below not
        // changing it: the period report starts from 100 and works back through the dated rows.
        stock_sql(a, d, 100);
        mouvement_sql(a, d, "Entrée", 30, "", "2024-03-10");
        mouvement_sql(a, d, "Sortie", 20, "", "2024-03-20");
        mouvement_sql(a, d, "Sortie", 5, "", "2024-04-05");
        mouvement_sql(a, d, "Entrée", 99, "2024-03-11T10:00:00", "2024-03-11");  // supprimé
        mouvement_sql(a, d, "Sortie", 7, "", "2024-02-01");                      // avant la période
    }
    qint64 a = 0, d = 0, m = 0;
};

TEST_F(Periode, StockDeFinEtDeDebutARebours)
{
    const auto totaux = depot::mouvements_de_periode("2024-03-01", "2024-03-31");
    ASSERT_EQ(totaux.size(), 1u);
    // apres_fin is the net of what happened after the end date, here only the exit of 5 in April.
    // The February exit enters none of the three figures.
    EXPECT_EQ(totaux.at(a).apres_fin, -5.0);
    EXPECT_EQ(totaux.at(a).entrees, 30.0);
    EXPECT_EQ(totaux.at(a).sorties, 20.0);

    const auto lignes = depot::inventaire_periode("2024-03-01", "2024-03-31");
    ASSERT_EQ(lignes.size(), 1);
    // Closing stock is present stock minus the net after the end: 100 - (-5) = 105. Opening stock
    // then undoes the period: 105 - 30 + 20 = 95.
    EXPECT_EQ(lignes[0].valeur("quantite").toDouble(), 105.0);
    EXPECT_EQ(lignes[0].valeur("stock_debut").toDouble(), 95.0);
    EXPECT_EQ(lignes[0].valeur("entrees").toDouble(), 30.0);
    EXPECT_EQ(lignes[0].valeur("sorties").toDouble(), 20.0);

    // Un achat de la période est une entrée.
    achat_sql(a, d, 4, "2024-03-15");
    EXPECT_EQ(depot::mouvements_de_periode("2024-03-01", "2024-03-31").at(a).entrees, 34.0);
    // Même jour aux deux bornes : le stock à la fin de ce jour.
    EXPECT_EQ(depot::inventaire_periode("2024-03-20", "2024-03-20")[0].valeur("quantite").toDouble(), 105.0);
    // One day earlier, the exit of 20 on March 20 also falls after the end: 100 - (-5 - 20) = 125.
    EXPECT_EQ(depot::inventaire_periode("2024-03-19", "2024-03-19")[0].valeur("quantite").toDouble(), 125.0);
}

TEST_F(Periode, TransfertsEtDatesVides)
{
    depot::transferer(a, d, m, 10, "2024-03-12");
    const auto tous = depot::mouvements_de_periode("2024-03-01", "2024-03-31");
    // Over all depots a transfer cancels out, so totals stay at 30 and 20. Seen from one depot it
    // counts: an extra exit of 10 for D (20 + 10 = 30), an entry of 10 for M.
    EXPECT_EQ(tous.at(a).entrees, 30.0);
    EXPECT_EQ(tous.at(a).sorties, 20.0);
    EXPECT_EQ(depot::mouvements_de_periode("2024-03-01", "2024-03-31", d).at(a).sorties, 30.0);
    EXPECT_EQ(depot::mouvements_de_periode("2024-03-01", "2024-03-31", m).at(a).entrees, 10.0);

    // Sans date : dans la période seulement quand elle n'a pas de début.
    mouvement_sql(a, m, "Entrée", 1, "", "");
    EXPECT_EQ(depot::mouvements_de_periode("", "2024-03-31", m).at(a).entrees, 11.0);
    EXPECT_EQ(depot::mouvements_de_periode("2024-03-01", "2024-03-31", m).at(a).entrees, 10.0);
    // Dépôts actifs seuls : un dépôt archivé ne compte plus.
    depot::archiver_depot(m);
    // Had M still counted, its undated entry of 1 would have made this 31.
    EXPECT_EQ(depot::mouvements_de_periode("", "", std::nullopt, true).at(a).entrees, 30.0);
}

TEST_F(Rapports, EtatEtTotauxDesPertes)
{
    const qint64 d = depot_sql("D");
    const qint64 a = depot::creer_article({{"nom", "Verre"}, {"prix_revient", 2.5}});
    const qint64 b = article_sql("Sans prix");
    const qint64 p1 = depot::creer_mouvement(a, d, "Casse/Perte", 4, "2025-03-01", "", "Cassé");
    const qint64 p2 = depot::creer_mouvement(b, d, "Casse/Perte", 1, "2025-03-31", "", "Volé");
    const qint64 p3 = depot::creer_mouvement(a, d, "Casse/Perte", 2, "2025-03-31", "n", "Abîmé");
    // One day before the period, to pin the lower bound; p1 sits exactly on that bound, p2 and p3
    // on the upper one, and all three must be kept.
    depot::creer_mouvement(a, d, "Casse/Perte", 9, "2025-02-28", "", "Cassé");
    const qint64 supprimee = depot::creer_mouvement(a, d, "Casse/Perte", 9, "2025-03-15", "", "Cassé");
    depot::supprimer_mouvement(supprimee);
    depot::creer_mouvement(a, d, "Sortie", 3, "2025-03-10");

    const auto lignes = depot::etat_pertes("2025-03-01", "2025-03-31");
    QList<qint64> ids;
    for (const auto& l : lignes)
        ids.append(l.valeur("id").toLongLong());
    // Newest date first, and on the same date the higher id first, hence p3 before p2.
    EXPECT_EQ(ids, (QList<qint64>{p3, p2, p1}));
    EXPECT_EQ(lignes[0], (Enregistrement{{"id", p3},           {"date_mouvement", "2025-03-31"},
                                         {"quantite", 2.0},    {"motif", "Abîmé"},
                                         {"notes", "n"},       {"article_id", a},
                                         {"article_nom", "Verre"}, {"unite", "Quantité"},
                                         {"prix_revient", 2.5}, {"depot_nom", "D"},
                                         {"valeur", 5.0}}));
    EXPECT_TRUE(commun::est_nul(lignes[1].valeur("valeur")));
    const auto totaux = depot::totaux_pertes(lignes);
    // 4 × 2.5 + 2 × 2.5 = 15; the loss without a price is left out of the sum but still counted as
    // a line.
    EXPECT_EQ(totaux.valeur, 15.0);
    EXPECT_EQ(totaux.nb_lignes, 3);
    EXPECT_EQ(totaux.nb_sans_prix, 1);
    // Without bounds the February loss comes back, making four; the deleted loss and the ordinary
    // exit stay out.
    EXPECT_EQ(depot::etat_pertes().size(), 4);

    const auto vide = depot::totaux_pertes({});
    EXPECT_EQ(vide.valeur, 0.0);
    EXPECT_EQ(vide.nb_lignes, 0);
    EXPECT_EQ(vide.nb_sans_prix, 0);
}

TEST_F(Rapports, Reapprovisionnement)
{
    const qint64 d = depot_sql("D");
    auto article = [](const QString& nom, double seuil) {
        return depot::creer_article({{"nom", nom}, {"seuil_reappro", seuil}});
    };
    stock_sql(article("a au seuil", 10), d, 10);
    stock_sql(article("b au-dessus", 10), d, 10.5);
    stock_sql(article("c sans seuil", 0), d, 0);
    stock_sql(article("d négatif", 0), d, -3);
    article("e jamais stocké", 5);
    stock_sql(article("f loin", 10), d, 2);
    stock_sql(article("g même clé que d", 5), d, 2);  // clé -3 comme d, après lui

    QStringList noms;
    QList<double> quantites;
    for (const auto& l : depot::lister_reapprovisionnement()) {
        noms.append(l.valeur("article_nom").toString());
        quantites.append(l.valeur("quantite").toDouble());
    }
    // Rows sort by quantity minus threshold, the largest shortfall first: f 2 - 10 = -8, e 0 - 5 =
    // -5, d -3 - 0 = -3, g 2 - 5 = -3, a 10 - 10 = 0. Reaching the threshold is enough to be
    // listed. A zero threshold leaves out an empty stock (c) but not a negative one (d).
    EXPECT_EQ(noms, (QStringList{"f loin", "e jamais stocké", "d négatif", "g même clé que d", "a au seuil"}));
    EXPECT_EQ(quantites, (QList<double>{2, 0, -3, 2, 10}));
}

}  // namespace

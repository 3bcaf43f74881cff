// Stock que rien n'explique, sa reprise en ajustements d'inventaire, et le
// retrait d'un doublon reçu d'une livraison.
#include "tavustock/depot.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"

#include "app/dates.h"
#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using commun::Enregistrement;

namespace {

// Checks how stored stock that purchases and movements don't account for is found, turned into
// inventory adjustments, and left unchanged in the process. Rows are seeded directly through the
// SQL helpers, so a stock line can disagree with its movements, which is the state the repair
// looks for. The repair reads the gaps, writes one adjustment per gap plus a journal entry, and a
// second run must then find nothing. The last test covers removing a duplicate movement, which
// erases the row and takes back its effect on stock.
class Reprise : public BaseDepot {
protected:
    void SetUp() override
    {
        BaseDepot::SetUp();
        // The id is fixed at 2 because the journal texts compared below spell out "dépôt 2".
        d = depot_sql("D", 2);
        fournisseur_sql("F");
    }
    static void journal_sql(const QString& action, const QString& horodatage)
    {
        tests::ecrire(conn(), "INSERT INTO journal (horodatage, action, entite, detail) VALUES (?, ?, 'stock', '')",
                        {horodatage, action});
        conn().valider();
    }
    qint64 d = 0;
};

TEST_F(Reprise, StockSansMouvement)
{
    // An empty ecart means the pair must be absent from the result. Otherwise it holds stored
    // stock minus what the movements and purchases explain.
    struct Cas {
        const char* quoi;
        double stock;
        std::function<void(qint64)> explications;
        std::optional<double> ecart;
    };
    // Gaps come back rounded to four decimals, and tiny ones are dropped: 10.0006 against 10 gives
    // 0.0006 and is reported, while 10.0004 is not. Purchases count as incoming, so 4 bought and 3
    // lost explain a stock of 1. A movement marked deleted explains nothing, hence the gap of 3.
    const QList<Cas> cas{
        {"expliqué par E12 S2", 10, [&](qint64 a) { mouvement_sql(a, d, "Entrée", 12); mouvement_sql(a, d, "Sortie", 2); },
         std::nullopt},
        {"10.0006", 10.0006, [&](qint64 a) { mouvement_sql(a, d, "Entrée", 10); }, 0.0006},
        {"10.0004", 10.0004, [&](qint64 a) { mouvement_sql(a, d, "Entrée", 10); }, std::nullopt},
        {"seul", 5, [](qint64) {}, 5.0},
        {"achat seul", 4, [&](qint64 a) { achat_sql(a, d, 4); }, std::nullopt},
        {"achat et sortie", 1, [&](qint64 a) { achat_sql(a, d, 4); mouvement_sql(a, d, "Casse/Perte", 3); },
         std::nullopt},
        {"mouvements en trop", 2, [&](qint64 a) { mouvement_sql(a, d, "Ajustement inventaire", 5); }, -3.0},
        {"entrée supprimée", 3, [&](qint64 a) { mouvement_sql(a, d, "Entrée", 3, "2025-02-02T10:00:00"); }, 3.0},
        {"arrondi", 1.23456, [](qint64) {}, 1.2346},
    };
    std::map<depot::CoupleStock, double> attendu;
    for (qsizetype i = 0; i < cas.size(); ++i) {
        // A new article per case keeps the cases apart, since they share the depot and gaps are
        // keyed by article and depot.
        const qint64 a = article_sql(QString("A%1").arg(i));
        stock_sql(a, d, cas[i].stock);
        cas[i].explications(a);
        if (cas[i].ecart)
            attendu[{a, d}] = *cas[i].ecart;
    }
    // Des mouvements sans ligne de stock ne sont pas rapportés.
    mouvement_sql(article_sql("Sans stock"), d, "Entrée", 7);

    const auto ecarts = depot::stock_sans_mouvement();
    EXPECT_EQ(ecarts, attendu);
    // Repeats the comparison pair by pair so that a failure names the article. For an unexpected
    // pair, attendu[couple] creates 0.0 and the mismatch still shows.
    for (const auto& [couple, ecart] : ecarts)
        EXPECT_EQ(ecart, attendu[couple]) << couple.first;  // valeur exacte de l'arrondi
}

TEST_F(Reprise, ReprendreEnAjustementsDInventaire)
{
    // Ids 1 and 4 are chosen because the expected journal texts contain them.
    const qint64 a1 = article_sql("A", 1);
    const qint64 a4 = article_sql("B", 4);
    stock_sql(a1, d, 5);
    stock_sql(a4, d, 3);
    // Stock is 3 but this entry explains 5, so the adjustment has to be -2.
    mouvement_sql(a4, d, "Entrée", 5, "", "2023-01-01");
    // The adjustments must take the date of the earliest Import, 2024-05-20. It is inserted
    // second, next to an older entry with another action and an older movement from 2023, so
    // neither insertion order nor those dates may win.
    journal_sql("Import", "2024-06-01T10:00:00");
    journal_sql("Import", "2024-05-20T09:00:00");
    journal_sql("Création", "2022-01-01T09:00:00");
    const QStringList stock_avant = etat({"stock"});

    EXPECT_EQ(depot::reprendre_stock_sans_mouvement(), 2);
    EXPECT_EQ(etat({"stock"}), stock_avant);
    const auto repris = conn().enregistrements("SELECT * FROM mouvements WHERE notes = ? ORDER BY article_id",
                                               {depot::NOTE_REPRISE_STOCK});
    ASSERT_EQ(repris.size(), 2);
    EXPECT_EQ(repris[0].valeur("quantite").toDouble(), 5.0);
    EXPECT_EQ(repris[1].valeur("quantite").toDouble(), -2.0);
    for (const auto& m : repris) {
        EXPECT_EQ(m.valeur("type_mouvement").toString(), "Ajustement inventaire");
        EXPECT_EQ(m.valeur("date_mouvement").toString(), "2024-05-20");
        // Both rows share one creation time, as they come from the same run.
        EXPECT_EQ(m.valeur("cree_le"), repris[0].valeur("cree_le"));
        EXPECT_EQ(m.valeur("modifie_le"), m.valeur("cree_le"));
        EXPECT_TRUE(est_horodatage(m.valeur("cree_le").toString()));
        EXPECT_EQ(m.valeur("uid").toString().size(), 36);
        EXPECT_EQ(m.valeur("entreprise_id").toString(), depot::entreprise_id());
        EXPECT_EQ(m.valeur("ref_externe").toString(), "");
        EXPECT_EQ(m.valeur("supprime_le").toString(), "");
    }
    EXPECT_NE(repris[0].valeur("uid"), repris[1].valeur("uid"));
    const auto journal = depot::lister_journal();
    // The journal lists the newest entry first, so the two are swapped back into article order.
    QStringList details{journal[1].valeur("detail").toString(), journal[0].valeur("detail").toString()};
    EXPECT_EQ(details, (QStringList{"Stock initial (repris pour le réseau) : +5 (article 1, dépôt 2)",
                                    "Stock initial (repris pour le réseau) : -2 (article 4, dépôt 2)"}));
    EXPECT_EQ(journal[0].valeur("action").toString(), "Inventaire");
    EXPECT_EQ(journal[0].valeur("entite").toString(), "mouvement");

    // The adjustments now explain the stock (5 = 5 and 3 = 5 - 2), so running the repair again
    // adds nothing.
    EXPECT_EQ(depot::reprendre_stock_sans_mouvement(), 0);
    EXPECT_TRUE(depot::stock_sans_mouvement().empty());
}

TEST_F(Reprise, SansImportNiMouvementDateDuJour)
{
    // With neither an Import entry nor an earlier movement to take a date from, the adjustment
    // gets today's.
    stock_sql(article_sql("A"), d, 5);
    EXPECT_EQ(depot::reprendre_stock_sans_mouvement(), 1);
    EXPECT_EQ(conn().valeur("SELECT date_mouvement FROM mouvements").toString(), app::dates::aujourdhui_iso());
}

TEST_F(Reprise, SansImportLePremierMouvementDate)
{
    const qint64 a = article_sql("A");
    // The live entry explains 1 of the 5, and the deleted one explains nothing yet still supplies
    // the oldest date.
    stock_sql(a, d, 5);
    mouvement_sql(a, d, "Entrée", 1, "2025-02-02T10:00:00", "2021-07-08");  // supprimé, compte quand même
    mouvement_sql(a, d, "Entrée", 1, "", "2022-03-04");
    EXPECT_EQ(depot::reprendre_stock_sans_mouvement(), 1);
    EXPECT_EQ(conn().valeur("SELECT date_mouvement FROM mouvements WHERE notes = ?", {depot::NOTE_REPRISE_STOCK})
                  .toString(),
              "2021-07-08");
}

TEST_F(Reprise, EchecDUneInsertionNeLaisseRien)
{
    // Two gaps are needed so that the failure comes after one adjustment has been written.
    stock_sql(article_sql("A"), d, 5);
    stock_sql(article_sql("B"), d, -2);
    // The trigger lets the first adjustment in and aborts the second, because by then one row
    // carries the repair note. Being temporary, it exists on this connection only.
    conn().executer_script(QString("CREATE TEMP TRIGGER panne BEFORE INSERT ON mouvements "
                                   "WHEN (SELECT COUNT(*) FROM mouvements WHERE notes = '%1') >= 1 "
                                   "BEGIN SELECT RAISE(ABORT, 'panne'); END;")
                               .arg(depot::NOTE_REPRISE_STOCK));
    const QStringList avant = etat();
    EXPECT_THROW(depot::reprendre_stock_sans_mouvement(), commun::sqlite::ErreurSqlite);
    // The failed run must close its transaction and undo the first insert too.
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(etat(), avant);
}

TEST_F(Reprise, RetirerUnDoublon)
{
    const qint64 a = article_sql("A");
    const qint64 compte = depot::creer_mouvement(a, d, "Sortie", 4);
    ASSERT_EQ(depot::stock_article(a, d), -4.0);
    EXPECT_TRUE(depot::retirer_doublon_mouvement(compte));
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
    // The row itself is gone, unlike after supprimer_mouvement, which keeps it with a deletion
    // date.
    EXPECT_FALSE(conn().premiere_ligne("SELECT 1 FROM mouvements WHERE id = ?", {compte}).has_value());
    const auto j = dernier_journal();
    EXPECT_EQ(j.valeur("action").toString(), "Suppression");
    EXPECT_EQ(j.valeur("entite_id").toLongLong(), compte);
    EXPECT_EQ(j.valeur("detail").toString(), "Doublon d'une livraison TavuClient retiré (stock rectifié)");

    const qint64 supprime = depot::creer_mouvement(a, d, "Entrée", 3);
    depot::supprimer_mouvement(supprime);
    // Deleting the entry already took its 3 back out. Removing the row must not subtract them
    // again, which would leave -3.
    EXPECT_TRUE(depot::retirer_doublon_mouvement(supprime));
    EXPECT_EQ(depot::stock_article(a, d), 0.0);
    EXPECT_FALSE(conn().premiere_ligne("SELECT 1 FROM mouvements WHERE id = ?", {supprime}).has_value());
    EXPECT_TRUE(depot::lister_suppressions().isEmpty());

    depot::synchroniser_sortie_liee("tavuclient:9", a, d, 2);
    const qint64 lie = depot::mouvement_lie("tavuclient:9")->valeur("id").toLongLong();
    const QStringList avant = etat();
    // A movement tied to an external reference is refused with false rather than an exception, as
    // is an unknown id, and nothing changes.
    EXPECT_FALSE(depot::retirer_doublon_mouvement(lie));
    EXPECT_FALSE(depot::retirer_doublon_mouvement(999));
    EXPECT_EQ(etat(), avant);
}

}  // namespace

// Écriture d'un stock initial analysé, sur une vraie base de stock : dépôts et
// articles créés ou repris, stock fixé, relecture.
#include "tavustock/import_stock.h"

#include "app/tableur_test.h"
#include "tavustock/depot_test.h"

#include <gtest/gtest.h>

namespace is = tavustock::import_stock;
using namespace tests::stock;

namespace {

// Runs the import on a real stock database and reads back what it left: depots, articles, stock,
// movements and journal. For each line without error, the depot and then the article are found by
// name or created, and the stock is set to the quantity if there is one. The stocks are then
// reread, which gives the verified pairs and the mismatches. Lines are built by hand, except in
// the last test, which chains the file analysis and the import.
class ImportStockExecution : public BaseDepot {
protected:
    static is::LigneAnalysee ligne(int numero, const QString& article, const QString& nom_depot,
                                   std::optional<double> quantite)
    {
        // The fields not set here keep their defaults; a test that needs a unit, a threshold, a
        // price or an error adds it afterwards.
        is::LigneAnalysee l;
        l.ligne = numero;
        l.article = article;
        l.depot = nom_depot;
        l.quantite = quantite;
        return l;
    }
    static qint64 compter(const QString& sql, const QVariantList& p = {}) { return conn().valeur(sql, p).toLongLong(); }
    static QStringList details_import()
    {
        // Read in id order, so the list follows the order in which the import wrote its entries.
        QStringList d;
        for (const auto& l : conn().lignes("SELECT detail FROM journal WHERE action = 'Import' ORDER BY id"))
            d << l.valeur(0).toString();
        return d;
    }
    // The result is dereferenced unchecked, so the article must exist; tests for absence call
    // article_par_nom directly. The same holds for id_depot.
    static qint64 id_article(const QString& nom) { return depot::article_par_nom(nom)->valeur("id").toLongLong(); }
    static qint64 id_depot(const QString& nom) { return depot::depot_par_nom(nom)->valeur("id").toLongLong(); }
};

TEST_F(ImportStockExecution, CreationsStockFixeEtJournal)
{
    // The ids 3 and 12 are set by hand so that the journal text expected below can be written out
    // in full.
    const qint64 magasin = depot_sql("Magasin", 3);
    const qint64 tissu = article_sql("Tissu", 12);
    stock_sql(tissu, magasin, 500);  // déjà au compte : un ajustement de 0 tout de même
    auto corde = ligne(3, "Corde", "Annexe", 1234567);
    corde.unite = "m";
    std::vector<is::LigneAnalysee> lignes{ligne(2, "Tissu", "Magasin", 500), corde,
                                          ligne(4, "Vis", "Annexe", std::nullopt)};
    lignes.push_back(ligne(5, "Colle", "Réserve", 1));
    // Names and quantity are valid, so only the error can keep this line from being written.
    lignes.back().erreur = "Prix de revient négatif";
    const is::Resultat r = is::executer_import(lignes);
    // Counts the lines carried out, not the records created: Tissu, Corde and Vis give 3, although
    // Tissu already existed.
    EXPECT_EQ(r.crees, 3);
    // Only the pairs with a quantity are reread, Tissu and Corde; Vis counts as unchanged instead.
    EXPECT_EQ(r.verifies, 2);
    EXPECT_EQ(r.inchangees, 1);
    EXPECT_EQ(r.erreurs, 1);
    EXPECT_TRUE(r.ecarts.empty());

    // Une ligne en erreur ne crée rien, même avec des noms valables.
    EXPECT_FALSE(depot::depot_par_nom("Réserve"));
    EXPECT_FALSE(depot::article_par_nom("Colle"));
    EXPECT_EQ(depot::article_par_nom("Corde")->valeur("unite").toString(), "m");
    // With no unit in the file, a new article takes « Quantité ».
    EXPECT_EQ(depot::article_par_nom("Vis")->valeur("unite").toString(), "Quantité");
    const qint64 annexe = id_depot("Annexe");
    EXPECT_EQ(depot::stock_article(id_article("Corde"), annexe), 1234567.0);
    // Sans quantité : ni ligne de stock ni mouvement.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM stock WHERE article_id = ?", {id_article("Vis")}), 0);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM mouvements WHERE article_id = ?", {id_article("Vis")}), 0);

    const auto mouvements = conn().lignes("SELECT type_mouvement, quantite, notes FROM mouvements WHERE article_id = ?",
                                          {tissu});
    // Exactly one movement, of 0: the stock was already 500, and fixing it still leaves a trace.
    ASSERT_EQ(mouvements.size(), 1);
    EXPECT_EQ(mouvements[0].valeur(0).toString(), "Ajustement inventaire");
    EXPECT_EQ(mouvements[0].valeur(1).toDouble(), 0.0);
    EXPECT_EQ(mouvements[0].valeur(2).toString(), "Stock initial importé");
    // The journal rounds to six significant digits, hence 1.23457e+06, while the stock checked
    // above keeps 1234567 exactly. Vis, without a quantity, has no entry.
    EXPECT_EQ(details_import(),
              (QStringList{"Stock initial 500 (article 12, dépôt 3)",
                           QString("Stock initial 1.23457e+06 (article %1, dépôt %2)").arg(id_article("Corde")).arg(annexe)}));
}

TEST_F(ImportStockExecution, ArticleRecritSeulementQuandLeFichierDitAutreChose)
{
    const qint64 id = depot::creer_article(
        {{"nom", "Tissu"}, {"unite", "Mètre"}, {"seuil_reappro", 10}, {"prix_revient", 12}, {"notes", "rouleaux"},
         {"code_barres", "2000000000015"}});
    // An absent threshold or price, or an empty unit, means an empty cell: the article keeps its
    // value. A price of 0 is a value and replaces 12. Units differ by case alone, but a threshold
    // off by 1e-12 counts as equal and triggers no write.
    struct Cas {
        const char* nom;
        QString unite;
        std::optional<double> seuil;
        std::optional<double> prix;
        bool ecrit;
        QString unite_apres;
        double seuil_apres;
        double prix_apres;
    };
    // Chaque cas part de l'état laissé par le précédent.
    const std::vector<Cas> cas{
        {"rien de neuf", "", 10.0, std::nullopt, false, "Mètre", 10, 12},
        {"mêmes valeurs", "Mètre", 10.0 + 1e-12, 12.0, false, "Mètre", 10, 12},
        {"seuil seul", "", 10.5, std::nullopt, true, "Mètre", 10.5, 12},
        {"unité en minuscules", "mètre", std::nullopt, std::nullopt, true, "mètre", 10.5, 12},
        {"prix vide garde 12", "", std::nullopt, std::nullopt, false, "mètre", 10.5, 12},
        {"prix 0 remplace 12", "", std::nullopt, 0.0, true, "mètre", 10.5, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Earlier cases leave their own entries, so only the difference counts: one when the
        // article is rewritten, otherwise none.
        const qint64 avant = compter("SELECT COUNT(*) FROM journal WHERE action = 'Modification'");
        // The capitals must find « Tissu » without renaming it, and the absent quantity leaves
        // only the article fields to compare.
        auto l = ligne(2, "TISSU", "Magasin", std::nullopt);
        l.unite = c.unite;
        l.seuil = c.seuil;
        l.prix_revient = c.prix;
        is::executer_import({l});
        EXPECT_EQ(compter("SELECT COUNT(*) FROM journal WHERE action = 'Modification'") - avant, c.ecrit ? 1 : 0);
        const auto a = depot::obtenir_article(id);
        EXPECT_EQ(a->valeur("nom").toString(), "Tissu");
        EXPECT_EQ(a->valeur("unite").toString(), c.unite_apres);
        EXPECT_DOUBLE_EQ(a->valeur("seuil_reappro").toDouble(), c.seuil_apres);
        EXPECT_DOUBLE_EQ(a->valeur("prix_revient").toDouble(), c.prix_apres);
        // The import lines carry neither notes nor barcode, so rewriting the article must not
        // blank them.
        EXPECT_EQ(a->valeur("notes").toString(), "rouleaux");
        EXPECT_EQ(a->valeur("code_barres").toString(), "2000000000015");
    }
}

TEST_F(ImportStockExecution, DeuxLignesDuMemeCoupleEtNomsRetrouves)
{
    const qint64 central = depot::creer_depot("Dépôt Central");
    // The last 0 makes the depot archived, as it does for the article below.
    const qint64 vieux = depot_sql("Ancien", 0, 0);
    const qint64 archive = article_sql("Gravier", 0, 0);
    const is::Resultat r = is::executer_import({ligne(2, "Sable", "Dépôt Central", 10),
                                                ligne(3, "sable", "  dépôt   central ", 25),
                                                ligne(4, "Sable", "Depot Central", 4),
                                                ligne(5, "gravier", "ancien", 7)});
    EXPECT_EQ(r.crees, 4);
    EXPECT_EQ(r.verifies, 3);
    const qint64 sable = id_article("Sable");
    // The last line of the pair wins: the stock is fixed at 25, not added up to 35.
    EXPECT_EQ(depot::stock_article(sable, central), 25.0);
    // Both lines were still written in turn, each with its own movement.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM mouvements WHERE article_id = ? AND depot_id = ?", {sable, central}), 2);
    // Sans ses accents, un autre dépôt ; l'archivé est repris et reste archivé.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM depots"), 3);
    EXPECT_EQ(depot::stock_article(archive, vieux), 7.0);
    EXPECT_EQ(depot::obtenir_depot(vieux)->valeur("actif").toInt(), 0);
    EXPECT_EQ(depot::obtenir_article(archive)->valeur("actif").toInt(), 0);
    EXPECT_EQ(details_import().size(), 4);

    // An empty list is accepted and leaves every counter at zero.
    const is::Resultat vide = is::executer_import({});
    EXPECT_EQ(std::tuple(vide.crees, vide.erreurs, vide.verifies, vide.inchangees, vide.ecarts.size()),
              std::tuple(0, 0, 0, 0, size_t{0}));
}

TEST_F(ImportStockExecution, StockReluDifferentSignaleSurLaDerniereLigneDuCouple)
{
    // Le stock de l'article « Faux » est faussé juste après chaque écriture.
    for (const char* quand : {"INSERT", "UPDATE"})
        tests::ecrire(conn(), QString("CREATE TEMP TRIGGER fausser_%1 AFTER %1 ON stock "
                                      "WHEN NEW.article_id = (SELECT id FROM articles WHERE nom = 'Faux') BEGIN "
                                      "UPDATE stock SET quantite = quantite + 1 WHERE article_id = NEW.article_id "
                                      "AND depot_id = NEW.depot_id; END")
                                  .arg(quand));
    // The temporary triggers find « Faux » by name at each write, since the article does not exist
    // until the import creates it. Its stored stock then never equals the quantity asked for,
    // while « Juste » is untouched.
    const is::Resultat r = is::executer_import(
        {ligne(2, "Juste", "Magasin", 5), ligne(3, "Faux", "Magasin", 1), ligne(7, "Faux", "Magasin", 3)});
    // The lines of the mismatched pair still count here, because they were written.
    EXPECT_EQ(r.crees, 3);
    EXPECT_EQ(r.verifies, 1);
    // One error for the pair, not one for each of its two lines.
    EXPECT_EQ(r.erreurs, 1);
    // Holds the line number from the file, not an index: 7 is the last line that set this stock.
    EXPECT_EQ(r.ecarts, std::vector<int>{7});
}

TEST_F(ImportStockExecution, ErreurDuDepotArreteToutEtGardeLeDejaEcrit)
{
    // RAISE(ABORT) makes the insertion fail like a real database error, and only for this article
    // name.
    tests::ecrire(conn(), "CREATE TEMP TRIGGER panne BEFORE INSERT ON articles WHEN NEW.nom = 'Panne' "
                          "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
    EXPECT_THROW(is::executer_import({ligne(2, "Sable", "Magasin", 4), ligne(3, "Panne", "Réserve", 1),
                                      ligne(4, "Vis", "Magasin", 2)}),
                 commun::sqlite::ErreurSqlite);
    // There is no rollback of the whole import: lines finished before the failure stay, with their
    // journal entry.
    EXPECT_EQ(depot::stock_article(id_article("Sable"), id_depot("Magasin")), 4.0);
    EXPECT_EQ(details_import().size(), 1);
    // Le dépôt de la ligne en échec était déjà validé ; la ligne suivante n'est pas lue.
    EXPECT_TRUE(depot::depot_par_nom("Réserve"));
    EXPECT_FALSE(depot::article_par_nom("Vis"));
}

TEST_F(ImportStockExecution, DuFichierALaBase)
{
    const QString chemin = tests::ecrire_octets(
        "stock.csv", QString("Article;Dépôt;Quantité;Prix de revient\nTissu;Central;12,5;3\nVis;Central;;\n").toUtf8());
    const is::Resultat r = is::executer_import(is::analyser_import(chemin));
    // Two lines give 2, although a depot and two articles were created.
    EXPECT_EQ(r.crees, 2);
    EXPECT_EQ(r.inchangees, 1);
    EXPECT_EQ(depot::stock_article(id_article("Tissu"), id_depot("Central")), 12.5);
    EXPECT_EQ(depot::article_par_nom("Tissu")->valeur("prix_revient").toDouble(), 3.0);
    // Le même fichier une seconde fois fixe les mêmes stocks.
    is::executer_import(is::analyser_import(chemin));
    // Still 12.5 and not 25: importing again sets the stock and does not add to it.
    EXPECT_EQ(depot::stock_article(id_article("Tissu"), id_depot("Central")), 12.5);
}

}  // namespace

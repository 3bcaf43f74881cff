// Renommage et fusion d'un article dans les deux bases, et leur aperçu.
#include "articles_communs.h"

#include "articles_test.h"

#include "app/depot_listes.h"
#include "app/tarifs.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace ac = articles_communs;

namespace {

// Checks renaming and merging across the client and stock databases, which are written one after
// the other: the stock first, then the client, each in its own transaction. Most tests seed both
// sides, call renommer_ou_fusionner(), then compare the returned preview with what the tables now
// hold. The preview describes the state before the change, so its quantities are not those found
// afterwards. The helpers take the connection as a parameter because both databases have a journal
// table.
class Renommage : public tests::BaseArticles {
protected:
    // Returns the refusal message, or an empty string if the call went through. Only ErreurArticle
    // is caught, so a database error still fails the test instead of passing for a refusal.
    static QString refus(const QString& ancien, const QString& nouveau)
    {
        try {
            ac::renommer_ou_fusionner(ancien, nouveau);
        } catch (const ac::ErreurArticle& e) {
            return e.what();
        }
        return QString();
    }
    static qint64 compte(commun::sqlite::Connexion& c, const QString& sql, const QVariantList& p = {})
    {
        return c.valeur(sql, p).toLongLong();
    }
    static QString texte(commun::sqlite::Connexion& c, const QString& sql, const QVariantList& p = {})
    {
        return c.valeur(sql, p).toString();
    }
    // Reads the client journal only; the stock journal is queried separately. The highest id is
    // the latest entry.
    static QString dernier_journal()
    {
        return texte(conn(), "SELECT detail FROM journal ORDER BY id DESC LIMIT 1");
    }
};

// A refusal, whether for a missing name, an identical name or incompatible units, must come before
// the first write in either database.
TEST_F(Renommage, RefusAvantToutEcriture)
{
    creer_base_stock();
    const qint64 a = fiche("Tube", true, {{"unite", "Mètre"}});
    fiche("Tuyau", true, {{"unite", "Quantité"}});
    const qint64 d = depot("Dépôt");
    quantite(a, d, 3);
    lister("Tube");
    // The counts are taken after the setup, which may itself have written to the journals.
    const qint64 journal = compte(conn(), "SELECT COUNT(*) FROM journal");
    const qint64 journal_stock = compte(stock(), "SELECT COUNT(*) FROM journal");

    struct Cas {
        QString ancien, nouveau, message;
    };
    const QString manque = "Choisissez l'article et indiquez le nouveau nom.";
    const QString identique = "Le nouveau nom est identique à l'ancien.";
    const QList<Cas> cas = {
        {"   ", "Tuyau", manque},
        {"Tube", "\u00A0", manque},
        {" Tube\u00A0", "Tube", identique},
        {"Caf\u00E9  noir", "Cafe\u0301 noir", identique},
        {"Tube", "tuyau",
         "Fusion impossible : « Tube » est compté en mètre et « tuyau » en quantité. Corrigez d'abord l'unité "
         "dans TavuStock (Outils > Gérer les articles)."},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(refus(c.ancien, c.nouveau), c.message) << c.ancien.toStdString() << " -> " << c.nouveau.toStdString();
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM journal"), journal);
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM journal"), journal_stock);
    EXPECT_EQ(noms_fiches(), QStringList({"Tube", "Tuyau"}));
    EXPECT_EQ(niveau(a, d), 3.0);

    // L'aperçu du refus de fusion dit pourquoi.
    const auto vu = ac::apercu(" Tube ", "tuyau");
    EXPECT_EQ(vu.ancien, "Tube");
    EXPECT_TRUE(vu.fusion);
    EXPECT_EQ(vu.stock_ancien, 3.0);
    // Zero rather than no value: the target sheet exists but has no stock row.
    EXPECT_EQ(vu.stock_nouveau, 0.0);
    EXPECT_EQ(vu.unites, std::pair(QString("Mètre"), QString("Quantité")));
}

// Old and new names share the same key here, so the article must not be taken for its own merge
// target. It is one sheet renamed in place, with its id and active state kept.
TEST_F(Renommage, ChangementDeCasseSeulement)
{
    creer_base_stock();
    const qint64 client = ajouter_client("Atlas", {{"uid", "u-1"}});
    const qint64 f = fiche("tube pvc");
    lister("tube pvc");
    activite("tube pvc", "Plomberie");
    prix_base("tube pvc", 12);
    prix_special(client, "tube pvc", 10);
    ajouter_operation(client, {{"article", "tube pvc"}});
    // This operation differs in case and outer blanks, yet it is counted and rewritten to the
    // exact new name, which gives 2 operations.
    ajouter_operation(client, {{"article", " TUBE PVC "}});

    const auto vu = ac::renommer_ou_fusionner("tube pvc", "Tube PVC");
    EXPECT_FALSE(vu.fusion);
    EXPECT_EQ(vu.operations, 2);
    EXPECT_EQ(vu.prix_speciaux, 1);
    EXPECT_FALSE(vu.unites.has_value());
    // No value, as opposed to zero, because there is no second sheet to read.
    EXPECT_FALSE(vu.stock_nouveau.has_value());

    EXPECT_EQ(noms_fiches(), QStringList{"Tube PVC"});
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {f}), 1);
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM journal WHERE action = 'Modification' AND entite_id = ?", {f}), 1);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM operations WHERE article = 'Tube PVC'"), 2);
    EXPECT_EQ(liste(), QStringList{"Tube PVC"});
    EXPECT_EQ(app::depot::activite_pour_article("Tube PVC"), "Plomberie");
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Tube PVC"), 12.0);
    EXPECT_EQ(app::tarifs::obtenir_prix_special(client, "Tube PVC"), 10.0);
    // Deletion keys hold the name in lower case, so the special price keeps the same key and
    // nothing is marked as deleted, even though this client has a uid.
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM suppressions_sync"), 0);
    EXPECT_EQ(dernier_journal(), "Article « tube pvc » renommé en « Tube PVC » (2 opération(s))");
}

// Full merge of two active sheets. Values of the kept article win and those of the old one only
// fill gaps, except the quantities, which are added.
TEST_F(Renommage, FusionDansUnArticleExistant)
{
    creer_base_stock();
    const qint64 d1 = depot("Dépôt A");
    const qint64 d2 = depot("Dépôt B");
    const qint64 vieille = fiche("Tissu bleu", true, {{"prix_revient", 4.5}, {"seuil_reappro", 2}});
    // A cost price of 0 counts as missing and is replaced by 4.5, while the threshold of 5 is a
    // real value and stays.
    const qint64 gardee = fiche("Tissu Bleu Roi", true, {{"prix_revient", 0}, {"seuil_reappro", 5}});
    quantite(vieille, d1, 3);
    quantite(vieille, d2, 1.5);
    quantite(gardee, d1, 2);
    tavustock::depot::creer_mouvement(vieille, d1, "Entrée", 3);
    // First row of an empty table, so its id is 1, the fournisseur_id used by the purchase below.
    tests::ecrire(stock(), "INSERT INTO fournisseurs (nom, cree_le, modifie_le) VALUES ('F', 'x', 'x')");
    tests::ecrire(stock(), "INSERT INTO achats (fournisseur_id, article_id, depot_id, date_achat, quantite, cree_le, "
                     "modifie_le) VALUES (1, ?, ?, '2026-01-01', 1, 'x', 'x')",
                     {vieille, d1});
    stock().valider();
    // Sets the level again after the movement, so that the sums below start from a known 3.
    quantite(vieille, d1, 3);

    const qint64 avec_uid = ajouter_client("Atlas", {{"uid", "u-1"}});
    const qint64 sans_uid = ajouter_client("Baraka");
    lister("Tissu bleu");
    lister("Tissu Bleu Roi");
    activite("Tissu bleu", "Mode");
    prix_base("Tissu bleu", 30);
    // The kept article has a price row, but an empty one. It must be filled with the old price of
    // 30, not treated as a price already set.
    prix_base("Tissu Bleu Roi", QVariant());
    prix_special(avec_uid, "Tissu bleu", 25);
    // This client has a special price under both names: 28 stays and 25 is dropped.
    prix_special(avec_uid, "Tissu Bleu Roi", 28);
    // This client has only the old price, stored in another case with a trailing blank. It must
    // still be found and moved to the new name.
    prix_special(sans_uid, "tissu bleu ", 26);
    ajouter_operation(avec_uid, {{"article", "Tissu bleu"}});

    const auto vu = ac::renommer_ou_fusionner("Tissu bleu", "Tissu Bleu Roi");
    EXPECT_TRUE(vu.fusion);
    // Quantities from before the merge: 3 + 1.5 for the old sheet and 2 for the kept one.
    EXPECT_EQ(vu.stock_ancien, 4.5);
    EXPECT_EQ(vu.stock_nouveau, 2.0);
    // Counts the special prices under the old name, 25 and 26, and not the 28 already under the
    // new one.
    EXPECT_EQ(vu.prix_speciaux, 2);

    // Stock : quantités ajoutées dépôt par dépôt, historique passé, ancienne
    // fiche archivée sous un nom unique, prix de revient repris, seuil gardé.
    EXPECT_EQ(niveau(gardee, d1), 5.0);
    EXPECT_EQ(niveau(gardee, d2), 1.5);
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM stock WHERE article_id = ?", {vieille}), 0);
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM mouvements WHERE article_id = ?", {gardee}), 1);
    EXPECT_EQ(compte(stock(), "SELECT COUNT(*) FROM achats WHERE article_id = ?", {gardee}), 1);
    const auto v = stock().premiere_ligne("SELECT nom, actif FROM articles WHERE id = ?", {vieille});
    // The id in the suffix keeps archived names distinct when several sheets of the same name are
    // merged into one article.
    EXPECT_EQ(v->valeur(0).toString(), QString("Tissu bleu (fusionné dans Tissu Bleu Roi #%1)").arg(vieille));
    EXPECT_EQ(v->valeur(1).toLongLong(), 0);
    const auto g = stock().premiere_ligne("SELECT prix_revient, seuil_reappro, actif, modifie_le FROM articles WHERE id = ?",
                                          {gardee});
    EXPECT_EQ(g->valeur(0).toDouble(), 4.5);
    EXPECT_EQ(g->valeur(1).toDouble(), 5.0);
    EXPECT_EQ(g->valeur(2).toLongLong(), 1);
    EXPECT_EQ(texte(stock(), "SELECT detail FROM journal WHERE action = 'Fusion'"),
              "« Tissu bleu » fusionné dans « Tissu Bleu Roi »");
    // One timestamp serves the whole merge: the moved movements and purchases carry the same one
    // as the kept sheet.
    const QString stamp = g->valeur(3).toString();
    EXPECT_EQ(texte(stock(), "SELECT modifie_le FROM mouvements"), stamp);
    EXPECT_EQ(texte(stock(), "SELECT modifie_le FROM achats"), stamp);

    // Client : opérations renommées, liste, activité et prix repris où il en
    // manquait, anciens prix spéciaux effacés (marqués quand le client a un uid).
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM operations WHERE article = 'Tissu Bleu Roi'"), 1);
    EXPECT_EQ(liste(), QStringList{"Tissu Bleu Roi"});
    EXPECT_EQ(app::depot::activite_pour_article("Tissu Bleu Roi"), "Mode");
    EXPECT_EQ(app::depot::activite_pour_article("Tissu bleu"), "");
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Tissu Bleu Roi"), 30.0);
    // The old price row is emptied and dated again instead of being deleted.
    EXPECT_TRUE(commun::est_nul(conn().valeur("SELECT prix_base FROM tarifs_articles WHERE article = 'Tissu bleu'")));
    EXPECT_NE(texte(conn(), "SELECT modifie_le FROM tarifs_articles WHERE article = 'Tissu bleu'"), "2026-01-01 10:00:00");
    EXPECT_EQ(app::tarifs::obtenir_prix_special(avec_uid, "Tissu Bleu Roi"), 28.0);
    EXPECT_EQ(app::tarifs::obtenir_prix_special(sans_uid, "Tissu Bleu Roi"), 26.0);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM tarifs_clients"), 2);
    // GROUP_CONCAT joins all the keys, so an unexpected second mark would show. The client without
    // a uid leaves none.
    EXPECT_EQ(texte(conn(), "SELECT GROUP_CONCAT(cle) FROM suppressions_sync WHERE type_donnee = 'tarifs_clients'"),
              "u-1|tissu bleu");
    EXPECT_EQ(dernier_journal(), "Article « Tissu bleu » renommé en « Tissu Bleu Roi » (1 opération(s))");
}

// Both articles already have a price and an activity, so nothing is carried over. The old price
// row remains, emptied, which makes 2 rows, whereas the old activity row is deleted, which leaves
// 1.
TEST_F(Renommage, PrixDeLArticleGardeRestent)
{
    lister("Ancien");
    lister("Garde");
    prix_base("Ancien", 30);
    prix_base("Garde", 40);
    activite("Ancien", "A");
    activite("Garde", "G");
    ac::renommer_ou_fusionner("Ancien", "Garde");
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Garde"), 40.0);
    EXPECT_FALSE(app::tarifs::obtenir_prix_base("Ancien").has_value());
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM tarifs_articles"), 2);
    EXPECT_EQ(app::depot::activite_pour_article("Garde"), "G");
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM correspondance_articles"), 1);
}

// The merge announced by the preview and the merge of stock sheets are decided separately, and
// these cases make them disagree both ways.
TEST_F(Renommage, FichesSeulementDuCoteStock)
{
    creer_base_stock();
    // Nouveau nom connu du seul client : fusion annoncée, la fiche est renommée.
    const qint64 f = fiche("Satin");
    // A price alone is enough for the client side to know « Soie ».
    prix_base("Soie", 9);
    auto vu = ac::renommer_ou_fusionner("Satin", "Soie");
    EXPECT_TRUE(vu.fusion);
    EXPECT_EQ(noms_fiches(), QStringList{"Soie"});
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {f}), 1);

    // Nouveau nom porté par une seule fiche archivée : pas de fusion annoncée,
    // mais les fiches fusionnent dans l'archivée, qui le reste.
    const qint64 archivee = fiche("Lin", false);
    const qint64 autre = fiche("Coton");
    vu = ac::apercu("Coton", "lin");
    EXPECT_FALSE(vu.fusion);
    // The archived sheet does not trigger the announcement, yet its quantity and unit are still
    // reported.
    EXPECT_EQ(vu.stock_nouveau, 0.0);
    ASSERT_TRUE(vu.unites.has_value());
    ac::renommer_ou_fusionner("Coton", "lin");
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {archivee}), 0);
    EXPECT_EQ(texte(stock(), "SELECT nom FROM articles WHERE id = ?", {autre}),
              QString("Coton (fusionné dans lin #%1)").arg(autre));
    // The new names enter the client list although they were never listed there by the test.
    EXPECT_EQ(liste(), QStringList({"Soie", "lin"}));

    // Deux anciennes fiches fusionnées dans la même gardent des noms distincts.
    const qint64 x = fiche("Lin X");
    ac::renommer_ou_fusionner("Lin X", "Soie");
    // The name is free again because the first sheet took its archive suffix, so a second sheet
    // can be created under it.
    const qint64 y = fiche("Lin X");
    ac::renommer_ou_fusionner("Lin X", "Soie");
    EXPECT_NE(texte(stock(), "SELECT nom FROM articles WHERE id = ?", {x}),
              texte(stock(), "SELECT nom FROM articles WHERE id = ?", {y}));
}

// Without a stock database the stock fields of the preview stay empty rather than zero, and the
// client side is still renamed and journalled, even with no operation to change.
TEST_F(Renommage, SansStockLeCoteClientSeul)
{
    lister("Vide");
    const auto vu = ac::renommer_ou_fusionner("Vide", "Plein");
    EXPECT_FALSE(vu.stock_ancien.has_value());
    EXPECT_FALSE(vu.stock_nouveau.has_value());
    EXPECT_FALSE(vu.unites.has_value());
    EXPECT_FALSE(vu.fusion);
    EXPECT_EQ(liste(), QStringList{"Plein"});
    EXPECT_EQ(dernier_journal(), "Article « Vide » renommé en « Plein » (0 opération(s))");
    EXPECT_FALSE(base_stock_existe());

    // Un ancien nom absent partout : le nouveau entre quand même dans la liste.
    ac::renommer_ou_fusionner("Inconnu", "Neuf");
    EXPECT_EQ(liste(), QStringList({"Plein", "Neuf"}));
}

// No transaction spans both databases, so each side is rolled back alone. The order decides what a
// failure leaves behind: a stock failure stops everything, a client failure comes after the stock
// is committed.
TEST_F(Renommage, EchecDUnCoteLaisseLAutreTelQuel)
{
    creer_base_stock();
    const qint64 d = depot("Dépôt");
    const qint64 vieille = fiche("Ancien");
    const qint64 gardee = fiche("Garde");
    quantite(vieille, d, 2);
    lister("Ancien");
    const qint64 client = ajouter_client("Atlas");
    ajouter_operation(client, {{"article", "Ancien"}});

    // La fusion échoue à sa dernière écriture : tout le côté stock est annulé
    // et le côté client ne passe pas.
    stock().executer_script("CREATE TRIGGER refus BEFORE INSERT ON journal BEGIN SELECT RAISE(ABORT, 'refus'); END;");
    EXPECT_THROW(ac::renommer_ou_fusionner("Ancien", "Garde"), commun::sqlite::ErreurSqlite);
    // A transaction left open would make the next write on this connection part of the failed
    // merge.
    EXPECT_FALSE(stock().en_transaction());
    EXPECT_EQ(noms_fiches(), QStringList({"Ancien", "Garde"}));
    EXPECT_EQ(niveau(vieille, d), 2.0);
    EXPECT_EQ(niveau(gardee, d), 0.0);
    EXPECT_EQ(liste(), QStringList{"Ancien"});
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM operations WHERE article = 'Ancien'"), 1);
    // Must be dropped before the second half, or the stock side would fail again and the client
    // side would never be reached.
    stock().executer_script("DROP TRIGGER refus;");

    // Le côté client échoue : il est annulé, la fusion du stock reste faite.
    conn().executer_script("CREATE TRIGGER refus BEFORE INSERT ON journal BEGIN SELECT RAISE(ABORT, 'refus'); END;");
    EXPECT_THROW(ac::renommer_ou_fusionner("Ancien", "Garde"), commun::sqlite::ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    // The 2 units now belong to the kept sheet while the client list still shows the old name.
    EXPECT_EQ(niveau(gardee, d), 2.0);
    EXPECT_EQ(liste(), QStringList{"Ancien"});
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM operations WHERE article = 'Ancien'"), 1);
}

}  // namespace

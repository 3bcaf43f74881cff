// Retrait d'un article partout, son aperçu, et l'archivage ou la
// réactivation d'une fiche de stock avec la liste du client.
#include "articles_communs.h"

#include "articles_test.h"

#include "app/depot.h"
#include "app/depot_interne.h"
#include "app/tarifs.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace ac = articles_communs;

namespace {

// Checks withdrawing an article everywhere, the preview of that withdrawal, and switching a single
// stock sheet between archived and active. Withdrawal clears the client side first, then archives
// the sheet, while operations and stock levels stay as history. Some tests replace the application
// clock to check exact dates, so the fixture restores it after each one.
class Retrait : public tests::BaseArticles {
protected:
    void TearDown() override
    {
        // The clock is shared by the whole process. An empty function puts the real one back, so
        // that a fixed date does not leak into the next test, even when this one fails.
        app::depot::interne::_definir_horloge({});
        BaseArticles::TearDown();
    }
    static qint64 compte(commun::sqlite::Connexion& c, const QString& sql, const QVariantList& p = {})
    {
        return c.valeur(sql, p).toLongLong();
    }
    static QString texte(commun::sqlite::Connexion& c, const QString& sql, const QVariantList& p = {})
    {
        return c.valeur(sql, p).toString();
    }
    // Matches action, sheet and detail together, so a result of 1 also shows that the entry was
    // not written twice.
    static qint64 journal_stock(qint64 id, const QString& detail)
    {
        return compte(stock(), "SELECT COUNT(*) FROM journal WHERE action = 'Modification' AND entite = 'article' "
                               "AND entite_id = ? AND detail = ?",
                      {id, detail});
    }
};

// The seeds spell the name with different case and outer blanks, and one call with a padded name
// must reach them all.
TEST_F(Retrait, RetireDuClientEtArchiveLaFiche)
{
    creer_base_stock();
    // Fixed so that the client dates can be compared exactly. The date of the stock sheet is only
    // checked as changed.
    app::depot::interne::_definir_horloge([] { return QDateTime(QDate(2026, 5, 4), QTime(9, 30, 0)); });
    const qint64 avec_uid = ajouter_client("Atlas", {{"uid", "u-1"}});
    const qint64 sans_uid = ajouter_client("Baraka");
    const qint64 f = fiche("Jellaba");
    const qint64 d = depot("Dépôt");
    quantite(f, d, 7);
    lister("Jellaba");
    lister("Satin");
    activite("JELLABA", "Mode");
    prix_base("Jellaba", 90);
    prix_special(avec_uid, "jellaba", 80);
    prix_special(sans_uid, " Jellaba", 85);
    const qint64 op = ajouter_operation(avec_uid, {{"article", "Jellaba"}});

    ac::retirer_article_partout("  Jellaba ");

    EXPECT_EQ(liste(), QStringList{"Satin"});
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM correspondance_articles"), 0);
    // The row survives with an empty price and the date of the call, unlike the activity and the
    // special prices, whose rows are deleted.
    const auto prix = conn().premiere_ligne("SELECT prix_base, modifie_le FROM tarifs_articles WHERE article = 'Jellaba'");
    ASSERT_TRUE(prix.has_value());
    EXPECT_TRUE(commun::est_nul(prix->valeur(0)));
    EXPECT_EQ(prix->valeur(1).toString(), "2026-05-04 09:30:00");
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM tarifs_clients"), 0);
    // Une marque pour le client qui a un uid, datée de l'appel.
    const auto marques = conn().lignes("SELECT cle, supprime_le FROM suppressions_sync WHERE type_donnee = 'tarifs_clients'");
    // ASSERT rather than EXPECT, because the next lines index the first row.
    ASSERT_EQ(marques.size(), 1);
    EXPECT_EQ(marques[0].valeur(0).toString(), "u-1|jellaba");
    EXPECT_EQ(marques[0].valeur(1).toString(), "2026-05-04 09:30:00");
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM journal WHERE action = 'Suppression' AND entite = 'article' AND detail = ?",
                     {"Article « Jellaba » retiré de la liste, des tarifs et du stock"}),
              1);

    // La fiche est archivée, datée ; l'historique reste.
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {f}), 0);
    EXPECT_NE(texte(stock(), "SELECT modifie_le FROM articles WHERE id = ?", {f}), "2026-01-01T10:00:00");
    EXPECT_EQ(journal_stock(f, "Archivé"), 1);
    EXPECT_EQ(niveau(f, d), 7.0);
    EXPECT_EQ(texte(conn(), "SELECT article FROM operations WHERE id = ?", {op}), "Jellaba");

    // Déjà archivée : rien de plus.
    ac::retirer_article_partout("Jellaba");
    EXPECT_EQ(journal_stock(f, "Archivé"), 1);
}

// The client list folds accented capitals, so both spellings leave it. The other tables do not
// match É with é, so their rows stay.
TEST_F(Retrait, ToutesLesGraphiesQuittentLaListeMaisPasLesAutresTables)
{
    const qint64 client = ajouter_client("Atlas", {{"uid", "u-1"}});
    lister("Écharpe");
    lister("écharpe");
    activite("Écharpe", "Mode");
    prix_special(client, "Écharpe", 20);
    ac::retirer_article_partout("écharpe");
    EXPECT_TRUE(liste().isEmpty());
    // Ces tables ne replient que la casse ASCII.
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM correspondance_articles"), 1);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM tarifs_clients"), 1);
    EXPECT_FALSE(base_stock_existe());
}

// A null or blank name returns before any write. The blank entry seeded in the list shows that it
// is not matched as an article either, and no journal line is added.
TEST_F(Retrait, NomVideNeFaitRien)
{
    lister(" ");
    const qint64 journal = compte(conn(), "SELECT COUNT(*) FROM journal");
    for (const QString& nom : {QString(), QString("   ")})
        ac::retirer_article_partout(nom);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM journal"), journal);
    EXPECT_EQ(liste(), QStringList{" "});
}

TEST_F(Retrait, Apercu)
{
    const qint64 client = ajouter_client("Atlas");
    prix_base("Tube", 12.5);
    prix_special(client, "TUBE ", 11);
    ajouter_operation(client, {{"article", "tube"}});
    ajouter_operation(client, {{"article", "Tube "}});

    // Sans stock sur ce poste, pas de quantité ; un nom reçu avec ses blancs
    // compte les mêmes lignes.
    for (const QString& nom : {QString("Tube"), QString("Tube ")}) {
        const auto a = ac::apercu_retrait(nom);
        // The name comes back exactly as received, trailing blank included, although the matching
        // ignores it.
        EXPECT_EQ(a.nom, nom);
        EXPECT_EQ(a.prix_base, 12.5);
        EXPECT_EQ(a.prix_speciaux, 1);
        EXPECT_EQ(a.operations, 2);
        // No value means there is no stock to speak of; a zero would mean an active sheet with
        // nothing in it, as checked further down.
        EXPECT_FALSE(a.stock.has_value());
    }
    EXPECT_FALSE(base_stock_existe());

    creer_base_stock();
    const qint64 f = fiche("Tube");
    EXPECT_EQ(ac::apercu_retrait("Tube").stock, 0.0);
    quantite(f, depot("A"), 2.5);
    quantite(f, depot("B", false), 1);
    // Archived sources count in the total: 2.5 in « A » plus 1 in the archived « B » makes 3.5.
    EXPECT_EQ(ac::apercu_retrait("tube").stock, 3.5);
    const qint64 archivee = fiche("Lin", false);
    quantite(archivee, depot("C"), 4);
    const auto lin = ac::apercu_retrait("Lin");
    // An archived sheet gives no quantity although it still holds 4, since withdrawal would have
    // nothing left to archive.
    EXPECT_FALSE(lin.stock.has_value());
    EXPECT_FALSE(lin.prix_base.has_value());
    EXPECT_EQ(lin.operations, 0);
}

// The call toggles the sheet and returns its new state, false once archived and true once active
// again. The client list follows it.
TEST_F(Retrait, ArchiverOuReactiverLaFiche)
{
    creer_base_stock();
    // The sheet name contains a no-break space followed by a plain one. It must still match both
    // spellings in the list, which means both sides are cleaned before they are compared.
    const qint64 f = fiche("Soie\u00A0 naturelle");
    lister("Soie naturelle");
    lister("SOIE NATURELLE ");
    prix_base("Soie naturelle", 10);

    EXPECT_FALSE(ac::archiver_ou_reactiver_fiche(f));
    EXPECT_TRUE(liste().isEmpty());
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {f}), 0);
    EXPECT_EQ(journal_stock(f, "Archivé"), 1);
    // Archiving through this path only touches the list. The base price stays, whereas a full
    // withdrawal empties it.
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Soie naturelle"), 10.0);

    EXPECT_TRUE(ac::archiver_ou_reactiver_fiche(f));
    // Two spellings were removed but a single one returns: the cleaned name of the sheet.
    EXPECT_EQ(liste(), QStringList{"Soie naturelle"});
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {f}), 1);
    EXPECT_EQ(journal_stock(f, "Réactivé"), 1);

    // An id that matches no sheet is refused with ErreurArticle rather than ignored.
    EXPECT_THROW(ac::archiver_ou_reactiver_fiche(f + 100), ac::ErreurArticle);
}

// Calls the archiving step directly, without the client side, to check that it rolls itself back:
// the sheet must not become inactive without its journal entry.
TEST_F(Retrait, ArchivageDeFicheAnnuleEnEntierSurErreur)
{
    creer_base_stock();
    const qint64 f = fiche("Lin");
    const auto depot_stock = ac::stock_disponible();
    ASSERT_TRUE(depot_stock.has_value());
    // Le journal refuse l'écriture : la fiche reste active.
    stock().executer_script("CREATE TRIGGER refus BEFORE INSERT ON journal BEGIN SELECT RAISE(ABORT, 'refus'); END;");
    EXPECT_THROW(ac::_archiver_fiche(*depot_stock, f, false), commun::sqlite::ErreurSqlite);
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {f}), 1);
    EXPECT_FALSE(stock().en_transaction());
}

// Withdrawal runs in the opposite order to renaming, the client first. A failure there cancels the
// list and price changes together and must leave the sheet active, so that the article does not
// disappear from one side only.
TEST_F(Retrait, EchecDuCoteClientLaisseLaFicheActive)
{
    creer_base_stock();
    const qint64 f = fiche("Lin");
    lister("Lin");
    prix_base("Lin", 5);
    conn().executer_script("CREATE TRIGGER refus BEFORE INSERT ON journal BEGIN SELECT RAISE(ABORT, 'refus'); END;");
    EXPECT_THROW(ac::retirer_article_partout("Lin"), commun::sqlite::ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(liste(), QStringList{"Lin"});
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Lin"), 5.0);
    EXPECT_EQ(compte(stock(), "SELECT actif FROM articles WHERE id = ?", {f}), 1);
}

}  // namespace

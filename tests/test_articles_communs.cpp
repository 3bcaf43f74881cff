// Identité commune des articles : clé de nom, noms connus, catalogue et accès
// au stock de ce poste.
#include "articles_communs.h"

#include "articles_test.h"
#include "support/ecriture_test.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace ac = articles_communs;

namespace {

// _cle decides whether two spellings name the same article: blanks are tidied first, then case is
// folded.
TEST(CleArticle, NormaliseePuisRepliee)
{
    // No-break, thin, figure and narrow spaces count as blanks; runs shrink to one space and the
    // ends are trimmed. Case folding goes further than lower-casing, since "Straße" meets
    // "STRASSE", and a letter followed by a combining accent equals the composed letter.
    const struct {
        QString a;
        QString b;  // même clé que a
    } memes[] = {
        {QString(), ""},
        {"", ""},
        {"   ", ""},
        {"\u202F", ""},
        {"Tissu\u00A0 Bleu ", "tissu bleu"},
        {"  Toile\u2009\u2007Coton ", "toile coton"},
        {"Straße", "STRASSE"},
        {"e\u0301", "é"},
        {"De\u0301po\u0302t", "DÉPÔT"},
    };
    for (const auto& k : memes)
        EXPECT_EQ(ac::_cle(k.a), ac::_cle(k.b)) << k.a.toStdString();
    // The loop proves equality between keys only. These two checks fix the actual result, which a
    // function returning a constant would fail.
    EXPECT_EQ(ac::_cle("   "), "");
    EXPECT_EQ(ac::_cle("Tissu\u00A0 Bleu "), "tissu bleu");
    // Les accents restent : deux articles.
    EXPECT_NE(ac::_cle("Bâche"), ac::_cle("Bache"));
}

// Tests start without a stock database; those that need one create it themselves.
class ArticlesCommuns : public tests::BaseArticles {};

TEST_F(ArticlesCommuns, ListerNomsSansDoublonExactNiFichierDeStock)
{
    const qint64 client = ajouter_client("Atlas");
    lister("Tissu");
    lister("Lin");
    // Duplicates are judged on the cleaned text, case included: "TISSU" stays beside "Tissu", "
    // Lin " merges with "Lin", and a blank name gives nothing.
    ajouter_operation(client, {{"article", "TISSU"}});
    ajouter_operation(client, {{"article", " Lin "}});
    ajouter_operation(client, {{"article", "   "}});
    prix_base("Lin", 4);
    prix_base("Satin\u00A0 uni", QVariant());
    activite("Velours", "Mode");

    EXPECT_EQ(ac::lister_noms(), QStringList({"Lin", "Satin uni", "Tissu", "TISSU", "Velours"}));
    // Listing names must not create the stock database as a side effect.
    EXPECT_FALSE(base_stock_existe());

    creer_base_stock();
    // Once the stock exists, its active records add names: "lin" is new, "Lin" was known, and the
    // archived one stays out.
    fiche("lin");
    fiche("Lin");
    fiche("Zinc archivé", false);
    EXPECT_EQ(ac::lister_noms(), QStringList({"Lin", "lin", "Satin uni", "Tissu", "TISSU", "Velours"}));
}

TEST_F(ArticlesCommuns, CatalogueUnNomParCleTelQueStocke)
{
    // Eight values give five names: the blank one drops out, and "Tissu " with "tissu", then "été"
    // with "Été", each share a key.
    for (const char* nom : {"Zinc", "été", "Écru", "   ", "Tissu ", "Été", "tissu", "ardoise"})
        lister(QString::fromUtf8(nom));
    // Same table but another category, so it must not appear in the catalogue.
    tests::ecrire(conn(), "INSERT INTO listes (categorie, valeur) VALUES ('ville', 'Agadir')");
    conn().valider();

    // Dans l'ordre NOCASE de la liste, « tissu » précède « Tissu  » et « Été »
    // précède « été » : le premier de chaque clé reste.
    EXPECT_EQ(ac::catalogue(), QStringList({"ardoise", "tissu", "Zinc", "Écru", "Été"}));
}

TEST_F(ArticlesCommuns, CatalogueGardeLeBlancStocke)
{
    // The key serves to compare; what comes back is the stored value, trailing space included.
    lister("Tissu ");
    EXPECT_EQ(ac::catalogue(), QStringList({"Tissu "}));
}

TEST_F(ArticlesCommuns, StockDisponibleSeulementQuandDemande)
{
    // Without an argument the call merely looks. Passing true, as further down, creates the
    // missing database.
    EXPECT_FALSE(ac::stock_disponible().has_value());
    EXPECT_FALSE(ac::interne::_stock().has_value());
    EXPECT_TRUE(ac::sources_disponibles().isEmpty());
    EXPECT_FALSE(base_stock_existe());

    const auto stock = ac::stock_disponible(true);
    ASSERT_TRUE(stock.has_value());
    EXPECT_TRUE(base_stock_existe());
    EXPECT_TRUE(commun::sqlite::table_existe(stock->connexion(), "articles"));

    depot("Boutique");
    depot("atelier");
    depot("Ancien", false);
    // Archived sources are left out and case is ignored in the order; a plain character order
    // would put "Boutique" before "atelier".
    EXPECT_EQ(ac::sources_disponibles(), QStringList({"atelier", "Boutique"}));
    EXPECT_TRUE(ac::interne::_stock().has_value());
}

// A first answer of "no stock" must not be remembered.
TEST_F(ArticlesCommuns, StockRedemandeAChaqueAppel)
{
    EXPECT_FALSE(ac::interne::_stock().has_value());
    creer_base_stock();
    // Base créée ailleurs (restauration, autre application) : vue aussitôt.
    EXPECT_TRUE(ac::interne::_stock().has_value());
}

TEST(ModuleArticles, InterrupteursFauxAuDepart)
{
    // The switches are global variables, so these first checks hold only if nothing in the same
    // process has turned them on before.
    EXPECT_FALSE(ac::_automatique);
    EXPECT_FALSE(ac::_creation_fiches_autorisee);
    ac::activer_automatique();
    ac::autoriser_creation_fiches();
    EXPECT_TRUE(ac::_automatique);
    EXPECT_TRUE(ac::_creation_fiches_autorisee);
    ac::activer_automatique(false);
    EXPECT_FALSE(ac::_automatique);
}

}  // namespace

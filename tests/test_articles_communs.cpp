// Clé de nom d'article et catalogue de la liste d'articles du client.
#include "articles_communs.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "support/donnees_test.h"

#include <gtest/gtest.h>

namespace {

TEST(CleArticle, NormaliseePuisRepliee)
{
    const struct {
        QString nom;
        QString cle;
    } cas[] = {
        {"  Toile\u00A0 Coton ", "toile coton"},
        {"Straße", "strasse"},
        {"Dépôt", "dépôt"},  // les accents restent
        {"De\u0301po\u0302t", "dépôt"},  // forme décomposée
        {"\u202F", ""},
    };
    for (const auto& k : cas)
        EXPECT_EQ(articles_communs::_cle(k.nom), k.cle) << k.nom.toStdString();
}

class Catalogue : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
    }
    void TearDown() override { app::base_donnees::fermer(); }
};

TEST_F(Catalogue, UnNomParCleTriesParFormeRepliee)
{
    auto& conn = app::base_donnees::connexion();
    for (const char* nom : {"toile", "Bâche", "  ", "TOILE ", "Zinc", "ardoise", "Bache"})
        conn.executer("INSERT INTO listes (categorie, valeur) VALUES (?, ?)",
                      {app::config::CATEGORIE_ARTICLE, QString::fromUtf8(nom)});
    conn.executer("INSERT INTO listes (categorie, valeur) VALUES ('ville', 'Agadir')");
    conn.valider();

    EXPECT_EQ(articles_communs::catalogue(), QStringList({"ardoise", "Bache", "Bâche", "toile", "Zinc"}));
    const auto resultat = articles_communs::harmoniser(false);
    EXPECT_TRUE(resultat.ajoutes_liste.isEmpty() && resultat.retires_liste.isEmpty() && resultat.fiches_creees.isEmpty());
}

}  // namespace

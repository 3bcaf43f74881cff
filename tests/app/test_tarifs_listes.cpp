// Listes de la page Tarifs : la liste d'articles avec ses prix de base, l'ancienne
// liste quand celle-ci échoue, et les prix spéciaux d'un client.
#include "app/tarifs.h"

#include "liaison_test.h"

#include "app/config.h"
#include "app/depot_listes.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace tarifs = app::tarifs;

namespace {

class ListesTarifs : public tests::BaseLiaison {
protected:
    static void ajouter_a_la_liste(const QString& nom)
    {
        tests::ecrire(conn(), "INSERT INTO listes (categorie, valeur) VALUES (?, ?)", {app::config::CATEGORIE_ARTICLE, nom});
        conn().valider();
    }
    static void poser_prix_base(const QString& article, const QVariant& prix)
    {
        tests::ecrire(conn(), "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES (?, ?, '2026-01-01 10:00:00')",
                        {article, prix});
        conn().valider();
    }
    // « nom=prix » par ligne, « - » sans prix.
    template <typename Ligne>
    static QStringList vues(const QList<Ligne>& lignes)
    {
        QStringList v;
        for (const auto& l : lignes)
            v.append(l.article + "=" + (l.prix_base ? QString::number(*l.prix_base) : QStringLiteral("-")));
        return v;
    }
    // La liste d'articles devient illisible : la construction principale échoue.
    static void casser_la_liste()
    {
        conn().executer_script("DROP TABLE listes;");
    }
};

TEST_F(ListesTarifs, ListeDArticlesAvecPrixParCleDeNom)
{
    EXPECT_TRUE(tarifs::lister_articles().isEmpty());

    for (const char* nom : {"Toile coton", "Dépôt", "Depot", "toile  COTON", "Satin", "   ", "Bâche"})
        ajouter_a_la_liste(QString::fromUtf8(nom));
    poser_prix_base("Toile  coton", 12.5);  // espaces doublées
    poser_prix_base("Bache", 3);           // sans accent : un autre article
    // Même clé, avec et sans prix : le prix l'emporte dans les deux ordres.
    poser_prix_base("dépôt", QVariant());
    poser_prix_base("DéPôT ", 7);
    poser_prix_base("SATIN\u00A0", 4);
    poser_prix_base("satin", QVariant());

    // De deux valeurs d'une clé, la liste garde la première dans son ordre
    // (casse ASCII ignorée) : « toile  COTON » avant « Toile coton ».
    // « Bache » n'est pas dans la liste : son prix l'y fait entrer.
    EXPECT_EQ(vues(tarifs::lister_articles()),
              QStringList({"Bache=3", "Bâche=-", "Depot=-", "Dépôt=7", "Satin=4", "toile  COTON=12.5"}));
}

TEST_F(ListesTarifs, RechercheSansCasseNiBlancsDesBouts)
{
    for (const char* nom : {"Tissu", "Batiste", "Satin", "TISSAGE", "Straße"})
        ajouter_a_la_liste(QString::fromUtf8(nom));

    const struct {
        QString recherche;
        QStringList attendu;
    } cas[] = {
        {" TIS ", {"Batiste=-", "TISSAGE=-", "Tissu=-"}},
        {QString(), {"Batiste=-", "Satin=-", "Straße=-", "TISSAGE=-", "Tissu=-"}},
        {"   ", {"Batiste=-", "Satin=-", "Straße=-", "TISSAGE=-", "Tissu=-"}},
        {"STRASS", {"Straße=-"}},
        {"ti ss", {}},
    };
    for (const auto& k : cas)
        EXPECT_EQ(vues(tarifs::lister_articles(k.recherche)), k.attendu) << k.recherche.toStdString();
}

TEST_F(ListesTarifs, AncienneListeQuandLaListeDArticlesEchoue)
{
    const qint64 client = ajouter_client("Atlas");
    ajouter_operation(client, {{"article", " velours "}});
    ajouter_operation(client, {{"article", "   "}});
    tests::ecrire(conn(), "INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) "
                    "VALUES (?, 'Lin', 5, '2026-01-01 10:00:00')",
                    {client});
    tests::ecrire(conn(), "INSERT INTO correspondance_articles (article, activite) VALUES ('Ardoise', 'Bâtiment')");
    conn().valider();
    poser_prix_base("VELOURS", 9);
    poser_prix_base(" Zinc", 2);
    casser_la_liste();

    // Sans base de stock : la base client seule, les noms des prix non rognés.
    EXPECT_EQ(vues(tarifs::lister_articles()), QStringList({" Zinc=2", "Ardoise=-", "Lin=-", "VELOURS=9"}));
    EXPECT_EQ(vues(tarifs::lister_articles("  ve")), QStringList({"VELOURS=9"}));

    // Avec le stock : ses articles actifs s'ajoutent.
    creer_base_stock();
    tavustock::depot::creer_article({{"nom", "Bobine"}});
    tavustock::depot::archiver_article(tavustock::depot::creer_article({{"nom", "Archivé"}}));
    EXPECT_EQ(vues(tarifs::lister_articles()),
              QStringList({" Zinc=2", "Ardoise=-", "Bobine=-", "Lin=-", "VELOURS=9"}));
}

TEST_F(ListesTarifs, ArticleDuStockSeulementEntreDansLaListe)
{
    creer_base_stock();
    tavustock::depot::creer_article({{"nom", "Bobine"}});
    tavustock::depot::archiver_article(tavustock::depot::creer_article({{"nom", "Archivé"}}));

    EXPECT_EQ(vues(tarifs::lister_articles()), QStringList({"Bobine=-"}));
    EXPECT_EQ(app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE), QStringList({"Bobine"}));
}

TEST_F(ListesTarifs, PrixSpeciauxDuClientSurLesLignesDeLaListe)
{
    const qint64 client = ajouter_client("Atlas");
    for (const char* nom : {"Toile", "Satin"})
        ajouter_a_la_liste(nom);
    poser_prix_base("Satin", 4);
    tarifs::definir_prix_special(client, "TOILE", 11);

    const auto sans_client = tarifs::lister_tarifs_client(std::nullopt);
    ASSERT_EQ(sans_client.size(), 2);
    for (const auto& l : sans_client)
        EXPECT_EQ(l.prix_special, std::nullopt) << l.article.toStdString();

    const auto lignes = tarifs::lister_tarifs_client(client);
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0].article, "Satin");
    EXPECT_EQ(lignes[0].prix_base, 4.0);
    EXPECT_EQ(lignes[0].prix_special, std::nullopt);
    EXPECT_EQ(lignes[1].article, "Toile");
    EXPECT_EQ(lignes[1].prix_special, 11.0);

    EXPECT_EQ(tarifs::lister_tarifs_client(client, "sat").size(), 1);
}

}  // namespace

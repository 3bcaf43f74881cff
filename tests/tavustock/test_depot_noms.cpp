// Noms du stock : forme propre et recherche tolérante des dépôts, articles et
// fournisseurs.
#include "tavustock/depot.h"
#include "app/depot_clients.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using depot::TableNommee;

namespace {

using Noms = BaseDepot;

TEST_F(Noms, FormePropreDUnNom)
{
    const struct {
        QVariant brut;
        QString propre;
    } cas[] = {
        {QVariant(), ""},
        {QString(""), ""},
        {QString(" \u00A0\u202F\u2007\u2009\t\n"), ""},
        {QString(" Dépôt\u00A0  Nord "), "Dépôt Nord"},
        {QString("De\u0301po\u0302t"), "Dépôt"},
        {QString("a\u2003b\u3000c\rd"), "a b c d"},
        {QString("MAGASIN  central"), "MAGASIN central"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::normaliser_nom(c.brut), c.propre) << c.brut.toString().toStdString();
}

TEST_F(Noms, RechercheExacteDAbordPuisTolerante)
{
    // Noms écrits en SQL, tels qu'un poste ancien ou une version reçue les a laissés.
    for (const auto& [id, nom] : std::initializer_list<std::pair<qint64, QString>>{
             {2, "Dépôt  nord"}, {3, "Magasin"}, {4, "Straße"}, {5, "DÉPÔT NORD"}, {6, "Dépôt Sud"},
             {7, "MAGASIN"}, {8, "Ancien"}, {9, "Re\u0301serve"}, {10, "Côté\u00A0cour"}, {11, ""}}) {
        depot_sql(nom, id, id == 8 ? 0 : 1);
        article_sql(nom, id, id == 8 ? 0 : 1);
    }
    const struct {
        QString cherche;
        std::optional<qint64> trouve;
    } cas[] = {
        {"magasin", 3},       // étape exacte, plus petit id
        {"MAGASIN", 3},
        {" magasin ", 3},
        {"DÉPÔT NORD", 5},    // étape exacte avant la tolérante (id 2)
        {"dépôt nord", 2},    // É hors ASCII : étape tolérante
        {"DÉPÔT SUD", 6},
        {"Depot Sud", std::nullopt},  // les accents comptent
        {"STRASSE", 4},       // repli de casse complet
        {"Réserve", 9},       // forme décomposée stockée
        {"Re\u0301SERVE", 9}, // forme décomposée cherchée
        {"côté cour", 10},
        {"ancien", 8},        // archivé trouvé
        {"Inconnu", std::nullopt},
        {"", std::nullopt},
        {" \u00A0 ", std::nullopt},  // vide : rien cherché, pas même le nom vide stocké
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cherche.toStdString());
        for (const auto& trouve : {depot::depot_par_nom(c.cherche), depot::article_par_nom(c.cherche),
                                   depot::_par_nom(TableNommee::Depots, c.cherche)}) {
            ASSERT_EQ(trouve.has_value(), c.trouve.has_value());
            if (trouve) {
                EXPECT_EQ(trouve->valeur("id").toLongLong(), *c.trouve);
            }
        }
    }
    const auto ligne = depot::depot_par_nom("magasin");
    EXPECT_EQ(ligne->cles(), (QStringList{"id", "nom", "actif", "cree_le", "modifie_le", "uid", "entreprise_id"}));
}

TEST_F(Noms, FournisseursCherchesDeLaMemeFacon)
{
    tests::ecrire(conn(), "INSERT INTO fournisseurs (nom, cree_le, modifie_le) VALUES ('ÉTOFFES du Nord', 'x', 'x')");
    conn().valider();
    const auto trouve = depot::_par_nom(TableNommee::Fournisseurs, "étoffes  DU nord");
    ASSERT_TRUE(trouve);
    EXPECT_EQ(trouve->valeur("nom").toString(), "ÉTOFFES du Nord");
    EXPECT_FALSE(depot::_par_nom(TableNommee::Articles, "étoffes du nord"));
}

}  // namespace

// Identité de la base, base principale connue, présence de données et adresse du principal.
#include "app/depot_listes.h"
#include "app/depot_parametres.h"

#include "operations_test.h"
#include "support/ecriture_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace depot = app::depot;

namespace {

using Identite = tests::BaseOperations;

// Draws two identities in a row: each replaces the last, and the known base follows, so a base
// that renews its identity recognises itself.
TEST_F(Identite, NouvelleIdentiteRetenueCommeBaseConnue)
{
    // Form of a version 4 UUID in lower case without braces: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    const QRegularExpression forme("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QString ancienne = depot::identifiant_base();
    const QString premiere = depot::nouvelle_identite_base();
    const QString seconde = depot::nouvelle_identite_base();
    for (const QString& identite : {premiere, seconde})
        EXPECT_TRUE(forme.match(identite).hasMatch()) << identite.toStdString();
    EXPECT_NE(premiere, ancienne);
    EXPECT_NE(premiere, seconde);
    EXPECT_EQ(depot::identifiant_base(), seconde);
    EXPECT_EQ(depot::parametre("identifiant_base"), seconde);
    EXPECT_EQ(depot::base_connue(), seconde);
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Identite, BaseConnueEtAdresseStockeesTellesQuelles)
{
    EXPECT_EQ(depot::base_connue(), "");
    EXPECT_EQ(depot::adresse_poste_principal(), "");
    // base_connue answers an empty text both when nothing is stored and when an empty text is;
    // parametre_ou_rien tells the two apart.
    EXPECT_EQ(depot::parametre_ou_rien("base_connue"), std::nullopt);

    // A null QString is stored as an empty text, so the parameter exists from now on.
    depot::definir_base_connue(QString());
    EXPECT_EQ(depot::parametre_ou_rien("base_connue"), QString(""));
    depot::definir_base_connue(" x ");
    EXPECT_EQ(depot::base_connue(), " x ");

    depot::definir_adresse_poste_principal(" 192.168.1.20:8091 ");
    // The address loses its surrounding blanks, whereas the known base above keeps them.
    EXPECT_EQ(depot::adresse_poste_principal(), "192.168.1.20:8091");
}

TEST_F(Identite, DonneesSeulementClientsEtOperations)
{
    EXPECT_FALSE(depot::contient_des_donnees());
    // Réglages, listes et journal ne comptent pas.
    depot::definir_parametre("theme", "sombre");
    depot::ajouter_valeur_liste("ville", "Fès");
    tests::ecrire(conn(), "INSERT INTO journal (horodatage, action, entite) VALUES ('2026-01-01 10:00:00', 'x', 'y')");
    conn().valider();
    EXPECT_FALSE(depot::contient_des_donnees());

    // An archived client counts as data just like an active one.
    const qint64 archive = ajouter_client("Archivé", {{"actif", 0}});
    EXPECT_TRUE(depot::contient_des_donnees());
    ajouter_operation(ajouter_client("Alpha"));
    EXPECT_TRUE(depot::contient_des_donnees());

    // Removing the clients is enough to get false again, although an operation was added for Alpha
    // just before.
    tests::ecrire(conn(), "DELETE FROM clients");
    conn().valider();
    EXPECT_FALSE(depot::contient_des_donnees());
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients WHERE id = ?", {archive}), 0);
}

}  // namespace

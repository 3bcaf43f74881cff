// Adresse du poste principal, base connue et présence de données.
#include "app/depot.h"

#include "depot_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;

namespace {

// Checks the stored address of the main workstation, the remembered base identifier, and the test
// for whether the database holds any data. That last test must see clients and operations
// independently of each other.
class Poste : public tests::BaseClientPrete {};

TEST_F(Poste, AdresseEtBaseConnueRelues)
{
    EXPECT_EQ(depot::adresse_poste_principal(), "");
    depot::definir_adresse_poste_principal(" http://192.168.1.50:8091 ");
    EXPECT_EQ(depot::adresse_poste_principal(), "http://192.168.1.50:8091");

    depot::definir_base_connue(QString("abc"));
    EXPECT_EQ(depot::parametre("base_connue"), "abc");
    // Passing no value stores an empty string instead of deleting the row, so the key still exists
    // afterwards.
    depot::definir_base_connue(std::nullopt);
    EXPECT_EQ(depot::parametre_ou_rien("base_connue"), QString(""));
}

TEST_F(Poste, DonneesPresentesAvecUnClientOuUneOperation)
{
    EXPECT_FALSE(depot::contient_des_donnees());
    conn().executer("INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Amine', '2025-01-01', '2025-01-01')");
    EXPECT_TRUE(depot::contient_des_donnees());
    // Une opération seule suffit aussi.
    conn().executer_script("INSERT INTO operations (client_id, type_operation, cree_le, modifie_le) "
                           "VALUES (1, 'Paiement', '2025-01-01', '2025-01-01');"
                           "PRAGMA foreign_keys = OFF; DELETE FROM clients; PRAGMA foreign_keys = ON;");
    // Foreign keys were switched off around the deletion so that the operation outlives its
    // client. This guard proves that only the operation is left to be detected.
    ASSERT_EQ(compter("SELECT COUNT(*) FROM clients"), 0);
    EXPECT_TRUE(depot::contient_des_donnees());
    conn().executer("DELETE FROM operations");
    EXPECT_FALSE(depot::contient_des_donnees());
}

}  // namespace

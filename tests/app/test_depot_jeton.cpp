// Jeton des données de la base client : bouge à chaque écriture validée, par
// cette connexion, par un autre fil ou par une autre connexion au fichier.
#include "app/depot_jeton.h"

#include "app/base_donnees.h"
#include "operations_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;

namespace {

class Jeton : public tests::BaseOperations {};

TEST_F(Jeton, RienQuandLaConnexionEstFermeeEtNeLOuvrePas)
{
    app::base_donnees::fermer();
    EXPECT_FALSE(depot::jeton_donnees().has_value());
    EXPECT_FALSE(app::base_donnees::connexion_principale_ouverte());

    conn();
    EXPECT_TRUE(depot::jeton_donnees().has_value());
}

TEST_F(Jeton, StableApresUneLectureChangeApresChaqueEcriture)
{
    const qint64 c = ajouter_client("Alpha");
    const auto avant = depot::jeton_donnees();
    ASSERT_TRUE(avant.has_value());
    compter("SELECT COUNT(*) FROM clients");
    ligne(ajouter_operation(c));
    const auto apres_ecriture = depot::jeton_donnees();
    EXPECT_NE(apres_ecriture, avant);
    compter("SELECT COUNT(*) FROM operations");
    EXPECT_EQ(depot::jeton_donnees(), apres_ecriture);

    // Écriture validée par la connexion d'un autre fil (synchronisation).
    sur_un_autre_fil([&] {
        auto& autre = app::base_donnees::connexion();
        tests::ecrire(autre, "UPDATE clients SET ville = 'Oran' WHERE id = ?", {c});
        autre.valider();
    });
    const auto apres_fil = depot::jeton_donnees();
    EXPECT_NE(apres_fil, apres_ecriture);

    // Validation par une autre connexion au même fichier (un autre programme).
    {
        commun::sqlite::Connexion autre(conn().chemin());
        tests::ecrire(autre, "UPDATE clients SET ville = 'Blida' WHERE id = ?", {c});
        autre.valider();
    }
    const auto apres_autre = depot::jeton_donnees();
    EXPECT_NE(apres_autre, apres_fil);
    EXPECT_EQ(depot::jeton_donnees(), apres_autre);

    // Une réouverture ne se confond jamais avec l'ouverture précédente.
    app::base_donnees::fermer();
    conn();
    EXPECT_NE(depot::jeton_donnees(), apres_autre);
}

}  // namespace

// Réglages d'affichage du poste : effacement d'une ligne de réglage.
#include "app/depot_parametres.h"

#include "depot_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::sqlite::ErreurSqlite;

namespace {

// Checks that deleting a setting commits at once and touches no other row, and that a database
// refusal reaches the caller with the row intact and no transaction left open.
class ReglagesAffichage : public tests::BaseClientPrete {};

TEST_F(ReglagesAffichage, LigneEffaceeEtValideeLesAutresGardees)
{
    depot::definir_parametre("colonnes:a", "{}");
    depot::definir_parametre("colonnes:b", "{}");
    depot::supprimer_parametre("colonnes:a");
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_FALSE(depot::parametre_ou_rien("colonnes:a").has_value());
    EXPECT_EQ(depot::parametre("colonnes:b"), "{}");
    // Deleting a key that was never stored is a silent no-op.
    EXPECT_NO_THROW(depot::supprimer_parametre("absente"));
}

TEST_F(ReglagesAffichage, EchecDeLaBaseRemonteEtLaLigneReste)
{
    depot::definir_parametre("colonnes:a", "{}");
    // The trigger makes the DELETE itself fail, after the write has begun, so the rollback is
    // really exercised.
    conn().executer("CREATE TEMP TRIGGER refus BEFORE DELETE ON parametres "
                    "BEGIN SELECT RAISE(ABORT, 'refusé'); END");
    EXPECT_THROW(depot::supprimer_parametre("colonnes:a"), ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(depot::parametre("colonnes:a"), "{}");
}

} // namespace

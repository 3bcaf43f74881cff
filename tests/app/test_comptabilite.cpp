// Lectures du mode comptable et du numéro de départ des BL.
#include "app/comptabilite.h"

#include "app/depot.h"
#include "depot_test.h"

#include <gtest/gtest.h>

#include <optional>

namespace compta = app::comptabilite;

namespace {

class Comptabilite : public tests::BaseClientPrete {};

TEST_F(Comptabilite, ModeActifSeulementPourUnExact)
{
    EXPECT_FALSE(compta::mode_actif());
    for (const QString valeur : {"0", "true", " 1", "1 ", ""}) {
        app::depot::definir_parametre(compta::CLE_MODE, valeur);
        EXPECT_FALSE(compta::mode_actif()) << valeur.toStdString();
    }
    app::depot::definir_parametre(compta::CLE_MODE, "1");
    EXPECT_TRUE(compta::mode_actif());
}

TEST_F(Comptabilite, CompteurMinimumDuPrefixe)
{
    EXPECT_EQ(compta::compteur_minimum("26"), 0);  // aucune clé

    const struct {
        QString stocke;
        qint64 attendu;
    } cas[] = {
        {"2600351", 351}, {"  2600351 ", 351}, {"26351", 351}, {"2612", 0},
        {"2700001", 0},   {"26-00351", 0},     {"26 00351", 0}, {"", 0},
        {"26000000000000000000123", 123},
    };
    for (const auto& c : cas) {
        app::depot::definir_parametre(compta::CLE_BL_DEPART, c.stocke);
        EXPECT_EQ(compta::compteur_minimum("26"), c.attendu) << c.stocke.toStdString();
    }
}

}  // namespace

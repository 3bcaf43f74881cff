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

namespace {

TEST_F(Comptabilite, SuppressionInterditeDesLignesDeBLNumeroteesEnModeComptable)
{
    struct Cas {
        const char* type;
        const char* numero;
        bool attendu;
    };
    const Cas cas[] = {
        {"Livraison", "0042", true}, {"BL annulé", "7", true},  {"Livraison", "  ", false},
        {"Livraison", "", false},    {"Paiement", "0042", false}, {"Avoir marchandise", "3", false},
    };
    for (const Cas& c : cas) {
        const commun::Enregistrement op{{"type_operation", QString::fromUtf8(c.type)},
                                        {"numero_bl", QString::fromUtf8(c.numero)}};
        EXPECT_FALSE(compta::suppression_interdite(op)) << c.type;
        app::depot::definir_parametre(compta::CLE_MODE, "1");
        EXPECT_EQ(compta::suppression_interdite(op), c.attendu) << c.type << " " << c.numero;
        app::depot::definir_parametre(compta::CLE_MODE, "0");
    }
    // Sans numéro du tout
    app::depot::definir_parametre(compta::CLE_MODE, "1");
    EXPECT_FALSE(compta::suppression_interdite({{"type_operation", "Livraison"}}));
}

}  // namespace

// Constantes de l'application de stock et ses dossiers.
#include "tavustock/config.h"

#include "app/config.h"
#include "commun/dossiers.h"
#include "support/donnees_test.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace config = tavustock::config;

namespace {

TEST(ConfigStock, TextesStockesTelsQuels)
{
    EXPECT_EQ(config::NOM_APPLICATION, "TavuStock");
    EXPECT_EQ(config::VERSION, "1.28.1");
    EXPECT_EQ(config::VERSION, app::config::VERSION);
    EXPECT_EQ(config::UNITES, QStringList({"Mètre", "Quantité"}));
    EXPECT_EQ(config::UNITE_QUANTITE, "Quantité");
    EXPECT_EQ(QStringList({config::MOUVEMENT_ENTREE, config::MOUVEMENT_SORTIE, config::MOUVEMENT_INVENTAIRE,
                           config::MOUVEMENT_PERTE}),
              QStringList({"Entrée", "Sortie", "Ajustement inventaire", "Casse/Perte"}));
    EXPECT_EQ(config::MOTIFS_PERTE, QStringList({"Cassé", "Abîmé", "Périmé", "Volé", "Autre"}));
    EXPECT_EQ(config::TELEPHONE_CONTACT, app::config::TELEPHONE_CONTACT);
    EXPECT_EQ(config::EMAIL_CONTACT, app::config::EMAIL_CONTACT);
}

TEST(ConfigStock, DonneesDansTavustockDonneesEtRacineCommune)
{
    EXPECT_EQ(config::DOSSIER_DONNEES(), tests::dossier_donnees_stock());
    EXPECT_EQ(config::DOSSIER_SAUVEGARDES(), tests::dossier_donnees_stock() + "/sauvegardes");
    EXPECT_EQ(config::FICHIER_BASE(), tests::dossier_donnees_stock() + "/tavustock.db");
    // Une seule racine pour les deux applications, par la même règle.
    EXPECT_EQ(config::DOSSIER_RACINE(), app::config::DOSSIER_RACINE());
    if (config::DANS_UN_EXE) {
        EXPECT_EQ(config::DOSSIER_RACINE(),
                  commun::dossiers::racine_des_donnees(commun::dossiers::dossier_de_l_exe()));
    }
    // La configuration ne crée aucun dossier.
    EXPECT_FALSE(QFileInfo::exists(tests::dossier_donnees_stock()));
    // Calculés une fois : un changement de la variable n'y fait plus rien.
    qputenv("TAVUSTOCK_DONNEES", "/ailleurs");
    EXPECT_EQ(config::DOSSIER_DONNEES(), tests::dossier_donnees_stock());
    qputenv("TAVUSTOCK_DONNEES", QFile::encodeName(tests::dossier_donnees_stock()));
}

}  // namespace

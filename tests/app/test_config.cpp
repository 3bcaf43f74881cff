// Constantes de l'application client et dossiers calculés au démarrage.
#include "app/config.h"

#include "support/donnees_test.h"

#include <gtest/gtest.h>

namespace config = app::config;

namespace {

// Checks that the application's constant tables agree with one another and that the data folders
// follow the environment. The lists of types and fields serve as the reference: the label and
// colour tables are compared with them key by key, order included. Adding a type or a field in one
// place only therefore fails here. The folder test relies on FEROLAN_DONNEES having been set
// before the paths are first computed.
TEST(Config, ListesDeTypesEtDeChamps)
{
    EXPECT_EQ(config::TYPES_OPERATION_NOUVELLE,
              QStringList({"Paiement", "Encaissement", "Impayé", "Avoir financier", "Avoir marchandise"}));
    // The cancelled type stays out of the general list; code that needs every type has to append
    // it, as the colour test does.
    EXPECT_FALSE(config::TYPES_OPERATION.contains(config::TYPE_BL_ANNULE));
    EXPECT_EQ(config::TOUS_LES_CHAMPS.size(), 19);
    EXPECT_FALSE(config::TOUS_LES_CHAMPS.contains("source"));
    EXPECT_EQ(config::TYPES_LIVRAISON.size(), 2);
    EXPECT_EQ(config::TYPES_LIVRAISON.last(), "Camion");
    EXPECT_FALSE(config::TYPES_LIVRAISON.first().isEmpty());
    EXPECT_TRUE(config::ACTIVITES_PAR_DEFAUT.isEmpty());
    EXPECT_TRUE(config::COMMERCIAUX_PAR_DEFAUT.isEmpty());
    EXPECT_EQ(config::ETAT_IMPAYE, config::TYPE_IMPAYE);
    EXPECT_EQ(config::TYPES_REMISE, QStringList({"", "Prix/m", "Montant"}));
}

TEST(Config, LibellesDesChampsDansLOrdre)
{
    const QStringList cles = config::LIBELLES_CHAMPS.cles();
    ASSERT_EQ(cles.size(), 27);
    // Les 19 champs du formulaire, « source » à sa place, puis les champs client.
    QStringList operation = config::TOUS_LES_CHAMPS;
    // Index 6 makes "source" the seventh key. The count is then 19 + 1 + 7 client fields = 27.
    operation.insert(6, "source");
    EXPECT_EQ(cles.mid(0, 20), operation);
    EXPECT_EQ(cles.mid(20), QStringList({"nom", "ville", "telephone", "adresse", "commercial", "solde_initial",
                                         "instance_initiale"}));
    EXPECT_EQ(config::LIBELLES_CHAMPS["date_encaissement"], "Encaissement");
    EXPECT_EQ(config::LIBELLES_CHAMPS["montant_livraison"], "Montant");
    EXPECT_EQ(config::LIBELLES_CHAMPS["numero_cheque"], "N° chèque/effet");
    // An unknown key returns the fallback given as second argument.
    EXPECT_EQ(config::LIBELLES_CHAMPS.valeur("inconnu", "inconnu"), "inconnu");
}

TEST(Config, CouleursEtCouleurDeChaqueType)
{
    EXPECT_EQ(config::COULEURS.taille(), 14);
    for (const auto& [cle, paire] : config::COULEURS) {
        // Seven characters: '#' followed by six, in both the light and dark variants.
        EXPECT_TRUE(paire.clair.startsWith('#') && paire.clair.size() == 7) << cle.toStdString();
        EXPECT_TRUE(paire.sombre.startsWith('#') && paire.sombre.size() == 7) << cle.toStdString();
    }
    QStringList types = config::TYPES_OPERATION;
    types.append(config::TYPE_BL_ANNULE);
    // Each operation type needs a colour, in list order, with the cancelled type last.
    EXPECT_EQ(config::COULEUR_TYPE.cles(), types);
    // The values are themselves keys of COULEURS, so a misspelt one would leave a type without a
    // colour.
    for (const auto& [type, cle] : config::COULEUR_TYPE)
        EXPECT_TRUE(config::COULEURS.contient(cle)) << type.toStdString();
    EXPECT_EQ(config::UNITES_TRAVAIL[config::UNITE_QUANTITE_TRAVAIL].court, "Qté");
}

TEST(Config, DonneesDansLeDossierDeFerolanDonnees)
{
    EXPECT_EQ(config::DOSSIER_DONNEES(), tests::dossier_donnees_client());
    EXPECT_EQ(config::DOSSIER_SAUVEGARDES(), tests::dossier_donnees_client() + "/sauvegardes");
    EXPECT_EQ(config::FICHIER_BASE(), tests::dossier_donnees_client() + "/ferolan.db");
    EXPECT_NE(config::DOSSIER_RACINE(), tests::dossier_donnees_client());
    // Calculés une fois : un changement de la variable n'y fait plus rien.
    qputenv("FEROLAN_DONNEES", "/ailleurs");
    EXPECT_EQ(config::DOSSIER_DONNEES(), tests::dossier_donnees_client());
    // Puts the variable back for whatever reads it later in the same process. The environment
    // takes bytes, hence encodeName.
    qputenv("FEROLAN_DONNEES", QFile::encodeName(tests::dossier_donnees_client()));
}

}  // namespace

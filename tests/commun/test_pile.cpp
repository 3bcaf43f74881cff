// Pile d'appels gardée par les erreurs du programme et noms de types lisibles.
#include "commun/pile.h"

#include "commun/erreurs.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Hors de l'espace anonyme : le nom doit être exporté pour paraître dans la pile.
[[gnu::noinline]] void lever_erreur_de_pile_test() { throw commun::ErreurFichier(QStringLiteral("disque"), QStringLiteral("/x")); }

namespace {

TEST(Pile, LErreurGardeLaPileDeSonLancement)
{
    try {
        lever_erreur_de_pile_test();
        FAIL() << "aucune erreur levée";
    } catch (const commun::Erreur& e) {
        const QString pile = commun::pile::decrire(e.pile());
        EXPECT_TRUE(pile.contains(QStringLiteral("lever_erreur_de_pile_test()"))) << qPrintable(pile);
        EXPECT_TRUE(pile.startsWith(QStringLiteral("  #0 "))) << qPrintable(pile);
        EXPECT_EQ(e.message(), QStringLiteral("disque"));
    }
}

TEST(Pile, NomsDeTypesDemeles)
{
    EXPECT_EQ(commun::pile::nom_de_type(typeid(commun::ErreurFichier)), QStringLiteral("commun::ErreurFichier"));
    EXPECT_EQ(commun::pile::nom_de_type(typeid(std::runtime_error)), QStringLiteral("std::runtime_error"));
    EXPECT_EQ(commun::pile::nom_de_type(typeid(int)), QStringLiteral("int"));
    EXPECT_TRUE(commun::pile::decrire({}).isEmpty());
}

}  // namespace

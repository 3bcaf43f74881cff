// Le harnais lui-même : chaque test a ses dossiers, hors de tout vrai dossier de données.
#include "support/donnees_test.h"

#include <QDir>
#include <QFileInfo>

namespace {

class Harnais : public tests::TestAvecDonnees {};

TEST_F(Harnais, VariablesPointentSousLaRacineTemporaire)
{
    const QString racine = tests::racine_temporaire();
    ASSERT_FALSE(racine.isEmpty());
    EXPECT_TRUE(QFileInfo(racine).isDir());
    EXPECT_TRUE(QFileInfo(racine).fileName().startsWith("tavu-test-"));
    // The system temporary folder must also lie under the root, so that temporary files made by
    // the code under test disappear with it.
    EXPECT_TRUE(QDir::tempPath().startsWith(racine + "/"));
    const struct { const char *variable; QString attendu; } cas[] = {
        {"FEROLAN_DONNEES", donnees_client()},
        {"TAVUSTOCK_DONNEES", donnees_stock()},
        {"TAVU_DOSSIER_MAJ", mises_a_jour()},
        {"PROGRAMDATA", tests::dossier_programdata()},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(qEnvironmentVariable(c.variable), c.attendu);
        EXPECT_TRUE(c.attendu.startsWith(racine + "/"));
    }
    // Both folders sit under the same root, so the prefix check above would still pass if they
    // were one and the same.
    EXPECT_NE(donnees_client(), donnees_stock());
}

TEST_F(Harnais, RacineSupprimeeAvecSonContenu)
{
    QDir().mkpath(donnees_client() + "/sauvegardes");
    // The path is copied before the deletion because racine_temporaire() gives a different one
    // after the new preparation. That preparation also leaves later tests in the process with
    // folders to use.
    const QString racine = tests::racine_temporaire();
    tests::supprimer_dossiers_temporaires();
    EXPECT_FALSE(QFileInfo::exists(racine));
    tests::preparer_dossiers_temporaires();
    EXPECT_NE(tests::racine_temporaire(), racine);
}

} // namespace

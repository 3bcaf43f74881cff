// Racine des données, sonde d'écriture et dossier commun « Tavu ».
#include "commun/dossiers.h"

#include "commun/erreurs.h"
#include "support/donnees_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

namespace dossiers = commun::dossiers;

namespace {

using tests::VariableTemporaire;

// Checks where the data folder is placed, how a folder is probed for writing, and how folders are
// created and paths joined. The tests work on real folders under the temporary root and steer the
// outcome with marker entries, a blocked probe and temporary environment variables. Blocking the
// probe is what separates the reasons for an answer: a folder still chosen while blocked was
// chosen for its contents.
class Dossiers : public tests::TestAvecDonnees {
protected:
    QString dossier(const QString& nom)
    {
        const QString chemin = tests::racine_temporaire() + "/" + nom;
        QDir().mkpath(chemin);
        return chemin;
    }
    // Leaves an empty file, closed when f goes out of scope. An existing file is truncated.
    static void creer_fichier(const QString& chemin)
    {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // La sonde ne peut pas réussir : un dossier porte son nom.
    static void bloquer_sonde(const QString& dossier) { QDir().mkpath(dossier + "/.tavu_essai_ecriture/x"); }

    // Only a path: nothing creates this folder, which lets a test check that it is still absent.
    const QString commun_tavu = tests::dossier_programdata() + "/Tavu";
};

TEST_F(Dossiers, RacineDesDonnees)
{
    const QString avec_donnees = dossier("avec_donnees");
    QDir().mkpath(avec_donnees + "/donnees");
    // The probe would fail here, so this folder can only be chosen because it contains "donnees".
    bloquer_sonde(avec_donnees);
    const QString avec_stock = dossier("avec_stock");
    creer_fichier(avec_stock + "/donnees_tavustock");  // un fichier compte aussi
    bloquer_sonde(avec_stock);
    const QString inscriptible = dossier("inscriptible");
    const QString protege = dossier("protege");
    bloquer_sonde(protege);
    const QString fichier = tests::racine_temporaire() + "/fichier";
    creer_fichier(fichier);

    // Existing data wins first, then a successful probe; everything else falls back to the common
    // folder, including a path that does not exist and one that is a file.
    const struct {
        QString dossier_exe;
        QString attendu;
    } cas[] = {
        {avec_donnees, avec_donnees},
        {avec_stock, avec_stock},
        {inscriptible, inscriptible},
        {protege, commun_tavu},
        {tests::racine_temporaire() + "/absent", commun_tavu},
        {fichier, commun_tavu},
    };
    for (const auto& c : cas)
        EXPECT_EQ(dossiers::racine_des_donnees(c.dossier_exe), c.attendu) << c.dossier_exe.toStdString();
    // A successful probe must remove its own file.
    EXPECT_FALSE(QFileInfo::exists(inscriptible + "/.tavu_essai_ecriture"));
    EXPECT_FALSE(QFileInfo::exists(commun_tavu));  // ni sondé ni créé
}

TEST_F(Dossiers, DossierCommunSansProgramdata)
{
    const QString absent = tests::racine_temporaire() + "/absent";
    // std::nullopt removes the variable while the object lives, which forces the lookup past
    // PROGRAMDATA.
    VariableTemporaire sans_programdata("PROGRAMDATA", std::nullopt);
    {
        // Limited to the inner block, so XDG_DATA_HOME is back to its earlier state before being
        // removed for the HOME case.
        VariableTemporaire xdg("XDG_DATA_HOME", tests::racine_temporaire() + "/xdg");
        EXPECT_EQ(dossiers::racine_des_donnees(absent), tests::racine_temporaire() + "/xdg/Tavu");
    }
    VariableTemporaire sans_xdg("XDG_DATA_HOME", std::nullopt);
    VariableTemporaire maison("HOME", tests::racine_temporaire() + "/maison");
    EXPECT_EQ(dossiers::racine_des_donnees(absent), tests::racine_temporaire() + "/maison/.local/share/Tavu");
}

TEST_F(Dossiers, SondeDEcriture)
{
    const QString libre = dossier("libre");
    EXPECT_TRUE(dossiers::inscriptible(libre));
    // The probe's name starts with a dot, so the Hidden flag is needed for a leftover to show up
    // in this list.
    EXPECT_TRUE(QDir(libre).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // Une sonde restée d'une fois précédente est écrasée puis effacée.
    creer_fichier(libre + "/.tavu_essai_ecriture");
    EXPECT_TRUE(dossiers::inscriptible(libre));
    EXPECT_FALSE(QFileInfo::exists(libre + "/.tavu_essai_ecriture"));
    EXPECT_FALSE(dossiers::inscriptible(tests::racine_temporaire() + "/absent"));
}

TEST_F(Dossiers, CreerDossierAvecSesParents)
{
    const QString profond = tests::racine_temporaire() + "/a/b/c";
    dossiers::creer_dossier(profond);
    EXPECT_TRUE(QFileInfo(profond).isDir());
    // Asking for a folder that already exists is not an error.
    EXPECT_NO_THROW(dossiers::creer_dossier(profond));
    const QString fichier = tests::racine_temporaire() + "/fichier";
    creer_fichier(fichier);
    // A file blocks the path in two ways, as a parent and then as the target itself, and both must
    // raise ErreurFichier.
    EXPECT_THROW(dossiers::creer_dossier(fichier + "/sous"), commun::ErreurFichier);
    EXPECT_THROW(dossiers::creer_dossier(fichier), commun::ErreurFichier);
}

TEST_F(Dossiers, DossierDeLExecutable)
{
    // APPIMAGE takes precedence when set, so it is removed to test the ordinary case.
    VariableTemporaire sans_appimage("APPIMAGE", std::nullopt);
    EXPECT_EQ(dossiers::dossier_de_l_exe(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
}

TEST_F(Dossiers, DossierDUneAppImageEstCeluiDuFichierLance)
{
    const QString installe = dossier("installe");
    creer_fichier(installe + "/TavuGestion.AppImage");
    // The link sits in another folder than its target. APPIMAGE names the link, but the answer
    // must be "installe", where the real file is, and not "bureau".
    const QString lien = dossier("bureau") + "/TavuGestion";
    ASSERT_TRUE(QFile::link(installe + "/TavuGestion.AppImage", lien));
    VariableTemporaire appimage("APPIMAGE", lien);
    // The expected path is made canonical as well, in case the temporary root is itself reached
    // through a link.
    EXPECT_EQ(dossiers::dossier_de_l_exe(), QFileInfo(installe).canonicalFilePath());
}

TEST_F(Dossiers, Joindre)
{
    // One separator is kept whether or not the base ends with a slash. An empty base adds none, so
    // "b" stays relative, and an absolute second part replaces the base.
    EXPECT_EQ(dossiers::joindre("/a", "b"), "/a/b");
    EXPECT_EQ(dossiers::joindre("/a/", "b"), "/a/b");
    EXPECT_EQ(dossiers::joindre("", "b"), "b");
    EXPECT_EQ(dossiers::joindre("/a", "/b"), "/b");
}

}  // namespace

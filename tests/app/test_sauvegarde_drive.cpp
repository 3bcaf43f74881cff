// Copie Google Drive : réglages du poste, état et rappel.
#include "app/sauvegarde_drive.h"

#include "app/sauvegarde_externe.h"

#include "support/donnees_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

namespace sd = app::sauvegarde_drive;

namespace {

using CopieDrive = tests::TestAvecDonnees;

// Changes the Google Drive copy settings through definir, reads them back with charger_reglages
// and checks what etat and message_barre make of them on a given day. No copy is run here:
// _noter_copie only records a date. The settings persist between calls within a test, so the order
// of the calls matters. The last two tests cover the search for likely Drive folders and the
// recognition of a Drive path by its name.
TEST_F(CopieDrive, DefautsEtBornes)
{
    EXPECT_EQ(sd::charger_reglages(), sd::Reglages({{"drive_actif", false}, {"drive_dossier", ""},
                                                    {"drive_derniere_copie", ""}, {"drive_intervalle_jours", 1},
                                                    {"drive_nb_copies", 30}}));
    struct Cas {
        int intervalle, copies, intervalle_lu, copies_lu;
    };
    // Out-of-range values are clamped, not refused: an interval of -3 becomes 1, 0 copies become 2
    // and 500 become 365. The interval is checked on the returned settings and the copy count on a
    // fresh load.
    for (const Cas c : {Cas{-3, 0, 1, 2}, Cas{5, 500, 5, 365}, Cas{1, 40, 1, 40}}) {
        const sd::Reglages r = sd::definir(true, std::nullopt, c.intervalle, c.copies);
        EXPECT_EQ(r.value("drive_intervalle_jours").toInt(), c.intervalle_lu);
        EXPECT_EQ(sd::charger_reglages().value("drive_nb_copies").toInt(), c.copies_lu);
    }
}

TEST_F(CopieDrive, DossierEssayeAvantDEnregistrer)
{
    const QString dossier = tests::racine_temporaire() + "/Mon Drive/Tavu";
    // definir trims the surrounding spaces, creates the folder and leaves no trial file behind.
    sd::definir(true, "  " + dossier + " ");
    EXPECT_TRUE(QFileInfo(dossier).isDir());
    EXPECT_FALSE(QFile::exists(dossier + "/.tavu_essai_ecriture"));
    EXPECT_EQ(sd::charger_reglages().value("drive_dossier").toString(), dossier);

    // std::nullopt means "leave as is", so changing only the interval keeps the folder.
    sd::definir(std::nullopt, std::nullopt, 4);
    EXPECT_EQ(sd::charger_reglages().value("drive_dossier").toString(), dossier);

    // Un dossier sous un fichier ordinaire ne se crée pas : rien n'est enregistré.
    QFile f(tests::racine_temporaire() + "/fichier");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The folder is tried before anything is saved, so the off switch and the interval of 9 are
    // dropped with it: true and 4 remain.
    EXPECT_THROW(sd::definir(false, f.fileName() + "/Drive", 9), std::filesystem::filesystem_error);
    EXPECT_TRUE(sd::charger_reglages().value("drive_actif").toBool());
    EXPECT_EQ(sd::charger_reglages().value("drive_intervalle_jours").toInt(), 4);

    // Unlike std::nullopt, a blank folder clears the stored path.
    sd::definir(std::nullopt, "   ");
    EXPECT_EQ(sd::charger_reglages().value("drive_dossier").toString(), "");
}

TEST_F(CopieDrive, EtatEnRetardUnJourApresLEcheance)
{
    const QDate ce_jour(2026, 3, 10);
    sd::definir(true, tests::racine_temporaire() + "/Drive", 1);
    sd::EtatCopie e = sd::etat(ce_jour);
    EXPECT_TRUE(e.due);
    EXPECT_TRUE(e.en_retard);
    EXPECT_EQ(sd::message_barre(e), "⚠ Aucune copie Google Drive");

    // One day has passed for an interval of 1: the copy is due but not yet late, so the bar stays
    // empty. Lateness starts the next day, at 2 days.
    sd::_noter_copie(QDateTime(QDate(2026, 3, 9), QTime(17, 0)));
    e = sd::etat(ce_jour);
    EXPECT_TRUE(e.due);
    EXPECT_FALSE(e.en_retard);
    EXPECT_EQ(sd::message_barre(e), "");

    e = sd::etat(QDate(2026, 3, 11));
    EXPECT_TRUE(e.en_retard);
    EXPECT_EQ(sd::message_barre(e), "⚠ Copie Google Drive en retard (2 j)");

    // The folder is still set, yet switching off is enough to make the state unconfigured.
    sd::definir(false);
    e = sd::etat(ce_jour);
    EXPECT_FALSE(e.configure);
    EXPECT_FALSE(e.due);
    EXPECT_EQ(sd::message_barre(e), "");
}

TEST_F(CopieDrive, DossiersProbablesDansLOrdre)
{
    const QString racine = tests::racine_temporaire();
    const tests::VariableTemporaire maison("HOME", racine + "/maison");
    QDir().mkpath(racine + "/maison");
    app::sauvegarde_externe::_definir_racines_de_test(QStringList{"/", racine + "/G", racine + "/H"});
    EXPECT_EQ(sd::dossiers_drive_probables(), QStringList());
    for (const char* d : {"/maison/Google Drive/Mon Drive", "/maison/My Drive", "/H/My Drive", "/H/Mon Drive",
                          "/G/Autre"})
        QDir().mkpath(racine + d);
    // Mounted roots come before the home folder, and "Mon Drive" before "My Drive" although it was
    // created after it.
    EXPECT_EQ(sd::dossiers_drive_probables(),
              QStringList({racine + "/H/Mon Drive", racine + "/H/My Drive", racine + "/maison/Google Drive",
                           racine + "/maison/Google Drive/Mon Drive", racine + "/maison/My Drive"}));
    // This fixture alias has no teardown of its own here, so the test removes its override itself.
    app::sauvegarde_externe::_definir_racines_de_test(std::nullopt);
}

TEST(IndiceGoogleDrive, SelonLeNom)
{
    struct Cas {
        QString chemin;
        bool attendu;
    };
    // Case is ignored, the space in the name is optional, and shared drives count in French and in
    // English.
    for (const Cas& c : {Cas{"/media/g/Mon Drive/Sauvegardes", true}, Cas{"/media/x/MY DRIVE/x", true},
                         Cas{"/home/a/GoogleDrive", true}, Cas{"/home/a/gOOgLeDrIvE-sync", true},
                         Cas{"/media/g/Drive partagés/Compta", true}, Cas{"/media/g/Shared drives/x", true},
                         Cas{"/home/a/Documents", false}, Cas{"/srv/Sauvegardes", false}})
        EXPECT_EQ(sd::ressemble_a_google_drive(c.chemin), c.attendu) << c.chemin.toStdString();
}

}  // namespace

// Copies vérifiées sur la clé et dans le dossier Google Drive : codes de
// résultat, rotation des anciennes copies, date notée, remise aux fenêtres.
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/sauvegarde_externe_interne.h"
#include "depot_test.h"
#include "sauvegarde_commune.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace se = app::sauvegarde_externe;
namespace sd = app::sauvegarde_drive;
namespace fs = std::filesystem;

namespace {

// Runs real copies of a small test database to a pretend USB key and a pretend Google Drive
// folder, both under the temporary root, then checks the result code, the message, the files left
// and the date noted. The fixture prepares the database and the root of the key; a test must then
// configure its destination, or the copy is refused. Overrides for the mounted roots, the free
// space and a hook called at named steps bring about the failures, and are removed after each
// test. The day of this moment names the copy, and its full time is what gets noted.
const QDateTime MOMENT(QDate(2026, 3, 10), QTime(14, 5, 9));

// The default content serves the tests where only the file name counts, such as rotation.
void ecrire(const QString& chemin, const QByteArray& contenu = "x")
{
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenu);
}

// Hidden files are included so that the marker shows up, and sorting by name lets the result be
// compared directly with a literal list.
QStringList fichiers(const QString& dossier)
{
    return QDir(dossier).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Gives each test a database with one client and a mounted but unconfigured key. The destination
// folder is not created here: configurer does it.
class Copies : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        // The base class goes first because creating the client needs its database. That client is
        // the 1 expected later when a copy is checked.
        BaseClientPrete::SetUp();
        app::depot::creer_client({{"nom", "Dupont"}});
        racine = QDir(tests::racine_temporaire()).filePath("CLE");
        cle = racine + "/Sauvegardes";
        QDir().mkpath(racine);
        se::_definir_racines_de_test(QStringList{racine});
    }
    void TearDown() override
    {
        // The three overrides are global to the process, so they are cleared even if the test
        // never set them.
        se::_definir_racines_de_test(std::nullopt);
        se::_definir_place_libre_de_test(std::nullopt);
        se::_definir_crochet_de_test(nullptr);
        BaseClientPrete::TearDown();
    }
    void configurer_cle() { se::configurer(cle); }
    // With actif at false the folder is still stored: a copy on request stays possible while the
    // automatic one is off.
    void configurer_drive(bool actif = true)
    {
        drive = QDir(tests::racine_temporaire()).filePath("Mon Drive/Tavu");
        sd::definir(actif, drive);
    }
    QString racine, cle, drive;
};

TEST_F(Copies, CopieSurLaCleVerifieeEtNotee)
{
    configurer_cle();
    se::ResultatCopie r = se::copier_maintenant(MOMENT);
    const QString attendu = cle + "/sauvegarde_2026-03-10.zip";
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.code, "ok");
    EXPECT_EQ(r.message, "Copie effectuée : " + attendu);
    EXPECT_EQ(r.chemin, attendu);
    // The finished archive is opened and its clients counted, so a file that merely exists is not
    // enough.
    EXPECT_EQ(sauvegarde_commune::verifier(attendu).clients, 1);
    const se::Reglages reglages = se::charger_reglages();
    EXPECT_EQ(reglages.value("usb_derniere_copie").toString(), "2026-03-10T14:05:09");
    EXPECT_EQ(reglages.value("usb_dernier_chemin").toString(), cle);

    app::depot::creer_client({{"nom", "Martin"}});
    // One hour later is still the same day, hence the same file name. The new copy replaces the
    // first, and the count of 2 proves that the content is the later one.
    r = se::copier_maintenant(MOMENT.addSecs(3600));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(sauvegarde_commune::verifier(attendu).clients, 2);
    EXPECT_EQ(fichiers(cle), QStringList({".ferolan_sauvegardes", "sauvegarde_2026-03-10.zip"}));
}

TEST_F(Copies, CodesAvantToutEcriture)
{
    // Active but without an identifier, so there is no key to look for and the copy is refused.
    se::enregistrer_reglages({{"usb_actif", true}});
    se::ResultatCopie r = se::copier_maintenant(MOMENT);
    EXPECT_EQ(r.code, "non_configure");
    EXPECT_EQ(r.message, "La copie sur clé n'est pas configurée (Outils > Paramètres).");

    configurer_cle();
    ecrire(cle + "/sauvegarde_2026-03-01.zip.partiel");
    ecrire(cle + "/sauvegarde_2026-03-01.db.partiel-journal");
    const qint64 taille = QFileInfo(app::config::FICHIER_BASE()).size();
    // The space required is twice the size of the database plus 1,000,000 bytes. For a database of
    // 200,000 bytes that makes 1,400,000: one byte less is refused, and the exact amount, set
    // further down, is accepted.
    se::_definir_place_libre_de_test(2 * taille + 1000000 - 1);
    r = se::copier_maintenant(MOMENT);
    EXPECT_EQ(r.code, "cle_pleine");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Pas assez de place sur la clé. Libérez de l'espace (les autres fichiers de la clé ne "
                         "sont jamais touchés).");
    // The leftovers of interrupted copies are gone even though the copy was refused, so the
    // cleaning comes before the check on free space.
    EXPECT_EQ(fichiers(cle), QStringList({".ferolan_sauvegardes"}));
    se::_definir_place_libre_de_test(2 * taille + 1000000);
    EXPECT_TRUE(se::copier_maintenant(MOMENT).ok);

    // Removing the root stands for unplugging the key.
    QDir(racine).removeRecursively();
    r = se::copier_maintenant(MOMENT);
    EXPECT_EQ(r.code, "cle_absente");
    EXPECT_EQ(r.message, "La clé USB n'est pas branchée (dossier de sauvegarde introuvable).");
    EXPECT_EQ(r.chemin, std::nullopt);
}

TEST_F(Copies, DonneesChangeesPendantLaCopie)
{
    configurer_cle();
    ecrire(cle + "/sauvegarde_2026-03-01.zip", "ancienne");
    // The client is added just before the rows are counted, so the database holds one more client
    // than the copy already made from it.
    se::_definir_crochet_de_test([](const QString& etape, const QString&) {
        if (etape == "avant_comptage")
            app::depot::creer_client({{"nom", "Tardif"}});
    });
    const se::ResultatCopie r = se::copier_maintenant(MOMENT);
    EXPECT_EQ(r.code, "erreur");
    EXPECT_EQ(r.message, "La copie sur la clé a échoué : La copie ne contient pas les mêmes données que la base. "
                         "Vos copies précédentes n'ont pas été touchées.");
    // A failed check stops everything that follows: no old copy is rotated out, the unfinished
    // file is removed and no date is noted, so the copy remains due.
    EXPECT_TRUE(r.supprimees.isEmpty());
    EXPECT_EQ(fichiers(cle), QStringList({".ferolan_sauvegardes", "sauvegarde_2026-03-01.zip"}));
    EXPECT_EQ(se::charger_reglages().value("usb_derniere_copie").toString(), "");
    EXPECT_TRUE(se::etat(MOMENT.date()).due);
}

TEST_F(Copies, ReglagesImpossiblesAEcrireLaCopieResteDue)
{
    configurer_cle();
    // A folder with the name of the temporary file prevents the settings from being saved, but not
    // the copy from being made.
    QDir().mkpath(se::_fichier_reglages() + ".tmp");
    const se::ResultatCopie r = se::copier_maintenant(MOMENT);
    // The copy itself is good, so the result is a success. Its date could not be noted, however,
    // so it is still reported as due and will be tried again.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(QFile::exists(cle + "/sauvegarde_2026-03-10.zip"));
    EXPECT_TRUE(se::etat(MOMENT.date()).due);
}

TEST_F(Copies, RotationParNom)
{
    const QString d = QDir(tests::racine_temporaire()).filePath("rotation");
    // resiste names the file whose deletion is made to fail; it is empty when every deletion
    // works.
    struct Cas {
        const char* nom;
        QStringList presents;
        int a_garder;
        QString nouvelle;
        QString resiste;
        QStringList supprimees;
    };
    // Only names that fit the pattern exactly are counted or deleted. When a file resists, the
    // next oldest goes instead: of four copies with two to keep, 01-01 cannot be removed, so 01-02
    // and 01-03 are. The copy just made is never deleted, even when its name is the oldest: in the
    // last case 01-02 goes and 01-01 stays.
    const QList<Cas> cas = {
        {"deux au moins", {"sauvegarde_2026-01-01.zip", "sauvegarde_2026-01-02.zip", "sauvegarde_2026-01-03.zip"},
         2, "sauvegarde_2026-01-03.zip", "", {"sauvegarde_2026-01-01.zip"}},
        {"db et zip ensemble",
         {"sauvegarde_2026-01-01.zip", "sauvegarde_2026-01-01.db", "sauvegarde_2026-01-02.db",
          "sauvegarde_2026-01-05.zip"},
         2, "sauvegarde_2026-01-05.zip", "", {"sauvegarde_2026-01-01.db", "sauvegarde_2026-01-01.zip"}},
        {"autres fichiers jamais",
         {".ferolan_sauvegardes", "notes.txt", "sauvegarde_2026-1-1.zip", "sauvegarde_2026-01-01.zip.bak",
          "sauvegarde_2026-01-01.zip", "sauvegarde_2026-01-02.zip", "sauvegarde_2026-01-03.zip"},
         2, "sauvegarde_2026-01-03.zip", "", {"sauvegarde_2026-01-01.zip"}},
        {"copie qui résiste",
         {"sauvegarde_2026-01-01.zip", "sauvegarde_2026-01-02.zip", "sauvegarde_2026-01-03.zip",
          "sauvegarde_2026-01-04.zip"},
         2, "sauvegarde_2026-01-04.zip", "sauvegarde_2026-01-01.zip",
         {"sauvegarde_2026-01-02.zip", "sauvegarde_2026-01-03.zip"}},
        {"la nouvelle n'est pas la plus récente",
         {"sauvegarde_2026-01-01.zip", "sauvegarde_2026-01-02.zip", "sauvegarde_2026-05-01.zip"}, 2,
         "sauvegarde_2026-01-01.zip", "", {"sauvegarde_2026-01-02.zip"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QDir(d).removeRecursively();
        for (const QString& n : c.presents)
            ecrire(d + "/" + n);
        const QStringList supprimees = se::interne::tourner(
            d, QRegularExpression("^sauvegarde_[0-9]{4}-[0-9]{2}-[0-9]{2}\\.(zip|db)$"), c.a_garder,
            d + "/" + c.nouvelle, [&](const fs::path& p) {
                // The failure of one deletion must neither leave tourner as an exception nor put
                // the file in the returned list.
                if (p.filename() == c.resiste.toStdString())
                    throw fs::filesystem_error("lecture seule", p, std::make_error_code(std::errc::permission_denied));
                fs::remove(p);
            });
        EXPECT_EQ(supprimees, c.supprimees);
        // The disk is checked as well as the returned list, so a name reported but not deleted, or
        // the reverse, would be seen.
        for (const QString& n : c.presents)
            EXPECT_EQ(QFile::exists(d + "/" + n), !c.supprimees.contains(n)) << n.toStdString();
    }
}

TEST_F(Copies, NombreDeCopiesGardeesDuReglage)
{
    configurer_cle();
    // These values are written straight into the settings, without the limits of definir_options,
    // so the copy itself has to apply the minimum of two.
    for (const int reglage : {0, 1}) {
        se::enregistrer_reglages([&] {
            se::Reglages r = se::charger_reglages();
            r.insert("usb_nb_copies", reglage);
            return r;
        }());
        // Three old copies and the new one make four. Two are kept, so 02-01 and 02-02 go. On the
        // second pass the copy of 03-10 is already there and is replaced, which gives the same
        // count.
        for (int jour = 1; jour <= 3; ++jour)
            ecrire(cle + QStringLiteral("/sauvegarde_2026-02-0%1.zip").arg(jour));
        const se::ResultatCopie r = se::copier_maintenant(MOMENT);
        EXPECT_EQ(r.supprimees.size(), 2);
        EXPECT_EQ(fichiers(cle), QStringList({".ferolan_sauvegardes", "sauvegarde_2026-02-03.zip",
                                              "sauvegarde_2026-03-10.zip"}));
        QFile::remove(cle + "/sauvegarde_2026-02-03.zip");
    }
}

TEST_F(Copies, PartielsLaissesRetiresSeulement)
{
    // Besides the unfinished copies themselves, the -journal, -wal and -shm files that SQLite
    // keeps beside a database are removed.
    const QStringList retires = {"sauvegarde_2026-03-01.zip.partiel", "sauvegarde_2026-03-01.db.partiel",
                                 "sauvegarde_2026-03-01.db.partiel-journal", "sauvegarde_2026-03-01.db.partiel-wal",
                                 "sauvegarde_2026-03-01.db.partiel-shm"};
    // Near misses that must stay: a date without its zeros, a -wal file beside a zip rather than a
    // database, a name without the prefix and a finished copy.
    const QStringList gardes = {"sauvegarde_2026-3-1.zip.partiel", "sauvegarde_2026-03-01.zip.partiel-wal",
                                "autre.partiel", "sauvegarde_2026-03-01.zip"};
    for (const QString& n : retires + gardes)
        ecrire(cle + "/" + n);
    se::_nettoyer_partiels(cle);
    QStringList attendus = gardes;
    attendus.sort();
    EXPECT_EQ(fichiers(cle), attendus);
}

TEST_F(Copies, CopieAutomatiqueEtRemiseUneFois)
{
    EXPECT_EQ(se::copier_si_necessaire(MOMENT), std::nullopt);  // pas configurée
    configurer_cle();
    QDir(racine).removeRecursively();
    EXPECT_EQ(se::copier_si_necessaire(MOMENT), std::nullopt);  // clé absente
    // The folder was removed with its root, so it has to be configured again to exist.
    configurer_cle();
    se::_definir_place_libre_de_test(0);
    // A full key gives a result, unlike an absent one, which gives nothing: here the user has
    // something to act on.
    const auto pleine = se::copier_si_necessaire(MOMENT);
    ASSERT_TRUE(pleine);
    EXPECT_EQ(pleine->code, "cle_pleine");
    se::_definir_place_libre_de_test(std::nullopt);
    const auto faite = se::copier_si_necessaire(MOMENT);
    ASSERT_TRUE(faite);
    EXPECT_TRUE(faite->ok);
    EXPECT_EQ(se::copier_si_necessaire(MOMENT.addSecs(60)), std::nullopt);  // plus due

    // Only the latest result is kept: the second one replaces the full key, and taking it empties
    // the slot.
    se::_noter_resultat(*pleine);
    se::_noter_resultat(*faite);
    // Google Drive has its own slot, so taking the result of the key leaves this one in place.
    sd::_noter_resultat(sd::_resultat(false, "erreur", "drive"));
    EXPECT_EQ(se::prendre_resultat_auto()->code, "ok");
    EXPECT_EQ(se::prendre_resultat_auto(), std::nullopt);
    EXPECT_EQ(sd::prendre_resultat_auto()->message, "drive");
    EXPECT_EQ(sd::prendre_resultat_auto(), std::nullopt);
}

TEST_F(Copies, CopieGoogleDrive)
{
    EXPECT_EQ(sd::copier_maintenant(MOMENT).code, "non_configure");
    EXPECT_EQ(sd::copier_maintenant(MOMENT).message,
              "La copie sur Google Drive n'est pas configurée (Outils > Paramètres > Sauvegarde).");
    configurer_drive(false);
    ecrire(drive + "/tavu_drive_2026-03-01.zip.partiel");
    // This name has the prefix of the key copies, not the Drive one, so neither cleaning nor
    // rotation may touch it.
    ecrire(drive + "/sauvegarde_2026-03-01.zip");
    EXPECT_EQ(sd::copier_si_necessaire(MOMENT), std::nullopt);  // copie automatique coupée
    // A copy on request works although the automatic one has just been declined, because only the
    // folder is needed.
    const sd::ResultatCopie r = sd::copier_maintenant(MOMENT);
    const QString attendu = drive + "/tavu_drive_2026-03-10.zip";
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Copie effectuée : " + attendu);
    EXPECT_EQ(sauvegarde_commune::verifier(attendu).clients, 1);
    EXPECT_EQ(fichiers(drive), QStringList({"sauvegarde_2026-03-01.zip", "tavu_drive_2026-03-10.zip"}));
    EXPECT_EQ(sd::charger_reglages().value("drive_derniere_copie").toString(), "2026-03-10T14:05:09");
    // The copy must leave no working folder of its own in the system's temporary folder.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"tavu_drive_*"}, QDir::Dirs).isEmpty());

    QDir(drive).removeRecursively();
    // Switching the copy on again without giving a folder does not recreate the one that was
    // removed.
    sd::definir(true);
    const sd::ResultatCopie absent = sd::copier_maintenant(MOMENT);
    EXPECT_EQ(absent.code, "dossier_absent");
    EXPECT_EQ(absent.message, "Dossier Google Drive introuvable (" + drive +
                                  "). L'application Google Drive est-elle ouverte et connectée sur ce PC ?");
    // Five days later the copy is overdue, but with the folder missing the automatic call stays
    // silent, whereas the request above explains the problem.
    EXPECT_EQ(sd::copier_si_necessaire(MOMENT.addDays(5)), std::nullopt);
}

TEST_F(Copies, CopieGoogleDriveVideOuNombreuse)
{
    configurer_drive();
    // The hook receives the path of the unfinished file and empties it, as if the write had been
    // lost.
    se::_definir_crochet_de_test([](const QString& etape, const QString& partiel) {
        if (etape == "copie_partielle")
            QFile(partiel).resize(0);
    });
    // The empty file is noticed before it takes its final name, so the Drive folder ends up with
    // nothing in it.
    sd::ResultatCopie r = sd::copier_maintenant(MOMENT);
    EXPECT_EQ(r.code, "erreur");
    EXPECT_EQ(r.message, "La copie sur Google Drive a échoué : copie vide. Vos copies précédentes n'ont pas été "
                         "touchées.");
    EXPECT_TRUE(fichiers(drive).isEmpty());
    se::_definir_crochet_de_test(nullptr);

    sd::definir(std::nullopt, std::nullopt, std::nullopt, 365);
    // 2025 has 365 days, so the files run from 1 January to 31 December. The new copy makes 366
    // for a limit of 365, and only the oldest has to go.
    const QDate premier(2025, 1, 1);
    for (int i = 0; i < 365; ++i)
        ecrire(drive + "/tavu_drive_" + premier.addDays(i).toString("yyyy-MM-dd") + ".zip");
    r = sd::copier_maintenant(MOMENT);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.supprimees, QStringList({"tavu_drive_2025-01-01.zip"}));
    EXPECT_EQ(fichiers(drive).size(), 365);
}

}  // namespace

// Voyants de santé des sauvegardes : PC, clé USB et Google Drive.
#include "app/sante.h"

#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "sauvegarde_commune.h"
#include "support/donnees_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utime.h>

namespace sante = app::sante;
namespace se = app::sauvegarde_externe;
namespace sd = app::sauvegarde_drive;

namespace {

// Creates an empty archive and sets its modification time, which is what the PC indicator goes by.
// The folder is made first because the test removes it between cases. The function returns void
// because the ASSERT macros require it, and a failure leaves only this helper, not the calling
// test.
void archive_datee(const QString& nom, const QDateTime& moment)
{
    QDir().mkpath(sauvegarde_commune::dossier());
    const QString chemin = QDir(sauvegarde_commune::dossier()).filePath(nom);
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The same moment serves as access and modification time. utimbuf holds whole seconds, so the
    // tests compare times in seconds.
    const utimbuf temps{moment.toSecsSinceEpoch(), moment.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(chemin).constData(), &temps), 0);
}

class Sante : public tests::TestAvecDonnees {
protected:
    // The switch outlives the test object, so it is reset here even when an assertion ends a test
    // early.
    void TearDown() override { sante::_definir_lecture_en_echec_de_test(false); }
};

TEST_F(Sante, VoyantDuPcSelonLaDerniereArchive)
{
    // With no archive at all the state is red and there is no date, which is displayed as
    // "jamais".
    sante::Voyant v = sante::_etat_pc();
    EXPECT_EQ(v.etat, "rouge");
    EXPECT_EQ(v.detail, "aucune copie trouvée");
    EXPECT_EQ(sante::horodatage_affiche(v.datetime), "jamais");

    const QDateTime maintenant = QDateTime::currentDateTime();
    struct Cas {
        const char* nom;
        qint64 il_y_a_secondes;
        QString etat, detail;
    };
    // The limit lies at three days: 2 × 24 + 23 = 71 hours is still green, while 72 hours and one
    // minute is red. The negative age puts the archive two days in the future, which also counts
    // as green.
    for (const Cas& c : {Cas{"2 jours 23 heures", (2 * 24 + 23) * 3600, "vert", ""},
                        Cas{"3 jours", 3 * 24 * 3600 + 60, "rouge", "rien depuis 3 jours"},
                        Cas{"dans le futur", -2 * 24 * 3600, "vert", ""}}) {
        SCOPED_TRACE(c.nom);
        // Each case starts from an empty folder, so no archive from the previous one can affect
        // the result.
        QDir(sauvegarde_commune::dossier()).removeRecursively();
        archive_datee("tavu_2020-01-01_08h000000.zip", maintenant.addSecs(-c.il_y_a_secondes));
        // Une archive au nom plus récent mais modifiée plus tôt ne compte pas.
        archive_datee("tavu_auto_2099-01-01.zip", maintenant.addDays(-30));
        v = sante::_etat_pc();
        EXPECT_EQ(v.etat, c.etat);
        EXPECT_EQ(v.detail, c.detail);
        ASSERT_TRUE(v.datetime);
        EXPECT_EQ(v.datetime->toSecsSinceEpoch(), maintenant.addSecs(-c.il_y_a_secondes).toSecsSinceEpoch());
    }
}

TEST_F(Sante, VoyantsDesCopies)
{
    // The order pc, usb, drive is part of what callers get, and the tests below index into it.
    QList<sante::Voyant> v = sante::etats();
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(QStringList({v[0].cle, v[1].cle, v[2].cle}), QStringList({"pc", "usb", "drive"}));
    EXPECT_EQ(v[1].titre, "Dernière copie sur clé USB");
    EXPECT_EQ(v[2].titre, "Dernière copie sur Google Drive");
    EXPECT_EQ(v[1].etat, "gris");
    EXPECT_EQ(v[1].detail, "non configurée");

    se::enregistrer_reglages({{"usb_actif", true}, {"usb_identifiant", "id"}});
    sd::definir(true, tests::racine_temporaire() + "/Drive", 7);
    // Once configured, a copy that has never been made is red; grey is kept for a copy that is not
    // configured.
    EXPECT_EQ(sante::_etat_usb().etat, "rouge");
    EXPECT_EQ(sante::_etat_usb().detail, "aucune copie encore faite");
    EXPECT_EQ(sante::_etat_drive().detail, "aucune copie encore faite");

    // When the settings cannot be read, the USB copy shows as not configured, although it was
    // configured just above.
    sante::_definir_lecture_en_echec_de_test(true);
    EXPECT_EQ(sante::_etat_usb().etat, "gris");
    EXPECT_EQ(sante::_etat_usb().detail, "non configurée");
    sante::_definir_lecture_en_echec_de_test(false);

    // The same age gives two results: seven days is late for the USB key but still green for
    // Drive, which turns red at eight.
    const QDateTime il_y_a_7 = QDateTime::currentDateTime().addDays(-7);
    se::_noter_copie(il_y_a_7, "/cle");
    sd::_noter_copie(il_y_a_7);
    EXPECT_EQ(sante::_etat_usb().etat, "rouge");
    EXPECT_EQ(sante::_etat_usb().detail, "copie en retard");
    EXPECT_EQ(sante::_etat_drive().etat, "vert");
    EXPECT_EQ(sante::_etat_drive().detail, "");
    EXPECT_EQ(sante::_etat_drive().datetime->toSecsSinceEpoch(), il_y_a_7.toSecsSinceEpoch());

    sd::_noter_copie(il_y_a_7.addDays(-1));
    EXPECT_EQ(sante::_etat_drive().etat, "rouge");
}

// Seconds are cut off and not rounded, so 09:05:59 shows as 09:05, with the day, month and hour
// padded to two digits.
TEST(Horodatage, SansLesSecondes)
{
    EXPECT_EQ(app::sante::horodatage_affiche(QDateTime(QDate(2026, 3, 5), QTime(9, 5, 59))), "05/03/2026 à 09:05");
}

}  // namespace

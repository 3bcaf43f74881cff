// Copie sur clé USB : fichier de réglages, état et textes, clé retrouvée.
#include "app/sauvegarde_externe.h"

#include "app/config.h"
#include "app/sauvegarde_externe_interne.h"
#include "support/donnees_test.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace se = app::sauvegarde_externe;

namespace {

// Checks the USB key copy's settings file, its status texts and the way the key is found again,
// without making a copy. Settings go in through the module or as raw bytes, and are read back
// through charger_reglages or compared byte for byte. configurer leaves a marker file holding an
// identifier in the chosen folder, and trouver_dossier_cle later looks for that marker under the
// mounted roots, which the tests replace with their own list. The last test passes mount table
// text straight to racines_montees and needs no data folder.
QString chemin_donnees(const QString& nom)
{
    return QDir(app::config::DOSSIER_DONNEES()).filePath(nom);
}

// Creates missing parent folders and replaces earlier content. A failed ASSERT_TRUE only leaves
// this helper: the calling test carries on, marked as failed.
void ecrire(const QString& chemin, const QByteArray& contenu)
{
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenu);
}

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same to the caller.
QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CopieCle : public tests::TestAvecDonnees {
protected:
    // The replaced roots are held outside the fixture object, so without this reset they would
    // carry over into the next test.
    void TearDown() override { se::_definir_racines_de_test(std::nullopt); }
    // Returns the path of a folder directly under the temporary root, creating it if needed, so
    // callers can write into it at once.
    QString dossier(const QString& nom) const
    {
        const QString d = QDir(tests::racine_temporaire()).filePath(nom);
        QDir().mkpath(d);
        return d;
    }
};

TEST_F(CopieCle, SansFichierOuIllisibleLesDefauts)
{
    const se::Reglages attendu{{"usb_actif", false},        {"usb_identifiant", ""},    {"usb_relatif", ""},
                               {"usb_dernier_chemin", ""}, {"usb_derniere_copie", ""}, {"usb_intervalle_jours", 7},
                               {"usb_nb_copies", 8}};
    EXPECT_EQ(se::charger_reglages(), attendu);
    // Four ways to be unusable: valid JSON that is not an object, an empty file, plain text, and
    // an object broken by a byte that is not valid UTF-8. Each must give the full defaults, with
    // no exception and no half-read settings.
    for (const QByteArray& contenu : {QByteArray("[1, 2]"), QByteArray(""), QByteArray("pas du json"),
                                     QByteArray("{\"usb_actif\": \xff}")}) {
        ecrire(se::_fichier_reglages(), contenu);
        EXPECT_EQ(se::charger_reglages(), attendu) << contenu.constData();
    }
}

TEST_F(CopieCle, EnregistrementOrdonneSansCleEtrangereNiTemporaire)
{
    // A partial file is completed on loading: the 12 is kept, the missing interval takes its
    // default of 7 and the unknown key x is dropped.
    ecrire(se::_fichier_reglages(), R"({"usb_nb_copies": 12, "x": 1})");
    se::Reglages r = se::charger_reglages();
    EXPECT_EQ(r.value("usb_nb_copies").toInt(), 12);
    EXPECT_EQ(r.value("usb_intervalle_jours").toInt(), 7);
    EXPECT_FALSE(r.contains("x"));

    // The value mixes an accent and quotes to check the escaping: the accent is written as plain
    // UTF-8 and only the quotes get a backslash.
    r.insert("usb_dernier_chemin", "/media/clé \"A\"");
    // The removed key must come back in the file with its default value, at its usual place.
    r.remove("usb_relatif");
    se::enregistrer_reglages(r);
    // The comparison is byte for byte, so it also fixes the key order, the two-space indent and
    // the absence of a final newline.
    EXPECT_EQ(lire(se::_fichier_reglages()), QByteArray("{\n"
                                                         "  \"usb_actif\": false,\n"
                                                         "  \"usb_identifiant\": \"\",\n"
                                                         "  \"usb_relatif\": \"\",\n"
                                                         "  \"usb_dernier_chemin\": \"/media/clé \\\"A\\\"\",\n"
                                                         "  \"usb_derniere_copie\": \"\",\n"
                                                         "  \"usb_intervalle_jours\": 7,\n"
                                                         "  \"usb_nb_copies\": 12\n"
                                                         "}"));
    EXPECT_FALSE(QFile::exists(chemin_donnees("reglages.json.tmp")));
}

TEST_F(CopieCle, OptionsBorneesEtDossierIntact)
{
    // These two values tie the settings to a key; the end of the test checks that changing options
    // never loses them.
    se::enregistrer_reglages({{"usb_identifiant", "abc"}, {"usb_relatif", "Sauv"}});
    struct Cas {
        int intervalle, copies, intervalle_lu, copies_lu;
    };
    // The interval has a minimum of 1 and the copy count a minimum of 2. There is no cap at 365 as
    // for Google Drive: 500 stays 500.
    for (const Cas c : {Cas{0, 1, 1, 2}, Cas{-4, 500, 1, 500}, Cas{30, 2, 30, 2}}) {
        const se::Reglages r = se::definir_options(true, c.intervalle, c.copies);
        EXPECT_EQ(r.value("usb_intervalle_jours").toInt(), c.intervalle_lu);
        EXPECT_EQ(se::charger_reglages().value("usb_nb_copies").toInt(), c.copies_lu);
    }
    // With only the first argument given, the interval of 30 left by the last pass of the loop
    // must survive.
    se::definir_options(false);
    const se::Reglages r = se::charger_reglages();
    EXPECT_FALSE(r.value("usb_actif").toBool());
    EXPECT_EQ(r.value("usb_intervalle_jours").toInt(), 30);
    EXPECT_EQ(r.value("usb_identifiant").toString(), "abc");
    EXPECT_EQ(r.value("usb_relatif").toString(), "Sauv");
}

TEST_F(CopieCle, EnregistrementImpossibleLaisseLeFichier)
{
    se::definir_options(true, 3);
    const QByteArray avant = lire(se::_fichier_reglages());
    // Un dossier à la place du fichier temporaire empêche son écriture.
    QDir().mkpath(chemin_donnees("reglages.json.tmp"));
    // The temporary file is written before the real one is replaced, so a failure at that step
    // throws and leaves the earlier settings, with the interval of 3, untouched.
    EXPECT_THROW(se::definir_options(false, 9), std::filesystem::filesystem_error);
    EXPECT_EQ(lire(se::_fichier_reglages()), avant);
}

TEST_F(CopieCle, DeuxFilsQuiChangentLeFichierNePerdentRien)
{
    // Both threads change different keys of the same file. Each change reads the whole file and
    // writes it all back, so without mutual exclusion one thread could put back an old value of
    // the other's key.
    std::thread fenetre([] {
        for (int i = 1; i <= 200; ++i)
            se::definir_options(true, i);
    });
    std::thread copie([] {
        const QDateTime debut(QDate(2026, 1, 1), QTime(8, 0));
        for (int i = 1; i <= 200; ++i)
            se::_noter_copie(debut.addSecs(i), QStringLiteral("/media/cle%1").arg(i));
    });
    fenetre.join();
    copie.join();
    const se::Reglages r = se::charger_reglages();
    // Both final values come from the last pass of each loop: interval 200, and 08:00:00 plus 200
    // seconds, which is 08:03:20.
    EXPECT_EQ(r.value("usb_intervalle_jours").toInt(), 200);
    EXPECT_EQ(r.value("usb_derniere_copie").toString(), "2026-01-01T08:03:20");
    EXPECT_EQ(r.value("usb_dernier_chemin").toString(), "/media/cle200");
}

TEST_F(CopieCle, EtatEtTextes)
{
    const QDate ce_jour(2026, 3, 10);
    // jours stays empty when there is no readable date of a last copy, and barre is empty when the
    // status bar has nothing to show.
    struct Cas {
        const char* nom;
        se::Reglages reglages;
        bool due;
        std::optional<int> jours;
        QString phrase;
        QString niveau;
        QString barre;
    };
    // Being active with an identifier is enough to count as configured; keys left out take their
    // defaults when the file is loaded, among them the interval of 7.
    const se::Reglages prete{{"usb_actif", true}, {"usb_identifiant", "id"}};
    // The settings are taken by value, so prete itself stays unchanged from one case to the next.
    auto avec = [&](se::Reglages r, const QString& derniere, int intervalle) {
        r.insert("usb_derniere_copie", derniere);
        r.insert("usb_intervalle_jours", intervalle);
        return r;
    };
    // A copy is due once the days passed reach the interval: 7 of 7 and 1 of 1 are due, 3 of 7 is
    // not. An unreadable date counts as no copy at all. A date in the future gives -2 days, which
    // is not due and is worded as today. An interval that is not a number falls back to 7, so 6
    // days are not yet due.
    const QList<Cas> cas = {
        {"sans identifiant", {{"usb_actif", true}}, false, {},
         "Copie sur clé USB non configurée : Outils > Paramètres.", "info", ""},
        {"jamais copiée", prete, true, {},
         "⚠ Aucune copie sur clé n'a encore été faite. Branchez la clé (Fichier > Copier maintenant sur la clé).",
         "alerte", "⚠ Aucune copie sur clé"},
        {"illisible", avec(prete, "n'importe quoi", 7), true, {},
         "⚠ Aucune copie sur clé n'a encore été faite. Branchez la clé (Fichier > Copier maintenant sur la clé).",
         "alerte", "⚠ Aucune copie sur clé"},
        {"sept jours", avec(prete, "2026-03-03T09:05:00", 7), true, 7,
         "⚠ Aucune copie sur clé depuis 7 jours (dernière : 03/03/2026 à 09:05). Branchez la clé : la copie se "
         "fera toute seule.",
         "alerte", "⚠ Copie sur clé en retard (7 j)"},
        {"hier", avec(prete, "2026-03-09T18:30:00", 1), true, 1,
         "⚠ Aucune copie sur clé depuis hier (dernière : 09/03/2026 à 18:30). Branchez la clé : la copie se fera "
         "toute seule.",
         "alerte", "⚠ Copie sur clé en retard (1 j)"},
        {"date seule", avec(prete, "2026-03-07", 7), false, 3,
         "Dernière copie sur clé : il y a 3 jours, 07/03/2026 à 00:00.", "ok", ""},
        {"aujourd'hui", avec(prete, "2026-03-10T08:15:42", 7), false, 0,
         "Dernière copie sur clé : aujourd'hui, 10/03/2026 à 08:15.", "ok", ""},
        {"horloge reculée", avec(prete, "2026-03-12T08:00:00", 7), false, -2,
         "Dernière copie sur clé : aujourd'hui, 12/03/2026 à 08:00.", "ok", ""},
        {"intervalle écrit à la main",
         {{"usb_actif", true}, {"usb_identifiant", "id"}, {"usb_derniere_copie", "2026-03-04T08:00:00"},
          {"usb_intervalle_jours", "sept"}},
         false, 6, "Dernière copie sur clé : il y a 6 jours, 04/03/2026 à 08:00.", "ok", ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Each case goes through the settings file rather than straight into a state, so reading
        // back odd values is tested too.
        se::enregistrer_reglages(c.reglages);
        const se::EtatCopie e = se::etat(ce_jour);
        EXPECT_EQ(e.due, c.due);
        EXPECT_EQ(e.jours, c.jours);
        const auto [phrase, niveau] = se::message_etat(e);
        EXPECT_EQ(phrase, c.phrase);
        EXPECT_EQ(niveau, c.niveau);
        EXPECT_EQ(se::message_barre(e), c.barre);
    }
}

TEST_F(CopieCle, CleRetrouveeParSonRepere)
{
    const QString r1 = dossier("R1");
    const QString r2 = dossier("R2");
    const QString r3 = dossier("R3");
    se::_definir_racines_de_test(QStringList{r1, r2});
    // The folder does not exist yet and configurer creates it. Its path is stored relative to the
    // root that holds it, which lets the same folder be looked for under another mount point.
    const se::Reglages r = se::configurer(r1 + "/Sauvegardes/Tavu");
    EXPECT_EQ(r.value("usb_relatif").toString(), "Sauvegardes/Tavu");
    EXPECT_EQ(r.value("usb_dernier_chemin").toString(), r1 + "/Sauvegardes/Tavu");
    EXPECT_EQ(se::trouver_dossier_cle(), r1 + "/Sauvegardes/Tavu");

    // La clé change de point de montage : R1 a disparu, elle est sous R2.
    const QString repere = lire(r1 + "/Sauvegardes/Tavu/.ferolan_sauvegardes");
    QDir(r1).removeRecursively();
    QDir().mkpath(r3 + "/Sauvegardes/Tavu");
    // R3 is searched first and has the same relative folder, but its marker carries another
    // identifier. It must be passed over in favour of R2, which received the original marker.
    ecrire(r3 + "/Sauvegardes/Tavu/.ferolan_sauvegardes", R"({"identifiant": "autre"})");
    ecrire(r2 + "/Sauvegardes/Tavu/.ferolan_sauvegardes", repere.toUtf8());
    se::_definir_racines_de_test(QStringList{r3, r2});
    EXPECT_EQ(se::trouver_dossier_cle(), r2 + "/Sauvegardes/Tavu");

    // The folder still exists at the right place; an unreadable marker or a foreign identifier is
    // enough to reject it.
    for (const QByteArray& contenu : {QByteArray("pas du json"), QByteArray(R"({"identifiant": "autre"})")}) {
        ecrire(r2 + "/Sauvegardes/Tavu/.ferolan_sauvegardes", contenu);
        EXPECT_EQ(se::trouver_dossier_cle(), std::nullopt);
    }
    QFile::remove(r2 + "/Sauvegardes/Tavu/.ferolan_sauvegardes");
    EXPECT_EQ(se::trouver_dossier_cle(), std::nullopt);
}

TEST_F(CopieCle, DossierALaRacineEtSansIdentifiant)
{
    const QString r1 = dossier("R1");
    const QString r2 = dossier("R2");
    // Both roots contain R1, and "/" comes first in the list. The deeper one must win: with "/"
    // the relative path would be the whole path instead of an empty string.
    se::_definir_racines_de_test(QStringList{"/", r1});
    EXPECT_EQ(se::trouver_dossier_cle(), std::nullopt);
    const se::Reglages r = se::configurer(r1 + "/");
    EXPECT_EQ(r.value("usb_relatif").toString(), "");
    // With an empty relative path the marker sits at the root of the key, so the root itself, here
    // R2, is the folder found.
    QFile::copy(r1 + "/.ferolan_sauvegardes", r2 + "/.ferolan_sauvegardes");
    QDir(r1).removeRecursively();
    se::_definir_racines_de_test(QStringList{r2});
    EXPECT_EQ(se::trouver_dossier_cle(), r2);
}

TEST_F(CopieCle, ConfigurerGardeOuRefaitLIdentifiant)
{
    // With no root listed, configurer must still accept a folder that belongs to none of them.
    se::_definir_racines_de_test(QStringList{});
    se::enregistrer_reglages({{"usb_derniere_copie", "2026-01-02T10:00:00"}, {"usb_intervalle_jours", 3},
                              {"usb_nb_copies", 5}});
    const QString gardee = dossier("gardee");
    // A readable marker keeps its identifier, so a key already in use stays the same key. The file
    // is still rewritten, as the spaces after the colons and the comma show.
    ecrire(gardee + "/.ferolan_sauvegardes", R"({"application":"Ferolan","identifiant":"0123abcd"})");
    se::Reglages r = se::configurer(gardee);
    EXPECT_EQ(r.value("usb_identifiant").toString(), "0123abcd");
    EXPECT_EQ(lire(gardee + "/.ferolan_sauvegardes"), R"({"application": "Ferolan", "identifiant": "0123abcd"})");
    EXPECT_TRUE(r.value("usb_actif").toBool());
    EXPECT_EQ(r.value("usb_derniere_copie").toString(), "2026-01-02T10:00:00");
    EXPECT_EQ(r.value("usb_intervalle_jours").toInt(), 3);
    EXPECT_EQ(r.value("usb_nb_copies").toInt(), 5);

    const QString neuve = dossier("neuve");
    // An unreadable marker cannot be reused: a new identifier of 32 lowercase hexadecimal digits
    // is made and written over it.
    ecrire(neuve + "/.ferolan_sauvegardes", "abîmé");
    r = se::configurer(neuve);
    const QString id = r.value("usb_identifiant").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_TRUE(se::_repere_valide(neuve, id));
    // Identifiers are compared with case taken into account.
    EXPECT_FALSE(se::_repere_valide(neuve, id.toUpper()));

    // Dossier impossible à créer (sous un fichier) : erreur, réglages intacts.
    const QByteArray avant = lire(se::_fichier_reglages());
    ecrire(dossier("x") + "/fichier", "x");
    EXPECT_THROW(se::configurer(dossier("x") + "/fichier/cle"), std::filesystem::filesystem_error);
    EXPECT_EQ(lire(se::_fichier_reglages()), avant);
}

TEST_F(CopieCle, MemeVolumeQueLesDonnees)
{
    // The path does not exist yet, so the answer has to come from a parent folder that does.
    EXPECT_TRUE(se::meme_disque_que_les_donnees(tests::racine_temporaire() + "/pas/encore/cree"));
    // /proc is a file system of its own, so it never shares a volume with the data.
    EXPECT_FALSE(se::meme_disque_que_les_donnees("/proc/tavu_inexistant/x"));
}

TEST(RacinesMontees, DisquesLocauxSeulement)
{
    // After the lone dash come the file system type and the source. The nfs4 line has an extra
    // field before the dash, so the dash must be searched for and not expected at a fixed
    // position. The /etc/hosts line mounts a subfolder of a disk rather than its root, and is left
    // out. \040 stands for a space in a mount point.
    const QByteArray mountinfo =
        "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "23 22 0:5 / /proc rw - proc proc rw\n"
        "30 22 8:17 / /media/bob/CLE\\040USB rw - vfat /dev/sdb1 rw\n"
        "31 22 8:3 / /home rw - ext4 /dev/sda3 rw\n"
        "32 22 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
        "33 22 11:0 / /media/cdrom rw - iso9660 /dev/sr0 ro\n"
        "34 22 0:40 / /mnt/partage rw - cifs //serveur/partage rw\n"
        "35 22 0:41 / /mnt/nfs rw shared:5 - nfs4 serveur:/export rw\n"
        "36 22 8:2 /var/lib/x /etc/hosts rw - ext4 /dev/sda2 rw\n"
        "37 22 0:30 / /run rw - tmpfs tmpfs rw\n"
        "38 22 1:0 / /mnt/ram rw - ext2 /dev/ram0 rw\n"
        "39 22 8:33 / /mnt/fantome rw - ext4 /dev/sdz1 rw\n"
        "ligne abîmée\n";
    // Replaces the check on the disk itself: every name is accepted except sdz1, which removes
    // /mnt/fantome although its line is well formed.
    const auto disque = [](const QString& nom) { return nom != "sdz1"; };
    // The result is sorted and does not follow the table, where /home comes after the key.
    EXPECT_EQ(app::sauvegarde_externe::interne::racines_montees(mountinfo, disque),
              QStringList({"/", "/home", "/media/bob/CLE USB"}));
}

}  // namespace

// Sauvegardes du jour et de fermeture : écrites une fois par jour ou à chaque
// fermeture, rotation, rien sur un poste vide, copies dues à la fermeture.
#include "sauvegarde_commune.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "support/donnees_test.h"
#include "support/ecriture_test.h"
#include "support/enfant_test.h"
#include "taches_fond.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace sc = sauvegarde_commune;
namespace se = app::sauvegarde_externe;
namespace sd = app::sauvegarde_drive;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folder first, because the backup folder may not exist yet when a test plants
// an archive. It returns void because ASSERT_TRUE needs that; the file is closed when f goes out
// of scope.
void ecrire(const QString& chemin, const QByteArray& contenu)
{
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenu);
}

// Rebuilt from the local date at each call. The yyyy-MM-dd form makes name order equal date order,
// which the rotation checks depend on.
QString du_jour()
{
    return QDir(sc::dossier()).filePath("tavu_auto_" + QDate::currentDate().toString("yyyy-MM-dd") + ".zip");
}

QString trace() { return tests::dossier_programdata() + "/Tavu/tavu_trace.log"; }

// Base of the tests below: the client database is reopened before each one, and the copy overrides
// are undone afterwards. Tasks started with the _en_fond functions are checked right after the
// call, without waiting, so these tests count on them having finished by then.
class SauvegardesAuto : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        QDir().mkpath(tests::dossier_programdata() + "/Tavu");
    }
    void TearDown() override
    {
        // These overrides are set through free functions and not held by the fixture, so one left
        // in place would change the copies of the next test.
        se::_definir_racines_de_test(std::nullopt);
        se::_definir_place_libre_de_test(std::nullopt);
        se::_definir_crochet_de_test(nullptr);
        app::base_donnees::fermer();
    }
    // Copie sur clé due, refusée faute de place ; copie Google Drive due.
    void copies_dues()
    {
        const QString cle = tests::racine_temporaire() + "/CLE";
        se::_definir_racines_de_test(QStringList{cle});
        se::configurer(cle);
        // Zero free space makes the copy to the key end with the code cle_pleine, while the Google
        // Drive copy still succeeds. The two results can then be told apart.
        se::_definir_place_libre_de_test(0);
        drive = tests::racine_temporaire() + "/Mon Drive";
        sd::definir(true, drive);
    }
    QString drive;
};

TEST_F(SauvegardesAuto, RienASauvegarderSurUnPosteVide)
{
    EXPECT_EQ(sc::automatique(), std::nullopt);
    EXPECT_EQ(sc::fermeture(), std::nullopt);
    // The 2020 archive must survive the next call: with no data to save, nothing is written and
    // nothing old is removed either.
    ecrire(QDir(sc::dossier()).filePath("tavu_auto_2020-01-01.zip"), "ancienne");
    EXPECT_EQ(sc::automatique(1), std::nullopt);
    EXPECT_TRUE(QFile::exists(QDir(sc::dossier()).filePath("tavu_auto_2020-01-01.zip")));

    // Sans client mais avec le stock utilisé : les deux archives s'écrivent.
    tavustock::base_donnees::initialiser();
    ASSERT_TRUE(QFileInfo(tavustock::config::FICHIER_BASE()).isFile());
    EXPECT_EQ(sc::automatique(), du_jour());
    EXPECT_TRUE(sc::verifier(du_jour()).tavustock);
    EXPECT_TRUE(sc::fermeture().has_value());
    // TearDown closes the client database but not the stock one, so this test closes what it
    // opened.
    tavustock::base_donnees::fermer();
}

TEST_F(SauvegardesAuto, SansTableDesClientsRien)
{
    app::base_donnees::fermer();
    // The connection is closed before the file is removed, so the deletion does not meet an open
    // database. The daily backup must then return nothing instead of failing.
    QFile::remove(app::config::FICHIER_BASE());
    EXPECT_EQ(sc::automatique(), std::nullopt);
}

TEST_F(SauvegardesAuto, UneArchiveParJourEtTrenteGardees)
{
    app::depot::creer_client({{"nom", "Dupont"}});
    // Plants 31 archives, 2025-01-01 to 2025-01-31. With today's that makes 32, and 30 are kept,
    // so 01 and 02 go and 03 becomes the oldest.
    for (int i = 1; i <= 31; ++i)
        ecrire(QDir(sc::dossier()).filePath(QStringLiteral("tavu_auto_2025-01-%1.zip").arg(i, 2, 10, QChar('0'))), "x");
    // Has the tavu_ prefix but not tavu_auto_, so the rotation must neither count it nor delete
    // it.
    ecrire(QDir(sc::dossier()).filePath("tavu_autre.zip"), "x");
    EXPECT_EQ(sc::automatique(), du_jour());
    EXPECT_EQ(sc::verifier(du_jour()).clients, 1);
    QStringList restantes = QDir(sc::dossier()).entryList({"tavu_auto_*.zip"}, QDir::Files, QDir::Name);
    EXPECT_EQ(restantes.size(), 30);
    EXPECT_EQ(restantes.first(), "tavu_auto_2025-01-03.zip");
    EXPECT_TRUE(QFile::exists(QDir(sc::dossier()).filePath("tavu_autre.zip")));

    // Deuxième ouverture du jour : l'archive du matin reste, la rotation tourne.
    ecrire(du_jour(), "du matin");
    // Brings the count back to 31 with a date older than the rest. The second call must drop this
    // one even though it writes no archive.
    ecrire(QDir(sc::dossier()).filePath("tavu_auto_2024-12-31.zip"), "x");
    // The path is returned although the file already existed; the unchanged content below shows it
    // was not rewritten.
    EXPECT_EQ(sc::automatique(), du_jour());
    EXPECT_EQ(lire(du_jour()), "du matin");
    restantes = QDir(sc::dossier()).entryList({"tavu_auto_*.zip"}, QDir::Files, QDir::Name);
    EXPECT_EQ(restantes.size(), 30);
    EXPECT_FALSE(restantes.contains("tavu_auto_2024-12-31.zip"));
}

TEST_F(SauvegardesAuto, FermetureEnEchecGardeLAncienneEtCopieQuandMeme)
{
    app::depot::creer_client({{"nom", "Dupont"}});
    const QString archive = QDir(sc::dossier()).filePath("tavu_derniere_fermeture.zip");
    // The closing archive has a fixed name, so a later closing replaces it: the count read from
    // the same path goes from 1 to 2 clients.
    EXPECT_EQ(sc::fermeture(), archive);
    app::depot::creer_client({{"nom", "Martin"}});
    sc::fermeture_en_fond();
    EXPECT_EQ(sc::verifier(archive).clients, 2);

    const QByteArray avant = lire(archive);
    // A folder holding the temporary name cannot be opened as a file, so the failure comes before
    // the previous archive is touched.
    QDir().mkpath(archive + ".partiel");  // l'écriture de la nouvelle archive échoue
    copies_dues();
    sc::fermeture_en_fond();
    EXPECT_EQ(lire(archive), avant);
    const QString journal = QString::fromUtf8(lire(trace()));
    EXPECT_EQ(journal.count("sauvegarde de fermeture en echec : "), 1) << journal.toStdString();
    // Both copies left a result, which shows that the failed archive did not stop them from being
    // tried.
    EXPECT_EQ(se::prendre_resultat_auto()->code, "cle_pleine");
    EXPECT_TRUE(sd::prendre_resultat_auto()->ok);
}

TEST_F(SauvegardesAuto, ErreurDeLaCopieSurCleFinitLaTacheDeFermeture)
{
    app::depot::creer_client({{"nom", "Dupont"}});
    copies_dues();
    // Lifts the zero set by copies_dues; otherwise the copy would be refused for lack of space and
    // the hook might not be reached.
    se::_definir_place_libre_de_test(std::nullopt);
    se::_definir_crochet_de_test([](const QString& etape, const QString& chemin) {
        if (etape == "avant_comptage" && chemin.contains("CLE"))
            throw std::logic_error("imprévu");
    });
    sc::fermeture_en_fond();
    const QString journal = QString::fromUtf8(lire(trace()));
    // Unlike a full key, this exception is not turned into a copy result: it ends the whole task,
    // and the log names that task once.
    EXPECT_EQ(journal.count("tache « sauvegarde-fermeture » en echec"), 1) << journal.toStdString();
    // Google Drive comes after the key in the same task, so it was not reached: no result and no
    // file in its folder.
    EXPECT_EQ(sd::prendre_resultat_auto(), std::nullopt);
    EXPECT_TRUE(QDir(drive).entryList(QDir::Files).isEmpty());
}

TEST_F(SauvegardesAuto, CopiesEnFondSelonCeQuiEstDu)
{
    app::depot::creer_client({{"nom", "Dupont"}});
    // Nothing is configured yet, so no task starts and the call says so with false.
    EXPECT_FALSE(se::copier_si_necessaire_en_fond());

    // Clé due mais absente : la tâche part et ne rend rien.
    se::_definir_racines_de_test(QStringList{});
    se::configurer(tests::racine_temporaire() + "/CLE");
    QDir(tests::racine_temporaire() + "/CLE").removeRecursively();
    EXPECT_TRUE(se::copier_si_necessaire_en_fond());
    EXPECT_EQ(se::prendre_resultat_auto(), std::nullopt);

    // Les deux dues : la clé d'abord, puis Google Drive, chacune rendue une fois.
    copies_dues();
    EXPECT_TRUE(se::copier_si_necessaire_en_fond());
    EXPECT_EQ(se::prendre_resultat_auto()->code, "cle_pleine");
    // Taking a result also clears it, so a second read finds nothing and the same outcome is not
    // announced twice.
    EXPECT_EQ(se::prendre_resultat_auto(), std::nullopt);
    EXPECT_TRUE(sd::prendre_resultat_auto()->ok);
    EXPECT_EQ(sd::prendre_resultat_auto(), std::nullopt);
}

// Écriture laissée en attente sur la connexion du fil graphique, puis
// sauvegarde du jour par une tâche sur son propre fil.
TAVU_SCENARIO_ENFANT(sauvegarde_du_jour_prend_l_ecriture_en_attente)
{
    app::base_donnees::initialiser();
    // The insert stays pending on this thread's connection. If the task's own connection did not
    // get to see it, the archive would hold 0 clients.
    tests::en_attente(app::base_donnees::connexion(),
                      "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Dupont', '2026-01-01', '2026-01-01')");
    sc::automatique_en_fond();
    taches_fond::attendre(60);
    std::printf("synchrone=%d\nclients=%lld\n", int(taches_fond::SYNCHRONE()),
                static_cast<long long>(sc::verifier(du_jour()).clients));
    // The parent reads these two lines from the child's output, so they are pushed out before the
    // scenario ends.
    std::fflush(stdout);
    return 0;
}

TEST_F(SauvegardesAuto, EcritureEnAttenteDansLArchiveDuJour)
{
    app::base_donnees::fermer();
    // The variable is taken out of the environment the child inherits, and comes back when this
    // object is destroyed.
    const tests::VariableTemporaire sans_ecran("QT_QPA_PLATFORM", std::nullopt);
    const tests::ResultatEnfant enfant = tests::lancer_enfant("sauvegarde_du_jour_prend_l_ecriture_en_attente");
    ASSERT_TRUE(enfant.fini);
    ASSERT_EQ(enfant.code, 0) << enfant.erreurs.toStdString();
    // Proves the backup ran on another thread; run synchronously, the scenario would not test two
    // connections. The line break in the next check keeps clients=10 from passing for clients=1.
    EXPECT_TRUE(enfant.sortie.contains("synchrone=0\n")) << enfant.sortie.constData();
    EXPECT_TRUE(enfant.sortie.contains("clients=1\n")) << enfant.sortie.constData();
}

}  // namespace

// Archive commune des deux bases : écriture, liste et vérification.
#include "sauvegarde_commune.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "support/donnees_test.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "support/ecriture_test.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace sc = sauvegarde_commune;
using commun::sqlite::Connexion;

namespace {

struct Membre {
    QString nom;
    QByteArray octets;
};

// Gives the same empty array for an unreadable file and an empty one, so a comparison with known
// non-empty bytes also proves the file exists.
QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must return void because ASSERT_TRUE leaves the function with a bare return. A failed assertion
// marks the test as failed but goes back to the caller, which carries on.
void ecrire(const QString& chemin, const QByteArray& octets)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(octets);
}

// Members are stored in list order, duplicates and odd names included, which lets the tests build
// archives that sc::creer() would not produce.
void ecrire_zip(const QString& chemin, const QList<Membre>& membres)
{
    QuaZip zip(chemin);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const Membre& m : membres) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(m.nom)));
        f.write(m.octets);
        // A zip takes one member at a time, so each is closed before the next is opened.
        f.close();
    }
    // Closing writes the central directory at the end of the file; without it no reader could list
    // the members.
    zip.close();
}

// Keeps the order of the archive's directory, which the tests compare as well as the names. An
// archive that cannot be opened gives an empty list.
QList<QuaZipFileInfo64> membres_de(const QString& chemin)
{
    QuaZip zip(chemin);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    return zip.getFileInfoList64();
}

// Returns the decompressed bytes, or an empty array when the archive cannot be opened or has no
// member of that name.
QByteArray membre(const QString& archive, const QString& nom)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(nom))
        return {};
    QuaZipFile f(&zip);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Fichiers et dossiers d'un dossier, cachés compris.
QStringList entrees(const QString& dossier)
{
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test starts with a fresh client base and no stock base at all: SetUp() creates only the
// first, and the second appears when a test calls remplir_stock() or builds one by hand. Tests
// that need an unused stock module rely on this.
class SauvegardeCommune : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // Connections are closed before their folders are removed, otherwise a connection left
        // open would keep pointing at a deleted file.
        fermer();
        QDir(donnees_client()).removeRecursively();
        QDir(donnees_stock()).removeRecursively();
        app::base_donnees::initialiser();
    }
    void TearDown() override { fermer(); }

    static void fermer()
    {
        app::base_donnees::fermer();
        tavustock::base_donnees::fermer();
    }

    static QString chemin(const QString& nom) { return tests::racine_temporaire() + "/" + nom; }

    // Leaves its inserts uncommitted on purpose, so the tests that archive straight afterwards
    // also check that pending rows reach the copy. clients must be at least 1 when operations is
    // not 0, since it serves as a divisor.
    static void remplir_client(int clients, int operations)
    {
        Connexion& c = app::base_donnees::connexion();
        for (int i = 1; i <= clients; ++i)
            tests::ecrire(c, "INSERT INTO clients (nom, cree_le, modifie_le) VALUES (?, 'x', 'x')", {QString("Client %1").arg(i)});
        // Spreads the operations over the clients in turn, counting on ids that start at 1 in a
        // fresh base: 3 clients and 7 operations give client ids 1, 2, 3, 1, 2, 3, 1.
        for (int i = 0; i < operations; ++i)
            tests::ecrire(c, "INSERT INTO operations (client_id, type_operation, cree_le, modifie_le) VALUES (?, 'Livraison', "
                       "'x', 'x')",
                       {i % clients + 1});
        // Laissé en attente : l'archive valide ce que ce fil a écrit.
    }

    // Creates the stock base, then fills it. Movements all point to article 1 and depot 1, so
    // articles must be at least 1 when there are movements.
    static void remplir_stock(int articles, int mouvements, int supprimes)
    {
        tavustock::base_donnees::initialiser();
        Connexion& s = tavustock::base_donnees::connexion();
        tests::ecrire(s, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('Central', 'x', 'x')");
        for (int i = 1; i <= articles; ++i)
            tests::ecrire(s, "INSERT INTO articles (nom, cree_le, modifie_le) VALUES (?, 'x', 'x')", {QString("Tissu %1").arg(i)});
        // The first movements carry a deletion date and the rest a null string: with 5 movements
        // and 2 deleted, rows 0 and 1 are dated, rows 2 to 4 are not.
        for (int i = 0; i < mouvements; ++i)
            tests::ecrire(s, "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, cree_le, "
                       "supprime_le) VALUES ('2026-01-02', 1, 1, 'Entrée', 3, 'x', ?)",
                       {i < supprimes ? QString("2026-01-03T10:00:00") : QString()});
        s.valider();
    }

    // Turns the outcome into text so that a file accepted by mistake shows up as "accepté" in the
    // comparison. Any other exception type is not caught and fails the test.
    static QString message_refus(const QString& fichier)
    {
        try {
            sc::verifier(fichier);
        } catch (const sc::SauvegardeInvalide& e) {
            return e.message();
        }
        return "accepté";
    }
};

TEST_F(SauvegardeCommune, ArchiveDesDeuxBasesAvecSonResume)
{
    remplir_client(3, 7);
    // Two of the five movements are marked as deleted, yet the summary below expects 5: the count
    // includes deleted rows.
    remplir_stock(4, 5, 2);
    // With its folder gone, sc::creer() called without a destination has to create it again.
    QDir(sc::dossier()).removeRecursively();
    const QDateTime avant = QDateTime::currentDateTime();

    const QString archive = sc::creer();
    EXPECT_EQ(QFileInfo(archive).absolutePath(), QFileInfo(app::config::DOSSIER_SAUVEGARDES()).absoluteFilePath());
    const QRegularExpression nom(R"(^tavu_(\d{4}-\d\d-\d\d_\d\dh\d{4})\.zip$)");
    const auto correspondance = nom.match(QFileInfo(archive).fileName());
    ASSERT_TRUE(correspondance.hasMatch()) << archive.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive + ".partiel"));

    QStringList noms;
    for (const QuaZipFileInfo64& info : membres_de(archive)) {
        noms.append(info.name);
        EXPECT_EQ(info.method, Z_DEFLATED) << info.name.toStdString();
    }
    EXPECT_EQ(noms, QStringList({"contenu.json", "ferolan.db", "tavustock.db"}));

    // The date in the summary must be the one in the file name, to the second: 2026-01-02_10h0530
    // becomes 2026-01-02T10:05:30.
    const QString date = QDateTime::fromString(correspondance.captured(1), "yyyy-MM-dd_HH'h'mmss")
                             .toString("yyyy-MM-ddTHH:mm:ss");
    // Both sides are fixed-width text from year down to second, so comparing strings compares
    // times. Dropping the milliseconds of the start time keeps an archive made within the same
    // second valid.
    EXPECT_GE(date, avant.toString("yyyy-MM-ddTHH:mm:ss"));
    // Compares the whole text, so key order, the two-space indent and the lack of a final newline
    // are part of the expected format.
    EXPECT_EQ(QString::fromUtf8(membre(archive, "contenu.json")),
              QString("{\n"
                      "  \"logiciel\": \"Tavu\",\n"
                      "  \"version\": \"%1\",\n"
                      "  \"date\": \"%2\",\n"
                      "  \"clients\": 3,\n"
                      "  \"operations\": 7,\n"
                      "  \"articles\": 4,\n"
                      "  \"mouvements\": 5,\n"
                      "  \"tavustock\": true\n"
                      "}")
                  .arg(app::config::VERSION, date));

    for (const char* base : {"ferolan.db", "tavustock.db"}) {
        SCOPED_TRACE(base);
        const QString copie = chemin(base);
        ecrire(copie, membre(archive, base));
        Connexion c(copie, Connexion::Mode::LectureSeule);
        // A copy in "delete" mode stands alone in one file and needs no write-ahead log beside it,
        // which matters since the archive carries just the .db file.
        EXPECT_EQ(c.valeur("PRAGMA journal_mode").toString(), "delete");
        EXPECT_EQ(c.valeur("PRAGMA integrity_check").toString(), "ok");
    }
    EXPECT_TRUE(QDir(tests::dossier_tmp()).entryList({"tavu_*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    const sc::Verification v = sc::verifier(archive);
    EXPECT_EQ(v.clients, 3);
    EXPECT_EQ(v.operations, 7);
    // This version is the schema number of the client base, whereas "version" in contenu.json is
    // the application's.
    EXPECT_EQ(v.version, app::base_donnees::VERSION_SCHEMA);
    EXPECT_TRUE(v.tavustock);
    EXPECT_FALSE(v.ancien_format);
    EXPECT_EQ(v.date, date);
    EXPECT_EQ(v.articles, 4);
    EXPECT_EQ(v.mouvements, 5);
    EXPECT_TRUE(QDir(tests::dossier_tmp()).entryList({"tavu_*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(SauvegardeCommune, SansBaseDeStockDeuxMembres)
{
    remplir_client(1, 0);
    ASSERT_FALSE(sc::_stock_utilise());
    // Neither a nor b has been made by this test: creating missing parent folders is up to
    // sc::creer().
    const QString archive = sc::creer(chemin("a/b/sans_stock.zip"));
    EXPECT_EQ(archive, chemin("a/b/sans_stock.zip"));
    QStringList noms;
    for (const QuaZipFileInfo64& info : membres_de(archive))
        noms.append(info.name);
    EXPECT_EQ(noms, QStringList({"contenu.json", "ferolan.db"}));
    const QString resume = QString::fromUtf8(membre(archive, "contenu.json"));
    // Without a stock base the two stock counts are left out rather than written as 0, and
    // verification returns them as empty optionals.
    EXPECT_TRUE(resume.endsWith("  \"operations\": 0,\n  \"tavustock\": false\n}")) << resume.toStdString();
    EXPECT_FALSE(resume.contains("articles") || resume.contains("mouvements"));

    const sc::Verification v = sc::verifier(archive);
    EXPECT_FALSE(v.tavustock);
    EXPECT_FALSE(v.articles.has_value());
    EXPECT_FALSE(v.mouvements.has_value());
    // Neither creating nor verifying the archive may bring a stock base into being as a side
    // effect.
    EXPECT_FALSE(QFileInfo::exists(tavustock::config::FICHIER_BASE()));
}

TEST_F(SauvegardeCommune, UneArchiveDeMemeNomEstRemplacee)
{
    remplir_client(1, 0);
    const QString destination = chemin("meme.zip");
    sc::creer(destination);
    // The extra client makes the two archives differ, so the count of 2 proves the second one took
    // the place of the first.
    tests::ecrire(app::base_donnees::connexion(), "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Autre', 'x', 'x')");
    sc::creer(destination);
    EXPECT_EQ(sc::verifier(destination).clients, 2);
    // The filter matches on part of the name, so a leftover meme.zip.partiel would appear here
    // too.
    EXPECT_EQ(entrees(tests::racine_temporaire()).filter("meme.zip"), QStringList({"meme.zip"}));
}

TEST_F(SauvegardeCommune, UnEchecRemonteEtLaisseLAncienneArchive)
{
    const QString destination = chemin("ancienne.zip");
    ecrire(destination, "ancienne archive");

    // Le nom « .partiel » est pris par un dossier : l'archive ne peut s'écrire.
    QDir().mkpath(destination + ".partiel");
    EXPECT_THROW(sc::creer(destination), commun::ErreurFichier);
    EXPECT_EQ(lire(destination), "ancienne archive");
    // Removed so that the next failure can come from the database alone, and so that the later
    // check on ".partiel" means something.
    QDir(destination + ".partiel").removeRecursively();

    // La copie de la base client échoue : son fichier n'est pas une base.
    fermer();
    ecrire(app::config::FICHIER_BASE(), QByteArray(4096, 'x'));
    EXPECT_THROW(sc::creer(destination), commun::sqlite::ErreurSqlite);
    EXPECT_EQ(lire(destination), "ancienne archive");
    EXPECT_FALSE(QFileInfo::exists(destination + ".partiel"));

    // Le dossier de destination ne peut être créé (un fichier porte son nom).
    EXPECT_THROW(sc::creer(destination + "/dessous.zip"), commun::ErreurFichier);
    // Checked once after the three failures, so a working folder left behind by any of them is
    // caught.
    EXPECT_TRUE(QDir(tests::dossier_tmp()).entryList({"tavu_sauvegarde_*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(SauvegardeCommune, UnComptageEnEchecDonneZeroEtLArchiveSEcritQuandMeme)
{
    remplir_client(2, 0);
    Connexion& c = app::base_donnees::connexion();
    c.valider();
    c.executer("DROP TABLE operations");
    // Base de stock réduite à ses articles.
    {
        QDir().mkpath(tavustock::config::DOSSIER_DONNEES());
        // The connection lives in its own block so that it is closed before the archive is made.
        Connexion stock(tavustock::config::FICHIER_BASE());
        stock.executer("CREATE TABLE articles (nom TEXT)");
        tests::ecrire(stock, "INSERT INTO articles VALUES ('Tissu')");
        stock.valider();
    }
    const QString archive = sc::creer(chemin("incomplete.zip"));
    const QString resume = QString::fromUtf8(membre(archive, "contenu.json"));
    // A table that cannot be counted keeps its key with 0, unlike a missing stock base, whose keys
    // disappear.
    EXPECT_TRUE(resume.contains("\"clients\": 2,\n  \"operations\": 0,\n  \"articles\": 1,\n  \"mouvements\": 0,"))
        << resume.toStdString();
    // Writing is lenient but verifying is not: the same archive is refused for lack of the
    // operations table.
    EXPECT_EQ(message_refus(archive), "TavuClient : Ce fichier ne contient pas les tables clients et operations.");

    // A failing query yields 0 without stopping those after it, and results keep the order of the
    // requests: 2, 0, 2.
    const auto nombres = sc::_compter(app::config::FICHIER_BASE(), {{"clients", "SELECT COUNT(*) FROM clients"},
                                                                    {"absente", "SELECT COUNT(*) FROM absente"},
                                                                    {"deux", "SELECT 2"}});
    EXPECT_EQ(nombres.cles(), QStringList({"clients", "absente", "deux"}));
    EXPECT_EQ(nombres.valeurs(), QList<qint64>({2, 0, 2}));
}

TEST_F(SauvegardeCommune, VerificationRefuseOuAccepteChaqueSorteDeFichier)
{
    remplir_client(2, 3);
    remplir_stock(1, 2, 0);
    const QString bonne = sc::creer(chemin("bonne.zip"));
    const QByteArray client = membre(bonne, "ferolan.db");
    const QByteArray stock = membre(bonne, "tavustock.db");
    const QByteArray resume = membre(bonne, "contenu.json");

    QDir().mkpath(chemin("dossier.zip"));
    ecrire(chemin("pas_un_zip.zip"), QByteArray(2000, 'z'));
    // The central directory sits at the end of a zip, so keeping the first half loses it and the
    // archive cannot even be opened.
    ecrire(chemin("tronquee.zip"), lire(bonne).left(lire(bonne).size() / 2));
    ecrire_zip(chemin("stock_seul.zip"), {{"contenu.json", resume}, {"tavustock.db", stock}});
    QByteArray texte;
    // Gives 2500 bytes, well beyond the 100-byte SQLite header, so the refusal is due to the
    // content and not to a short file.
    for (int i = 0; i < 100; ++i)
        texte += "Ceci n'est pas une base.\n";
    ecrire_zip(chemin("client_texte.zip"), {{"ferolan.db", texte}});
    ecrire_zip(chemin("stock_abime.zip"), {{"ferolan.db", client}, {"tavustock.db", texte}});
    {
        ecrire(chemin("sans_operations.db"), client);
        Connexion c(chemin("sans_operations.db"));
        c.executer("DROP TABLE operations");
    }
    ecrire_zip(chemin("sans_operations.zip"), {{"ferolan.db", lire(chemin("sans_operations.db"))}});
    ecrire(chemin("texte.db"), texte);
    // Un octet changé dans les données du membre : somme de contrôle fausse.
    ecrire_zip(chemin("somme_fausse.zip"), {{"ferolan.db", client}});
    QByteArray abimee = lire(chemin("somme_fausse.zip"));
    // Skips the 30 fixed bytes of the local header and the 10 of the name "ferolan.db", then goes
    // 200 bytes into the compressed data: offset 240. The directory stays intact, so the damage
    // shows only when the member is read.
    abimee[30 + 10 + 200] = char(abimee[30 + 10 + 200] ^ 0x55);
    ecrire(chemin("somme_fausse.zip"), abimee);

    // Faults inside an archive name the base concerned as a prefix; a bare .db file gets the same
    // message without it.
    const struct {
        const char* fichier;
        QString message;
    } refus[] = {
        {"absente.zip", "Le fichier n'existe pas."},
        {"dossier.zip", "Le fichier n'existe pas."},
        {"pas_un_zip.zip", "Fichier endommagé ou incomplet (zip illisible)."},
        {"tronquee.zip", "Fichier endommagé ou incomplet (zip illisible)."},
        {"somme_fausse.zip", "Fichier endommagé ou incomplet (zip illisible)."},
        {"stock_seul.zip", "Ce fichier n'est pas une sauvegarde Tavu (base TavuClient absente)."},
        {"client_texte.zip", "TavuClient : Ce fichier n'est pas une base SQLite."},
        {"sans_operations.zip", "TavuClient : Ce fichier ne contient pas les tables clients et operations."},
        {"stock_abime.zip", "TavuStock : Ce fichier n'est pas une base SQLite."},
        {"texte.db", "Ce fichier n'est pas une base SQLite."},
        {"sans_operations.db", "Ce fichier ne contient pas les tables clients et operations."},
    };
    for (const auto& r : refus)
        EXPECT_EQ(message_refus(chemin(r.fichier)), r.message) << r.fichier;

    // Ancienne sauvegarde de la seule base client, extension en capitales.
    ecrire(chemin("ANCIENNE.DB"), client);
    const sc::Verification ancienne = sc::verifier(chemin("ANCIENNE.DB"));
    EXPECT_TRUE(ancienne.ancien_format);
    EXPECT_FALSE(ancienne.tavustock);
    EXPECT_EQ(ancienne.date, "");
    EXPECT_EQ(ancienne.clients, 2);
    EXPECT_EQ(ancienne.operations, 3);

    // Sans résumé, ou avec un résumé illisible : acceptée, sans date ni mouvements.
    ecrire_zip(chemin("sans_resume.zip"), {{"ferolan.db", client}, {"tavustock.db", stock}});
    // The bytes ff fe are not valid UTF-8, so the whole summary is dropped, including its readable
    // movement count of 4.
    ecrire_zip(chemin("resume_illisible.zip"),
               {{"contenu.json", "{\"date\": \"\xff\xfe\", \"mouvements\": 4}"}, {"ferolan.db", client}, {"tavustock.db", stock}});
    for (const char* fichier : {"sans_resume.zip", "resume_illisible.zip"}) {
        SCOPED_TRACE(fichier);
        const sc::Verification v = sc::verifier(chemin(fichier));
        EXPECT_EQ(v.date, "");
        EXPECT_TRUE(v.tavustock);
        // The article count is still known without a summary because it comes from the stock base
        // itself. The movement count stays empty even though that base holds 2.
        EXPECT_EQ(v.articles, 1);
        EXPECT_FALSE(v.mouvements.has_value());
        EXPECT_FALSE(v.ancien_format);
    }
    EXPECT_TRUE(QDir(tests::dossier_tmp()).entryList({"tavu_*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(SauvegardeCommune, VerifierNeTouchePasAuxBasesVivantes)
{
    remplir_client(1, 1);
    remplir_stock(1, 1, 0);
    const QString archive = sc::creer(chemin("archive.zip"));
    // Closing a SQLite base can touch its file or remove its side files, so it is done before the
    // times and listings are recorded.
    fermer();
    const QDateTime client = QFileInfo(app::config::FICHIER_BASE()).lastModified();
    const QDateTime stock = QFileInfo(tavustock::config::FICHIER_BASE()).lastModified();
    const QStringList avant = entrees(app::config::DOSSIER_DONNEES()) + entrees(tavustock::config::DOSSIER_DONNEES());
    // Leaves a gap wide enough for a write by the verification to show as a different modification
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sc::verifier(archive);
    EXPECT_EQ(QFileInfo(app::config::FICHIER_BASE()).lastModified(), client);
    EXPECT_EQ(QFileInfo(tavustock::config::FICHIER_BASE()).lastModified(), stock);
    // The listings include hidden entries and would reveal a journal or other side file created
    // next to the live bases.
    EXPECT_EQ(entrees(app::config::DOSSIER_DONNEES()) + entrees(tavustock::config::DOSSIER_DONNEES()), avant);
}

TEST_F(SauvegardeCommune, SeulsLesTroisNomsConnusSontExtraits)
{
    remplir_client(1, 0);
    const QByteArray client = membre(sc::creer(chemin("bonne.zip")), "ferolan.db");
    // One legitimate member among names that lead to a parent folder, a subfolder, an absolute
    // path or an unknown file. "sub/ferolan.db" comes before the real one, so matching on the last
    // part of the path would be noticed.
    ecrire_zip(chemin("piege.zip"), {{"../x.db", "dehors"},
                                     {"sub/ferolan.db", "dedans"},
                                     {"/tmp/absolu.db", "absolu"},
                                     {"ferolan.db", client},
                                     {"autre.txt", "ignoré"}});
    const QString cible = chemin("cible");
    QDir().mkpath(cible);
    // Taken after the target folder is made, so the later comparison sees only what extraction
    // adds; "../x.db" would land exactly here.
    const QStringList autour = entrees(tests::racine_temporaire());
    EXPECT_TRUE(sc::_extraire(chemin("piege.zip"), cible).isEmpty());
    EXPECT_EQ(entrees(cible), QStringList({"ferolan.db"}));
    EXPECT_EQ(lire(cible + "/ferolan.db"), client);
    EXPECT_EQ(entrees(tests::racine_temporaire()), autour);
    EXPECT_FALSE(QFileInfo::exists("/tmp/absolu.db"));
    EXPECT_EQ(sc::verifier(chemin("piege.zip")).clients, 1);
}

TEST_F(SauvegardeCommune, ListeDesArchivesLesPlusRecentesDAbord)
{
    QDir(sc::dossier()).removeRecursively();
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(sc::lister().isEmpty());

    QDir().mkpath(sc::dossier());
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // The minutes set the modification times. The five names to be ignored are the most recent, so
    // one listed by mistake would come first. The expected order 3, 2, 1 also differs from both
    // alphabetical orders, which proves the sort uses time.
    const struct {
        const char* nom;
        int minutes;
    } fichiers[] = {
        {"tavu_2026-01-01_10h0000.zip", 1},
        {"tavu_auto_2026-01-02.zip", 3},
        {"tavu_derniere_fermeture.zip", 2},
        {"tavu_2026-01-03_10h0000.zip.partiel", 4},
        {"sauvegarde_2026-01-01_10h00.db", 5},
        {"avant_restauration_2026-01-01_10h0000.db", 6},
        {"TAVU_MAJUSCULES.ZIP", 7},
        {"autre.zip", 8},
    };
    for (const auto& f : fichiers) {
        const QString chemin_fichier = sc::dossier() + "/" + f.nom;
        ecrire(chemin_fichier, "x");
        QFile fichier(chemin_fichier);
        fichier.open(QIODevice::ReadWrite);
        // Set after the content is written, since writing would replace it with the current time.
        fichier.setFileTime(base.addSecs(60 * f.minutes), QFileDevice::FileModificationTime);
    }
    // Neither a folder with a fitting name nor a fitting file one level down may be listed.
    QDir().mkpath(sc::dossier() + "/tavu_dossier.zip");
    ecrire(sc::dossier() + "/sous/tavu_dessous.zip", "x");

    QStringList noms;
    for (const QString& archive : sc::lister())
        noms.append(QFileInfo(archive).fileName());
    EXPECT_EQ(noms, QStringList({"tavu_auto_2026-01-02.zip", "tavu_derniere_fermeture.zip",
                                 "tavu_2026-01-01_10h0000.zip"}));
}

}  // namespace

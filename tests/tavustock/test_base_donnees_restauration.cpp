// Base de stock : vérification d'un fichier et restauration dans la base ouverte.
#include "tavustock/base_donnees.h"

#include "app/base_donnees.h"
#include "outils_base_stock.h"
#include "tavustock/base_donnees_interne.h"
#include "support/ecriture_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace bd = tavustock::base_donnees;
using commun::sqlite::Connexion;
using commun::sqlite::ErreurSqlite;
using namespace tests::stock;

namespace {

// Builds backup files beside the live database, in the temporary root, so that
// verifier_sauvegarde() and restaurer() work on a file the live connection has never opened.
class Restauration : public BaseStock {
protected:
    static QString chemin(const QString& nom) { return tests::racine_temporaire() + "/" + nom; }

    // Base de stock complète hors de la base vivante, avec `depots` dépôts.
    static QString ecrire_sauvegarde(const QString& nom, int depots, int taille_page = 0,
                                     const QString& version = "10")
    {
        // Only SCHEMA is run, not initialiser(), so the file has a version but no entreprise_id.
        // The restore test relies on that.
        const QString fichier = chemin(nom);
        Connexion c(fichier);
        // SQLite fixes the page size when the first table is written, so this must come before the
        // schema. 0 keeps the default size.
        if (taille_page > 0)
            c.executer(QString("PRAGMA page_size = %1").arg(taille_page));
        c.executer_script(bd::SCHEMA);
        for (int i = 1; i <= depots; ++i)
            tests::ecrire(c, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES (?, 'x', 'x')",
                       {QString("Dépôt %1").arg(i)});
        tests::ecrire(c, "INSERT INTO articles (nom, cree_le, modifie_le) VALUES ('Tissu', 'x', 'x')");
        tests::ecrire(c, "INSERT INTO parametres VALUES ('version_schema', ?)", {version});
        // Commits before returning. The connection then closes with the function, so callers get a
        // complete file that nobody holds open.
        c.valider();
        return fichier;
    }

    // Turns a refusal into its text, and the absence of one into "accepté", so that a table of
    // cases can compare plain strings. Any other exception goes through and fails the test.
    static QString message_refus(const QString& fichier)
    {
        try {
            bd::verifier_sauvegarde(fichier);
        } catch (const bd::SauvegardeInvalide& e) {
            return e.message();
        }
        return "accepté";
    }
};

TEST_F(Restauration, VerificationRefuseCeQuiNEstPasUneBaseDeStock)
{
    QDir().mkpath(chemin("dossier"));
    // Opening for writing is enough to create the file, which stays at zero bytes.
    QFile(chemin("vide.db")).open(QIODevice::WriteOnly);
    ecrire_texte(chemin("texte.db"));
    {
        // A valid SQLite database with another schema: it has to be refused for its tables and not
        // for its format.
        Connexion client(chemin("client.db"));
        client.executer_script(app::base_donnees::SCHEMA);
    }
    const QString tables = "Ce fichier ne contient pas les tables articles, depots et stock.";
    // SQLite takes a zero-byte file for an empty database, so vide.db gets the message about
    // missing tables, while texte.db fails on the format. A folder counts as a missing file.
    const struct {
        const char* fichier;
        QString message;
    } cas[] = {
        {"dossier", "Le fichier n'existe pas."},
        {"absent.db", "Le fichier n'existe pas."},
        {"vide.db", tables},
        {"client.db", tables},
        {"texte.db", "Ce fichier n'est pas une base SQLite."},
    };
    for (const auto& v : cas)
        EXPECT_EQ(message_refus(chemin(v.fichier)), v.message) << v.fichier;
    // The check must not have written a database header into the empty file.
    EXPECT_EQ(QFileInfo(chemin("vide.db")).size(), 0);
}

TEST_F(Restauration, VerificationResumeSansRienChanger)
{
    const QString fichier = ecrire_sauvegarde("stock.db", 3);
    const QByteArray avant = octets(fichier);
    // The same rules as version_base(): ' 7 ' gives 7, 'dix', an empty text or a missing row give
    // 1, and a missing table gives 0. An empty query checks the original file itself.
    const struct {
        const char* requete;
        int version;
    } cas[] = {
        {"", 10},
        {"UPDATE parametres SET valeur = ' 7 ' WHERE cle = 'version_schema'", 7},
        {"UPDATE parametres SET valeur = 'dix' WHERE cle = 'version_schema'", 1},
        {"UPDATE parametres SET valeur = '' WHERE cle = 'version_schema'", 1},
        {"DELETE FROM parametres", 1},
        {"DROP TABLE parametres", 0},
    };
    for (const auto& v : cas) {
        SCOPED_TRACE(v.requete);
        QString copie = fichier;
        if (*v.requete) {
            copie = chemin("variante.db");
            // QFile::copy() does not overwrite an existing file, so the variant of the previous
            // case has to go first.
            QFile::remove(copie);
            QFile::copy(fichier, copie);
            // This connection closes at the end of the block, so the check below reads a finished
            // file.
            Connexion c(copie);
            tests::ecrire(c, v.requete);
            c.valider();
        }
        const bd::ResumeSauvegarde resume = bd::verifier_sauvegarde(copie);
        EXPECT_EQ(resume.articles, 1);
        EXPECT_EQ(resume.depots, 3);
        EXPECT_EQ(resume.version, v.version);
    }
    // Neither the bytes nor the list of files around the backup may change: the check leaves no
    // -wal or -shm file behind.
    EXPECT_EQ(octets(fichier), avant);
    EXPECT_EQ(fichiers(tests::racine_temporaire()).filter("stock.db"), QStringList({"stock.db"}));
}

TEST_F(Restauration, UnNomAvecDieseOuPointDInterrogationDesigneCeFichier)
{
    // Lu comme une URI, « a?b#c.db » désignerait le fichier « a ».
    ecrire_texte(chemin("a"));
    const QString fichier = ecrire_sauvegarde("a?b#c.db", 2);
    // Reading "a" instead would end in a refusal, since that file holds plain text. Getting 2
    // depots proves that the right file was opened.
    EXPECT_EQ(bd::verifier_sauvegarde(fichier).depots, 2);
}

TEST_F(Restauration, RestaurerRemetLeContenuApresUneCopieDeSurete)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    tests::ecrire(c, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('Avant', 'x', 'x')");
    c.valider();
    const QString entreprise = c.valeur("SELECT valeur FROM parametres WHERE cle = 'entreprise_id'").toString();
    const QString sauvegarde = ecrire_sauvegarde("stock.db", 2);

    // Un autre fil garde sa connexion ouverte pendant la restauration.
    std::promise<void> restauree;
    // The two promises fix the order: avant_fil tells the main thread that the other connection is
    // open and has read, and restauree lets the thread read again only once the restore is over.
    std::promise<qint64> avant_fil;
    qint64 apres_fil = -1;
    std::thread fil([&, attente = restauree.get_future()]() mutable {
        Connexion& sienne = bd::connexion();
        avant_fil.set_value(nombre(sienne, "SELECT COUNT(*) FROM depots"));
        attente.wait();
        apres_fil = nombre(sienne, "SELECT COUNT(*) FROM depots");
        bd::fermer_connexion_du_fil();
    });
    // Waits for the thread's first read, 1 depot, before the restore starts.
    EXPECT_EQ(avant_fil.get_future().get(), 1);
    const QString surete = bd::restaurer(sauvegarde);
    // Must come before join(), as the thread is waiting for this signal and would never end.
    restauree.set_value();
    fil.join();

    // Read through a connection opened before the restore: it sees the 2 restored depots without
    // being reopened.
    EXPECT_EQ(apres_fil, 2);
    EXPECT_EQ(QFileInfo(surete).path(), sauvegardes());
    // Unlike the default backup name, this one includes the seconds, for example
    // avant_restauration_2026-12-15_09h0512.db.
    EXPECT_TRUE(QRegularExpression(R"(^avant_restauration_\d{4}-\d\d-\d\d_\d\dh\d{4}\.db$)")
                    .match(QFileInfo(surete).fileName())
                    .hasMatch())
        << surete.toStdString();
    {
        Connexion copie(surete, Connexion::Mode::LectureSeule);
        EXPECT_EQ(copie.valeur("SELECT group_concat(nom) FROM depots").toString(), "Avant");
    }
    // c was obtained before the restore and is still valid: the main thread's connection is kept,
    // with new content behind it.
    EXPECT_EQ(c.valeur("SELECT group_concat(nom) FROM depots").toString(), "Dépôt 1,Dépôt 2");
    EXPECT_EQ(c.valeur("PRAGMA journal_mode").toString(), "wal");
    // La sauvegarde n'a pas d'identifiant : l'initialisation lui en donne un.
    const QString restaure = c.valeur("SELECT valeur FROM parametres WHERE cle = 'entreprise_id'").toString();
    // 36 characters is the length of a UUID written with its hyphens. It differs from the earlier
    // one because the identifier of the replaced database is not carried over.
    EXPECT_EQ(restaure.size(), 36);
    EXPECT_NE(restaure, entreprise);
    EXPECT_EQ(bd::version_base(), 10);
    EXPECT_EQ(objets(c, "table").size(), 11);
}

TEST_F(Restauration, TailleDePageDifferenteParLaConversion)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    // The test means something only if the live size differs from the 1024 bytes of the backup, so
    // it stops here if the default changes.
    ASSERT_EQ(nombre(c, "PRAGMA page_size"), 4096);
    const QString sauvegarde = ecrire_sauvegarde("petites_pages.db", 4, 1024);
    bd::restaurer(sauvegarde);
    // The live database keeps its own page size and takes only the content, so the backup's pages
    // have to be converted from 1024 to 4096 bytes.
    EXPECT_EQ(nombre(c, "PRAGMA page_size"), 4096);
    EXPECT_EQ(c.valeur("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM depots"), 4);
    EXPECT_EQ(c.valeur("PRAGMA integrity_check").toString(), "ok");
    // The conversion must leave no working file in the temporary folder, hidden ones included.
    EXPECT_TRUE(QDir(tests::dossier_tmp()).entryList({"tavu_restauration_*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // La base restaurée se rouvre telle quelle.
    bd::fermer();
    EXPECT_EQ(nombre(bd::connexion(), "SELECT COUNT(*) FROM depots"), 4);
}

TEST_F(Restauration, ConversionGardeLeJournalWalDuFichier)
{
    bd::initialiser();
    // Fichier en WAL, petites pages, dont le contenu n'est encore que dans son journal.
    const QString fichier = chemin("vivante.db");
    // Stays open until the end of the test: closing the last connection would move the journal
    // into the main file and delete it, and the case would no longer be tested.
    Connexion source(fichier);
    // Has to precede the switch to WAL, because SQLite no longer changes the page size in that
    // mode.
    source.executer("PRAGMA page_size = 1024");
    source.executer("PRAGMA journal_mode = WAL");
    // Turns automatic checkpoints off, so the schema and the row stay in the -wal file.
    source.executer("PRAGMA wal_autocheckpoint = 0");
    source.executer_script(bd::SCHEMA);
    tests::ecrire(source, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('Dans le journal', 'x', 'x')");
    source.valider();
    ASSERT_GT(QFileInfo(fichier + "-wal").size(), 0);
    // The check has to read the journal too: the main file alone does not yet hold this depot.
    EXPECT_EQ(bd::verifier_sauvegarde(fichier).depots, 1);
    bd::restaurer(fichier);
    EXPECT_EQ(bd::connexion().valeur("SELECT nom FROM depots").toString(), "Dans le journal");
    EXPECT_EQ(nombre(bd::connexion(), "PRAGMA page_size"), 4096);
}

TEST_F(Restauration, AncienneVersionMiseANiveau)
{
    bd::initialiser();
    const QString sauvegarde = chemin("v7.db");
    {
        // Rebuilds an older form from the current schema by taking out two columns of
        // fournisseurs. The text must match SCHEMA exactly, spaces and line breaks included, since
        // replace() does nothing when it finds no match.
        QString v7 = bd::SCHEMA;
        v7.replace(",\n    ice TEXT NOT NULL DEFAULT '',\n    identifiant_fiscal TEXT NOT NULL DEFAULT ''", "");
        Connexion c(sauvegarde);
        c.executer_script(v7);
        c.executer_script("INSERT INTO parametres VALUES ('version_schema', '7');");
    }
    bd::restaurer(sauvegarde);
    Connexion& c = bd::connexion();
    EXPECT_EQ(bd::version_base(), 10);
    EXPECT_TRUE(colonnes(c, "fournisseurs").contains("ice"));
    // The restored content goes through the usual upgrade, from 7 to 10, which keeps its own copy
    // of the version 7 state besides the safety copy.
    EXPECT_TRUE(fichiers(sauvegardes()).contains("avant_migration_v7.db"));
}

TEST_F(Restauration, RefusAvantToutEcrit)
{
    bd::initialiser();
    ecrire_texte(chemin("texte.db"));
    EXPECT_THROW(bd::restaurer(chemin("texte.db")), bd::SauvegardeInvalide);
    // The file is checked before the safety copy is made, so a refusal leaves the backups folder
    // empty.
    EXPECT_TRUE(fichiers(sauvegardes()).isEmpty());
    EXPECT_EQ(bd::version_base(), 10);
}

TEST_F(Restauration, NomsDesCopiesDeSureteDansLaMemeSeconde)
{
    const QString h = "2026-12-15_09h0512";
    // initialiser() has not run yet, so the folder must be created before files can be placed in
    // it by hand.
    QDir().mkpath(sauvegardes());
    EXPECT_EQ(bd::_chemin_avant_restauration(h), sauvegardes() + "/avant_restauration_" + h + ".db");
    QFile(sauvegardes() + "/avant_restauration_" + h + ".db").open(QIODevice::WriteOnly);
    // A name already taken gets the suffix _2, then _3, so an earlier safety copy is never
    // overwritten.
    EXPECT_EQ(bd::_chemin_avant_restauration(h), sauvegardes() + "/avant_restauration_" + h + "_2.db");
    QFile(sauvegardes() + "/avant_restauration_" + h + "_2.db").open(QIODevice::WriteOnly);
    EXPECT_EQ(bd::_chemin_avant_restauration(h), sauvegardes() + "/avant_restauration_" + h + "_3.db");

    // Deux restaurations de suite : deux copies distinctes.
    bd::initialiser();
    const QString sauvegarde = ecrire_sauvegarde("stock.db", 1);
    // Two restores in a row usually fall within the same second, where the time stamp alone would
    // give the same name twice.
    const QString premiere = bd::restaurer(sauvegarde);
    const QString seconde = bd::restaurer(sauvegarde);
    EXPECT_NE(premiere, seconde);
    EXPECT_TRUE(QFileInfo(premiere).isFile());
    EXPECT_TRUE(QFileInfo(seconde).isFile());
}

}  // namespace

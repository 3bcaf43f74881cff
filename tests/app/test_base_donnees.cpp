// Base client : fichier, connexions par fil, fermeture, version et schéma.
#include "app/base_donnees.h"

#include "app/config.h"
#include "support/donnees_test.h"
#include "support/ecriture_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace bd = app::base_donnees;
using commun::sqlite::Connexion;
using commun::sqlite::ErreurSqlite;

namespace {

// Exercises the client database from the file up: creation, one connection per thread, closing,
// stored version, schema and standalone copies. Each test starts without the data folder, so the
// first call to connexion creates everything. BaseClient leaves the schema to the test, while
// CopieBase adds it with two clients. Several tests open a second connection on the same file,
// because it sees only what has really been committed.
class BaseClient : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // The connection is closed before the folder goes, so no handle still points at a deleted
        // file and the next connexion starts from nothing.
        bd::fermer();
        QDir(donnees_client()).removeRecursively();
    }
    void TearDown() override { bd::fermer(); }

    static qint64 nombre(Connexion& c, const QString& sql) { return c.valeur(sql).toLongLong(); }

    static void ajouter_client(Connexion& c, const QString& nom)
    {
        tests::ecrire(c, "INSERT INTO clients (nom, cree_le, modifie_le) VALUES (?, '2026-01-01 08:00:00', "
                   "'2026-01-01 08:00:00')",
                   {nom});
    }
};

TEST_F(BaseClient, PremiereConnexionCreeLesDossiersEtLaBaseReglee)
{
    ASSERT_FALSE(QFileInfo::exists(donnees_client()));
    Connexion& c = bd::connexion();
    EXPECT_TRUE(QFileInfo(donnees_client() + "/sauvegardes").isDir());
    EXPECT_TRUE(QFileInfo(donnees_client() + "/ferolan.db").isFile());
    EXPECT_EQ(c.chemin(), app::config::FICHIER_BASE());
    EXPECT_EQ(c.valeur("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(nombre(c, "PRAGMA foreign_keys"), 1);
    // The value 2 is SQLite's FULL level, and the timeout below is in milliseconds.
    EXPECT_EQ(nombre(c, "PRAGMA synchronous"), 2);
    EXPECT_EQ(nombre(c, "PRAGMA busy_timeout"), 5000);
    EXPECT_TRUE(bd::connexion_principale_ouverte());
}

TEST_F(BaseClient, FilPrincipalPartageUneConnexionEtChaqueFilALaSienne)
{
    // The main connection stays open for the whole test, so its address cannot be reused for the
    // thread's connection and comparing pointers is meaningful.
    Connexion* principale = &bd::connexion();
    EXPECT_EQ(&bd::connexion(), principale);
    principale->executer("CREATE TABLE t (x)");

    Connexion* du_fil = nullptr;
    bool gardee = false, neuve_sans_transaction = false;
    qint64 lignes_apres = -1;
    std::thread fil([&] {
        du_fil = &bd::connexion();
        gardee = &bd::connexion() == du_fil;
        // The row is left uncommitted on purpose: closing the thread's connection must drop it, so
        // the new connection finds no open transaction and 0 rows.
        tests::en_attente(*du_fil, "INSERT INTO t VALUES (1)");
        bd::fermer_connexion_du_fil();
        Connexion& neuve = bd::connexion();
        neuve_sans_transaction = !neuve.en_transaction();
        lignes_apres = nombre(neuve, "SELECT COUNT(*) FROM t");
        bd::fermer_connexion_du_fil();
    });
    // The join comes before the checks, because the thread writes to these local variables without
    // a lock. Afterwards du_fil is only compared, since its connection is closed.
    fil.join();
    EXPECT_NE(du_fil, principale);
    EXPECT_TRUE(gardee);
    EXPECT_TRUE(neuve_sans_transaction);
    EXPECT_EQ(lignes_apres, 0);
    EXPECT_EQ(&bd::connexion(), principale);
}

TEST_F(BaseClient, FermerValideVideLeJournalEtFerme)
{
    Connexion& c = bd::connexion();
    c.executer("CREATE TABLE t (x)");
    tests::ecrire(c, "INSERT INTO t VALUES (1)");
    // Only the inserted row counts; creating the table adds nothing to SQLite's change counter.
    EXPECT_EQ(bd::changements_connexion_principale(), 1);
    EXPECT_EQ(bd::_connexion(), &c);
    const auto identite = bd::_identite_connexion();
    ASSERT_TRUE(identite.has_value());
    bd::fermer();
    EXPECT_FALSE(bd::connexion_principale_ouverte());
    EXPECT_EQ(bd::_connexion(), nullptr);
    EXPECT_FALSE(bd::_identite_connexion().has_value());
    EXPECT_EQ(bd::changements_connexion_principale(), std::nullopt);
    // SQLite may delete the journal or leave it at zero bytes. Either way its content has gone
    // into the main file.
    const QFileInfo wal(app::config::FICHIER_BASE() + "-wal");
    EXPECT_TRUE(!wal.exists() || wal.size() == 0);
    {
        // The test never calls valider, so the row read here shows that the insert was committed
        // by the time fermer returned. The block closes this connection before the main one is
        // reopened.
        Connexion autre(app::config::FICHIER_BASE(), Connexion::Mode::LectureSeule);
        EXPECT_EQ(nombre(autre, "SELECT COUNT(*) FROM t"), 1);
    }
    EXPECT_EQ(nombre(bd::connexion(), "SELECT COUNT(*) FROM t"), 1);
    // Même adresse possible, jamais la même identité.
    EXPECT_NE(bd::_identite_connexion(), identite);
}

TEST_F(BaseClient, FermerSansConnexionNeFaitRien)
{
    EXPECT_NO_THROW(bd::fermer());
    EXPECT_FALSE(bd::connexion_principale_ouverte());
    // Closing must not open a connection on the way, as that would create the folder.
    EXPECT_FALSE(QFileInfo::exists(donnees_client()));
}

TEST_F(BaseClient, UnFichierQuiNEstPasUneBaseEchoueAChaqueFois)
{
    QDir().mkpath(donnees_client());
    QFile texte(app::config::FICHIER_BASE());
    ASSERT_TRUE(texte.open(QIODevice::WriteOnly));
    // The text runs well past the 100 bytes of an SQLite header, so the file is judged on its
    // content and not taken for an empty database, which SQLite would accept.
    for (int i = 0; i < 100; ++i)
        texte.write("Ceci est un fichier texte, pas une base de données.\n");
    texte.close();
    // The second attempt shows that a failed opening leaves nothing behind: a half-open connection
    // kept from the first would be returned instead of raising the error again.
    for (int essai = 0; essai < 2; ++essai) {
        SCOPED_TRACE(essai);
        try {
            bd::connexion();
            ADD_FAILURE() << "connexion ouverte";
        } catch (const ErreurSqlite& e) {
            EXPECT_STREQ(e.what(), "file is not a database");
        }
        EXPECT_FALSE(bd::connexion_principale_ouverte());
    }
}

TEST_F(BaseClient, VersionStockee)
{
    Connexion& c = bd::connexion();
    // Version 0 means there is no parametres table. Once the table exists, a missing or unreadable
    // version counts as 1.
    EXPECT_EQ(bd::version_base(), 0);
    c.executer("CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL)");
    EXPECT_EQ(bd::version_base(), 1);
    // Blanks around 15 are dropped. 9.5 is not an integer and 99999999999 exceeds the 32-bit
    // maximum of 2147483647, so both fall back to 1.
    const struct {
        const char* valeur;
        int attendu;
    } cas[] = {{"abc", 1}, {" 15 ", 15}, {"15", 15}, {"9.5", 1}, {"", 1}, {"99999999999", 1}};
    for (const auto& v : cas) {
        // cle is the primary key, so REPLACE overwrites the previous case and a single version row
        // remains.
        tests::ecrire(c, "REPLACE INTO parametres VALUES ('version_schema', ?)", {QString(v.valeur)});
        c.valider();
        EXPECT_EQ(bd::version_base(), v.attendu) << v.valeur;
    }
}

TEST_F(BaseClient, LeSchemaCreeSesDixTablesEtValideCeQuiAttend)
{
    Connexion& c = bd::connexion();
    c.executer("CREATE TABLE t (x)");
    // This row is still pending when the script runs. The script commits it, which the second
    // connection below confirms by reading 1.
    tests::ecrire(c, "INSERT INTO t VALUES (1)");
    c.executer_script(bd::SCHEMA);
    c.executer_script(bd::SCHEMA);  // sans effet la seconde fois
    EXPECT_FALSE(c.en_transaction());
    {
        Connexion autre(app::config::FICHIER_BASE());
        EXPECT_EQ(nombre(autre, "SELECT COUNT(*) FROM t"), 1);
    }
    QStringList tables;
    // The test's own table is excluded, as is sqlite_sequence, which SQLite creates by itself for
    // AUTOINCREMENT columns.
    for (const auto& ligne : c.lignes("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                                      "('t', 'sqlite_sequence') ORDER BY name"))
        tables.append(ligne["name"].toString());
    EXPECT_EQ(tables, QStringList({"clients", "correspondance_articles", "journal", "listes", "operations",
                                   "parametres", "pieces", "tarifs_articles", "tarifs_clients", "utilisateurs"}));
    EXPECT_TRUE(bd::_table_existe(c, "clients"));
    // The name must match exactly, case included, and an index does not pass for a table.
    EXPECT_FALSE(bd::_table_existe(c, "Clients"));
    EXPECT_FALSE(bd::_table_existe(c, "idx_clients_nom"));
}

TEST_F(BaseClient, SupprimerUnClientEmporteSesLignesMaisPasLeJournal)
{
    Connexion& c = bd::connexion();
    c.executer_script(bd::SCHEMA);
    ajouter_client(c, "Dupont");
    ajouter_client(c, "Martin");
    const QString horodatage = "'2026-01-01 08:00:00'";
    // The two clients just added to a fresh database have ids 1 and 2. Both get the same rows, so
    // client 2 serves as the control for the deletion.
    for (qint64 id : {1, 2}) {
        tests::ecrire(c, "INSERT INTO operations (client_id, type_operation, cree_le, modifie_le) VALUES (?, "
                   "'Livraison', " + horodatage + ", " + horodatage + ")",
                   {id});
        tests::ecrire(c, "INSERT INTO tarifs_clients VALUES (?, 'Tissu', 12.5, " + horodatage + ")", {id});
        tests::ecrire(c, "INSERT INTO pieces (genre, client_id, cree_le, modifie_le) VALUES ('devis', ?, " + horodatage +
                       ", " + horodatage + ")",
                   {id});
    }
    // The log keeps its own copy of the client's name, so the entry stays readable once the client
    // has gone.
    tests::ecrire(c, "INSERT INTO journal (horodatage, action, entite, client_id, client_nom) VALUES (" + horodatage +
               ", 'Création', 'client', 1, 'Dupont')");
    c.valider();

    // Only the client is deleted explicitly. Its operations, prices and documents must follow
    // through the foreign keys, which work because connexion turns foreign_keys on.
    tests::ecrire(c, "DELETE FROM clients WHERE id = 1");
    c.valider();
    for (const char* table : {"operations", "tarifs_clients", "pieces"}) {
        EXPECT_EQ(nombre(c, QString("SELECT COUNT(*) FROM %1 WHERE client_id = 1").arg(table)), 0) << table;
        EXPECT_EQ(nombre(c, QString("SELECT COUNT(*) FROM %1 WHERE client_id = 2").arg(table)), 1) << table;
    }
    EXPECT_EQ(c.valeur("SELECT client_nom FROM journal WHERE client_id = 1").toString(), "Dupont");
}

TEST_F(BaseClient, DeuxClientsNePeuventDiffererQueParLaCasse)
{
    Connexion& c = bd::connexion();
    c.executer_script(bd::SCHEMA);
    ajouter_client(c, "Dupont");
    try {
        ajouter_client(c, "DUPONT");
        FAIL() << "doublon accepté";
    } catch (const ErreurSqlite& e) {
        // The refusal is a constraint error, which operationnelle must not report as an
        // operational one.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        EXPECT_FALSE(e.operationnelle());
    }
    // The failed insert leaves the first one intact, and committing then gives exactly one client.
    c.valider();
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM clients"), 1);
}

// --- Copie autonome de la base ---

class CopieBase : public BaseClient {
protected:
    void SetUp() override
    {
        // The parent step must come first: it closes the connection and deletes the folder, so
        // anything inserted before it would be lost.
        BaseClient::SetUp();
        Connexion& c = bd::connexion();
        c.executer_script(bd::SCHEMA);
        tests::ecrire(c, "INSERT INTO parametres VALUES ('version_schema', '15')");
        for (const char* nom : {"Dupont", "Martin"})
            ajouter_client(c, nom);
        c.valider();
    }

    static bool annexe_presente(const QString& fichier)
    {
        // SQLite keeps the first two beside a database in WAL mode and the third beside one using
        // a rollback journal. Finding any of them would mean the copy is not a single
        // self-contained file.
        for (const char* suffixe : {"-wal", "-shm", "-journal"})
            if (QFileInfo::exists(fichier + suffixe))
                return true;
        return false;
    }
};

TEST_F(CopieBase, CopieCompleteEnJournalClassiqueSansFichierAnnexe)
{
    Connexion& c = bd::connexion();
    ajouter_client(c, "Zerouali");  // en attente : la copie la valide
    // None of the folders a, b and c exists yet, so the copy has to create the whole path.
    const QString destination = donnees_client() + "/a/b/c/copie.db";
    ASSERT_FALSE(QFileInfo::exists(donnees_client() + "/a"));

    EXPECT_EQ(bd::sauvegarder(destination), destination);
    EXPECT_FALSE(c.en_transaction());
    EXPECT_FALSE(annexe_presente(destination));
    {
        // A separate connection counts 3 clients, the two from SetUp and the pending one, so the
        // commit reached the live database and not just the copy.
        Connexion autre(app::config::FICHIER_BASE());
        EXPECT_EQ(nombre(autre, "SELECT COUNT(*) FROM clients"), 3);
    }
    Connexion copie(destination, Connexion::Mode::LectureSeule);
    // The live database is in WAL mode, but the copy must use the classic journal, so that reading
    // it needs no companion file.
    EXPECT_EQ(copie.valeur("PRAGMA journal_mode").toString(), "delete");
    EXPECT_EQ(copie.valeur("SELECT group_concat(nom, ',') FROM clients ORDER BY id").toString(),
              "Dupont,Martin,Zerouali");
    EXPECT_EQ(copie.valeur("SELECT valeur FROM parametres WHERE cle = 'version_schema'").toString(), "15");
    EXPECT_EQ(copie.valeur("PRAGMA integrity_check").toString(), "ok");
    // The copy is closed first, so the next check also covers what reading it might have left
    // behind.
    copie.fermer();
    EXPECT_FALSE(annexe_presente(destination));
}

TEST_F(CopieBase, UneSecondeCopieRemplaceLaPremiere)
{
    const QString destination = donnees_client() + "/copie.db";
    bd::sauvegarder(destination);
    Connexion& c = bd::connexion();
    // One client is removed and one added, so a copy that merged into the old file would still
    // show Dupont.
    tests::ecrire(c, "DELETE FROM clients WHERE nom = 'Dupont'");
    ajouter_client(c, "Zerouali");
    c.valider();
    bd::sauvegarder(destination);
    Connexion copie(destination, Connexion::Mode::LectureSeule);
    EXPECT_EQ(copie.valeur("SELECT group_concat(nom, ',') FROM clients ORDER BY id").toString(), "Martin,Zerouali");
}

TEST_F(CopieBase, DestinationQuiNEstPasUneBaseEchoue)
{
    const QString destination = donnees_client() + "/texte.db";
    QFile texte(destination);
    // The folder already exists because SetUp opened the database.
    ASSERT_TRUE(texte.open(QIODevice::WriteOnly));
    for (int i = 0; i < 100; ++i)
        texte.write("Ceci n'est pas une base de données.\n");
    texte.close();
    // An existing file that is not a database makes the copy fail with an error.
    EXPECT_THROW(bd::sauvegarder(destination), ErreurSqlite);
    // La base vivante continue de servir.
    EXPECT_EQ(nombre(bd::connexion(), "SELECT COUNT(*) FROM clients"), 2);
}

TEST_F(CopieBase, LesEcrituresDUnAutreFilNeSontPasBloquees)
{
    // Assez de pages pour que la copie dure.
    Connexion& c = bd::connexion();
    c.executer("CREATE TABLE volume (x BLOB)");
    // 400 blobs of 16000 bytes make about 6.4 MB. Random content has no effect on the result; only
    // the size matters.
    for (int i = 0; i < 400; ++i)
        tests::ecrire(c, "INSERT INTO volume VALUES (randomblob(16000))");
    c.valider();

    // Un fil tient une écriture ouverte pendant la première copie, puis valide
    // sans attendre (aucune attente permise) tant que les copies se suivent.
    std::atomic<bool> ouverte{false}, premiere_faite{false}, fini{false};
    std::atomic<int> validees{0}, refusees{0};
    std::thread fil([&] {
        Connexion& sienne = bd::connexion();
        // With no waiting allowed, a lock held by the copy would raise an error at once and be
        // counted in refusees instead of passing as a mere delay.
        sienne.executer("PRAGMA busy_timeout = 0");
        // This insert stays uncommitted until the first valider of the loop, which commits it
        // together with the first log row.
        tests::en_attente(sienne, "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Pendant', '', '')");
        ouverte = true;
        while (!premiere_faite)
            std::this_thread::yield();
        for (int i = 0; !fini; ++i) {
            try {
                tests::en_attente(sienne, "INSERT INTO journal (horodatage, action, entite) VALUES ('', 'essai', ?)",
                                  {i});
                sienne.valider();
                ++validees;
            } catch (const ErreurSqlite&) {
                ++refusees;
                // Rolling back ends the failed transaction, so the next turn starts a new one.
                sienne.annuler();
            }
        }
        // The connection belongs to this thread, so it has to be closed here, before the thread
        // ends.
        bd::fermer_connexion_du_fil();
    });
    // The first copy must not start before the insert is open, otherwise it would not show that a
    // pending write leaves it unhindered.
    while (!ouverte)
        std::this_thread::yield();
    for (int i = 0; i < 5; ++i) {
        bd::sauvegarder(donnees_client() + QString("/copie%1.db").arg(i));
        // Only the first pass matters: it releases the writer, whose commits then run alongside
        // the four remaining copies.
        premiere_faite = true;
    }
    // The writer loops until this flag is set, so setting it after the join would block forever.
    fini = true;
    fil.join();

    // At least one commit is required, since zero refusals would prove nothing if the thread had
    // not written.
    EXPECT_GT(validees, 0);
    EXPECT_EQ(refusees, 0);
    Connexion premiere(donnees_client() + "/copie0.db", Connexion::Mode::LectureSeule);
    // The first copy was taken while Pendant was uncommitted and must not contain it. The live
    // database has it once, because the thread committed it later.
    EXPECT_EQ(nombre(premiere, "SELECT COUNT(*) FROM clients WHERE nom = 'Pendant'"), 0);
    EXPECT_EQ(nombre(bd::connexion(), "SELECT COUNT(*) FROM clients WHERE nom = 'Pendant'"), 1);
}

}  // namespace

// Base de stock : connexions par fil, fermeture, création, version et copie.
#include "tavustock/base_donnees.h"

#include "outils_base_stock.h"
#include "support/ecriture_test.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <thread>

namespace bd = tavustock::base_donnees;
using commun::sqlite::Connexion;
using commun::sqlite::ErreurSqlite;
using namespace tests::stock;

namespace {

// In alphabetical order, because objets() sorts by name and the lists are compared element by
// element: a new table goes in its sorted place. SQLite's own tables, such as sqlite_sequence, are
// filtered out there and do not belong here.
const QStringList TABLES = {"achats",     "articles", "depots",                 "fournisseurs", "journal", "listes",
                            "mouvements", "paiements_fournisseurs", "parametres", "stock",      "suppressions_sync"};

// Grouped by table and not fully sorted, so the test that uses it sorts a copy first. Only indexes
// created by name count: objets() leaves out those SQLite builds itself for UNIQUE and PRIMARY KEY
// constraints, whose names begin with sqlite_.
const QStringList INDEX = {
    "idx_achats_article",       "idx_achats_date",
    "idx_achats_fournisseur",   "idx_achats_uid_recherche",
    "idx_articles_code_barres", "idx_articles_uid",
    "idx_articles_uid_recherche", "idx_depots_uid",
    "idx_depots_uid_recherche", "idx_listes_valeur",
    "idx_mouvements_article_depot", "idx_mouvements_ref_externe",
    "idx_mouvements_uid",       "idx_mouvements_uid_recherche",
    "idx_paiements_fournisseurs_f", "idx_paiements_fournisseurs_uid_recherche",
    "idx_fournisseurs_uid_recherche",
};

using Connexions = BaseStock;

TEST_F(Connexions, PremiereConnexionCreeLesDossiersEtLaBaseReglee)
{
    // SetUp() has removed the folder. Without this check, a leftover file could make the creation
    // tests below pass for the wrong reason.
    ASSERT_FALSE(QFileInfo::exists(donnees_stock()));
    // _connexion() gives the current connection without opening one, so it is null until
    // connexion() has been called.
    EXPECT_EQ(bd::_connexion(), nullptr);
    Connexion& c = bd::connexion();
    EXPECT_TRUE(QFileInfo(sauvegardes()).isDir());
    EXPECT_TRUE(QFileInfo(fichier_base()).isFile());
    EXPECT_EQ(c.chemin(), tavustock::config::FICHIER_BASE());
    EXPECT_EQ(c.valeur("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(nombre(c, "PRAGMA foreign_keys"), 1);
    // In SQLite, 2 means FULL. Like foreign_keys and busy_timeout (in milliseconds), this setting
    // belongs to the connection and not to the file, so every opening has to apply it again.
    EXPECT_EQ(nombre(c, "PRAGMA synchronous"), 2);
    EXPECT_EQ(nombre(c, "PRAGMA busy_timeout"), 5000);
    EXPECT_EQ(bd::_connexion(), &c);
}

TEST_F(Connexions, FilPrincipalPartageUneConnexionEtChaqueFilALaSienne)
{
    Connexion* principale = &bd::connexion();
    EXPECT_EQ(&bd::connexion(), principale);
    // A temporary table is visible only to the connection that created it. It serves as a mark to
    // tell whether the thread below works on this same connection.
    principale->executer("CREATE TEMP TABLE marque (x)");

    Connexion* du_fil = nullptr;
    // Both flags start at the failing value, so a thread that never assigned them could not pass
    // the checks.
    bool gardee = false, marque_visible = true;
    std::thread fil([&] {
        du_fil = &bd::connexion();
        gardee = &bd::connexion() == du_fil;
        marque_visible =
            du_fil->premiere_ligne("SELECT 1 FROM sqlite_temp_master WHERE name = 'marque'").has_value();
        // The thread closes its own connection before it ends. The last check of the test shows
        // that the main thread's connection survives this.
        bd::fermer_connexion_du_fil();
    });
    fil.join();
    // Only the addresses are compared here: the thread has already closed its connection, so
    // du_fil must not be dereferenced.
    EXPECT_NE(du_fil, principale);
    EXPECT_TRUE(gardee);
    EXPECT_FALSE(marque_visible);
    EXPECT_EQ(&bd::connexion(), principale);
}

// Follows one row across a close: inserted but not committed, committed by fermer(), moved out of
// the -wal file by the checkpoint, then read again by both the other connection and the reopened
// one.
TEST_F(Connexions, FermerValideVideLeJournalEtLaProchaineDemandeRouvre)
{
    Connexion& c = bd::connexion();
    c.executer("CREATE TEMP TABLE marque (x)");
    c.executer("CREATE TABLE t (x)");
    // Une autre connexion ouverte garde le fichier -wal : seul le point de
    // contrôle peut le vider.
    Connexion autre(fichier_base());
    // This read makes the second connection really open the database and its journal. It also
    // gives the count before the close, 0, to set against the 1 expected after it.
    EXPECT_EQ(nombre(autre, "SELECT COUNT(*) FROM t"), 0);
    tests::ecrire(c, "INSERT INTO t VALUES (1)");  // transaction en attente
    const auto identite = bd::_identite_connexion();
    ASSERT_TRUE(identite.has_value());
    // c is not used after this call. The rest of the test goes through autre, then neuve.
    bd::fermer();
    EXPECT_EQ(bd::_connexion(), nullptr);
    EXPECT_FALSE(bd::_identite_connexion().has_value());
    // size() is also 0 for a missing file, but autre is still open and keeps the file in place, so
    // 0 here means an emptied journal.
    EXPECT_EQ(QFileInfo(fichier_base() + "-wal").size(), 0);
    EXPECT_EQ(nombre(autre, "SELECT COUNT(*) FROM t"), 1);

    Connexion& neuve = bd::connexion();
    // The temporary table is gone while table t and its row remain, which shows a new connection
    // on the same file.
    EXPECT_FALSE(neuve.premiere_ligne("SELECT 1 FROM sqlite_temp_master WHERE name = 'marque'").has_value());
    EXPECT_EQ(nombre(neuve, "SELECT COUNT(*) FROM t"), 1);
    // Même adresse possible, jamais la même identité.
    EXPECT_NE(bd::_identite_connexion(), identite);
    bd::fermer();
    EXPECT_NO_THROW(bd::fermer());  // déjà fermée : rien
}

TEST_F(Connexions, UnFichierTexteEchoueAChaqueFoisSansRienGarder)
{
    ecrire_texte(fichier_base());
    // The second round matters most: if the first failure had left a half-opened connection
    // behind, connexion() would return it instead of throwing again.
    for (int essai = 0; essai < 2; ++essai) {
        SCOPED_TRACE(essai);
        EXPECT_THROW(bd::connexion(), ErreurSqlite);
        EXPECT_EQ(bd::_connexion(), nullptr);
    }
    bool echec_dans_le_fil = false;
    // The exception has to be caught inside the thread, since one that leaves a std::thread
    // function ends the whole program. The flag carries the result out and is read only after
    // join().
    std::thread fil([&] {
        try {
            bd::connexion();
        } catch (const ErreurSqlite&) {
            echec_dans_le_fil = true;
        }
    });
    fil.join();
    EXPECT_TRUE(echec_dans_le_fil);
}

using Initialisation = BaseStock;

TEST_F(Initialisation, BaseNeuveToutesTablesIndexEtReglages)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    EXPECT_EQ(objets(c, "table"), TABLES);
    // objets() returns sorted names, so the copy is sorted too before the comparison.
    QStringList index = INDEX;
    index.sort();
    EXPECT_EQ(objets(c, "index"), index);
    EXPECT_EQ(index.size(), 17);
    const QString entreprise = c.valeur("SELECT valeur FROM parametres WHERE cle = 'entreprise_id'").toString();
    // The shape of a random (version 4) UUID in lower case: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(entreprise)
                    .hasMatch())
        << entreprise.toStdString();
    EXPECT_EQ(c.valeur("SELECT valeur FROM parametres WHERE cle = 'version_schema'"), QVariant("10"));
    EXPECT_EQ(bd::version_base(), 10);
    EXPECT_FALSE(c.en_transaction());
    // The avant_migration copies are made when an older database is upgraded. A new one has
    // nothing to save, so the folder stays empty.
    EXPECT_TRUE(fichiers(sauvegardes()).isEmpty());
    // The order counts here, unlike in the migration tests, which compare sorted columns.
    EXPECT_EQ(colonnes(c, "mouvements"),
              QStringList({"id", "date_mouvement", "article_id", "depot_id", "type_mouvement", "quantite", "notes",
                           "cree_le", "ref_externe", "motif", "uid", "entreprise_id", "modifie_le", "supprime_le"}));

    // Un second appel ne change rien d'autre que la ligne de version, réécrite.
    const QStringList avant = vidage(c);
    bd::initialiser();
    EXPECT_EQ(vidage(c), avant);
    EXPECT_TRUE(fichiers(sauvegardes()).isEmpty());
}

TEST_F(Initialisation, VersionStockee)
{
    Connexion& c = bd::connexion();
    // 0 means that there is no parametres table at all. Once the table exists, a missing or
    // unreadable version counts as 1.
    EXPECT_EQ(bd::version_base(), 0);
    c.executer("CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL)");
    EXPECT_EQ(bd::version_base(), 1);
    // Spaces around the number are accepted, so " 9 " gives 9. Text that is not a whole number
    // falls back to 1, and so does 99999999999, which does not fit in a 32-bit int.
    const struct {
        const char* valeur;
        int attendu;
    } cas[] = {{"abc", 1}, {" 9 ", 9}, {"10", 10}, {"9.5", 1}, {"", 1}, {"99999999999", 1}};
    for (const auto& v : cas) {
        // cle is the primary key, so REPLACE overwrites the row of the previous case instead of
        // adding a second one.
        tests::ecrire(c, "REPLACE INTO parametres VALUES ('version_schema', ?)", {QString(v.valeur)});
        c.valider();
        EXPECT_EQ(bd::version_base(), v.attendu) << v.valeur;
    }
    EXPECT_TRUE(bd::_table_existe(c, "parametres"));
    // The lookup is case-sensitive, although SQLite itself would resolve both spellings to the
    // same table in a query.
    EXPECT_FALSE(bd::_table_existe(c, "Parametres"));
}

TEST_F(Initialisation, ContraintesDuSchema)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    tests::ecrire(c, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('D', 'x', 'x')");
    tests::ecrire(c, "INSERT INTO articles (nom, cree_le, modifie_le) VALUES ('A', 'x', 'x'), ('B', 'x', 'x')");
    const QString mouvement = "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, "
                              "quantite, cree_le, uid) VALUES ('2026-01-01', 1, 1, 'Sortie', 1, 'x', ?)";
    // Les mouvements liés, sans uid, ne se gênent pas ; un uid répété est refusé.
    tests::ecrire(c, mouvement, {QString()});
    tests::ecrire(c, mouvement, {QString()});
    tests::ecrire(c, mouvement, {QString("u-1")});
    // The refused insert undoes only itself. The three earlier ones stay in the transaction, hence
    // the count of 3 at the end.
    EXPECT_THROW(tests::ecrire(c, mouvement, {QString("u-1")}), ErreurSqlite);
    // A value is unique within its category, ignoring case: 'Rouge' and 'rouge' can live in two
    // categories, but a second 'rouge' in couleur is refused.
    tests::ecrire(c, "INSERT INTO listes (categorie, valeur) VALUES ('couleur', 'Rouge'), ('motif', 'rouge')");
    EXPECT_THROW(tests::ecrire(c, "INSERT INTO listes (categorie, valeur) VALUES ('couleur', 'rouge')"), ErreurSqlite);
    tests::ecrire(c, "INSERT INTO stock VALUES (1, 1, 5), (2, 1, 3)");
    // Commits before the deletion that is meant to fail, so that the rollback after it does not
    // take these rows away.
    c.valider();

    // Un article qu'un mouvement cite reste ; un autre part avec son stock.
    EXPECT_THROW(tests::ecrire(c, "DELETE FROM articles WHERE id = 1"), ErreurSqlite);
    // Clears what the refused deletion may have left open, so the next one starts from the
    // committed rows.
    c.annuler();
    tests::ecrire(c, "DELETE FROM articles WHERE id = 2");
    c.valider();
    // No movement cites article 2, so its deletion goes through and takes its stock row with it,
    // while the row of article 1 stays.
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM stock WHERE article_id = 2"), 0);
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM stock WHERE article_id = 1"), 1);
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM mouvements"), 3);
}

using Copie = BaseStock;

TEST_F(Copie, CopieAutonomeDansDesDossiersAbsents)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    tests::ecrire(c, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('Central', 'x', 'x')");  // non validé
    const QString dossier = tests::racine_temporaire() + "/loin/plus/loin";
    const QString destination = dossier + "/copie.db";
    // The depot inserted above is still uncommitted. sauvegarder() commits the calling thread's
    // transaction first, which is why no transaction is open afterwards and "Central" is in the
    // copy.
    EXPECT_EQ(bd::sauvegarder(destination), destination);
    EXPECT_FALSE(c.en_transaction());
    // The exact list also rules out -wal and -shm files: the copy has to be usable as one single
    // file.
    EXPECT_EQ(fichiers(dossier), QStringList({"copie.db"}));
    {
        // The block closes the copy before the folder is listed again, to check that reading it
        // left no side file either.
        Connexion copie(destination, Connexion::Mode::LectureSeule);
        EXPECT_EQ(copie.valeur("PRAGMA journal_mode").toString(), "delete");
        EXPECT_EQ(copie.valeur("SELECT nom FROM depots").toString(), "Central");
        EXPECT_EQ(nombre(copie, "PRAGMA page_size"), nombre(c, "PRAGMA page_size"));
    }
    EXPECT_EQ(fichiers(dossier), QStringList({"copie.db"}));
}

TEST_F(Copie, RemplaceUneBaseExistanteEtNommeLaCopieParDefaut)
{
    bd::initialiser();
    const QString destination = tests::racine_temporaire() + "/copie.db";
    {
        // The file to be replaced is itself in WAL mode, so the copy must replace both its content
        // and its journal mode.
        Connexion ancienne(destination);
        ancienne.executer("PRAGMA journal_mode = WAL");
        ancienne.executer("CREATE TABLE ancienne (x)");
        tests::ecrire(ancienne, "INSERT INTO ancienne VALUES (1)");
        ancienne.valider();
    }
    bd::sauvegarder(destination);
    {
        Connexion copie(destination, Connexion::Mode::LectureSeule);
        EXPECT_FALSE(bd::_table_existe(copie, "ancienne"));
        EXPECT_TRUE(bd::_table_existe(copie, "articles"));
        EXPECT_EQ(copie.valeur("PRAGMA journal_mode").toString(), "delete");
    }
    // filter() keeps every name containing "copie.db", so a leftover copie.db-wal or copie.db-shm
    // would show up here.
    EXPECT_EQ(fichiers(tests::racine_temporaire()).filter("copie.db"), QStringList({"copie.db"}));

    const QString defaut = bd::sauvegarder();
    EXPECT_EQ(QFileInfo(defaut).path(), sauvegardes());
    // The name goes down to the minute, for example sauvegarde_2026-12-15_09h05.db.
    EXPECT_TRUE(QRegularExpression(R"(^sauvegarde_\d{4}-\d\d-\d\d_\d\dh\d\d\.db$)")
                    .match(QFileInfo(defaut).fileName())
                    .hasMatch())
        << defaut.toStdString();
    EXPECT_TRUE(QFileInfo(defaut).isFile());
}

// The thread has its own connection, so its sauvegarder() cannot commit the main thread's pending
// insert. The copy must hold the last committed state and must not wait for the writer.
TEST_F(Copie, CopieDepuisUnAutreFilPendantQueLePrincipalEcrit)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    tests::ecrire(c, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('Valide', 'x', 'x')");
    c.valider();
    tests::en_attente(c, "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('En cours', 'x', 'x')");
    const QString destination = tests::racine_temporaire() + "/fond.db";
    std::thread fil([&] {
        bd::sauvegarder(destination);
        bd::fermer_connexion_du_fil();
    });
    // Joining before valider() guarantees that the copy was finished while "En cours" was still
    // pending. In the other order, the expected result would depend on timing.
    fil.join();
    c.valider();
    Connexion copie(destination, Connexion::Mode::LectureSeule);
    EXPECT_EQ(copie.valeur("SELECT group_concat(nom) FROM depots").toString(), "Valide");
}

}  // namespace

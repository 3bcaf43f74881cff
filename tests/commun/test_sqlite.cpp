// L'enveloppe SQLite sur de vrais fichiers : valeurs, lignes, paramètres,
// portées de transaction, erreurs, copie en ligne et connexions par fil.
#include "commun/sqlite.h"

#include "support/donnees_test.h"

#include <QDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace commun::sqlite;
using commun::Enregistrement;
using commun::Genre;

namespace {

// Base for tests on real files. Each test starts from an empty folder; it either opens its own
// Connexion or calls ouvrir_deux() to get a writer and an observer on the same file.
class Sqlite : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // Emptying the folder before each test keeps a database, or its WAL file, from one test
        // out of the next. The folder must then be recreated because SQLite creates a missing file
        // but not its parent folder.
        QDir(dossier()).removeRecursively();
        QDir().mkpath(dossier());
    }
    QString dossier() const { return tests::racine_temporaire() + "/sqlite"; }
    QString fichier(const QString& nom = "essai.db") const { return dossier() + "/" + nom; }

    // Deux connexions sur le même fichier, en WAL, avec une table t.
    void ouvrir_deux()
    {
        a = std::make_unique<Connexion>(fichier());
        b = std::make_unique<Connexion>(fichier());
        // WAL lets b read the last committed state while a holds the write lock, which the tests
        // counting rows through b during an open scope depend on. The mode is recorded in the
        // file, so setting it through a is enough for both.
        a->executer("PRAGMA journal_mode = WAL");
        a->executer("CREATE TABLE t (x INTEGER)");
    }
    qint64 compte(Connexion& c) { return c.valeur("SELECT COUNT(*) FROM t").toLongLong(); }
    static void ecrire(Connexion& c, const QString& sql)
    {
        // Commits a single statement in its own scope. Without valider() the scope would roll the
        // write back on leaving.
        TransactionEcriture t(c);
        c.executer(sql);
        t.valider();
    }

    // Both are null until ouvrir_deux() runs. As fixture members they outlive the scopes and
    // prepared statements declared in a test body, which hold references to them.
    std::unique_ptr<Connexion> a, b;
};

TEST_F(Sqlite, ValeursReluesAvecLeurGenre)
{
    Connexion c(fichier());
    // The columns have no declared type, so SQLite applies no conversion and typeof() shows
    // exactly how each value was bound.
    c.executer("CREATE TABLE v (n, valeur)");
    // The explicit length keeps the zero byte; without it the array would stop after "a".
    const QByteArray binaire("a\0b", 3);
    // -9007199254740993 cannot be held exactly by a double, so a detour through one would change
    // it. A null QString must be stored as empty text and an empty QByteArray as an empty blob,
    // not as SQL NULL.
    const struct {
        QVariant valeur;
        Genre genre;
        const char* type_sql;
    } cas[] = {
        {QVariant(), Genre::Nul, "null"},
        {QVariant(qint64(-9007199254740993)), Genre::Entier, "integer"},
        {QVariant(true), Genre::Entier, "integer"},
        {QVariant(2.5), Genre::Reel, "real"},
        {QVariant(QString()), Genre::Texte, "text"},
        {QVariant(QString::fromUtf16(u"Chèque à échéance ✓ 😀")), Genre::Texte, "text"},
        {QVariant(QByteArray()), Genre::Blob, "blob"},
        {QVariant(binaire), Genre::Blob, "blob"},
    };
    {
        TransactionEcriture t(c);
        // The index goes into n so that ORDER BY n returns the rows in table order and lignes[i]
        // matches cas[i].
        for (qsizetype i = 0; i < qsizetype(std::size(cas)); ++i)
            c.executer("INSERT INTO v VALUES (?, ?)", {i, cas[i].valeur});
        t.valider();
    }
    const QList<Ligne> lignes = c.lignes("SELECT valeur, typeof(valeur) FROM v ORDER BY n");
    ASSERT_EQ(lignes.size(), qsizetype(std::size(cas)));
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commun::genre(lignes[i][0]), cas[i].genre);
        EXPECT_EQ(lignes[i][1].toString(), cas[i].type_sql);
    }
    EXPECT_EQ(lignes[0][0], QVariant());
    EXPECT_EQ(lignes[1][0].toLongLong(), -9007199254740993);
    EXPECT_EQ(lignes[5][0].toString(), QString::fromUtf16(u"Chèque à échéance ✓ 😀"));
    EXPECT_EQ(lignes[7][0].toByteArray(), binaire);
}

TEST_F(Sqlite, LigneParPositionOuParNomSansEgardALaCasse)
{
    Connexion c(fichier());
    const auto ligne = c.premiere_ligne("SELECT 1 AS Id, 'x' AS nom, NULL AS vide");
    ASSERT_TRUE(ligne);
    EXPECT_EQ((*ligne)["id"].toLongLong(), 1);
    EXPECT_EQ((*ligne)["NOM"].toString(), "x");
    EXPECT_EQ((*ligne)[1].toString(), "x");
    // Unlike an Enregistrement, which reads a missing key as null, a row throws on an unknown
    // name. It also throws on position 3, since three columns give positions 0 to 2.
    EXPECT_THROW((*ligne)["absente"], ErreurSqlite);
    EXPECT_THROW((*ligne)[3], ErreurSqlite);
    const Enregistrement e = ligne->enregistrement();
    // Lookup ignores case, but the record keeps the spelling of the query, here "Id".
    EXPECT_EQ(e.cles(), QStringList({"Id", "nom", "vide"}));
    EXPECT_TRUE(commun::est_nul(e["vide"]));
    // No row gives an empty optional here, while valeur() below gives a null value. valeur() alone
    // therefore cannot tell a missing row from a NULL column.
    EXPECT_FALSE(c.premiere_ligne("SELECT 1 WHERE 0"));
    EXPECT_EQ(c.valeur("SELECT 1 WHERE 0"), QVariant());
}

TEST_F(Sqlite, ParametresNommesEtPositionnels)
{
    Connexion c(fichier());
    c.executer("CREATE TABLE p (a, b)");
    TransactionEcriture t(c);
    // Keys are matched by name without their ":" or "@" prefix, so the order in the record does
    // not matter: "b" comes first and still goes to @b.
    const Curseur ajout = c.executer("INSERT INTO p VALUES (:a, @b)", Enregistrement{{"b", 2}, {"a", "un"}});
    EXPECT_EQ(ajout.lignes_modifiees(), 1);
    EXPECT_EQ(ajout.dernier_id(), 1);
    EXPECT_EQ(c.valeur("SELECT a || b FROM p").toString(), "un2");
    // A parameter with no matching key throws instead of being bound as NULL, so a misspelt key
    // cannot silently store an empty column. Too few positional values, and a type such as QDate
    // with no SQLite counterpart, are refused as well.
    EXPECT_THROW(c.executer("INSERT INTO p VALUES (:a, :b)", Enregistrement{{"a", 1}}), ErreurSqlite);
    EXPECT_THROW(c.executer("INSERT INTO p VALUES (?, ?)", {1}), ErreurSqlite);
    EXPECT_THROW(c.executer("SELECT ?", {QVariant(QDate(2026, 1, 1))}), ErreurSqlite);
    // Une instruction à la fois ; les commentaires et ; de fin ne comptent pas.
    EXPECT_THROW(c.executer("SELECT 1; SELECT 2"), ErreurSqlite);
    EXPECT_EQ(c.valeur("SELECT 3; -- fin\n;").toLongLong(), 3);
    // With no WHERE clause, the count of 1 also shows that the refused inserts above left no row
    // behind.
    const Curseur maj = c.executer("UPDATE p SET b = b + 1");
    EXPECT_EQ(maj.lignes_modifiees(), 1);
}

TEST_F(Sqlite, EcritureInvisibleAilleursJusquALaValidation)
{
    ouvrir_deux();
    {
        TransactionEcriture t(*a);
        EXPECT_TRUE(t.exterieure());
        EXPECT_TRUE(a->en_transaction());  // ouverte avant toute écriture
        a->executer("INSERT INTO t VALUES (1)");
        EXPECT_EQ(compte(*a), 1);
        // a sees its own pending row while b still reads the last committed state; only valider()
        // makes the row visible to b.
        EXPECT_EQ(compte(*b), 0);
        t.valider();
        // valider() ends the transaction at once, without waiting for the scope to be destroyed.
        EXPECT_FALSE(a->en_transaction());
    }
    EXPECT_EQ(compte(*b), 1);
    // Sans transaction, valider et annuler de la connexion ne font rien.
    a->valider();
    a->annuler();
    EXPECT_EQ(compte(*b), 1);
}

// Sous contrôle (exécutables de test), une écriture hors portée lève en citant
// son SQL et n'écrit rien ; sans contrôle, elle prend effet aussitôt. Dans les
// deux cas, aucune transaction ne reste ouverte et l'autre connexion écrit.
TEST_F(Sqlite, EcritureHorsPorteeNeGardeJamaisLeVerrou)
{
    ouvrir_deux();
    // With no waiting time, a lock left behind by a would make b fail immediately instead of being
    // hidden by a wait.
    b->executer("PRAGMA busy_timeout = 0");
    ASSERT_TRUE(portees_exigees());
    // The second statement starts with two comments and is in lower case: the check must recognise
    // a write past both.
    const char* ecritures[] = {"INSERT INTO t VALUES (1)", "/* note */ -- ligne\n  insert into t values (1)",
                               "REPLACE INTO t VALUES (1)", "UPDATE t SET x = 2", "DELETE FROM t"};
    for (const char* sql : ecritures) {
        SCOPED_TRACE(sql);
        try {
            a->executer(sql);
            ADD_FAILURE() << "écriture hors portée acceptée";
        } catch (const ErreurSqlite& e) {
            EXPECT_EQ(e.code(), SQLITE_MISUSE);
            EXPECT_TRUE(e.message().startsWith("Écriture hors transaction : ")) << e.message().toStdString();
            // simplified() collapses the whitespace and section() keeps the last three words, for
            // instance "t VALUES (1)". Comparing only the end keeps the test independent of how
            // the message renders the leading comments.
            EXPECT_TRUE(e.message().contains(QString(sql).simplified().section(' ', -3))) << e.message().toStdString();
        }
        // A prepared statement must meet the same check, or it would be a way to write outside a
        // scope.
        EXPECT_THROW(RequetePreparee(*a, sql).executer(), ErreurSqlite);
        EXPECT_FALSE(a->en_transaction());
    }
    EXPECT_EQ(compte(*b), 0);

    // The switch takes no connection, so it is not tied to a. It is turned off for just these two
    // writes and must be turned back on for whatever runs next.
    exiger_portees(false);
    a->executer("INSERT INTO t VALUES (1)");
    RequetePreparee(*a, "INSERT INTO t VALUES (2)").executer();
    exiger_portees(true);
    EXPECT_FALSE(a->en_transaction());
    EXPECT_EQ(compte(*b), 2);
    {
        // b can open a write scope at once only because a released its lock after each of the two
        // writes.
        TransactionEcriture t(*b);
        b->executer("INSERT INTO t VALUES (3)");
        t.valider();
    }
    EXPECT_EQ(compte(*a), 3);
    // Une lecture n'ouvre pas de transaction.
    a->executer("SELECT * FROM t");
    EXPECT_FALSE(a->en_transaction());
}

TEST_F(Sqlite, CreateEtPragmaPrennentEffetAussitot)
{
    ouvrir_deux();
    a->executer("CREATE TABLE u (y)");
    a->executer("PRAGMA user_version = 7");
    EXPECT_FALSE(a->en_transaction());
    EXPECT_TRUE(b->premiere_ligne("SELECT 1 FROM sqlite_master WHERE name = 'u'"));
    EXPECT_EQ(b->valeur("PRAGMA user_version").toLongLong(), 7);
}

TEST_F(Sqlite, LeScriptSeJointALaPorteeOuvertePrendEffetSinon)
{
    ouvrir_deux();
    {
        TransactionEcriture t(*a);
        a->executer("INSERT INTO t VALUES (1)");
        // Running the script must not commit what is pending. If it did, the row inserted just
        // before would already be visible to b.
        a->executer_script("CREATE TABLE u (y); INSERT INTO u VALUES (1); INSERT INTO u VALUES (2);");
        EXPECT_TRUE(a->en_transaction());
        EXPECT_EQ(compte(*b), 0);
    }
    // Sans valider(), le script part avec la portée.
    EXPECT_FALSE(b->premiere_ligne("SELECT 1 FROM sqlite_master WHERE name = 'u'"));
    EXPECT_EQ(compte(*b), 0);

    // Creating u again works only because the first CREATE was rolled back with its scope; table
    // creation is transactional in SQLite. Outside a scope the script may write even though the
    // check is on.
    a->executer_script("CREATE TABLE u (y); INSERT INTO u VALUES (1); INSERT INTO u VALUES (2);");
    EXPECT_FALSE(a->en_transaction());
    EXPECT_EQ(b->valeur("SELECT COUNT(*) FROM u").toLongLong(), 2);
    // Un script en échec hors portée garde ce qui précède l'instruction fautive.
    EXPECT_THROW(a->executer_script("INSERT INTO u VALUES (3); INSERT INTO absente VALUES (1);"), ErreurSqlite);
    // Three rows: the two from the earlier script plus the value 3, inserted before the statement
    // on the missing table failed.
    EXPECT_EQ(b->valeur("SELECT COUNT(*) FROM u").toLongLong(), 3);
}

TEST_F(Sqlite, SansValiderLaPorteeAnnuleEnSortantMemeSansException)
{
    ouvrir_deux();
    {
        TransactionEcriture t(*a);
        a->executer("INSERT INTO t VALUES (1)");
    }
    EXPECT_FALSE(a->en_transaction());
    EXPECT_EQ(compte(*a), 0);

    // Leaving through an exception goes through the same destructor as the normal exit above, so
    // the result is the same rollback.
    EXPECT_THROW(
        {
            TransactionEcriture t(*a);
            a->executer("INSERT INTO t VALUES (2)");
            throw std::runtime_error("échec");
        },
        std::runtime_error);
    EXPECT_FALSE(a->en_transaction());
    EXPECT_EQ(compte(*a), 0);

    TransactionEcriture t(*a);
    a->executer("INSERT INTO t VALUES (3)");
    // annuler() ends the transaction now although t is still alive, so b and other writers do not
    // have to wait for the end of the block.
    t.annuler();
    EXPECT_FALSE(a->en_transaction());
    t.valider();  // déjà terminée : sans effet
    EXPECT_EQ(compte(*b), 0);
}

TEST_F(Sqlite, ValidationQuiEchoueLeveDeValiderEtAnnuleTout)
{
    ouvrir_deux();
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it has to
    // come before the scope opens.
    a->executer("PRAGMA foreign_keys = ON");
    a->executer("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    // A deferred key is checked at COMMIT. Row 99, which has no parent, is therefore accepted by
    // the INSERT and by the inner valider(), and only the outermost valider() fails.
    a->executer("CREATE TABLE enfant (p REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    // The second pass also proves that the failed commit of the first left the connection usable:
    // a new scope opens and behaves the same.
    for (const bool imbriquee : {false, true}) {
        SCOPED_TRACE(imbriquee);
        try {
            TransactionEcriture t(*a);
            a->executer("INSERT INTO t VALUES (1)");
            {
                TransactionEcriture dedans(*a);
                a->executer("INSERT INTO enfant VALUES (99)");  // refusé seulement à la validation
                dedans.valider();
            }
            if (imbriquee) {
                EXPECT_EQ(a->portees_ouvertes(), 1);
            }
            t.valider();
            ADD_FAILURE() << "la validation aurait dû échouer";
        } catch (const ErreurSqlite& e) {
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        }
        // SQLite leaves the transaction open when COMMIT fails on a deferred key. These checks
        // show that the scope then rolled back by itself and that its count returned to zero.
        EXPECT_FALSE(a->en_transaction());
        EXPECT_EQ(a->portees_ouvertes(), 0);
        EXPECT_EQ(compte(*a), 0);
    }
}

// Une portée dans une autre, dans une troisième : chacune se joint à la plus
// extérieure, rien n'est validé avant elle, et l'échec de l'extérieure emporte
// ce que les intérieures avaient « validé ».
TEST_F(Sqlite, PorteesImbriqueesSeJoignentALaPlusExterieure)
{
    ouvrir_deux();
    // Both inner scopes call valider(), yet nothing reaches the file: their success only hands the
    // rows over to the outer scope, whose exception discards rows 1 and 2 together.
    EXPECT_THROW(
        {
            TransactionEcriture dehors(*a);
            a->executer("INSERT INTO t VALUES (1)");
            {
                TransactionEcriture milieu(*a);
                EXPECT_FALSE(milieu.exterieure());
                {
                    TransactionEcriture dedans(*a);
                    a->executer("INSERT INTO t VALUES (2)");
                    dedans.valider();
                }
                milieu.valider();
            }
            EXPECT_EQ(a->portees_ouvertes(), 1);
            EXPECT_EQ(compte(*b), 0);
            throw std::runtime_error("échec de l'extérieure");
        },
        std::runtime_error);
    EXPECT_EQ(compte(*a), 0);
    EXPECT_EQ(compte(*b), 0);

    {
        TransactionEcriture dehors(*a);
        a->executer("INSERT INTO t VALUES (1)");
        // Une intérieure qui échoue n'annule que ce qu'elle a écrit.
        try {
            TransactionEcriture dedans(*a);
            a->executer("INSERT INTO t VALUES (3)");
            {
                // This innermost scope is validated, but into the scope that fails just after. Row
                // 4 therefore disappears along with row 3, leaving only row 1 of the outer scope.
                TransactionEcriture plus_bas(*a);
                a->executer("INSERT INTO t VALUES (4)");
                plus_bas.valider();
            }
            throw std::runtime_error("échec");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(compte(*a), 1);
        {
            // The outer scope stays usable after an inner failure that was caught: row 2 joins row
            // 1, and the final commit gives b two rows.
            TransactionEcriture dedans(*a);
            a->executer("INSERT INTO t VALUES (2)");
            dedans.valider();
        }
        EXPECT_TRUE(a->en_transaction());
        EXPECT_EQ(compte(*b), 0);
        dehors.valider();
    }
    EXPECT_EQ(compte(*b), 2);
}

TEST_F(Sqlite, PorteesOuvertesCompteesEtConnexionQuiNeValidePasSousElles)
{
    ouvrir_deux();
    EXPECT_EQ(a->portees_ouvertes(), 0);
    {
        TransactionEcriture exterieure(*a);
        EXPECT_EQ(a->portees_ouvertes(), 1);
        // The count belongs to a connection, not to the file, so scopes opened on a do not show on
        // b.
        EXPECT_EQ(b->portees_ouvertes(), 0);
        TransactionEcriture interieure(*a);
        EXPECT_EQ(a->portees_ouvertes(), 2);
        a->executer("INSERT INTO t VALUES (1)");
        // La portée décide seule : la connexion ne valide ni n'annule sous elle.
        EXPECT_THROW(a->valider(), ErreurSqlite);
        EXPECT_THROW(a->annuler(), ErreurSqlite);
        interieure.valider();
        // valider() lowers the count at once, while the object interieure still exists; its
        // destructor must not lower it a second time.
        EXPECT_EQ(a->portees_ouvertes(), 1);
    }
    EXPECT_EQ(a->portees_ouvertes(), 0);
    // interieure was validated but exterieure was not, so the row went with the outer scope.
    EXPECT_EQ(compte(*b), 0);
}

TEST_F(Sqlite, RequetePrepareeSertPlusieursFois)
{
    ouvrir_deux();
    a->executer("CREATE TABLE u (id INTEGER PRIMARY KEY, x REAL, nom TEXT UNIQUE)");
    {
        TransactionEcriture t(*a);
        // Declared after t, the statement is destroyed before it, so it is finalised before the
        // scope ends.
        RequetePreparee insertion(*a, "INSERT INTO u (id, x, nom) VALUES (?, ?, ?)");
        EXPECT_EQ(insertion.executer({1, 0.1, "un"}), 1);
        EXPECT_EQ(insertion.executer({2, QVariant(), "deux"}), 1);
        // Une contrainte refusée laisse la requête resservir.
        EXPECT_THROW(insertion.executer({3, 3.0, "un"}), ErreurSqlite);
        // Id 3 is free because the refused insert left no row. The statement accepts new values
        // after the error, and the two rows written earlier in the scope are still there.
        EXPECT_EQ(insertion.executer({3, 3.0, "trois"}), 1);
        EXPECT_THROW(insertion.executer({4}), ErreurSqlite);  // mauvais nombre de paramètres
        // Errors caught inside the scope do not condemn it: the three accepted rows are committed.
        t.valider();
    }
    EXPECT_EQ(b->valeur("SELECT COUNT(*) FROM u").toLongLong(), 3);
    EXPECT_TRUE(b->valeur("SELECT x FROM u WHERE id = 2").isNull());

    {
        TransactionEcriture t(*a);
        RequetePreparee maj(*a, "UPDATE u SET x = ? WHERE id > ?");
        // Ids 2 and 3 are above 1, so two rows change. The next call matches none and returns 0,
        // which is not an error.
        EXPECT_EQ(maj.executer({9.0, 1}), 2);
        EXPECT_EQ(maj.executer({8.0, 5}), 0);
        t.valider();
    }
    RequetePreparee lecture(*a, "SELECT * FROM u");
    // -1 marks a statement that is not a write, which sets it apart from a write that touched 0
    // rows.
    EXPECT_EQ(lecture.executer(), -1);
    EXPECT_FALSE(a->en_transaction());
    // Bad SQL is refused when the object is built, before any call to executer().
    EXPECT_THROW(RequetePreparee(*a, "SELECT 1; SELECT 2"), ErreurSqlite);
    EXPECT_THROW(RequetePreparee(*a, "SELECT * FROM absente"), ErreurSqlite);
}

TEST_F(Sqlite, TransactionEcritureRetientLeVerrouDesSonOuverture)
{
    ouvrir_deux();
    // The default wait would make the attempt below last seconds; zero turns the conflict into an
    // immediate SQLITE_BUSY.
    b->executer("PRAGMA busy_timeout = 0");
    // t has written nothing, yet b cannot open its own scope: the write lock is taken at opening,
    // not at the first write.
    TransactionEcriture t(*a);
    try {
        TransactionEcriture autre(*b);
        FAIL() << "le second écrivain aurait dû attendre";
    } catch (const ErreurSqlite& e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY);
    }
    // A scope that fails to open must leave no transaction behind on its connection.
    EXPECT_FALSE(b->en_transaction());
}

// Lire puis écrire pendant qu'une autre connexion écrit : la portée attend
// l'autre écrivain à son ouverture (délai d'attente de la connexion), au lieu
// d'échouer à la première écriture sur un instantané périmé.
TEST_F(Sqlite, LireAvantDEcrirePendantQuUnAutreEcritAttendSansEchouer)
{
    ouvrir_deux();
    {
        TransactionEcriture t(*a);
        a->executer("INSERT INTO t VALUES (1)");
        t.valider();
    }
    // The promise fixes the order: a tries to open its scope only once the writer holds the lock.
    // Without it, a could go first and read one row instead of two.
    std::promise<void> verrou_pris;
    auto ecrivain = std::async(std::launch::async, [this, &verrou_pris] {
        // The thread opens its own connection, so the two writers compete through the lock on the
        // file and do not share a transaction.
        Connexion c(fichier());
        TransactionEcriture t(c);
        c.executer("INSERT INTO t VALUES (2)");
        verrou_pris.set_value();
        // 300 ms is long enough to make a wait and far below the 5000 ms a connection waits by
        // default.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.valider();
    });
    verrou_pris.get_future().wait();
    {
        TransactionEcriture t(*a);  // attend la fin de l'autre
        const qint64 lus = compte(*a);
        // The count includes the other writer's row because a starts reading only after that
        // commit. The value then inserted, 3, rests on current data.
        EXPECT_EQ(lus, 2);
        a->executer("INSERT INTO t VALUES (?)", {lus + 1});
        t.valider();
    }
    // get() waits for the thread and rethrows an exception raised in it, which would otherwise go
    // unnoticed.
    ecrivain.get();
    EXPECT_EQ(compte(*b), 3);
}

TEST_F(Sqlite, AttenteDesVerrousRegleeDesLOuverture)
{
    Connexion c(fichier());
    EXPECT_EQ(c.valeur("PRAGMA busy_timeout").toLongLong(), 5000);
}

TEST_F(Sqlite, ErreursAvecLeurCodeEtLeurGenre)
{
    ouvrir_deux();
    a->executer("CREATE TABLE u (nom TEXT UNIQUE)");
    ecrire(*a, "INSERT INTO u VALUES ('x')");
    b->executer("PRAGMA busy_timeout = 0");
    // This scope stays open for the whole table of cases: it makes the "verrou" case fail, and it
    // lets the "contrainte" case write without tripping the scope check.
    TransactionEcriture tenue(*a);
    a->executer("INSERT INTO t VALUES (1)");  // a tient le verrou d'écriture

    QFile texte(fichier("texte.db"));
    ASSERT_TRUE(texte.open(QIODevice::WriteOnly));
    // SQLite reads the file only when first needed, so opening this one succeeds and the error
    // appears at the first statement.
    texte.write(QByteArray(2048, 'x'));
    texte.close();
    Connexion pas_une_base(fichier("texte.db"));
    Connexion lecture_seule(fichier(), Connexion::Mode::LectureSeule);

    const struct {
        const char* quoi;
        std::function<void()> action;
        int code;
        // Tells failures of circumstance or of the query from the rest: syntax, lock, read-only
        // and missing file are operational, while a broken constraint and a file that is not a
        // database are not.
        bool operationnelle;
    } cas[] = {
        {"contrainte", [&] { a->executer("INSERT INTO u VALUES ('x')"); }, SQLITE_CONSTRAINT, false},
        {"syntaxe", [&] { a->executer("SELEC 1"); }, SQLITE_ERROR, true},
        {"verrou", [&] { TransactionEcriture autre(*b); }, SQLITE_BUSY, true},
        {"lecture seule",
         [&] {
             // The explicit BEGIN opens a transaction, so the write reaches SQLite and is refused
             // there as read-only instead of being stopped earlier as a write outside a scope. A
             // plain BEGIN takes no lock, so it passes while a is writing.
             lecture_seule.executer("BEGIN");
             lecture_seule.executer("INSERT INTO t VALUES (3)");
         },
         SQLITE_READONLY, true},
        {"pas une base", [&] { pas_une_base.executer("PRAGMA journal_mode"); }, SQLITE_NOTADB, false},
        {"introuvable", [&] { Connexion(fichier("absent/x.db")); }, SQLITE_CANTOPEN, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        try {
            c.action();
            ADD_FAILURE() << "aucune erreur";
        } catch (const ErreurSqlite& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            EXPECT_EQ(e.operationnelle(), c.operationnelle);
        }
    }
    try {
        pas_une_base.executer("PRAGMA journal_mode");
    } catch (const ErreurSqlite& e) {
        EXPECT_STREQ(e.what(), "file is not a database");
    }
}

TEST_F(Sqlite, ConnexionFermeeRefuseDeServir)
{
    Connexion c(fichier());
    c.fermer();
    // Closing twice is allowed and does nothing more.
    c.fermer();
    EXPECT_FALSE(c.ouverte());
    EXPECT_FALSE(c.en_transaction());
    EXPECT_THROW(c.executer("SELECT 1"), ErreurSqlite);
    // On an open connection with no transaction valider() does nothing, but on a closed one it
    // throws, so the mistake is not hidden.
    EXPECT_THROW(c.valider(), ErreurSqlite);
}

TEST_F(Sqlite, CopieEnLigneDUneBaseVersUneAutre)
{
    ouvrir_deux();
    ecrire(*a, "INSERT INTO t VALUES (1)");
    ecrire(*a, "INSERT INTO t VALUES (2)");
    TransactionEcriture en_cours(*a);
    a->executer("INSERT INTO t VALUES (3)");  // non validée : hors de la copie
    Connexion copie(fichier("copie.db"));
    // The copy reads through b, which sees only the two committed rows. The new file has no table
    // of its own: t arrives with the copied pages.
    copier_base(*b, copie);
    EXPECT_EQ(copie.valeur("SELECT COUNT(*) FROM t").toLongLong(), 2);
}

TEST_F(Sqlite, CopieRefuseeLaisseLaDestinationIntacte)
{
    // Une base WAL ne reçoit pas de pages d'une autre taille : SQLite répond
    // « lecture seule », erreur opérationnelle.
    ouvrir_deux();
    ecrire(*a, "INSERT INTO t VALUES (1)");
    Connexion autre(fichier("autre.db"));
    // The page size has to be set before the first table is created, because it is fixed once the
    // file has content.
    autre.executer("PRAGMA page_size = 8192");
    autre.executer("CREATE TABLE w (z)");
    try {
        copier_base(autre, *a);
        FAIL() << "copie acceptée";
    } catch (const ErreurSqlite& e) {
        EXPECT_EQ(e.code(), SQLITE_READONLY) << e.what();
        EXPECT_TRUE(e.operationnelle());
    }
    // The refusal must come before anything in the destination is replaced: its table and its row
    // are still readable.
    EXPECT_EQ(compte(*a), 1);
}

TEST_F(Sqlite, CopieBloqueeAbandonneApresLAttenteMaximale)
{
    ouvrir_deux();
    ecrire(*a, "INSERT INTO t VALUES (1)");
    // Un autre écrivain tient la destination (journal classique) verrouillée.
    Connexion copie(fichier("copie.db"));
    copie.executer("CREATE TABLE v (y)");
    Connexion ecrivain(fichier("copie.db"));
    // Held by pointer so that the lock can be released in the middle of the test. reset() destroys
    // the scope without valider(), which rolls its insert back.
    auto tenue = std::make_unique<TransactionEcriture>(ecrivain);
    ecrivain.executer("INSERT INTO v VALUES (1)");
    const auto debut = std::chrono::steady_clock::now();
    try {
        copier_base(*b, copie, std::chrono::milliseconds(600));
        FAIL() << "copie faite malgré le verrou";
    } catch (const ErreurSqlite& e) {
        EXPECT_EQ(e.code(), SQLITE_BUSY) << e.what();
    }
    const auto duree = std::chrono::steady_clock::now() - debut;
    // The lower bound proves that the copy kept trying, with 100 ms of slack under the 600 ms
    // limit. The upper bound is below the default 5000 ms lock wait, so it also shows that the
    // copy's own limit governs.
    EXPECT_GE(duree, std::chrono::milliseconds(500));
    EXPECT_LT(duree, std::chrono::seconds(4));
    tenue.reset();
    copier_base(*b, copie);  // verrou levé : la copie passe
    EXPECT_EQ(compte(copie), 1);

    // Sans limite, la copie attend que le verrou soit levé, si long soit-il.
    std::promise<void> verrou_pris;
    // This insert into t is possible because the previous copy brought that table into the file.
    // It is rolled back, so its row cannot be mistaken for a copied one.
    std::thread autre_ecrivain([&] {
        Connexion sienne(fichier("copie.db"));
        TransactionEcriture t(sienne);
        sienne.executer("INSERT INTO t VALUES (2)");
        verrou_pris.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        t.annuler();
    });
    // Waiting here guarantees that the copy starts against a lock already held; otherwise it might
    // finish first and prove nothing.
    verrou_pris.get_future().wait();
    EXPECT_NO_THROW(copier_base(*b, copie, commun::sqlite::SANS_LIMITE));
    // The thread uses verrou_pris by reference, so it must end before the local variables are
    // destroyed.
    autre_ecrivain.join();
    EXPECT_EQ(compte(copie), 1);
}

class ConnexionsFil : public Sqlite {
protected:
    // The function runs when a connection is needed, not when this member is built. It may
    // therefore use the two fields declared after it, which are initialised by then.
    ConnexionsParFil connexions{[this] {
        ++ouvertures;
        // The counter goes up before the refusal, so failed attempts are counted too.
        if (echouer)
            throw ErreurSqlite(SQLITE_CANTOPEN, "refus");
        return std::make_unique<Connexion>(fichier());
    }};
    int ouvertures = 0;
    bool echouer = false;
};

TEST_F(ConnexionsFil, FilPrincipalPartageUneConnexion)
{
    EXPECT_TRUE(est_fil_principal());
    EXPECT_FALSE(connexions.principale_ouverte());
    Connexion* premiere = &connexions.connexion();
    EXPECT_EQ(&connexions.connexion(), premiere);
    EXPECT_EQ(connexions.principale(), premiere);
    EXPECT_EQ(ouvertures, 1);
    EXPECT_EQ(connexions.ouvertures_principale(), 1u);
    connexions.fermer_ce_fil();  // sans effet sur le fil principal
    EXPECT_TRUE(connexions.principale_ouverte());

    bool avant_appele = false;
    // The callback receives the connection while it is still open, leaving room for last work
    // before closing. When nothing is open it is not called, as the second call checks.
    connexions.fermer_principale([&](Connexion& c) { avant_appele = c.ouverte(); });
    EXPECT_TRUE(avant_appele);
    EXPECT_FALSE(connexions.principale_ouverte());
    connexions.fermer_principale([&](Connexion&) { FAIL() << "rien n'est ouvert"; });
    connexions.connexion();
    // After a closure the next request opens a new connection, and both counters move to 2.
    EXPECT_EQ(ouvertures, 2);
    EXPECT_EQ(connexions.ouvertures_principale(), 2u);
}

TEST_F(ConnexionsFil, ChaqueFilASaConnexionGardeeJusquALaFermeture)
{
    Connexion* principale = &connexions.connexion();
    Connexion* du_fil = nullptr;
    // Each flag starts at the opposite of its expected value, so a step that did not run in the
    // thread makes the test fail. The checks wait until after join().
    bool gardee = false, fil_principal = true, en_transaction_apres = true;
    bool ouverte_avant = true, ouverte_pendant = false, ouverte_apres = true;
    int ouvertures_fil = 0;
    std::thread fil([&] {
        fil_principal = est_fil_principal();
        ouverte_avant = connexions.ouverte_pour_ce_fil();  // la partagée ne compte pas
        du_fil = &connexions.connexion();
        gardee = &connexions.connexion() == du_fil;
        ouverte_pendant = connexions.ouverte_pour_ce_fil();
        du_fil->executer("CREATE TABLE IF NOT EXISTS t (x)");
        // The transaction is opened by hand and left pending, to show that closing the thread's
        // connection discards unfinished work.
        du_fil->executer("BEGIN");
        du_fil->executer("INSERT INTO t VALUES (1)");  // en attente, perdue à la fermeture
        connexions.fermer_ce_fil();
        ouverte_apres = connexions.ouverte_pour_ce_fil();
        // This request opens another connection for the thread, free of the old transaction. It is
        // the third opening, after the main thread's and the thread's first.
        en_transaction_apres = connexions.connexion().en_transaction();
        ouvertures_fil = ouvertures;
    });
    fil.join();
    EXPECT_FALSE(fil_principal);
    EXPECT_FALSE(ouverte_avant);
    EXPECT_TRUE(ouverte_pendant);
    EXPECT_FALSE(ouverte_apres);
    EXPECT_TRUE(connexions.ouverte_pour_ce_fil());
    // du_fil is only compared here: its connection was closed inside the thread, so the pointer
    // must not be used to reach it.
    EXPECT_NE(du_fil, principale);
    EXPECT_TRUE(gardee);
    EXPECT_FALSE(en_transaction_apres);
    EXPECT_EQ(ouvertures_fil, 3);
    EXPECT_EQ(connexions.ouvertures_principale(), 1u);  // celles des fils ne comptent pas
    EXPECT_EQ(&connexions.connexion(), principale);
    EXPECT_EQ(principale->valeur("SELECT COUNT(*) FROM t").toLongLong(), 0);
}

TEST_F(ConnexionsFil, EchecDOuvertureNeGardeRien)
{
    echouer = true;
    EXPECT_THROW(connexions.connexion(), ErreurSqlite);
    // The second attempt calls the opening function again, hence two openings: a failure is not
    // remembered, and the next request can succeed once the cause is gone.
    EXPECT_THROW(connexions.connexion(), ErreurSqlite);
    EXPECT_EQ(ouvertures, 2);
    EXPECT_FALSE(connexions.principale_ouverte());
    echouer = false;
    EXPECT_TRUE(connexions.connexion().ouverte());
}

}  // namespace

// Base client : création du schéma, mises à niveau depuis les anciennes versions,
// copie de sûreté, droits donnés une fois et échec d'une migration.
#include "app/base_donnees.h"

#include "app/config.h"
#include "support/donnees_test.h"
#include "support/ecriture_test.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace bd = app::base_donnees;
using commun::sqlite::Connexion;
using commun::sqlite::ErreurSqlite;

namespace {

// cree_le and modifie_le are NOT NULL without a default in the old schema, so these inserts must
// supply a value. Nothing in the tests depends on the moment it names.
const QString HORODATAGE = QStringLiteral("2024-03-01 09:00:00");

// Tables de la base autres que celles de SQLite.
QStringList tables(Connexion& c)
{
    QStringList noms;
    // SQLite creates sqlite_sequence by itself as soon as a table uses AUTOINCREMENT, hence the
    // filter. The sort by name lets callers compare the result with an alphabetical literal list.
    for (const auto& l : c.lignes("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                                  "'sqlite_sequence' ORDER BY name"))
        noms.append(l[0].toString());
    return noms;
}

QSet<QString> colonnes(Connexion& c, const QString& table)
{
    QSet<QString> noms;
    for (const auto& l : c.lignes(QString("PRAGMA table_info(%1)").arg(table)))
        noms.insert(l["name"].toString());
    return noms;
}

// Tout le contenu, lisible dans un message d'échec : les lignes de chaque table
// (valeurs et types, triées : un INSERT OR REPLACE change le rowid), et le schéma.
using Contenu = std::map<std::string, std::vector<std::string>>;

// NULL is written apart from an empty text, and the type name stands before each value, so two
// values that print alike but have different QVariant types give different strings. A single arg
// call fills both places, so a value that itself contains %1 is left as it is.
std::string texte_ligne(const commun::sqlite::Ligne& l)
{
    QStringList champs;
    for (const QVariant& v : l.valeurs())
        champs.append(v.isNull() ? QStringLiteral("NULL") : QStringLiteral("%1:%2").arg(v.typeName(), v.toString()));
    return champs.join(" | ").toStdString();
}

// A table gets a key only when it has a row, so an empty table and a missing one are told apart by
// the sqlite_master entry alone. The AUTOINCREMENT counters are not compared, since tables()
// leaves sqlite_sequence out. ORDER BY rowid would fail on a table declared WITHOUT ROWID.
Contenu contenu(Connexion& c)
{
    Contenu tout;
    for (const QString& t : tables(c))
        for (const auto& l : c.lignes(QString("SELECT * FROM %1 ORDER BY rowid").arg(t)))
            tout[t.toStdString()].push_back(texte_ligne(l));
    // The sql text is part of the comparison, so a changed column, index or trigger definition
    // shows up even when no row has moved. Indexes that SQLite makes for a constraint have a NULL
    // sql.
    for (const auto& l : c.lignes("SELECT type, name, sql FROM sqlite_master ORDER BY name"))
        tout["sqlite_master"].push_back(texte_ligne(l));
    for (auto& [table, lignes] : tout)
        std::sort(lignes.begin(), lignes.end());
    return tout;
}

QString parametre(Connexion& c, const QString& cle)
{
    return c.valeur("SELECT valeur FROM parametres WHERE cle = ?", {cle}).toString();
}

// Base d'avant la version 2 : aucune colonne ni table qu'une migration apporte.
// Version 0 : sans table parametres ; 1 : sans version stockée ; 10 : les
// colonnes et tables des migrations 3 à 10, version "10".
void creer_base_ancienne(Connexion& c, int version)
{
    // Keep this script frozen. A column added here that a migration is meant to bring would leave
    // that migration nothing to do, and the upgrade tests would stop exercising it.
    c.executer_script(R"SQL(
CREATE TABLE clients (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL, ville TEXT NOT NULL DEFAULT '',
    telephone TEXT NOT NULL DEFAULT '', adresse TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',
    actif INTEGER NOT NULL DEFAULT 1, cree_le TEXT NOT NULL, modifie_le TEXT NOT NULL);
CREATE TABLE operations (id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    date_operation TEXT NOT NULL DEFAULT '', numero_bl TEXT NOT NULL DEFAULT '', type_operation TEXT NOT NULL,
    type_livraison TEXT NOT NULL DEFAULT '', article TEXT NOT NULL DEFAULT '', metrage REAL, prix_unitaire REAL,
    type_remise TEXT NOT NULL DEFAULT '', remise REAL, notes TEXT NOT NULL DEFAULT '', montant_livraison REAL,
    mode_paiement TEXT NOT NULL DEFAULT '', numero_cheque TEXT NOT NULL DEFAULT '',
    date_echeance TEXT NOT NULL DEFAULT '', date_impaye TEXT NOT NULL DEFAULT '',
    date_encaissement TEXT NOT NULL DEFAULT '', montant_paye REAL, statut_paiement TEXT NOT NULL DEFAULT '',
    instance REAL NOT NULL DEFAULT 0, solde_client REAL NOT NULL DEFAULT 0,
    cree_le TEXT NOT NULL, modifie_le TEXT NOT NULL);
CREATE TABLE listes (id INTEGER PRIMARY KEY AUTOINCREMENT, categorie TEXT NOT NULL, valeur TEXT NOT NULL);
CREATE TABLE utilisateurs (id INTEGER PRIMARY KEY AUTOINCREMENT, nom_utilisateur TEXT NOT NULL,
    mot_de_passe TEXT NOT NULL, role TEXT NOT NULL, acces_modules TEXT NOT NULL DEFAULT '', cree_le TEXT NOT NULL);
)SQL");
    // This table alone separates versions 0 and 1: without it version_base() gives 0, and with it
    // but no version_schema row it gives 1. The tests call this function with 0, 1 and 10; a value
    // from 2 to 9 would build the same base as 1.
    if (version >= 1)
        c.executer("CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL)");
    if (version >= 10) {
        // uid, entreprise_id, ice, identifiant_fiscal and impaye_uid are absent on purpose, so the
        // upgrade from version 10 has to add them.
        c.executer_script(R"SQL(
ALTER TABLE clients ADD COLUMN commercial TEXT NOT NULL DEFAULT '';
ALTER TABLE operations ADD COLUMN activite TEXT NOT NULL DEFAULT '';
ALTER TABLE operations ADD COLUMN regle_autrement INTEGER NOT NULL DEFAULT 0;
ALTER TABLE clients ADD COLUMN solde_initial REAL NOT NULL DEFAULT 0;
ALTER TABLE clients ADD COLUMN instance_initiale REAL NOT NULL DEFAULT 0;
CREATE TABLE correspondance_articles (article TEXT PRIMARY KEY COLLATE NOCASE, activite TEXT NOT NULL);
ALTER TABLE operations ADD COLUMN source TEXT NOT NULL DEFAULT '';
CREATE TABLE tarifs_articles (article TEXT PRIMARY KEY COLLATE NOCASE, prix_base REAL, modifie_le TEXT NOT NULL);
CREATE TABLE tarifs_clients (client_id INTEGER NOT NULL REFERENCES clients(id) ON DELETE CASCADE,
    article TEXT NOT NULL COLLATE NOCASE, prix_special REAL NOT NULL, modifie_le TEXT NOT NULL,
    PRIMARY KEY (client_id, article));
ALTER TABLE clients ADD COLUMN code_client TEXT NOT NULL DEFAULT '';
INSERT INTO parametres VALUES ('version_schema', '10');
)SQL");
    }
    // The table is empty, so AUTOINCREMENT hands out ids 1, 2 and 3, which the operations below
    // rely on as client_id.
    for (const char* nom : {"Dupont", "Martin", "Zerouali"})
        tests::ecrire(c, "INSERT INTO clients (nom, cree_le, modifie_le) VALUES (?, ?, ?)", {nom, HORODATAGE, HORODATAGE});
    // Chosen for the article list that the upgrade builds: blanks around a name, the same name in
    // another case, and an empty one. The five values must end up as two entries, "Tissu" and
    // "Velours".
    const char* articles[] = {" Tissu ", "Tissu", "", "Velours", "tissu"};
    // i % 3 + 1 gives clients 1, 2, 3, 1, 2, so each operation refers to an existing client.
    // Client 2 has the second and fifth operations.
    for (int i = 0; i < 5; ++i)
        tests::ecrire(c, "INSERT INTO operations (client_id, type_operation, article, mode_paiement, cree_le, modifie_le) "
                   "VALUES (?, 'Paiement', ?, 'Espèce', ?, ?)",
                   {i % 3 + 1, articles[i], HORODATAGE, HORODATAGE});
    // "tarifs" without "articles" is what makes this account eligible for the added right: after
    // the upgrade it must read "clients,tarifs,articles".
    tests::ecrire(c, "INSERT INTO utilisateurs (nom_utilisateur, mot_de_passe, role, acces_modules, cree_le) "
               "VALUES ('amina', 'h', 'utilisateur', 'clients,tarifs', ?)",
               {HORODATAGE});
    c.valider();
}

// Each test starts without a client folder and decides itself whether the base is created by
// initialiser() or by hand through creer_base_ancienne(). Tests share no rows, so ids start again
// at 1 in each of them.
class Migrations : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // Close before deleting: a connection left open on a removed base would go on working with
        // the old file instead of the one the test is about to create.
        bd::fermer();
        QDir(donnees_client()).removeRecursively();
    }
    void TearDown() override { bd::fermer(); }

    static QString sauvegardes() { return app::config::DOSSIER_SAUVEGARDES(); }
    // Hidden files are listed too, so a hidden leftover in the folder would make the exact
    // comparisons fail. A folder that does not exist gives an empty list, the expected result when
    // no copy was made.
    static QStringList copies() { return QDir(sauvegardes()).entryList(QDir::Files | QDir::Hidden); }

    // Base neuve, puis version stockée remplacée pour simuler une base plus ancienne ou plus récente.
    static Connexion& base_a_la_version(const QString& version)
    {
        // The schema stays the complete current one and only the stored number changes. With "14"
        // the next initialiser() has just migration 15 to run on the rows; with "16" it has to
        // refuse the base.
        bd::initialiser();
        Connexion& c = bd::connexion();
        tests::ecrire(c, "UPDATE parametres SET valeur = ? WHERE cle = 'version_schema'", {version});
        c.valider();
        return c;
    }

    // Needs client 1 to exist and a schema that has impaye_uid, so it does not fit a base from
    // creer_base_ancienne(). The empty status and the amount of 100 are the known starting point
    // that migration 15 is checked against.
    static void ajouter_paiement(Connexion& c, const QString& impaye_uid, const QString& cheque, const QString& mode)
    {
        tests::ecrire(c, "INSERT INTO operations (client_id, type_operation, mode_paiement, numero_cheque, impaye_uid, "
                   "statut_paiement, montant_paye, cree_le, modifie_le) VALUES (1, 'Paiement', ?, ?, ?, '', 100, ?, ?)",
                   {mode, cheque, impaye_uid, HORODATAGE, HORODATAGE});
    }
};

TEST_F(Migrations, BaseNeuveCreeLesDouzeTablesEtLesReglagesSansCopie)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    EXPECT_FALSE(c.en_transaction());
    EXPECT_EQ(tables(c), QStringList({"clients", "comptes_hors_ligne", "correspondance_articles", "journal",
                                      "listes", "operations", "parametres", "pieces", "suppressions_sync",
                                      "tarifs_articles", "tarifs_clients", "utilisateurs"}));
    // The literal pins the number actually stored, while the next check ties version_base() to the
    // constant. Raising VERSION_SCHEMA therefore makes this test fail until the expected number is
    // updated too.
    EXPECT_EQ(parametre(c, "version_schema"), "15");
    EXPECT_EQ(bd::version_base(), bd::VERSION_SCHEMA);
    // Lower-case UUID of version 4: the third group starts with 4 and the fourth with 8, 9, a or
    // b, the bits that mark the version and the variant.
    static const QRegularExpression uuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(uuid4.match(parametre(c, "entreprise_id")).hasMatch()) << parametre(c, "entreprise_id").toStdString();
    QStringList types;
    for (const auto& l : c.lignes("SELECT valeur FROM listes WHERE categorie = 'type_livraison' ORDER BY id"))
        types.append(l[0].toString());
    EXPECT_EQ(types, app::config::TYPES_LIVRAISON);
    // The marker is set even on a new base. Otherwise a later opening would run the one-time grant
    // on accounts created in the meantime.
    EXPECT_EQ(parametre(c, "acces_articles_1_18_3"), "1");
    EXPECT_TRUE(copies().isEmpty()) << copies().join(", ").toStdString();
}

TEST_F(Migrations, UneSecondeExecutionNeChangeRienSaufUnTypeDeLivraisonRetire)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    // Full snapshot by value. If the second run drew a new entreprise_id or inserted the default
    // list rows again, the comparison would show it.
    const auto avant = contenu(c);
    bd::initialiser();
    EXPECT_EQ(contenu(c), avant);

    // Default delivery types are put back at each opening, so deleting one does not last. The
    // count must be exactly 1, which also rules out a duplicate.
    tests::ecrire(c, "DELETE FROM listes WHERE categorie = 'type_livraison' AND valeur = 'Camion'");
    c.valider();
    bd::initialiser();
    EXPECT_EQ(c.valeur("SELECT COUNT(*) FROM listes WHERE categorie = 'type_livraison' AND valeur = 'Camion'")
                  .toLongLong(),
              1);
    EXPECT_TRUE(copies().isEmpty());
}

TEST_F(Migrations, BaseEnVersionDixCopieeAvantPuisIdentifiee)
{
    Connexion& c = bd::connexion();
    creer_base_ancienne(c, 10);
    // Taken before the upgrade, because the safety copy has to match the base as it was at version
    // 10, schema included, and not its migrated state.
    const auto avant = contenu(c);

    bd::initialiser();
    // ASSERT rather than EXPECT: the next block opens this file, which makes no sense if it is
    // missing.
    ASSERT_EQ(copies(), QStringList({"avant_migration_v10.db"}));
    {
        Connexion copie(sauvegardes() + "/avant_migration_v10.db", Connexion::Mode::LectureSeule);
        EXPECT_EQ(contenu(copie), avant);
    }
    EXPECT_EQ(bd::version_base(), 15);
    const QString entreprise = parametre(c, "entreprise_id");
    // 32 hexadecimal digits and 4 hyphens, the length of a UUID in text form.
    EXPECT_EQ(entreprise.size(), 36);
    // Two properties are checked for each table: no row is left with an empty uid or a foreign
    // entreprise_id, then as many distinct uids as rows, so the upgrade did not give one value to
    // several old rows.
    for (const char* table : {"clients", "operations"}) {
        SCOPED_TRACE(table);
        const QString t = QString::fromLatin1(table);
        EXPECT_EQ(c.valeur(QString("SELECT COUNT(*) FROM %1 WHERE uid = '' OR entreprise_id <> ?").arg(t),
                           {entreprise})
                      .toLongLong(),
                  0);
        EXPECT_EQ(c.valeur(QString("SELECT COUNT(DISTINCT uid) FROM %1").arg(t)).toLongLong(),
                  c.valeur(QString("SELECT COUNT(*) FROM %1").arg(t)).toLongLong());
    }
    // contains() with a set tests inclusion: both columns must be there, and others may be too.
    EXPECT_TRUE(colonnes(c, "clients").contains(QSet<QString>({"ice", "identifiant_fiscal"})));
    EXPECT_TRUE(colonnes(c, "operations").contains("impaye_uid"));
    // L'identifiant des migrations reste celui de la base.
    bd::initialiser();
    EXPECT_EQ(parametre(c, "entreprise_id"), entreprise);
}

TEST_F(Migrations, BasesSansVersionMisesANiveauJusquAuSchemaComplet)
{
    // Colonnes d'une base neuve, pour comparer.
    bd::initialiser();
    // The reference comes from a base created by the current code, so a new column needs no change
    // here: the migrations must simply lead to the same set.
    QMap<QString, QSet<QString>> attendues;
    for (const QString& t : tables(bd::connexion()))
        attendues[t] = colonnes(bd::connexion(), t);

    const struct {
        int version;
        const char* copie;
    } cas[] = {{0, "avant_migration_v0.db"}, {1, "avant_migration_v1.db"}};
    for (const auto& k : cas) {
        SCOPED_TRACE(k.copie);
        bd::fermer();
        QDir(donnees_client()).removeRecursively();
        // The reference is taken again on each pass because fermer() has closed the connection
        // used by the previous one.
        Connexion& c = bd::connexion();
        creer_base_ancienne(c, k.version);
        ASSERT_EQ(bd::version_base(), k.version);

        bd::initialiser();
        EXPECT_EQ(copies(), QStringList({k.copie}));
        EXPECT_EQ(bd::version_base(), 15);
        // A table unknown to the new base gets an empty set from value(), so one that the upgrade
        // added by mistake fails here as well.
        for (const QString& t : tables(c))
            EXPECT_EQ(colonnes(c, t), attendues.value(t)) << t.toStdString();
        EXPECT_EQ(c.valeur("SELECT COUNT(*) FROM operations WHERE uid = ''").toLongLong(), 0);
        // Migration 2 : noms d'articles sans blancs, un seul par casse, aucun vide.
        QStringList articles;
        for (const auto& l : c.lignes("SELECT valeur FROM listes WHERE categorie = 'article' ORDER BY valeur"))
            articles.append(l[0].toString());
        EXPECT_EQ(articles, QStringList({"Tissu", "Velours"}));
        EXPECT_EQ(c.valeur("SELECT acces_modules FROM utilisateurs").toString(), "clients,tarifs,articles");
    }
}

TEST_F(Migrations, ToutesLesMigrationsRejoueesSurUnSchemaCompletSontSansEffet)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    // Lignes telles qu'une base à jour les écrit : identité et installation posées.
    const QString entreprise = "(SELECT valeur FROM parametres WHERE cle = 'entreprise_id')";
    // entreprise is the text of a subquery and not a value, so it is joined to the statement
    // instead of being bound.
    tests::ecrire(c, "INSERT INTO clients (nom, uid, entreprise_id, cree_le, modifie_le) VALUES ('Dupont', "
               "'u-client', " + entreprise + ", ?, ?)",
               {HORODATAGE, HORODATAGE});
    // randomblob gives each row its own uid, which the unique index on non-empty uids requires.
    // The three articles should add a single name to the list, "Tissu".
    for (const char* article : {" Tissu ", "Tissu", ""})
        tests::ecrire(c, "INSERT INTO operations (client_id, type_operation, article, uid, entreprise_id, cree_le, "
                   "modifie_le) VALUES (1, 'Livraison', ?, lower(hex(randomblob(16))), " + entreprise + ", ?, ?)",
                   {article, HORODATAGE, HORODATAGE});
    // Claiming version 1 on a complete schema makes initialiser() replay migrations 2 to 15. Each
    // must then cope with columns, tables and indexes that are already there; a bare ALTER TABLE
    // ADD COLUMN would fail.
    tests::ecrire(c, "UPDATE parametres SET valeur = '1' WHERE cle = 'version_schema'");
    c.valider();
    // Not const because operator[] of std::map may insert. A table without rows has no key and
    // gives an empty list on both sides, which compares equal.
    auto avant = contenu(c);

    bd::initialiser();
    EXPECT_EQ(copies(), QStringList({"avant_migration_v1.db"}));
    auto apres = contenu(c);
    // listes and parametres are left out since they are expected to change: the article name is
    // added and the version goes from 1 back to 15.
    for (const char* table : {"sqlite_master", "clients", "operations", "utilisateurs"})
        EXPECT_EQ(apres[table], avant[table]) << table;
    // group_concat shows repeats as well: two rows would give "Tissu|Tissu".
    EXPECT_EQ(c.valeur("SELECT group_concat(valeur, '|') FROM listes WHERE categorie = 'article'").toString(),
              "Tissu");
}

TEST_F(Migrations, Migration15ChangeLesReglementsDImpayesDirectsEnEncaissements)
{
    Connexion& c = base_a_la_version("14");
    tests::ecrire(c, "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Dupont', ?, ?)", {HORODATAGE, HORODATAGE});
    // A payment changes when impaye_uid refers to an unpaid item, the cheque number is empty or
    // blank, and the mode is not a cheque. Each false case breaks one of these conditions: a
    // cheque number "123456", the free text "paiement saisi à part", the mode "Chèque à vue", an
    // empty impaye_uid.
    const struct {
        const char* impaye_uid;
        const char* cheque;
        const char* mode;
        bool change;
    } cas[] = {
        {"u-impaye", "  ", "Virement", true},
        {"u-impaye", "", "Espèce", true},
        {"u-impaye", "", "Versement espèce", true},
        {"u-impaye", "123456", "Virement", false},
        {"paiement saisi à part", "", "Virement", false},
        {"u-impaye", "", "Chèque à vue", false},
        {"", "", "Espèce", false},
    };
    for (const auto& k : cas)
        ajouter_paiement(c, k.impaye_uid, k.cheque, k.mode);
    c.valider();

    bd::initialiser();
    EXPECT_EQ(copies(), QStringList({"avant_migration_v14.db"}));
    const auto lignes = c.lignes("SELECT type_operation, statut_paiement, montant_paye FROM operations ORDER BY id");
    // Must hold before the loop, which indexes both lists with the same i. ids grow in insertion
    // order, so row i is case i.
    ASSERT_EQ(lignes.size(), std::size(cas));
    for (size_t i = 0; i < std::size(cas); ++i) {
        SCOPED_TRACE(testing::Message() << cas[i].impaye_uid << " / '" << cas[i].cheque << "' / " << cas[i].mode);
        EXPECT_EQ(lignes[i]["type_operation"].toString(), cas[i].change ? "Encaissement" : "Paiement");
        EXPECT_EQ(lignes[i]["statut_paiement"].toString(), cas[i].change ? "Encaissé" : "");
        EXPECT_EQ(lignes[i]["montant_paye"].toDouble(), 100.0);
    }
}

// Une base d'une version plus récente est refusée avant toute écriture : sa
// version n'est pas ramenée à la nôtre, ses lignes ne bougent pas.
TEST_F(Migrations, VersionPlusRecenteRefuseeSansRienEcrire)
{
    // 16 is one above the current version, the smallest number that must be refused.
    Connexion& c = base_a_la_version("16");
    tests::ecrire(c, "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Dupont', ?, ?)", {HORODATAGE, HORODATAGE});
    // Same values as a case that migration 15 converts. If a migration ran despite the refusal,
    // this row would become "Encaissement" and the check on type_operation below would fail.
    ajouter_paiement(c, "u-impaye", "", "Virement");
    c.valider();
    // Read after the commit, so the test's own writes are already counted. An equal value after
    // the refusal means this connection changed no row in between.
    const qint64 changements = c.changements_totaux();

    try {
        bd::initialiser();
        ADD_FAILURE() << "base plus récente acceptée";
    } catch (const commun::Erreur& e) {
        EXPECT_EQ(e.message(), "Cette base a été créée par une version plus récente de TavuGestion. Mettez le "
                               "programme à jour avant de l'ouvrir.");
    }
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_EQ(c.changements_totaux(), changements);
    EXPECT_EQ(c.valeur("SELECT type_operation FROM operations").toString(), "Paiement");
    EXPECT_EQ(bd::version_base(), 16);
}

TEST_F(Migrations, DroitArticlesDonneUneSeuleFois)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    // Une base d'avant ce droit : le repère n'est pas encore posé.
    tests::ecrire(c, "DELETE FROM parametres WHERE cle = 'acces_articles_1_18_3'");
    // "tarifs" or "stock" earns "articles", added at the end. Empty items vanish when the list is
    // rewritten: ",tarifs,," becomes "tarifs,articles". A list that already has the right gets no
    // second one, and lists with neither module stay as they are.
    const struct {
        const char* avant;
        const char* apres;
    } cas[] = {
        {"clients,tarifs", "clients,tarifs,articles"},
        {"stock", "stock,articles"},
        {",tarifs,,", "tarifs,articles"},
        {"stock,articles", "stock,articles"},
        {"clients", "clients"},
        {"", ""},
    };
    for (int i = 0; i < int(std::size(cas)); ++i) {
        tests::ecrire(c, "INSERT INTO utilisateurs (nom_utilisateur, mot_de_passe, role, acces_modules, cree_le) "
                   "VALUES (?, 'h', 'utilisateur', ?, ?)",
                   {QString("u%1").arg(i), cas[i].avant, HORODATAGE});
        // Without a column list the six values follow the column order of the table, so adding or
        // moving a column there breaks this insert.
        tests::ecrire(c, "INSERT INTO comptes_hors_ligne VALUES (?, ?, 'h', 'utilisateur', ?, ?)",
                   {QString("u%1").arg(i), QString("U%1").arg(i), cas[i].avant, HORODATAGE});
    }
    c.valider();

    // The grant must reach both account tables, since an offline account keeps its own copy of the
    // module list.
    bd::initialiser();
    for (int i = 0; i < int(std::size(cas)); ++i) {
        SCOPED_TRACE(cas[i].avant);
        EXPECT_EQ(c.valeur("SELECT acces_modules FROM utilisateurs WHERE nom_utilisateur = ?", {QString("u%1").arg(i)})
                      .toString(),
                  cas[i].apres);
        EXPECT_EQ(c.valeur("SELECT acces_modules FROM comptes_hors_ligne WHERE nom_cle = ?", {QString("u%1").arg(i)})
                      .toString(),
                  cas[i].apres);
    }
    // Once this marker is written the grant no longer runs. The account "nouveau" below proves it:
    // its "tarifs" alone would have earned the right before.
    EXPECT_EQ(parametre(c, "acces_articles_1_18_3"), "1");

    // Un compte créé ensuite avec « tarifs » seul le reste.
    tests::ecrire(c, "INSERT INTO utilisateurs (nom_utilisateur, mot_de_passe, role, acces_modules, cree_le) "
               "VALUES ('nouveau', 'h', 'utilisateur', 'tarifs', ?)",
               {HORODATAGE});
    c.valider();
    bd::initialiser();
    EXPECT_EQ(c.valeur("SELECT acces_modules FROM utilisateurs WHERE nom_utilisateur = 'nouveau'").toString(),
              "tarifs");
}

TEST_F(Migrations, UidNonVideUniqueParTable)
{
    bd::initialiser();
    Connexion& c = bd::connexion();
    const QString client = "INSERT INTO clients (nom, uid, cree_le, modifie_le) VALUES (?, ?, '', '')";
    const QString operation =
        "INSERT INTO operations (client_id, type_operation, uid, cree_le, modifie_le) VALUES (1, 'Livraison', ?, '', '')";
    // Three rows per table share an empty uid, which has to stay allowed: uniqueness applies to
    // non-empty values only.
    for (const char* nom : {"A", "B", "C"})
        tests::ecrire(c, client, {nom, ""});
    for (int i = 0; i < 3; ++i)
        tests::ecrire(c, operation, {""});
    tests::ecrire(c, client, {"D", "u-1"});
    tests::ecrire(c, operation, {"u-1"});  // une autre table : permis
    // Committed before the duplicates are tried, so that the rollback further down removes only
    // what the failed attempts may have left open.
    c.valider();

    // The writes are kept as functions so that they run inside the try block of the loop. One case
    // per table, as each has its own constraint.
    const struct {
        const char* quoi;
        std::function<void()> action;
    } doublons[] = {
        {"client", [&] { tests::ecrire(c, client, {"E", "u-1"}); }},
        {"operation", [&] { tests::ecrire(c, operation, {"u-1"}); }},
    };
    for (const auto& d : doublons) {
        SCOPED_TRACE(d.quoi);
        try {
            d.action();
            ADD_FAILURE() << "uid en double accepté";
        } catch (const ErreurSqlite& e) {
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT) << e.what();
        }
    }
    c.annuler();
    EXPECT_EQ(c.valeur("SELECT COUNT(*) FROM clients WHERE uid = ''").toLongLong(), 3);
    EXPECT_EQ(c.valeur("SELECT COUNT(*) FROM operations WHERE uid = ''").toLongLong(), 3);
}

// Une base d'avant les index des dates irrégulières et des numéros de chèque
// à blancs autour les reçoit à l'ouverture, et la condition que reprend le
// recalcul des soldes s'en sert : seules les valeurs visées y figurent.
TEST_F(Migrations, IndexPartielsCreesALOuvertureDUneBaseQuiNeLesAvaitPas)
{
    Connexion& c = bd::connexion();
    creer_base_ancienne(c, 10);
    // A date counts as irregular when it is neither empty nor a plain YYYY-MM-DD: "2024-3-1" and a
    // date followed by a time are caught, "9999-12-31" is not. A cheque number is caught when its
    // first or last character is neither a letter nor a digit: "#12" and "12/" are, "A-12" is not,
    // because its hyphen is inside.
    const struct {
        const char* index;
        const char* colonne;
        QString condition;
        QStringList valeurs;
        QStringList trouvees;
    } cas[] = {
        {"idx_operations_dates_irregulieres", "date_operation", bd::DATE_IRREGULIERE,
         {"2024-03-01", "", "01/03/2024", "2024-3-1", "2024-03-01 10:00:00", "9999-12-31"},
         {"01/03/2024", "2024-3-1", "2024-03-01 10:00:00"}},
        {"idx_operations_numeros_bordes", "numero_cheque", bd::NUMERO_BORDE,
         {"1234567", "", " 12", "12 ", "A-12", "12\u00A0" /* insécable */, "LCN-9", "#12", "12/"},
         {" 12", "12 ", "12\u00A0", "#12", "12/"}},
    };
    // All go to client 2. The operations that client already has, and those added for the other
    // case, keep the empty default in the tested column, so they do not disturb the expected
    // lists.
    for (const auto& k : cas)
        for (const QString& v : k.valeurs)
            tests::ecrire(c, QString("INSERT INTO operations (client_id, %1, type_operation, cree_le, modifie_le) "
                                     "VALUES (2, ?, 'Paiement', ?, ?)")
                                 .arg(k.colonne),
                          {v, HORODATAGE, HORODATAGE});
    c.valider();
    // Checks the starting point: if the indexes were already there, the rest would prove nothing
    // about their creation at opening.
    for (const auto& k : cas)
        ASSERT_EQ(c.valeur("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {k.index}).toLongLong(), 0);

    bd::initialiser();
    for (const auto& k : cas) {
        SCOPED_TRACE(k.index);
        // SQLite uses a partial index only when the query's WHERE clause implies the condition of
        // the index. Taking the text from the constant in bd checks that the two still agree.
        const QString condition = "FROM operations WHERE client_id = ? AND " + k.condition;
        QStringList plan;
        for (const auto& l : c.lignes("EXPLAIN QUERY PLAN SELECT 1 " + condition, {2}))
            plan.append(l["detail"].toString());
        EXPECT_TRUE(plan.join(" ").contains(k.index)) << plan.join(" | ").toStdString();
        // The plan shows that the index is used, this list that its condition selects the right
        // rows. ORDER BY id gives them in insertion order, the order of trouvees.
        QStringList trouvees;
        for (const auto& l : c.lignes(QString("SELECT %1 ").arg(k.colonne) + condition + " ORDER BY id", {2}))
            trouvees.append(l[0].toString());
        EXPECT_EQ(trouvees, k.trouvees);
    }
}

TEST_F(Migrations, MigrationEnEchecRemonteAnnuleEtLibereLaBase)
{
    Connexion& c = bd::connexion();
    creer_base_ancienne(c, 10);
    // Giving a uid to existing operations takes an UPDATE, which this trigger aborts. The failure
    // thus comes in the middle of the upgrade, after the safety copy has been made.
    c.executer("CREATE TRIGGER refus BEFORE UPDATE ON operations BEGIN SELECT RAISE(ABORT, 'mise à jour refusée'); END");

    try {
        bd::initialiser();
        // FAIL leaves the test at once: the checks that follow describe the state after a failure
        // and mean nothing if the upgrade succeeded.
        FAIL() << "migration réussie malgré le déclencheur";
    } catch (const ErreurSqlite& e) {
        EXPECT_STREQ(e.what(), "mise à jour refusée");
    }
    EXPECT_FALSE(c.en_transaction());
    // The version and the missing entreprise_id show that the rollback covers the whole upgrade
    // and not just the statement that failed. The safety copy is a separate file and stays.
    EXPECT_EQ(parametre(c, "version_schema"), "10");
    EXPECT_EQ(c.valeur("SELECT COUNT(*) FROM parametres WHERE cle = 'entreprise_id'").toLongLong(), 0);
    EXPECT_EQ(copies(), QStringList({"avant_migration_v10.db"}));

    // Aucun verrou d'écriture gardé : une autre connexion écrit sans attendre.
    Connexion autre(app::config::FICHIER_BASE());
    // With no waiting time, a lock still held by c would make the write fail at once instead of
    // being hidden by a retry.
    autre.executer("PRAGMA busy_timeout = 0");
    tests::ecrire(autre, "INSERT INTO parametres VALUES ('essai', '1')");
    EXPECT_NO_THROW(autre.valider());

    // Le déclencheur retiré, la mise à niveau reprend depuis la version 10.
    c.executer("DROP TRIGGER refus");
    bd::initialiser();
    EXPECT_EQ(bd::version_base(), 15);
    EXPECT_EQ(c.valeur("SELECT COUNT(*) FROM operations WHERE uid = ''").toLongLong(), 0);
}

}  // namespace

// Schéma de la base de stock : migrations depuis chaque version de départ.
#include "tavustock/base_donnees.h"

#include "outils_base_stock.h"
#include "tavustock/base_donnees_interne.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace bd = tavustock::base_donnees;
using commun::sqlite::Connexion;
using commun::sqlite::ErreurSqlite;
using namespace tests::stock;

namespace {

// Compares upgraded databases with a new one, and writes old-form databases straight to the live
// path before the module opens them.
class Migrations : public BaseStock {
protected:
    // Colonnes de chaque table d'une base neuve, triées.
    static QMap<QString, QStringList> colonnes_neuves()
    {
        Connexion ref(tests::racine_temporaire() + "/reference.db");
        ref.executer_script(bd::SCHEMA);
        bd::_creer_index_et_suppressions(ref);
        return colonnes_triees(ref);
    }
    // Columns are sorted because a migration can only add them at the end of a table, while the
    // current schema places them elsewhere. Comparing the maps checks both the set of tables and
    // the columns of each.
    static QMap<QString, QStringList> colonnes_triees(Connexion& c)
    {
        QMap<QString, QStringList> r;
        for (const QString& table : objets(c, "table")) {
            QStringList noms = colonnes(c, table);
            noms.sort();
            r[table] = noms;
        }
        return r;
    }
    // Reads the raw text, since version_base() would also turn an unreadable value into 1.
    static QString version_stockee(Connexion& c)
    {
        return c.valeur("SELECT valeur FROM parametres WHERE cle = 'version_schema'").toString();
    }
    // Base dans la forme de la version 9, sans la colonne motif (migration 4)
    // ni les colonnes de la migration 10.
    static void ecrire_base_v9_sans_motif(const QString& version)
    {
        // SQLite creates the file but not its folder.
        QDir().mkpath(donnees_stock_dossier());
        Connexion c(tavustock::config::FICHIER_BASE());
        QString script = bd::SCHEMA;
        // As with the next line, the text has to match SCHEMA exactly: replace() leaves the script
        // unchanged when nothing matches.
        script.replace("    motif TEXT NOT NULL DEFAULT '',\n", "");
        script.replace(",\n    ice TEXT NOT NULL DEFAULT '',\n    identifiant_fiscal TEXT NOT NULL DEFAULT ''", "");
        c.executer_script(script);
        tests::ecrire(c, "INSERT INTO parametres VALUES ('version_schema', ?)", {version});
        c.valider();
    }
    static QString donnees_stock_dossier() { return tavustock::config::DOSSIER_DONNEES(); }
    // SetUp() runs once per test, so a test that loops over several databases calls this between
    // cases. Closing comes first, so that no open connection still holds the files being removed.
    void recommencer()
    {
        bd::fermer();
        QDir(donnees_stock()).removeRecursively();
    }
};

TEST_F(Migrations, VersionDeDepartCopieAvantMigrationEtMigrationsJouees)
{
    const auto neuves = colonnes_neuves();
    // The starting version shows in the name of the copy: no parametres table gives v0, and a
    // table without a readable whole number gives v1, as for 'abc' or '9.5'. Each case must end up
    // at version 10 with the same columns.
    const struct {
        const char* nom;
        std::optional<QString> parametres;
        const char* copie;
    } cas[] = {
        {"sans parametres", std::nullopt, "avant_migration_v0.db"},
        {"sans version", "", "avant_migration_v1.db"},
        {"version en lettres", "INSERT INTO parametres VALUES ('version_schema', 'abc');", "avant_migration_v1.db"},
        {"version décimale", "INSERT INTO parametres VALUES ('version_schema', '9.5');", "avant_migration_v1.db"},
        {"version 1", "INSERT INTO parametres VALUES ('version_schema', '1');", "avant_migration_v1.db"},
    };
    for (const auto& v : cas) {
        SCOPED_TRACE(v.nom);
        recommencer();
        ecrire_base_v1(fichier_base(), v.parametres);
        bd::initialiser();
        Connexion& c = bd::connexion();
        // The exact list shows that one copy is made for the whole upgrade, not one per migration.
        EXPECT_EQ(fichiers(sauvegardes()), QStringList({v.copie}));
        EXPECT_EQ(colonnes_triees(c), neuves);
        EXPECT_EQ(version_stockee(c), "10");
        EXPECT_FALSE(c.en_transaction());
        // La copie garde la base d'avant.
        Connexion copie(sauvegardes() + "/" + v.copie, Connexion::Mode::LectureSeule);
        // uid is added by a migration, so its absence shows that the copy was taken before the
        // first change. The 3 movements show that the data was copied too.
        EXPECT_FALSE(colonnes(copie, "mouvements").contains("uid"));
        EXPECT_EQ(nombre(copie, "SELECT COUNT(*) FROM mouvements"), 3);
    }
}

TEST_F(Migrations, Version9NeJoueQueLaMigration10)
{
    // motif is missing although the version says 9, so if migration 4 were played by mistake, the
    // column would appear.
    ecrire_base_v9_sans_motif("9");
    bd::initialiser();
    Connexion& c = bd::connexion();
    EXPECT_EQ(fichiers(sauvegardes()), QStringList({"avant_migration_v9.db"}));
    EXPECT_TRUE(colonnes(c, "fournisseurs").contains("ice"));
    EXPECT_TRUE(colonnes(c, "fournisseurs").contains("identifiant_fiscal"));
    EXPECT_FALSE(colonnes(c, "mouvements").contains("motif"));  // migration 4 sautée
    EXPECT_EQ(version_stockee(c), "10");
}

TEST_F(Migrations, VersionPlusRecenteRefuseeSansCopieNiEcriture)
{
    ecrire_base_v9_sans_motif("12");
    // connexion() opens the file without upgrading it, which allows a full dump before
    // initialiser() is called.
    Connexion& c = bd::connexion();
    const QStringList avant = vidage(c);
    // Version 12 is above the 10 known here. The refusal must come before any copy or write, as
    // the dump and the empty folder show.
    EXPECT_THROW(bd::initialiser(), commun::Erreur);
    EXPECT_TRUE(fichiers(sauvegardes()).isEmpty());
    EXPECT_EQ(vidage(c), avant);
    EXPECT_EQ(version_stockee(c), "12");
}

TEST_F(Migrations, SansTableArticlesLaBaseEstNeuve)
{
    QDir().mkpath(donnees_stock());
    {
        Connexion c(fichier_base());
        // Version 3 is announced but there is no articles table. That absence decides: the
        // database is treated as new, so no copy is made and the version becomes 10.
        c.executer_script("CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL);"
                          "INSERT INTO parametres VALUES ('version_schema', '3');");
    }
    bd::initialiser();
    Connexion& c = bd::connexion();
    EXPECT_TRUE(fichiers(sauvegardes()).isEmpty());
    EXPECT_EQ(colonnes_triees(c), colonnes_neuves());
    EXPECT_EQ(version_stockee(c), "10");
}

TEST_F(Migrations, LignesAnciennesRecoiventUidEntrepriseEtModification)
{
    const QString entreprise = "0f1e2d3c-4b5a-4697-8877-665544332211";
    ecrire_base_v1(fichier_base(),
                   QString("INSERT INTO parametres VALUES ('version_schema', '1'), ('entreprise_id', '%1');")
                       .arg(entreprise));
    bd::initialiser();
    Connexion& c = bd::connexion();
    // An identifier already stored is kept. The rows filled in below must carry this one, not a
    // new one.
    EXPECT_EQ(c.valeur("SELECT valeur FROM parametres WHERE cle = 'entreprise_id'").toString(), entreprise);
    // Les colonnes ajoutées se rangent en fin de table.
    EXPECT_EQ(colonnes(c, "depots").mid(5), QStringList({"uid", "entreprise_id"}));
    // mid(8) skips the eight columns of version 1. What remains is in the order in which the
    // migrations added it, so reordering them would break this check.
    EXPECT_EQ(colonnes(c, "articles").mid(8), QStringList({"prix_revient", "uid", "entreprise_id", "code_barres"}));
    EXPECT_EQ(colonnes(c, "mouvements").mid(8),
              QStringList({"ref_externe", "motif", "uid", "entreprise_id", "modifie_le", "supprime_le"}));
    QSet<QString> uids;
    int lignes = 0;
    for (const char* table : {"depots", "articles", "mouvements"}) {
        for (const auto& l : c.lignes(QString("SELECT uid, entreprise_id FROM %1").arg(table))) {
            ++lignes;
            EXPECT_EQ(l["uid"].toString().size(), 36) << table;
            uids.insert(l["uid"].toString());
            EXPECT_EQ(l["entreprise_id"].toString(), entreprise) << table;
        }
    }
    // 2 depots, 2 articles and 3 movements. As many distinct uids as rows means that each row got
    // its own.
    EXPECT_EQ(lignes, 7);
    EXPECT_EQ(uids.size(), 7);
    // Old movements take their creation date as modification date and are not marked as deleted.
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM mouvements WHERE modifie_le != cree_le OR supprime_le != ''"), 0);
    EXPECT_EQ(nombre(c, "SELECT COUNT(*) FROM stock"), 2);

    // Rejouer toutes les migrations ne change plus rien.
    const QStringList apres = vidage(c);
    // Winds back only the version number, so the migrations run again on tables that already have
    // everything. They must notice this and add nothing.
    tests::ecrire(c, "UPDATE parametres SET valeur = '1' WHERE cle = 'version_schema'");
    c.valider();
    bd::initialiser();
    EXPECT_EQ(vidage(c), apres);
    {
        // Here the steps are called directly, all in one transaction and without the version
        // logic, to check that they can be repeated by themselves.
        commun::sqlite::TransactionEcriture transaction(c);
        for (const auto& [version, etapes] : bd::MIGRATIONS)
            for (const auto& etape : etapes)
                std::get<std::function<void(Connexion&)>>(etape)(c);
        transaction.valider();
    }
    EXPECT_EQ(vidage(c), apres);
}

// Une étape qui échoue en cours de mise à niveau annule toute la mise à
// niveau : schéma, migrations et lignes restent ceux de la version d'avant.
TEST_F(Migrations, MigrationEnEchecLaisseLaBaseASaVersionDAvant)
{
    ecrire_base_v1(fichier_base(), "INSERT INTO parametres VALUES ('version_schema', '1');");
    Connexion& c = bd::connexion();
    const QStringList avant = vidage(c);
    // The trigger is temporary, so it does not appear in the dump, which reads sqlite_master. It
    // acts only on this connection, the one initialiser() uses in this thread, and fails when the
    // version row is inserted.
    c.executer_script("CREATE TEMP TRIGGER panne BEFORE INSERT ON parametres WHEN NEW.cle = 'version_schema' "
                      "BEGIN SELECT RAISE(ABORT, 'migration en panne'); END");
    EXPECT_THROW(bd::initialiser(), ErreurSqlite);
    EXPECT_FALSE(c.en_transaction());
    EXPECT_EQ(vidage(c), avant);
    EXPECT_EQ(version_stockee(c), "1");

    // With the obstacle gone, the same connection must complete the upgrade from version 1.
    c.executer_script("DROP TRIGGER temp.panne");
    bd::initialiser();
    EXPECT_EQ(version_stockee(c), "10");
    EXPECT_EQ(colonnes_triees(c), colonnes_neuves());
}

TEST_F(Migrations, TableDesMigrations)
{
    QList<int> versions;
    for (const auto& [version, etapes] : bd::MIGRATIONS) {
        versions.append(version);
        // Holds for each version from 2 to 10. The rerun test above also expects every step to be
        // a function taking the connection.
        EXPECT_EQ(etapes.size(), 1) << version;
    }
    // The list is ordered and has no gap. A new migration has to be added here, and the tests that
    // expect version 10 have to follow.
    EXPECT_EQ(versions, QList<int>({2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(Migrations, EchecSansAnnulationPuisReprise)
{
    // Deux dépôts au même uid : l'index unique refuse, la version reste.
    ecrire_base_v9_sans_motif("9");
    {
        // The block closes this connection before initialiser() opens the database through the
        // module.
        Connexion c(fichier_base());
        c.executer_script("INSERT INTO depots (nom, cree_le, modifie_le, uid) VALUES ('A', 'x', 'x', 'u'), "
                          "('B', 'x', 'x', 'u');");
    }
    EXPECT_THROW(bd::initialiser(), ErreurSqlite);
    Connexion& c = bd::connexion();
    // Rolls back anything that might remain open, so the version read next is the one stored in
    // the file.
    c.annuler();
    EXPECT_EQ(version_stockee(c), "9");
    // Once the duplicate is removed, the unique index can be created and a second call resumes
    // from version 9.
    tests::ecrire(c, "UPDATE depots SET uid = 'v' WHERE nom = 'B'");
    c.valider();
    bd::initialiser();
    EXPECT_EQ(version_stockee(c), "10");
    EXPECT_TRUE(colonnes(c, "fournisseurs").contains("ice"));
}

}  // namespace

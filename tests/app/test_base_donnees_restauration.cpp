// Base client : vérification d'une sauvegarde et restauration dans la base ouverte,
// avec ou sans les comptes et réglages du poste.
#include "app/base_donnees.h"

#include "app/config.h"
#include "support/donnees_test.h"
#include "tavustock/base_donnees.h"
#include "support/ecriture_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace bd = app::base_donnees;
using commun::sqlite::Connexion;

namespace {

const QString HORODATAGE = QStringLiteral("2026-01-01 08:00:00");

// Each test starts from an empty base at the current version, opened in SetUp. A typical test
// fills it, takes a backup, changes the live base, restores, then compares the two states through
// the short text summaries below.
class Restauration : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        bd::fermer();
        QDir(donnees_client()).removeRecursively();
        bd::initialiser();
    }
    void TearDown() override { bd::fermer(); }

    // Asks for the connection at each call instead of keeping a reference, so it stays usable
    // after a fermer() in the middle of a test.
    static Connexion& c() { return bd::connexion(); }
    static QString chemin(const QString& nom) { return tests::racine_temporaire() + "/" + nom; }
    static QString sauvegardes() { return app::config::DOSSIER_SAUVEGARDES(); }
    static qint64 nombre(Connexion& conn, const QString& sql) { return conn.valeur(sql).toLongLong(); }
    static QStringList copies() { return QDir(sauvegardes()).entryList(QDir::Files, QDir::Name); }

    // Each new id is read back at once and used for that client's operations, so ids need not
    // start at 1. Names run from "Client 1" upwards. Nothing is committed here: the caller does
    // it.
    static void ajouter_clients(Connexion& conn, int nombre_clients, int operations_par_client = 0,
                                const QString& prefixe = "Client")
    {
        for (int i = 1; i <= nombre_clients; ++i) {
            const qint64 id = tests::ecrire(conn, "INSERT INTO clients (nom, cree_le, modifie_le) VALUES (?, ?, ?)",
                                            {QString("%1 %2").arg(prefixe).arg(i), HORODATAGE, HORODATAGE})
                                  .dernier_id();
            for (int j = 0; j < operations_par_client; ++j)
                tests::ecrire(conn, "INSERT INTO operations (client_id, type_operation, cree_le, modifie_le) "
                              "VALUES (?, 'Livraison', ?, ?)",
                              {id, HORODATAGE, HORODATAGE});
        }
    }

    // The id is set by the caller because the tests check that ids survive a restore, not just
    // names.
    static void ajouter_compte(Connexion& conn, qint64 id, const QString& nom, const QString& hache)
    {
        tests::ecrire(conn, "INSERT INTO utilisateurs (id, nom_utilisateur, mot_de_passe, role, acces_modules, cree_le, "
                      "numero_secours) VALUES (?, ?, ?, 'administrateur', 'tavuclient', ?, '0612')",
                      {id, nom, hache, HORODATAGE});
    }

    // Replaces an existing value thanks to the primary key on cle. The commit is left to the
    // caller.
    static void poser(Connexion& conn, const QString& cle, const QString& valeur)
    {
        tests::ecrire(conn, "INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)", {cle, valeur});
    }

    // "<absent>" keeps a missing key apart from one stored with an empty value.
    static QString parametre(Connexion& conn, const QString& cle)
    {
        const auto ligne = conn.premiere_ligne("SELECT valeur FROM parametres WHERE cle = ?", {cle});
        return ligne ? ligne->valeur(0).toString() : QStringLiteral("<absent>");
    }

    static QString noms_clients(Connexion& conn)
    {
        // The inner query sets the order before group_concat joins the names; without it the order
        // would not be guaranteed. An empty table gives NULL, hence an empty string.
        return conn.valeur("SELECT group_concat(nom, ',') FROM (SELECT nom FROM clients ORDER BY id)").toString();
    }

    // One account gives id:name:hash, for example "7:zoe:h", so a single comparison covers the
    // number of accounts, their ids and their passwords.
    static QString comptes(Connexion& conn)
    {
        QStringList lignes;
        for (const auto& l : conn.lignes("SELECT id, nom_utilisateur, mot_de_passe FROM utilisateurs ORDER BY id"))
            lignes.append(QString("%1:%2:%3").arg(l[0].toString(), l[1].toString(), l[2].toString()));
        return lignes.join(',');
    }

    // Copie de la base vivante telle qu'elle est, puis base vivante vidée de ses clients.
    static QString sauvegarde_de_la_base(const QString& nom)
    {
        // The copy is made before the deletion, so the backup and the live base differ: a restore
        // that did nothing would be noticed.
        const QString fichier = bd::sauvegarder(chemin(nom));
        tests::ecrire(c(), "DELETE FROM clients");
        c().valider();
        return fichier;
    }

    static QByteArray empreinte(const QString& fichier)
    {
        QFile f(fichier);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // Catches only the refusal type. Another exception gets through and fails the test, and
    // "accepté" matches none of the expected messages.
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

void ecrire_texte(const QString& fichier)
{
    QFile f(fichier);
    f.open(QIODevice::WriteOnly);
    // SQLite recognises a base by its first bytes. The file must have content, because an empty
    // file counts as a valid base without tables, which is a separate case in the test.
    for (int i = 0; i < 100; ++i)
        f.write("Ceci n'est pas une base de données.\n");
}

// Base client dont un index a été déclaré sur une autre colonne que celle de
// ses entrées : l'index ne correspond plus aux lignes.
void ecrire_base_endommagee(const QString& fichier)
{
    Connexion conn(fichier);
    conn.executer_script(bd::SCHEMA);
    // The two columns run in opposite directions: C0 has "Ville 0" and "0699", C19 has "Ville 19"
    // and "0680". Entries made from ville can therefore not pass for entries made from telephone.
    for (int i = 0; i < 20; ++i)
        tests::ecrire(conn, "INSERT INTO clients (nom, ville, telephone, cree_le, modifie_le) VALUES (?, ?, ?, 'x', 'x')",
                      {QString("C%1").arg(i), QString("Ville %1").arg(i), QString("06%1").arg(99 - i)});
    conn.valider();
    // SQLite refuses an UPDATE of sqlite_master unless this setting is on.
    conn.executer("PRAGMA writable_schema = ON");
    // Only the declaration changes; the index is not rebuilt and still holds the ville values. The
    // file opens and reads as usual, and only a check of the index against the rows finds the
    // mismatch.
    tests::ecrire(conn, "UPDATE sqlite_master SET sql = 'CREATE INDEX idx_clients_ville ON clients (telephone)' "
                  "WHERE name = 'idx_clients_ville'");
    conn.valider();
}

TEST_F(Restauration, VerificationRefuseCeQuiNEstPasUneBaseClient)
{
    QDir().mkpath(chemin("dossier"));
    ecrire_texte(chemin("x.db"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, leaving zero bytes.
    QFile(chemin("vide.db")).open(QIODevice::WriteOnly);
    {
        // The block closes the connection, so the file is complete before it is checked. It is a
        // valid base with another schema, which must be refused for its missing tables.
        Connexion stock(chemin("stock.db"));
        stock.executer_script(tavustock::base_donnees::SCHEMA);
    }
    ecrire_base_endommagee(chemin("endommagee.db"));
    const QString tables = "Ce fichier ne contient pas les tables clients et operations.";
    // A folder gets the same answer as a missing file. "vide.db" gets the message about tables,
    // not the one about the format, because SQLite accepts an empty file as an empty base.
    const struct {
        const char* fichier;
        QString message;
    } cas[] = {
        {"absent.db", "Le fichier n'existe pas."},
        {"dossier", "Le fichier n'existe pas."},
        {"x.db", "Ce fichier n'est pas une base SQLite."},
        {"vide.db", tables},
        {"stock.db", tables},
    };
    for (const auto& v : cas)
        EXPECT_EQ(message_refus(chemin(v.fichier)), v.message) << v.fichier;
    // Endommagée : une phrase en français ; le texte de SQLite reste dans le détail, pour la trace.
    try {
        bd::verifier_sauvegarde(chemin("endommagee.db"));
        ADD_FAILURE() << "base endommagée acceptée";
    } catch (const bd::SauvegardeInvalide& e) {
        EXPECT_EQ(e.message(), commun::sqlite::MESSAGE_BASE_ENDOMMAGEE);
        EXPECT_TRUE(e.message().startsWith("Base endommagée : ")) << e.message().toStdString();
        // Must be checked along with the next line: contains() is true for an empty text, so an
        // empty detail would make that check fail for a misleading reason.
        EXPECT_FALSE(e.detail().isEmpty());
        EXPECT_FALSE(e.message().contains(e.detail()));
    }
    // Checking the empty file must not have written a header or a schema into it.
    EXPECT_EQ(QFileInfo(chemin("vide.db")).size(), 0);
}

// Une sauvegarde aux octets altérés que le contrôle d'intégrité laisse passer
// (texte qui n'est plus de l'UTF-8, uid déformé, lien vers un client absent)
// est refusée avant de toucher à la base vivante.
TEST_F(Restauration, OctetsAlteresRefusesAvantDeRemplacer)
{
    // The name and the uid are fixed texts so that their bytes can be found and replaced in the
    // file further down.
    const qint64 id = tests::ecrire(c(), "INSERT INTO clients (nom, cree_le, modifie_le, uid) VALUES "
                                         "('Corde', ?, ?, '0f1e2d3c-4b5a-4697-8877-665544332211')",
                                    {HORODATAGE, HORODATAGE})
                          .dernier_id();
    tests::ecrire(c(), "INSERT INTO operations (client_id, type_operation, cree_le, modifie_le) VALUES (?, 'Livraison', ?, ?)",
                  {id, HORODATAGE, HORODATAGE});
    const QString modele = bd::sauvegarder(chemin("modele.db"));
    QFile lu(modele);
    ASSERT_TRUE(lu.open(QIODevice::ReadOnly));
    const QByteArray octets = lu.readAll();
    lu.close();
    // Each replacement has the same length as the original, so the layout of the pages does not
    // move and only the value is damaged. \xbc is a UTF-8 continuation byte and cannot start a
    // character; the second case puts "!" where the uid needs a hyphen.
    const struct {
        const char* cas;
        QByteArray avant, apres;
        QString message;
    } cas[] = {
        {"texte", "Corde", "\xbc" "orde", commun::sqlite::MESSAGE_BASE_ENDOMMAGEE},
        {"uid", "0f1e2d3c-4b5a", "0f1e2d3c!4b5a", commun::sqlite::MESSAGE_BASE_ENDOMMAGEE},
    };
    // Reference for each refusal below: an equal counter means that this connection has written no
    // row to the live base.
    const qint64 changements = c().changements_totaux();
    for (const auto& v : cas) {
        SCOPED_TRACE(v.cas);
        // Toutes les occurrences (la ligne et ses index) : le contrôle d'intégrité n'y voit rien.
        ASSERT_GE(octets.indexOf(v.avant), 0);
        QByteArray altere = octets;
        altere.replace(v.avant, v.apres);
        const QString fichier = chemin(QString("altere_%1.db").arg(v.cas));
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(altere);
        f.close();
        try {
            // Calls the restore itself and not just the check, to prove that the refusal comes
            // before the live base is replaced.
            bd::restaurer(fichier);
            ADD_FAILURE() << "sauvegarde altérée acceptée";
        } catch (const bd::SauvegardeInvalide& e) {
            EXPECT_EQ(e.message(), v.message);
        }
        EXPECT_EQ(c().changements_totaux(), changements);
        EXPECT_EQ(noms_clients(c()), "Corde");
    }

    // Une opération dont le client manque.
    const QString orpheline = chemin("orpheline.db");
    QFile::copy(modele, orpheline);
    {
        Connexion conn(orpheline);
        // With foreign keys on, ON DELETE CASCADE would remove the operation together with its
        // client and no orphan would be left.
        conn.executer("PRAGMA foreign_keys = OFF");
        tests::ecrire(conn, "DELETE FROM clients");
    }
    try {
        bd::restaurer(orpheline);
        ADD_FAILURE() << "sauvegarde incohérente acceptée";
    } catch (const bd::SauvegardeInvalide& e) {
        // Only the start is compared, as the rest of the message describes the particular
        // inconsistency.
        EXPECT_TRUE(e.message().startsWith("Sauvegarde incohérente : ")) << e.message().toStdString();
    }
    EXPECT_EQ(c().changements_totaux(), changements);
    EXPECT_EQ(noms_clients(c()), "Corde");
}

TEST_F(Restauration, VerificationCompteSansToucherAuFichier)
{
    ajouter_clients(c(), 12, 0);
    // i % 12 + 1 spreads the operations over clients 1 to 12, whose ids start at 1 in a new base.
    // 340 is 28 times 12 plus 4, so clients 1 to 4 have 29 and the others 28.
    for (int i = 0; i < 340; ++i)
        tests::ecrire(c(), "INSERT INTO operations (client_id, type_operation, cree_le, modifie_le) "
                     "VALUES (?, 'Livraison', 'x', 'x')",
                     {i % 12 + 1});
    c().valider();
    const QString copie = bd::sauvegarder(chemin("copie.db"));
    const QByteArray avant = empreinte(copie);

    const bd::ResumeSauvegarde resume = bd::verifier_sauvegarde(copie);
    EXPECT_EQ(resume.clients, 12);
    EXPECT_EQ(resume.operations, 340);
    EXPECT_EQ(resume.version, bd::VERSION_SCHEMA);
    // The hash covers the whole file, so even a change in the header that leaves the rows alone
    // would be seen.
    EXPECT_EQ(empreinte(copie), avant);
    // Opening a base in write or WAL mode can leave these files beside it; none may remain next to
    // a backup that was merely read.
    EXPECT_FALSE(QFileInfo::exists(copie + "-wal") || QFileInfo::exists(copie + "-shm")
                 || QFileInfo::exists(copie + "-journal"));
}

TEST_F(Restauration, RestaurerRemetLeContenuSansRemplacerLeFichier)
{
    ajouter_clients(c(), 2, 1, "Sauvé");
    c().valider();
    const QString sauvegarde = sauvegarde_de_la_base("sauvegarde.db");
    ajouter_clients(c(), 1, 0, "Avant");
    c().valider();
    // The inode number identifies the file itself and not its path, so it tells whether the file
    // was written in place or replaced by another of the same name.
    struct stat avant {};
    ASSERT_EQ(::stat(QFile::encodeName(app::config::FICHIER_BASE()).constData(), &avant), 0);

    // Un autre fil ouvre sa connexion avant la restauration et lit après.
    std::promise<void> restauree;
    // Two promises set the order: the thread opens its connection and reads, the main thread
    // restores, then the thread reads again. Without them the restore could run before the second
    // connection exists, and the case would not be tested.
    std::promise<QString> lu_avant;
    QString lu_apres;
    std::thread fil([&, attente = restauree.get_future()]() mutable {
        // connexion() gives this thread its own connection, which it must close itself at the end.
        // The second read uses the same reference, without reopening.
        Connexion& sienne = bd::connexion();
        lu_avant.set_value(noms_clients(sienne));
        attente.wait();
        lu_apres = noms_clients(sienne);
        bd::fermer_connexion_du_fil();
    });
    // get() blocks until the thread has read, so the restore really takes place while another
    // connection is open.
    EXPECT_EQ(lu_avant.get_future().get(), "Avant 1");
    const QString surete = bd::restaurer(sauvegarde);
    restauree.set_value();
    // lu_apres is a plain variable written by the thread; it may be read only after join().
    fil.join();

    EXPECT_EQ(lu_apres, "Sauvé 1,Sauvé 2");
    EXPECT_EQ(noms_clients(c()), "Sauvé 1,Sauvé 2");
    EXPECT_EQ(nombre(c(), "SELECT COUNT(*) FROM operations"), 2);
    EXPECT_EQ(c().valeur("PRAGMA journal_mode").toString(), "wal");
    struct stat apres {};
    ASSERT_EQ(::stat(QFile::encodeName(app::config::FICHIER_BASE()).constData(), &apres), 0);
    // Same inode, so the content was written into the existing file. With a replaced file, the
    // thread's connection would have kept reading the old one.
    EXPECT_EQ(apres.st_ino, avant.st_ino);

    EXPECT_EQ(QFileInfo(surete).absolutePath(), QFileInfo(sauvegardes()).absoluteFilePath());
    // Form of the name: date, then hours, "h", and four digits for minutes and seconds, as in
    // avant_restauration_2026-03-05_14h0709.db.
    EXPECT_TRUE(QRegularExpression(R"(^avant_restauration_\d{4}-\d\d-\d\d_\d\dh\d{4}\.db$)")
                    .match(QFileInfo(surete).fileName())
                    .hasMatch())
        << surete.toStdString();
    // The safety copy holds the live base just before the restore, here the single client "Avant
    // 1", and not the content that was restored.
    Connexion copie(surete, Connexion::Mode::LectureSeule);
    EXPECT_EQ(noms_clients(copie), "Avant 1");
}

TEST_F(Restauration, NomsDesCopiesDeSureteDansLaMemeSeconde)
{
    const QString h = "2026-03-05_14h0709";
    const QString debut = sauvegardes() + "/avant_restauration_" + h;
    EXPECT_EQ(bd::_chemin_avant_restauration(h), debut + ".db");
    // An empty file is enough to make the name taken: the next call must move on to "_2", and then
    // to "_3".
    QFile(debut + ".db").open(QIODevice::WriteOnly);
    EXPECT_EQ(bd::_chemin_avant_restauration(h), debut + "_2.db");
    QFile(debut + "_2.db").open(QIODevice::WriteOnly);
    EXPECT_EQ(bd::_chemin_avant_restauration(h), debut + "_3.db");

    const QString sauvegarde = bd::sauvegarder(chemin("sauvegarde.db"));
    const QString premiere = bd::restaurer(sauvegarde);
    const QString seconde = bd::restaurer(sauvegarde);
    EXPECT_NE(premiere, seconde);
    EXPECT_TRUE(QFileInfo(premiere).isFile() && QFileInfo(seconde).isFile());
    // Dans la même seconde, la seconde copie prend « _2 ».
    const QString a = QFileInfo(premiere).completeBaseName(), b = QFileInfo(seconde).completeBaseName();
    // The two restores may fall on either side of a change of second. The names then differ by
    // their time and carry no suffix, so "_2" is expected only when the second name starts with
    // the first.
    if (b.startsWith(a)) {
        EXPECT_EQ(b, a + "_2");
    }
}

TEST_F(Restauration, TailleDePageDifferenteParLaConversion)
{
    ASSERT_EQ(nombre(c(), "PRAGMA page_size"), 4096);
    const QString sauvegarde = chemin("petites_pages.db");
    {
        Connexion petite(sauvegarde);
        // The page size must be set before the first table is created; on a base that already has
        // content it changes nothing without a VACUUM.
        petite.executer("PRAGMA page_size = 1024");
        petite.executer_script(bd::SCHEMA);
        // The schema script creates the tables but stores no version, so the test writes it, as a
        // base at the current version would have it.
        tests::ecrire(petite, "INSERT INTO parametres VALUES ('version_schema', '15')");
        ajouter_clients(petite, 30, 5);
        petite.valider();
        ASSERT_EQ(nombre(petite, "PRAGMA page_size"), 1024);
    }
    bd::restaurer(sauvegarde);
    // The live base keeps its own page size although the backup has pages of 1024 bytes, so the
    // content had to be converted. The counts that follow, 30 clients and 30 times 5 operations,
    // show that nothing was lost on the way.
    EXPECT_EQ(nombre(c(), "PRAGMA page_size"), 4096);
    EXPECT_EQ(nombre(c(), "SELECT COUNT(*) FROM clients"), 30);
    EXPECT_EQ(nombre(c(), "SELECT COUNT(*) FROM operations"), 150);
    EXPECT_EQ(c().valeur("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(c().valeur("PRAGMA journal_mode").toString(), "wal");
    EXPECT_TRUE(QDir(tests::dossier_tmp()).entryList({"tavu_restauration_*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // The next c() opens the file again, so the last count reads what is stored on disk and not
    // what the old connection had in memory.
    bd::fermer();
    EXPECT_EQ(nombre(c(), "SELECT COUNT(*) FROM clients"), 30);
}

TEST_F(Restauration, VersionDeLaSauvegardeRameneeALaVersionCourante)
{
    ajouter_clients(c(), 1, 1);
    c().valider();
    const QString modele = bd::sauvegarder(chemin("modele.db"));
    // ancienne drives both sides of the case: the column is dropped from the backup, and a copy
    // named after its version must then appear once the base is upgraded.
    const struct {
        const char* version;
        bool ancienne;
    } cas[] = {{"7", true}};
    for (const auto& v : cas) {
        SCOPED_TRACE(v.version);
        const QString fichier = chemin(QString("v%1.db").arg(v.version));
        QFile::copy(modele, fichier);
        {
            Connexion conn(fichier);
            tests::ecrire(conn, "UPDATE parametres SET valeur = ? WHERE cle = 'version_schema'", {v.version});
            if (v.ancienne)
                conn.executer("ALTER TABLE operations DROP COLUMN impaye_uid");
            conn.valider();
        }
        bd::restaurer(fichier);
        EXPECT_EQ(parametre(c(), "version_schema"), "15");
        EXPECT_EQ(bd::version_base(), 15);
        // The restored file had no impaye_uid, so finding it once proves that the migrations ran
        // after the restore and did not just raise the number.
        EXPECT_EQ(nombre(c(), "SELECT COUNT(*) FROM pragma_table_info('operations') WHERE name = 'impaye_uid'"), 1);
        EXPECT_EQ(copies().contains(QString("avant_migration_v%1.db").arg(v.version)), v.ancienne);
    }
}

// Une sauvegarde d'une version plus récente est refusée : la base vivante ne change pas.
TEST_F(Restauration, SauvegardePlusRecenteRefusee)
{
    ajouter_clients(c(), 2);
    c().valider();
    // Starts as an ordinary valid backup; only its stored number is raised, so the refusal can
    // come from the version alone.
    const QString fichier = bd::sauvegarder(chemin("v16.db"));
    {
        Connexion conn(fichier);
        tests::ecrire(conn, "UPDATE parametres SET valeur = '16' WHERE cle = 'version_schema'");
    }
    const qint64 changements = c().changements_totaux();
    try {
        bd::restaurer(fichier);
        ADD_FAILURE() << "sauvegarde plus récente acceptée";
    } catch (const bd::SauvegardeInvalide& e) {
        EXPECT_EQ(e.message(), commun::schema::MESSAGE_BASE_PLUS_RECENTE);
    }
    EXPECT_EQ(c().changements_totaux(), changements);
    EXPECT_EQ(bd::version_base(), 15);
}

TEST_F(Restauration, SauvegardeRefuseeNeChangeRienEtNeCopieRien)
{
    ajouter_clients(c(), 2);
    c().valider();
    ecrire_texte(chemin("x.db"));
    // Listed before the attempts: a refused file must be turned down before the safety copy is
    // made, otherwise each failed try would add a file to the folder.
    const QStringList avant = copies();
    EXPECT_THROW(bd::restaurer(chemin("x.db"), true), bd::SauvegardeInvalide);
    EXPECT_THROW(bd::restaurer(chemin("absent.db")), bd::SauvegardeInvalide);
    EXPECT_EQ(copies(), avant);
    EXPECT_EQ(noms_clients(c()), "Client 1,Client 2");
}

// Poste : comptes 1 et 2, « secondaire » ; sauvegarde : comptes 1 et 5,
// « principal » et une adresse.
TEST_F(Restauration, ComptesEtReglagesDuPosteGardesOuNon)
{
    // The station's data is kept only if garder is true and the station has at least one account.
    // Without an account the backup's accounts, mode and address all apply, even though the
    // station has an address. With accounts but no address, accounts and mode are kept and the
    // address comes from the backup.
    const struct {
        const char* nom;
        bool garder;
        bool comptes_du_poste;
        bool adresse_du_poste;
        QString comptes_attendus;
        QString mode_attendu;
        QString adresse_attendue;
    } cas[] = {
        {"gardés", true, true, true, "1:amina:hache-a,2:karim:hache-k", "secondaire", "10.0.0.2:8765"},
        {"non gardés", false, true, true, "1:sauve:hache-s,5:nadia:hache-n", "principal", "192.168.1.10:8765"},
        {"poste sans compte", true, false, true, "1:sauve:hache-s,5:nadia:hache-n", "principal",
         "192.168.1.10:8765"},
        {"poste sans adresse", true, true, false, "1:amina:hache-a,2:karim:hache-k", "secondaire",
         "192.168.1.10:8765"},
    };
    for (const auto& v : cas) {
        SCOPED_TRACE(v.nom);
        bd::fermer();
        QDir(donnees_client()).removeRecursively();
        bd::initialiser();
        // First the state that goes into the backup; after sauvegarder() the same base is turned
        // into the station's state. Account 1 exists in both under different names, which shows
        // whose row wins.
        ajouter_compte(c(), 1, "sauve", "hache-s");
        ajouter_compte(c(), 5, "nadia", "hache-n");
        poser(c(), "mode_poste", "principal");
        poser(c(), "adresse_poste_principal", "192.168.1.10:8765");
        poser(c(), "theme", "sombre");
        c().valider();
        const QString sauvegarde = bd::sauvegarder(chemin("sauvegarde.db"));

        tests::ecrire(c(), "DELETE FROM utilisateurs");
        // theme is removed from the station so that "sombre" can come only from the backup. It is
        // expected in all four cases, because this setting is not one of those kept for the
        // station.
        tests::ecrire(c(), "DELETE FROM parametres WHERE cle IN ('adresse_poste_principal', 'theme')");
        if (v.comptes_du_poste) {
            ajouter_compte(c(), 1, "amina", "hache-a");
            ajouter_compte(c(), 2, "karim", "hache-k");
        }
        poser(c(), "mode_poste", "secondaire");
        if (v.adresse_du_poste)
            poser(c(), "adresse_poste_principal", "10.0.0.2:8765");
        c().valider();

        bd::restaurer(sauvegarde, v.garder);
        EXPECT_EQ(comptes(c()), v.comptes_attendus);
        EXPECT_EQ(parametre(c(), "mode_poste"), v.mode_attendu);
        EXPECT_EQ(parametre(c(), "adresse_poste_principal"), v.adresse_attendue);
        EXPECT_EQ(parametre(c(), "theme"), "sombre");
    }
}

TEST_F(Restauration, RemettreLesComptesSuitLesColonnesDeLaTableEtAnnuleUnEchec)
{
    ajouter_compte(c(), 1, "amina", "hache-a");
    c().valider();
    const bd::CeQuiReste lu = bd::_lire_ce_qui_reste(c());
    ASSERT_EQ(lu.comptes.size(), 1);
    // The keys follow the columns of the table, numero_secours included, so a full row can be put
    // back later.
    EXPECT_EQ(lu.comptes[0].cles(), QStringList({"id", "nom_utilisateur", "mot_de_passe", "role", "acces_modules",
                                                 "cree_le", "mot_de_passe_provisoire", "numero_secours"}));

    // Un champ inconnu de la table est laissé ; une colonne absente prend son défaut.
    bd::CeQuiReste garde;
    // "ancien_champ" stands for a field the table no longer has and must not reach the INSERT.
    // acces_modules is left out, so the row gets the column's default, an empty text.
    garde.comptes.append(commun::Enregistrement{{"ancien_champ", 1}, {"id", 7}, {"nom_utilisateur", "zoe"}, {"mot_de_passe", "h"},
                          {"role", "employe"}, {"cree_le", HORODATAGE}});
    garde.reglages.definir("mode_poste", "secondaire");
    bd::_remettre_ce_qui_reste(c(), garde);
    EXPECT_FALSE(c().en_transaction());
    // The accounts given replace those in the table: "amina" is gone and not merged with "zoe".
    EXPECT_EQ(comptes(c()), "7:zoe:h");
    EXPECT_EQ(c().valeur("SELECT acces_modules FROM utilisateurs").toString(), "");
    EXPECT_EQ(parametre(c(), "mode_poste"), "secondaire");

    // Deux comptes de même nom : rien n'est changé.
    bd::CeQuiReste doublon;
    // The ids differ but the name is the same, so the second insert breaks the uniqueness of the
    // name after the old accounts have been removed and the first one written.
    for (int id : {8, 9})
        doublon.comptes.append(commun::Enregistrement{{"id", id}, {"nom_utilisateur", "Sami"}, {"mot_de_passe", "h"}, {"role", "employe"},
                                {"cree_le", HORODATAGE}});
    doublon.reglages.definir("mode_poste", "principal");
    EXPECT_THROW(bd::_remettre_ce_qui_reste(c(), doublon), commun::sqlite::ErreurSqlite);
    EXPECT_FALSE(c().en_transaction());
    // Removal, inserts and settings form one transaction: "zoe" is back and mode_poste is still
    // "secondaire", so a failure never leaves the station without accounts.
    EXPECT_EQ(comptes(c()), "7:zoe:h");
    EXPECT_EQ(parametre(c(), "mode_poste"), "secondaire");
}

}  // namespace

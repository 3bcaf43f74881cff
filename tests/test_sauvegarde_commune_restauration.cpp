// Restauration des deux bases ensemble : archive de sécurité, bases remplacées,
// nouvelle identité sur le principal, stock mis en place sur un poste neuf.
#include "sauvegarde_commune.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "support/donnees_test.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

namespace sc = sauvegarde_commune;

namespace {

QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The table name is joined into the SQL because an identifier cannot be a bound parameter. Callers
// here pass fixed names.
qint64 compter(commun::sqlite::Connexion& conn, const QString& table)
{
    return conn.valeur("SELECT COUNT(*) FROM " + table).toLongLong();
}

// Tests that change both databases after taking an archive, restore it, then compare counts,
// identity or file bytes. The stock database is opened by the tests that need it, and TearDown
// closes both.
class Restauration : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
    }
    void TearDown() override
    {
        // The hook is global to the process, so it is removed here in case a test stopped before
        // doing so itself.
        sc::_definir_crochet_copie_stock_de_test(nullptr);
        tavustock::base_donnees::fermer();
        app::base_donnees::fermer();
    }
    // The connection is asked for again at each count, so a count made after a restore reads the
    // database now in place and not a handle kept from before.
    static qint64 clients() { return compter(app::base_donnees::connexion(), "clients"); }
    static qint64 depots() { return compter(tavustock::base_donnees::connexion(), "depots"); }
    // Archive d'une paire connue : un client, un dépôt.
    QString archive_de_reference()
    {
        tavustock::base_donnees::initialiser();
        app::depot::creer_client({{"nom", "Dupont"}});
        tavustock::depot::creer_depot("Magasin");
        return sc::creer(tests::racine_temporaire() + "/reference.zip");
    }
};

TEST_F(Restauration, LesDeuxBasesEtUneNouvelleIdentiteSurLePrincipal)
{
    const QString archive = archive_de_reference();
    const QString identite_avant = app::depot::identifiant_base();
    // From here the live databases hold 2 clients and 2 depots while the archive holds 1 of each,
    // so the counts show which state is being read.
    app::depot::creer_client({{"nom", "Martin"}});
    tavustock::depot::creer_depot("Annexe");

    // Les noms de la seconde en cours et des suivantes sont pris : un numéro suit.
    const QDateTime maintenant = QDateTime::currentDateTime();
    // Takes the names for the current second and the next four. A restore starting within that
    // time finds its name in use and must add _2 instead of overwriting.
    for (int s = 0; s < 5; ++s)
        QFile(QDir(sc::dossier()).filePath("tavu_avant_restauration_" +
                                           maintenant.addSecs(s).toString("yyyy-MM-dd_HH'h'mmss") + ".zip"))
            .open(QIODevice::WriteOnly);
    const QString securite = sc::restaurer(archive);
    EXPECT_TRUE(securite.endsWith("_2.zip")) << securite.toStdString();
    // The safety archive holds the state just before the restore, hence 2 clients and not the 1 of
    // the restored archive.
    const sc::Verification v = sc::verifier(securite);
    EXPECT_EQ(v.clients, 2);
    EXPECT_TRUE(v.tavustock);

    EXPECT_EQ(clients(), 1);
    EXPECT_EQ(depots(), 1);
    const QString identite = app::depot::identifiant_base();
    // The archive was made from this same database and carries identite_avant, so a different
    // value proves that a new identity was created after the copy.
    EXPECT_NE(identite, identite_avant);
    EXPECT_EQ(app::depot::parametre("base_connue"), identite);
}

TEST_F(Restauration, SecondaireGardeSonIdentiteSelonLesComptesGardes)
{
    const QString identite = app::depot::identifiant_base();
    // Taken before the account and the mode change below, so the role stored in the archive is
    // still principal.
    const QString archive = archive_de_reference();
    app::depot::creer_utilisateur("marie", "haché", "admin");
    app::depot::definir_mode_poste("secondaire");
    // Comptes et réglages du poste gardés : il reste secondaire, sans nouvelle identité.
    sc::restaurer(archive, true);
    EXPECT_EQ(app::depot::mode_poste(), "secondaire");
    EXPECT_EQ(app::depot::identifiant_base(), identite);
    // Sans eux, le rôle de la sauvegarde (principal) décide.
    sc::restaurer(archive, false);
    EXPECT_EQ(app::depot::mode_poste(), "principal");
    // Same archive as the first restore; the flag alone makes the difference, since the
    // workstation is now principal and receives a new identity.
    EXPECT_NE(app::depot::identifiant_base(), identite);
}

TEST_F(Restauration, ArchiveSansStockOuAncienneDbLaisseLeStock)
{
    app::depot::creer_client({{"nom", "Dupont"}});
    // Made before the stock database exists, so the archive has no stock part. The .db file that
    // follows is a backup of the client database alone.
    const QString sans_stock = sc::creer(tests::racine_temporaire() + "/sans_stock.zip");
    const QString ancienne = app::base_donnees::sauvegarder(tests::racine_temporaire() + "/ancienne.db");
    ASSERT_FALSE(sc::verifier(sans_stock).tavustock);
    app::depot::creer_client({{"nom", "Martin"}});
    tavustock::base_donnees::initialiser();
    tavustock::depot::creer_depot("Magasin");
    // Closed before its bytes are read, so the reference copy is taken from a file at rest.
    tavustock::base_donnees::fermer();
    const QByteArray stock = lire(tavustock::config::FICHIER_BASE());

    for (const QString& fichier : {sans_stock, ancienne}) {
        SCOPED_TRACE(fichier.toStdString());
        const QString securite = sc::restaurer(fichier);
        // The safety archive covers the stock even when the restored file has none, because it
        // describes the workstation and not the source.
        EXPECT_TRUE(sc::verifier(securite).tavustock);
        EXPECT_EQ(clients(), 1);
        EXPECT_EQ(lire(tavustock::config::FICHIER_BASE()), stock);
        // Puts the second client back for the next file; without it the count would already be 1
        // and would prove nothing.
        app::depot::creer_client({{"nom", "Martin"}});
    }
}

TEST_F(Restauration, StockMisEnPlaceSurUnPosteQuiNeLAvaitPas)
{
    const QString archive = archive_de_reference();
    tavustock::base_donnees::fermer();
    QDir(tavustock::config::DOSSIER_DONNEES()).removeRecursively();

    // Interrupts the restore while the stock is being put in place. Neither the final file nor the
    // .partiel one may remain, or a half-copied database could pass for a real one.
    sc::_definir_crochet_copie_stock_de_test([](const QString&) { throw std::runtime_error("coupure"); });
    EXPECT_THROW(sc::restaurer(archive), std::runtime_error);
    EXPECT_FALSE(QFile::exists(tavustock::config::FICHIER_BASE()));
    EXPECT_FALSE(QFile::exists(tavustock::config::FICHIER_BASE() + ".partiel"));

    sc::_definir_crochet_copie_stock_de_test(nullptr);
    // The same archive works once the hook is gone, so the interrupted attempt left nothing that
    // blocks a new one.
    sc::restaurer(archive);
    ASSERT_TRUE(QFileInfo(tavustock::config::FICHIER_BASE()).isFile());
    EXPECT_EQ(depots(), 1);
}

TEST_F(Restauration, FichierRefuseRienNeChange)
{
    app::depot::creer_client({{"nom", "Dupont"}});
    const QString abime = tests::racine_temporaire() + "/abime.zip";
    QFile f(abime);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pas une archive");
    // Closed explicitly so that the text is on disk before restaurer opens the file.
    f.close();
    EXPECT_THROW(sc::restaurer(abime), sc::SauvegardeInvalide);
    // The file is rejected before the safety archive is made, so a refusal leaves no trace in the
    // backup folder.
    EXPECT_TRUE(QDir(sc::dossier()).entryList({"tavu_avant_restauration_*"}).isEmpty());
    EXPECT_EQ(clients(), 1);
}

}  // namespace

// Scan : images gardées avec le client, dans un dossier par mois.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/depot_clients.h"
#include "depot_test.h"
#include "support/ecriture_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace scan = app::scan;

namespace {

// Keeps the milliseconds, because the image file names carry them.
QDateTime instant(const char* texte)
{
    return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODateWithMs);
}

// A file that cannot be opened reads as empty, so compare the result only with content that is not
// empty.
QByteArray contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts with one client and a clock frozen at a known instant. File names, month
// folders and creation times all derive from that clock, so tests move it with poser before saving
// to get exact paths and a chosen order.
class ImagesScan : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        // The base comes first: creating the client needs its database.
        BaseClientPrete::SetUp();
        client = app::depot::creer_client({{"nom", "Atlas"}});
        uid = app::depot::obtenir_client(client)->valeur("uid").toString();
        poser("2026-11-14T15:30:12.123");
    }
    void TearDown() override
    {
        // An empty function removes the frozen clock, which is set through a free function and
        // would otherwise outlive this test.
        scan::_definir_horloge({});
        BaseClientPrete::TearDown();
    }
    void poser(const char* texte)
    {
        const QDateTime t = instant(texte);
        // Captures the parsed date by value, because the function is called long after poser has
        // returned.
        scan::_definir_horloge([t] { return t; });
    }
    // Goes through _tables() so that the count also works when a test saved nothing and the table
    // may not exist yet.
    static qint64 lignes() { return scan::_tables().valeur("SELECT COUNT(*) FROM scans").toLongLong(); }

    qint64 client = 0;
    QString uid;
};

}  // namespace

TEST_F(ImagesScan, FichierDuMoisEtLigneLieeAuClient)
{
    // The length is explicit: four raw bytes plus the six characters of " photo".
    const QByteArray octets("\xff\xd8\xff\xe0 photo", 10);
    // The limit of 200 counts characters, not bytes: "é" takes two bytes in UTF-8, and 200 of them
    // are expected back.
    const QString resume = QString(250, u'é');
    const std::optional<QString> chemin = scan::enregistrer_image(client, "cheque", octets.toBase64(), resume);
    ASSERT_TRUE(chemin);
    // The month gives the folder and the full instant gives the name: 15:30:12.123 becomes
    // 153012-123.
    const QString attendu = QDir(donnees_client()).filePath("scans/2026-11/20261114-153012-123_cheque.jpg");
    EXPECT_EQ(QFileInfo(*chemin).absoluteFilePath(), QFileInfo(attendu).absoluteFilePath());
    EXPECT_EQ(contenu(*chemin), octets);

    const auto ligne = conn().premiere_ligne("SELECT client_uid, document, fichier, resume, cree_le FROM scans");
    ASSERT_TRUE(ligne);
    EXPECT_EQ((*ligne)["client_uid"].toString(), uid);
    // The row keeps only the path below the images folder, and cree_le drops the milliseconds.
    EXPECT_EQ((*ligne)["fichier"].toString(), "2026-11/20261114-153012-123_cheque.jpg");
    EXPECT_EQ((*ligne)["resume"].toString(), QString(200, u'é'));
    EXPECT_EQ((*ligne)["cree_le"].toString(), "2026-11-14T15:30:12");

    // A new month opens a new folder, and 4 ms is padded to 004 in the name.
    poser("2026-12-01T00:00:00.004");
    const std::optional<QString> decembre = scan::enregistrer_image(client, "bl", "YWJj");
    ASSERT_TRUE(decembre);
    EXPECT_TRUE(decembre->endsWith("scans/2026-12/20261201-000000-004_bl.jpg")) << decembre->toStdString();
    EXPECT_EQ(contenu(*decembre), "abc");
}

TEST_F(ImagesScan, RienPourUnClientInconnuUneImageVideOuUnAutreGenre)
{
    // A negative id is swapped for the real client in the loop, so those rows fail on the document
    // or the image alone; 999 and 0 are passed as they are and fail on the client.
    const struct {
        qint64 client_id;
        const char* document;
        const char* image;
    } cas[] = {{999, "cheque", "YWJj"}, {0, "cheque", "YWJj"}, {-1, "facture", "YWJj"},
               {-1, "cheque", ""},       {-1, "../x", "YWJj"},  {-1, "", "YWJj"}};
    for (const auto& c : cas)
        EXPECT_FALSE(scan::enregistrer_image(c.client_id < 0 ? client : c.client_id, c.document, c.image))
            << c.client_id << " " << c.document;
    EXPECT_EQ(lignes(), 0);
    // Refusal comes before any disk access: not even the images folder is created.
    EXPECT_FALSE(QFileInfo::exists(scan::dossier_images()));
}

TEST_F(ImagesScan, Base64MalCompleteRefuseSansFichierNiLigne)
{
    // Once foreign characters are skipped, letters and padding must fill groups of four. "YWI" and
    // "YQ=" stop at three and "YWJjZ" leaves one letter over, so all three give no value rather
    // than truncated bytes.
    const struct {
        const char* texte;
        std::optional<QByteArray> attendu;
    } cas[] = {
        {"YWJj", QByteArray("abc")},
        {"YW\nJj ", QByteArray("abc")},    // blancs et sauts ignorés
        {"Y*W#J-j", QByteArray("abc")},    // hors alphabet ignoré
        {"YWI=", QByteArray("ab")},
        {"YQ==", QByteArray("a")},
        {"YWJj=", QByteArray("abc")},      // complément en trop sans effet
        {"YWI", std::nullopt},
        {"YQ=", std::nullopt},
        {"YWJjZ", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(scan::_decoder_base64(QString::fromLatin1(c.texte)), c.attendu) << c.texte;

    // Aucun préfixe n'est retiré : ses lettres sont lues comme le reste.
    EXPECT_EQ(scan::_decoder_base64("data:image/jpeg;base64,YWJj"), QByteArray::fromBase64("dataimage/jpegbase64YWJj"));

    // The missing value from the decoder becomes an ErreurScan here, before a row or a file is
    // written.
    EXPECT_THROW(scan::enregistrer_image(client, "effet", "YWI"), scan::ErreurScan);
    EXPECT_EQ(lignes(), 0);
    EXPECT_TRUE(QDir(QDir(scan::dossier_images()).filePath("2026-11")).isEmpty());
}

TEST_F(ImagesScan, ListeDesPlusRecentesEtSuppression)
{
    const qint64 autre = app::depot::creer_client({{"nom", "Noor"}});
    ASSERT_TRUE(scan::enregistrer_image(client, "cheque", "YQ==", "premier"));
    // Saved in the same second as "premier", so both rows hold the same cree_le and only the id
    // can separate them.
    poser("2026-11-14T15:30:12.500");  // même seconde
    const QString second = *scan::enregistrer_image(client, "effet", "Yg==", "second");
    poser("2026-11-13T08:00:00.000");  // plus ancien, écrit après
    ASSERT_TRUE(scan::enregistrer_image(client, "bl", "Yw=="));
    ASSERT_TRUE(scan::enregistrer_image(autre, "bl", "Yw=="));

    // Newest date first, then the larger id: "second", "premier", and last the "bl" of the 13th
    // although its id is larger. The image of the other client is left out.
    QList<commun::Enregistrement> images = scan::images_du_client(client);
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[0].cles(), QStringList({"id", "document", "chemin", "resume", "cree_le"}));
    EXPECT_EQ(images[0]["resume"].toString(), "second");
    EXPECT_EQ(images[1]["resume"].toString(), "premier");
    EXPECT_EQ(images[2]["document"].toString(), "bl");
    EXPECT_GT(images[0]["id"].toLongLong(), images[1]["id"].toLongLong());
    // The list gives back the full path, as enregistrer_image did, although the row stores a
    // relative one.
    EXPECT_EQ(images[0]["chemin"].toString(), second);
    EXPECT_TRUE(scan::images_du_client(12345).isEmpty());

    // Fichier effacé à la main : toujours listé, puis retiré sans erreur.
    ASSERT_TRUE(QFile::remove(second));
    // The list is built from the rows, without checking the disk.
    EXPECT_EQ(scan::images_du_client(client).size(), 3);
    scan::supprimer_image(images[0]["id"].toLongLong());
    // Fichier présent : il part avec sa ligne.
    const QString premier = images[1]["chemin"].toString();
    scan::supprimer_image(images[1]["id"].toLongLong());
    EXPECT_FALSE(QFileInfo::exists(premier));
    // An unknown id is ignored without an error.
    scan::supprimer_image(987654);
    images = scan::images_du_client(client);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0]["document"].toString(), "bl");
    // Four saved, two removed: one "bl" remains for each client.
    EXPECT_EQ(lignes(), 2);
}

TEST_F(ImagesScan, UnCheminHorsDuDossierNEstJamaisEfface)
{
    // Une base restaurée peut nommer n'importe quel fichier.
    const QString dehors = QDir(donnees_client()).filePath("precieux.txt");
    const QString absolu = QDir(tests::dossier_tmp()).filePath("absolu.txt");
    for (const QString& f : {dehors, absolu}) {
        QFile fichier(f);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write("garder");
    }
    // Two ways out of the folder: climbing with "..", which from scans/ leads to precieux.txt, and
    // an absolute path, which QDir::filePath returns unchanged instead of joining it.
    for (const QString& fichier : {QStringLiteral("../precieux.txt"), absolu}) {
        tests::ecrire(scan::_tables(),
                      "INSERT INTO scans (client_uid, document, fichier, cree_le) VALUES (?, 'bl', ?, '2026-01-01')",
                      {uid, fichier});
        // The previous row is already deleted, so the highest id is the one just inserted.
        scan::supprimer_image(conn().valeur("SELECT MAX(id) FROM scans").toLongLong());
    }
    // The rows go even though their files are left alone.
    EXPECT_EQ(lignes(), 0);
    EXPECT_TRUE(QFileInfo::exists(dehors));
    EXPECT_TRUE(QFileInfo::exists(absolu));
}

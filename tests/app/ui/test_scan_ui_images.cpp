// Scan : la fenêtre des images gardées d'un client.
#include "app/ui/scan_ui.h"

#include "app/depot.h"
#include "app/depot_test.h"
#include "app/scan.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/captures.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace scan = app::scan;
namespace su = app::ui::scan_ui;

namespace {

// Builds a 40 × 30 single-colour JPEG in memory and returns it in base64, the form passed to
// enregistrer_image(). The buffer writes into octets, which is therefore read after save().
QString jpeg_base64(QColor couleur)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "JPG");
    return QString::fromLatin1(octets.toBase64());
}

// Ouvre les fichiers demandés en les notant.
class Ouvreur : public QObject {
    Q_OBJECT
public:
    QList<QUrl> adresses;
public slots:
    // Must be a slot: setUrlHandler() is given its name as text and Qt calls it through the
    // meta-object. That is why the class has Q_OBJECT and the .moc is included at the end.
    void ouvrir(const QUrl& adresse) { adresses << adresse; }
};

// Creates one client, whose images the tests store on disk and then list, open and delete through
// the window. Opening is caught by an Ouvreur in place of the system viewer, and the confirmation
// box is answered by repondre().
class ImagesGardees : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        dupont = app::depot::creer_client({{"nom", QStringLiteral("Dupont")}});
    }
    void TearDown() override
    {
        // The handler object is local to a test and is gone by now, so Qt must forget it. The
        // session is cleared too, or the read-only role would carry over to later tests.
        QDesktopServices::unsetUrlHandler("file");
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }
    // Prepares the answer to a message box by clicking the button that bears this text. Call it
    // before the action, because the modal box holds up the test until it is answered.
    void repondre(const QString& bouton)
    {
        repondeur = std::make_unique<tests::RepondeurModal>([bouton](QWidget* w) {
            if (auto* boite = qobject_cast<QMessageBox*>(w))
                for (QAbstractButton* b : boite->buttons())
                    if (b->text() == bouton)
                        b->click();
        });
    }
    qint64 dupont = 0;
    std::unique_ptr<tests::RepondeurModal> repondeur;
};

}  // namespace

TEST_F(ImagesGardees, SansImage)
{
    su::DialogueImagesScannees d(nullptr, dupont);
    EXPECT_EQ(d.windowTitle(), "Documents scannés — Dupont");
    EXPECT_EQ(d.size(), QSize(980, 580));
    EXPECT_EQ(d.liste->count(), 0);
    EXPECT_FALSE(d.vide->isHidden());
    EXPECT_EQ(d.vide->text(), "Aucun document scanné gardé pour ce client.");
    EXPECT_TRUE(d.image->image().isNull());
    Ouvreur ouvreur;
    QDesktopServices::setUrlHandler("file", &ouvreur, "ouvrir");
    // Nothing is selected, so both calls must return at once. No answer has been prepared, and a
    // confirmation box here would be left waiting.
    d.ouvrir();
    d.supprimer();
    EXPECT_TRUE(ouvreur.adresses.isEmpty());
    // An unknown client is accepted: the window opens with an empty name in its title.
    su::DialogueImagesScannees inconnu(nullptr, 999);
    EXPECT_EQ(inconnu.windowTitle(), "Documents scannés — ");
}

TEST_F(ImagesGardees, ListeOuvertureEtSuppression)
{
    const QList<QColor> couleurs = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::black};
    QStringList chemins;
    // chemins[i] is the file of "document i"; the last one is a "bl", the others cheques.
    for (int i = 0; i < 5; ++i)
        chemins << *scan::enregistrer_image(dupont, i == 4 ? "bl" : "cheque", jpeg_base64(couleurs[i]),
                                            QString("document %1").arg(i));
    app::depot::creer_operation(dupont, {{"date_operation", "2026-01-05"}, {"type_operation", "Paiement"},
                                         {"montant_paye", 100.0}, {"mode_paiement", "Espèces"}});
    // The number of operations and the last balance are noted here and compared at the end:
    // deleting an image must not touch the accounts.
    const qint64 operations = compter("SELECT COUNT(*) FROM operations");
    const QVariant solde = conn().valeur("SELECT solde_client FROM operations ORDER BY id DESC LIMIT 1");
    su::DialogueImagesScannees d(nullptr, dupont);
    ASSERT_EQ(d.liste->count(), 5);
    EXPECT_TRUE(d.vide->isHidden());
    EXPECT_EQ(d.liste->currentRow(), 0);
    // The newest image comes first, so row 0 is document 4 and row r is document 4 - r.
    EXPECT_TRUE(d.liste->item(0)->text().endsWith(" — Bon de livraison\ndocument 4")) << d.liste->item(0)->text().toStdString();
    EXPECT_FALSE(d.image->image().isNull());

    Ouvreur ouvreur;
    QDesktopServices::setUrlHandler("file", &ouvreur, "ouvrir");
    d.ouvrir();
    ASSERT_EQ(ouvreur.adresses.size(), 1);
    EXPECT_EQ(ouvreur.adresses[0], QUrl::fromLocalFile(chemins[4]));

    // « Non » : rien ne change.
    d.liste->setCurrentRow(2);
    repondre("Non");
    d.supprimer();
    EXPECT_EQ(d.liste->count(), 5);
    EXPECT_TRUE(QFile::exists(chemins[2]));
    // « Oui » sur la troisième : la plus récente redevient l'image choisie.
    repondre("Oui");
    d.supprimer();
    EXPECT_EQ(d.liste->count(), 4);
    // Deleting removes the file from the disk as well as the row from the list.
    EXPECT_FALSE(QFile::exists(chemins[2]));
    EXPECT_EQ(d.liste->currentRow(), 0);
    EXPECT_TRUE(d.liste->item(0)->text().endsWith("document 4"));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), operations);
    EXPECT_EQ(conn().valeur("SELECT solde_client FROM operations ORDER BY id DESC LIMIT 1"), solde);
    tests::capturer(d, "images_scannees");
}

TEST_F(ImagesGardees, LaDerniereSupprimeeEtLectureSeule)
{
    scan::enregistrer_image(dupont, "effet", jpeg_base64(Qt::red));
    {
        su::DialogueImagesScannees d(nullptr, dupont);
        repondre("Oui");
        d.supprimer();
        EXPECT_EQ(d.liste->count(), 0);
        EXPECT_FALSE(d.vide->isHidden());
        EXPECT_TRUE(d.image->image().isNull());
        d.resize(700, 400);
        // Resizing and clicking with no image left must not bring the deleted one back.
        QTest::mouseClick(d.image, Qt::LeftButton);
        EXPECT_TRUE(d.image->image().isNull());
        EXPECT_TRUE(d.image->pixmap().isNull());
    }
    const QString chemin = *scan::enregistrer_image(dupont, "effet", jpeg_base64(Qt::red));
    // The read-only session is set before the window is built, and the buttons are checked as they
    // stand on opening.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    su::DialogueImagesScannees d(nullptr, dupont);
    // A read-only user may not delete but can still open the file, which the click below confirms.
    EXPECT_FALSE(d.bouton_supprimer->isEnabled());
    EXPECT_TRUE(d.bouton_ouvrir->isEnabled());
    Ouvreur ouvreur;
    QDesktopServices::setUrlHandler("file", &ouvreur, "ouvrir");
    d.bouton_ouvrir->click();
    EXPECT_EQ(ouvreur.adresses, QList<QUrl>{QUrl::fromLocalFile(chemin)});
}

#include "test_scan_ui_images.moc"

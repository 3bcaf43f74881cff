// Scan : marques de doute, bandeaux, choix du client et image du document.
#include "app/ui/scan_ui.h"

#include "app/depot_clients.h"
#include "app/ui/theme.h"
#include "app/depot_test.h"
#include "support/boites_modales.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace app::ui::scan_ui;
namespace depot = app::depot;

namespace {

// Photographie de test : dégradé et coin marqué, pour voir tourner l'image.
QByteArray photo(int largeur, int hauteur, const char *format = "JPG")
{
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    // Red grows with x and green with y, from 0 to at most 254, so each quarter turn gives a
    // visibly different image.
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x)
            image.setPixel(x, y, qRgb(x * 255 / largeur, y * 255 / hauteur, 90));
    // The painter is a temporary that ends with this statement, so it has released the image
    // before save() reads it.
    QPainter(&image).fillRect(0, 0, largeur / 4, hauteur / 4, Qt::white);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, format);
    return octets;
}

// The names mix upper and lower case to test sorting and searching. "Vieux Pont" also contains
// "pon", so it would show up in the suggestions if archived clients were not left out.
class ChoixClientScan : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        dupont = depot::creer_client({{"nom", "Dupont"}});
        depot::creer_client({{"nom", "atlas"}});
        depot::creer_client({{"nom", "Ponce"}});
        depot::creer_client({{"nom", "SAPONI"}});
        archive = depot::creer_client({{"nom", "Vieux Pont"}});
        depot::archiver_client(archive);
    }
    qint64 dupont = 0;
    qint64 archive = 0;
};

} // namespace

TEST(ScanAides, MarqueDeDouteEtBandeaux)
{
    for (const char *variante : {"clair", "sombre"}) {
        app::ui::theme::appliquer(variante);
        const QString orange = QString::fromLatin1(std::string(variante) == "clair" ? "#b86e00" : "#ffb74d");
        QSpinBox champ;
        // This style is there to be lost: the mark replaces it, and removing the mark leaves an
        // empty style, not the red one.
        champ.setStyleSheet("color: red;");
        _style_doute(&champ, true);
        EXPECT_EQ(champ.styleSheet(), "border: 2px solid " + orange + "; border-radius: 6px;");
        EXPECT_EQ(champ.toolTip(), "À vérifier : lecture incertaine");
        // Marking a field already marked replaces its tooltip; the second text is not added to the
        // first.
        _style_doute(&champ, true, "Article absent de votre liste");
        EXPECT_EQ(champ.toolTip(), "Article absent de votre liste");
        _style_doute(&champ, false);
        EXPECT_EQ(champ.styleSheet(), "");
        EXPECT_EQ(champ.toolTip(), "");
    }

    app::ui::theme::appliquer("clair");
    const struct {
        GenreBandeau genre;
        const char *texte;
        const char *couleur;
    } cas[] = {{GenreBandeau::attention, "⚠  Lecture impossible", "#b86e00"},
               {GenreBandeau::succes, "✓  Lecture impossible", "#1e8a4c"},
               {GenreBandeau::info, "…  Lecture impossible", "#4a6169"}};
    for (const auto &c : cas) {
        // The banner is created without a parent, so the caller owns it; here the unique_ptr
        // deletes it.
        std::unique_ptr<QLabel> bandeau(_bandeau("Lecture impossible", c.genre));
        EXPECT_EQ(bandeau->text(), QString::fromUtf8(c.texte));
        EXPECT_TRUE(bandeau->wordWrap());
        EXPECT_EQ(bandeau->parent(), nullptr);
        const QString couleur = QString::fromLatin1(c.couleur);
        EXPECT_EQ(bandeau->styleSheet(), "color: " + couleur + "; border: 1px solid " + couleur
                                             + "; border-radius: 6px; padding: 6px 8px;");
    }
}

TEST_F(ChoixClientScan, ListeDesClientsActifsEtSaisieGuidee)
{
    ChoixClient choix;
    QStringList noms;
    for (int i = 0; i < choix.count(); ++i)
        noms << choix.itemText(i);
    // The order ignores case: "atlas" comes before "Dupont", whereas a plain comparison of
    // characters would put it last. The first entry is empty and carries no id, which stands for
    // no client.
    EXPECT_EQ(noms, QStringList({"", "atlas", "Dupont", "Ponce", "SAPONI"}));
    EXPECT_FALSE(choix.itemData(0).isValid());
    EXPECT_EQ(choix.itemData(2).toLongLong(), dupont);
    EXPECT_EQ(choix.lineEdit()->placeholderText(), "Tapez le nom du client");
    EXPECT_EQ(choix.minimumWidth(), 240);

    choix.show();
    // The search ignores case and looks anywhere in the name: "pon" finds "Dupont" and "SAPONI",
    // not just "Ponce".
    QTest::keyClicks(choix.lineEdit(), "pon");
    QStringList proposes;
    QAbstractItemModel *modele = choix.completer()->completionModel();
    for (int i = 0; i < modele->rowCount(); ++i)
        proposes << modele->index(i, 0).data().toString();
    EXPECT_EQ(proposes, QStringList({"Dupont", "Ponce", "SAPONI"}));
    EXPECT_TRUE(choix.completer()->popup()->isVisible());
    // By default, Return in an editable QComboBox adds the typed text as a new entry, which would
    // offer a client that does not exist.
    QTest::keyClick(choix.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(choix.count(), 5);  // le texte tapé n'entre jamais dans la liste
}

TEST_F(ChoixClientScan, DefinirEtClientDesigne)
{
    ChoixClient choix;
    choix.definir(dupont);
    EXPECT_EQ(choix.currentText(), "Dupont");
    EXPECT_EQ(choix.client_id(), dupont);
    // Un texte retouché : c'est le nom qui décide.
    choix.lineEdit()->setText("dupont  ");
    EXPECT_EQ(choix.client_id(), dupont);
    // Changing the text of the line edit does not move the current index, which still points to
    // Dupont. The id must therefore not be taken from the index alone.
    choix.lineEdit()->setText("dupont sarl");
    EXPECT_EQ(choix.client_id(), std::nullopt);

    choix.definir(archive);
    // An archived client is missing from the list, so definir() adds it at the end: 5 entries
    // become 6, at index 5. The second call must find that entry and not add another.
    choix.definir(archive);
    EXPECT_EQ(choix.count(), 6);
    EXPECT_EQ(choix.currentIndex(), 5);
    EXPECT_EQ(choix.client_id(), archive);

    for (const std::optional<qint64> id : {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(999)}) {
        // Each pass starts from a chosen client, so that the return to the empty entry is visible
        // for no id, for 0 and for an unknown id.
        choix.definir(dupont);
        choix.definir(id);
        EXPECT_EQ(choix.currentIndex(), 0);
    }
    choix.lineEdit()->setText("   ");
    EXPECT_EQ(choix.client_id(), std::nullopt);
    choix.lineEdit()->setText("Vieux Pont");  // archivé, tapé sur l'entrée vide
    // An archived client is designated through definir() and its id, not by typing its name.
    EXPECT_EQ(choix.client_id(), std::nullopt);
    choix.lineEdit()->setText("PONCE");
    EXPECT_TRUE(choix.client_id().has_value());
}

TEST(ScanImage, VideIndisponibleEtAgrandissementAuClicGauche)
{
    ImageScan vue;
    vue.resize(600, 300);
    vue.show();
    QStringList titres;
    tests::RepondeurModal repondeur([&](QWidget *w) {
        titres << w->windowTitle();
        w->close();
    });
    EXPECT_EQ(vue.text(), "");
    QTest::mouseClick(&vue, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(titres.isEmpty());

    // Three kinds of bad input: an empty text, a text that is not base64, and valid base64 whose
    // bytes are not an image. Turning, enlarging and clicking must then do nothing.
    for (const QString &mauvais : {QString(), QString("!!!"), QString::fromLatin1(QByteArray("pas une image").toBase64())}) {
        vue.definir_base64(mauvais);
        EXPECT_EQ(vue.text(), "Image indisponible");
        vue.tourner();
        vue.agrandir();
        QTest::mouseClick(&vue, Qt::LeftButton);
        EXPECT_TRUE(vue.image().isNull());
    }
    EXPECT_TRUE(titres.isEmpty());

    vue.definir_base64(QString::fromLatin1(photo(300, 400).toBase64()));
    ASSERT_FALSE(vue.image().isNull());
    QTest::mouseClick(&vue, Qt::RightButton);
    QTest::mouseClick(&vue, Qt::MiddleButton);
    // The event loop turns before the check, so that an opening that was merely queued would be
    // seen too.
    QApplication::processEvents();
    EXPECT_TRUE(titres.isEmpty());

    // Appui dans le coin, relâché ailleurs : la vue s'ouvre.
    QTest::mousePress(&vue, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(&vue, Qt::LeftButton, {}, QPoint(590, 290));
    EXPECT_EQ(titres, QStringList({"Document scanné"}));

    vue.vider();
    EXPECT_TRUE(vue.image().isNull());
    EXPECT_EQ(vue.text(), "");
    // A resize recomputes the displayed image. After vider() it must bring back neither the old
    // photograph nor the "Image indisponible" message.
    vue.resize(500, 400);
    QApplication::processEvents();
    EXPECT_TRUE(vue.pixmap().isNull());
    EXPECT_EQ(vue.text(), "");
}

TEST(ScanImage, ImageEntiereTourneeEtRedimensionnee)
{
    ImageScan vue;
    vue.resize(600, 300);
    vue.show();
    const QByteArray jpeg = photo(200, 400);
    vue.definir_base64(QString::fromLatin1(jpeg.toBase64()));
    // Kept as the reference for the four quarter turns below, which must give back exactly the
    // same pixels.
    const QImage chargee = vue.image().toImage();
    // Portrait dans un cadre large : entière, bandes vides à gauche et à droite.
    EXPECT_EQ(vue.pixmap().size(), QSize(145, 290));

    vue.tourner();
    EXPECT_EQ(vue.image().size(), QSize(400, 200));
    // The image fits in 590 × 290, 10 pixels less than the widget each way. Before the turn, 200 ×
    // 400 is limited by height: 290 / 400 = 0.725 gives 145 × 290. After it, 400 × 200 is still
    // limited by height: 290 / 200 = 1.45 gives 580 × 290.
    EXPECT_EQ(vue.pixmap().size(), QSize(580, 290));
    vue.tourner();
    vue.tourner();
    vue.tourner();
    EXPECT_EQ(vue.image().toImage(), chargee);

    for (int i = 0; i < 50; ++i) {
        // Widths run from 330 to 829 and heights from 230 to 629, in an uneven order that mixes
        // shrinking and growing.
        vue.resize(330 + (i * 37) % 500, 230 + (i * 53) % 400);
        QApplication::processEvents();
    }
    vue.resize(600, 300);
    QApplication::processEvents();
    // The expected image is scaled once from the full one. If each resize started from the
    // previous result, the losses would add up over the 50 passes and the pixels would differ.
    const QPixmap direct = vue.image().scaled(QSize(590, 290), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(vue.pixmap().toImage(), direct.toImage());

    // Un fichier gardé se montre de même ; un fichier absent ne se montre pas.
    const QString chemin = QDir(tests::dossier_tmp()).filePath("gardee.jpg");
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    f.close();
    vue.definir_fichier(chemin);
    EXPECT_EQ(vue.image().size(), QSize(200, 400));
    // The view still holds a valid image here, so a missing file must replace it with the message,
    // not leave it on display.
    vue.definir_fichier(chemin + ".absent");
    EXPECT_EQ(vue.text(), "Image indisponible");
}

TEST(ScanImage, TaillesDeLaVueAgrandie)
{
    const QSize ecran(1920, 1040);
    const struct {
        QSize image, vue, dialogue;
    } cas[] = {
        {{3000, 4000}, {1248, 1664}, {1278, 936}},
        {{4000, 3000}, {1728, 1296}, {1758, 936}},
        {{400, 300}, {1728, 1296}, {1758, 936}},
        {{1728, 10}, {1728, 10}, {1758, 40}},
    };
    for (const auto &c : cas) {
        const TaillesAgrandies t = _tailles_agrandies(c.image, ecran);
        EXPECT_EQ(t.image, c.vue) << c.image.width();
        EXPECT_EQ(t.dialogue, c.dialogue) << c.image.width();
    }
}

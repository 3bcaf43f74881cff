// Icônes, logo et icône de fenêtre dessinés dans le code.
#include "app/ui/icones.h"
#include "app/ui/icones_interne.h"

#include <QImage>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace icones = app::ui::icones;

namespace {

// Counts pixels that are not fully transparent, so half-covered edge pixels count too. Each
// comparison adds 0 or 1.
int pixels_opaques(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).alpha() > 0;
    return n;
}

TEST(Icones, ImageAuDoubleDansLaCouleurDuTrait)
{
    // Without further arguments the side is 20 logical pixels, drawn at twice that density, hence
    // 40 real pixels.
    const QPixmap plus = icones::pixmap("plus");
    EXPECT_EQ(plus.size(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(plus.devicePixelRatio(), 2.0);
    EXPECT_EQ(plus.deviceIndependentSize(), QSizeF(20, 20));
    const QImage image = plus.toImage();
    // Le croisement des deux traits, au centre
    EXPECT_EQ(image.pixelColor(20, 20).name(), "#0b2730");
    EXPECT_EQ(image.pixelColor(20, 20).alpha(), 255);
    // The corner lies outside both strokes and must stay transparent: the drawing has no
    // background of its own.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);

    // The third argument is the logical side. The strokes cross at (12, 12) in a 24-unit view box,
    // so at 64 real pixels the centre is 12 × 64 / 24 = 32.
    const QPixmap rouge = icones::pixmap("plus", "#ff0000", 32);
    EXPECT_EQ(rouge.size(), QSize(64, 64));
    EXPECT_EQ(rouge.toImage().pixelColor(32, 32).name(), "#ff0000");
}

TEST(Icones, DocumentSvgSansDeclarationNiRetourALaLigne)
{
    // The whole text is compared, so attribute order and spacing count, as does the default stroke
    // width of 1.8.
    const QString svg = QString::fromUtf8(icones::_svg("plus", "#0b2730"));
    EXPECT_EQ(svg, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                   R"(stroke="#0b2730" stroke-width="1.8" stroke-linecap="round" )"
                   R"(stroke-linejoin="round"><path d="M12 5v14M5 12h14"/></svg>)");
    EXPECT_TRUE(QString::fromUtf8(icones::_svg("plus", "red", 2.5)).contains(R"(stroke-width="2.5")"));
    EXPECT_EQ(icones::_svg("inconnue", "#0b2730"), icones::_svg("documents", "#0b2730"));

    // Chaque tracé se dessine et hérite ses traits de la racine
    for (const QString &nom : icones::noms()) {
        SCOPED_TRACE(nom.toStdString());
        const QByteArray document = icones::_svg(nom, "#0b2730");
        // The one occurrence is on the root element. A path that set its own fill or stroke would
        // raise the count and escape the requested colour; "stroke-width=" does not match
        // "stroke=".
        EXPECT_EQ(document.count("fill="), 1);
        EXPECT_EQ(document.count("stroke="), 1);
        EXPECT_FALSE(document.contains('\n'));
        EXPECT_TRUE(QSvgRenderer(document).isValid());
        // A valid document can still draw nothing visible, so some ink is required as well.
        EXPECT_GT(pixels_opaques(icones::pixmap(nom).toImage()), 20);
    }
}

TEST(Icones, NomInconnuDessineDocuments)
{
    EXPECT_EQ(icones::pixmap("inconnue").toImage(), icones::pixmap("documents").toImage());
    const QIcon icone = icones::icone("inconnue");
    // 20 logical pixels at ratio 2.0 select the 40-pixel image, which can then be compared
    // directly with the pixmap.
    EXPECT_EQ(icone.pixmap(QSize(20, 20), 2.0).toImage(), icones::pixmap("documents").toImage());
}

TEST(Icones, ImageDeLEtatCocheSeulementAvecUneCouleurActive)
{
    EXPECT_TRUE(icones::icone("clients").availableSizes(QIcon::Normal, QIcon::On).isEmpty());
    // A null active colour must act like an omitted one: no image is registered for the checked
    // state.
    EXPECT_TRUE(icones::icone("clients", icones::COULEUR_ICONE, QString())
                    .availableSizes(QIcon::Normal, QIcon::On)
                    .isEmpty());
    // With a side of 16 the real image is 32 pixels wide, so the strokes cross at (16, 16) in both
    // states.
    const QIcon active = icones::icone("plus", "#0b2730", QStringLiteral("#ffffff"), 16);
    ASSERT_FALSE(active.availableSizes(QIcon::Normal, QIcon::On).isEmpty());
    const QImage on = active.pixmap(QSize(16, 16), 2.0, QIcon::Normal, QIcon::On).toImage();
    const QImage off = active.pixmap(QSize(16, 16), 2.0, QIcon::Normal, QIcon::Off).toImage();
    EXPECT_EQ(on.pixelColor(16, 16).name(), "#ffffff");
    EXPECT_EQ(off.pixelColor(16, 16).name(), "#0b2730");
}

TEST(Icones, VingtHuitNomsTries)
{
    const QStringList liste = icones::noms();
    // A fatal check, because front() and back() below are undefined on an empty list.
    ASSERT_EQ(liste.size(), 28);
    EXPECT_EQ(liste.front(), "accueil");
    EXPECT_EQ(liste.back(), "transfert");
    EXPECT_TRUE(std::is_sorted(liste.begin(), liste.end()));
    // is_sorted accepts equal neighbours; going through a set is what reveals a duplicate.
    EXPECT_EQ(QSet<QString>(liste.begin(), liste.end()).size(), 28);
    for (const char *nom : {"clients", "code_barres", "bon_retour", "parametres", "stock"})
        EXPECT_TRUE(liste.contains(nom)) << nom;
}

TEST(Logo, CarreArrondiEnDegradeAvecSaLettre)
{
    const QPixmap logo = icones::logo_tavu();
    ASSERT_EQ(logo.size(), QSize(256, 256));
    EXPECT_DOUBLE_EQ(logo.devicePixelRatio(), 1.0);
    const QImage image = logo.toImage();
    // Coins transparents selon un rayon de 71,11 pixels
    for (QPoint coin : {QPoint(0, 0), QPoint(12, 12), QPoint(243, 12), QPoint(12, 243), QPoint(243, 243)})
        EXPECT_EQ(image.pixelColor(coin).alpha(), 0) << coin.x() << "," << coin.y();
    // On the diagonal, pixel 22 has its centre at 22.5, about 68.7 from the arc centre (71.11,
    // 71.11), so inside; pixel 12 is about 82.9 away, so outside. The edge midpoints show that the
    // square has no margin.
    for (QPoint dedans : {QPoint(22, 22), QPoint(233, 233), QPoint(128, 0), QPoint(0, 128)})
        EXPECT_EQ(image.pixelColor(dedans).alpha(), 255) << dedans.x() << "," << dedans.y();
    // Dégradé du turquoise clair (haut gauche) au bleu canard (bas droite)
    const QColor debut = image.pixelColor(24, 24);
    // 231 mirrors 24 (255 - 24), so both samples sit near the ends of the same diagonal, clear of
    // the rounded corners.
    const QColor fin = image.pixelColor(231, 231);
    EXPECT_GT(debut.red(), fin.red() + 40);
    EXPECT_GT(debut.green(), fin.green() + 50);
    // La lettre blanche
    int blancs = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            blancs += image.pixelColor(x, y).name() == "#ffffff";
    EXPECT_GT(blancs, 1000);

    // The same shape must survive at the smallest size: clear corners, with the top edge still
    // filled to the border.
    const QImage petit = icones::logo_tavu(16).toImage();
    EXPECT_EQ(petit.size(), QSize(16, 16));
    EXPECT_EQ(petit.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(petit.pixelColor(15, 15).alpha(), 0);
    EXPECT_EQ(petit.pixelColor(8, 0).alpha(), 255);
}

TEST(Logo, IconeDeFenetreEnSeptTailles)
{
    const QList<QSize> tailles = icones::icone_tavu().availableSizes();
    QList<QSize> attendues;
    for (int t : {16, 24, 32, 48, 64, 128, 256})
        attendues << QSize(t, t);
    // List equality also checks the order, from smallest to largest.
    EXPECT_EQ(tailles, attendues);
}

} // namespace

// Bandes de ligne, numéros liés et mise en évidence de lignes, peints dans une image.
#include "app/ui/widgets.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace app::ui::widgets;

namespace {

// These colours all differ, so a pixel read back from an image shows exactly which part painted
// it.
const QColor BASE(QStringLiteral("#fafafa"));
const QColor ALTERNEE(QStringLiteral("#dddddd"));
const QColor SELECTION(QStringLiteral("#3050c0"));
const QColor BANDE(QStringLiteral("#e02020"));

// Each test builds a style option, picks a cell and paints a delegate into an image, so two
// delegates can be compared pixel by pixel. Only row 0 starts with a band, which leaves row 1 as
// the plain reference.
class Delegues : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int r = 0; r < 4; ++r)
            tableau.setItem(r, 0, new QTableWidgetItem(QStringLiteral("05/01/2026")));
        tableau.item(0, 0)->setData(ROLE_BANDE, BANDE.name());
    }
    // The palette belongs to the whole application, so a dark theme set by one test would leak
    // into the next. `_origine` is read while the fixture is constructed, before the test body can
    // change anything.
    void TearDown() override { QApplication::setPalette(_origine); }

    QStyleOptionViewItem option(bool selectionne = false, bool alternee = false) const
    {
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 0, 120, 24);
        opt.widget = &tableau;
        opt.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selectionne)
            opt.state |= QStyle::State_Selected;
        if (alternee)
            opt.features |= QStyleOptionViewItem::Alternate;
        // The roles set below replace those of the table, so expected colours don't depend on the
        // platform theme. Base stays at BASE even after theme_sombre(true), so a delegate that
        // reacts to the theme must read it from somewhere other than this option's palette.
        opt.palette = tableau.palette();
        opt.palette.setColor(QPalette::Base, BASE);
        opt.palette.setColor(QPalette::AlternateBase, ALTERNEE);
        opt.palette.setColor(QPalette::Highlight, SELECTION);
        opt.font = tableau.font();
        // Smoothed glyph edges would blend the pen with the background. Without them text pixels
        // keep the plain pen colour, which couleurs and etendue look up by exact match.
        opt.font.setStyleStrategy(QFont::NoAntialias);
        // The metrics are a copy made from the font, so they are taken after the style strategy
        // has changed.
        opt.fontMetrics = QFontMetrics(opt.font);
        return opt;
    }

    static QImage peindre(const QAbstractItemDelegate &delegue, const QStyleOptionViewItem &opt,
                          const QModelIndex &index)
    {
        QImage image(opt.rect.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. The transparent fill makes comparisons repeatable
        // and lets couleurs skip whatever the delegate didn't paint.
        image.fill(Qt::transparent);
        QPainter peintre(&image);
        delegue.paint(&peintre, opt, index);
        // Drawing is finished before the image is handed over, so no active painter still refers
        // to it.
        peintre.end();
        return image;
    }

    QModelIndex index(int rang, int colonne = 0) const { return tableau.model()->index(rang, colonne); }

    static void theme_sombre(bool sombre)
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Base, sombre ? QColor("#202020") : QColor("#ffffff"));
        QApplication::setPalette(palette);
    }

    QTableWidget tableau{4, 1};
    DelegueBande bande;
    DelegueNumeroLie numero;
    QStyledItemDelegate base;

private:
    QPalette _origine = QApplication::palette();
};

TEST_F(Delegues, BandePlusLargeDeNeufPixels)
{
    const QStyleOptionViewItem opt = option();
    // The 9 pixels are the 5 of the band plus the 4 of the strip checked in the next test. Row 0
    // gains them in width only; row 1 has no band and keeps the base size.
    EXPECT_EQ(DelegueBande::_decalage(), 9);
    EXPECT_EQ(bande.sizeHint(opt, index(0)).width(), base.sizeHint(opt, index(0)).width() + 9);
    EXPECT_EQ(bande.sizeHint(opt, index(0)).height(), base.sizeHint(opt, index(0)).height());
    EXPECT_EQ(bande.sizeHint(opt, index(1)), base.sizeHint(opt, index(1)));
}

TEST_F(Delegues, BandePuisBandeauDuFondDeLaCellule)
{
    const QColor vert(QStringLiteral("#20a040"));
    tableau.item(2, 0)->setData(ROLE_BANDE, BANDE.name());
    tableau.item(2, 0)->setBackground(QBrush(vert));
    tableau.item(3, 0)->setData(ROLE_BANDE, BANDE.name());
    // Une couleur (et non un pinceau) en fond ne compte pas
    tableau.item(3, 0)->setData(Qt::BackgroundRole, vert);

    // `bandeau` is the colour expected between the band and the cell content, for x from 5 to 8.
    struct Cas {
        int rang;
        bool selectionne, alternee;
        QColor bandeau;
    };
    // The rows fix the precedence: selection wins over the cell's brush, the brush over the
    // alternate colour, and that over Base. Row 2 gives green when alternate but SELECTION when
    // selected; row 3 falls back to ALTERNEE.
    const std::vector<Cas> cas = {
        {0, false, false, BASE},      {0, true, false, SELECTION}, {0, false, true, ALTERNEE},
        {2, false, true, vert},       {2, true, false, SELECTION}, {3, false, true, ALTERNEE},
    };
    for (const Cas &c : cas) {
        const QImage image = peindre(bande, option(c.selectionne, c.alternee), index(c.rang));
        // The cell is 24 pixels high, so these are its top, middle and bottom lines: the band must
        // run the full height without a margin.
        for (const int y : {0, 12, 23}) {
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.pixelColor(x, y), BANDE) << c.rang << " x=" << x;
            for (int x = 5; x < 9; ++x)
                EXPECT_EQ(image.pixelColor(x, y), c.bandeau) << c.rang << " x=" << x << " y=" << y;
        }
    }
}

TEST_F(Delegues, SansBandeCommeLeDelegueDeBase)
{
    for (const bool selectionne : {false, true}) {
        const QStyleOptionViewItem opt = option(selectionne);
        EXPECT_EQ(peindre(bande, opt, index(1)), peindre(base, opt, index(1)));
    }
}

// Couleurs des pixels peints, hors transparent
std::set<QRgb> couleurs(const QImage &image)
{
    // Only fully opaque pixels count, so the untouched background and half-covered pixels never
    // enter the set.
    std::set<QRgb> vues;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                vues.insert(image.pixel(x, y));
    return vues;
}

// Abscisses extrêmes des pixels de cette couleur
std::pair<int, int> etendue(const QImage &image, const QColor &c)
{
    // The bounds start crossed, so an image without the colour gives {width, -1}. Callers
    // recognise that case by a negative right edge.
    int gauche = image.width(), droite = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == c) {
                gauche = std::min(gauche, x);
                droite = std::max(droite, x);
            }
    return {gauche, droite};
}

TEST_F(Delegues, NumeroLieEnAmbreSelonThemeEtSelection)
{
    tableau.item(0, 0)->setText(QStringLiteral("045123"));
    tableau.item(0, 0)->setData(ROLE_NUMERO_LIE, true);
    const QColor fonce(QStringLiteral("#a85d00")), clair(QStringLiteral("#f2b84b"));
    struct Cas {
        bool sombre, selectionne;
        QColor plume, absente;
    };
    // The dark amber is expected only on a light, unselected cell; the other three combinations
    // need the light one. Checking that the other shade is absent catches a delegate that paints
    // the text twice.
    for (const Cas &c : {Cas{false, false, fonce, clair}, Cas{false, true, clair, fonce},
                         Cas{true, false, clair, fonce}, Cas{true, true, clair, fonce}}) {
        theme_sombre(c.sombre);
        const std::set<QRgb> vues = couleurs(peindre(numero, option(c.selectionne), index(0)));
        EXPECT_TRUE(vues.count(c.plume.rgb())) << c.sombre << c.selectionne;
        EXPECT_FALSE(vues.count(c.absente.rgb())) << c.sombre << c.selectionne;
    }
}

TEST_F(Delegues, NumeroLieGardeLAlignement)
{
    theme_sombre(false);
    const QColor fonce(QStringLiteral("#a85d00"));
    QTableWidgetItem *item = tableau.item(0, 0);
    item->setText(QStringLiteral("045"));
    item->setData(ROLE_NUMERO_LIE, true);
    const auto [g_gauche, d_gauche] = etendue(peindre(numero, option(), index(0)), fonce);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto [g_droite, d_droite] = etendue(peindre(numero, option(), index(0)), fonce);
    // With no matching pixel in either image both extents would be -1 - 120 = -121, and the width
    // comparison at the end would pass on nothing. The test therefore stops here.
    ASSERT_GE(d_gauche, 0);
    ASSERT_GE(d_droite, 0);
    // The text must start within the first 12 pixels when left-aligned and end within the last 12,
    // beyond x = 108, when right-aligned. Equal widths show that only the position moved.
    EXPECT_LT(g_gauche, 12);
    EXPECT_GT(d_droite, 120 - 12);
    EXPECT_EQ(d_droite - g_droite, d_gauche - g_gauche);
}

TEST_F(Delegues, NumeroNonLieCommeLeDelegueDeBase)
{
    QTableWidgetItem *item = tableau.item(1, 0);
    item->setText(QStringLiteral("045"));
    const QStyleOptionViewItem opt = option();
    const QImage attendue = peindre(base, opt, index(1));
    // The integer 1 and the string "true" both convert to true through QVariant::toBool, yet must
    // not count as linked. Only a stored boolean true does, so the delegate has to check the type
    // as well as the value.
    for (const QVariant &valeur : {QVariant(), QVariant(false), QVariant(1), QVariant(QStringLiteral("true"))}) {
        item->setData(ROLE_NUMERO_LIE, valeur);
        EXPECT_EQ(peindre(numero, opt, index(1)), attendue) << valeur.toString().toStdString();
    }
}

class Evidence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cell (5, 2) is left without an item, so highlighting row 5 has to cope with a null item.
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 3; ++c)
                if (!(r == 5 && c == 2))
                    tableau.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1-%2").arg(r).arg(c)));
    }
    // Only column 0 is read, and both signs are required together: a solid brush and a bold font.
    // Tests look at other columns separately.
    bool en_evidence(int r) const
    {
        const QTableWidgetItem *item = tableau.item(r, 0);
        return item->background().style() == Qt::SolidPattern && item->font().bold();
    }
    QTableWidget tableau{10, 3};
};

TEST_F(Evidence, LignesRetenuesEnAmbreEtPremiereSelectionnee)
{
    // The list is unsorted, repeats 5 and contains 99, which is past the 10 rows. Rows 2 and 5
    // remain, and the selection goes to row 2, the topmost, although 5 comes first in the list.
    EXPECT_TRUE(mettre_en_evidence_lignes(&tableau, {5, 2, 5, 99}));
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(en_evidence(r), r == 2 || r == 5) << r;
    QColor ambre(QStringLiteral("#f2b84b"));
    ambre.setAlpha(110);
    EXPECT_EQ(tableau.item(2, 1)->background().color(), ambre);
    EXPECT_TRUE(tableau.item(5, 1)->font().bold());
    // Highlighting must not create an item in an empty cell.
    EXPECT_EQ(tableau.item(5, 2), nullptr);
    const QModelIndexList lignes = tableau.selectionModel()->selectedRows();
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes.first().row(), 2);
}

TEST_F(Evidence, AucunRangValideRienNeChange)
{
    // With 10 rows the valid indexes run from 0 to 9, so 10 is the first one too far. When no
    // index is usable the call returns false and leaves both the formatting and the selection as
    // they were.
    const QList<QList<int>> cas = {{99}, {}, {-1}, {10, -3}};
    for (const QList<int> &rangs : cas) {
        EXPECT_FALSE(mettre_en_evidence_lignes(&tableau, rangs));
        for (int r = 0; r < 10; ++r)
            EXPECT_FALSE(en_evidence(r));
        EXPECT_TRUE(tableau.selectionModel()->selectedIndexes().isEmpty());
    }
}

} // namespace

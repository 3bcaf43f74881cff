// Dessin des barres, planche PDF d'étiquettes relue (pages, texte, codes
// décodés) et dialogue des étiquettes.
#include "tavustock/codes_barres.h"
#include "tavustock/ui/dialogue_etiquettes.h"

#include "app/tarifs.h"
#include "ecran_mouvements_test.h"
#include "support/guichet.h"
#include "tavustock/depot.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "support/ecriture_test.h"

#include <gtest/gtest.h>

#ifdef TAVU_AVEC_ZXING
#include <ZXing/ReadBarcode.h>
#endif

namespace cb = tavustock::codes_barres;
namespace de = tavustock::ui::dialogue_etiquettes;
using namespace tests::stock;

namespace {

// Pixels per millimetre at 300 dots per inch, about 11.81. Dividing a position by it gives back
// millimetres.
constexpr double MM = 300.0 / 25.4;

// Text extracted from a PDF may contain spaces and line breaks that depend on the layout, so all
// of them are removed. The expected strings must be written without spaces too, such as "12,50DH".
QString texte_page(QPdfDocument &document, int page)
{
    return document.getAllText(page).text().remove(QRegularExpression("\\s"));
}

// Page rendue sur fond blanc à 300 points par pouce.
QImage rendu_300(QPdfDocument &document, int page)
{
    // PDF sizes are in points, 72 to the inch. An A4 page of about 595.3 by 841.9 points becomes
    // 2480 by 3508 pixels.
    const QSizeF points = document.pagePointSize(page);
    const QSize taille(qRound(points.width() / 72.0 * 300), qRound(points.height() / 72.0 * 300));
    // The rendering has a transparent background. Converted straight to grey, it could turn dark
    // and drown the bars, hence the drawing onto an opaque white image first.
    const QImage transparente = document.render(page, taille);
    QImage image(taille, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter peintre(&image);
    peintre.drawImage(0, 0, transparente);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

TEST(DessinCodeBarres, BarresDansLeRectangleEtPeintreRendu)
{
    // An EAN-13 has 95 modules, and 10 blank ones on each side make 115, so a width of 1150 gives
    // exactly 10 pixels per module. The bars then run from pixel 100 to 100 + 950 - 1 = 1049.
    QImage image(1150, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter peintre(&image);
    // Pen, brush and font are given unusual values so that the checks after the drawing can tell
    // whether the painter was handed back as it was received.
    const QPen stylo(Qt::red);
    peintre.setPen(stylo);
    peintre.setBrush(Qt::green);
    QFont police("Arial");
    police.setPixelSize(17);
    peintre.setFont(police);
    cb::dessiner(peintre, QRectF(0, 0, 1150, 200), "4006381333931", 40);
    EXPECT_EQ(peintre.pen(), stylo);
    EXPECT_EQ(peintre.brush().color(), QColor(Qt::green));
    EXPECT_EQ(peintre.font().pixelSize(), 17);
    peintre.end();
    // Looks for the first and last dark pixels of the top row; -1 means that none has been found
    // yet.
    int premiere = -1, derniere = -1;
    for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, 0)) < 128) {
            if (premiere < 0)
                premiere = x;
            derniere = x;
        }
    EXPECT_EQ(premiere, 100);  // 10 modules de 10 px
    EXPECT_EQ(derniere, 1049);
    // The last argument, 40, keeps the bottom of the rectangle free: the bars fill rows 0 to 159
    // and stop there.
    for (int y : {0, 100, 159})
        EXPECT_LT(qGray(image.pixel(premiere, y)), 128) << y;
    // The strip must stay fully white, so the digits are not drawn by this function. A step of 7
    // pixels is narrower than a 10-pixel module, so no bar can slip between two samples.
    for (int y = 160; y < 200; ++y)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;

    // Un code vide : 35 modules dans 55 largeurs.
    QImage vide(550, 20, QImage::Format_RGB32);
    vide.fill(Qt::white);
    QPainter p2(&vide);
    cb::dessiner(p2, QRectF(0, 0, 550, 20), "");
    p2.end();
    int debut = -1, fin = -1;
    for (int x = 0; x < vide.width(); ++x)
        if (qGray(vide.pixel(x, 10)) < 128) {
            if (debut < 0)
                debut = x;
            fin = x;
        }
    EXPECT_EQ(debut, 100);
    EXPECT_EQ(fin, 449);
}

// Three columns and eight rows cover the whole A4 sheet: 210 / 3 = 70 mm and 297 / 8 = 37.125 mm.
// Index 4 is the second column of the second row, since labels are laid out row by row.
TEST(PlancheEtiquettes, GeometrieSansMarge)
{
    const auto p0 = cb::_place(0);
    EXPECT_NEAR(p0.cellule.width() / MM, 70.0, 1e-9);
    EXPECT_NEAR(p0.cellule.height() / MM, 37.125, 1e-9);
    const auto p4 = cb::_place(4);
    EXPECT_NEAR(p4.cellule.left() / MM, 70.0, 1e-9);
    EXPECT_NEAR(p4.cellule.top() / MM, 37.125, 1e-9);
    // The content starts 4 mm from the left edge of the cell and 3 mm from its top: 70 + 4 = 74
    // and 37.125 + 3 = 40.125.
    EXPECT_NEAR(p4.haut.left() / MM, 74.0, 1e-9);
    EXPECT_NEAR(p4.haut.top() / MM, 40.125, 1e-9);
    // Leaves 19.625 mm of height for the bars.
    EXPECT_NEAR(p4.zone_code.height() / MM, 37.125 - 6 - 11.5, 1e-9);
    // Index 23 is the last label of a sheet and ends on the very edge of the paper. These are
    // QRectF values, whose bottom() and right() are the true edges, without the one-pixel offset
    // of QRect.
    EXPECT_NEAR(cb::_place(23).cellule.bottom() / MM, 297.0, 1e-9);
    EXPECT_NEAR(cb::_place(23).cellule.right() / MM, 210.0, 1e-9);
    // Index 24 starts again at the top left corner: the position is relative to the sheet, and
    // changing page is left to the caller.
    EXPECT_EQ(cb::_place(24).cellule.topLeft(), QPointF(0, 0));
}

class Planche : public EcranStock {
protected:
    QTemporaryDir dossier;
    QString fichier(const QString &nom) const { return dossier.filePath(nom); }
    // Builds n identical labels, for the tests where only their number matters.
    static QList<commun::Enregistrement> etiquettes(int n, const QString &code = "4006381333931")
    {
        QList<commun::Enregistrement> l;
        for (int i = 0; i < n; ++i)
            l << commun::Enregistrement{{"nom", "Toile"}, {"code", code}, {"prix", "12,50 DH"}};
        return l;
    }
};

TEST_F(Planche, PagesA4SelonLeNombreDEtiquettes)
{
    // 24 labels fill one sheet and the 25th opens a second. With none, the function returns 0
    // pages and the loop does not try to load a file.
    for (const auto &[n, pages] : std::initializer_list<std::pair<int, int>>{{0, 0}, {24, 1}, {25, 2}}) {
        SCOPED_TRACE(n);
        const QString chemin = fichier(QString("planche_%1.pdf").arg(n));
        EXPECT_EQ(cb::planche_pdf(chemin, etiquettes(n)), pages);
        if (pages == 0)
            continue;
        QPdfDocument document;
        ASSERT_EQ(document.load(chemin), QPdfDocument::Error::None);
        EXPECT_EQ(document.pageCount(), pages);
        // A4 in points: 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72 = 841.89, with one point of
        // tolerance for rounding.
        EXPECT_NEAR(document.pagePointSize(0).width(), 595.3, 1);
        EXPECT_NEAR(document.pagePointSize(0).height(), 841.9, 1);
    }
    // Un dossier à la place du fichier : l'erreur nomme le fichier.
    const QString bloque = fichier("bloque.pdf");
    // A directory with the file's name blocks the writing whatever the rights of the user running
    // the tests, which a read-only file would not do for an administrator.
    QDir().mkpath(bloque);
    try {
        cb::planche_pdf(bloque, etiquettes(1));
        // Reached only if nothing was thrown, so that a silent success counts as a failure.
        ADD_FAILURE() << "refus attendu";
    } catch (const commun::ErreurValeur &e) {
        EXPECT_EQ(e.message(), "Impossible d'écrire le fichier « " + bloque + " ».");
    }
}

TEST_F(Planche, EtiquettesLuesEtDecodees)
{
    const QString longue = "Tissu d'ameublement très long qui ne tient pas sur une étiquette de soixante-dix";
    // Three different cases: a complete label, a 12-digit code with an empty price, and a name too
    // long for its cell, with a non-numeric code and no price field at all.
    const QList<commun::Enregistrement> liste{
        {{"nom", "Toile"}, {"code", "4006381333931"}, {"prix", "12,50 DH"}},
        {{"nom", "Gobelet"}, {"code", "036000291452"}, {"prix", ""}},
        {{"nom", longue}, {"code", "AB-12"}},
    };
    const QString chemin = fichier("lue.pdf");
    ASSERT_EQ(cb::planche_pdf(chemin, liste), 1);
    QPdfDocument document;
    ASSERT_EQ(document.load(chemin), QPdfDocument::Error::None);
    const QString texte = texte_page(document, 0);
    EXPECT_TRUE(texte.contains("Toile"));
    EXPECT_TRUE(texte.contains("12,50DH"));
    EXPECT_TRUE(texte.contains("036000291452"));
    // The long name is cut and ends with an ellipsis, so its last words must be missing from the
    // page.
    EXPECT_TRUE(texte.contains("…"));
    EXPECT_FALSE(texte.contains("soixante-dix"));

    const QString sans_prix = fichier("sans_prix.pdf");
    // The same 3 by 8 grid with the price turned off: the price present in the data must not be
    // printed.
    cb::planche_pdf(sans_prix, liste, 3, 8, false);
    QPdfDocument autre;
    ASSERT_EQ(autre.load(sans_prix), QPdfDocument::Error::None);
    EXPECT_FALSE(texte_page(autre, 0).contains("12,50"));

#ifdef TAVU_AVEC_ZXING
    const QImage page = rendu_300(document, 0);
    // The second code was given with 12 digits but is read back with 13: a UPC-A code is an EAN-13
    // with a leading zero. The text under the bars keeps the 12 digits, as checked above.
    const QStringList attendus{"4006381333931", "0036000291452", "AB-12"};
    for (int i = 0; i < attendus.size(); ++i) {
        SCOPED_TRACE(i);
        // Cuts out a single label so that the decoder cannot pick a neighbour's code. The cell can
        // be used directly as pixels because _place and rendu_300 both work at 300 dots per inch.
        const QImage case_ = page.copy(cb::_place(i).cellule.toRect()).convertToFormat(QImage::Format_Grayscale8);
        // The view only points to the pixels of case_, which must therefore outlive it. The row
        // length in bytes is passed because QImage pads its rows and may use more bytes than the
        // width.
        const ZXing::ImageView vue(case_.constBits(), case_.width(), case_.height(), ZXing::ImageFormat::Lum,
                                   int(case_.bytesPerLine()));
        auto indices = ZXing::DecodeHints().setTryHarder(true).setFormats(ZXing::BarcodeFormat::EAN13
                                                                           | ZXing::BarcodeFormat::Code128);
        const ZXing::Result r = ZXing::ReadBarcode(vue, indices);
        ASSERT_TRUE(r.isValid());
        EXPECT_EQ(QString::fromStdString(r.text()), attendus[i]);
    }
#endif
}

class Etiquettes : public EcranStock {
protected:
    // Each article covers one case: "Toile" has a code and a price, "Vis ABC" no price, "Lin" no
    // code and a price of zero, "Zinc" a code in capitals, and "Ancien" is archived.
    void SetUp() override
    {
        EcranStock::SetUp();
        // On Unix, Qt takes its temporary directory from TMPDIR, so the PDFs made by the dialog
        // land in a directory that belongs to the test and can be counted there.
        qputenv("TMPDIR", temporaire.path().toUtf8());
        toile = depot::creer_article({{"nom", "Toile"}, {"code_barres", "4006381333931"}});
        vis = depot::creer_article({{"nom", "Vis ABC"}, {"code_barres", "abc-1"}});
        lin = depot::creer_article({{"nom", "Lin"}, {"code_barres", ""}});
        ancien = depot::creer_article({{"nom", "Ancien"}});
        depot::archiver_article(ancien);
        app::tarifs::definir_prix_base("Toile", 12.5);
        zinc = depot::creer_article({{"nom", "Zinc"}, {"code_barres", "ZN-7"}});
        // Un prix de base à zéro, tel qu'un ancien fichier peut le tenir.
        tests::ecrire(app::base_donnees::connexion(), "INSERT INTO tarifs_articles (article, prix_base, modifie_le) "
                                                "VALUES ('Lin', 0, '2026-01-01 10:00:00')");
        app::base_donnees::connexion().valider();
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, and the directory it names is deleted with
        // the fixture. Leaving it set would send later tests to a path that is gone.
        qunsetenv("TMPDIR");
        EcranStock::TearDown();
    }
    // Finds a row by article name, so the tests do not depend on the order of the table. It gives
    // -1 for an unknown name, and the callers use the result without checking it: the name must
    // exist.
    static int rang(const de::DialogueEtiquettes &d, const QString &nom)
    {
        for (int r = 0; r < d.tableau->rowCount(); ++r)
            if (d.tableau->item(r, de::COL_NOM)->text() == nom)
                return r;
        return -1;
    }
    // Ticks the article and sets how many labels it gets. The count lives in a spin box placed in
    // the cell, not in a table item, hence the cellWidget call. Its range is 1 to 500.
    static void cocher(de::DialogueEtiquettes &d, const QString &nom, int nombre = 1)
    {
        d.tableau->item(rang(d, nom), de::COL_CHOIX)->setCheckState(Qt::Checked);
        qobject_cast<QSpinBox *>(d.tableau->cellWidget(rang(d, nom), de::COL_NOMBRE))->setValue(nombre);
    }
    QTemporaryDir temporaire;
    qint64 toile = 0, vis = 0, lin = 0, ancien = 0, zinc = 0;
};

TEST_F(Etiquettes, TableauCochesEtPrix)
{
    // The ids given are ticked at opening. The archived article and the unknown id 999 are simply
    // ignored and add no row.
    de::DialogueEtiquettes d(nullptr, QList<qint64>{toile, lin, ancien, 999});
    EXPECT_EQ(d.windowTitle(), "Imprimer des étiquettes code-barres");
    EXPECT_EQ(d.size(), QSize(820, 560));
    ASSERT_EQ(d.tableau->rowCount(), 4);  // l'archivé n'est pas proposé
    QStringList entetes;
    for (int c = 0; c < 5; ++c)
        entetes << d.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"", "Article", "Code-barres", "Prix affiché", "Nombre"}));
    EXPECT_EQ(d.tableau->item(rang(d, "Toile"), de::COL_CHOIX)->checkState(), Qt::Checked);
    EXPECT_EQ(d.tableau->item(rang(d, "Lin"), de::COL_CHOIX)->checkState(), Qt::Checked);
    EXPECT_EQ(d.tableau->item(rang(d, "Vis ABC"), de::COL_CHOIX)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.tableau->item(rang(d, "Toile"), de::COL_PRIX)->text(), "12,50 DH");
    // A base price of zero is a price and is shown, while an article without a price has an empty
    // cell.
    EXPECT_EQ(d.tableau->item(rang(d, "Lin"), de::COL_PRIX)->text(), "0,00 DH");
    EXPECT_EQ(d.tableau->item(rang(d, "Vis ABC"), de::COL_PRIX)->text(), "");
    auto *nombre = qobject_cast<QSpinBox *>(d.tableau->cellWidget(0, de::COL_NOMBRE));
    EXPECT_EQ(nombre->minimum(), 1);
    EXPECT_EQ(nombre->maximum(), 500);
}

TEST_F(Etiquettes, FiltreEtToutCocher)
{
    de::DialogueEtiquettes d;
    d.recherche->setText("ABC");
    EXPECT_FALSE(d.tableau->isRowHidden(rang(d, "Vis ABC")));  // nom, sans égard à la casse
    EXPECT_TRUE(d.tableau->isRowHidden(rang(d, "Toile")));
    d.recherche->setText("abc-1");
    EXPECT_FALSE(d.tableau->isRowHidden(rang(d, "Vis ABC")));
    d.recherche->setText("ZN-7");  // un code comparé tel qu'écrit, à la recherche repliée
    EXPECT_TRUE(d.tableau->isRowHidden(rang(d, "Zinc")));
    d.recherche->setText("zinc");
    EXPECT_FALSE(d.tableau->isRowHidden(rang(d, "Zinc")));
    d.recherche->setText("toi");
    // Ticking everything applies to the rows left visible by the search, so "Lin", filtered out by
    // "toi", stays unticked.
    d._cocher_tout(true);
    EXPECT_EQ(d.tableau->item(rang(d, "Toile"), de::COL_CHOIX)->checkState(), Qt::Checked);
    EXPECT_EQ(d.tableau->item(rang(d, "Lin"), de::COL_CHOIX)->checkState(), Qt::Unchecked);
    // A search made only of blanks counts as empty and shows every row again.
    d.recherche->setText("   ");
    for (int r = 0; r < d.tableau->rowCount(); ++r)
        EXPECT_FALSE(d.tableau->isRowHidden(r));
    d.recherche->setText("lin");
    d._cocher_tout(false);  // Toile, cachée, reste cochée et s'imprime
    EXPECT_EQ(d.etiquettes().size(), 1);
}

TEST_F(Etiquettes, EtiquettesCodesCreesEtPdf)
{
    de::DialogueEtiquettes d;
    cocher(d, "Toile", 3);
    cocher(d, "Lin", 2);
    // The price cell can be edited by hand. The typed text replaces the computed price on the
    // label, after trimming.
    d.tableau->item(rang(d, "Toile"), de::COL_PRIX)->setText("  13 DH ");
    {
        // Fichier choisi puis abandonné : le code créé reste.
        tests::Guichet guichet;
        // Cancels the file dialog as soon as it opens. Giving up is not an error, so no message
        // box is expected.
        guichet.traiter([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        d.imprimer(true);
        EXPECT_TRUE(guichet.vues().isEmpty());
    }
    const QString code_lin = d.tableau->item(rang(d, "Lin"), de::COL_CODE)->text();
    // "Lin" had no barcode: asking for its labels creates one, writes it in the table and saves it
    // on the article, even though no PDF came out.
    EXPECT_TRUE(code_lin.startsWith("2"));
    EXPECT_EQ(depot::obtenir_article(lin)->valeur("code_barres").toString(), code_lin);
    const auto liste = d.etiquettes();
    // 2 labels for "Lin" and 3 for "Toile". They follow the table and not the order of ticking, so
    // indexes 0 and 1 are "Lin" and index 2 is the first "Toile", with its edited price.
    ASSERT_EQ(liste.size(), 5);
    EXPECT_EQ(liste[0].valeur("nom").toString(), "Lin");  // ordre du tableau
    EXPECT_EQ(liste[2].valeur("prix").toString(), "13 DH");

    tests::Guichet guichet;
    // Without the file dialog, the PDF goes straight to the temporary directory. There must be
    // exactly one, so the abandoned attempt left nothing there.
    d.imprimer(false);
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Étiquettes prêtes");
    EXPECT_EQ(guichet.vues()[0].texte, "5 étiquette(s) sur 1 page(s).\n\nDans la fenêtre d'impression, gardez la "
                                       "taille réelle (100 %, « Taille réelle »).");
    EXPECT_EQ(QDir(temporaire.path()).entryList({"tavu_etiquettes_*.pdf"}).size(), 1);

    guichet.oublier();
    // No search is active, so every row is visible and gets unticked. Printing then stops at a
    // message.
    d._cocher_tout(false);
    d.imprimer(false);
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Aucun article");
    EXPECT_EQ(guichet.vues()[0].texte, "Cochez au moins un article.");
}

TEST_F(Etiquettes, EchecDEcritureSignale)
{
    de::DialogueEtiquettes d;
    cocher(d, "Toile");
    // Un dossier temporaire qui est un fichier : rien ne peut s'y écrire.
    const QString faux = temporaire.filePath("pas_un_dossier");
    QFile f(faux);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The dialog was built before this change, so the path must be looked up when printing for the
    // failure to occur.
    qputenv("TMPDIR", faux.toUtf8());
    tests::Guichet guichet;
    d.imprimer(false);
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Échec");
    EXPECT_TRUE(guichet.vues()[0].texte.startsWith("Impossible de créer les étiquettes :\n"));
    // Put back before the optional captures, so that the rest of the test has a usable temporary
    // directory again.
    qputenv("TMPDIR", temporaire.path().toUtf8());
    // Runs only when TAVU_CAPTURES names a directory. It leaves a picture of the dialog and a
    // sample sheet for checking by eye, and asserts nothing.
    if (const QString captures = qEnvironmentVariable("TAVU_CAPTURES"); !captures.isEmpty()) {
        d.show();
        // Lets the window lay itself out and paint before it is grabbed.
        QCoreApplication::processEvents();
        QDir().mkpath(captures);
        d.grab().save(QDir(captures).filePath("dialogue_etiquettes.png"));
        cb::planche_pdf(QDir(captures).filePath("planche_etiquettes.pdf"), d.etiquettes());
    }
}

}  // namespace

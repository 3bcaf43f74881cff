// Page de tableau imprimable et son rendu en PDF A4, relu avec QPdfDocument.
#include "tavustock/ui/impression.h"
#include "tavustock/ui/impression_interne.h"

#include "commun/erreurs.h"
#include "support/donnees_test.h"
#include "support/modaux.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPdfDocument>
#include <QPainter>
#include <QPdfSelection>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace imp = tavustock::ui::impression;

namespace {

// Checks the HTML of a printable table first, then the A4 PDF made from it, then the modal preview
// that shows, saves or prints it. The HTML is compared as plain strings, while PDFs are written
// into the test folder and read back for text, page size and ink. The preview blocks its caller,
// so a test first registers a handler with quand_modal, then opens the window and checks what the
// handler noted once the call has returned. Temporary PDFs must outlive the view and document that
// read them and be gone when the preview ends.
QString aujourdhui() { return QDate::currentDate().toString("dd/MM/yyyy"); }

// Texte d'une page sans aucun blanc : l'extraction coupe les mots au hasard.
QString texte_page(QPdfDocument& document, int page)
{
    // Expected texts must lose their spaces too: the heading "Inventaire valorisé" is looked for
    // as "Inventairevalorisé".
    return document.getAllText(page).text().remove(QRegularExpression("\\s"));
}

// Page rendue sur fond blanc, un pixel par point.
QImage rendu(QPdfDocument& document, int page)
{
    // A4 measures about 595 by 842 points, so each pixel stands for one point and pixel positions
    // can be read as distances on the page. The rendered page has a transparent background, which
    // would count as black in a grey-level test, hence the copy onto white.
    const QImage transparente = document.render(page, QSize(595, 842));
    QImage image(transparente.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter peintre(&image);
    peintre.drawImage(0, 0, transparente);
    return image;
}

TEST(ImpressionStock, PageExacteCaractereParCaractere)
{
    // The rows deliberately differ in length from the two headers: one cell gives one cell,
    // without padding, and four cells give four. Only the first column is left-aligned here. A
    // double keeps a decimal, so 3.0 is printed as "3.0", while the integer 7 stays "7".
    const QString page = imp::html_tableau(
        "A<&'B", {"Article", "Qté"}, {{"Câble"}, {"Tube \"T\"", 2.5, 3.0, 7}}, "", {"Note > 1"}, 1);
    const QString attendu =
        QString::fromUtf8(
            "<html><body style=\"font-family:'DejaVu Sans',Arial,sans-serif;font-size:9pt;\">"
            "<h2 style='margin-bottom:2px;'>A&lt;&amp;&#x27;B</h2>"
            "<div style='color:#444;'></div>"
            "<div style='color:#444;'>Édité le ")
        + aujourdhui()
        + QString::fromUtf8(
            "</div><table width='100%' cellspacing='0' cellpadding='0' "
            "style='border-collapse:collapse;margin-top:10px;'><tr>"
            "<th style='border:1px solid #777;background:#eee;padding:5px;text-align:left;'>Article</th>"
            "<th style='border:1px solid #777;background:#eee;padding:5px;text-align:right;'>Qté</th>"
            "</tr>"
            "<tr><td style='border:1px solid #777;padding:5px;text-align:left;'>Câble</td></tr>"
            "<tr><td style='border:1px solid #777;padding:5px;text-align:left;'>Tube &quot;T&quot;</td>"
            "<td style='border:1px solid #777;padding:5px;text-align:right;'>2.5</td>"
            "<td style='border:1px solid #777;padding:5px;text-align:right;'>3.0</td>"
            "<td style='border:1px solid #777;padding:5px;text-align:right;'>7</td></tr>"
            "</table>"
            "<p style='font-size:9pt;color:#444;'>Note &gt; 1</p>"
            "</body></html>");
    EXPECT_EQ(page, attendu);
}

TEST(ImpressionStock, AlignementSousTitreEtCasVides)
{
    const QVariantList entetes{"a", "b", "c"};
    const QList<QVariantList> lignes{{"1", "2", "3"}};
    const struct {
        // One header row and one body row of three cells make six aligned cells. With 2 left
        // columns, that is 2 x 2 = 4 left and 2 x 1 = 2 right. A value of 9, beyond the column
        // count, simply aligns all six to the left.
        int colonnes_gauche;
        int gauche, droite;
    } cas[] = {{0, 0, 6}, {2, 4, 2}, {3, 6, 0}, {9, 6, 0}};
    for (const auto& c : cas) {
        const QString page = imp::html_tableau("T", entetes, lignes, "", {}, c.colonnes_gauche);
        EXPECT_EQ(page.count("text-align:left;"), c.gauche) << c.colonnes_gauche;
        EXPECT_EQ(page.count("text-align:right;"), c.droite) << c.colonnes_gauche;
    }
    // Without headers or rows the table keeps one empty header row, and no paragraph follows it
    // because there are no notes.
    const QString vide = imp::html_tableau("T", {}, {});
    EXPECT_TRUE(vide.contains("margin-top:10px;'><tr></tr></table></body></html>"));
    EXPECT_TRUE(imp::html_tableau("T", {}, {}, "Du 01/03 au 31/03")
                    .contains("<div style='color:#444;'>Du 01/03 au 31/03</div>"));
    const QString deux_notes = imp::html_tableau("T", {}, {}, "", {"n1", "n2"});
    EXPECT_TRUE(deux_notes.endsWith("</table><p style='font-size:9pt;color:#444;'>n1</p>"
                                    "<p style='font-size:9pt;color:#444;'>n2</p></body></html>"));
}

QString page_de(int lignes)
{
    // Rows are numbered from 0, so page_de(200) ends with "Article 199", the text that proves the
    // last row was printed.
    QList<QVariantList> corps;
    for (int i = 0; i < lignes; ++i)
        corps.append({QString("Article %1").arg(i), "Dépôt", "1 234,50"});
    return imp::html_tableau("Inventaire valorisé", {"Article", "Dépôt", "Valeur"}, corps, "Mars");
}

class PdfStock : public tests::TestAvecDonnees {
protected:
    // Builds a path in the test folder, which is also where the temporary preview PDFs are
    // expected to appear.
    QString chemin(const QString& nom) const { return QDir(tests::dossier_tmp()).filePath(nom); }
};

TEST_F(PdfStock, PagesA4PortraitAvecMargesDe15mm)
{
    // The resolution may change the detail of the drawing but not the layout, so the same page
    // size and margins are required at 150 and at 300.
    for (int resolution : {150, 300}) {
        const QString fichier = chemin(QString("page_%1.pdf").arg(resolution));
        imp::_ecrire_pdf(page_de(3), fichier, resolution);
        QPdfDocument document;
        ASSERT_EQ(document.load(fichier), QPdfDocument::Error::None) << resolution;
        ASSERT_EQ(document.pageCount(), 1);
        // 210 mm / 25.4 x 72 gives 595.3 points and 297 mm gives 841.9; the tolerance of one point
        // absorbs rounding by the PDF writer.
        const QSizeF taille = document.pagePointSize(0);
        EXPECT_NEAR(taille.width(), 595.3, 1.0);
        EXPECT_NEAR(taille.height(), 841.9, 1.0);
        const QString texte = texte_page(document, 0);
        EXPECT_TRUE(texte.contains("Inventairevalorisé")) << texte.toStdString();
        EXPECT_TRUE(texte.contains("Éditéle" + aujourdhui())) << texte.toStdString();

        // Rendu à 1 pixel par point : rien d'encré à moins de 15 mm (42,5 pt) du bord.
        const QImage image = rendu(document, 0);
        // Both minima start at the image size, so a page without ink would leave 595 and 842 and
        // fail the upper limits below.
        int gauche = image.width(), haut = image.height();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200) {
                    // Grey below 200 counts as ink: the #777 borders (119) are seen, while the
                    // #eee header background (238) and faint smoothing are not.
                    gauche = std::min(gauche, x);
                    haut = std::min(haut, y);
                }
        // The margin of 42.5 points is bracketed on both sides: less than 41 means the page was
        // drawn into the margin, more than 46 means it was shifted or shrunk. The upper limit for
        // the top is looser, at 60, since the first ink there is that of the heading.
        EXPECT_GE(gauche, 41) << resolution;
        EXPECT_LE(gauche, 46) << resolution;
        EXPECT_GE(haut, 41) << resolution;
        EXPECT_LE(haut, 60) << resolution;
    }
}

TEST_F(PdfStock, UnLongTableauSEtendSurPlusieursPages)
{
    const QString fichier = chemin("long.pdf");
    imp::_ecrire_pdf(page_de(200), fichier, 150);
    QPdfDocument document;
    ASSERT_EQ(document.load(fichier), QPdfDocument::Error::None);
    // Only a minimum is asked, because the exact number of pages depends on the fonts. Finding the
    // last row on the last page shows that the table was not cut short.
    EXPECT_GE(document.pageCount(), 3);
    EXPECT_TRUE(texte_page(document, document.pageCount() - 1).contains("Article199"));
}

TEST_F(PdfStock, UneCibleImpossibleAEcrireEstUneErreur)
{
    // Un dossier à la place du fichier, ou un dossier parent absent.
    ASSERT_TRUE(QDir().mkpath(chemin("dossier.pdf")));
    // Both failures must reach the caller as ErreurFichier, the type that other code can catch,
    // and not as a silent absence of output.
    EXPECT_THROW(imp::_ecrire_pdf(page_de(1), chemin("dossier.pdf"), 300), commun::ErreurFichier);
    EXPECT_THROW(imp::_ecrire_pdf(page_de(1), chemin("absent/x.pdf"), 300), commun::ErreurFichier);
    EXPECT_FALSE(QFileInfo::exists(chemin("absent/x.pdf")));
}

TEST_F(PdfStock, FichiersTemporairesDistincts)
{
    // The same HTML is given twice, so the difference between the names cannot come from the
    // content; two previews open together would not share a file.
    const QString a = imp::_creer_pdf_temporaire(page_de(1));
    const QString b = imp::_creer_pdf_temporaire(page_de(1));
    EXPECT_NE(a, b);
    for (const QString& f : {a, b}) {
        const QFileInfo info(f);
        EXPECT_EQ(info.absolutePath(), QDir(tests::dossier_tmp()).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith("tavustock_apercu_")) << f.toStdString();
        EXPECT_TRUE(info.fileName().endsWith(".pdf"));
        // The function returns a finished document, not just a reserved name: the file already has
        // content when the path comes back.
        EXPECT_GT(info.size(), 0);
    }
}

TEST_F(PdfStock, DossierTemporaireInutilisable)
{
    // TMPDIR désigne un fichier : aucun PDF temporaire ne peut naître.
    const QString fichier = chemin("pas_un_dossier");
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // On Unix, Qt takes its temporary folder from TMPDIR. A regular file cannot contain another
    // one, so the creation fails whatever the rights of the account running the test.
    qputenv("TMPDIR", fichier.toUtf8());
    EXPECT_THROW(imp::_creer_pdf_temporaire(page_de(1)), commun::ErreurFichier);
}

TEST(ImpressionStock, TailleDeLaFenetreSelonLEcran)
{
    // The expected sizes follow one pattern: the screen less 80, kept between 760x620 and
    // 1100x820, and a maximum of the screen less 20. For 1024x728 that gives 944x648 and 1004x708.
    // For 800x560 the floor wins, 720x480 becoming 760x620, and the maximum height rises from 540
    // to 620 so that it stays above the window size.
    const struct {
        QSize disponible, taille, maximum;
    } cas[] = {
        {{1920, 1040}, {1100, 820}, {1900, 1020}},
        {{1366, 728}, {1100, 648}, {1346, 708}},
        {{1024, 728}, {944, 648}, {1004, 708}},
        {{800, 560}, {760, 620}, {780, 620}},
    };
    for (const auto& c : cas) {
        const auto d = imp::_dimensions_fenetre(c.disponible);
        EXPECT_EQ(d.taille, c.taille) << c.disponible.width();
        EXPECT_EQ(d.maximum, c.maximum) << c.disponible.width();
    }
    // Without a screen there is nothing to measure, so a fixed size is used and no maximum is set.
    const auto sans_ecran = imp::_dimensions_fenetre(std::nullopt);
    EXPECT_EQ(sans_ecran.taille, QSize(1000, 760));
    EXPECT_FALSE(sans_ecran.maximum);
}

// --- Aperçu ---

bool est_apercu(QDialog* d) { return d->windowTitle() == "Aperçu avant impression"; }

// Searches all descendants and compares the whole label, so the text passed must match the button
// exactly; nullptr means no such button.
QPushButton* bouton(QWidget* fenetre, const QString& texte)
{
    for (auto* b : fenetre->findChildren<QPushButton*>())
        if (b->text() == texte)
            return b;
    return nullptr;
}

QStringList pdf_temporaires()
{
    // Returns bare file names, not paths. An empty list after a preview means its temporary file
    // has been removed.
    return QDir(tests::dossier_tmp()).entryList({"tavustock_apercu_*.pdf"}, QDir::Files);
}

// Ce que l'aperçu montrait, relevé pendant qu'il était ouvert.
struct Releve {
    QString titre;
    QSize taille, maximum;
    // Stays empty when the first item of the bar is not a label.
    QString premiere_ligne;  // premier texte de la barre de zoom
    QString contenu;         // classe de la zone du document
    QStringList bas;         // ligne du bas : étiquette puis boutons
    QString style_information;
    bool ajuste = false, multipage = false, zoom_installe = false;
    int pages = 0;
    // Filled only when exactly one temporary PDF exists while the window is open; it stays empty
    // when the preview has no file or when the choice would be ambiguous.
    QString fichier;
    // Both stay false when no PDF view exists, which lets the text preview be told apart from a
    // PDF view that was destroyed.
    bool vue_detruite = false, document_detruit = false;
    // Starts true and is only combined with &=, so one destruction that finds the file already
    // gone makes it false for good.
    bool fichier_present_a_la_destruction = true;
};

// Must be called while the window is open. The slots connected below write into r when the view
// and document die, after this function has returned, so r has to outlive the preview. It returns
// void because the ASSERT macros need that to leave early.
void relever(QDialog* d, Releve& r)
{
    r.titre = d->windowTitle();
    r.taille = d->size();
    r.maximum = d->maximumSize();
    auto* disposition = qobject_cast<QVBoxLayout*>(d->layout());
    ASSERT_TRUE(disposition);
    // The window is read by position: zoom bar, document area, bottom row. An item added or moved
    // in the layout changes what each index below refers to.
    ASSERT_EQ(disposition->count(), 3);
    auto* barre = disposition->itemAt(0)->layout();
    ASSERT_TRUE(barre);
    if (auto* etiquette = qobject_cast<QLabel*>(barre->itemAt(0)->widget()))
        r.premiere_ligne = etiquette->text();
    QWidget* contenu = disposition->itemAt(1)->widget();
    ASSERT_TRUE(contenu);
    r.contenu = contenu->metaObject()->className();
    // The zoom object is found through a dynamic property of the document area, so the same check
    // works for a PDF view and for a text browser.
    r.zoom_installe = contenu->property("_zoom_apercu").value<QObject*>() != nullptr;
    auto* bas = disposition->itemAt(2)->layout();
    ASSERT_TRUE(bas);
    for (int i = 0; i < bas->count(); ++i) {
        QWidget* w = bas->itemAt(i)->widget();
        if (auto* e = qobject_cast<QLabel*>(w)) {
            r.bas << e->text();
            r.style_information = e->styleSheet();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            r.bas << b->text();
        }
    }
    const QStringList fichiers = pdf_temporaires();
    if (fichiers.size() == 1)
        r.fichier = QDir(tests::dossier_tmp()).filePath(fichiers[0]);
    // Toute vue PDF, placée ou non : elle doit disparaître avant le fichier.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* vue = qobject_cast<QPdfView*>(w)) {
            // Going through all widgets of the application, and not just the children of the
            // window, also finds a view that was created but never placed in the layout.
            r.ajuste = vue->zoomMode() == QPdfView::ZoomMode::FitInView;
            r.multipage = vue->pageMode() == QPdfView::PageMode::MultiPage;
            QPdfDocument* document = vue->document();
            if (document) {
                // A document that failed to load is counted as 0 pages instead of being asked for
                // its page count.
                r.pages = document->status() == QPdfDocument::Status::Ready ? document->pageCount() : 0;
                // The signal is emitted during destruction, the only moment that can show the
                // order: the file must still be there when the document goes. Deleting it first
                // would fail on Windows while the document holds it open.
                QObject::connect(document, &QObject::destroyed, [&r] {
                    r.document_detruit = true;
                    r.fichier_present_a_la_destruction &= QFileInfo::exists(r.fichier);
                });
            }
            QObject::connect(vue, &QObject::destroyed, [&r] {
                r.vue_detruite = true;
                r.fichier_present_a_la_destruction &= QFileInfo::exists(r.fichier);
            });
        }
}

// The order counts, since the lists are compared whole. The PDF preview and the text fallback must
// both show this same row.
const QStringList BAS_ATTENDU{
    "Aperçu indépendant de l'imprimante — vérifiez le document avant d'imprimer.",
    "Enregistrer en PDF", "Imprimer", "Fermer"};

TEST_F(PdfStock, ApercuPdfPuisFichierSupprimeQuelleQueSoitLaFermeture)
{
    // The button, the window's close request and the Escape key are three ways to leave a dialog;
    // the cleanup must not depend on which one is taken.
    const std::function<void(QDialog*)> fermetures[] = {
        [](QDialog* d) { bouton(d, "Fermer")->click(); },
        [](QDialog* d) { d->close(); },
        [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
    };
    for (const auto& fermer : fermetures) {
        Releve r;
        // The handler is registered before apercu is called, since that call does not return until
        // the window closes. The reading comes before the closing because the widgets are gone
        // afterwards.
        tests::quand_modal<QDialog>([&](QDialog* d) { relever(d, r); fermer(d); }, est_apercu);
        imp::apercu(nullptr, page_de(120));

        EXPECT_EQ(r.titre, "Aperçu avant impression");
        EXPECT_EQ(r.premiere_ligne, "Zoom :");
        EXPECT_EQ(r.contenu, "QPdfView");
        EXPECT_TRUE(r.zoom_installe);
        EXPECT_TRUE(r.ajuste);
        EXPECT_TRUE(r.multipage);
        // The 120 rows are there to force a second page, so that the multi-page mode has something
        // to show.
        EXPECT_GE(r.pages, 2);
        EXPECT_EQ(r.bas, BAS_ATTENDU);
        EXPECT_EQ(r.style_information, "color: #888;");
        // La largeur peut céder à la largeur minimale de la ligne du bas.
        const auto attendu = imp::_dimensions_fenetre(QGuiApplication::primaryScreen()->availableGeometry().size());
        // Only the height is compared with the computed size, for the reason given above about the
        // width.
        EXPECT_EQ(r.taille.height(), attendu.taille.height());
        EXPECT_EQ(r.maximum, attendu.maximum);
        EXPECT_FALSE(r.fichier.isEmpty());
        EXPECT_TRUE(r.vue_detruite);
        EXPECT_TRUE(r.document_detruit);
        EXPECT_TRUE(r.fichier_present_a_la_destruction);
        // Checked inside the loop, so a file left behind by one way of closing is not blamed on
        // the next, and each pass starts with no temporary PDF.
        EXPECT_TRUE(pdf_temporaires().isEmpty());
    }
}

TEST_F(PdfStock, ApercuTitreDonneParLAppelant)
{
    QString titre;
    // No est_apercu filter here: it accepts only the default title and would ignore this window.
    tests::quand_modal<QDialog>([&](QDialog* d) { titre = d->windowTitle(); d->accept(); });
    imp::apercu(nullptr, page_de(1), "État des pertes");
    EXPECT_EQ(titre, "État des pertes");
}

TEST_F(PdfStock, ApercuEnTexteQuandLeDossierTemporaireEstUnFichier)
{
    const QString fichier = chemin("pas_un_dossier");
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The single byte serves as a marker: a size of 1 at the end shows that the fallback neither
    // emptied nor replaced the file standing where the folder should be.
    f.write("x");
    f.close();
    qputenv("TMPDIR", fichier.toUtf8());
    Releve r;
    QString texte;
    tests::quand_modal<QDialog>([&](QDialog* d) {
        relever(d, r);
        if (auto* navigateur = d->findChild<QTextBrowser*>())
            texte = navigateur->toPlainText();
        bouton(d, "Fermer")->click();
    }, est_apercu);
    // The failure to create the PDF must not reach the caller: the preview still opens, with the
    // page as text and the same zoom bar and buttons.
    imp::apercu(nullptr, page_de(2));
    EXPECT_EQ(r.contenu, "QTextBrowser");
    EXPECT_TRUE(texte.contains("Inventaire valorisé"));
    EXPECT_EQ(r.premiere_ligne, "Zoom :");
    EXPECT_TRUE(r.zoom_installe);
    EXPECT_EQ(r.bas, BAS_ATTENDU);
    EXPECT_FALSE(r.vue_detruite);  // aucune vue PDF n'a été créée
    EXPECT_EQ(QFileInfo(fichier).size(), 1);
}

TEST_F(PdfStock, ApercuEnTexteQuandLePdfNeSeChargePas)
{
    // The name follows the pattern of pdf_temporaires, so relever finds this file and can watch
    // whether it is still present when the view is destroyed.
    const QString faux = chemin("tavustock_apercu_faux.pdf");
    QFile f(faux);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ceci n'est pas un PDF");
    f.close();
    Releve r;
    bool vue_placee = true;
    tests::quand_modal<QDialog>([&](QDialog* d) {
        relever(d, r);
        // Looks only inside the window, unlike the search in relever. Together they show that a
        // PDF view existed but was not put into the dialog.
        vue_placee = !d->findChildren<QPdfView*>().isEmpty();
        d->reject();
    }, est_apercu);
    // This call skips the creation step and takes an existing path, the only way to hand it a
    // broken file. It also takes charge of the file, which must be deleted when the preview
    // closes.
    imp::_montrer_apercu(nullptr, page_de(2), "Aperçu avant impression", faux);
    EXPECT_EQ(r.contenu, "QTextBrowser");
    EXPECT_EQ(r.bas, BAS_ATTENDU);
    EXPECT_FALSE(vue_placee);
    // La vue créée mais non placée est tout de même détruite, avant le fichier.
    EXPECT_TRUE(r.vue_detruite);
    EXPECT_TRUE(r.document_detruit);
    EXPECT_TRUE(r.fichier_present_a_la_destruction);
    EXPECT_FALSE(QFileInfo::exists(faux));
}

// Dans l'aperçu ouvert : clique « Enregistrer en PDF », répond `nom` (rien :
// annuler) au dialogue de fichier et relève la boîte qui suit.
struct Sauvegarde {
    QString legende, propose;
    QStringList filtres;
    // Both stay empty when no message box follows, which is how a cancelled save is recognised.
    QString titre_boite, texte_boite;
    bool apercu_toujours_ouvert = false;
};

Sauvegarde sauver(const QString& html, const std::optional<QString>& nom)
{
    Sauvegarde s;
    // Three modal windows open inside one another, and each handler is registered just before the
    // action that opens its window. Registered later, it would come too late, because click and
    // accept do not return while the next window is open.
    tests::quand_modal<QDialog>([&](QDialog* apercu) {
        tests::quand_modal<QFileDialog>([&](QFileDialog* dialogue) {
            s.legende = dialogue->windowTitle();
            // Only the file name is kept, as the folder proposed depends on where the test runs.
            s.propose = QFileInfo(dialogue->selectedFiles().value(0)).fileName();
            s.filtres = dialogue->nameFilters();
            if (!nom) {
                dialogue->reject();
                return;
            }
            // Boxes that carry the title of the file dialog are skipped: those are questions from
            // the dialog itself, such as Qt's overwrite prompt, and not the result announced by
            // the preview.
            tests::quand_modal<QMessageBox>([&](QMessageBox* boite) {
                s.titre_boite = boite->windowTitle();
                s.texte_boite = boite->text();
                boite->accept();
            }, [](QMessageBox* b) { return b->windowTitle() != "Enregistrer le document en PDF"; });
            dialogue->selectFile(*nom);
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // going through the base class still runs the file dialog's own version.
            static_cast<QDialog*>(dialogue)->accept();
        });
        bouton(apercu, "Enregistrer en PDF")->click();
        // Read after the click has returned, when the file dialog and message box are closed: the
        // preview must be the active modal window again, not closed by the save.
        s.apercu_toujours_ouvert = QApplication::activeModalWidget() == apercu && apercu->isVisible();
        apercu->accept();
    }, est_apercu);
    imp::apercu(nullptr, html);
    return s;
}

TEST_F(PdfStock, EnregistrerEnPdfA300PointsParPouce)
{
    const QString html = page_de(3);
    // The name is given without an extension; the document has to land in inventaire.pdf, and the
    // message has to show that completed path.
    const Sauvegarde s = sauver(html, chemin("inventaire"));
    EXPECT_EQ(s.legende, "Enregistrer le document en PDF");
    EXPECT_EQ(s.propose, "document.pdf");
    EXPECT_EQ(s.filtres, QStringList({"PDF (*.pdf)"}));
    EXPECT_EQ(s.titre_boite, "PDF enregistré");
    EXPECT_EQ(s.texte_boite, "Document enregistré :\n" + chemin("inventaire.pdf"));
    EXPECT_TRUE(s.apercu_toujours_ouvert);
    QPdfDocument document;
    ASSERT_EQ(document.load(chemin("inventaire.pdf")), QPdfDocument::Error::None);
    EXPECT_TRUE(texte_page(document, 0).contains("Inventairevalorisé"));
    // Même page, même résolution : même taille de fichier qu'un rendu à 300 points.
    imp::_ecrire_pdf(html, chemin("ref300.pdf"), 300);
    // The 150 reference proves that file size depends on resolution for this page. Without it,
    // equal sizes at 300 would show nothing about the resolution used.
    imp::_ecrire_pdf(html, chemin("ref150.pdf"), 150);
    EXPECT_EQ(QFileInfo(chemin("inventaire.pdf")).size(), QFileInfo(chemin("ref300.pdf")).size());
    EXPECT_NE(QFileInfo(chemin("ref150.pdf")).size(), QFileInfo(chemin("ref300.pdf")).size());
}

TEST_F(PdfStock, EnregistrerGardeUneExtensionPdfEnMajuscules)
{
    // The extension is recognised whatever its case, so X.PDF is kept as typed and does not become
    // X.PDF.pdf.
    const Sauvegarde s = sauver(page_de(1), chemin("X.PDF"));
    EXPECT_EQ(s.texte_boite, "Document enregistré :\n" + chemin("X.PDF"));
    EXPECT_TRUE(QFileInfo(chemin("X.PDF")).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(chemin("X.PDF.pdf")));
}

TEST_F(PdfStock, EnregistrerAnnuleOuImpossible)
{
    const Sauvegarde annule = sauver(page_de(1), std::nullopt);
    EXPECT_TRUE(annule.titre_boite.isEmpty());
    EXPECT_TRUE(annule.apercu_toujours_ouvert);

    // Un dossier occupe la place du fichier voulu.
    ASSERT_TRUE(QDir().mkpath(chemin("bloque.pdf")));
    // The name "bloque" is completed to bloque.pdf, which is the folder just created, so the
    // failure comes from the final path and not from the one typed.
    const Sauvegarde echec = sauver(page_de(1), chemin("bloque"));
    EXPECT_EQ(echec.titre_boite, "Échec du PDF");
    EXPECT_TRUE(echec.texte_boite.startsWith("Impossible de créer le PDF :\n")) << echec.texte_boite.toStdString();
    // Something must follow the fixed sentence: the cause of the failure. Its wording is left free
    // because it can vary with the system.
    EXPECT_GT(echec.texte_boite.size(), QString("Impossible de créer le PDF :\n").size());
    EXPECT_TRUE(echec.apercu_toujours_ouvert);
}

TEST_F(PdfStock, ImprimerAnnuleNeFaitRien)
{
    QString titre;
    bool toujours_ouvert = false;
    tests::quand_modal<QDialog>([&](QDialog* apercu) {
        tests::quand_modal<QPrintDialog>([&](QPrintDialog* d) {
            titre = d->windowTitle();
            d->reject();
        });
        bouton(apercu, "Imprimer")->click();
        // Cancelling the printer choice gives control back to the preview, which must still be
        // open for another attempt.
        toujours_ouvert = QApplication::activeModalWidget() == apercu;
        apercu->accept();
    }, est_apercu);
    imp::apercu(nullptr, page_de(1));
    EXPECT_EQ(titre, "Choisir l'imprimante");
    EXPECT_TRUE(toujours_ouvert);
}

TEST_F(PdfStock, ImpressionSurFichierSuitLOrientationChoisie)
{
    QPrinter imprimante(QPrinter::HighResolution);
    // In PDF format QPrinter writes to a file, so the printing path runs without a printer or a
    // dialog.
    imprimante.setOutputFormat(QPrinter::PdfFormat);
    imprimante.setOutputFileName(chemin("imprime.pdf"));
    imprimante.setPageSize(QPageSize(QPageSize::A4));
    imprimante.setPageOrientation(QPageLayout::Landscape);
    // The page layout is taken from the printer received and not forced to portrait: in landscape
    // the two A4 dimensions come back swapped, 841.9 by 595.3.
    imp::_imprimer_sur(nullptr, page_de(3), imprimante);
    QPdfDocument document;
    ASSERT_EQ(document.load(chemin("imprime.pdf")), QPdfDocument::Error::None);
    EXPECT_NEAR(document.pagePointSize(0).width(), 841.9, 1.0);
    EXPECT_NEAR(document.pagePointSize(0).height(), 595.3, 1.0);
    EXPECT_TRUE(texte_page(document, 0).contains("Inventairevalorisé"));
}

TEST_F(PdfStock, ImpressionRefuseeSignalee)
{
    ASSERT_TRUE(QDir().mkpath(chemin("occupe.pdf")));
    QPrinter imprimante(QPrinter::HighResolution);
    imprimante.setOutputFormat(QPrinter::PdfFormat);
    // The output path is a folder, so printing cannot start. This function reports it in a message
    // box, unlike _ecrire_pdf, which throws.
    imprimante.setOutputFileName(chemin("occupe.pdf"));
    QString titre, texte;
    tests::quand_modal<QMessageBox>([&](QMessageBox* b) {
        titre = b->windowTitle();
        texte = b->text();
        b->accept();
    });
    imp::_imprimer_sur(nullptr, page_de(1), imprimante);
    EXPECT_EQ(titre, "Impression impossible");
    // The start and end of the message are fixed, while the detail between them comes from the
    // failure and is not compared.
    EXPECT_TRUE(texte.startsWith("Windows a refusé l'impression.\n\nDétail : ")) << texte.toStdString();
    EXPECT_TRUE(texte.endsWith("\n\nVous pouvez utiliser « Enregistrer en PDF » puis imprimer le PDF "
                               "avec Windows ou Adobe Reader."));
}

}  // namespace

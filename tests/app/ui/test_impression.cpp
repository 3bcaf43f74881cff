// Aperçu avant impression de TavuClient : rendu PDF A4 relu avec QPdfDocument,
// dialogue, barre de masquage, enregistrement, impression et replis.
#include "app/ui/impression.h"
#include "app/ui/impression_interne.h"

#include "app/calculs.h"
#include "app/export.h"
#include "app/ui/zoom_apercu.h"
#include "commun/erreurs.h"
#include "support/donnees_test.h"
#include "support/modaux.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace imp = app::ui::impression;
namespace ex = app::export_;
using commun::Enregistrement;

namespace {

// --- Outils ---

// Texte d'un PDF sans aucun blanc : l'extraction coupe les mots au hasard et le
// titre est espacé lettre par lettre.
QString texte_pdf(const QString& chemin)
{
    // Returns a marker instead of failing when the file cannot be loaded, so a missing PDF shows
    // up in the message of the check that searches the text. Expected strings must be written
    // without blanks, such as "Netàpayer".
    QPdfDocument document(nullptr);
    if (document.load(chemin) != QPdfDocument::Error::None)
        return QStringLiteral("<illisible>");
    QString texte;
    for (int p = 0; p < document.pageCount(); ++p)
        texte += document.getAllText(p).text();
    return texte.remove(QRegularExpression("\\s"));
}

// -1 marks an unreadable file and cannot be confused with a real page count.
int pages_pdf(const QString& chemin)
{
    QPdfDocument document(nullptr);
    return document.load(chemin) == QPdfDocument::Error::None ? document.pageCount() : -1;
}

// Lists the previews still on disk by their name pattern. Tests use it both to count files while
// the dialog is open and to prove that closing it leaves none.
QStringList fichiers_apercu()
{
    return QDir(tests::dossier_tmp()).entryList({"tavu_apercu_*.pdf"}, QDir::Files);
}

QString seul_fichier_apercu()
{
    // With zero or several files the path is empty, and texte_pdf then returns its marker rather
    // than the text of an arbitrary file.
    const QStringList f = fichiers_apercu();
    return f.size() == 1 ? QDir(tests::dossier_tmp()).filePath(f[0]) : QString();
}

// Numbering starts at 0, so the last of 200 paragraphs reads "Paragraphe 199".
QString longue_page(int paragraphes)
{
    QString corps;
    for (int i = 0; i < paragraphes; ++i)
        corps += QString("<p>Paragraphe %1</p>").arg(i);
    return "<html><body>" + corps + "</body></html>";
}

const Enregistrement CLIENT{{"nom", "Ali"}, {"ville", QString::fromUtf8("Fès")}};
// The single amount of 600.0 is what the note spells out as "Six cents dirhams", which the PDF
// text test looks for.
const QList<Enregistrement> LIGNES{
    {{"numero_bl", "BL-1"}, {"date_operation", "2026-01-05"}, {"article", "Tube"}, {"metrage", 10.0},
     {"montant_livraison", 600.0}},
};

// The set holds the keys of the parts to hide, such as "prix". The rebuild callbacks pass the
// checked keys straight through to it.
QString bon(const QSet<QString>& masquer = {})
{
    return ex::html_bon_livraison(CLIENT, LIGNES, "Ferolan", "Pied", 20.0, QString::fromUtf8("Métrage"), QString(""),
                                  masquer);
}

// Un bon de `n` lignes.
QString bon_de_lignes(int n)
{
    QList<Enregistrement> lignes;
    for (int i = 1; i <= n; ++i)
        lignes.append({{"numero_bl", "BL-1"}, {"date_operation", "2026-01-05"},
                       {"article", QString("Article %1").arg(i)}, {"metrage", 2.5}, {"montant_livraison", 25.12}});
    return ex::html_bon_livraison(CLIENT, lignes, "Ferolan", "Pied", 20.0, QString::fromUtf8("Métrage"), QString(""),
                                  {});
}

// Copies the export module's own key and label pairs, so the tests exercise the options offered
// for a delivery note.
imp::OptionsMasquage options_bl()
{
    return imp::OptionsMasquage(ex::OPTIONS_MASQUAGE_BL.cbegin(), ex::OPTIONS_MASQUAGE_BL.cend());
}

// Searches all descendants for an exact caption and returns the first match, or null. Most callers
// dereference the result at once, so renaming a button in the dialog means updating the tests.
QPushButton* bouton(QWidget* fenetre, const QString& texte)
{
    for (auto* b : fenetre->findChildren<QPushButton*>())
        if (b->text() == texte)
            return b;
    return nullptr;
}

QCheckBox* case_a_cocher(QWidget* fenetre, const QString& texte)
{
    for (auto* c : fenetre->findChildren<QCheckBox*>())
        if (c->text() == texte)
            return c;
    return nullptr;
}

// A QMessageBox is also a QDialog, so it must be excluded or a message opened from the preview
// could be mistaken for it. The title test means that every preview opened here needs a title
// starting with "Aperçu".
bool est_apercu(QDialog* d)
{
    return !qobject_cast<QMessageBox*>(d) && d->windowTitle().startsWith(QString::fromUtf8("Aperçu"));
}

// Rend les points de substitution à leur état d'origine en fin de test.
class Apercu : public tests::TestAvecDonnees {
protected:
    // The replaceable functions are global to the process. Tests put in lambdas that capture their
    // own locals by reference, and these would dangle if they outlived the test.
    void SetUp() override
    {
        dialogue_imprimante_ = imp::_dialogue_imprimante;
        demander_fichier_ = imp::_demander_fichier_pdf;
        creer_vue_ = imp::_creer_vue_pdf;
    }
    // Runs even when a fatal assertion ends the test body early, so the original functions always
    // come back.
    void TearDown() override
    {
        imp::_dialogue_imprimante = dialogue_imprimante_;
        imp::_demander_fichier_pdf = demander_fichier_;
        imp::_creer_vue_pdf = creer_vue_;
    }
    QString chemin(const QString& nom) const { return QDir(tests::dossier_tmp()).filePath(nom); }

    // Ouvre l'aperçu, joue `action` dedans, puis le ferme par « Fermer ».
    void dans_l_apercu(const std::function<void(QDialog*)>& action, const QString& html = bon(),
                       const imp::Regenerer& regenerer = {}, const imp::OptionsMasquage& options = {})
    {
        // The action is registered first because imp::apercu returns only once its dialog has
        // closed. Everything a test wants to know must therefore be copied out while the action
        // runs.
        bool joue = false;
        tests::quand_modal<QDialog>(
            [&](QDialog* d) {
                // A fatal assertion inside the action returns from that lambda only, so the dialog
                // is still closed below and the test does not hang.
                action(d);
                joue = true;
                // If the button cannot be found, reject() still ends the modal loop.
                if (QPushButton* fermer = bouton(d, "Fermer"))
                    fermer->click();
                else
                    d->reject();
            },
            est_apercu);
        imp::apercu(nullptr, html, QString::fromUtf8("Aperçu avant impression"), regenerer, options);
        // Catches a preview that never opened; otherwise the checks made inside the action would
        // be skipped silently.
        EXPECT_TRUE(joue);
    }

private:
    // Returns false when the user cancels, and may reconfigure the printer before returning true.
    std::function<bool(QWidget*, QPrinter&)> dialogue_imprimante_;
    // An empty string stands for a cancelled choice.
    std::function<QString(QWidget*)> demander_fichier_;
    // May throw, in which case the preview falls back to rich text.
    std::function<QPdfView*(QPdfDocument*)> creer_vue_;
};

// --- Rendu ---

TEST_F(Apercu, FichiersTemporairesDistinctsEtComplets)
{
    // The same content twice must still give two names, so that two open previews cannot overwrite
    // each other.
    const QString a = imp::_creer_pdf_temporaire(bon());
    const QString b = imp::_creer_pdf_temporaire(bon());
    EXPECT_NE(a, b);
    for (const QString& f : {a, b}) {
        const QFileInfo info(f);
        EXPECT_EQ(info.absolutePath(), QDir(QDir::tempPath()).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith("tavu_apercu_")) << f.toStdString();
        EXPECT_TRUE(info.fileName().endsWith(".pdf"));
        QPdfDocument document(nullptr);
        ASSERT_EQ(document.load(f), QPdfDocument::Error::None);
        // A4 in points: 210 mm / 25.4 × 72 = 595.3 wide and 297 mm / 25.4 × 72 = 841.9 high. The
        // tolerance of 1 absorbs rounding.
        EXPECT_NEAR(document.pagePointSize(0).width(), 595.3, 1.0);
        EXPECT_NEAR(document.pagePointSize(0).height(), 841.9, 1.0);
    }
    EXPECT_EQ(fichiers_apercu().size(), 2);
}

TEST_F(Apercu, DossierTemporaireAbsentEstUneErreur)
{
    // On Unix, QDir::tempPath() reads TMPDIR. The folder named here is never created, so the PDF
    // has nowhere to go.
    const tests::VariableTemporaire tmp("TMPDIR", chemin("absent"));
    EXPECT_THROW(imp::_creer_pdf_temporaire(bon()), commun::ErreurFichier);
}

TEST_F(Apercu, LeBonSeLitDansLePdf)
{
    // Covers the title, accented text, a column heading, the total and the amount in words. The
    // accents also prove that the fonts map back to readable characters.
    const QString texte = texte_pdf(imp::_creer_pdf_temporaire(bon()));
    for (const char* attendu : {"BONDELIVRAISON", "LIVRÉÀ", "Désignation", "Netàpayer",
                                "Arrêtéleprésentbonàlasommede:Sixcentsdirhams"})
        EXPECT_TRUE(texte.contains(QString::fromUtf8(attendu))) << attendu << " dans " << texte.toStdString();
}

TEST_F(Apercu, UnePageLongueSeCoupeEnPagesA4)
{
    const QString html = longue_page(200);
    const QString temporaire = imp::_creer_pdf_temporaire(html);
    // At least two pages, without an exact count, because the break depends on the fonts
    // installed.
    EXPECT_GE(pages_pdf(temporaire), 2);
    imp::_enregistrer_pdf(html, chemin("long.pdf"));
    EXPECT_EQ(pages_pdf(chemin("long.pdf")), pages_pdf(temporaire));
    // Finding the last paragraph shows that the end of the text is not cut off.
    EXPECT_TRUE(texte_pdf(chemin("long.pdf")).contains("Paragraphe199"));
    // Le PDF enregistré est rendu à 300 points par pouce.
    imp::_ecrire_pdf(html, chemin("ref300.pdf"), 300);
    // Sizes are compared rather than bytes, since Qt writes the creation date into a PDF and two
    // runs need not be identical.
    EXPECT_EQ(QFileInfo(chemin("long.pdf")).size(), QFileInfo(chemin("ref300.pdf")).size());
}

// L'aperçu montre les pages mêmes du PDF enregistré : même coupure, page par page.
TEST_F(Apercu, LApercuALesPagesDuPdfEnregistre)
{
    const QString html = bon_de_lignes(45);
    const QString temporaire = imp::_creer_pdf_temporaire(html);
    imp::_enregistrer_pdf(html, chemin("bon45.pdf"));
    QPdfDocument apercu(nullptr), enregistre(nullptr);
    ASSERT_EQ(apercu.load(temporaire), QPdfDocument::Error::None);
    ASSERT_EQ(enregistre.load(chemin("bon45.pdf")), QPdfDocument::Error::None);
    // With a single page there would be no break to compare, so 45 lines must overflow the first
    // one.
    ASSERT_GE(enregistre.pageCount(), 2);
    // Fatal, because the loop uses the same page index in both documents.
    ASSERT_EQ(apercu.pageCount(), enregistre.pageCount());
    // The raw text is compared page by page, blanks included, so a line that moves across a page
    // break shows up.
    for (int p = 0; p < enregistre.pageCount(); ++p)
        EXPECT_EQ(apercu.getAllText(p).text(), enregistre.getAllText(p).text()) << "page " << p + 1;
}

TEST(NomDuPdf, TitreDuDocumentEtJourSansCaracteresInterdits)
{
    // The day is passed in, which keeps the expected names fixed.
    const QDate jour(2026, 1, 5);
    struct Cas {
        const char *titre, *nom;
    };
    // Each forbidden character becomes one underscore: in the third case the colon, the slash,
    // both quotes and the question mark give "_A__" at the end. Outer spaces and a final full stop
    // are dropped, and an empty title becomes "document".
    const QList<Cas> cas{
        {"Bon de livraison", "Bon de livraison 2026-01-05.pdf"},
        {"Opérations du jour", "Opérations du jour 2026-01-05.pdf"},
        {"Relevé : Dupont/Fils \"A\"?", "Relevé _ Dupont_Fils _A__ 2026-01-05.pdf"},
        {"  Facture.  ", "Facture 2026-01-05.pdf"},
        {"", "document 2026-01-05.pdf"},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(imp::_nom_fichier_pdf(QString::fromUtf8(c.titre), jour), QString::fromUtf8(c.nom)) << c.titre;
}

TEST(ApercuTaille, SelonLEcranPrincipal)
{
    // Size is the available area less 40 by 80, capped at 1100 by 820; the maximum is the area
    // less 20 each way. For 1366 by 728 that gives a height of 728 - 80 = 648 and a maximum of
    // 1346 by 708. In the last case both heights are held at 620.
    const struct {
        QSize disponible, taille, maximum;
    } cas[] = {
        {{1920, 1040}, {1100, 820}, {1900, 1020}},
        {{1366, 728}, {1100, 648}, {1346, 708}},
        {{800, 560}, {760, 620}, {780, 620}},
    };
    for (const auto& c : cas) {
        const auto d = imp::_dimensions_fenetre(c.disponible);
        EXPECT_EQ(d.taille, c.taille) << c.disponible.width();
        EXPECT_EQ(d.maximum, c.maximum) << c.disponible.width();
    }
    // Without a screen there is a fixed size and no maximum at all, which the empty optional
    // expresses.
    const auto sans_ecran = imp::_dimensions_fenetre(std::nullopt);
    EXPECT_EQ(sans_ecran.taille, QSize(1000, 760));
    EXPECT_FALSE(sans_ecran.maximum);
}

// --- Dialogue ---

// Lignes de la disposition du dialogue, de haut en bas, par genre.
QStringList lignes_du_dialogue(QDialog* d)
{
    QStringList genres;
    // The tests describe the dialog by its rows, so any other kind of main layout yields a message
    // in place of the list.
    auto* disposition = qobject_cast<QVBoxLayout*>(d->layout());
    if (!disposition)
        return {"pas de disposition verticale"};
    for (int i = 0; i < disposition->count(); ++i) {
        QLayoutItem* item = disposition->itemAt(i);
        // The class name is that of the actual object: "QFrame" is the masking bar, and the view
        // shows up as "QPdfView" or "QTextBrowser" depending on the fallback in use.
        if (QWidget* w = item->widget())
            genres << w->metaObject()->className();
        else if (QLayout* l = item->layout()) {
            // The zoom row is recognised by its first label; other nested layouts are reported as
            // "ligne". Bare spacers are neither widget nor layout and are left out.
            auto* premier = l->count() ? qobject_cast<QLabel*>(l->itemAt(0)->widget()) : nullptr;
            genres << (premier && premier->text() == "Zoom :" ? "zoom" : "ligne");
        }
    }
    return genres;
}

QStringList textes_du_bas(QDialog* d)
{
    QStringList textes;
    // The buttons are expected in the last row. If that item is not a layout, the pointer is null
    // and the loop below yields an empty list.
    QLayout* bas = d->layout()->itemAt(d->layout()->count() - 1)->layout();
    for (int i = 0; bas && i < bas->count(); ++i) {
        // A stretch has no widget. Both casts then give null and the last branch records it as
        // "<espace>".
        QWidget* w = bas->itemAt(i)->widget();
        if (auto* e = qobject_cast<QLabel*>(w))
            textes << e->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            textes << b->text();
        else if (!w)
            textes << "<espace>";
    }
    return textes;
}

const QStringList BAS_COMPLET{
    QString::fromUtf8("Aperçu indépendant de l'imprimante — vous pouvez vérifier le document avant d'imprimer."),
    "Enregistrer en PDF", "Imprimer", "Fermer"};

TEST_F(Apercu, DialogueCompletSansBarreDeMasquage)
{
    const imp::Regenerer regenerer = [](const QSet<QString>&) { return bon(); };
    // The masking bar needs both a rebuild function and options. The three cases lack one or both,
    // and the dialog must look the same in each.
    const struct {
        const char* cas;
        imp::Regenerer regenerer;
        imp::OptionsMasquage options;
    } cas[] = {{"rien", {}, {}}, {"sans options", regenerer, {}}, {"sans regenerer", {}, options_bl()}};
    for (const auto& c : cas) {
        QString titre, zoom, style;
        QStringList lignes, bas;
        bool ajuste = false, multipage = false;
        int pages = 0;
        // Results go into variables declared outside, since the dialog and its document are not to
        // be relied on once the preview has returned.
        tests::quand_modal<QDialog>(
            [&](QDialog* d) {
                titre = d->windowTitle();
                lignes = lignes_du_dialogue(d);
                bas = textes_du_bas(d);
                if (auto* vue = d->findChild<QPdfView*>()) {
                    ajuste = vue->zoomMode() == QPdfView::ZoomMode::FitInView;
                    multipage = vue->pageMode() == QPdfView::PageMode::MultiPage;
                    pages = vue->document() ? vue->document()->pageCount() : 0;
                    // The zoom controller is reachable only through a dynamic property of the
                    // view, stored as a plain QObject pointer; the cast gives null if it is
                    // something else.
                    auto* z = qobject_cast<app::ui::zoom_apercu::Zoom*>(vue->property("_zoom_apercu").value<QObject*>());
                    zoom = z ? z->etiquette->text() : QString();
                }
                if (auto* e = d->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
                    e && d->findChildren<QLabel*>().size())
                    for (auto* l : d->findChildren<QLabel*>())
                        if (l->text().startsWith(QString::fromUtf8("Aperçu indépendant")))
                            style = l->styleSheet();
                EXPECT_TRUE(d->findChildren<QCheckBox*>().isEmpty()) << c.cas;
                bouton(d, "Fermer")->click();
            },
            est_apercu);
        imp::apercu(nullptr, bon(), QString::fromUtf8("Aperçu du BL"), c.regenerer, c.options);
        EXPECT_EQ(titre, QString::fromUtf8("Aperçu du BL")) << c.cas;
        EXPECT_EQ(lignes, (QStringList{"zoom", "QPdfView", "ligne"})) << c.cas;
        EXPECT_EQ(bas, BAS_COMPLET) << c.cas;
        EXPECT_EQ(style, "color: #666;");
        EXPECT_TRUE(ajuste);
        EXPECT_TRUE(multipage);
        EXPECT_EQ(pages, 1);
        // "Page" is the zoom label that goes with the fit-in-view mode.
        EXPECT_EQ(zoom, "Page");
        // Checked after closing, when the temporary PDF must be gone.
        EXPECT_TRUE(fichiers_apercu().isEmpty()) << c.cas;
    }
}

// Sur un écran de 800 px, le dialogue du bon, avec sa barre de masquage, ne
// dépasse ni son maximum ni l'écran : la barre défile, le texte du bas passe
// à la ligne.
TEST_F(Apercu, BarreDeMasquageSansDepasserLeMaximum)
{
    const imp::Regenerer regenerer = [](const QSet<QString>& coches) { return bon(coches); };
    int largeur = 0, maximum = 0, minimum = 0, ecran = 0;
    tests::quand_modal<QDialog>(
        [&](QDialog* d) {
            // Lets pending layout and resize events run, so that the measured width is the settled
            // one.
            QCoreApplication::processEvents();
            largeur = d->width();
            maximum = d->maximumWidth();
            // A minimum above the maximum would mean that the content cannot shrink enough to
            // respect the limit.
            minimum = d->minimumSizeHint().width();
            ecran = QGuiApplication::primaryScreen()->availableGeometry().width();
            bouton(d, "Fermer")->click();
        },
        est_apercu);
    imp::apercu(nullptr, bon(), QString::fromUtf8("Aperçu du BL"), regenerer, options_bl());
    // All four values start at 0, so without this check the comparisons would also pass if the
    // dialog had never been measured.
    ASSERT_GT(maximum, 0);
    EXPECT_LE(largeur, maximum);
    EXPECT_LE(largeur, ecran);
    EXPECT_LE(minimum, maximum);
}

TEST_F(Apercu, MasquageReconstruitEtNeLaisseQueLeFichierCourant)
{
    // Records the key set received at each rebuild, which shows both the number of calls and their
    // content.
    QList<QSet<QString>> recus;
    const imp::Regenerer regenerer = [&](const QSet<QString>& coches) {
        recus.append(coches);
        return bon(coches);
    };
    QStringList lignes, libelles;
    QList<int> fichiers;
    QList<bool> avec_net;
    QString zoom_apres;
    double facteur_apres = 0;
    dans_l_apercu(
        [&](QDialog* d) {
            lignes = lignes_du_dialogue(d);
            for (auto* c : d->findChildren<QCheckBox*>())
                libelles << c->text();
            auto* vue = d->findChild<QPdfView*>();
            auto* z = qobject_cast<app::ui::zoom_apercu::Zoom*>(vue->property("_zoom_apercu").value<QObject*>());
            z->zoomer();  // le zoom choisi survit aux reconstructions
            // Looks at the disk straight after the click, without running the event loop: the
            // rebuild must be finished when click() returns, and the previous file already
            // deleted.
            const auto apres_coche = [&] {
                fichiers << fichiers_apercu().size();
                avec_net << texte_pdf(seul_fichier_apercu()).contains(QString::fromUtf8("Netàpayer"));
            };
            case_a_cocher(d, "Prix et montants")->click();
            apres_coche();
            case_a_cocher(d, "TVA")->click();
            apres_coche();
            case_a_cocher(d, "Prix et montants")->click();
            apres_coche();
            zoom_apres = z->etiquette->text();
            facteur_apres = vue->zoomFactor();
        },
        bon(), regenerer, options_bl());
    EXPECT_EQ(lignes, (QStringList{"zoom", "QFrame", "QPdfView", "ligne"}));
    EXPECT_EQ(libelles, (QStringList{"Prix et montants", "TVA", "Logo", QString::fromUtf8("Nom de l'entreprise"),
                                     "Pied de page"}));
    // Checking prices gives {prix}, checking TVA adds to it, and unchecking prices leaves {tva}.
    EXPECT_EQ(recus, (QList<QSet<QString>>{{"prix"}, {"prix", "tva"}, {"tva"}}));
    EXPECT_EQ(fichiers, (QList<int>{1, 1, 1}));
    // The net total follows the price key alone: hidden for the first two rebuilds, back for the
    // third although TVA is still masked.
    EXPECT_EQ(avec_net, (QList<bool>{false, false, true}));
    // One zoom step taken from the fitted page gives 110 %, and three document changes must leave
    // it there.
    EXPECT_EQ(zoom_apres, "110 %");
    EXPECT_DOUBLE_EQ(facteur_apres, 1.1);
    EXPECT_TRUE(fichiers_apercu().isEmpty());
}

TEST_F(Apercu, DeuxOptionsDeMemeClePartagentLaCoche)
{
    QList<QSet<QString>> recus;
    const imp::Regenerer regenerer = [&](const QSet<QString>& coches) {
        recus.append(coches);
        return bon(coches);
    };
    dans_l_apercu(
        [&](QDialog* d) {
            case_a_cocher(d, "A")->click();
            case_a_cocher(d, "B")->click();
            case_a_cocher(d, "A")->click();  // B reste cochée, la clé part quand même
        },
        bon(), regenerer, {{"prix", "A"}, {"prix", "B"}});
    // The boxes share one key. A adds it, B adds it again without changing the set but still
    // triggers a rebuild, and unchecking A removes it.
    EXPECT_EQ(recus, (QList<QSet<QString>>{{"prix"}, {"prix"}, {}}));
}

TEST_F(Apercu, EnregistrerEnPdfLaPageCourante)
{
    const imp::Regenerer regenerer = [](const QSet<QString>& coches) { return bon(coches); };
    // A missing extension is added, whereas an existing one is recognised whatever its case and
    // left as typed.
    const struct {
        QString tape, ecrit;
    } cas[] = {{chemin("x"), chemin("x.pdf")}, {chemin("X.PDF"), chemin("X.PDF")}};
    for (const auto& c : cas) {
        imp::_demander_fichier_pdf = [&](QWidget*) { return c.tape; };
        QString titre, texte;
        bool toujours_ouvert = false;
        dans_l_apercu(
            [&](QDialog* d) {
                case_a_cocher(d, "Prix et montants")->click();
                // The answer to the message box is registered before the click, because the click
                // does not return until the box is closed.
                tests::quand_modal<QMessageBox>([&](QMessageBox* b) {
                    titre = b->windowTitle();
                    texte = b->text();
                    EXPECT_EQ(b->icon(), QMessageBox::Information);
                    b->accept();
                });
                bouton(d, "Enregistrer en PDF")->click();
                // Saving must not close the preview.
                toujours_ouvert = d->isVisible();
            },
            bon(), regenerer, options_bl());
        EXPECT_EQ(titre, QString::fromUtf8("PDF enregistré"));
        // The message names the file as written, with the added extension, not as typed.
        EXPECT_EQ(texte, QString::fromUtf8("Document enregistré :\n") + c.ecrit);
        EXPECT_TRUE(toujours_ouvert);
        const QString contenu = texte_pdf(c.ecrit);
        EXPECT_TRUE(contenu.contains("BONDELIVRAISON")) << contenu.toStdString();
        EXPECT_FALSE(contenu.contains(QString::fromUtf8("Netàpayer")));  // la page reconstruite
    }
    EXPECT_FALSE(QFileInfo::exists(chemin("X.PDF.pdf")));
}

TEST_F(Apercu, EnregistrerAnnuleOuImpossible)
{
    imp::_demander_fichier_pdf = [](QWidget*) { return QString(); };
    int boites = 0;
    dans_l_apercu([&](QDialog* d) {
        bouton(d, "Enregistrer en PDF")->click();
        // After a cancelled choice the dialog must have no message box among its children.
        boites = d->findChildren<QMessageBox*>().size();
    });
    EXPECT_EQ(boites, 0);

    // The parent folder does not exist, so the file cannot be opened for writing.
    const QString bloque = chemin("absent/doc.pdf");
    imp::_demander_fichier_pdf = [&](QWidget*) { return bloque; };
    QString titre, texte;
    bool toujours_ouvert = false;
    dans_l_apercu([&](QDialog* d) {
        tests::quand_modal<QMessageBox>([&](QMessageBox* b) {
            titre = b->windowTitle();
            texte = b->text();
            EXPECT_EQ(b->icon(), QMessageBox::Critical);
            b->accept();
        });
        bouton(d, "Enregistrer en PDF")->click();
        // Being the active modal widget again shows that the error box has gone and that the
        // preview accepts input.
        toujours_ouvert = d->isVisible() && QApplication::activeModalWidget() == d;
    });
    EXPECT_EQ(titre, QString::fromUtf8("Échec du PDF"));
    EXPECT_TRUE(texte.startsWith(QString::fromUtf8("Impossible de créer le PDF :\n"))) << texte.toStdString();
    EXPECT_TRUE(texte.contains("absent")) << texte.toStdString();
    EXPECT_TRUE(toujours_ouvert);
    EXPECT_FALSE(QFileInfo::exists(bloque));
}

// Uses the default file function instead of a substitute, so a real QFileDialog opens on top of
// the preview.
TEST_F(Apercu, LeVraiDialogueDeFichierProposeLeTitreEtLeJour)
{
    QString legende, propose;
    QStringList filtres;
    dans_l_apercu([&](QDialog* d) {
        tests::quand_modal<QFileDialog>([&](QFileDialog* f) {
            legende = f->windowTitle();
            // value(0) gives an empty string when nothing is proposed, instead of reading past the
            // list. Only the name is kept, since the starting folder is not under test.
            propose = QFileInfo(f->selectedFiles().value(0)).fileName();
            filtres = f->nameFilters();
            f->reject();
        });
        bouton(d, "Enregistrer en PDF")->click();
    });
    EXPECT_EQ(legende, "Enregistrer le document en PDF");
    // Le titre de l'aperçu et le jour.
    EXPECT_EQ(propose, "Aperçu avant impression " + QDate::currentDate().toString(Qt::ISODate) + ".pdf");
    EXPECT_EQ(filtres, QStringList{"PDF (*.pdf)"});
}

TEST_F(Apercu, ImprimerAnnuleOuSurFichier)
{
    int demandes = 0;
    // Counting the calls proves that the printer dialog was offered before being cancelled.
    imp::_dialogue_imprimante = [&](QWidget*, QPrinter&) {
        ++demandes;
        return false;
    };
    int boites = 0;
    dans_l_apercu([&](QDialog* d) {
        bouton(d, "Imprimer")->click();
        boites = d->findChildren<QMessageBox*>().size();
    });
    EXPECT_EQ(demandes, 1);
    EXPECT_EQ(boites, 0);

    const QString sortie = chemin("imprime.pdf");
    QWidget* parent_recu = nullptr;
    // Starts at a different format, so A4 can only have come from the printer handed over.
    QPageSize::PageSizeId papier = QPageSize::Letter;
    // The paper must already be set when the printer dialog opens. Redirecting the printer to a
    // PDF file then makes the printed page readable by the test without any device.
    imp::_dialogue_imprimante = [&](QWidget* parent, QPrinter& imprimante) {
        parent_recu = parent;
        papier = imprimante.pageLayout().pageSize().id();
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(sortie);
        return true;
    };
    const imp::Regenerer regenerer = [](const QSet<QString>& coches) { return bon(coches); };
    QWidget* apercu = nullptr;
    dans_l_apercu(
        [&](QDialog* d) {
            apercu = d;
            case_a_cocher(d, "Prix et montants")->click();
            bouton(d, "Imprimer")->click();
        },
        bon(), regenerer, options_bl());
    // Only the two addresses are compared; neither pointer is dereferenced after the preview has
    // closed.
    EXPECT_EQ(parent_recu, apercu);
    EXPECT_EQ(papier, QPageSize::A4);
    const QString texte = texte_pdf(sortie);
    EXPECT_TRUE(texte.contains("BONDELIVRAISON")) << texte.toStdString();
    // The price box was checked before printing, so the output must be the rebuilt page and not
    // the original one.
    EXPECT_FALSE(texte.contains(QString::fromUtf8("Netàpayer")));
}

TEST_F(Apercu, ImpressionImpossibleSignaleeEtApercuUtilisable)
{
    // A folder occupies the output path, which makes opening the file fail and forces a printing
    // error.
    ASSERT_TRUE(QDir().mkpath(chemin("occupe.pdf")));
    imp::_dialogue_imprimante = [&](QWidget*, QPrinter& imprimante) {
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(chemin("occupe.pdf"));
        return true;
    };
    QString titre, texte;
    bool utilisable = false;
    dans_l_apercu([&](QDialog* d) {
        tests::quand_modal<QMessageBox>([&](QMessageBox* b) {
            titre = b->windowTitle();
            texte = b->text();
            EXPECT_EQ(b->icon(), QMessageBox::Warning);
            b->accept();
        });
        bouton(d, "Imprimer")->click();
        // After the warning the preview must be in front again with saving enabled, since the
        // message sends the user to that button.
        utilisable = QApplication::activeModalWidget() == d && bouton(d, "Enregistrer en PDF")->isEnabled();
    });
    EXPECT_EQ(titre, "Impression impossible");
    const QStringList paragraphes = texte.split("\n\n");
    // Fatal, because the paragraphs are then read by index.
    ASSERT_EQ(paragraphes.size(), 3) << texte.toStdString();
    EXPECT_EQ(paragraphes[0], QString::fromUtf8("Windows a refusé l'impression."));
    EXPECT_TRUE(paragraphes[1].startsWith(QString::fromUtf8("Détail : ")));
    // Something must follow the prefix, so the reason for the failure is never blank.
    EXPECT_GT(paragraphes[1].size(), QString::fromUtf8("Détail : ").size());
    EXPECT_EQ(paragraphes[2], QString::fromUtf8(
        "Vous pouvez utiliser « Enregistrer en PDF » puis imprimer le PDF avec Windows/Adobe Reader. "
        "Si Windows affiche le code 0x80004005, le problème vient de la configuration du pilote/imprimante, "
        "pas du document."));
    EXPECT_TRUE(utilisable);
}

// --- Replis ---

TEST_F(Apercu, SansDossierTemporaireLeTexteEnrichi)
{
    // The PDF cannot be written, as in the missing folder test, but here the preview must open all
    // the same, showing the HTML in a text browser.
    const tests::VariableTemporaire tmp("TMPDIR", chemin("absent"));
    QList<QSet<QString>> recus;
    const imp::Regenerer regenerer = [&](const QSet<QString>& coches) {
        recus.append(coches);
        return bon(coches);
    };
    QStringList lignes, bas;
    QString avant, apres, zoom;
    dans_l_apercu(
        [&](QDialog* d) {
            lignes = lignes_du_dialogue(d);
            bas = textes_du_bas(d);
            auto* navigateur = d->findChild<QTextBrowser*>();
            ASSERT_TRUE(navigateur) << lignes.join(",").toStdString() << " " << QDir::tempPath().toStdString();
            avant = navigateur->toPlainText();
            // The zoom controller hangs on the browser under the same property, but starts at 100
            // % as there is no page to fit.
            zoom = qobject_cast<app::ui::zoom_apercu::Zoom*>(navigateur->property("_zoom_apercu").value<QObject*>())
                       ->etiquette->text();
            case_a_cocher(d, "Prix et montants")->click();
            // Read through the same pointer: the rebuild replaces the content and keeps the
            // widget.
            apres = navigateur->toPlainText();
            EXPECT_TRUE(navigateur->openExternalLinks());
        },
        bon(), regenerer, options_bl());
    EXPECT_EQ(lignes, (QStringList{"zoom", "QFrame", "QTextBrowser", "ligne"}));
    // Without a temporary PDF, the explanatory label and the save button are absent, and a stretch
    // takes their place.
    EXPECT_EQ(bas, (QStringList{"<espace>", "Imprimer", "Fermer"}));
    EXPECT_EQ(zoom, "100 %");
    EXPECT_TRUE(avant.contains(QString::fromUtf8("Net à payer")));
    EXPECT_FALSE(apres.contains(QString::fromUtf8("Net à payer")));
    EXPECT_TRUE(apres.contains("BON DE LIVRAISON"));
    // A single call: the first page comes from the HTML passed in, not from the rebuild function.
    EXPECT_EQ(recus, (QList<QSet<QString>>{{"prix"}}));
}

TEST_F(Apercu, SansVuePdfLeTexteEnrichiDansLeDialogueComplet)
{
    // The return type must be written out: a lambda that only throws would be deduced as void and
    // would not fit the function type.
    imp::_creer_vue_pdf = [](QPdfDocument*) -> QPdfView* { throw commun::Erreur("modules PDF absents"); };
    imp::_demander_fichier_pdf = [&](QWidget*) { return chemin("sans_vue"); };
    const imp::Regenerer regenerer = [](const QSet<QString>& coches) { return bon(coches); };
    QStringList lignes, bas;
    QString apres;
    dans_l_apercu(
        [&](QDialog* d) {
            lignes = lignes_du_dialogue(d);
            bas = textes_du_bas(d);
            case_a_cocher(d, "Prix et montants")->click();
            apres = d->findChild<QTextBrowser*>()->toPlainText();
            // Unlike the fallback without a temporary folder, this browser does not open external
            // links.
            EXPECT_FALSE(d->findChild<QTextBrowser*>()->openExternalLinks());
            tests::quand_modal<QMessageBox>([](QMessageBox* b) { b->accept(); });
            bouton(d, "Enregistrer en PDF")->click();
        },
        bon(), regenerer, options_bl());
    EXPECT_EQ(lignes, (QStringList{"zoom", "QFrame", "QTextBrowser", "ligne"}));
    // The temporary PDF was created here and only the view failed, so saving remains available
    // with the usual label.
    EXPECT_EQ(bas, BAS_COMPLET);
    EXPECT_FALSE(apres.contains(QString::fromUtf8("Net à payer")));
    EXPECT_TRUE(texte_pdf(chemin("sans_vue.pdf")).contains("BONDELIVRAISON"));
    EXPECT_TRUE(fichiers_apercu().isEmpty());  // le premier fichier est tout de même supprimé
}

TEST_F(Apercu, UneErreurDeReconstructionEstSignaleeSansToucherLaPage)
{
    const QString journal = QDir(donnees_client()).filePath("erreurs.log");
    QList<QSet<QString>> recus;
    // The first rebuild fails and the later ones succeed, which allows the state left by the
    // failure to be checked in the same dialog.
    const imp::Regenerer regenerer = [&](const QSet<QString>& coches) -> QString {
        recus.append(coches);
        if (recus.size() == 1)
            throw commun::Erreur("page impossible");
        return bon(coches);
    };
    const QString sortie = chemin("apres_erreur.pdf");
    imp::_demander_fichier_pdf = [&](QWidget*) { return sortie; };
    dans_l_apercu(
        [&](QDialog* d) {
            case_a_cocher(d, "Prix et montants")->click();  // lève : signalé, page inchangée
            tests::quand_modal<QMessageBox>([](QMessageBox* b) { b->accept(); });
            // Saves between the failed rebuild and the next good one, so the file holds the page
            // that was current just after the error.
            bouton(d, "Enregistrer en PDF")->click();
            case_a_cocher(d, "TVA")->click();
        },
        bon(), regenerer, options_bl());
    // Rebuild errors are expected in the client's log, which is read once the preview has closed.
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("page impossible"));
    EXPECT_TRUE(texte_pdf(sortie).contains(QString::fromUtf8("Netàpayer")));  // la page d'origine
    EXPECT_EQ(recus, (QList<QSet<QString>>{{"prix"}, {"prix", "tva"}}));  // la clé est restée cochée
    EXPECT_TRUE(fichiers_apercu().isEmpty());
}

// Vrai quand l'image montre la couleur du bandeau de titre.
bool montre_le_bandeau(const QImage& image)
{
    // Reads one pixel in four, enough for a band of solid colour, and stops at the first match.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            // Each channel may differ by up to 23 from (11, 95, 120), which tolerates smoothing:
            // (30, 110, 140) matches, while white does not.
            if (qAbs(qRed(p) - 0x0b) < 24 && qAbs(qGreen(p) - 0x5f) < 24 && qAbs(qBlue(p) - 0x78) < 24)
                return true;
        }
    return false;
}

TEST_F(Apercu, CaptureDeLApercuDUnBon)
{
    QImage image;
    dans_l_apercu(
        [&](QDialog* d) {
            d->resize(900, 700);
            // La vue PDF dessine ses pages en arrière-plan.
            const QDeadlineTimer limite(5000);
            // At least one picture is taken. qWait runs the event loop so that the rendered pages
            // can arrive, and the 5000 ms limit turns a page that never appears into a failed
            // check instead of an endless wait.
            do {
                QTest::qWait(50);
                image = d->grab().toImage();
            } while (!montre_le_bandeau(image) && !limite.hasExpired());
        },
        bon(), [](const QSet<QString>& c) { return bon(c); }, options_bl());
    EXPECT_TRUE(montre_le_bandeau(image));
    // The picture is kept only on request: an unset variable reads as an empty string and nothing
    // is written.
    if (const QString capture = qEnvironmentVariable("TAVU_CAPTURE_APERCU"); !capture.isEmpty())
        image.save(capture);
}

}  // namespace

namespace {

TEST_F(Apercu, ReleveEtGrandTableauEnPdf)
{
    // One delivery of 100 and a closing balance are enough to bring out both the title and the
    // closing line of the statement.
    app::calculs::FicheClient fiche;
    fiche.lignes.append({{{"type_operation", "Livraison"}, {"date_operation", "2026-01-05"}}, 100.0, 100.0});
    fiche.cloture = {100.0, 100.0};
    const QString releve =
        texte_pdf(imp::_creer_pdf_temporaire(ex::html_releve({{"nom", "Alpha"}}, fiche, "", "2026-01-01")));
    EXPECT_TRUE(releve.contains(QString::fromUtf8("Relevédecompte"))) << releve.toStdString();
    EXPECT_TRUE(releve.contains(QString::fromUtf8("Soldeàlaclôture")));

    QList<QList<commun::Valeur>> lignes;
    // 120 rows do not fit on one A4 page, so the table has to continue on a second. The cells mix
    // text and whole numbers.
    for (int i = 0; i < 120; ++i)
        lignes.append({QStringLiteral("Client %1").arg(i), qint64(i)});
    EXPECT_GE(pages_pdf(imp::_creer_pdf_temporaire(ex::html_tableau("Liste", {"Nom", "N"}, lignes))), 2);
}

// Fin d'un aperçu : vue, document et fichier partent sur-le-champ, sans qu'un
// événement en attente (une minuterie, une fin de synchronisation) ne s'exécute
// pendant le nettoyage.
TEST(LibererApercu, ToutPartSansTourDeBoucle)
{
    const QString fichier = imp::_creer_pdf_temporaire(QStringLiteral("<p>Bon</p>"));
    // A QPointer turns null when its object is destroyed, which lets the test observe the deletion
    // without touching freed memory.
    QPointer<QPdfDocument> document = new QPdfDocument(nullptr);
    ASSERT_EQ(document->load(fichier), QPdfDocument::Error::None);
    QPointer<QPdfView> vue = new QPdfView(nullptr);
    vue->setDocument(document);
    bool appele = false;
    // The queued call can run only if something turns the event loop, so it detects any turn made
    // during the clean-up.
    QMetaObject::invokeMethod(qApp, [&appele] { appele = true; }, Qt::QueuedConnection);

    imp::_liberer_apercu(vue, document, fichier);
    EXPECT_FALSE(appele);
    // The objects must be gone already; deleteLater() would leave them alive until the loop runs
    // again.
    EXPECT_TRUE(vue.isNull());
    EXPECT_TRUE(document.isNull());
    EXPECT_FALSE(QFile::exists(fichier));
    // Running the loop now proves that the call really was waiting, without which the earlier
    // check would mean nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(appele);

    // Rien à libérer : sans effet.
    imp::_liberer_apercu(vue, document, QString());
}

}  // namespace

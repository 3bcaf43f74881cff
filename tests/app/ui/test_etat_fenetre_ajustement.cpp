// Fenêtres gardées dans leur écran, relevé des écrans, filtre d'ouverture et
// recalage de toutes les fenêtres (écran hors écran par défaut, 800 × 800).
#include "app/ui/etat_fenetre.h"
#include "app/ui/etat_fenetre_interne.h"

#include "support/compteurs_qt.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ef = app::ui::etat_fenetre;
using tests::CompteurEvenements;
using tests::StyleCompteur;

namespace {

// Dialogue qui compte ses showEvent : l'événement lui parvient toujours
class DialogueCompte : public QDialog {
public:
    // Read as 1 after the first show and 2 after the second, which proves that the installed
    // filter does not swallow the event.
    int montres = 0;

protected:
    void showEvent(QShowEvent *e) override
    {
        ++montres;
        QDialog::showEvent(e);
    }
};

// Goes through the widget's own screen, so the zone stays the right one on several screens. The
// result is in global coordinates, like frameGeometry(), and the two can be compared directly.
QRect disponible(QWidget *w) { return w->screen()->availableGeometry(); }

} // namespace

// --- Débordement d'une fenêtre plein écran ou agrandie ---

TEST(TropGrande, SelonLEtatEtLaZoneDeReference)
{
    // Both rectangles share their width and differ by 40 pixels in height, so a height of 760
    // tells which one was used: it exceeds 728 + 16 = 744 but not 768 + 16 = 784.
    const QRect ecran(0, 0, 1366, 768);
    const QRect dispo(0, 0, 1366, 728);
    const Qt::WindowStates plein = Qt::WindowFullScreen;
    const Qt::WindowStates agrandi = Qt::WindowMaximized;
    // The tolerance is 16 pixels per dimension: 1382 = 1366 + 16 is accepted and 1383 is refused.
    // Full screen wins over maximized when both flags are set, and a minimized or normal window is
    // not too large even at 5000 × 5000.
    const struct {
        const char *cas;
        Qt::WindowStates etat;
        QSize taille;
        bool attendu;
    } cas[] = {
        {"agrandie, largeur zone + 16", agrandi, {1382, 728}, false},
        {"agrandie, largeur zone + 17", agrandi, {1383, 728}, true},
        {"agrandie, hauteur zone + 17", agrandi, {1366, 745}, true},
        {"agrandie mesurée sur la zone disponible", agrandi, {1366, 760}, true},
        {"plein écran mesuré sur l'écran entier", plein, {1366, 760}, false},
        {"plein écran, hauteur écran + 17", plein, {1366, 785}, true},
        {"plein écran et agrandie : l'écran entier", plein | agrandi, {1366, 760}, false},
        {"réduite", agrandi | Qt::WindowMinimized, {5000, 5000}, false},
        {"normale", Qt::WindowNoState, {5000, 5000}, false},
    };
    for (const auto &c : cas)
        EXPECT_EQ(ef::_trop_grande(c.etat, c.taille, ecran, dispo), c.attendu) << c.cas;
}

// --- Ajustement d'une fenêtre normale ---

TEST(Ajustement, GeometrieRetrecitPuisRameneDansLaZone)
{
    // With the frame margins below, the largest client area that fits is 1366 - 16 = 1350 by 728 -
    // 39 = 689, the sizes expected in the table.
    const QRect zone(0, 0, 1366, 728);
    // Marges du cadre : 16 en largeur, 39 en hauteur
    const auto cadre_de = [](QRect g) { return g.adjusted(-8, -31, 8, 8); };
    // Worked row: the client area (1208, 631, 300, 200) has the frame (1200, 600, 316, 239), which
    // leaves the zone on the right and at the bottom. It moves to 1366 - 316 = 1050 and 728 - 239
    // = 489 without shrinking.
    const struct {
        const char *cas;
        QRect geometrie;
        QSize minimum;
        bool retrecir;
        QSize taille;
        // Empty when the window's minimum can stay. A minimum of 800 × 700 would block the
        // reduction to 689 and is lowered to 800 × 689, its width untouched, whereas 800 × 600 is
        // left alone.
        std::optional<QSize> nouveau_minimum;
        // Top left corner of the frame, not of the client area: a client x of 108 gives 100 here,
        // because the left border takes 8 pixels.
        QPoint position;
    } cas[] = {
        {"trop haute", {108, 81, 1200, 900}, {0, 0}, true, {1200, 689}, std::nullopt, {100, 0}},
        {"minimum qui gêne", {108, 81, 1200, 900}, {800, 700}, true, {1200, 689}, QSize(800, 689), {100, 0}},
        {"minimum qui ne gêne pas", {108, 81, 1200, 900}, {800, 600}, true, {1200, 689}, std::nullopt, {100, 0}},
        {"sort à gauche", {-42, 131, 300, 200}, {0, 0}, false, {300, 200}, std::nullopt, {0, 100}},
        {"sort à droite et en bas", {1208, 631, 300, 200}, {0, 0}, false, {300, 200}, std::nullopt, {1050, 489}},
        {"plus grande que la zone", {8, 31, 2000, 1000}, {0, 0}, true, {1350, 689}, std::nullopt, {0, 0}},
    };
    for (const auto &c : cas) {
        const auto a = ef::_ajustement(zone, cadre_de(c.geometrie), c.geometrie, c.minimum);
        // Stops the test here when there is no adjustment, since the lines below dereference the
        // optional.
        ASSERT_TRUE(a.has_value()) << c.cas;
        EXPECT_EQ(a->retrecir, c.retrecir) << c.cas;
        EXPECT_EQ(a->taille, c.taille) << c.cas;
        EXPECT_EQ(a->minimum, c.nouveau_minimum) << c.cas;
        EXPECT_EQ(a->position, c.position) << c.cas;
    }
    // Boundary case: the frame fills the zone exactly (1350 + 16 by 689 + 39), so there is nothing
    // to adjust and the result is empty.
    EXPECT_FALSE(ef::_ajustement(zone, QRect(0, 0, 1366, 728), QRect(8, 31, 1350, 689), {}).has_value());
}

TEST(Ajustement, FenetresQuiNeSontPasAAjuster)
{
    struct Cas {
        const char *cas;
        std::function<void(QWidget &)> preparer;
    };
    // Shown first, because a child widget is only visible if its parent is. It also outlives the
    // widgets of the loop, which detach themselves from it when destroyed at the end of their
    // turn.
    QWidget parent;
    parent.resize(300, 300);
    parent.show();
    // overrideWindowState() only records the state in the widget and does not resize it, so these
    // windows still stick out of the screen and only their state can exclude them.
    const Cas cas[] = {
        {"menu surgissant", [](QWidget &w) { w.setWindowFlags(Qt::Popup); w.show(); }},
        {"infobulle", [](QWidget &w) { w.setWindowFlags(Qt::ToolTip); w.show(); }},
        {"écran d'accueil", [](QWidget &w) { w.setWindowFlags(Qt::SplashScreen); w.show(); }},
        {"tiroir", [](QWidget &w) { w.setWindowFlags(Qt::Drawer); w.show(); }},
        {"cachée", [](QWidget &) {}},
        {"enfant", [&](QWidget &w) { w.setParent(&parent); w.show(); }},
        {"agrandie", [](QWidget &w) { w.show(); w.overrideWindowState(Qt::WindowMaximized); }},
        {"plein écran", [](QWidget &w) { w.show(); w.overrideWindowState(Qt::WindowFullScreen); }},
        {"réduite", [](QWidget &w) { w.show(); w.overrideWindowState(Qt::WindowMinimized); }},
    };
    for (const auto &c : cas) {
        QWidget w;
        // Overflows the 800 × 800 screen on all four sides, so an ordinary visible window of this
        // size would need adjusting.
        w.setGeometry(-50, -50, 2000, 2000);
        c.preparer(w);
        QCoreApplication::processEvents();
        // Taken after the preparation, because setParent() moves the widget to (0, 0) in its new
        // parent.
        const QRect avant = w.geometry();
        EXPECT_FALSE(ef::ajuster_dans_l_ecran(&w)) << c.cas;
        EXPECT_EQ(w.geometry(), avant) << c.cas;
    }

    // Counterpart of the exclusions: an eligible window that already fits returns false and keeps
    // its geometry. A null pointer is accepted too and gives false.
    QDialog dedans;
    dedans.setGeometry(100, 100, 300, 200);
    dedans.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ef::ajuster_dans_l_ecran(&dedans));
    EXPECT_EQ(dedans.geometry(), QRect(100, 100, 300, 200));
    EXPECT_FALSE(ef::ajuster_dans_l_ecran(nullptr));
}

// --- Relevé des écrans ---

TEST(SignatureEcrans, FormeEcriteEtArrondis)
{
    // The text follows Python's tuple notation: a single element keeps its trailing comma, an
    // empty signature gives "()", and whole reals keep one decimal.
    const ef::SignatureEcrans un{ef::_releve_ecran("DISPLAY1", QRect(0, 0, 800, 600), 1.0, 96.0)};
    EXPECT_EQ(ef::texte_signature(un), "(('DISPLAY1', 0, 0, 800, 600, 1.0, 96.0),)");
    EXPECT_EQ(ef::texte_signature({}), "()");
    // Covers the quoting rules: backslashes are doubled in the text, and a name containing an
    // apostrophe is put between double quotes. The scale is rounded to three decimals and the
    // density to one, so 96.04 becomes 96.0.
    const ef::SignatureEcrans deux{ef::_releve_ecran("\\\\.\\DISPLAY1", QRect(-1920, 0, 1920, 1080), 1.25, 120.0),
                                   ef::_releve_ecran("l'autre", QRect(0, 0, 800, 600), 1.3333333, 96.04)};
    EXPECT_EQ(ef::texte_signature(deux), "(('\\\\\\\\.\\\\DISPLAY1', -1920, 0, 1920, 1080, 1.25, 120.0), "
                                         "(\"l'autre\", 0, 0, 800, 600, 1.333, 96.0))");

    // Rounding happens when the reading is built, so 1.2504 and 1.2496 both become 1.25 and tiny
    // variations do not pass for a change of screens.
    EXPECT_EQ(ef::_releve_ecran("E", QRect(0, 0, 1, 1), 1.2504, 96.04),
              ef::_releve_ecran("E", QRect(0, 0, 1, 1), 1.2496, 95.96));
    EXPECT_NE(ef::_releve_ecran("E", QRect(0, 0, 1, 1), 1.25, 96.0),
              ef::_releve_ecran("E", QRect(0, 0, 1, 1), 1.5, 96.0));

    const ef::SignatureEcrans reelle = ef::signature_ecrans();
    ASSERT_EQ(reelle.size(), QGuiApplication::screens().size());
    EXPECT_EQ(reelle[0].largeur, QGuiApplication::screens()[0]->geometry().width());
}

// --- Filtre d'ouverture ---

TEST(FiltreOuverture, InstalleUneFoisEtAjusteChaqueFenetreMontree)
{
    QObject *filtre = ef::ajuster_toutes_les_fenetres_a_l_ouverture();
    ASSERT_NE(filtre, nullptr);
    EXPECT_EQ(ef::ajuster_toutes_les_fenetres_a_l_ouverture(), filtre);
    EXPECT_EQ(filtre->parent(), qApp);
    // Comparing pointers would not reveal a second filter left on the application, so its children
    // are counted by type.
    int filtres = 0;
    for (QObject *enfant : qApp->children())
        filtres += dynamic_cast<ef::_Ajusteur *>(enfant) != nullptr;
    EXPECT_EQ(filtres, 1);

    DialogueCompte dialogue;
    dialogue.setGeometry(100, 100, 1200, 900);
    dialogue.show();
    // show() delivers the event synchronously, so the count is already right, while the adjustment
    // waits in the event queue until processEvents().
    EXPECT_EQ(dialogue.montres, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(disponible(&dialogue).contains(dialogue.frameGeometry())) << dialogue.frameGeometry().height();

    // Chaque affichage est ajusté, pas seulement le premier
    dialogue.hide();
    dialogue.setGeometry(-100, 50, 300, 200);
    dialogue.show();
    EXPECT_EQ(dialogue.montres, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogue.frameGeometry().topLeft().x(), disponible(&dialogue).left());
}

TEST(FiltreOuverture, UnWidgetEnfantNeProgrammeRien)
{
    ef::ajuster_toutes_les_fenetres_a_l_ouverture();
    QDialog dialogue;
    auto *enfant = new QLabel("enfant", &dialogue);
    // An explicit hide keeps the label hidden when the dialog is shown, so that its own show() can
    // be observed separately below.
    enfant->hide();
    dialogue.show();
    QCoreApplication::processEvents();

    // Les actions différées passent par des appels en file d'attente
    CompteurEvenements appels(QEvent::MetaCall);
    // On the application object, the counter sees the events of all objects. It is installed once
    // the queue is drained, so the calls queued by the first show are not counted.
    qApp->installEventFilter(&appels);
    enfant->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(appels.n, 0);
    // Control step: showing the window itself must queue at least one call, otherwise the zero
    // above would prove nothing.
    dialogue.hide();
    dialogue.show();
    QCoreApplication::processEvents();
    EXPECT_GE(appels.n, 1);
    qApp->removeEventFilter(&appels);
}

// --- Polices et recalage de toutes les fenêtres ---

TEST(RepolirPolices, SansFeuilleChaqueWidgetEstRefini)
{
    auto *style = new StyleCompteur(QStringLiteral("Fusion"));
    QApplication::setStyle(style);
    QDialog dialogue;
    new QLabel("a", &dialogue);
    new QLabel("b", &dialogue);
    // Changing the style and creating widgets can already trigger polishing, so the count restarts
    // just before the call under test.
    style->finitions = 0;
    ef::repolir_polices();
    EXPECT_GE(style->finitions, 3);
    // The total must match all widgets of the application, including any that other tests left
    // alive, hence the comparison with allWidgets() rather than with 3.
    EXPECT_EQ(style->finitions, QApplication::allWidgets().size());
}

TEST(RepolirPolices, AvecFeuilleLaFeuilleEstRemise)
{
    const QString feuille = QStringLiteral("QLabel { color: #123456; }");
    qApp->setStyleSheet(feuille);
    QLabel etiquette("a");
    etiquette.show();
    QCoreApplication::processEvents();
    CompteurEvenements changements(QEvent::StyleChange);
    etiquette.installEventFilter(&changements);
    ef::repolir_polices();
    EXPECT_EQ(qApp->styleSheet(), feuille);
    // Requires at least two style changes on the label, as when the sheet is removed and then set
    // again; a single one would not do.
    EXPECT_GE(changements.n, 2);
    EXPECT_EQ(etiquette.palette().color(QPalette::WindowText), QColor("#123456"));
    // The sheet belongs to the application and would otherwise carry over into later tests, where
    // repolir_polices() would take the path with a sheet.
    qApp->setStyleSheet(QString());
}

TEST(RecalerToutes, FenetresVisiblesSeulement)
{
    QDialog visible;
    visible.setGeometry(-100, -100, 300, 200);
    visible.show();
    QDialog cachee;
    cachee.setGeometry(-100, -100, 300, 200);
    QCoreApplication::processEvents();
    // Moved out again after being shown, because an opening filter installed by an earlier test
    // may already have brought it back. The assertion below checks this starting point.
    visible.move(-100, -100);
    QCoreApplication::processEvents();
    ASSERT_FALSE(disponible(&visible).contains(visible.frameGeometry()));

    ef::recaler_toutes_les_fenetres();
    EXPECT_TRUE(disponible(&visible).contains(visible.frameGeometry()));
    // The hidden dialog stays outside the screen: the pass over the windows leaves it alone.
    EXPECT_EQ(cachee.geometry(), QRect(-100, -100, 300, 200));
}

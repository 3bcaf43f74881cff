// Application du thème à toute l'application, taille du texte, rôle des boutons et finisseur.
#include "app/ui/theme.h"
#include "app/ui/theme_interne.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace theme = app::ui::theme;

namespace {

// Checks how a theme reaches the whole application: token table, palettes, style sheet, text size,
// button roles and the finishing of tables and buttons. Most tests call theme::appliquer, create
// or show widgets, then read back properties, palettes or pixels actually drawn. The theme, its
// sheet and its finisher belong to the process and not to a window, so some tests need to start
// before any theme has been applied. Meanwhile a message handler collects what Qt says about style
// sheets, and TearDown fails the test if it collected anything.
QStringList g_avertissements_feuille;
// Global because a Qt message handler is a plain function and can carry no context. SetUp fills
// it, noter_message forwards to it and TearDown puts it back.
QtMessageHandler g_gestionnaire_precedent = nullptr;

// Qt reports a sheet it cannot read with a message such as "Could not parse application
// stylesheet", hence the search for "style" in any case. Messages are still passed on, so they
// stay visible in the test output.
void noter_message(QtMsgType type, const QMessageLogContext &contexte, const QString &message)
{
    if (message.contains(QLatin1String("style"), Qt::CaseInsensitive))
        g_avertissements_feuille << message;
    if (g_gestionnaire_precedent)
        g_gestionnaire_precedent(type, contexte, message);
}

// Compte les changements de style reçus par un widget
class CompteurStyle : public QObject {
public:
    int changements = 0;
    // Qt sends StyleChange to a widget when the application's sheet is set again, so a count of 0
    // shows that the sheet was left alone.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::StyleChange)
            ++changements;
        // False lets the event go on to the widget, which must still restyle itself.
        return false;
    }
};

class ThemeApplique : public ::testing::Test {
protected:
    // Without XDG_RUNTIME_DIR the theme images go under the temporary folder, and Fusion keeps the
    // drawing independent of the desktop's own style. The list is emptied before the handler
    // starts to fill it.
    void SetUp() override
    {
        qunsetenv("XDG_RUNTIME_DIR");
        QApplication::setStyle(QStringLiteral("Fusion"));
        g_avertissements_feuille.clear();
        g_gestionnaire_precedent = qInstallMessageHandler(noter_message);
    }
    // The previous handler returns before the check, so nothing more is collected. Being here, the
    // check covers all tests of the fixture without a line in them.
    void TearDown() override
    {
        qInstallMessageHandler(g_gestionnaire_precedent);
        // Qt doit avoir lu la feuille sans rien refuser
        EXPECT_TRUE(g_avertissements_feuille.isEmpty())
            << g_avertissements_feuille.join('\n').toStdString();
    }

    // grab() draws the widget into an image, so nothing has to be read from the screen. The point
    // is used as an image pixel, which equals a widget coordinate at a device pixel ratio of 1.
    // name() gives #rrggbb without the alpha.
    static QString couleur_au_point(QWidget *widget, QPoint point)
    {
        return widget->grab().toImage().pixelColor(point).name();
    }
    // Looks through the direct children of qApp and adds 1 for each finisher. More than one would
    // mean that a new call to appliquer had added another instead of keeping the first.
    static int finisseurs()
    {
        int n = 0;
        for (QObject *enfant : qApp->children())
            n += dynamic_cast<theme::Finisseur *>(enfant) != nullptr;
        return n;
    }
};

// Names are compared exactly: "Sombre" with a capital is not "sombre" and falls back to "systeme",
// as do the empty name and "bleu".
TEST_F(ThemeApplique, NomsAutresQueClairEtSombreValentSysteme)
{
    const struct {
        const char *nom;
        const char *retenu;
    } cas[] = {{"Sombre", "systeme"}, {"", "systeme"},     {"bleu", "systeme"},
               {"clair", "clair"},    {"sombre", "sombre"}, {"systeme", "systeme"}};
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        theme::appliquer(c.nom);
        EXPECT_EQ(theme::nom_actuel(), c.retenu);
    }
    // The same background has to come out of the token table, the application palette and the
    // sheet, three separate outputs of one call.
    theme::appliquer("sombre");
    EXPECT_EQ(theme::jetons().at("fond"), "#0a1a1f");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), "#0a1a1f");
    EXPECT_TRUE(qApp->styleSheet().contains("QMainWindow, QDialog { background: #0a1a1f; }"));
    theme::appliquer("Sombre");
    // Plateforme hors écran claire : « systeme » donne le clair
    EXPECT_EQ(theme::jetons().at("fond"), "#f3f6f7");
}

TEST_F(ThemeApplique, RepriseDuMemeThemeRemetLesPalettesSansReposerLaFeuille)
{
    // Holds only if no theme has been applied earlier in the process.
    ASSERT_EQ(theme::finisseur(), nullptr);
    theme::appliquer("clair");
    theme::Finisseur *premier = theme::finisseur();
    ASSERT_NE(premier, nullptr);
    EXPECT_EQ(premier->parent(), qApp);

    QWidget fenetre;
    fenetre.show();
    CompteurStyle compteur;
    // Installed after show(), so that style changes from the first display are not counted.
    fenetre.installEventFilter(&compteur);
    QPalette autre = fenetre.palette();
    autre.setColor(QPalette::Window, Qt::red);
    fenetre.setPalette(autre);

    // The red background put on the window by hand is replaced by #f3f6f7, yet the counter stays
    // at 0: palettes are set again without the cost of a new sheet.
    theme::appliquer("clair");
    EXPECT_EQ(compteur.changements, 0);
    EXPECT_EQ(fenetre.palette().color(QPalette::Window).name(), "#f3f6f7");
    EXPECT_EQ(theme::finisseur(), premier);
    EXPECT_EQ(finisseurs(), 1);

    // A different theme does set the sheet again, but keeps the finisher created by the first
    // call.
    theme::appliquer("sombre");
    EXPECT_GT(compteur.changements, 0);
    EXPECT_EQ(theme::finisseur(), premier);
    EXPECT_EQ(finisseurs(), 1);
}

// The widgets exist before the theme and are never shown, so what they receive comes from
// appliquer itself and not from a Show event.
TEST_F(ThemeApplique, FenetresCacheesRecoiventPaletteEtFinition)
{
    QWidget cachee;
    auto *bouton = new QPushButton(QStringLiteral("Enregistrer"), &cachee);
    auto *etiquette = new QLabel(QStringLiteral("Client"), &cachee);
    auto *tableau = new QTableWidget(2, 2, &cachee);
    // Below the 28 pixels expected after the theme, so the row height has to be raised.
    tableau->verticalHeader()->setDefaultSectionSize(20);
    theme::appliquer("sombre");
    EXPECT_FALSE(cachee.isVisible());
    EXPECT_EQ(cachee.palette().color(QPalette::Window).name(), "#0a1a1f");
    EXPECT_EQ(etiquette->palette().color(QPalette::WindowText).name(), "#e4f0f1");
    EXPECT_EQ(tableau->palette().color(QPalette::Base).name(), "#10262d");
    EXPECT_EQ(bouton->property("role").toString(), "primaire");
    EXPECT_EQ(tableau->verticalHeader()->defaultSectionSize(), 28);
    EXPECT_TRUE(tableau->property("_tavu_fini").toBool());
}

// Reads pixels instead of properties, to prove that the selectors in the sheet really match these
// widgets.
TEST_F(ThemeApplique, CouleursDessineesParQt)
{
    theme::appliquer("clair");
    QWidget fenetre;
    auto *disposition = new QVBoxLayout(&fenetre);
    auto *par_texte = new QPushButton(QStringLiteral("Nouveau client"));
    auto *par_ecran = new QPushButton(QStringLiteral("OK"));
    // "OK" gives no role by its text, so the colour can only come from the property set here.
    par_ecran->setProperty("role", "primaire");
    auto *ordinaire = new QPushButton(QStringLiteral("Annuler"));
    auto *carte = new QFrame;
    carte->setObjectName("carte");
    carte->setMinimumSize(120, 60);
    for (QWidget *w : std::initializer_list<QWidget *>{par_texte, par_ecran, ordinaire, carte})
        disposition->addWidget(w);
    fenetre.resize(300, 260);
    fenetre.show();
    // Lets the layout and pending events finish before pixels are read; positions depend on the
    // final sizes.
    QApplication::processEvents();

    for (QPushButton *b : {par_texte, par_ecran}) {
        SCOPED_TRACE(b->text().toStdString());
        // Near the left edge at mid-height, which is background, away from the centred text.
        EXPECT_EQ(couleur_au_point(b, QPoint(4, b->height() / 2)), "#00708f");
    }
    EXPECT_EQ(couleur_au_point(ordinaire, QPoint(4, ordinaire->height() / 2)), "#ffffff");
    EXPECT_EQ(couleur_au_point(carte, carte->rect().center()), "#ffffff");
    // (2, 2) falls in the margin of the layout, where no child covers the window.
    EXPECT_EQ(couleur_au_point(&fenetre, QPoint(2, 2)), "#f3f6f7");

    theme::appliquer("sombre");
    QMainWindow principale;
    principale.resize(200, 150);
    principale.show();
    QApplication::processEvents();
    EXPECT_EQ(couleur_au_point(&principale, QPoint(100, 75)), "#0a1a1f");
    // This button was created and shown under the light theme, so it also proves that existing
    // widgets are redrawn.
    EXPECT_EQ(couleur_au_point(par_texte, QPoint(4, par_texte->height() / 2)), "#2bb3c4");
}

// Preparing stores the factor without touching the application; the sheet is still empty until
// appliquer uses it. 9pt at 1.2 then gives 10.8pt.
TEST_F(ThemeApplique, TailleDuTextePrepareePuisDefinie)
{
    theme::preparer_echelle_texte("grand");
    EXPECT_DOUBLE_EQ(theme::echelle_texte(), 1.2);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    theme::appliquer("sombre");
    EXPECT_TRUE(qApp->styleSheet().contains("QWidget { font-size: 10.8pt; }"));

    // Un libellé n'est pas une clé : taille normale, thème en cours réappliqué
    theme::definir_echelle_texte("Très grand");
    // Back to exactly 9pt after 10.8pt: sizes are worked out from the unscaled sheet, not from the
    // one in place.
    EXPECT_DOUBLE_EQ(theme::echelle_texte(), 1.0);
    EXPECT_TRUE(qApp->styleSheet().contains("QWidget { font-size: 9pt; }"));
    EXPECT_EQ(theme::nom_actuel(), "sombre");

    theme::definir_echelle_texte("petit");
    EXPECT_TRUE(qApp->styleSheet().contains("QWidget { font-size: 7.6pt; }"));
    EXPECT_TRUE(qApp->styleSheet().contains("background: #0a1a1f"));
}

// The role follows from the wording alone. "+ Ajouter" is primary but "+Ajouter", without the
// space, gets nothing, and "x" is an icon while "xx" is not.
TEST(RoleBouton, SelonLeTexteNormalise)
{
    const struct {
        const char *texte;
        const char *role;
    } cas[] = {
        {"Nouveau client", "primaire"},
        {"Nouvelle facture", "primaire"},
        {"Valider le paiement", "primaire"},
        {"Créer mon compte", "primaire"},
        {"Enregistrer le BL", "primaire"},
        {"Nouveau devis…", "primaire"},
        {"Ajouter une ligne", "primaire"},
        {"+ Ajouter", "primaire"},
        {"Supprimer le client", "danger"},
        {"x", "icone"},
        {"X", "icone"},
        {"+", "icone"},
        {"−", "icone"},
        {"-", "icone"},
        {"…", "icone"},
        {"×", "icone"},
        {"✕", "icone"},
        {"▾", "icone"},
        {"Annuler", ""},
        {"Fermer", ""},
        {"Modifier le client", ""},
        {"+Ajouter", ""},
        {"xx", ""},
        {"", ""},
    };
    for (const auto &c : cas) {
        // The table holds characters outside ASCII, such as "…" and "−", so the conversion is
        // spelled out.
        const QString texte = QString::fromUtf8(c.texte);
        QString esperluette = texte;
        // Puts a doubled ampersand in the middle: "+ Ajouter" has 9 characters, so it goes in at 4
        // and gives "+ Aj&&outer". Ampersands, case and surrounding blanks must not alter the
        // role. With the empty text this yields "&&", which still has none.
        esperluette.insert(texte.size() / 2, QLatin1String("&&"));
        const QString variantes[] = {texte, QLatin1Char('&') + texte, esperluette, texte.toUpper(),
                                     QStringLiteral("  ") + texte + QStringLiteral(" \t")};
        for (const QString &v : variantes) {
            SCOPED_TRACE(v.toStdString());
            EXPECT_EQ(theme::role_bouton(v), QString::fromUtf8(c.role));
        }
    }
}

// Two tables, one below and one above the minimum row height of 28: 20 is raised, 40 is kept. The
// first pass also turns header highlighting off and the grid on.
TEST_F(ThemeApplique, TableauxLignesEnTeteEtGrilleAuPremierPassage)
{
    theme::appliquer("clair");
    QWidget fenetre;
    auto *disposition = new QVBoxLayout(&fenetre);
    auto *bas = new QTableWidget(3, 2);
    bas->verticalHeader()->setDefaultSectionSize(20);
    bas->horizontalHeader()->setHighlightSections(true);
    bas->setShowGrid(false);
    auto *haut = new QTableWidget(3, 2);
    haut->verticalHeader()->setDefaultSectionSize(40);
    disposition->addWidget(bas);
    disposition->addWidget(haut);
    fenetre.show();
    QApplication::processEvents();

    EXPECT_EQ(bas->verticalHeader()->defaultSectionSize(), 28);
    EXPECT_EQ(haut->verticalHeader()->defaultSectionSize(), 40);
    EXPECT_FALSE(bas->horizontalHeader()->highlightSections());
    EXPECT_TRUE(bas->showGrid());
    EXPECT_TRUE(bas->property("_tavu_fini").toBool());

    // L'écran enlève la grille après coup : elle ne revient plus
    bas->setShowGrid(false);
    bas->horizontalHeader()->setHighlightSections(true);
    bas->verticalHeader()->setDefaultSectionSize(24);
    // Hiding and showing sends a new Show event, and the theme change goes over the table once
    // more. Height (24 to 28) and highlighting are corrected again, but the grid is set on the
    // first pass alone.
    bas->hide();
    bas->show();
    theme::appliquer("sombre");
    EXPECT_FALSE(bas->showGrid());
    EXPECT_FALSE(bas->horizontalHeader()->highlightSections());
    EXPECT_EQ(bas->verticalHeader()->defaultSectionSize(), 28);
}

// The table inside a QCalendarWidget is a QTableView too, yet it must be left out: its height of
// 20 and its highlighting survive, and it never gets the _tavu_fini mark.
TEST_F(ThemeApplique, GrilleDuCalendrierLaisseeTelleQuelle)
{
    theme::appliquer("clair");
    QCalendarWidget calendrier;
    auto *grille = calendrier.findChild<QTableView *>();
    ASSERT_NE(grille, nullptr);
    grille->verticalHeader()->setDefaultSectionSize(20);
    grille->horizontalHeader()->setHighlightSections(true);
    // Read before the calendar is shown, because the initial value is Qt's choice and the test
    // only requires that it does not change.
    const bool grille_visible = grille->showGrid();
    calendrier.show();
    QApplication::processEvents();
    theme::appliquer("sombre");
    EXPECT_EQ(grille->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_TRUE(grille->horizontalHeader()->highlightSections());
    EXPECT_EQ(grille->showGrid(), grille_visible);
    EXPECT_FALSE(grille->property("_tavu_fini").isValid());
}

TEST_F(ThemeApplique, BoutonsPoussoirsFinisAuPolishEtAuShow)
{
    theme::appliquer("clair");
    // Au Polish, sans être montré
    QPushButton seul(QStringLiteral("Valider"));
    // Sends the Polish event without showing the button.
    seul.ensurePolished();
    EXPECT_EQ(seul.property("role").toString(), "primaire");

    QWidget fenetre;
    auto *disposition = new QVBoxLayout(&fenetre);
    // Returns its argument so that a button is created, placed and kept in one statement. Adding
    // it to the layout makes the window its parent and owner.
    auto ajouter = [&](QAbstractButton *b) {
        disposition->addWidget(b);
        return b;
    };
    auto *nouveau = ajouter(new QPushButton(QStringLiteral("Nouveau client")));
    auto *navigation = ajouter(new QPushButton(QStringLiteral("Nouveau client")));
    // Same text as the button before it, so the object name alone accounts for the missing role.
    navigation->setObjectName("navigation");
    auto *lien = ajouter(new QPushButton(QStringLiteral("Supprimer")));
    lien->setProperty("role", "lien");
    auto *vide = ajouter(new QPushButton(QStringLiteral("Supprimer")));
    // An empty role still counts as chosen: the property is valid, so "Supprimer" does not turn it
    // into "danger".
    vide->setProperty("role", "");
    auto *fermer = ajouter(new QPushButton(QStringLiteral("Fermer")));
    // The tool button and the check box carry texts that would give a role, but only push buttons
    // receive one.
    auto *outil = ajouter(new QToolButton);
    static_cast<QToolButton *>(outil)->setText(QStringLiteral("Supprimer"));
    auto *case_a_cocher = ajouter(new QCheckBox(QStringLiteral("Nouveau")));
    fenetre.show();
    QApplication::processEvents();

    EXPECT_EQ(nouveau->property("role").toString(), "primaire");
    EXPECT_FALSE(navigation->property("role").isValid());
    EXPECT_EQ(lien->property("role").toString(), "lien");
    EXPECT_TRUE(vide->property("role").isValid());
    EXPECT_EQ(vide->property("role").toString(), "");
    EXPECT_FALSE(fermer->property("role").isValid());
    EXPECT_FALSE(outil->property("role").isValid());
    EXPECT_FALSE(case_a_cocher->property("role").isValid());

    // Le texte change : le rôle posé reste, le bouton sans rôle en reçoit un au Show suivant
    // et prend aussitôt son aspect
    nouveau->setText(QStringLiteral("Annuler"));
    fermer->setText(QStringLiteral("Nouvelle ligne"));
    case_a_cocher->setText(QStringLiteral("Supprimer"));
    for (QWidget *w : std::initializer_list<QWidget *>{nouveau, fermer, case_a_cocher}) {
        w->hide();
        w->show();
    }
    QApplication::processEvents();
    EXPECT_EQ(nouveau->property("role").toString(), "primaire");
    EXPECT_EQ(fermer->property("role").toString(), "primaire");
    // A changed property does not by itself make Qt evaluate the sheet again, so the pixel shows
    // that the button was polished afresh once it had its role.
    EXPECT_EQ(couleur_au_point(fermer, QPoint(4, fermer->height() / 2)), "#00708f");
    EXPECT_FALSE(case_a_cocher->property("role").isValid());
    QPushButton danger(QStringLiteral("Supprimer la ligne"));
    danger.show();
    // No processEvents() is needed: show() delivers the Show event before it returns.
    EXPECT_EQ(danger.property("role").toString(), "danger");

    // Appelé directement sur un bouton déjà poli et montré
    QPushButton direct(QStringLiteral("Fermer"));
    direct.show();
    QApplication::processEvents();
    EXPECT_EQ(couleur_au_point(&direct, QPoint(4, direct.height() / 2)), "#ffffff");
    direct.setText(QStringLiteral("Ajouter"));
    // No Show event follows here. White before and #00708f after, so the call both sets the role
    // and refreshes the look.
    theme::finir_widget(&direct);
    EXPECT_EQ(couleur_au_point(&direct, QPoint(4, direct.height() / 2)), "#00708f");
}

} // namespace

// Colonnes à la carte : choix stockés, clé d'un tableau, prise en main,
// souris, restauration et menu d'en-tête.
#include "app/ui/colonnes.h"
#include "app/ui/colonnes_interne.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "app/tableur.h"
#include "support/donnees_test.h"
#include "support/modaux.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMenu>
#include <QApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace col = app::ui::colonnes;
namespace bd = app::base_donnees;
namespace depot = app::depot;
using commun::Enregistrement;
using col::GestionColonnes;

// Écrans d'essai : chaque classe dit son unité comme celles du programme
class OngletClients : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.onglet_clients")
};

// The unit from Q_CLASSINFO and the class name join to form the start of a table's key, here
// app.ui.essai.EcranEssai; renaming either one breaks the expected keys below.
class EcranEssai : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.essai")
};

// Classe dérivée sans unité à elle : elle ne prend pas celle de sa base
class EcranDerive : public EcranEssai {
    Q_OBJECT
};

// A screen nested in another screen: its tables take their key from this class and use up no rank
// in the screen around it.
class PanneauEssai : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("unite", "tavustock.ui.panneau")
};

// Has a unit, yet does not count as a screen: a table inside it is ranked among those of the
// enclosing screen.
class OutilPartage : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("unite", "app.ui.widgets")
};

// The unit has no dot here, which shows that the key takes it as it stands:
// dialogue_essai.DialogueEssai/0/4.
class DialogueEssai : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("unite", "dialogue_essai")
};

namespace {

// Builds a model owned by `parent`, so callers never delete it. The tests rely on the titles
// "Colonne 0", "Colonne 1" and so on as menu labels and exported headers.
QStandardItemModel *modele(int colonnes, QObject *parent, int lignes = 3)
{
    auto *m = new QStandardItemModel(lignes, colonnes, parent);
    QStringList titres;
    for (int c = 0; c < colonnes; ++c)
        titres << QStringLiteral("Colonne %1").arg(c);
    m->setHorizontalHeaderLabels(titres);
    // Text grows with the column, from "x" in column 0 to "xxxx" in column 3, so the contents do
    // not all ask for the same width.
    for (int l = 0; l < lignes; ++l)
        for (int c = 0; c < colonnes; ++c)
            m->setItem(l, c, new QStandardItem(QString(c + 1, u'x')));
    return m;
}

// Tableau de `colonnes` colonnes dans `parent`
QTableView *tableau(QWidget *parent, int colonnes)
{
    // With 0 columns the view gets no model at all. With a null `parent` nobody owns the view
    // until a layout adopts it.
    auto *vue = new QTableView(parent);
    if (colonnes > 0)
        vue->setModel(modele(colonnes, vue));
    // Without a layout the table is still a child of `parent`, which is enough for its key to be
    // worked out.
    if (parent && parent->layout())
        parent->layout()->addWidget(vue);
    return vue;
}

// Reads the stored text straight from the settings, bypassing the manager. An empty optional means
// that there is no row, which differs from a row holding an empty text.
std::optional<QString> ligne(const QString &cle) { return depot::parametre_ou_rien(col::_PREFIXE + cle); }

class Colonnes : public tests::TestAvecDonnees {
protected:
    // Closing first means that initialiser() does not start on a connection left open earlier.
    void SetUp() override
    {
        bd::fermer();
        bd::initialiser();
    }
    // `ecran` is a member, so it is destroyed after this runs: the widgets go away with the
    // connection already closed.
    void TearDown() override { bd::fermer(); }

    // Écran montré avec un tableau de `colonnes` colonnes, et son gestionnaire
    GestionColonnes *ecran_avec_tableau(int colonnes, const QString &stocke = QString())
    {
        // A second call in the same test destroys the previous screen along with its table and
        // manager. Pointers obtained from the first call are then dangling, so take the new return
        // value.
        ecran = std::make_unique<EcranEssai>();
        new QVBoxLayout(ecran.get());
        ecran->resize(900, 400);
        vue = tableau(ecran.get(), colonnes);
        // Tests isNull() and not isEmpty(): no argument means no row, while "" would be written as
        // a row. The write comes before show() because a watcher installed on qApp by another test
        // can equip the table as soon as it appears.
        if (!stocke.isNull())
            depot::definir_parametre(col::_PREFIXE + *col::cle_tableau(vue), stocke);
        ecran->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ecran.get()));
        // If the table was already equipped while being shown, this gives back the existing
        // manager and does not create a second one.
        return col::equiper(vue);
    }
    // Dereferences the optional unchecked, so `vue` must already sit in a screen that has its own
    // unit.
    QString cle() const { return *col::cle_tableau(vue); }
    QHeaderView *entete() const { return vue->horizontalHeader(); }
    // Right edge of column c in viewport coordinates, the same ones the mouse helpers use. With
    // unscrolled columns of 100 px, bord(1) is 100 + 100 = 200.
    int bord(int c) const { return entete()->sectionViewportPosition(c) + entete()->sectionSize(c); }
    // The event is sent to the header's viewport, because that is the widget which receives the
    // mouse in a scroll area; x is therefore relative to the viewport.
    void appuyer(Qt::MouseButton bouton, int x)
    {
        QTest::mousePress(entete()->viewport(), bouton, {}, QPoint(x, entete()->height() / 2));
    }
    void relacher(Qt::MouseButton bouton, int x)
    {
        QTest::mouseRelease(entete()->viewport(), bouton, {}, QPoint(x, entete()->height() / 2));
    }

    // Owns the whole widget tree; `vue` below is a plain pointer to a child of it and must not be
    // deleted separately.
    std::unique_ptr<EcranEssai> ecran;
    QTableView *vue = nullptr;
};

} // namespace

// --- Texte JSON ---

TEST(ColonnesJson, OrdreDesMembresGardeEtEcritureCommePython)
{
    // The names are deliberately out of alphabetical order, and "3" comes before "10", so that any
    // sorting by the reader or the writer would show.
    const QString texte = QStringLiteral("{\"b\": 1, \"a\": [1, 2.5, \"\u00e9\\n\"], \"o\": {\"3\": 120, \"10\": 5}, "
                                         "\"v\": {}, \"l\": [], \"x\": null, \"t\": true}");
    const auto lu = col::_lire_json(texte);
    ASSERT_TRUE(lu.has_value());
    const Enregistrement e = lu->value<Enregistrement>();
    EXPECT_EQ(e.cles(), (QStringList{"b", "a", "o", "v", "l", "x", "t"}));
    EXPECT_EQ(e.valeur("o").value<Enregistrement>().cles(), (QStringList{"3", "10"}));
    EXPECT_EQ(col::_ecrire_json(*lu),
              "{\"b\": 1, \"a\": [1, 2.5, \"\\u00e9\\n\"], \"o\": {\"3\": 120, \"10\": 5}, \"v\": {}, \"l\": [], "
              "\"x\": null, \"t\": true}");
    // Nom répété : première place, dernière valeur
    EXPECT_EQ(col::_ecrire_json(*col::_lire_json(u" { \"a\" : 1 , \"b\" : 2 , \"a\" : 3 } ")),
              "{\"a\": 3, \"b\": 2}");
    EXPECT_EQ(col::_ecrire_json(*col::_lire_json(u"\"\\u0041\\\"\\\\\\/\"")), "\"A\\\"\\\\/\"");

    // Besides the malformed texts, the last entry is 1000 nested arrays, correctly closed: it is
    // refused for its depth, which keeps a stored text from driving the reader arbitrarily deep.
    const QString invalides[] = {"", "{", "{\"a\" 1}", "[1,]", "[1 2]", "01", "1.", "-", "\"\\x\"", "\"a",
                                 "{\"a\": 1} x", "tru", "\"\\u12\"", QString(1000, u'[') + QString(1000, u']')};
    for (const QString &t : invalides)
        EXPECT_FALSE(col::_lire_json(t).has_value()) << t.left(20).toStdString();
}

// --- Clé et lignes stockées ---

TEST_F(Colonnes, CleDuTableauEtLigneStockeeExacte)
{
    // The key reads unit.class/rank/column count. This is the first table of its screen and has 9
    // columns, hence /0/9; the screen need not be shown.
    OngletClients onglet;
    auto *vue9 = tableau(&onglet, 9);
    EXPECT_EQ(col::cle_tableau(vue9), QString("app.ui.onglet_clients.OngletClients/0/9"));

    GestionColonnes *g = ecran_avec_tableau(8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(cle(), "app.ui.essai.EcranEssai/0/8");
    EXPECT_FALSE(ligne(cle()).has_value());
    // The second argument says whether to show the column. Column 5 is hidden before column 2, yet
    // the row lists [2, 5]: hidden columns are stored in ascending order.
    g->basculer(5, false);
    g->basculer(2, false);
    EXPECT_EQ(ligne(cle()), QString("{\"cachees\": [2, 5], \"n\": 8}"));
    EXPECT_TRUE(vue->isColumnHidden(2));
    g->basculer(5, true);
    EXPECT_EQ(ligne(cle()), QString("{\"cachees\": [2], \"n\": 8}"));
    // Showing the last hidden column leaves no choice to remember, so the row is removed; it is
    // not kept with `n` alone.
    g->basculer(2, true);
    EXPECT_FALSE(ligne(cle()).has_value());
    EXPECT_FALSE(vue->isColumnHidden(2));
}

TEST_F(Colonnes, LectureDesLignesStockees)
{
    // No table exists behind this key: _lire() depends on the stored text alone and does not
    // compare `n` with a real column count.
    const QString cle = "app.ui.essai.EcranEssai/0/3";
    const struct {
        const char *stocke; // nul : pas de ligne
        int membres;
    } cas[] = {{nullptr, 0}, {"", 0}, {"pas du json", 0}, {"[1, 2]", 0}, {"\"texte\"", 0},
               {"{\"cachees\": [1]}", 1}, {"{\"n\": 3, \"ordre\": [2, 1, 0]}", 2}};
    for (const auto &c : cas) {
        // Clears the row left by the previous case, without which a null `stocke` would read an
        // older text.
        depot::supprimer_parametre(col::_PREFIXE + cle);
        if (c.stocke)
            depot::definir_parametre(col::_PREFIXE + cle, c.stocke);
        // Valid JSON is not enough: an array or a string gives an empty record, exactly as
        // unreadable text does, because a record has to be an object.
        EXPECT_EQ(col::_lire(cle).taille(), c.membres) << (c.stocke ? c.stocke : "(pas de ligne)");
    }

    // Sans table des réglages : lecture vide, écriture silencieuse
    bd::connexion().executer_script("DROP TABLE parametres");
    // A failing database costs the user the memory of the choices but must not stop a screen from
    // opening, so neither direction lets an exception out. Writing is tried with a filled record
    // and with an empty one.
    EXPECT_TRUE(col::_lire(cle).vide());
    EXPECT_NO_THROW(col::_ecrire(cle, Enregistrement{{"n", 3}}));
    EXPECT_NO_THROW(col::_ecrire(cle, {}));
}

TEST_F(Colonnes, ChoixStockesAppliquesSelonLeNombreDeColonnes)
{
    // Sans n : appliqué
    ecran_avec_tableau(3, "{\"cachees\": [1]}");
    // A record without `n` carries nothing to compare with the current table, so its choices are
    // taken as they are.
    EXPECT_TRUE(vue->isColumnHidden(1));

    // n différent : ignoré, la ligne reste jusqu'au prochain choix
    const QString ignore = "{\"cachees\": [1], \"n\": 5}";
    // The row says 5 columns and the table has 6, so column 1 could now be a different one. The
    // state stays empty and the row is left alone; the next choice replaces it whole, which is why
    // [1] is gone afterwards.
    GestionColonnes *g = ecran_avec_tableau(6, ignore);
    EXPECT_FALSE(vue->isColumnHidden(1));
    EXPECT_TRUE(g->etat.vide());
    EXPECT_EQ(ligne(cle()), ignore);
    g->basculer(0, false);
    EXPECT_EQ(ligne(cle()), QString("{\"cachees\": [0], \"n\": 6}"));

    // Entrées hors plage ou mal formées sautées une à une ; ordre qui n'est pas une permutation ignoré
    ecran_avec_tableau(3, "{\"cachees\": [2, 9, -1, \"1\"], \"largeurs\": {\"7\": 50, \"x\": 40, \"0\": \"large\", "
                          "\"1\": 77}, \"ordre\": [0, 0, 1], \"n\": 3}");
    // Of [2, 9, -1, "1"] just 2 survives: 9 and -1 are out of range and "1" is a text, not a
    // number. Among the widths, column 7 does not exist, "x" is no column number and "large" is no
    // width, so 77 for column 1 remains.
    EXPECT_TRUE(vue->isColumnHidden(2));
    EXPECT_FALSE(vue->isColumnHidden(1));
    EXPECT_EQ(entete()->sectionSize(1), 77);
    EXPECT_EQ(entete()->visualIndex(0), 0);
    EXPECT_EQ(entete()->visualIndex(1), 1);

    // `ordre` lists logical columns by visual position: [2, 0, 1] puts logical column 2 first,
    // then 0, then 1.
    ecran_avec_tableau(3, "{\"ordre\": [2, 0, 1], \"n\": 3}");
    EXPECT_EQ(entete()->logicalIndex(0), 2);
    EXPECT_EQ(entete()->logicalIndex(1), 0);
}

// --- Écran d'un tableau et prise en main ---

TEST_F(Colonnes, RangParmiLesTableauxDeSonEcran)
{
    // This local screen hides the fixture member of the same name. `vue` stays null here, so
    // cle(), entete() and the mouse helpers cannot be used in this test.
    EcranEssai ecran;
    auto *disposition = new QVBoxLayout(&ecran);
    auto *grille = tableau(&ecran, 4);
    // A table without selection is not equipped, as checked further down, but it still takes rank
    // 0; skipping it would shift the keys of the tables after it.
    grille->setSelectionMode(QAbstractItemView::NoSelection);
    auto *panneau = new PanneauEssai;
    new QVBoxLayout(panneau);
    auto *du_panneau = tableau(panneau, 3);
    disposition->addWidget(panneau);
    auto *outil = new OutilPartage;
    new QVBoxLayout(outil);
    auto *dans_l_outil = tableau(outil, 2);
    disposition->addWidget(outil);
    auto *liste = tableau(&ecran, 5);

    // Ranks run over the screen's own tables: the grid is 0, the one inside the shared tool is 1
    // and the list is 2. The panel's table is not counted and starts again at 0 under its own
    // class.
    EXPECT_EQ(col::cle_tableau(grille), QString("app.ui.essai.EcranEssai/0/4"));
    EXPECT_EQ(col::cle_tableau(dans_l_outil), QString("app.ui.essai.EcranEssai/1/2"));
    EXPECT_EQ(col::cle_tableau(liste), QString("app.ui.essai.EcranEssai/2/5"));
    EXPECT_EQ(col::cle_tableau(du_panneau), QString("tavustock.ui.panneau.PanneauEssai/0/3"));

    // Une classe sans unité à elle ne compte pas comme écran
    EcranDerive derive;
    // Looking up class information through Qt's meta-object also finds entries inherited from a
    // base class, so the search for a screen has to tell a class's own unit from an inherited one.
    EXPECT_EQ(col::_ecran(tableau(&derive, 2)), nullptr);

    col::installer();
    ecran.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ecran));
    // The watcher is installed before the screen is shown, so this covers both routes: neither the
    // display nor the explicit call equips the grid, and no mark is left on it.
    EXPECT_EQ(col::equiper(grille), nullptr);
    EXPECT_FALSE(grille->property(col::_PROPRIETE).isValid());
    EXPECT_NE(col::equiper(liste), nullptr);
}

TEST_F(Colonnes, DeuxDialoguesDUneClassePartagentLeursChoix)
{
    // The key is made from the class and not from the instance, which is how the second dialog
    // finds the choice made in this one.
    DialogueEssai premier;
    new QVBoxLayout(&premier);
    auto *vue1 = tableau(&premier, 4);
    premier.show();
    col::equiper(vue1)->basculer(3, false);
    premier.close();

    DialogueEssai second;
    new QVBoxLayout(&second);
    auto *vue2 = tableau(&second, 4);
    EXPECT_EQ(col::cle_tableau(vue2), QString("dialogue_essai.DialogueEssai/0/4"));
    // The second dialog is never shown: equiper() reads and applies the stored choices at once,
    // without waiting for a display.
    ASSERT_NE(col::equiper(vue2), nullptr);
    EXPECT_TRUE(vue2->isColumnHidden(3));
}

TEST_F(Colonnes, GuetteurEquipeChaqueTableauAuBonMoment)
{
    // Calling it twice must leave a single watcher. That watcher is a child of qApp, so it stays
    // active for tests run later in the same process.
    col::installer();
    col::installer();
    int guetteurs = 0;
    for (QObject *enfant : qApp->children())
        guetteurs += dynamic_cast<col::_Guetteur *>(enfant) != nullptr;
    EXPECT_EQ(guetteurs, 1);
    EXPECT_NE(col::_installe(), nullptr);

    // Sans écran : ni clé, ni marque ; pris en main à son premier affichage dans un écran
    auto *seul = tableau(nullptr, 3);
    // A refusal must not mark the table, otherwise the later attempt, once it sits in a screen,
    // would take it for one already handled.
    EXPECT_EQ(col::equiper(seul), nullptr);
    EXPECT_FALSE(col::cle_tableau(seul).has_value());
    EXPECT_FALSE(seul->property(col::_PROPRIETE).isValid());

    EcranEssai ecran;
    auto *disposition = new QVBoxLayout(&ecran);
    disposition->addWidget(seul);
    // From here on come the cases that must stay without a manager when the screen appears: a
    // single column, a hidden header, the grid inside Qt's calendar, and a table that is itself
    // hidden.
    auto *une_colonne = tableau(&ecran, 1);
    auto *sans_entete = tableau(&ecran, 3);
    sans_entete->horizontalHeader()->hide();
    auto *calendrier = new QCalendarWidget;
    disposition->addWidget(calendrier);
    auto *cachee = tableau(&ecran, 3);
    cachee->hide();
    ecran.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ecran));

    GestionColonnes *g = col::equiper(seul);
    ASSERT_NE(g, nullptr);
    // Being a child of the table, the manager dies with it. Asking again returns the same object,
    // so its connections are not doubled.
    EXPECT_EQ(g->parent(), seul);
    EXPECT_EQ(col::equiper(seul), g);
    EXPECT_EQ(seul->findChildren<GestionColonnes *>().size(), 1);
    EXPECT_EQ(col::equiper(une_colonne), nullptr);
    EXPECT_EQ(col::equiper(sans_entete), nullptr);
    for (QTableView *grille : calendrier->findChildren<QTableView *>())
        EXPECT_EQ(grille->findChildren<GestionColonnes *>().size(), 0);
    EXPECT_EQ(cachee->findChildren<GestionColonnes *>().size(), 0);

    // Une colonne de plus, et au prochain affichage le tableau est pris en main
    une_colonne->setModel(modele(2, une_colonne));
    // Hiding and showing produces a new show event, the moment at which the watcher looks at the
    // table again.
    une_colonne->hide();
    une_colonne->show();
    EXPECT_EQ(une_colonne->findChildren<GestionColonnes *>().size(), 1);
    cachee->show();
    EXPECT_EQ(cachee->findChildren<GestionColonnes *>().size(), 1);
}

// --- Souris sur l'en-tête ---

TEST_F(Colonnes, TableauJamaisToucheRestePareil)
{
    // The helper is not used because the mode and the width have to be in place before the table
    // is equipped, as a screen would set them.
    ecran = std::make_unique<EcranEssai>();
    new QVBoxLayout(ecran.get());
    vue = tableau(ecran.get(), 4);
    entete()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    entete()->resizeSection(0, 140);
    ecran->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ecran.get()));
    const int largeur1 = entete()->sectionSize(1);
    GestionColonnes *g = col::equiper(vue);
    ASSERT_NE(g, nullptr);
    // Lets any postponed restoration run first; checking for an unwritten row before that would
    // prove little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ligne(cle()).has_value());
    EXPECT_EQ(entete()->sectionSize(0), 140);
    EXPECT_EQ(entete()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    EXPECT_EQ(entete()->sectionSize(1), largeur1);
    // The one visible effect of taking over an untouched table: a QTableView header does not let
    // its sections be moved by default.
    EXPECT_TRUE(entete()->sectionsMovable());
}

TEST_F(Colonnes, BordDeColonneSousLaSouris)
{
    GestionColonnes *g = ecran_avec_tableau(4);
    for (int c = 0; c < 4; ++c)
        entete()->resizeSection(c, 100);
    const int b0 = bord(0);
    // The reach is 6 px on both sides. With the edge of column 0 at 100, x from 94 to 106 gives
    // column 0, while 93 and 107 give nothing.
    const struct {
        int x;
        std::optional<int> colonne;
    } cas[] = {{b0, 0}, {b0 - 6, 0}, {b0 + 6, 0}, {b0 - 7, std::nullopt}, {b0 + 7, std::nullopt}, {bord(3), 3}};
    for (const auto &c : cas)
        EXPECT_EQ(g->_colonne_au_bord(c.x), c.colonne) << c.x - b0;

    // Colonne cachée jamais choisie ; deux bords à portée : le plus à gauche
    vue->setColumnHidden(1, true);
    // Column 1 is hidden with no width, so its edge falls on the same x as that of column 0; the
    // visible column must win.
    EXPECT_EQ(g->_colonne_au_bord(bord(0)), 0);
    // Without this lower minimum, resizeSection() would widen the 4 px asked for. Column 2 then
    // ends at 104 and column 0 at 100: x = 104 is within reach of both, and the leftmost is
    // returned although the other is nearer.
    entete()->setMinimumSectionSize(1);
    entete()->resizeSection(2, 4);
    EXPECT_EQ(g->_colonne_au_bord(bord(2)), 0);
}

TEST_F(Colonnes, LargeurStockeeSeulementPendantUnAppuiGauche)
{
    GestionColonnes *g = ecran_avec_tableau(4);
    entete()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    entete()->setSectionResizeMode(3, QHeaderView::Stretch);
    QCoreApplication::processEvents();

    // Appui à 7 px du bord : rien de choisi
    appuyer(Qt::LeftButton, bord(1) + 7);
    // `_souris` follows the left button alone, whether or not a column edge was within reach.
    EXPECT_TRUE(g->_souris);
    EXPECT_EQ(entete()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    relacher(Qt::LeftButton, bord(1) + 7);
    EXPECT_FALSE(g->_souris);

    // Appui près du bord d'une colonne qui se taille seule : interactive à la même largeur
    const int largeur = entete()->sectionSize(1);
    // Qt lets the user drag the edge of interactive sections only, so the press has to change the
    // mode before the drag begins. It keeps the width, and stores nothing until a size really
    // changes.
    appuyer(Qt::LeftButton, bord(1) - 3);
    EXPECT_EQ(entete()->sectionResizeMode(1), QHeaderView::Interactive);
    EXPECT_EQ(entete()->sectionSize(1), largeur);
    EXPECT_FALSE(ligne(cle()).has_value());
    // Stands in for the drag: the resize signal arrives while the left button is down, which is
    // what marks the width as the user's own.
    entete()->resizeSection(1, 150);
    EXPECT_EQ(ligne(cle()), QString("{\"largeurs\": {\"1\": 150}, \"n\": 4}"));
    relacher(Qt::LeftButton, bord(1));

    // Hors appui gauche, largeur nulle, appui droit : rien
    entete()->resizeSection(0, 170);
    appuyer(Qt::RightButton, bord(0));
    EXPECT_FALSE(g->_souris);
    entete()->resizeSection(0, 180);
    relacher(Qt::RightButton, bord(0));
    appuyer(Qt::LeftButton, 2);
    // Qt hides a section by resizing it to 0 and announces it with the same signal. Storing that 0
    // as a width would spoil the column once shown again.
    g->_redimensionnee(2, 100, 0);
    relacher(Qt::LeftButton, 2);
    EXPECT_EQ(ligne(cle()), QString("{\"largeurs\": {\"1\": 150}, \"n\": 4}"));

    // Colonne étirée : son mode reste
    appuyer(Qt::LeftButton, bord(3));
    EXPECT_EQ(entete()->sectionResizeMode(3), QHeaderView::Stretch);
    relacher(Qt::LeftButton, bord(3));
}

// --- Restauration ---

TEST_F(Colonnes, ChaqueNotificationDuModeleProgrammeUneRestauration)
{
    GestionColonnes *g = ecran_avec_tableau(3, "{\"cachees\": [1], \"largeurs\": {\"0\": 90}, \"n\": 3}");
    ASSERT_TRUE(vue->isColumnHidden(1));
    // The cast holds because modele() creates this type of model and nothing has replaced it.
    auto *m = static_cast<QStandardItemModel *>(vue->model());
    QSignalSpy tailles(entete(), &QHeaderView::sectionResized);
    QSignalSpy deplacements(entete(), &QHeaderView::sectionMoved);

    // Le modèle remis à zéro rend la colonne visible ; la restauration la recache
    m->clear();
    m->setColumnCount(3);
    m->setHorizontalHeaderLabels({"a", "b", "c"});
    // Makes the column visible explicitly, so the check does not hang on what the header does with
    // hidden sections after a reset.
    vue->setColumnHidden(1, false);
    m->insertRow(0);
    // The restoration does not run inside the model's signal: the column is still visible here and
    // is hidden once the event loop has turned.
    EXPECT_FALSE(vue->isColumnHidden(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vue->isColumnHidden(1));
    EXPECT_EQ(entete()->sectionSize(0), 90);

    // Déjà appliqué : une restauration de plus ne change rien
    tailles.clear();
    // Since resizing raises signals that lead to storing, applying an unchanged state must emit
    // none. The flag checked below has to be lowered again, otherwise later user changes would be
    // taken for the manager's own.
    g->appliquer();
    EXPECT_EQ(tailles.count(), 0);
    EXPECT_EQ(deplacements.count(), 0);
    EXPECT_FALSE(g->_application_en_cours);

    // Une colonne de plus : les choix attendent que le compte revienne
    m->insertColumn(3);
    QCoreApplication::processEvents();
    // The table now has 4 columns against a stored `n` of 3, so appliquer() leaves the column as
    // it is and does not hide it again.
    vue->setColumnHidden(1, false);
    g->appliquer();
    EXPECT_FALSE(vue->isColumnHidden(1));
}

TEST_F(Colonnes, OrdreEtLargeursDeLUtilisateur)
{
    ecran = std::make_unique<EcranEssai>();
    new QVBoxLayout(ecran.get());
    vue = tableau(ecran.get(), 3);
    // Stretch is set before the table is equipped, so the stored width has to override a mode
    // chosen by the screen.
    entete()->setSectionResizeMode(2, QHeaderView::Stretch);
    depot::definir_parametre(col::_PREFIXE + cle(), "{\"largeurs\": {\"2\": 60}, \"n\": 3}");
    ecran->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ecran.get()));
    GestionColonnes *g = col::equiper(vue);
    // Une largeur stockée pour une colonne étirée : interactive à cette largeur
    EXPECT_EQ(entete()->sectionResizeMode(2), QHeaderView::Interactive);
    EXPECT_EQ(entete()->sectionSize(2), 60);

    // Moving the first column to the end gives [1, 2, 0]. Unlike a width, a move is stored without
    // any mouse press, and `n` stays the last member although `ordre` was added after it.
    entete()->moveSection(0, 2);
    EXPECT_EQ(ligne(cle()), QString("{\"largeurs\": {\"2\": 60}, \"ordre\": [1, 2, 0], \"n\": 3}"));
    // Back in natural order, `ordre` is removed; [0, 1, 2] is not stored.
    entete()->moveSection(2, 0);
    EXPECT_EQ(ligne(cle()), QString("{\"largeurs\": {\"2\": 60}, \"n\": 3}"));
    EXPECT_FALSE(g->etat.contient("ordre"));

    // Double-clic sur un bord : ajustée et stockée ; colonne étirée : rien
    entete()->setSectionResizeMode(1, QHeaderView::Stretch);
    const QString avant = *ligne(cle());
    g->_ajuster_au_contenu(1);
    EXPECT_EQ(entete()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(*ligne(cle()), avant);
    // No button is down, so 300 is not stored; it merely makes the column wider than its contents
    // for the fit to shrink it.
    entete()->resizeSection(0, 300);
    g->_ajuster_au_contenu(0);
    EXPECT_EQ(entete()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_LT(entete()->sectionSize(0), 300);
    // Fitting stores the width without a mouse press. Key "0" follows "2" because widths keep the
    // order in which they were added, not the column order.
    EXPECT_EQ(ligne(cle()), QString("{\"largeurs\": {\"2\": 60, \"0\": %1}, \"n\": 3}").arg(entete()->sectionSize(0)));
}

// --- Menu d'en-tête ---

TEST_F(Colonnes, MenuDEnTete)
{
    GestionColonnes *g = ecran_avec_tableau(5);
    auto *m = static_cast<QStandardItemModel *>(vue->model());
    // Line breaks and repeated spaces in a title are folded for the label. Column 3 gets an empty
    // title and is therefore not offered at all.
    m->setHeaderData(1, Qt::Horizontal, "  Prix\nunitaire ");
    m->setHeaderData(3, Qt::Horizontal, "");
    // Hidden, but not through basculer(): the menu leaves it out, whereas column 2, hidden by the
    // user just after, stays offered unchecked.
    vue->setColumnHidden(4, true); // cachée par l'écran
    g->basculer(2, false);

    std::unique_ptr<QMenu> menu(g->construire_menu());
    EXPECT_EQ(menu->parent(), vue);
    QStringList textes;
    for (QAction *a : menu->actions())
        textes << (a->isSeparator() ? QStringLiteral("---") : a->text());
    EXPECT_EQ(textes, (QStringList{"Colonnes à afficher", "Colonne 0", "Prix unitaire", "Colonne 2", "---",
                                   "Tout afficher", "Ajuster les largeurs au contenu",
                                   "Revenir à l'affichage d'origine", "---", "Exporter ce tableau vers Excel\u2026"}));
    // Positions used below: 0 is the heading, 1 to 3 the offered columns, 4 a separator, 5 to 7
    // the commands, 8 a separator and 9 the export.
    const QList<QAction *> a = menu->actions();
    EXPECT_FALSE(a[0]->isEnabled());
    EXPECT_TRUE(a[1]->isCheckable() && a[1]->isChecked() && a[1]->isEnabled());
    EXPECT_FALSE(a[3]->isChecked());
    EXPECT_TRUE(a[3]->isEnabled());
    EXPECT_TRUE(a[5]->isEnabled());
    EXPECT_TRUE(a[7]->isEnabled());

    // Une seule colonne proposée encore montrée : son entrée est grisée
    g->basculer(0, false);
    // A menu shows the state at the time it was built, so it has to be rebuilt after each change.
    menu.reset(g->construire_menu());
    // Column 3 is still displayed as well, but without a title it is not offered, so it does not
    // count. Greying the entry keeps the user from hiding the last column the menu could bring
    // back.
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());

    // Cocher une entrée montre la colonne et stocke
    menu->actions()[1]->setChecked(true);
    // setChecked() emits toggled and not triggered, so this passes only if the entry reacts to
    // toggled.
    EXPECT_FALSE(vue->isColumnHidden(0));
    EXPECT_EQ(ligne(cle()), QString("{\"cachees\": [2], \"n\": 5}"));
}

TEST_F(Colonnes, MenuSansChoixNiModele)
{
    GestionColonnes *g = ecran_avec_tableau(3);
    std::unique_ptr<QMenu> menu(g->construire_menu());
    const QList<QAction *> a = menu->actions();
    // One heading, 3 columns, a separator, 3 commands, a separator and the export make 10. Without
    // a model the 3 columns go, which leaves 7.
    ASSERT_EQ(a.size(), 10);
    EXPECT_FALSE(a[5]->isEnabled()); // Tout afficher
    EXPECT_FALSE(a[7]->isEnabled()); // Revenir
    // Après « Tout afficher », l'enregistrement garde n : Revenir reste possible
    g->tout_afficher();
    menu.reset(g->construire_menu());
    // The entry follows the record held in memory: the next test shows that the same call leaves
    // no row in the database.
    EXPECT_TRUE(menu->actions()[7]->isEnabled());

    vue->setModel(nullptr);
    EXPECT_EQ(g->_libelle(0), "");
    menu.reset(g->construire_menu());
    EXPECT_EQ(menu->actions().size(), 7);
}

TEST_F(Colonnes, ToutAfficherAjusterEtRevenirALOrigine)
{
    ecran = std::make_unique<EcranEssai>();
    new QVBoxLayout(ecran.get());
    vue = tableau(ecran.get(), 5);
    // Width, modes and the hidden column are set before the table is equipped, because that is the
    // state the manager must later return to.
    entete()->resizeSection(0, 200);
    entete()->setSectionResizeMode(3, QHeaderView::Stretch);
    entete()->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    vue->setColumnHidden(2, true); // cachée par l'écran
    ecran->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ecran.get()));
    GestionColonnes *g = col::equiper(vue);

    g->basculer(1, false);
    g->tout_afficher();
    EXPECT_FALSE(vue->isColumnHidden(1));
    // "Tout afficher" lifts the user's choices and nothing else: a column hidden by the screen
    // stays hidden.
    EXPECT_TRUE(vue->isColumnHidden(2));
    EXPECT_EQ(ligne(cle()), std::nullopt);

    // Ajuster : ni les colonnes cachées ni l'étirée ; une seule écriture
    g->basculer(1, false);
    // Comparing the counter before and after shows one write for the whole adjustment, not one per
    // column. If the counter were unavailable, both values would be -1 and the difference 0, so
    // the test would fail and not pass by accident.
    const qint64 avant = bd::changements_connexion_principale().value_or(-1);
    g->ajuster_toutes();
    EXPECT_EQ(bd::changements_connexion_principale().value_or(-1) - avant, 1);
    EXPECT_EQ(entete()->sectionResizeMode(3), QHeaderView::Stretch);
    EXPECT_EQ(entete()->sectionResizeMode(4), QHeaderView::Interactive);
    const Enregistrement l = g->etat.valeur("largeurs").value<Enregistrement>();
    // Columns 1 and 2 are hidden and 3 is stretched, which leaves 0 and 4. Column 4 sized itself
    // until now and had to become interactive to hold its width.
    EXPECT_EQ(l.cles(), (QStringList{"0", "4"}));
    EXPECT_EQ(l.valeur("0").toInt(), entete()->sectionSize(0));

    // Revenir : modes, largeurs interactives et ordre de l'écran ; plus de ligne
    entete()->moveSection(0, 4);
    g->revenir_a_l_origine();
    EXPECT_FALSE(g->_application_en_cours);
    EXPECT_TRUE(g->etat.vide());
    EXPECT_FALSE(ligne(cle()).has_value());
    EXPECT_FALSE(vue->isColumnHidden(1));
    EXPECT_TRUE(vue->isColumnHidden(2));
    // The fit had replaced these 200 px, so they have to come from what was remembered when the
    // table was taken over.
    EXPECT_EQ(entete()->sectionSize(0), 200);
    EXPECT_EQ(entete()->sectionResizeMode(4), QHeaderView::ResizeToContents);
    EXPECT_EQ(entete()->sectionResizeMode(3), QHeaderView::Stretch);
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(entete()->logicalIndex(v), v);
}

TEST_F(Colonnes, ClicDroitSurLEnTeteOuvreLeMenu)
{
    GestionColonnes *g = ecran_avec_tableau(3);
    g->basculer(1, false);
    EXPECT_EQ(entete()->contextMenuPolicy(), Qt::CustomContextMenu);
    QStringList vus;
    // The menu runs its own event loop inside the emit below, so the reaction must be scheduled
    // beforehand. The references captured stay valid because the callback runs before that emit
    // returns.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // If no menu is open, `vus` stays empty and the check after the emit reports it.
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            vus << a->text();
        for (QAction *a : menu->actions())
            if (a->text() == "Tout afficher")
                a->trigger();
        // Closing the menu ends its event loop; otherwise the emit would never return.
        menu->close();
    });
    emit entete()->customContextMenuRequested(QPoint(10, 5));
    EXPECT_TRUE(vus.contains("Tout afficher"));
    EXPECT_FALSE(vue->isColumnHidden(1));
    QCoreApplication::processEvents();
    // Deferred deletions are not handled by a plain processEvents() called from here, so they are
    // sent explicitly before checking that no menu is left under the table.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vue->findChildren<QMenu *>().isEmpty());
}

TEST_F(Colonnes, ExportAvecLeTitreDeLaFenetreOuDeSonOnglet)
{
    GestionColonnes *g = ecran_avec_tableau(3);
    // Nom proposé et parent du dialogue d'enregistrement, puis écriture dans `chemin`
    // (annulation quand il est vide).
    const auto exporter = [&](const QString &chemin = QString()) {
        QString propose;
        QWidget *parent = nullptr;
        // Registered before the export starts, because exporter_excel() blocks while its dialog is
        // open.
        tests::quand_modal<QFileDialog>([&](QFileDialog *f) {
            propose = QFileInfo(f->selectedFiles().value(0)).completeBaseName();
            parent = f->parentWidget();
            if (chemin.isEmpty()) {
                f->reject();
                return;
            }
            f->selectFile(chemin);
            // The message box that follows a successful export also blocks, so its handler has to
            // be in place before the file dialog is accepted.
            tests::quand_modal<QMessageBox>([](QMessageBox *b) { b->close(); });
            // Queued so that this handler returns before the dialog closes.
            QMetaObject::invokeMethod(f, "accept", Qt::QueuedConnection);
        });
        g->exporter_excel();
        EXPECT_EQ(parent, ecran.get());
        // Removes one separator and the 10 characters of the date: "Tableau 2026-01-05" has 18
        // characters, and 18 - 11 leaves "Tableau".
        return propose.left(propose.size() - 11);  // sans « AAAA-MM-JJ »
    };
    const QString chemin = tests::dossier_tmp() + QStringLiteral("/entete.xlsx");
    EXPECT_EQ(exporter(chemin), "Tableau");
    const auto lignes = app::tableur::lire(chemin);
    // The column titles are on the fourth row of the sheet, index 3; stopping here avoids reading
    // past the end of a shorter file.
    ASSERT_GE(lignes.size(), 4u);
    QStringList entetes;
    for (const auto &v : lignes[3])
        entetes << app::tableur::texte(v);
    QStringList attendues;
    for (int c = 0; c < 3; ++c)
        attendues << vue->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(entetes, attendues);

    // With neither a window title nor tabs, the name fell back to "Tableau"; a title now replaces
    // it.
    ecran->setWindowTitle("Clients");
    EXPECT_EQ(exporter(), "Clients");

    auto *onglets = new QTabWidget(ecran.get());
    onglets->setObjectName("onglets");
    onglets->addTab(new QWidget, "Fiche");
    onglets->addTab(new QWidget, "Relevé");
    // The window is still titled "Clients", so the label of the current tab takes precedence over
    // it. The second tab is selected to show that the current one is used, not the first.
    onglets->setCurrentIndex(1);
    EXPECT_EQ(exporter(), "Relevé");
}

#include "test_colonnes.moc"

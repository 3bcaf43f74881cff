// Bouton « Plus » et menu contextuel : entrées reconstruites à chaque ouverture.
#include "app/ui/widgets.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace app::ui::widgets;

namespace {

// Ouverture du menu du bouton (ce qui le reconstruit) ; rend ses entrées
QList<QAction *> ouvrir(QPushButton *bouton)
{
    // Sending the signal by hand triggers the rebuild without showing a menu, so no window has to
    // be closed afterwards.
    QMenu *menu = bouton->menu();
    EXPECT_NE(menu, nullptr);
    emit menu->aboutToShow();
    return menu->actions();
}

// Textes des entrées, "|" pour un séparateur
QStringList textes(const QList<QAction *> &entrees)
{
    QStringList t;
    for (QAction *a : entrees)
        t.append(a->isSeparator() ? QStringLiteral("|") : a->text());
    return t;
}

// Every call opens the menu again, so the entry returned belongs to the latest rebuild. Fetch it
// anew after another opening rather than keeping the pointer.
QAction *entree(QPushButton *bouton, const QString &texte)
{
    for (QAction *a : ouvrir(bouton))
        if (a->text() == texte)
            return a;
    ADD_FAILURE() << "pas d'entrée " << texte.toStdString();
    return nullptr;
}

// The buttons are children of `ecran`, which deletes them. The menus built in the tests are local
// objects, so they go before the fixture does.
class Plus : public ::testing::Test {
protected:
    QWidget ecran;
    QPushButton *a = new QPushButton("A", &ecran);
    QPushButton *b = new QPushButton("B", &ecran);
};

TEST_F(Plus, ConstructionMasqueLesBoutons)
{
    BoutonPlus plus({a, b}, QStringLiteral("Plus"), &ecran);
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(plus.text(), "Plus");
    EXPECT_EQ(plus.toolTip(), "Autres actions");
    // The role must exist and be empty: toString alone would also give an empty text for a
    // property that was never set.
    EXPECT_TRUE(plus.property("role").isValid());
    EXPECT_EQ(plus.property("role").toString(), "");
    ASSERT_NE(plus.menu(), nullptr);
    EXPECT_EQ(plus.menu()->parent(), &plus);
    // Rempli dès la construction, sans ouverture
    EXPECT_EQ(textes(plus.menu()->actions()), (QStringList{"A", "B"}));
    EXPECT_EQ(textes(ouvrir(&plus)), (QStringList{"A", "B"}));
    // An empty list is accepted, and the default label is "Plus".
    EXPECT_EQ(BoutonPlus({}).text(), "Plus");
}

TEST_F(Plus, EntreesSuiventLesBoutonsAChaqueOuverture)
{
    BoutonPlus plus({a, b});
    // The button changes after the menu was built. The next opening must show the new text and
    // state, which proves that entries are not frozen at construction.
    a->setEnabled(false);
    a->setText("A modifié");
    EXPECT_FALSE(entree(&plus, "A modifié")->isEnabled());
    EXPECT_TRUE(entree(&plus, "B")->isEnabled());
    a->setEnabled(true);
    EXPECT_TRUE(entree(&plus, "A modifié")->isEnabled());
}

TEST_F(Plus, ChoisirUneEntreeCliqueLeBoutonUneFois)
{
    QSignalSpy clics_a(a, &QPushButton::clicked);
    QSignalSpy clics_b(b, &QPushButton::clicked);
    int appels = 0;
    // The list mixes buttons, separators and label-and-function pairs. A button's entry clicks the
    // real button, while a pair calls its function and clicks nothing.
    BoutonPlus plus({a, SEPARATEUR, ActionMenu{"&Exporter", [&] { ++appels; }}, b});
    entree(&plus, "A")->trigger();
    EXPECT_EQ(clics_a.count(), 1);
    EXPECT_EQ(clics_b.count(), 0);
    entree(&plus, "&Exporter")->trigger();
    EXPECT_EQ(appels, 1);
    EXPECT_EQ(clics_a.count(), 1);
}

TEST_F(Plus, EperluettesEtBullesDAide)
{
    a->setText("Prix & remises");
    a->setToolTip("Tarifs du client");
    BoutonPlus plus({a, b, ActionMenu{"&Imprimer", [] {}}});
    const QList<QAction *> entrees = ouvrir(&plus);
    // The indexes below would be invalid on a shorter list, so the test stops here if the size is
    // wrong.
    ASSERT_EQ(entrees.size(), 3);
    // « & » d'un bouton doublé : affiché tel quel ; celui d'une paire reste un raccourci
    EXPECT_EQ(entrees[0]->text(), "Prix && remises");
    EXPECT_EQ(entrees[2]->text(), "&Imprimer");
    EXPECT_EQ(entrees[0]->toolTip(), "Tarifs du client");
    // Sans bulle propre, QAction rend son texte
    EXPECT_EQ(entrees[1]->toolTip(), "B");
}

TEST_F(Plus, BoutonDetruitIgnore)
{
    auto *c = new QPushButton("C", &ecran);
    BoutonPlus plus({a, c, b});
    // The button is deleted after being given to the menu. Its entry must vanish at the next
    // opening, and the others must go on working.
    delete c;
    EXPECT_EQ(textes(ouvrir(&plus)), (QStringList{"A", "B"}));
    entree(&plus, "B")->trigger();
}

TEST_F(Plus, Separateurs)
{
    // Separators at the start, at the end or repeated are dropped: of six elements only "A", one
    // separator and "B" remain.
    BoutonPlus plus({SEPARATEUR, a, SEPARATEUR, SEPARATEUR, b, SEPARATEUR});
    EXPECT_EQ(textes(ouvrir(&plus)), (QStringList{"A", "|", "B"}));
}

// --- menu contextuel ---

TEST_F(Plus, MenuContextuelMasqueTantQueRienNEstPropose)
{
    // Neither button has been offered yet. The "Voir" pair alone isn't enough to make the menu
    // button appear.
    MenuContextuel menu({a, SEPARATEUR, ActionMenu{"Voir", [] {}}, b}, QStringLiteral("Ce BL"), &ecran);
    EXPECT_TRUE(menu.isHidden());
    EXPECT_TRUE(menu.toolTip().isEmpty());
    EXPECT_EQ(menu.property("role").toString(), "");
    EXPECT_EQ(menu.boutons(), (QList<QPushButton *>{a, b}));
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(MenuContextuel::est_propose(a));

    // The rule can be changed at any time, but the visibility of the menu button follows only when
    // actualiser is called.
    MenuContextuel::proposer_si(b, true);
    EXPECT_TRUE(MenuContextuel::est_propose(b));
    EXPECT_TRUE(menu.isHidden()); // attend actualiser
    menu.actualiser();
    EXPECT_FALSE(menu.isHidden());
    // `a` is not offered, so its entry is missing and the separator behind it would come first; it
    // is dropped too.
    EXPECT_EQ(textes(ouvrir(&menu)), (QStringList{"Voir", "B"}));

    MenuContextuel::proposer_si(a, true);
    // The content follows the rule at each opening, without a call to actualiser.
    EXPECT_EQ(textes(ouvrir(&menu)), (QStringList{"A", "|", "Voir", "B"}));
    MenuContextuel::proposer_si(a, false);
    menu.proposer_si(b, false);
    menu.actualiser();
    EXPECT_TRUE(menu.isHidden());
    EXPECT_EQ(menu.boutons(), (QList<QPushButton *>{a, b}));
}

TEST_F(Plus, MenuContextuelRempliSelonSaRegleDesLaConstruction)
{
    // The rule is set before the menu exists, so it must be kept outside the menu and read during
    // construction.
    MenuContextuel::proposer_si(a, true);
    MenuContextuel menu({a, b}, QStringLiteral("Actions"));
    EXPECT_FALSE(menu.isHidden());
    EXPECT_EQ(textes(menu.menu()->actions()), QStringList{"A"});
}

TEST_F(Plus, MenuContextuelBoutonDetruit)
{
    MenuContextuel menu({a, b}, QStringLiteral("Actions"));
    MenuContextuel::proposer_si(a, true);
    // Deleting the button also removes it from its parent, so the fixture won't delete it twice.
    // An offered button that no longer exists must not keep the menu visible.
    delete a;
    a = nullptr;
    EXPECT_EQ(menu.boutons(), QList<QPushButton *>{b});
    menu.actualiser();
    EXPECT_TRUE(menu.isHidden());
    EXPECT_TRUE(ouvrir(&menu).isEmpty());
}

TEST_F(Plus, MontrerSi)
{
    a->setEnabled(false);
    // Showing a button must not enable it, and repeating the same call changes nothing.
    montrer_si(a, true);
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(a->isEnabled());
    montrer_si(a, false);
    EXPECT_TRUE(a->isHidden());
    montrer_si(a, false);
    EXPECT_TRUE(a->isHidden());
    montrer_si(a, true);
    EXPECT_FALSE(a->isHidden());
}

} // namespace

// Choix de l'activité par boutons ronds et listes de filtre par activité ou par commercial.
#include "app/ui/widgets.h"

#include "app/config.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/operations_test.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace app::ui::widgets;
namespace depot = app::depot;

namespace {

// Exercises the activity choice made of radio buttons and the two filter combo boxes. Each widget
// is filled from stored parameters and client or operation data, or from a list given to the
// constructor, then read back through its text or its item data. The choice tests look at the
// buttons and their group directly to confirm that at most one is checked. The filter tests refill
// the same combo box after changing the stored list, and check which choice survives and that no
// signal is sent.
QStringList textes_boutons(const ChoixActivite &choix)
{
    QStringList textes;
    for (const auto &[nom, bouton] : choix._boutons)
        textes.append(bouton->text());
    return textes;
}

// Counts the checked buttons themselves, because text() returns a single name and could not reveal
// a second checked button.
int nb_coches(const ChoixActivite &choix)
{
    int n = 0;
    for (const auto &[nom, bouton] : choix._boutons)
        n += bouton->isChecked() ? 1 : 0;
    return n;
}

class ActivitesDesDonnees : public tests::BaseOperations {};

TEST_F(ActivitesDesDonnees, BoutonsDeLaListeEtDesOperations)
{
    depot::definir_parametre("activites", "Tissage\nBroderie");
    const qint64 client = ajouter_client("Alpha");
    // " tissage " matches "Tissage" once trimmed and compared without case, so it adds no button.
    // "Tissus importés" is not in the stored list and comes after it.
    ajouter_operation(client, {{"activite", " tissage "}});
    ajouter_operation(client, {{"activite", "Tissus importés"}});

    // Built without a list, the widget takes its names from the database, so the data must be
    // written before this line.
    const ChoixActivite choix;
    EXPECT_EQ(textes_boutons(choix), (QStringList{"Tissage", "Broderie", "Tissus importés"}));
    EXPECT_EQ(nb_coches(choix), 0);
    EXPECT_EQ(choix.text(), "");
}

TEST(ChoixActivite, EcritureEtLecture)
{
    // One widget serves all the cases, so each value is written over the previous choice. "Tissus
    // importes" comes right after "BRODERIE" and must leave nothing checked: an unknown value
    // clears the choice. Case is folded, so "STRASSE" finds "Straße", but accents count.
    ChoixActivite choix(nullptr, QStringList{"Tissage", "Broderie", "Tissus importés", "Straße"});
    const struct {
        QString valeur;
        QString attendu;
    } cas[] = {
        {"  tissage ", "Tissage"}, {"BRODERIE", "Broderie"}, {"Tissus importes", ""},
        {"Tissage", "Tissage"},    {"", ""},                 {QString(), ""},
        {"STRASSE", "Straße"},     {"tissage broderie", ""},
    };
    for (const auto &c : cas) {
        choix.setText(c.valeur);
        EXPECT_EQ(choix.text(), c.attendu) << c.valeur.toStdString();
        EXPECT_EQ(nb_coches(choix), c.attendu.isEmpty() ? 0 : 1) << c.valeur.toStdString();
    }
    // La réponse de text() rétablit le même choix.
    choix.setText("broderie");
    const QString lu = choix.text();
    choix.clear();
    // The text read back has the spelling of the button, "Broderie", not the "broderie" that was
    // written; it must be accepted as input in turn.
    choix.setText(lu);
    EXPECT_EQ(choix.text(), "Broderie");
}

TEST(ChoixActivite, ViderPuisCliquerResteExclusif)
{
    ChoixActivite choix(nullptr, QStringList{"Tissage", "Broderie"});
    choix.setText("Broderie");
    // An exclusive QButtonGroup does not let its checked button be unchecked on its own, so
    // emptying the choice has to get round that rule. The clicks and the last check below prove
    // that exclusivity is back afterwards.
    choix.clear();
    EXPECT_EQ(nb_coches(choix), 0);

    choix._boutons[0].second->click();
    EXPECT_EQ(choix.text(), "Tissage");
    choix._boutons[1].second->click();
    EXPECT_EQ(choix.text(), "Broderie");
    EXPECT_EQ(nb_coches(choix), 1);
    EXPECT_TRUE(choix._groupe->exclusive());
}

TEST(ChoixActivite, FocusAuBoutonDeGauche)
{
    QWidget fenetre;
    // Both widgets belong to fenetre and are destroyed with it, hence no delete here.
    auto *choix = new ChoixActivite(&fenetre, QStringList{"Tissage", "Broderie"});
    auto *vide = new ChoixActivite(&fenetre, QStringList{});
    fenetre.show();
    // QApplication::focusWidget() only reports a widget of the active window, so the focus checks
    // mean nothing before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));

    choix->setText("Broderie");
    choix->setFocus();
    // Focus goes to the leftmost button even though "Broderie" is the checked one.
    EXPECT_EQ(QApplication::focusWidget(), choix->_boutons[0].second);

    // With no buttons there is nothing to hand the focus to; the call must still go through and
    // the text stay empty.
    vide->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(vide->text(), "");
    // Focus is first moved to the second button, otherwise the final check could pass on the focus
    // left by the earlier call.
    choix->_boutons[1].second->setFocus();
    choix->setFocus(Qt::ShortcutFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), choix->_boutons[0].second);
}

// Lets a test change the application palette, which is global, and puts it back afterwards so that
// later tests do not inherit the colours.
class StyleChoix : public ::testing::Test {
protected:
    void TearDown() override { QApplication::setPalette(_origine); }
    static void palette(const QColor &texte, const QColor &base)
    {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Text, texte);
        p.setColor(QPalette::Base, base);
        QApplication::setPalette(p);
    }

private:
    // Captured when the fixture is built, before the test body can call palette().
    QPalette _origine = QApplication::palette();
};

TEST_F(StyleChoix, CouleursMeleesEtOrdreDesRegles)
{
    // Black on white makes the mix readable: #4d is 77 of 255, about 70 % text and 30 % base, for
    // the border, and #a6 is 166, about 35 % text, for the disabled state.
    palette(Qt::black, Qt::white);
    const QString clair = ChoixActivite::_feuille_de_style();
    EXPECT_TRUE(clair.contains("border-radius: 9px; border: 2px solid #4d4d4d; background: #ffffff;")) << clair.toStdString();
    EXPECT_TRUE(clair.contains("QRadioButton::indicator:disabled { border-color: #a6a6a6; }"));
    EXPECT_TRUE(clair.contains("QRadioButton:disabled { color: #a6a6a6; }"));
    EXPECT_TRUE(clair.contains("border: 2px solid #1f5fae; background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, "
                               "fx:0.5, fy:0.5, stop:0 #1f5fae, stop:0.5 #1f5fae, stop:0.6 #ffffff, stop:1 #ffffff);"));
    EXPECT_EQ(ChoixActivite(nullptr, QStringList{"Tissage"}).styleSheet(), clair);

    // In a style sheet, the later of two equally specific rules wins, so the disabled indicator
    // must follow the checked one. Starting at -1 accepts a first rule at position 0 and also
    // rejects a missing selector, for which indexOf returns -1.
    qsizetype avant = -1;
    for (const char *selecteur : {"QRadioButton { spacing: 7px; }", "QRadioButton::indicator {",
                                  "QRadioButton::indicator:checked {", "QRadioButton::indicator:disabled {",
                                  "QRadioButton:disabled {"}) {
        const qsizetype ici = clair.indexOf(QLatin1String(selecteur));
        EXPECT_GT(ici, avant) << selecteur;
        avant = ici;
    }

    // The same proportions on swapped colours give #b2 (178) and #59 (89). The accent is not
    // mixed: it changes to a lighter blue on a dark base.
    palette(Qt::white, Qt::black);
    const QString sombre = ChoixActivite::_feuille_de_style();
    EXPECT_TRUE(sombre.contains("border: 2px solid #b2b2b2; background: #000000;")) << sombre.toStdString();
    EXPECT_TRUE(sombre.contains("border-color: #595959;"));
    EXPECT_TRUE(sombre.contains("stop:0 #7db4ff"));
}

// --- Listes de filtre ---

QStringList textes(const QComboBox &combo)
{
    QStringList t;
    for (int i = 0; i < combo.count(); ++i)
        t.append(combo.itemText(i));
    return t;
}

// Selects by item data, not by the visible label. The function returns void because ASSERT_GE
// needs it, and a failure leaves only this function: the calling test goes on with the previous
// selection.
void choisir(QComboBox &combo, const QString &donnee)
{
    const int i = combo.findData(donnee);
    ASSERT_GE(i, 0) << donnee.toStdString();
    combo.setCurrentIndex(i);
}

class FiltresListes : public tests::BaseOperations {};

TEST_F(FiltresListes, ListesVidesEtPremierRemplissage)
{
    QComboBox activites, commerciaux;
    // A combo box that has not been filled has no current item, and both readers must then answer
    // with an empty text.
    EXPECT_EQ(activite_choisie(&activites), "");
    EXPECT_EQ(commercial_choisi(&commerciaux), "");

    remplir_filtre_activite(&activites);
    remplir_filtre_commercial(&commerciaux);
    EXPECT_EQ(textes(activites), (QStringList{"(Toutes)", "(Non classé)"}));
    EXPECT_EQ(textes(commerciaux), (QStringList{"(Tous)", "(Sans commercial)"}));
    EXPECT_EQ(activites.currentIndex(), 0);
    EXPECT_EQ(commerciaux.currentIndex(), 0);
    EXPECT_EQ(activite_choisie(&activites), "");
    EXPECT_EQ(commercial_choisi(&commerciaux), "");
    // The last entry carries a constant as its data, which keeps "not classified" apart from "no
    // filter", whose data is empty.
    EXPECT_EQ(activites.itemData(1).toString(), app::config::FILTRE_SANS_ACTIVITE);
    EXPECT_EQ(commerciaux.itemData(1).toString(), app::config::FILTRE_SANS_COMMERCIAL);
}

TEST_F(FiltresListes, NouveauRemplissageGardeLeChoixSansSignal)
{
    QComboBox combo;
    depot::definir_parametre("activites", "Tissage\nBroderie\nTeinture");
    remplir_filtre_activite(&combo);
    EXPECT_EQ(textes(combo), (QStringList{"(Toutes)", "Tissage", "Broderie", "Teinture", "(Non classé)"}));
    // The spy is attached after the first filling, so only the refills and explicit choices are
    // counted.
    QSignalSpy changements(&combo, &QComboBox::currentIndexChanged);

    // The cases form a chain: each choice is looked up in the list left by the case before.
    // "Tissage" can be chosen in the third only because the second stored it. A choice that
    // vanishes falls back to the empty one, and "BRODERIE" does not keep "Broderie" since the
    // comparison here is exact.
    const struct {
        QString choix;
        QString liste_suivante;
        QString attendu;
    } cas[] = {
        {"Broderie", "Broderie\nTeinture", "Broderie"},
        {app::config::FILTRE_SANS_ACTIVITE, "Tissage", app::config::FILTRE_SANS_ACTIVITE},
        {"Tissage", "Broderie", ""},
        {"Broderie", "BRODERIE", ""},
    };
    for (const auto &c : cas) {
        choisir(combo, c.choix);
        // choisir itself changes the index and is recorded by the spy, so the count is reset just
        // before the refill.
        changements.clear();
        depot::definir_parametre("activites", c.liste_suivante);
        remplir_filtre_activite(&combo);
        EXPECT_EQ(activite_choisie(&combo), c.attendu) << c.choix.toStdString() << " -> " << c.liste_suivante.toStdString();
        EXPECT_EQ(changements.count(), 0) << c.choix.toStdString();
    }
}

TEST_F(FiltresListes, CommerciauxTexteTousEtNomsDesDonnees)
{
    depot::definir_parametre("commerciaux", "Karim");
    ajouter_client("Alpha", {{"commercial", " Élodie "}});
    QComboBox combo;
    remplir_filtre_commercial(&combo, "(Tout le monde)");
    EXPECT_EQ(textes(combo), (QStringList{"(Tout le monde)", "Karim", "Élodie", "(Sans commercial)"}));
    // The caller's wording changes only the label; the first entry still means no filter.
    EXPECT_EQ(combo.itemData(0).toString(), "");

    choisir(combo, "Élodie");
    EXPECT_EQ(commercial_choisi(&combo), "Élodie");
    choisir(combo, app::config::FILTRE_SANS_COMMERCIAL);
    QSignalSpy changements(&combo, &QComboBox::currentIndexChanged);
    // Emptying the parameter removes "Karim" but not "Élodie", who comes from a client. The
    // selected entry moves from index 3 to 2, and even so no change may be signalled.
    depot::definir_parametre("commerciaux", "");
    remplir_filtre_commercial(&combo, "(Tout le monde)");
    EXPECT_EQ(commercial_choisi(&combo), app::config::FILTRE_SANS_COMMERCIAL);
    EXPECT_EQ(textes(combo), (QStringList{"(Tout le monde)", "Élodie", "(Sans commercial)"}));
    EXPECT_EQ(changements.count(), 0);
}

}  // namespace

// Champ de date facultatif : vide veut dire sans borne, « modifiee » seulement sur un vrai changement.
#include "app/ui/widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace app::ui::widgets;

namespace {

// Exercises an optional date field in an active window, next to a second line edit whose role is
// to take the focus away. Typed text, values set by code and calendar picks all end in valeur_iso,
// while a spy counts the emissions of modifiee. For the line and its calendar, the signal must
// follow a change of the ISO bound and not of the text; the calendar of the button signals even
// when the same date is picked.
class ChampDateFiltre : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Adding the widgets to this layout makes them children of fenetre, which deletes them
        // with itself; the tests must not delete them.
        auto *disposition = new QVBoxLayout(&fenetre);
        disposition->addWidget(champ);
        disposition->addWidget(autre);
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
    }
    void entrer()
    {
        champ->ligne->setFocus();
        QCoreApplication::processEvents();
    }
    void quitter()
    {
        autre->setFocus();
        QCoreApplication::processEvents();
    }
    // Calendrier ouvert depuis la ligne (un clic l'ouvre après retour à la boucle)
    _MenuCalendrier *calendrier()
    {
        champ->ligne->ouvrir_calendrier();
        // A test may open the calendar twice, and an earlier menu can still be a child of the
        // line. Children come in creation order, so the last one is the newest.
        const auto menus = champ->ligne->findChildren<_MenuCalendrier *>();
        return menus.isEmpty() ? nullptr : menus.last();
    }

    QWidget fenetre;
    ChampDate *champ = new ChampDate;
    QLineEdit *autre = new QLineEdit;
    // Members are initialised from top to bottom, so the spy must stay declared after champ, to
    // which it connects.
    QSignalSpy signaux{champ, &ChampDate::modifiee};
};

TEST_F(ChampDateFiltre, NeufEtVide)
{
    EXPECT_EQ(champ->valeur_iso(), "");
    EXPECT_TRUE(champ->est_vide());
    EXPECT_TRUE(champ->bouton->isHidden());
    EXPECT_EQ(champ->bouton->text(), "▾");
    EXPECT_EQ(champ->sizeHint(), QSize(150, 28));
    EXPECT_EQ(champ->ligne->minimumWidth(), 105);
    EXPECT_EQ(champ->ligne->maximumWidth(), 138);
    EXPECT_EQ(signaux.count(), 0);
}

TEST_F(ChampDateFiltre, SaisieSignaleeUneSeuleFois)
{
    entrer();
    QTest::keyClicks(champ->ligne, QStringLiteral("5/1/26"));
    QTest::keyClick(champ->ligne, Qt::Key_Return);
    EXPECT_EQ(champ->ligne->text(), "05/01/2026");
    EXPECT_EQ(champ->valeur_iso(), "2026-01-05");
    EXPECT_FALSE(champ->est_vide());
    EXPECT_EQ(signaux.count(), 1);
    // Validates the same date a second time, then once more by leaving the field; the count must
    // stay at 1.
    QTest::keyClick(champ->ligne, Qt::Key_Return);
    quitter();
    EXPECT_EQ(signaux.count(), 1);
}

TEST_F(ChampDateFiltre, ValeurPoseeParLeProgrammeSansSignal)
{
    champ->definir_iso(QStringLiteral("2026-01-05"));
    EXPECT_EQ(champ->ligne->text(), "05/01/2026");
    entrer();
    quitter();
    // Emitting the signal of the line by hand replays an end of editing without any keystroke. It
    // must find no difference, so definir_iso has to update the reference date as well as the
    // text.
    emit champ->ligne->editingFinished();
    EXPECT_EQ(signaux.count(), 0);

    champ->effacer();
    EXPECT_EQ(champ->ligne->text(), "");
    EXPECT_EQ(champ->valeur_iso(), "");
    emit champ->ligne->editingFinished();
    EXPECT_EQ(signaux.count(), 0);

    // Illisible posé par le programme : montré tel quel, sans borne
    champ->definir_iso(QStringLiteral("bientôt"));
    EXPECT_EQ(champ->ligne->text(), "bientôt");
    EXPECT_TRUE(champ->est_vide());
    emit champ->ligne->editingFinished();
    EXPECT_EQ(signaux.count(), 0);
}

TEST_F(ChampDateFiltre, ChoixDansLeCalendrier)
{
    champ->definir_iso(QStringLiteral("2026-01-05"));
    _MenuCalendrier *menu = calendrier();
    ASSERT_NE(menu, nullptr);
    // Emitting clicked stands for a pick by the user, without having to aim at a day. The 5th is
    // already the value and stays silent; the 20th is a change.
    emit menu->_calendrier->clicked(QDate(2026, 1, 5));
    EXPECT_EQ(signaux.count(), 0);

    menu = calendrier();
    emit menu->_calendrier->clicked(QDate(2026, 1, 20));
    EXPECT_EQ(signaux.count(), 1);
    EXPECT_EQ(champ->valeur_iso(), "2026-01-20");
}

TEST_F(ChampDateFiltre, DateImpossibleDevientSansBorne)
{
    champ->definir_iso(QStringLiteral("2026-01-05"));
    entrer();
    champ->ligne->selectAll();
    // February has no 31st, yet the text must be kept after Return. The bound goes from 2026-01-05
    // to empty, which is one change and so one signal.
    QTest::keyClicks(champ->ligne, QStringLiteral("31/02/2026"));
    EXPECT_EQ(champ->ligne->text(), "31/02/2026");
    QTest::keyClick(champ->ligne, Qt::Key_Return);
    EXPECT_EQ(signaux.count(), 1);
    EXPECT_EQ(champ->valeur_iso(), "");
    EXPECT_TRUE(champ->est_vide());
    EXPECT_FALSE(champ->ligne->styleSheet().isEmpty());

    // D'un illisible à un autre : la borne reste vide, pas de signal
    champ->ligne->setText(QStringLiteral("32/01/2026"));
    QTest::keyClick(champ->ligne, Qt::Key_Return);
    EXPECT_EQ(signaux.count(), 1);
}

TEST_F(ChampDateFiltre, InactifNiFrappeNiCalendrier)
{
    champ->setEnabled(false);
    EXPECT_FALSE(champ->isEnabled());
    EXPECT_FALSE(champ->ligne->isEnabled());
    EXPECT_FALSE(champ->bouton->isEnabled());
    QTest::keyClicks(champ->ligne, QStringLiteral("05"));
    QTest::mouseClick(champ->ligne, Qt::LeftButton);
    // A click opens the calendar only once the loop has run, so finding no menu proves nothing
    // before that. The same wait in the enabled case below shows that it is long enough.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(champ->ligne->text(), "");
    EXPECT_TRUE(champ->ligne->findChildren<_MenuCalendrier *>().isEmpty());

    champ->setEnabled(true);
    QTest::mouseClick(champ->ligne, Qt::LeftButton);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(champ->ligne->findChildren<_MenuCalendrier *>().size(), 1);
}

TEST_F(ChampDateFiltre, BoutonCalendrierSignaleToujours)
{
    champ->definir_iso(QStringLiteral("2026-01-05"));
    champ->bouton->show();
    champ->bouton->click();
    // This menu is a direct child of champ, while the one opened from the line hangs from ligne;
    // the restricted search tells them apart.
    const auto menus = champ->findChildren<_MenuCalendrier *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.first()->_calendrier->selectedDate(), QDate(2026, 1, 5));
    emit menus.first()->_calendrier->clicked(QDate(2026, 1, 5));
    EXPECT_EQ(signaux.count(), 1);
    EXPECT_EQ(champ->valeur_iso(), "2026-01-05");
}

} // namespace

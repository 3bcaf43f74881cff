// Date toujours remplie : calendrier commun au lieu de celui de Qt, passage automatique.
#include "app/ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace app::ui::widgets;

namespace {

// Built from its code point, so the test does not depend on the encoding of the source.
const QString DEUX_EXPOSANT = QString(QChar(0x00B2));

class EditeurDate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `editeur` and `autre` are created without a parent; adding them to this layout hands
        // them to `fenetre`, which deletes them.
        auto *disposition = new QVBoxLayout(&fenetre);
        disposition->addWidget(editeur);
        disposition->addWidget(autre);
        fenetre.show();
        // Keyboard focus takes effect in an active window, so without one the key tests would mean
        // nothing; the assertion stops the test early.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
        editeur->setFocus();
        QCoreApplication::processEvents();
    }

    // The text field inside the editor covers the area a user clicks, so mouse events are aimed at
    // it.
    QLineEdit *ligne() const { return editeur->findChild<QLineEdit *>(); }

    // Returns the newest menu, or null if none was opened. A closed menu can still be a child of
    // the editor, so callers must check isVisible() to know whether it is open.
    _MenuCalendrier *menu() const
    {
        const auto menus = editeur->findChildren<_MenuCalendrier *>(Qt::FindDirectChildrenOnly);
        return menus.isEmpty() ? nullptr : menus.last();
    }

    // Une touche de texte : "²" ou un chiffre, portée à l'éditeur comme au clavier
    void taper(const QString &texte)
    {
        // The limit of 128 keeps digits of other scripts out of this branch; "7" gives Qt::Key_0 +
        // 7.
        const int code = texte.at(0).isDigit() && texte.at(0).unicode() < 128
                             ? Qt::Key_0 + texte.at(0).digitValue()
                             : int(Qt::Key_twosuperior);
        QTest::sendKeyEvent(QTest::Click, editeur, Qt::Key(code), texte, Qt::NoModifier);
    }

    QWidget fenetre;
    DateSaisie *editeur = new DateSaisie(QDate(2026, 1, 5));
    QLineEdit *autre = new QLineEdit;
};

TEST(DateSaisie, Reglages)
{
    DateSaisie editeur;
    EXPECT_EQ(editeur.date(), QDate::currentDate());
    EXPECT_EQ(editeur.displayFormat(), "dd/MM/yyyy");
    EXPECT_EQ(editeur.property("sansFleches"), QVariant(true));
    EXPECT_EQ(editeur.minimumWidth(), 130);
    ASSERT_NE(editeur.action_calendrier, nullptr);
    EXPECT_EQ(editeur.action_calendrier->toolTip(), "Choisir dans le calendrier (F4)");
    EXPECT_EQ(editeur.action_calendrier->text(), "");
    EXPECT_FALSE(editeur.action_calendrier->icon().isNull());
    EXPECT_TRUE(editeur.findChild<QLineEdit *>()->actions().contains(editeur.action_calendrier));

    editeur.setCalendarPopup(true);
    // The class's own setter has no effect. The one in QDateTimeEdit is not virtual, so a call
    // through the base does turn Qt's popup on, and it has to be put out again on display.
    EXPECT_FALSE(editeur.calendarPopup());
    // Par la classe de base : éteint de nouveau dès l'affichage
    static_cast<QDateTimeEdit &>(editeur).setCalendarPopup(true);
    editeur.show();
    EXPECT_FALSE(editeur.calendarPopup());
    EXPECT_EQ(DateSaisie(QDate(2026, 3, 4)).date(), QDate(2026, 3, 4));
}

TEST_F(EditeurDate, ClicOuvreLeCalendrierCommun)
{
    // The editor is already shown here, so the display can no longer correct the setting: the
    // click itself must cope with it.
    static_cast<QDateTimeEdit *>(editeur)->setCalendarPopup(true);
    QTest::mouseClick(ligne(), Qt::LeftButton);
    // The click merely schedules the opening, hence the turn of the event loop before the menu is
    // looked for.
    EXPECT_EQ(menu(), nullptr); // après retour à la boucle
    QTest::qWait(0);
    QCoreApplication::processEvents();
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(menu()->isVisible());
    EXPECT_EQ(menu()->_calendrier->selectedDate(), QDate(2026, 1, 5));
    EXPECT_FALSE(editeur->calendarPopup());
}

// `sections` has one entry per key in `touches`, at the same index. A `jour` of 0 skips the check
// of both day and month.
struct CasFrappe {
    QDateTimeEdit::Section depart;
    QStringList touches;
    QList<QDateTimeEdit::Section> sections; // section courante après chaque touche
    int jour, mois;                         // date finale (0 : non vérifié)
};

TEST_F(EditeurDate, PassageAutomatiqueALaSectionSuivante)
{
    using S = QDateTimeEdit::Section;
    const S J = S::DaySection, M = S::MonthSection, A = S::YearSection;
    // A section is left as soon as no further digit could fit. Day "1" may become 15, so it waits,
    // while "4" moves on at once; month "0" waits and "2" moves on. The year is the last section,
    // so four digits stay there.
    const std::vector<CasFrappe> cas = {
        {J, {"1", "5"}, {J, M}, 15, 1},
        {J, {"4"}, {M}, 4, 1},
        {J, {"3", "1"}, {J, M}, 31, 1},
        {M, {"0", "7"}, {M, A}, 5, 7},
        {M, {"2"}, {A}, 5, 2},
        {M, {"1", "2"}, {M, A}, 5, 12},
        {A, {"2", "0", "2", "7"}, {A, A, A, A}, 0, 0},
        // « ² » vaut 2 sans être un chiffre : ni compté ni tapé, on reste sur le mois
        {M, {DEUX_EXPOSANT}, {M}, 5, 1},
        {M, {"0", DEUX_EXPOSANT}, {M, M}, 0, 0},
    };
    for (const CasFrappe &c : cas) {
        editeur->setDate(QDate(2026, 1, 5));
        // Taking the focus away and back ends the previous case's entry, so a half-typed section
        // does not carry over.
        autre->setFocus();
        editeur->setFocus();
        editeur->setSelectedSection(c.depart);
        for (qsizetype i = 0; i < c.touches.size(); ++i) {
            taper(c.touches.at(i));
            EXPECT_EQ(editeur->currentSection(), c.sections.at(i))
                << c.touches.join(",").toStdString() << " touche " << i;
        }
        if (c.jour) {
            EXPECT_EQ(editeur->date().day(), c.jour) << c.touches.join(",").toStdString();
            EXPECT_EQ(editeur->date().month(), c.mois) << c.touches.join(",").toStdString();
        }
    }
}

TEST_F(EditeurDate, TabRemetLeCompteAZero)
{
    editeur->setSelectedSection(QDateTimeEdit::DaySection);
    taper("1");
    EXPECT_EQ(editeur->currentSection(), QDateTimeEdit::DaySection);
    QTest::keyClick(editeur, Qt::Key_Tab);
    ASSERT_EQ(editeur->currentSection(), QDateTimeEdit::MonthSection);
    // The single "1" typed for the day must not count here: "2" is the first key of the month and
    // moves straight on to the year, giving 1 February.
    taper("2");
    EXPECT_EQ(editeur->currentSection(), QDateTimeEdit::YearSection);
    EXPECT_EQ(editeur->date(), QDate(2026, 2, 1));
}

TEST_F(EditeurDate, ToucheF4EtAltBasOuvrentBasSeulRecule)
{
    QTest::keyClick(editeur, Qt::Key_F4);
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(menu()->isVisible());
    menu()->close();
    // A QPointer becomes null if the closed menu is destroyed, which avoids comparing with a stale
    // address.
    QPointer<_MenuCalendrier> premier = menu();

    QTest::keyClick(editeur, Qt::Key_Down, Qt::AltModifier);
    EXPECT_NE(menu(), premier.data());
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(menu()->isVisible());
    menu()->close();
    QPointer<_MenuCalendrier> second = menu();

    editeur->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(editeur, Qt::Key_Down);
    EXPECT_EQ(editeur->date(), QDate(2026, 1, 4));
    // Down alone steps the day from 5 to 4; finding the same last menu proves that no new one was
    // created.
    EXPECT_EQ(menu(), second.data());
}

TEST_F(EditeurDate, FermeOuInactifAucunCalendrier)
{
    for (const bool lecture_seule : {true, false}) {
        editeur->setReadOnly(lecture_seule);
        // The first pass is read-only but enabled, the second editable but disabled, so each
        // obstacle is tested alone.
        editeur->setEnabled(!lecture_seule ? false : true);
        QTest::mouseClick(ligne(), Qt::LeftButton);
        QTest::keyClick(editeur, Qt::Key_F4);
        editeur->action_calendrier->trigger();
        editeur->ouvrir_calendrier();
        // A click opens the calendar later, so the absence of a menu proves something only after
        // the loop has turned.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(menu(), nullptr) << lecture_seule;
    }
}

TEST_F(EditeurDate, ChoixPoseLaDateEtFinitLaSaisie)
{
    QSignalSpy fins(editeur, &QDateTimeEdit::editingFinished);
    QSignalSpy changements(editeur, &QDateTimeEdit::dateChanged);
    editeur->action_calendrier->trigger();
    ASSERT_NE(menu(), nullptr);
    emit menu()->_calendrier->clicked(QDate(2026, 1, 22));
    EXPECT_EQ(editeur->date(), QDate(2026, 1, 22));
    EXPECT_EQ(changements.count(), 1);
    // A lower bound, because Qt may also emit editingFinished when the focus moves, whereas the
    // date must change exactly once.
    EXPECT_GE(fins.count(), 1);
    EXPECT_FALSE(menu()->isVisible());
}

TEST_F(EditeurDate, ChiffrePendantLeCalendrierTapeDansLaSection)
{
    editeur->setSelectedSection(QDateTimeEdit::MonthSection);
    editeur->ouvrir_calendrier();
    ASSERT_NE(menu(), nullptr);
    // Selected again once the menu is open, so the month is the target whatever the opening did to
    // the selection.
    editeur->setSelectedSection(QDateTimeEdit::MonthSection);
    // The key goes to the menu, which closes and passes it to the editor: "2" completes the month,
    // giving 5 February, and the year becomes current.
    QTest::keyClick(menu(), Qt::Key_2);
    EXPECT_FALSE(menu()->isVisible());
    EXPECT_EQ(editeur->date(), QDate(2026, 2, 5));
    EXPECT_EQ(editeur->currentSection(), QDateTimeEdit::YearSection);
}

} // namespace

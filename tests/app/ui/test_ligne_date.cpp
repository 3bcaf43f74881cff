// Ligne de date : barres automatiques, réécriture complète, marque rouge, calendrier.
#include "app/ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace app::ui::widgets;

namespace {

const QString MARQUE = QStringLiteral("border: 1px solid #d0463b;");
// A sentinel of five characters, so it can't be confused with a one-character key when frapper
// compares against it.
const QString RETOUR = QStringLiteral("<RET>");
const QString DEUX_EXPOSANT = QString(QChar(0x00B2));

// Une frappe : un caractère, ou RETOUR pour Retour arrière
void frapper(QWidget *champ, const QString &touche, Qt::KeyboardModifiers modificateurs = Qt::NoModifier)
{
    // Stays unknown for a character beyond ASCII and for a string of several characters, such as
    // "35", which then goes out as one event carrying both digits. The field can recognise these
    // by their text alone.
    int code = Qt::Key_unknown;
    QString texte = touche;
    if (touche == RETOUR) {
        code = Qt::Key_Backspace;
        texte = QStringLiteral("\b");
    } else if (touche.size() == 1 && touche.at(0).unicode() < 128) {
        // Qt's key codes for ASCII match the upper-case character, so "a" becomes 0x41, which is
        // Qt::Key_A. The Ctrl+A case further down depends on this to be taken as a shortcut.
        code = QChar(touche.at(0)).toUpper().unicode();
    }
    QKeyEvent appui(QEvent::KeyPress, code, modificateurs, texte);
    // sendEvent delivers the event before returning, so the caller can read the new text at once,
    // and the event may live on the stack. It also goes straight to the field, which needs neither
    // focus nor a visible window.
    QApplication::sendEvent(champ, &appui);
}

// One typing scenario. The two lists run in parallel, and attendus must be at least as long as
// touches because it is read at the same index.
struct CasFrappe {
    QString depart;
    bool tout_selectionne;
    QStringList touches;
    QStringList attendus; // texte après chaque touche
};

TEST(LigneDate, BarresAutomatiques)
{
    // A digit that can't start a two-digit number is completed at once: "4" gives "04/" as no day
    // starts with 4, while "3" waits for 30 or 31. In the month, "1" waits for 10 to 12, but "5"
    // gives "05/". A separator (/, -, . or space) pads a lone digit, and has no effect on an empty
    // field, after a bar or after a full date. Backspace on "31/" takes the bar and the digit
    // before it. Text that isn't a date in progress, such as "3a", receives the key unchanged.
    const std::vector<CasFrappe> cas = {
        {"", false, {"3", "1", "1", "2", "2", "0", "2", "6", "7"},
         {"3", "31/", "31/1", "31/12/", "31/12/2", "31/12/20", "31/12/202", "31/12/2026", "31/12/2026"}},
        {"", false, {"4", "5"}, {"04/", "04/05/"}},
        {"", false, {"4", "2"}, {"04/", "04/02/"}},
        {"", false, {"1", "/", "/"}, {"1", "01/", "01/"}},
        {"01/1", false, {"-"}, {"01/01/"}},
        {"01/01/", false, {"."}, {"01/01/"}},
        {"01/01/2026", false, {"/", " "}, {"01/01/2026", "01/01/2026"}},
        {"", false, {"/"}, {""}},
        {"31/", false, {RETOUR}, {"3"}},
        {"31/1", false, {RETOUR}, {"31/"}},
        {"05/01/2026", true, {"7"}, {"07/"}},
        {"", false, {"2", "0", "2", "6"}, {"2", "20/", "20/02/", "20/02/6"}},
        {"2026/", false, {"1"}, {"2026/1"}},
        {"", false, {"5", "/", "1", "/", "2", "6"}, {"05/", "05/", "05/1", "05/01/", "05/01/2", "05/01/26"}},
        {"3a", false, {"1"}, {"3a1"}},
        {"31-", false, {"1"}, {"31-1"}},
        {"", false, {DEUX_EXPOSANT}, {DEUX_EXPOSANT}},
        {"", false, {"35"}, {"35/"}},
        {"", false, {QString(QChar(0x0663))}, {QString(QChar(0x0663))}},
    };
    for (const CasFrappe &c : cas) {
        LigneDate ligne;
        // setText leaves the cursor at the end, so the keys that follow extend the starting text
        // unless everything is selected.
        ligne.setText(c.depart);
        if (c.tout_selectionne)
            ligne.selectAll();
        for (qsizetype i = 0; i < c.touches.size(); ++i) {
            frapper(&ligne, c.touches.at(i));
            // Checking after each key, rather than once at the end, shows at which key the text
            // went wrong.
            EXPECT_EQ(ligne.text(), c.attendus.at(i))
                << "depuis « " << c.depart.toStdString() << " », touche " << i;
        }
    }
}

TEST(LigneDate, FrappeOrdinaireAuMilieuOuAvecControle)
{
    LigneDate ligne;
    ligne.setText(QStringLiteral("3112"));
    // The cursor sits between "31" and "12", so the bar goes in as typed and nothing is padded or
    // added.
    ligne.setCursorPosition(2);
    frapper(&ligne, QStringLiteral("/"));
    EXPECT_EQ(ligne.text(), "31/12");

    // Sélection partielle : frappe ordinaire
    ligne.setText(QStringLiteral("31/12"));
    // Selects the two characters "12", from position 3. The "0" replaces them, unlike the full
    // selection of the previous test, where "7" restarted the date as "07/".
    ligne.setSelection(3, 2);
    frapper(&ligne, QStringLiteral("0"));
    EXPECT_EQ(ligne.text(), "31/0");

    // Ctrl tenu : la règle s'écarte (Ctrl+A sélectionne tout)
    ligne.setText(QStringLiteral("3"));
    frapper(&ligne, QStringLiteral("a"), Qt::ControlModifier);
    // The selected text is still "3" and nothing else, which shows both that the shortcut ran and
    // that no "a" was inserted.
    EXPECT_EQ(ligne.selectedText(), "3");

    // Lecture seule : rien ne change
    ligne.setText(QStringLiteral("3"));
    ligne.setReadOnly(true);
    frapper(&ligne, QStringLiteral("1"));
    EXPECT_EQ(ligne.text(), "3");
}

TEST(LigneDate, AnneeEcriteEnEntierEnFinDeSaisie)
{
    LigneDate ligne;
    for (const char *touche : {"5", "/", "1", "/", "2", "6"})
        frapper(&ligne, QString::fromLatin1(touche));
    // While typing goes on, a two-digit year is left alone. The expansion to 2026 waits for
    // editingFinished, here emitted by hand in place of Enter or a loss of focus.
    EXPECT_EQ(ligne.text(), "05/01/26");
    EXPECT_EQ(ligne.styleSheet(), "");
    emit ligne.editingFinished();
    EXPECT_EQ(ligne.text(), "05/01/2026");

    // No 32nd of January, no 29th of February in 2027 (not a leap year), and plain text. The end
    // of input leaves such entries as they were typed, so the user can correct them.
    for (const char *illisible : {"32/01/2026", "29/02/2027", "bidule"}) {
        ligne.setText(QString::fromLatin1(illisible));
        emit ligne.editingFinished();
        EXPECT_EQ(ligne.text(), illisible);
        EXPECT_FALSE(ligne.valeur_iso().has_value());
    }
}

TEST(LigneDate, MarqueRougeSurDateIllisible)
{
    // Year length decides several rows: "31/12/20" passes with two digits and "31/12/2026" with
    // four, but "31/12/202" is marked. Blank text counts as no date rather than a wrong one, and
    // the ISO form is accepted too.
    const std::vector<std::pair<QString, bool>> cas = {
        {"32/01/2026", true}, {"29/02/2027", true}, {"3", true},         {"31/", true},
        {"31/12/202", true},  {"", false},          {"   ", false},      {"31/12/20", false},
        {"31/12/2026", false}, {"2026-01-05", false}, {DEUX_EXPOSANT, true},
    };
    // One field serves all the rows, so the unmarked ones that follow a marked one also check that
    // the red border goes away again.
    LigneDate ligne;
    for (const auto &[texte, marque] : cas) {
        ligne.setText(texte);
        EXPECT_EQ(ligne.styleSheet(), marque ? MARQUE : QString()) << texte.toStdString();
    }
    ligne.setText(QStringLiteral("abc"));
    EXPECT_FALSE(ligne.valeur_iso().has_value());
    ligne.setText(QStringLiteral("  "));
    // Callers must tell two results apart: blank text gives a value holding an empty string,
    // whereas "abc" gives no value at all.
    EXPECT_EQ(ligne.valeur_iso(), QString(""));
    ligne.setText(QStringLiteral("5/1/26"));
    EXPECT_EQ(ligne.valeur_iso(), QString("2026-01-05"));
}

TEST(LigneDate, DefinirIso)
{
    LigneDate ligne;
    ligne.definir_iso(QStringLiteral("2026-01-05"));
    EXPECT_EQ(ligne.text(), "05/01/2026");
    // Text that isn't an ISO date is shown unchanged and marked, so a bad stored value stays
    // visible. An invalid QVariant clears both the text and the mark.
    ligne.definir_iso(QStringLiteral("hier"));
    EXPECT_EQ(ligne.text(), "hier");
    EXPECT_EQ(ligne.styleSheet(), MARQUE);
    ligne.definir_iso(QVariant());
    EXPECT_EQ(ligne.text(), "");
    EXPECT_EQ(ligne.styleSheet(), "");
}

TEST(LigneDate, Reglages)
{
    LigneDate ligne;
    EXPECT_EQ(ligne.placeholderText(), "JJ/MM/AAAA");
    // Two characters more than the ten of a full date.
    EXPECT_EQ(ligne.maxLength(), 12);
    ASSERT_NE(ligne.action_calendrier, nullptr);
    EXPECT_EQ(ligne.action_calendrier->toolTip(), "Choisir dans le calendrier (F4)");
    EXPECT_FALSE(ligne.action_calendrier->icon().isNull());
    EXPECT_TRUE(ligne.actions().contains(ligne.action_calendrier));

    // With false as second argument the field has no calendar action. The pointer is then null,
    // and code using action_calendrier has to test it.
    LigneDate sans(nullptr, false);
    EXPECT_EQ(sans.action_calendrier, nullptr);
    EXPECT_TRUE(sans.actions().isEmpty());
}

// Puts two fields in a real window, one with a calendar and one without, because focus and popups
// need a window that is shown and active.
class LigneDateCalendrier : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *disposition = new QVBoxLayout(&fenetre);
        disposition->addWidget(ligne);
        disposition->addWidget(sans);
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
    }
    // Returns the last calendar menu among the field's children, or null if there is none. Pending
    // events run first, so an opening that was posted to the loop is counted. A menu that was
    // closed but not yet destroyed may also be returned, hence the isVisible checks.
    static _MenuCalendrier *menu(QWidget *champ)
    {
        QCoreApplication::processEvents();
        const auto menus = champ->findChildren<_MenuCalendrier *>();
        return menus.isEmpty() ? nullptr : menus.last();
    }

    QWidget fenetre;
    // Created without a parent. The layout in SetUp hands both fields to fenetre, which destroys
    // them, so the fixture must not delete them.
    LigneDate *ligne = new LigneDate;
    LigneDate *sans = new LigneDate(nullptr, false);
};

TEST_F(LigneDateCalendrier, ChoixEcritLaDatePuisSignale)
{
    QStringList ordre;
    // The field belongs to the fixture and outlives this test body, while the lambdas hold ordre
    // by reference.
    QObject contexte; // coupe les liaisons avant la fin de ordre
    QObject::connect(ligne, &QLineEdit::editingFinished, &contexte, [&] { ordre << "fin:" + ligne->text(); });
    QObject::connect(ligne, &LigneDate::date_choisie, &contexte, [&](const QString &iso) { ordre << "choisie:" + iso; });
    ligne->ouvrir_calendrier();
    _MenuCalendrier *m = menu(ligne);
    ASSERT_NE(m, nullptr);
    m->_calendrier->setCurrentPage(2026, 1);
    emit m->_calendrier->clicked(QDate(2026, 1, 5));
    EXPECT_EQ(ligne->text(), "05/01/2026");
    // The text is already rewritten when editingFinished fires, since its handler reads the new
    // date. date_choisie comes last, with the ISO form.
    EXPECT_EQ(ordre, (QStringList{"fin:05/01/2026", "choisie:2026-01-05"}));
}

TEST_F(LigneDateCalendrier, OuvreSurLaValeurDuChamp)
{
    ligne->setText(QStringLiteral("5/3/26"));
    QTest::keyClick(ligne, Qt::Key_Down, Qt::AltModifier);
    _MenuCalendrier *m = menu(ligne);
    ASSERT_NE(m, nullptr);
    // "5/3/26" is read day first, so the calendar opens on 5 March 2026. Opening alone doesn't
    // rewrite the short form in the field.
    EXPECT_EQ(m->_calendrier->selectedDate(), QDate(2026, 3, 5));
    EXPECT_EQ(ligne->text(), "5/3/26");
}

TEST_F(LigneDateCalendrier, ToucheF4EtClicOuvrent)
{
    QTest::keyClick(ligne, Qt::Key_F4);
    ASSERT_NE(menu(ligne), nullptr);
    EXPECT_TRUE(menu(ligne)->isVisible());
    menu(ligne)->close();

    // The closed menu may still exist or be destroyed at some later point. QPointer turns null in
    // that case, which lets the count below expect 1 or 0 accordingly.
    QPointer<_MenuCalendrier> avant = menu(ligne);
    QTest::mouseClick(ligne, Qt::LeftButton);
    // Ouverture différée : rien de neuf avant le retour à la boucle
    EXPECT_EQ(ligne->findChildren<_MenuCalendrier *>().size(), avant ? 1 : 0);
    // Gives the event loop a turn so that the opening put off by the click can happen.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    ASSERT_NE(menu(ligne), nullptr);
    EXPECT_TRUE(menu(ligne)->isVisible());
}

TEST_F(LigneDateCalendrier, FermeOuSansCalendrierRienNOuvre)
{
    ligne->setReadOnly(true);
    ligne->setText(QStringLiteral("05/01/2026"));
    QTest::keyClick(ligne, Qt::Key_F4);
    QTest::mouseClick(ligne, Qt::LeftButton);
    QTest::qWait(0);
    EXPECT_EQ(menu(ligne), nullptr);
    EXPECT_EQ(ligne->text(), "05/01/2026");

    ligne->setReadOnly(false);
    ligne->setEnabled(false);
    // Called directly, without key or click, to show that ouvrir_calendrier itself refuses when
    // the field is disabled.
    ligne->ouvrir_calendrier();
    EXPECT_EQ(menu(ligne), nullptr);

    QTest::keyClick(sans, Qt::Key_F4);
    QTest::keyClick(sans, Qt::Key_Down, Qt::AltModifier);
    QTest::mouseClick(sans, Qt::LeftButton);
    sans->ouvrir_calendrier();
    QTest::qWait(0);
    EXPECT_EQ(menu(sans), nullptr);
}

TEST_F(LigneDateCalendrier, FrappePendantLeCalendrierContinueDansLeChamp)
{
    ligne->ouvrir_calendrier();
    _MenuCalendrier *m = menu(ligne);
    ASSERT_NE(m, nullptr);
    // The key goes to the menu, not to the field. The menu closes and passes the digit on, and the
    // usual rule turns "4" into "04/".
    QTest::keyClick(m, Qt::Key_4);
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(ligne->text(), "04/");
    EXPECT_TRUE(ligne->hasFocus());
}

} // namespace

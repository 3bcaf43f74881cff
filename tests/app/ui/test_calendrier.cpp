// Calendrier du mois commun : jours du seul mois affiché, choix, frappe passée au champ.
#include "app/ui/widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace app::ui::widgets;

namespace {

// Champ qui note les touches reçues
class ChampEspion : public QLineEdit {
public:
    // Keys are noted in the order received, then handled normally, so tests can check both the key
    // and the resulting text.
    QList<int> touches;

protected:
    void keyPressEvent(QKeyEvent *evenement) override
    {
        touches.append(evenement->key());
        QLineEdit::keyPressEvent(evenement);
    }
};

class Calendrier : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *disposition = new QVBoxLayout(&fenetre);
        disposition->addWidget(champ);
        fenetre.show();
        // Focus checks are only meaningful in an active window, so a failure here skips the test
        // body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
    }

    // `clavier` is the field that receives forwarded keys; null means no forwarding. The call
    // returns with the menu still open, which lets the tests act on it.
    _MenuCalendrier *ouvrir(const QString &iso, QWidget *clavier = nullptr)
    {
        _MenuCalendrier *menu = ouvrir_calendrier(
            champ, iso, [this](const QString &choix) {
                choix_recus.append(choix);
                // Notes whether the menu was still visible at the moment of the callback. QPointer
                // turns null if the menu has been deleted, hence the double check.
                ouvert_au_choix = menu_courant && menu_courant->isVisible();
            },
            clavier);
        menu_courant = menu;
        return menu;
    }

    QTableView *grille(_MenuCalendrier *menu) { return menu->_calendrier->findChild<QTableView *>(); }

    // Case de la grille qui porte ce jour du mois affiché
    QModelIndex case_du_jour(_MenuCalendrier *menu, int jour)
    {
        CalendrierMois *cal = menu->_calendrier;
        QAbstractItemModel *modele = grille(menu)->model();
        // Row 0 holds the day names, so the search starts at 1.
        for (int r = 1; r < modele->rowCount(); ++r)
            for (int c = 0; c < modele->columnCount(); ++c) {
                const QModelIndex index = modele->index(r, c);
                const auto date = cal->_date_de_la_case(index);
                // The grid also holds days of the neighbouring months, so the same day number can
                // occur twice. The month decides; with no match the index returned is invalid.
                if (date && date->month() == cal->monthShown() && date->day() == jour)
                    return index;
            }
        return {};
    }

    void cliquer(_MenuCalendrier *menu, const QModelIndex &index)
    {
        QTableView *vue = grille(menu);
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // view around it.
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vue->visualRect(index).center());
        QCoreApplication::processEvents();
    }

    QWidget fenetre;
    // Adding the field to the layout makes it a child of `fenetre`, which deletes it.
    ChampEspion *champ = new ChampEspion;
    QStringList choix_recus;
    QPointer<_MenuCalendrier> menu_courant;
    // Starts true, so a false value later proves that the callback ran and found the menu closed.
    bool ouvert_au_choix = true;
};

TEST_F(Calendrier, OuvreSurLaDateDonneeOuAujourdhui)
{
    _MenuCalendrier *menu = ouvrir(QStringLiteral("2026-01-05"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->parent(), champ);
    EXPECT_EQ(menu->_calendrier->yearShown(), 2026);
    EXPECT_EQ(menu->_calendrier->monthShown(), 1);
    EXPECT_EQ(menu->_calendrier->selectedDate(), QDate(2026, 1, 5));
    EXPECT_EQ(menu->_calendrier->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    EXPECT_FALSE(menu->_calendrier->isDateEditEnabled());

    // Empty text, a day that doesn't exist (30 February) and a day-first date are not valid ISO
    // dates. The calendar then opens on today instead of refusing.
    for (const QString &iso : {QString(), QStringLiteral("2026-02-30"), QStringLiteral("05/01/2026")}) {
        menu = ouvrir(iso);
        EXPECT_EQ(menu->_calendrier->selectedDate(), QDate::currentDate()) << iso.toStdString();
        EXPECT_EQ(menu->_calendrier->monthShown(), QDate::currentDate().month());
    }
}

TEST_F(Calendrier, UneOuvertureLibereLaPrecedente)
{
    QPointer<_MenuCalendrier> premier = ouvrir(QStringLiteral("2026-01-05"));
    _MenuCalendrier *second = ouvrir(QStringLiteral("2026-03-01"));
    // The old menu is released by deferred deletion. Those events are sent explicitly here, since
    // no event loop returns during the test to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(premier.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(champ->findChildren<_MenuCalendrier *>().size(), 1);
}

// La date de chaque case est celle que Qt y peint, et seules les cases du mois sont dessinées
TEST_F(Calendrier, SeulsLesJoursDuMoisSontPeints)
{
    struct Cas {
        int annee, mois, jours;
    };
    // One month of 30 days, a February of 29 days in a leap year, and June 2026, whose days reach
    // the last row.
    for (const Cas &c : {Cas{2026, 9, 30}, Cas{2028, 2, 29}, Cas{2026, 6, 30}}) {
        _MenuCalendrier *menu = ouvrir(QDate(c.annee, c.mois, 1).toString(Qt::ISODate));
        CalendrierMois *cal = menu->_calendrier;
        QTableView *vue = grille(menu);
        QCoreApplication::processEvents();
        const QImage image = vue->viewport()->grab().toImage();
        const QColor fond = cal->palette().color(QPalette::Base);
        // The grabbed image is in physical pixels and the cell rectangles in logical ones. With a
        // ratio of 2, logical x = 10 is read at pixel 20.
        const qreal ratio = image.devicePixelRatio();
        int peints = 0;
        QAbstractItemModel *modele = vue->model();
        for (int r = 1; r < modele->rowCount(); ++r)
            for (int col = 0; col < modele->columnCount(); ++col) {
                const QModelIndex index = modele->index(r, col);
                const auto date = cal->_date_de_la_case(index);
                ASSERT_TRUE(date.has_value());
                // The number that Qt's model shows must agree with the computed date; otherwise a
                // click would return a different day from the one on screen.
                EXPECT_EQ(date->day(), modele->data(index).toInt()) << r << "," << col;
                const QRect rect = vue->visualRect(index);
                // A cell is blank when all its pixels have the background colour; the loops stop
                // at the first one that differs.
                bool vide = true;
                for (int y = rect.top(); y <= rect.bottom() && vide; ++y)
                    for (int x = rect.left(); x <= rect.right() && vide; ++x)
                        vide = image.pixelColor(int(x * ratio), int(y * ratio)) == fond;
                const bool du_mois = date->month() == c.mois;
                EXPECT_EQ(!vide, du_mois) << date->toString(Qt::ISODate).toStdString();
                peints += !vide;
            }
        // The number of drawn cells must equal the length of the month, for example 29 for
        // February 2028.
        EXPECT_EQ(peints, c.jours) << c.annee << "-" << c.mois;
        // A cell of the header row has no date.
        EXPECT_FALSE(cal->_date_de_la_case(modele->index(0, 3)).has_value());
    }
}

TEST_F(Calendrier, JuinDeuxMilleVingtSixCommenceEnDeuxiemeLigne)
{
    _MenuCalendrier *menu = ouvrir(QStringLiteral("2026-06-10"));
    CalendrierMois *cal = menu->_calendrier;
    // Monday is set explicitly because the first day otherwise depends on the locale, and the
    // fixed columns below would shift.
    cal->setFirstDayOfWeek(Qt::Monday);
    QAbstractItemModel *modele = grille(menu)->model();
    // 1 June 2026 is a Monday, yet the first row is filled with the last week of May. June starts
    // in row 2, which puts the 29th in row 6: 1 + 4 * 7 = 29.
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(cal->_date_de_la_case(modele->index(1, c))->month(), 5);
    EXPECT_EQ(cal->_date_de_la_case(modele->index(2, 0)), QDate(2026, 6, 1));
    EXPECT_EQ(cal->_date_de_la_case(modele->index(6, 0)), QDate(2026, 6, 29));
    EXPECT_EQ(cal->_date_de_la_case(modele->index(6, 1)), QDate(2026, 6, 30));

    // This cell is 28 May, blank on screen, so the click must not choose anything. The last row
    // does hold days of June and must answer.
    cliquer(menu, modele->index(1, 3));
    EXPECT_TRUE(choix_recus.isEmpty());
    cliquer(menu, modele->index(6, 0));
    EXPECT_EQ(choix_recus, QStringList{"2026-06-29"});
}

TEST_F(Calendrier, CaseBlancheSansEffetJourDuMoisChoisi)
{
    _MenuCalendrier *menu = ouvrir(QStringLiteral("2026-09-10"));
    QAbstractItemModel *modele = grille(menu)->model();
    // Dernière case : un jour d'octobre, blanc
    cliquer(menu, modele->index(6, 6));
    EXPECT_TRUE(choix_recus.isEmpty());
    EXPECT_TRUE(menu->isVisible());
    // Neither the month shown nor the selected date may move after a click on a blank cell.
    EXPECT_EQ(menu->_calendrier->monthShown(), 9);
    EXPECT_EQ(menu->_calendrier->selectedDate(), QDate(2026, 9, 10));

    cliquer(menu, case_du_jour(menu, 14));
    EXPECT_EQ(choix_recus, QStringList{"2026-09-14"});
    // The menu is already closed when the callback runs, so the callback may open another window
    // or move the focus.
    EXPECT_FALSE(ouvert_au_choix);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(Calendrier, EntreeChoisitLaDateSelectionnee)
{
    _MenuCalendrier *menu = ouvrir(QStringLiteral("2026-01-05"));
    QTest::keyClick(grille(menu), Qt::Key_Return);
    EXPECT_EQ(choix_recus, QStringList{"2026-01-05"});
    EXPECT_FALSE(menu->isVisible());

    // Une date d'un autre mois activée ne vaut pas choix
    menu = ouvrir(QStringLiteral("2026-01-05"));
    choix_recus.clear();
    // The signal is sent directly, without a click, so the check on the month must also sit behind
    // `activated` and not only behind the mouse.
    emit menu->_calendrier->activated(QDate(2026, 2, 3));
    EXPECT_TRUE(choix_recus.isEmpty());
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(Calendrier, ChiffresEtSeparateursPassentAuChamp)
{
    struct Cas {
        int touche;
        QString texte;
    };
    // Delete carries no text, so it must be recognised by its key. The last row is the reverse:
    // the Arabic-Indic digit three comes with an unknown key, so only its text shows that it is a
    // digit.
    const std::vector<Cas> transmises = {
        {Qt::Key_5, "5"},      {Qt::Key_Slash, "/"},         {Qt::Key_Minus, "-"},
        {Qt::Key_Period, "."}, {Qt::Key_Space, " "},         {Qt::Key_Backspace, "\b"},
        {Qt::Key_Delete, ""},  {Qt::Key_unknown, QString(QChar(0x0663))},
    };
    for (const Cas &c : transmises) {
        champ->touches.clear();
        _MenuCalendrier *menu = ouvrir(QStringLiteral("2026-01-05"), champ);
        // The event is built by hand to set key and text independently of each other. sendEvent
        // handles it before returning, so a local object is enough.
        QKeyEvent frappe(QEvent::KeyPress, c.touche, Qt::NoModifier, c.texte);
        QApplication::sendEvent(menu, &frappe);
        EXPECT_FALSE(menu->isVisible()) << c.texte.toStdString();
        // The field must receive the key exactly once, and the menu must close and give it the
        // focus so that typing can go on there.
        EXPECT_EQ(champ->touches, QList<int>{c.touche}) << c.texte.toStdString();
        EXPECT_TRUE(champ->hasFocus());
    }
    EXPECT_TRUE(choix_recus.isEmpty());
}

TEST_F(Calendrier, LettreOuSansChampRienNePasse)
{
    _MenuCalendrier *menu = ouvrir(QStringLiteral("2026-01-05"), champ);
    QTest::keyClick(menu, Qt::Key_A);
    // The superscript two looks like a digit but is not a decimal one in Unicode, so it must be
    // held back, as the letter is.
    QKeyEvent exposant(QEvent::KeyPress, Qt::Key_twosuperior, Qt::NoModifier, QString(QChar(0x00B2)));
    QApplication::sendEvent(menu, &exposant);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(champ->touches.isEmpty());

    // Without a receiving field even a digit goes nowhere.
    menu = ouvrir(QStringLiteral("2026-01-05"));
    QTest::keyClick(menu, Qt::Key_5);
    EXPECT_TRUE(champ->touches.isEmpty());
}

TEST_F(Calendrier, FrappeDansLaGrilleAussiTransmise)
{
    // La souris sur le calendrier lui donne le focus : la frappe y arrive d'abord
    _MenuCalendrier *menu = ouvrir(QStringLiteral("2026-01-05"), champ);
    QTest::keyClick(grille(menu), Qt::Key_3, Qt::NoModifier);
    EXPECT_FALSE(menu->isVisible());
    // A single entry shows that the key is not delivered twice, by the grid and by the menu. The
    // text "3" shows that the field really handled it.
    EXPECT_EQ(champ->touches, QList<int>{Qt::Key_3});
    EXPECT_EQ(champ->text(), "3");
}

} // namespace

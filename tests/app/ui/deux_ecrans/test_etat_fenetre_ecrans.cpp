// Rattachement d'une fenêtre à l'écran qui la porte, sur deux écrans hors écran
// (ECRAN1 1366 × 768 à l'échelle 1, ECRAN2 1920 × 1080 à droite, échelle 1.25).
#include "app/ui/etat_fenetre.h"
#include "app/ui/etat_fenetre_interne.h"

#include "support/compteurs_qt.h"
#include "support/donnees_test.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace ef = app::ui::etat_fenetre;

namespace {

// Checks, on two offscreen screens, that a window is tied back to the screen its frame is on, that
// a wrong scale is corrected, and that oversized windows and dialogs are brought within their
// screen. The fixture puts a window on ECRAN2; its tests then point the native window at ECRAN1 or
// supply a false scale, and use the trace log as a witness of what was done. The remaining tests
// build their own window on the first screen, or compare the text describing both screens.
QString journal()
{
    QFile f(tests::dossier_programdata() + "/Tavu/tavu_trace.log");
    // A missing log reads as empty text. The file is opened without text mode, so the "\r\n"
    // endings that the tests count are kept.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class DeuxEcrans : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, which could not run without the second screen.
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "à lancer par ctest (ecrans.json)";
        ecran1 = QGuiApplication::screens()[0];
        ecran2 = QGuiApplication::screens()[1];
        fenetre.setWindowTitle("T");
        fenetre.resize(400, 300);
    }

    // Fenêtre montrée dont le cadre est sur ECRAN2
    void montrer_sur_ecran2()
    {
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        // x = 1500 is past the 1366 pixels of ECRAN1, so the whole frame lies on ECRAN2; the
        // events must be processed before Qt's own screen is checked.
        fenetre.move(1500, 100);
        QCoreApplication::processEvents();
        ASSERT_EQ(fenetre.windowHandle()->screen(), ecran2);
    }

    QScreen *ecran1 = nullptr;
    QScreen *ecran2 = nullptr;
    QMainWindow fenetre;
};

TEST_F(DeuxEcrans, FenetreLaisseeSurLEcranProvisoireRevientSurLeSien)
{
    montrer_sur_ecran2();
    // Only the screen tied to the native window changes; the frame stays where it was, so
    // _ecran_reel still finds ECRAN2.
    fenetre.windowHandle()->setScreen(ecran1);
    ASSERT_EQ(ef::_ecran_reel(&fenetre), ecran2);

    EXPECT_TRUE(ef::rattacher_ecran(&fenetre));
    EXPECT_EQ(fenetre.windowHandle()->screen(), ecran2);
    EXPECT_DOUBLE_EQ(fenetre.devicePixelRatioF(), 1.25);
    // The last line ends with "\r\n" too, so empty parts are skipped to leave one entry per
    // record.
    const QStringList lignes = journal().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lignes.size(), 1) << journal().toStdString();
    EXPECT_TRUE(lignes[0].endsWith("  affichage : fenêtre « T » rattachée à l'écran ECRAN2"));

    // Bon écran et bonne échelle : rien, même sous recaler
    EXPECT_FALSE(ef::rattacher_ecran(&fenetre));
    EXPECT_FALSE(ef::recaler(&fenetre, true));
    EXPECT_EQ(journal().count("\r\n"), 1);
}

TEST_F(DeuxEcrans, RecalerApresChangementDEcranRendLeRattachement)
{
    montrer_sur_ecran2();
    fenetre.windowHandle()->setScreen(ecran1);
    // With true, recaler also reattaches the window and returns that result; the same mismatch is
    // left alone further down, when the argument is omitted.
    EXPECT_TRUE(ef::recaler(&fenetre, true));
    EXPECT_EQ(fenetre.windowHandle()->screen(), ecran2);
    // Sans changement d'écran, pas de rattachement
    fenetre.windowHandle()->setScreen(ecran1);
    EXPECT_FALSE(ef::recaler(&fenetre));
    EXPECT_EQ(fenetre.windowHandle()->screen(), ecran1);
}

TEST_F(DeuxEcrans, EchelleFausseCorrigeeParUnAllerRetourSurLAutreEcran)
{
    montrer_sur_ecran2();
    QList<QScreen *> passages;
    QObject::connect(fenetre.windowHandle(), &QWindow::screenChanged,
                     [&](QScreen *ecran) { passages << ecran; });

    // The function passed in replaces the measured scale. 1.255 is 0.005 away from the screen's
    // 1.25 and is tolerated: no screen change and no log. 1.0 is 0.25 away and triggers the
    // correction.
    EXPECT_FALSE(ef::_rattacher_ecran(&fenetre, [](QWidget *) { return 1.255; }));
    EXPECT_TRUE(passages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tests::dossier_programdata() + "/Tavu/tavu_trace.log"));

    EXPECT_TRUE(ef::_rattacher_ecran(&fenetre, [](QWidget *) { return 1.0; }));
    // screenChanged fires only on a real change, so leaving for ECRAN1 and coming back to ECRAN2
    // gives exactly two entries, in that order.
    EXPECT_EQ(passages, (QList<QScreen *>{ecran1, ecran2}));
    EXPECT_TRUE(journal().endsWith("  affichage : fenêtre « T » : échelle 1 au lieu de 1.25, corrigée\r\n"))
        << journal().toStdString();
    EXPECT_TRUE(fenetre.isVisible());
}

} // namespace

// --- Fenêtres gardées dans leur écran (ECRAN1 : 1366 × 768) ---

TEST(FenetreGardee, ContenuTropGrandNImposePlusSaTailleEtMinimum640Sur420)
{
    QMainWindow fenetre;
    auto *contenu = new QWidget;
    contenu->setMinimumSize(2000, 1500);
    fenetre.setCentralWidget(contenu);
    QObject *garde = ef::ne_jamais_depasser_l_ecran(&fenetre);
    ASSERT_NE(garde, nullptr);
    EXPECT_EQ(garde->parent(), &fenetre);
    EXPECT_EQ(fenetre.property("_garde_taille").value<QObject *>(), garde);
    // Without this the layout would force its content's 2000 × 1500 minimum on the window, and the
    // resize to 1366 × 768 below could not hold.
    EXPECT_EQ(fenetre.layout()->sizeConstraint(), QLayout::SetNoConstraint);

    fenetre.resize(1366, 768);
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    EXPECT_EQ(fenetre.size(), QSize(1366, 768));
    fenetre.resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(fenetre.size(), QSize(640, 420));
}

TEST(FenetreGardee, RafaleDeRedimensionnementsUnSeulRecalage)
{
    QMainWindow fenetre;
    fenetre.setCentralWidget(new QWidget);
    auto *garde = static_cast<ef::_Garde *>(ef::ne_jamais_depasser_l_ecran(&fenetre));
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    // Plein écran débordant : l'intérieur est resté plus grand que l'écran
    fenetre.resize(2000, 1500);
    QCoreApplication::processEvents();
    // Changes only the state Qt has recorded, without resizing, so the window counts as full
    // screen while still 2000 × 1500.
    fenetre.overrideWindowState(Qt::WindowFullScreen);

    // A queued call reaches its target as a MetaCall event, so this filter counts the adjustments
    // actually scheduled on the guard.
    tests::CompteurEvenements programmes(QEvent::MetaCall);
    garde->installEventFilter(&programmes);
    for (int i = 0; i < 3; ++i) {
        // sendEvent delivers at once: all three events arrive before the loop can run the queued
        // call, and prevu keeps the second and third from scheduling another.
        QResizeEvent evenement(QSize(2000, 1500), QSize(2000, 1500));
        QCoreApplication::sendEvent(&fenetre, &evenement);
    }
    EXPECT_TRUE(garde->prevu);
    QCoreApplication::processEvents();
    EXPECT_EQ(programmes.n, 1);
    EXPECT_FALSE(garde->prevu);
    // Recalée : de nouveau plein écran, à la taille de l'écran
    EXPECT_TRUE(fenetre.isFullScreen());
    EXPECT_EQ(fenetre.geometry(), QGuiApplication::screens()[0]->geometry());

    // Redimensionnement sans débordement : rien
    QResizeEvent sage(QSize(1366, 768), QSize(1366, 768));
    QCoreApplication::sendEvent(&fenetre, &sage);
    EXPECT_FALSE(garde->prevu);
}

TEST(FenetreGardee, DialogueTropGrandRetreciEtRameneSurSonEcran)
{
    QDialog dialogue;
    auto *disposition = new QVBoxLayout(&dialogue);
    auto *contenu = new QWidget;
    // The width fits in 1366 but the height of 900 exceeds 768, so only the height forces the
    // dialog to shrink.
    contenu->setMinimumSize(800, 900);
    disposition->addWidget(contenu);
    dialogue.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogue));
    dialogue.move(100, 50);
    QCoreApplication::processEvents();
    ASSERT_GT(dialogue.minimumHeight(), 768);

    EXPECT_TRUE(ef::ajuster_dans_l_ecran(&dialogue));
    QCoreApplication::processEvents();
    const QRect zone = QGuiApplication::screens()[0]->availableGeometry();
    EXPECT_TRUE(zone.contains(dialogue.frameGeometry())) << dialogue.frameGeometry().height();
    EXPECT_EQ(disposition->sizeConstraint(), QLayout::SetNoConstraint);
    // The dialog stood at y = 50; a frame 768 high fits only from the top edge, so it had to move
    // up as well.
    EXPECT_EQ(dialogue.frameGeometry().top(), 0);
    EXPECT_EQ(dialogue.frameGeometry().height(), 768);
    // A minimum left above the new height would push the dialog out of the screen again.
    EXPECT_LE(dialogue.minimumHeight(), dialogue.height());
    // Déjà dedans : plus rien à faire
    EXPECT_FALSE(ef::ajuster_dans_l_ecran(&dialogue));
}

TEST(SignatureDeuxEcrans, UnReleveParEcranDansLOrdreDeQt)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "à lancer par ctest (ecrans.json)";
    EXPECT_EQ(ef::texte_signature(ef::signature_ecrans()),
              "(('ECRAN1', 0, 0, 1366, 768, 1.0, 96.0), ('ECRAN2', 1366, 0, 1920, 1080, 1.25, 96.0))");
}

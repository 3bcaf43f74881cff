// Surveillance des écrans : rafales, recalages différés, avis de Windows.
#include "app/ui/etat_fenetre.h"
#include "app/ui/etat_fenetre_interne.h"

#include "support/compteurs_qt.h"
#include "support/donnees_test.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>

namespace ef = app::ui::etat_fenetre;
using ef::_FenetreVeille;
using ef::_SurveillanceEcrans;
using tests::StyleCompteur;

namespace {

// Returns an empty string when the log cannot be opened, so a missing file reads as "no line
// written". The file is opened without text mode, which keeps the "\r\n" endings that the tests
// compare.
QString journal()
{
    QFile f(tests::dossier_programdata() + "/Tavu/tavu_trace.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One screen whose name alone varies: two different names are enough to make two different
// signatures.
ef::SignatureEcrans signature_de(const QString &nom)
{
    return {ef::_releve_ecran(nom, QRect(0, 0, 800, 600), 1.0, 96.0)};
}

// Surveillant dont la signature des écrans est fournie par le test
class Surveillance : public ::testing::Test {
protected:
    // The function given to the watcher reads the fixture's members at each call, so a test
    // simulates a change of screens by assigning signature.
    Surveillance()
        : surveillant(qApp, [this] {
              ++releves;
              return signature;
          })
    {
    }
    // Minuteries en marche, dans l'ordre 500, 2000, 5000, 10000 ms
    std::vector<bool> en_marche() const
    {
        std::vector<bool> etats;
        for (QTimer *m : surveillant.minuteries)
            etats.push_back(m->isActive());
        return etats;
    }
    static std::vector<bool> aucune() { return {false, false, false, false}; }
    // Expected on return to the application with no change pending: only the two shortest timers
    // run.
    static std::vector<bool> deux() { return {true, true, false, false}; }
    static std::vector<bool> toutes() { return {true, true, true, true}; }

    // Must stay declared before surveillant, as must releves: the watcher takes a reading in its
    // constructor, and members are initialised in declaration order.
    ef::SignatureEcrans signature = signature_de("A");
    int releves = 0;
    _SurveillanceEcrans surveillant;
};

} // namespace

TEST_F(Surveillance, MinuteriesReglees)
{
    // The single reading is the one made at construction, which becomes the reference for later
    // comparisons.
    EXPECT_EQ(releves, 1);
    EXPECT_EQ(surveillant.signature, signature);
    ASSERT_EQ(surveillant.minuteries.size(), 4u);
    const int delais[] = {500, 2000, 5000, 10000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(surveillant.minuteries[i]->isSingleShot());
        EXPECT_EQ(surveillant.minuteries[i]->interval(), delais[i]);
    }
    EXPECT_EQ(en_marche(), aucune());
    // Pas de fenêtre de veille ailleurs que sous Windows
    EXPECT_EQ(surveillant.filtre_windows, nullptr);
    EXPECT_EQ(ef::installer_ecoute_windows(qApp, surveillant), nullptr);
}

TEST_F(Surveillance, EtatDeLApplicationEtChangementEnAttente)
{
    // Leaving the application starts no timer; only the active state does.
    for (const auto etat : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended})
        surveillant._etat_application(etat);
    EXPECT_EQ(en_marche(), aucune());

    surveillant._etat_application(Qt::ApplicationActive);
    EXPECT_EQ(en_marche(), deux());
    EXPECT_FALSE(surveillant.ecran_change);

    // Retour dans l'application pendant un changement en attente : les quatre
    surveillant.signaler(true);
    // Stopping the timers by hand does not clear ecran_change, so the next activation shows the
    // effect of the flag alone.
    for (QTimer *m : surveillant.minuteries)
        m->stop();
    surveillant._etat_application(Qt::ApplicationActive);
    EXPECT_EQ(en_marche(), toutes());

    // Le recalage de 10 s efface le changement en attente
    surveillant._recaler(true);
    EXPECT_FALSE(surveillant.ecran_change);
    // All timers are stopped again, so that the two found running below come from this activation.
    // Had the flag survived, there would be four.
    for (QTimer *m : surveillant.minuteries)
        m->stop();
    surveillant._etat_application(Qt::ApplicationActive);
    EXPECT_EQ(en_marche(), deux());
}

TEST_F(Surveillance, SignauxDeQtLancentLaSerieComplete)
{
    QScreen *ecran = QGuiApplication::primaryScreen();
    // Signals are emitted by hand and checked straight away, without an event loop. The state
    // signal must remain last, because the loop recognises it by its position.
    const std::function<void()> signaux[] = {
        [&] { emit qApp->screenAdded(ecran); },
        [&] { emit qApp->screenRemoved(ecran); },
        [&] { emit qApp->primaryScreenChanged(ecran); },
        [&] { emit ecran->geometryChanged(QRect()); },
        [&] { emit ecran->availableGeometryChanged(QRect()); },
        [&] { emit ecran->logicalDotsPerInchChanged(120); },
        [&] { emit ecran->physicalDotsPerInchChanged(120); },
        [&] { emit qApp->applicationStateChanged(Qt::ApplicationActive); },
    };
    for (const auto &signal : signaux) {
        for (QTimer *m : surveillant.minuteries)
            m->stop();
        // Without this reset, the flag left by the previous signal would make the last one start
        // four timers instead of two.
        surveillant.ecran_change = false;
        signal();
        // Compares addresses, which works because the loop iterates by reference over the array
        // itself.
        const bool actif = &signal == &signaux[std::size(signaux) - 1];
        EXPECT_EQ(en_marche(), actif ? deux() : toutes()) << (&signal - signaux);
        EXPECT_EQ(surveillant.ecran_change, !actif);
    }
}

TEST_F(Surveillance, RecalageSansChangementNiLigneNiPolices)
{
    auto *style = new StyleCompteur(QStringLiteral("Fusion"));
    QApplication::setStyle(style);
    QDialog dialogue;
    dialogue.setGeometry(-200, 100, 300, 200);
    dialogue.show();
    QCoreApplication::processEvents();
    // Puts the dialog back outside the screen in case an opening filter already corrected it when
    // it was shown.
    dialogue.move(-200, 100);
    QCoreApplication::processEvents();
    style->finitions = 0;

    // The signature is still "A", so nothing is logged and no font is refreshed, yet the window is
    // brought back: moving windows does not depend on a change of screens.
    surveillant._recaler();
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_EQ(style->finitions, 0);
    EXPECT_EQ(dialogue.frameGeometry().left(), dialogue.screen()->availableGeometry().left());
}

TEST_F(Surveillance, RecalageQuiTrouveDAutresEcrans)
{
    auto *style = new StyleCompteur(QStringLiteral("Fusion"));
    QApplication::setStyle(style);
    QDialog dialogue;
    dialogue.show();
    QCoreApplication::processEvents();
    style->finitions = 0;

    // The next reading returns "B" while the watcher still holds "A", which is what makes
    // _recaler() log the change and refresh the fonts.
    signature = signature_de("B");
    surveillant._recaler();
    // Only the end of the log is compared, which leaves out whatever precedes the message on its
    // line.
    EXPECT_TRUE(journal().endsWith("  affichage : écrans changés : (('A', 0, 0, 800, 600, 1.0, 96.0),) -> "
                                   "(('B', 0, 0, 800, 600, 1.0, 96.0),)\r\n"))
        << journal().toStdString();
    // The new signature replaces the reference. This is why the second call below compares "B"
    // with "B", adds no line and polishes nothing.
    EXPECT_EQ(surveillant.signature, signature);
    EXPECT_GT(style->finitions, 0);
    EXPECT_FALSE(surveillant.ecran_change);

    // Recalage suivant de la même rafale : signatures égales
    style->finitions = 0;
    surveillant._recaler();
    EXPECT_EQ(journal().count("\r\n"), 1);
    EXPECT_EQ(style->finitions, 0);
}

TEST_F(Surveillance, AvisDeWindowsAiguilles)
{
    // The procedure is called directly with chosen messages, so the routing can be checked without
    // Windows.
    _FenetreVeille veille(surveillant);
    // For message 536 the outcome depends on wparam: 7, 18 and 32787 start the series, 4 does
    // nothing. Message 736 starts the series without writing a line.
    const struct {
        unsigned message;
        std::uintptr_t wparam;
        const char *ligne; // rien : pas de ligne
        bool serie;
    } cas[] = {
        {536, 7, "réveil de veille signalé par Windows", true},
        {536, 18, "réveil de veille signalé par Windows", true},
        {536, 32787, "écran allumé / éteint signalé par Windows", true},
        {536, 4, nullptr, false},
        {126, 0, "changement d'affichage signalé par Windows", true},
        {736, 0x00780078, nullptr, true},
        {15, 0, nullptr, false},
    };
    for (const auto &c : cas) {
        for (QTimer *m : surveillant.minuteries)
            m->stop();
        surveillant.ecran_change = false;
        // The log is deleted for each row, so that the line found, or its absence, belongs to this
        // message alone.
        QFile::remove(tests::dossier_programdata() + "/Tavu/tavu_trace.log");
        int appels_defaut = 0;
        // Handled or not, the message must go through the default processing exactly once, and
        // that result is returned unchanged, hence the recognisable value 42.
        const std::intptr_t rendu = veille.procedure(c.message, c.wparam, 0, [&] {
            ++appels_defaut;
            return std::intptr_t(42);
        });
        EXPECT_EQ(rendu, 42) << c.message;
        EXPECT_EQ(appels_defaut, 1) << c.message;
        EXPECT_EQ(en_marche(), c.serie ? toutes() : aucune()) << c.message << " " << c.wparam;
        if (c.ligne)
            EXPECT_TRUE(journal().endsWith(QStringLiteral("  affichage : ") + c.ligne + "\r\n")) << c.message;
        else
            EXPECT_TRUE(journal().isEmpty()) << c.message;
    }
}

// Les quatre minuteries : 0,5 s, 2 s, 5 s et 10 s, à un coup.
TEST_F(Surveillance, MinuteriesDesQuatreRecalages)
{
    // Compares the timers with the DELAIS constant, whereas the literal values are checked in
    // MinuteriesReglees.
    for (std::size_t i = 0; i < _SurveillanceEcrans::DELAIS.size(); ++i) {
        EXPECT_EQ(surveillant.minuteries[i]->interval(), _SurveillanceEcrans::DELAIS[i]) << i;
        EXPECT_TRUE(surveillant.minuteries[i]->isSingleShot()) << i;
    }
}

// Dix signaux rapprochés : chaque minuterie part une fois, comptée depuis le
// dernier. Les délais sont divisés par vingt pour le test.
TEST_F(Surveillance, RafaleDeSignauxUnRecalageParMinuterie)
{
    QElapsedTimer horloge;
    horloge.start();
    QList<qint64> recalages;
    qint64 dernier_signal = 0;
    // A separate watcher from the fixture's, with its own timers. Each reading notes its time, so
    // the list gives the moment of each recalage.
    _SurveillanceEcrans surveille(qApp, [&] {
        recalages << horloge.elapsed();
        return signature;
    });
    // Drops the reading made by the constructor, which would otherwise count as a fifth entry.
    recalages.clear();
    std::array<qint64, 4> attendus{};
    for (std::size_t i = 0; i < attendus.size(); ++i) {
        // Gives 25, 100, 250 and 500 ms.
        attendus[i] = _SurveillanceEcrans::DELAIS[i] / 20;
        // Qt's default timers may drift by about 5 percent, too much for the 2 ms margin checked
        // below.
        surveille.minuteries[i]->setTimerType(Qt::PreciseTimer);
        surveille.minuteries[i]->setInterval(static_cast<int>(attendus[i]));
    }
    for (int i = 0; i < 10; ++i) {
        // Nine waits of 5 ms make the burst last at least 45 ms, longer than the first delay of 25
        // ms. That timer therefore only stays silent until the end if each signal restarts it.
        if (i > 0)
            QTest::qWait(5);
        surveille.signaler(true);
        dernier_signal = horloge.elapsed();
    }
    // Sur une machine chargée les minuteries partent en retard : on attend la
    // quatrième, sans jamais en compter une cinquième.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recalages.size() >= 4; }, 5000));
    // Leaves time for a surplus recalage to show up before the exact count is checked.
    QTest::qWait(100);
    ASSERT_EQ(recalages.size(), 4);
    for (std::size_t i = 0; i < attendus.size(); ++i) {
        // The 2 ms absorb the rounding of times to whole milliseconds, and the upper bound allows
        // for a slow machine. The second timer, for instance, must fire from 98 ms and before 500
        // ms after the last signal.
        EXPECT_GE(recalages[static_cast<int>(i)] - dernier_signal, attendus[i] - 2) << i;
        EXPECT_LT(recalages[static_cast<int>(i)] - dernier_signal, attendus[i] + 400) << i;
    }
    // The flag was set by the burst, so finding it false shows that the series cleared it by
    // itself, without a direct call to _recaler(true).
    EXPECT_FALSE(surveille.ecran_change);
}

TEST(SurveillerEcrans, UnSeulSurveillantEtLeFiltreDOuverture)
{
    _SurveillanceEcrans *surveillant = ef::surveiller_ecrans();
    ASSERT_NE(surveillant, nullptr);
    EXPECT_EQ(ef::surveiller_ecrans(), surveillant);
    EXPECT_EQ(surveillant->application, qApp);
    // Counted before this test asks for the filter itself: one must already be present once the
    // screens are watched, and only one.
    int filtres = 0;
    for (QObject *enfant : qApp->children())
        filtres += dynamic_cast<ef::_Ajusteur *>(enfant) != nullptr;
    EXPECT_EQ(filtres, 1);
    EXPECT_EQ(ef::ajuster_toutes_les_fenetres_a_l_ouverture(), ef::ajuster_toutes_les_fenetres_a_l_ouverture());
}

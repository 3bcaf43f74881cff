// État de fenêtre partagé, recalage d'une fenêtre et lignes d'affichage du journal.
#include "app/ui/etat_fenetre.h"
#include "app/ui/etat_fenetre_interne.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "support/compteurs_qt.h"
#include "support/donnees_test.h"
#include "support/enfant_test.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <gtest/gtest.h>

namespace ef = app::ui::etat_fenetre;
namespace bd = app::base_donnees;
using ef::Reprise;

namespace {

QString chemin_trace() { return tests::dossier_programdata() + "/Tavu/tavu_trace.log"; }

// An unreadable or missing file gives an empty array, so a missing log shows up in the comparison
// that follows and not as an error here.
QByteArray lire(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Disposition qui compte ses invalidations et note leur instant
class DispositionComptee : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    void invalidate() override
    {
        // Records the time before passing the call on. The base class must still be called,
        // otherwise the layout would keep its cached sizes.
        instants << horloge.elapsed();
        QVBoxLayout::invalidate();
    }
    qsizetype invalidations() const { return instants.size(); }
    QElapsedTimer horloge;
    QList<qint64> instants;
};

// Fenêtre d'essai avec un contenu disposé, dont on compte les relances
struct FenetreEssai {
    FenetreEssai()
    {
        fenetre.setWindowTitle("T");
        auto *centre = new QWidget;
        // The layout belongs to the central widget, which the window owns. The pointer therefore
        // stays valid for as long as the window does.
        disposition = new DispositionComptee(centre);
        disposition->addWidget(new QWidget);
        fenetre.setCentralWidget(centre);
        fenetre.resize(400, 300);
        // Building the content has already invalidated the layout, before the clock was running.
        // Starting the clock and emptying the list here removes those meaningless instants.
        disposition->horloge.start();
        disposition->instants.clear();
    }
    // Shows the window, lets the pending events pass, then empties the list. What is counted
    // afterwards comes from the action under test. A failed ASSERT leaves this method, not the
    // test that called it.
    void montrer()
    {
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        QCoreApplication::processEvents();
        disposition->instants.clear();
    }
    QMainWindow fenetre;
    DispositionComptee *disposition = nullptr;
};

// Fenêtre qui tient le contrat de l'état partagé
class FenetreContrat : public QMainWindow {
public:
    // The two halves of the contract meet here: F11 changes the window state, and changeEvent then
    // stores whatever state the window has taken.
    FenetreContrat()
    {
        setWindowTitle("Contrat");
        auto *f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
        connect(f11, &QShortcut::activated, this, [this] { ef::basculer_plein_ecran(this); });
    }

protected:
    void changeEvent(QEvent *evenement) override
    {
        QMainWindow::changeEvent(evenement);
        // Qt sends this event once the state has changed, so the new state is the one stored.
        // Other changes, such as the title or the font, must not cause a write.
        if (evenement->type() == QEvent::WindowStateChange)
            ef::memoriser(this);
    }
};

} // namespace

// --- Journal de traces ---

TEST(TraceAffichage, UneLigneDateeEnCrLfSansBomDansUnDossierCree)
{
    // The folder must be missing at the start, otherwise the test would not show that writing a
    // line creates it.
    ASSERT_FALSE(QFileInfo::exists(tests::dossier_programdata()));
    ef::_tracer("essai");
    ef::_tracer("écran « 2 »");
    const QByteArray contenu = lire(chemin_trace());
    // Each line holds the date and time, two spaces, the label and the text, and ends with CR LF.
    // The pattern is anchored at both ends, so an extra line or a missing line ending fails.
    const QRegularExpression attendu(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  affichage : essai\r\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  affichage : écran « 2 »\r\n$");
    EXPECT_TRUE(attendu.match(QString::fromUtf8(contenu)).hasMatch()) << contenu.toStdString();
    // These three bytes are the UTF-8 byte order mark.
    EXPECT_FALSE(contenu.startsWith("\xEF\xBB\xBF"));
}

TEST(TraceAffichage, DossierImpossibleOuLienSymboliqueNeRecoiventRien)
{
    // Un fichier à la place du dossier « Tavu » : la ligne est perdue sans erreur
    QDir().mkpath(tests::dossier_programdata());
    // An ordinary file already bears the folder's name, so the folder cannot be created. Its size
    // must also stay 0, which shows that the line was not written into it either.
    QFile bouchon(tests::dossier_programdata() + "/Tavu");
    ASSERT_TRUE(bouchon.open(QIODevice::WriteOnly));
    bouchon.close();
    EXPECT_NO_THROW(ef::_tracer("perdue"));
    EXPECT_EQ(QFileInfo(bouchon.fileName()).size(), 0);

    // Un lien à la place du journal n'est pas suivi
    ASSERT_TRUE(QFile::remove(bouchon.fileName()));
    QDir().mkpath(tests::dossier_programdata() + "/Tavu");
    const QString cible = tests::dossier_tmp() + "/ailleurs.txt";
    // The temporary QFile closes at once and leaves an empty file. It gives the link a real target
    // whose size would betray any write.
    QFile(cible).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(cible, chemin_trace()));
    EXPECT_NO_THROW(ef::_tracer("détournée"));
    EXPECT_EQ(QFileInfo(cible).size(), 0);
}

// --- Décision du recalage ---

TEST(Recalage, DecisionSelonEtatEtMesures)
{
    const QRect ecran(0, 0, 1366, 768);
    // The available area is 40 px shorter than the screen: 768 - 728.
    const QRect dispo(0, 0, 1366, 728);
    const auto cadre = [](int w, int h) { return QRect(-8, -8, w, h); };
    const Qt::WindowStates plein = Qt::WindowFullScreen;
    const Qt::WindowStates agrandi = Qt::WindowMaximized;
    // In full screen, the geometry is compared with the whole screen. When maximised, the frame is
    // compared with the available area plus the expected overhang. A line gives an empty rectangle
    // for the geometry where the decision does not use it.
    const struct {
        const char *cas;
        Qt::WindowStates etat;
        QRect geometrie;
        QRect cadre;
        // Total overhang expected in each dimension. With 16, the frame must measure at least 1366
        // + 16 = 1382 by 728 + 16 = 744. A frame of 1381 × 744 or 1382 × 743 is corrected, while a
        // larger one of 1406 × 768 is accepted.
        int debord;
        Reprise attendue;
    } cas[] = {
        {"plein écran exact", plein, ecran, ecran, 16, Reprise::Aucune},
        {"plein écran décalé d'un pixel", plein, QRect(1, 0, 1366, 768), ecran, 16, Reprise::PleinEcran},
        {"plein écran un pixel trop étroit", plein, QRect(0, 0, 1365, 768), ecran, 16, Reprise::PleinEcran},
        {"plein écran et agrandi : plein écran", plein | agrandi, ecran, QRect(0, 0, 10, 10), 16,
         Reprise::Aucune},
        {"plein écran et agrandi, décalé", plein | agrandi, QRect(0, 1, 1366, 768), cadre(1382, 744), 16,
         Reprise::PleinEcran},
        {"agrandi +16/+16", agrandi, QRect(), cadre(1382, 744), 16, Reprise::Aucune},
        {"agrandi +15 en largeur", agrandi, QRect(), cadre(1381, 744), 16, Reprise::Agrandie},
        {"agrandi +15 en hauteur", agrandi, QRect(), cadre(1382, 743), 16, Reprise::Agrandie},
        {"agrandi +40/+40", agrandi, QRect(), cadre(1406, 768), 16, Reprise::Aucune},
        {"agrandi sans débord, cadre = zone", agrandi, QRect(), dispo, 0, Reprise::Aucune},
        {"agrandi sans débord, un pixel de moins", agrandi, QRect(), QRect(0, 0, 1365, 728), 0,
         Reprise::Agrandie},
        {"normal", Qt::WindowNoState, QRect(5, 5, 10, 10), QRect(0, 0, 20, 20), 16, Reprise::Aucune},
    };
    // When both flags are set, full screen decides: the 10 × 10 frame is then ignored because the
    // geometry matches the screen.
    for (const auto &c : cas)
        EXPECT_EQ(ef::_reprise(c.etat, c.geometrie, c.cadre, ecran, dispo, c.debord), c.attendue) << c.cas;
}

TEST(Recalage, FenetreCacheeReduiteOuNulleNeBougePas)
{
    EXPECT_FALSE(ef::recaler(nullptr));

    FenetreEssai cachee;
    // The second argument also asks for the check against the real screen. Even so, a window that
    // was never shown must be left alone.
    EXPECT_FALSE(ef::recaler(&cachee.fenetre, true));
    EXPECT_EQ(cachee.disposition->invalidations(), 0);

    FenetreEssai reduite;
    reduite.montrer();
    reduite.fenetre.showMinimized();
    QCoreApplication::processEvents();
    // Minimising may invalidate the layout by itself, so counting starts again after it.
    reduite.disposition->instants.clear();
    EXPECT_FALSE(ef::recaler(&reduite.fenetre));
    EXPECT_EQ(reduite.disposition->invalidations(), 0);
    // Correcting the size must not bring back a window that the user has minimised.
    EXPECT_TRUE(reduite.fenetre.isMinimized());
}

TEST(Recalage, FenetreNormaleRelanceSaMiseEnPageSansRienCorriger)
{
    FenetreEssai essai;
    essai.montrer();
    const QRect avant = essai.fenetre.geometry();
    // The returned value says whether a size was corrected, not whether anything ran: the layout
    // is invalidated here although the answer is false.
    EXPECT_FALSE(ef::recaler(&essai.fenetre));
    EXPECT_GT(essai.disposition->invalidations(), 0);
    EXPECT_EQ(essai.fenetre.geometry(), avant);
    // Sur le bon écran et à la bonne échelle, le rattachement ne trouve rien
    EXPECT_FALSE(ef::recaler(&essai.fenetre, true));
    // Nothing was corrected, so nothing was logged.
    EXPECT_FALSE(QFileInfo::exists(chemin_trace()));
}

TEST(Recalage, PleinEcranEtAgrandieRemisALaTailleDeLEcran)
{
    FenetreEssai essai;
    essai.fenetre.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&essai.fenetre));
    QScreen *ecran = essai.fenetre.screen();
    // A precondition checked with ASSERT: if the platform did not give the window the exact screen
    // size, the rest of the test would mean nothing.
    ASSERT_EQ(essai.fenetre.geometry(), ecran->geometry());
    EXPECT_FALSE(ef::recaler(&essai.fenetre));

    essai.fenetre.showMaximized();
    QCoreApplication::processEvents();
    ASSERT_EQ(essai.fenetre.frameGeometry(), ecran->availableGeometry());
    EXPECT_FALSE(ef::recaler(&essai.fenetre));

    // Intérieur resté à son ancienne taille alors que l'état a changé :
    // sortie de l'état, puis retour
    // Plein écran mesuré sans bordure contre l'écran, agrandie avec bordure contre la zone
    const auto mesure = [&](Qt::WindowState etat) {
        return etat == Qt::WindowFullScreen ? essai.fenetre.geometry() : essai.fenetre.frameGeometry();
    };
    const auto zone = [&](Qt::WindowState etat) {
        return etat == Qt::WindowFullScreen ? ecran->geometry() : ecran->availableGeometry();
    };
    for (const Qt::WindowState etat : {Qt::WindowFullScreen, Qt::WindowMaximized}) {
        // Going through the normal state first gives the window a small size again, which differs
        // from both targets.
        essai.fenetre.showNormal();
        QCoreApplication::processEvents();
        // Changes the recorded state without resizing the window. This reproduces a window that
        // claims to be full screen or maximised while keeping its old size.
        essai.fenetre.overrideWindowState(etat);
        ASSERT_NE(mesure(etat), zone(etat));
        EXPECT_TRUE(ef::recaler(&essai.fenetre)) << etat;
        QCoreApplication::processEvents();
        // The correction leaves the state and then returns to it, so both the state and the size
        // have to be checked at the end.
        EXPECT_EQ(essai.fenetre.windowState(), etat);
        EXPECT_EQ(mesure(etat), zone(etat)) << etat;
    }
}

TEST(Recalage, PlusTardAZeroEtTroisCentsMillisecondesEtRienApresDestruction)
{
    FenetreEssai essai;
    essai.montrer();
    // Read on the layout's own clock, the one that dates the invalidations, so the differences
    // below are true delays.
    const qint64 depart = essai.disposition->horloge.elapsed();
    ef::recaler_plus_tard(&essai.fenetre);
    // Nothing runs during the call itself: even the immediate pass waits for the event loop.
    EXPECT_EQ(essai.disposition->invalidations(), 0);
    QTest::qWait(600);
    // Deux relances : une tout de suite, une vers 300 ms
    int tout_de_suite = 0, plus_tard = 0;
    // Sorts each invalidation by its delay: under 100 ms for the first pass, from 290 to 550 ms
    // for the second, and an error anywhere else. A pass may invalidate the layout more than once,
    // so the totals are only required to be above zero.
    for (const qint64 instant : essai.disposition->instants) {
        const qint64 delai = instant - depart;
        if (delai < 100)
            ++tout_de_suite;
        else if (delai >= 290 && delai < 550)
            ++plus_tard;
        else
            ADD_FAILURE() << "relance à " << delai << " ms";
    }
    EXPECT_GT(tout_de_suite, 0);
    EXPECT_GT(plus_tard, 0);

    auto *disparue = new QMainWindow;
    disparue->show();
    ef::recaler_plus_tard(disparue);
    // Both passes are still pending when the window is deleted. The 400 ms wait goes beyond the
    // second one, so a call on the destroyed window would happen during the test.
    delete disparue;
    QTest::qWait(400);
}

// --- Rattachement à l'écran réel, un seul écran ---

TEST(Rattachement, JamaisMontreeRienAFaire)
{
    QMainWindow fenetre;
    EXPECT_FALSE(ef::rattacher_ecran(&fenetre));
}

TEST(Rattachement, EchelleFausseSurUnSeulEcranCacheEtRemontreSaufUnDialogue)
{
    // Takes the place of the real scale measurement and reports 2, while the log line expected
    // below shows that the screen is at 1.
    const auto fausse = [](QWidget *) { return 2.0; };
    QMainWindow fenetre;
    fenetre.setWindowTitle("T");
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    // Counts the Hide events. The filter is installed once the window is visible, so the single
    // event expected comes from the correction.
    tests::CompteurEvenements compteur(QEvent::Hide);
    fenetre.installEventFilter(&compteur);
    EXPECT_TRUE(ef::_rattacher_ecran(&fenetre, fausse));
    EXPECT_EQ(compteur.n, 1);
    EXPECT_TRUE(fenetre.isVisible());
    // Only the end of the log is compared, because the line starts with the current date and time.
    EXPECT_TRUE(QString::fromUtf8(lire(chemin_trace()))
                    .endsWith("  affichage : fenêtre « T » : échelle 2 au lieu de 1, corrigée\r\n"));

    QDialog dialogue;
    dialogue.show();
    tests::CompteurEvenements compteur_dialogue(QEvent::Hide);
    dialogue.installEventFilter(&compteur_dialogue);
    EXPECT_TRUE(ef::_rattacher_ecran(&dialogue, fausse));
    // Hiding a dialog ends its exec(), which would close it under the user's eyes. The mismatch is
    // therefore still reported as true, but without any Hide event.
    EXPECT_EQ(compteur_dialogue.n, 0);

    // Écart de 0,005 : pas de correction
    EXPECT_FALSE(ef::_rattacher_ecran(&dialogue, [](QWidget *) { return 1.005; }));
}

// --- État partagé ---

class EtatPartage : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        bd::initialiser();
        // The state is kept in memory once read. Forgetting it here and in TearDown makes each
        // test start from its own database.
        ef::_oublier_etat_memoire();
    }
    void TearDown() override
    {
        ef::_oublier_etat_memoire();
        bd::fermer();
    }
    // Writes the setting and then forgets the copy in memory, so that the next read really goes to
    // the database.
    static void stocker(const QString &valeur)
    {
        app::depot::definir_parametre(ef::_CLE, valeur);
        ef::_oublier_etat_memoire();
    }
    // Reads the row directly in SQL, without going through the copy in memory. The value is null
    // as long as nothing has been stored.
    static QVariant ligne()
    {
        return bd::connexion().valeur("SELECT valeur FROM parametres WHERE cle = 'etat_fenetre'");
    }
    // Number of changes made through the main connection. Two equal readings around a call show
    // that it wrote nothing.
    static qint64 changements() { return bd::changements_connexion_principale().value_or(-1); }
};

TEST_F(EtatPartage, LectureDuReglage)
{
    EXPECT_EQ(ef::etat_actuel(), "normal");
    // An empty value becomes "normal", while an unknown word such as "ferme" is returned as it
    // stands.
    const struct {
        const char *stocke;
        const char *lu;
    } cas[] = {{"", "normal"}, {"agrandi", "agrandi"}, {"plein_ecran", "plein_ecran"}, {"ferme", "ferme"}};
    for (const auto &c : cas) {
        stocker(c.stocke);
        EXPECT_EQ(ef::etat_actuel(), c.lu) << c.stocke;
    }
    // Lu une seule fois par processus
    app::depot::definir_parametre(ef::_CLE, "agrandi");
    // The setting was changed without forgetting the copy in memory, so the last value read in the
    // loop is still returned.
    EXPECT_EQ(ef::etat_actuel(), "ferme");
}

TEST_F(EtatPartage, PleinEcranDonneADialogueEtFenetrePrincipale)
{
    stocker("plein_ecran");
    QDialog dialogue;
    ef::appliquer(&dialogue);
    // appliquer prepares the state without showing the window, whereas afficher, used further
    // down, does both.
    EXPECT_FALSE(dialogue.isVisible());
    bool plein_pendant_exec = false;
    // exec() blocks until the dialog closes. The state is therefore read from a timer that fires
    // inside it, and accept() then lets the test continue.
    QTimer::singleShot(50, &dialogue, [&] {
        plein_pendant_exec = dialogue.isFullScreen() && dialogue.geometry() == dialogue.screen()->geometry();
        dialogue.accept();
    });
    dialogue.exec();
    EXPECT_TRUE(plein_pendant_exec);

    QMainWindow fenetre;
    ef::afficher(&fenetre);
    EXPECT_TRUE(fenetre.isVisible());
    EXPECT_TRUE(fenetre.isFullScreen());
    EXPECT_FALSE(fenetre.isMaximized());
}

TEST_F(EtatPartage, AgrandiEtValeurInconnueAppliques)
{
    stocker("agrandi");
    QMainWindow agrandie;
    agrandie.setWindowState(Qt::WindowFullScreen | Qt::WindowMinimized);
    ef::afficher(&agrandie);
    // The stored state replaces the previous flags altogether: neither full screen nor minimised
    // remains.
    EXPECT_EQ(agrandie.windowState(), Qt::WindowMaximized);

    // « ferme » : les drapeaux de la fenêtre moins agrandi et plein écran
    stocker("ferme");
    QMainWindow autre;
    autre.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    ef::appliquer(&autre);
    // Minimised and maximised, less maximised and full screen, leaves minimised.
    EXPECT_EQ(autre.windowState(), Qt::WindowMinimized);

    FenetreContrat fenetre;
    fenetre.setWindowState(Qt::WindowMaximized | Qt::WindowFullScreen);
    ef::appliquer(&fenetre);
    EXPECT_EQ(fenetre.windowState(), Qt::WindowNoState);
    fenetre.show();
    QCoreApplication::processEvents();
    // This call reaches the database through changeEvent, which replaces the stored "ferme" with
    // "agrandi".
    fenetre.showMaximized();
    EXPECT_EQ(ligne().toString(), "agrandi");
}

TEST_F(EtatPartage, MemoriserRetientCeQueLaFenetreVisibleAPris)
{
    QMainWindow fenetre;
    ef::memoriser(&fenetre); // cachée
    // A window that is still hidden has not taken any state from the user, so no row is created.
    EXPECT_TRUE(ligne().isNull());

    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    fenetre.setWindowState(Qt::WindowFullScreen | Qt::WindowMaximized);
    ef::memoriser(&fenetre);
    // With both flags set, full screen is the one stored.
    EXPECT_EQ(ligne().toString(), "plein_ecran");

    fenetre.setWindowState(Qt::WindowMinimized);
    ef::memoriser(&fenetre);
    // Minimising is temporary: the previous value is kept so that the next window does not lose
    // it.
    EXPECT_EQ(ligne().toString(), "plein_ecran");

    // Même valeur : aucune écriture
    fenetre.setWindowState(Qt::WindowFullScreen);
    const qint64 avant = changements();
    ef::memoriser(&fenetre);
    EXPECT_EQ(changements(), avant);

    fenetre.setWindowState(Qt::WindowNoState);
    ef::memoriser(&fenetre);
    EXPECT_EQ(ligne().toString(), "normal");
    EXPECT_EQ(ef::etat_actuel(), "normal");
}

TEST_F(EtatPartage, SansTableDesReglagesNormalPuisValeurGardeeEnMemoire)
{
    // Without its table, the setting can be neither read nor written. Reading falls back to
    // "normal", and storing must not throw but still updates the copy in memory, which the last
    // check reads.
    bd::connexion().executer_script("DROP TABLE parametres");
    EXPECT_EQ(ef::etat_actuel(), "normal");
    EXPECT_NO_THROW(ef::_enregistrer("agrandi"));
    EXPECT_EQ(ef::etat_actuel(), "agrandi");
}

TEST_F(EtatPartage, F11BasculeEntrePleinEcranEtAgrandie)
{
    stocker("plein_ecran");
    FenetreContrat fenetre;
    ef::afficher(&fenetre);
    fenetre.activateWindow();
    // A shortcut fires only in the active window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
    ASSERT_TRUE(fenetre.isFullScreen());

    QTest::keyClick(&fenetre, Qt::Key_F11);
    EXPECT_TRUE(fenetre.isMaximized());
    EXPECT_FALSE(fenetre.isFullScreen());
    // The toggle changes the state, and changeEvent stores it: the row proves that the whole chain
    // ran.
    EXPECT_EQ(ligne().toString(), "agrandi");

    QTest::keyClick(&fenetre, Qt::Key_F11);
    EXPECT_TRUE(fenetre.isFullScreen());
    EXPECT_EQ(ligne().toString(), "plein_ecran");

    // Une fenêtre normale revient agrandie, pas normale
    fenetre.showNormal();
    // From the normal state, the first press goes to full screen and the second to maximised. The
    // normal size is not remembered as the state to return to.
    QTest::keyClick(&fenetre, Qt::Key_F11);
    QTest::keyClick(&fenetre, Qt::Key_F11);
    EXPECT_TRUE(fenetre.isMaximized());
    EXPECT_EQ(ligne().toString(), "agrandi");
}

// Le processus suivant lit l'état que le précédent a stocké.
TAVU_SCENARIO_ENFANT(lire_etat_partage)
{
    // The line printed here is the one that the parent test compares in full, including its line
    // feed.
    std::printf("etat=%s\n", qPrintable(ef::etat_actuel()));
    return 0;
}

TEST(EtatPartageEntreProcessus, EtatStockeLuParLeProcessusSuivant)
{
    // This test does not use the EtatPartage fixture, so it opens and closes the database itself.
    bd::initialiser();
    QMainWindow fenetre;
    fenetre.showFullScreen();
    ef::memoriser(&fenetre);
    // Closed before the child starts, so the child relies on what is stored and opens the database
    // on its own.
    bd::fermer();

    const tests::ResultatEnfant enfant = tests::lancer_enfant("lire_etat_partage");
    // The exit code and the output mean something only if the child has finished, hence the ASSERT
    // before them.
    ASSERT_TRUE(enfant.fini);
    EXPECT_EQ(enfant.code, 0) << enfant.erreurs.toStdString();
    EXPECT_EQ(enfant.sortie, "etat=plein_ecran\n");
}

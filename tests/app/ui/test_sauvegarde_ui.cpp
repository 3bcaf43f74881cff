// Copies automatiques vues d'une fenêtre principale : minuteries, lancement
// des copies dues, compte rendu unique dans la barre d'état.
#include "app/ui/sauvegarde_ui.h"

#include "app/base_donnees.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "commun/erreurs.h"
#include "fenetres_gardees.h"
#include "support/donnees_test.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace se = app::sauvegarde_externe;
namespace sd = app::sauvegarde_drive;
namespace su = app::ui::sauvegarde_ui;

namespace {

// Stands in for the main window. It counts the calls to mettre_a_jour_copie and can make that call
// fail on demand.
class FenetreEssai : public fenetres_gardees::FenetreGardee {
public:
    int rappels = 0;
    bool lever = false;
    void _onglet_change(int) override {}
    void mettre_a_jour_copie() override
    {
        // Counted before the throw, so that a failing call still leaves a trace in rappels.
        ++rappels;
        if (lever)
            throw commun::Erreur("rappel impossible");
    }
};

class CopieAutomatique : public tests::TestAvecDonnees {
protected:
    void SetUp() override { app::base_donnees::initialiser(); }
    // Pending results and test settings live outside the fixture. Taking the results empties them,
    // and resetting the roots and the free space keeps one test from changing the next.
    void TearDown() override
    {
        se::prendre_resultat_auto();
        sd::prendre_resultat_auto();
        se::_definir_racines_de_test(std::nullopt);
        se::_definir_place_libre_de_test(std::nullopt);
        app::base_donnees::fermer();
    }
    FenetreEssai f;
};

TEST_F(CopieAutomatique, MinuteriesEtRapportDUneCopieFinieAvant)
{
    // The result is noted before the installation, as when a copy ends before the window is ready
    // to report it.
    se::_noter_resultat(se::_resultat(true, "ok", "Copie effectuée : /cle/sauvegarde_2026-03-10.zip"));
    su::installer_copie_automatique(&f);
    // Searching direct children only also checks that the window itself owns the timers.
    auto *copie = f.findChild<QTimer *>("_minuterie_copie_cle", Qt::FindDirectChildrenOnly);
    auto *resultat = f.findChild<QTimer *>("_minuterie_resultat_cle", Qt::FindDirectChildrenOnly);
    ASSERT_NE(copie, nullptr);
    ASSERT_NE(resultat, nullptr);
    EXPECT_EQ(copie->interval(), 60000);
    // Nearly the whole minute remains, so the period has just begun.
    EXPECT_GT(copie->remainingTime(), 59000);
    EXPECT_FALSE(copie->isSingleShot());
    EXPECT_EQ(resultat->interval(), 3000);
    EXPECT_TRUE(resultat->isActive());
    // Nothing is shown during the installation itself. The report comes with the next pass of the
    // event loop, well before the first 3 s tick of the result timer.
    EXPECT_EQ(f.statusBar()->currentMessage(), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.statusBar()->currentMessage(), "Copie automatique sur la clé USB effectuée.");
    EXPECT_EQ(f.rappels, 1);
}

TEST_F(CopieAutomatique, RapportSelonLesResultats)
{
    struct Cas {
        const char *nom;
        std::optional<se::ResultatCopie> cle;
        std::optional<se::ResultatCopie> drive;
        QString message;
        // Expected calls to mettre_a_jour_copie: at most one per check, even when both
        // destinations have a result.
        int rappels;
    };
    // Successes and failures are shown, the two texts being joined by three spaces, and a failure
    // without text gets a default sentence. A missing key, a missing folder or an unconfigured
    // copy stays silent and triggers no call when nothing else is reported.
    const QList<Cas> cas = {
        {"rien", std::nullopt, std::nullopt, "", 0},
        {"clé absente et Drive fait", se::_resultat(false, "cle_absente", "La clé USB n'est pas branchée."),
         se::_resultat(true, "ok", "Copie effectuée : x"), "Copie automatique sur Google Drive effectuée.", 1},
        {"clé faite et Drive en échec", se::_resultat(true, "ok", "Copie effectuée : x"),
         se::_resultat(false, "erreur", "La copie sur Google Drive a échoué : disque."),
         "Copie automatique sur la clé USB effectuée.   ⚠ La copie sur Google Drive a échoué : disque.", 1},
        {"échec sans message", se::_resultat(false, "cle_pleine", ""), std::nullopt,
         "⚠ Copie sur la clé USB impossible.", 1},
        {"seulement des absences", se::_resultat(false, "non_configure", "x"),
         se::_resultat(false, "dossier_absent", "y"), "", 0},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // The same window serves for all the cases, so the message and the counter start again
        // from zero each time.
        f.statusBar()->clearMessage();
        f.rappels = 0;
        if (c.cle)
            se::_noter_resultat(*c.cle);
        if (c.drive)
            sd::_noter_resultat(*c.drive);
        su::_verifier_resultat(&f);
        EXPECT_EQ(f.statusBar()->currentMessage(), c.message);
        EXPECT_EQ(f.rappels, c.rappels);
        // Une seule fois : la vérification suivante ne montre rien de neuf.
        f.statusBar()->clearMessage();
        su::_verifier_resultat(&f);
        EXPECT_EQ(f.statusBar()->currentMessage(), "");
        EXPECT_EQ(f.rappels, c.rappels);
    }
}

TEST_F(CopieAutomatique, RappelQuiLeveIgnore)
{
    // The exception must not leave _verifier_resultat, and the message must be shown despite it.
    f.lever = true;
    se::_noter_resultat(se::_resultat(false, "erreur", "La copie sur la clé a échoué : x."));
    su::_verifier_resultat(&f);
    EXPECT_EQ(f.rappels, 1);
    EXPECT_EQ(f.statusBar()->currentMessage(), "⚠ La copie sur la clé a échoué : x.");
}

TEST_F(CopieAutomatique, LancementSuiviDUneVerificationEtRienPendantLaPause)
{
    const QString cle = tests::racine_temporaire() + "/CLE";
    se::_definir_racines_de_test(QStringList{cle});
    se::configurer(cle);
    // Zero free space makes the copy fail in a predictable way, with the message checked at the
    // end.
    se::_definir_place_libre_de_test(0);
    su::installer_copie_automatique(&f);
    QCoreApplication::processEvents();
    // Deferred deletions are sent explicitly because processEvents does not deliver them here. A
    // check timer left by the installation could otherwise be found by the searches below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The flag is set directly to test _lancer alone: during a pause it must create no check timer
    // and leave no result.
    f._en_pause = true;
    su::_lancer(&f);
    EXPECT_EQ(f.findChild<QTimer *>("_verification_copie"), nullptr);
    EXPECT_EQ(se::prendre_resultat_auto(), std::nullopt);
    f._en_pause = false;

    su::_lancer(&f);
    auto *verification = f.findChild<QTimer *>("_verification_copie");
    ASSERT_NE(verification, nullptr);
    // The check is a single shot 1.5 s after the launch, separate from the repeating 3 s timer.
    EXPECT_EQ(verification->interval(), 1500);
    EXPECT_TRUE(verification->isSingleShot());
    EXPECT_TRUE(verification->isActive());

    // Pause de la fenêtre : les deux minuteries s'arrêtent puis repartent.
    fenetres_gardees::mettre_en_pause(f);
    // Paused timers are stopped but not destroyed: they are still found by name, then restarted by
    // reprendre.
    EXPECT_FALSE(f.findChild<QTimer *>("_minuterie_copie_cle")->isActive());
    EXPECT_FALSE(f.findChild<QTimer *>("_minuterie_resultat_cle")->isActive());
    fenetres_gardees::reprendre(f);
    EXPECT_TRUE(f.findChild<QTimer *>("_minuterie_copie_cle")->isActive());
    EXPECT_TRUE(f.findChild<QTimer *>("_minuterie_resultat_cle")->isActive());
    // Called directly so as not to wait for the timer.
    su::_verifier_resultat(&f);
    EXPECT_EQ(f.statusBar()->currentMessage(),
              "⚠ Pas assez de place sur la clé. Libérez de l'espace (les autres fichiers de la clé ne sont jamais "
              "touchés).");
}

}  // namespace

// Barre de mise à jour des fenêtres principales : textes, liens et suivi des signaux.
#include "app/ui/maj_barre.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "app/mise_a_jour.h"
#include "app/mise_a_jour_interne.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/site_factice.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace maj = app::mise_a_jour;
namespace mb = app::ui::maj_barre;

namespace {

// Compared as a whole, markup included. The href is the string that the link tests pass to _lien,
// so both must change together.
const QString PRET_TEXTE = QString::fromUtf8("✔ Mise à jour 1.29.0 prête : ") +
                           "<a style=\"color:#0d6e5a; font-weight:600;\" href=\"tavu:fermeture\">" +
                           QString::fromUtf8("Installer à la fermeture</a> (ou « Installer maintenant » sur l'écran d'accueil)");
const QString DEMANDE_TEXTE = QString::fromUtf8("✔ La mise à jour 1.29.0 s'installera à la fermeture de TavuGestion. ") +
                              "<a style=\"color:#0d6e5a; font-weight:600;\" href=\"tavu:annuler\">Annuler</a>";

// Opens the database before each test and closes it after. The helpers write straight into the
// shared state behind maj::etat(), from which texte_barre builds its text.
class BarreMaj : public tests::TestAvecDonnees {
protected:
    void SetUp() override { app::base_donnees::initialiser(); }
    void TearDown() override { app::base_donnees::fermer(); }

    static void poser_pret()
    {
        // The path and the hash are made up, and the displayed text uses the version alone.
        maj::etat().pret = {{"version", "1.29.0"}, {"chemin", "/x/Installer_Tavu_1.29.0.exe"}, {"sha256", "ab"}};
    }
    // Replaces the whole state record without emitting a signal, so a bar already on screen
    // doesn't follow until actualiser is called. _publier_etat is the route that also notifies.
    static void poser_etat(const commun::Enregistrement& e) { maj::etat().etat = e; }
};

TEST_F(BarreMaj, TextesSelonLEtat)
{
    EXPECT_EQ(mb::texte_barre(), "");
    // News of a version is not enough to show anything: the text stays empty as long as no state,
    // ready installer or request has been recorded.
    emit maj::notifieur()->trouvee({{"version", "1.29.0"}});
    EXPECT_EQ(mb::texte_barre(), "");

    poser_etat({{"etat", "echec"}, {"version", "1.29.0"}, {"erreur", "pas de connexion internet"}});
    EXPECT_EQ(mb::texte_barre(),
              QString::fromUtf8("⚠ Mise à jour 1.29.0 : le téléchargement n'a pas abouti (pas de connexion internet). ") +
                  "<a style=\"color:#0d6e5a; font-weight:600;\" href=\"tavu:reessayer\">" +
                  QString::fromUtf8("Réessayer</a>"));

    struct Cas {
        QVariant pourcent;
        qint64 recu, total;
        const char* fin;
    };
    // Sizes are in units of 1048576 bytes, so 15 * 1048576 reads "15 Mo". Without a total (0) the
    // sizes are dropped and "42 %" remains. Without a percentage either, the amount received is
    // shown alone.
    const Cas cas[] = {{qint64(42), 15 * 1048576LL, 36 * 1048576LL, "42 % (15 Mo sur 36 Mo)"},
                       {qint64(42), 15 * 1048576LL, 0, "42 %"},
                       {QVariant(), 15 * 1048576LL, 0, "15 Mo"}};
    for (const Cas& c : cas) {
        poser_etat({{"etat", "telechargement"}, {"version", "1.29.0"}, {"pourcent", c.pourcent}, {"recu", c.recu},
                    {"total", c.total}});
        EXPECT_EQ(mb::texte_barre(), QString::fromUtf8("⬇ Mise à jour 1.29.0 : téléchargement… ") + c.fin);
    }

    // The state still says "telechargement" from the last row of the loop, which is what makes the
    // next check prove the priority.
    poser_pret();
    EXPECT_EQ(mb::texte_barre(), PRET_TEXTE);  // l'installateur prêt passe avant l'état
    // From here an installation request exists on top of the ready installer, and its text wins
    // over the ready one.
    ASSERT_TRUE(maj::demander_installation("maintenant"));
    EXPECT_EQ(mb::texte_barre(), DEMANDE_TEXTE);
}

TEST_F(BarreMaj, InstalleeCacheeEtSuitLesSignauxDUnFil)
{
    QMainWindow fenetre;
    mb::BarreMiseAJour* barre = mb::installer(&fenetre);
    EXPECT_EQ(barre->parentWidget(), fenetre.statusBar());
    EXPECT_EQ(barre->contentsMargins(), QMargins(6, 0, 10, 0));
    // The bar has nothing to say yet, so it stays hidden even once the window and a status message
    // are shown.
    EXPECT_TRUE(barre->isHidden());
    // The tavu: links are commands for the bar itself. Opening them as external links would hand
    // them to the desktop instead.
    EXPECT_FALSE(barre->openExternalLinks());
    fenetre.show();
    // Élément ordinaire (pas permanent) : il s'étire à gauche des messages.
    fenetre.statusBar()->showMessage("message");
    EXPECT_TRUE(barre->isHidden());

    // Publishes from a second thread, and join guarantees that the signal has been emitted before
    // the next check. Since the bar lives in the main thread, the call waits in its event queue
    // until processEvents.
    std::thread([] {
        maj::_publier_etat({{"etat", "telechargement"}, {"version", "1.29.0"}, {"pourcent", qint64(5)}, {"recu", 1},
                            {"total", 20}});
    }).join();
    EXPECT_TRUE(barre->isHidden());  // en file : rien avant la boucle
    QCoreApplication::processEvents();
    EXPECT_FALSE(barre->isHidden());
    EXPECT_TRUE(barre->text().startsWith(QString::fromUtf8("⬇ Mise à jour 1.29.0 : téléchargement… 5 %")));

    // Signal arrivé après la disparition de la fenêtre : sans effet.
    QPointer<mb::BarreMiseAJour> garde(barre);
    // This second window is deleted while a signal for its bar is still queued. Qt drops the
    // events pending for a destroyed receiver, so processEvents must run without touching the dead
    // bar.
    auto* autre = new QMainWindow;
    mb::installer(autre);
    std::thread([] { maj::_publier_etat({{"etat", "echec"}, {"version", "1.29.0"}, {"erreur", "x"}}); }).join();
    delete autre;
    EXPECT_NO_FATAL_FAILURE(QCoreApplication::processEvents());
    ASSERT_TRUE(garde);
}

TEST_F(BarreMaj, LiensDeLaBarre)
{
    QMainWindow fenetre;
    mb::BarreMiseAJour* barre = mb::installer(&fenetre);
    poser_pret();
    // Needed because poser_pret changes the state silently.
    barre->actualiser();

    // Secondaire sans session : boîte « Mise à jour », rien de demandé.
    app::depot::definir_mode_poste("secondaire");
    // The refusal opens a modal box, which would block the test if the link were followed
    // directly. The helper runs the action, then returns the title and text that it read.
    const tests::BoiteLue vue = tests::lire_et_fermer([&] { barre->_lien("tavu:fermeture"); });
    EXPECT_EQ(vue.titre, "Mise à jour");
    EXPECT_EQ(vue.texte, QString::fromUtf8("Connectez-vous d'abord au poste principal."));
    EXPECT_FALSE(maj::demande_en_cours());
    EXPECT_EQ(barre->text(), PRET_TEXTE);

    app::depot::definir_mode_poste("principal");
    barre->_lien("tavu:fermeture");
    ASSERT_TRUE(maj::demande_en_cours());
    EXPECT_EQ(maj::demande_en_cours()->valeur("quand").toString(), "fermeture");
    EXPECT_EQ(barre->text(), DEMANDE_TEXTE);
    // Cancelling removes the request but keeps the ready installer, so the bar goes back to its
    // earlier text and offers the link again.
    barre->_lien("tavu:annuler");
    EXPECT_FALSE(maj::demande_en_cours());
    EXPECT_EQ(barre->text(), PRET_TEXTE);
    // None of the bar's texts carries this link. An unknown command must leave both the request
    // and the text as they are.
    barre->_lien("tavu:maintenant");
    EXPECT_FALSE(maj::demande_en_cours());
    EXPECT_EQ(barre->text(), PRET_TEXTE);
}

TEST_F(BarreMaj, ReessayerRelanceLeTelechargement)
{
    tests::SiteFactice site;
    const QByteArray contenu("#!/bin/sh\nexit 0\n");
    // The content is captured by value, so the handler keeps its own copy for as long as the route
    // exists.
    site.route("/i.exe", [contenu](const httplib::Request&, httplib::Response& r) {
        r.set_content(contenu.toStdString(), "application/octet-stream");
    });
    QMainWindow fenetre;
    mb::BarreMiseAJour* barre = mb::installer(&fenetre);
    // Un téléchargement déjà tenté et manqué.
    maj::etat().infos_preparees = {
        {"version", "1.29.0"},
        {"installateur", site.adresse() + "/i.exe"},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(contenu, QCryptographicHash::Sha256).toHex())}};
    poser_etat({{"etat", "echec"}, {"version", "1.29.0"}, {"erreur", "x"}});
    barre->actualiser();
    barre->_lien("tavu:reessayer");
    // Waits up to 500 rounds of 5 ms, about 2.5 seconds, and stops as soon as the installer is
    // ready. qWait keeps the event loop turning, which queued signals need to reach the bar.
    for (int i = 0; i < 500 && !maj::installateur_pret(); ++i)
        QTest::qWait(5);
    // installateur_pret can become true just before the last signal is delivered, so the bar gets
    // one more turn to refresh.
    QTest::qWait(5);
    EXPECT_EQ(site.requetes(), 1);
    EXPECT_EQ(barre->text(), PRET_TEXTE);
}

}  // namespace

namespace {

// Images de la barre (avancement, prêt, échec) dans une fenêtre de 1366 px,
// gardées quand TAVU_CAPTURES nomme un dossier.
TEST_F(BarreMaj, Captures)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURES");
    // Without a target folder there is nothing to produce, and the test is skipped rather than
    // failed.
    if (dossier.isEmpty())
        GTEST_SKIP() << "TAVU_CAPTURES absent";
    QMainWindow fenetre;
    fenetre.setCentralWidget(new QWidget);
    mb::BarreMiseAJour* barre = mb::installer(&fenetre);
    fenetre.statusBar()->addPermanentWidget(new QLabel("● En ligne"));
    fenetre.resize(1366, 200);
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    // Pairs a state with the name used in the image file, so "pret" ends up in maj_barre_pret.png.
    const struct {
        const char* nom;
        std::function<void()> poser;
    } etats[] = {
        {"avancement",
         [] {
             poser_etat({{"etat", "telechargement"}, {"version", "1.29.0"}, {"pourcent", qint64(42)},
                         {"recu", 15 * 1048576LL}, {"total", 36 * 1048576LL}});
         }},
        {"echec", [] { poser_etat({{"etat", "echec"}, {"version", "1.29.0"}, {"erreur", "pas de connexion internet"}}); }},
        {"pret", [] { poser_pret(); }},
    };
    for (const auto& e : etats) {
        e.poser();
        barre->actualiser();
        // Leaves the layout and the painting time to settle before the window is grabbed.
        QTest::qWait(100);
        fenetre.grab().save(QStringLiteral("%1/maj_barre_%2.png").arg(dossier, e.nom));
    }
}

}  // namespace

// Fenêtre de TavuStock : synchronisation automatique et manuelle, retour à
// l'accueil, fermetures, pause et reprise, réaffichage après un changement d'état.
#include "tavustock/ui/fenetre_principale.h"

#include "app/annee.h"
#include "app/depot_parametres.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/annee_ui.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/navigation.h"
#include "articles_communs.h"
#include "permissions_ecrans.h"
#include "ecran_mouvements_test.h"
#include "marques_pages_test.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"
#include "serveur_reseau_test.h"
#include "support/principal_test.h"
#include "sync_moteur.h"
#include "tavustock/ui/onglet_comptage.h"
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_historique.h"
#include "tavustock/ui/onglet_inventaire.h"
#include "tavustock/ui/onglet_mouvements.h"
#include "tavustock/ui/onglet_reapprovisionnement.h"
#include "tavustock/ui/onglet_stock.h"
#include "tavustock/ui/onglet_transferts.h"
#include "app/ui/onglet_articles.h"
#include "support/ecriture_test.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace fp = tavustock::ui::fenetre_principale;
using namespace tests::stock;
using sync_moteur::ResumeSynchronisation;

namespace {

// Expected status bar text for a summary holding three anomalies. The case table and the capture
// test both build the list {"a", "b", "c"}, so the 3 in this text must stay equal to that list's
// size.
const QString ANOMALIES_3 = "⚠ Synchronisation : 3 enregistrement(s) non appliqué(s) — Outils > Synchroniser "
                            "maintenant pour le détail.";

// Shared fixture. A test fixes the station mode and the active session, builds a window, calls
// oublier_appels to set a reference point, then starts a pass through _lancer_sync_auto or feeds
// _sync_auto_termine by hand. appels_pages, copie_recalculee, harmonisee and lignes_pages_reelles
// then tell what was refreshed since that point, and attendre_passe must come first when the pass
// runs on a thread.
class FenetreSync : public EcranStock {
protected:
    void TearDown() override
    {
        // The quit request belongs to no particular window, and the closing tests leave it set.
        // Cancelling it here keeps it from reaching the next test.
        fenetres_gardees::annuler_quitter();
        EcranStock::TearDown();
    }

    static void secondaire() { app::depot::definir_mode_poste(QStringLiteral("secondaire")); }

    // Session sur un port où rien n'écoute.
    static std::shared_ptr<serveur_reseau::Session> session_injoignable(bool hors_ligne = false)
    {
        // Requests to a closed local port fail, so a pass ends as "principal unreachable" without
        // needing a server. The last argument creates a session that is already offline, which
        // lets the badge show that state with no pass at all.
        return std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("admin")},
                        {QStringLiteral("role"), QStringLiteral("admin")}},
            hors_ligne);
    }

    // Attend la fin de la passe automatique et son nettoyage.
    static void attendre_passe(fp::FenetrePrincipale &f)
    {
        // The macro runs the event loop while it waits, which is what lets the end of the worker
        // thread reach the window. _thread_sync becomes null in the window's cleanup, so it marks
        // the end of the whole pass and not just of the network part.
        QTRY_VERIFY_WITH_TIMEOUT(f._thread_sync.isNull(), 20000);
        // A plain processEvents does not deliver deferred deletions, so they are forced here.
        // Without this, the QPointer checks on the thread and the worker could still find live
        // objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Looks the label up by object name; renaming it in the window breaks each test that reads the
    // badge.
    static QString badge(const fp::FenetrePrincipale &f) { return f.findChild<QLabel *>("_etat_reseau")->text(); }

    // Rafraîchissements de la page Fournisseurs demandés depuis la construction
    // de la page (le sien mis à part) ou depuis oublier_appels.
    static QStringList appels_fournisseurs(const fp::FenetrePrincipale &f)
    {
        // The counter only grows, so the calls are a difference. With no stored reference, 1 is
        // taken off for the refresh made by the page's own construction: a count of 2 gives one
        // "rafraichir". With a stored reference of 5, a count of 6 gives one as well.
        const QVariant base = f.onglet_fournisseurs->property("_rafraichissements_vus");
        const int vus = base.isValid() ? base.toInt() : 1;
        return QStringList(f.onglet_fournisseurs->rafraichissements() - vus, QStringLiteral("rafraichir"));
    }
    // Appels notés par les pages provisoires, de l'Inventaire à l'Historique
    static QList<QStringList> appels_pages(const fp::FenetrePrincipale &f)
    {
        // The order is fixed: Inventaire, Comptage, Fournisseurs, Historique. Expected values
        // follow it by position, and QList<QStringList>(4), four empty lists, means that no page
        // was called.
        return {vu_inventaire(f.onglet_inventaire), vu_comptage(f.onglet_comptage), appels_fournisseurs(f),
                vu_historique(f.onglet_historique)};
    }
    // Oublie aussi le rappel des copies (désormais dû) et rend le contrôle
    // des articles en attente : l'harmonisation suivante le dépense.
    static void oublier_appels(fp::FenetrePrincipale &f)
    {
        // Copie sur clé configurée, jamais faite : elle est due.
        app::sauvegarde_externe::configurer(tests::racine_temporaire() + QStringLiteral("/cle"), QStringList{});
        // Once the label is emptied, any text found later proves that the reminder was computed
        // again, since the copy configured just above is due and so gives a non-empty reminder.
        f.alerte_copie->clear();
        // Also gives the field a value, which harmonisee needs because it dereferences it without
        // a test.
        f._verification_articles_faite = false;
        marquer(f);
        // The reference is kept as a property on the page itself, so each window has its own and
        // the static helpers hold no state. appels_fournisseurs subtracts it.
        f.onglet_fournisseurs->setProperty("_rafraichissements_vus", f.onglet_fournisseurs->rafraichissements());
    }
    // Ce que montrent trois pages écrites : stock, mouvements, réapprovisionnement.
    static bool copie_recalculee(const fp::FenetrePrincipale &f) { return !f.alerte_copie->text().isEmpty(); }
    static bool harmonisee(const fp::FenetrePrincipale &f) { return *f._verification_articles_faite; }
    // These pages keep no call log, so a refresh is detected by a change in their row counts. That
    // works only if the data changed beforehand, which is the job of donnees_nouvelles.
    static QList<int> lignes_pages_reelles(const fp::FenetrePrincipale &f)
    {
        return {f.onglet_stock->tableau->rowCount(), f.onglet_mouvements->tableau->rowCount(),
                f.onglet_reappro->tableau->rowCount()};
    }
    // Adds something for each of the three real pages to show: a new article in stock, a movement,
    // and an article to reorder, since 1 unit is held against a threshold of 10.
    static void donnees_nouvelles()
    {
        const qint64 d = depot::creer_depot(QStringLiteral("Annexe"));
        const qint64 a = article_sql(QStringLiteral("Clou"));
        tests::ecrire(conn(), "UPDATE articles SET seuil_reappro = 10 WHERE id = ?", {a});
        conn().valider();
        depot::creer_mouvement(a, d, QStringLiteral("Entrée"), 1, QDate::currentDate().toString(Qt::ISODate));
    }
    // Returns the first action whose text is exactly equal, or null if none matches. The callers
    // trigger the result directly, so a label changed in the menus must be changed in the tests
    // too.
    static QAction *action(const QMainWindow &f, const QString &texte)
    {
        for (QAction *a : f.findChildren<QAction *>())
            if (a->text() == texte)
                return a;
        return nullptr;
    }
    // Une écriture laissée en attente sur la connexion du fil graphique : la
    // sauvegarde de fermeture la valide avant de partir en arrière-plan.
    static void ecriture_en_attente()
    {
        // INSERT OR REPLACE on a fixed key lets the loops call this once per gesture without a
        // duplicate key error.
        tests::en_attente(conn(), "INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('essai_attente', '1')");
        // Without an open transaction at this point, sauvegarde_fermeture_lancee would return true
        // even if closing had saved nothing.
        ASSERT_TRUE(conn().en_transaction());
    }
    // Indirect sign: the write left by ecriture_en_attente stays in its transaction until the
    // closing backup commits it. It means something only after that helper has run.
    static bool sauvegarde_fermeture_lancee() { return !conn().en_transaction(); }

    // Délai du dernier message temporaire de la barre d'état.
    static int delai_message(QStatusBar *barre)
    {
        // QStatusBar times a temporary message with a child QTimer, so the interval of the active
        // timer is the delay given to showMessage. A message shown without a delay starts no timer
        // and gives 0.
        for (QTimer *t : barre->findChildren<QTimer *>())
            if (t->isActive())
                return t->interval();
        return 0;
    }
};

// --- Tick automatique ---

TEST_F(FenetreSync, TicksSautesSansFilNiRienALEcran)
{
    tests::BouchonPrincipal principal;
    struct Cas {
        const char *nom;
        bool session, en_pause, poste_principal;
    };
    // Each case leaves a single reason to skip the tick: the pause, the missing session, or the
    // principal mode, where the tick needs neither thread nor request even with a session.
    for (const Cas &c : {Cas{"en pause", true, true, false}, Cas{"sans session", false, false, false},
                         Cas{"poste principal", true, false, true}}) {
        SCOPED_TRACE(c.nom);
        app::depot::definir_mode_poste(c.poste_principal ? QStringLiteral("principal") : QStringLiteral("secondaire"));
        serveur_reseau::definir_session_active(c.session ? principal.session() : nullptr);
        fp::FenetrePrincipale f;
        f._en_pause = c.en_pause;
        const QString badge_avant = badge(f);
        const QString message_avant = f.statusBar()->currentMessage();
        // Emptied after the construction, so that the journal holds only what the two ticks below
        // would send. No turn of the event loop is made in between, so the tick scheduled by the
        // constructor does not run here.
        principal.vider_journal();
        // Called twice to show that a skipped tick leaves nothing behind that would make the next
        // one start.
        f._lancer_sync_auto();
        f._lancer_sync_auto();
        EXPECT_TRUE(f._thread_sync.isNull());
        EXPECT_TRUE(f._worker_sync.isNull());
        EXPECT_TRUE(f.findChildren<QThread *>().isEmpty());
        EXPECT_EQ(badge(f), badge_avant);
        EXPECT_EQ(f.statusBar()->currentMessage(), message_avant);
        EXPECT_TRUE(principal.journal().isEmpty());
    }
}

TEST_F(FenetreSync, UnePasseALaFoisParFenetre)
{
    tests::BouchonPrincipal principal;
    secondaire();
    serveur_reseau::definir_session_active(principal.session());
    // The 700 ms delay on the answer keeps the first pass running while the second tick is
    // requested.
    principal.repondre("GET", "/donnees/suppressions", 200, {{"items", QJsonArray()}}, 700);
    fp::FenetrePrincipale f;
    f._lancer_sync_auto();
    ASSERT_FALSE(f._thread_sync.isNull());
    const QThread *premier = f._thread_sync;
    f._lancer_sync_auto();  // perdu, pas mis en attente
    EXPECT_EQ(f._thread_sync.data(), premier);
    attendre_passe(f);
    // One more turn of the loop gives a queued second pass the chance to start; the single request
    // in the journal shows that there was none.
    QCoreApplication::processEvents();
    EXPECT_EQ(principal.journal().count("GET /donnees/suppressions"), 1);
}

TEST_F(FenetreSync, PosteSecondairePasseSurSonFilPuisNettoyage)
{
    tests::BouchonPrincipal principal;
    // One deletion mark is enough to count as a received record. That is what makes this pass
    // refresh the pages, where an empty list would not.
    principal.repondre("GET", "/donnees/suppressions", 200,
                       {{"items", QJsonArray{QJsonObject{
                                      {"type_donnee", "clients"}, {"cle", "c-1"}, {"supprime_le", "2026-03-01 10:00:00"}}}}});
    secondaire();
    serveur_reseau::definir_session_active(principal.session());
    // This flag is shared by the whole process, so it is lowered first; otherwise a value left by
    // an earlier test would satisfy the check made after the pass.
    articles_communs::_creation_fiches_autorisee = false;
    fp::FenetrePrincipale f;
    oublier_appels(f);
    f._lancer_sync_auto();
    QPointer<QThread> fil = f._thread_sync;
    QPointer<fp::_WorkerSynchronisation> travailleur = f._worker_sync;
    ASSERT_TRUE(fil && travailleur);
    // The window owns the thread object, while the worker lives on that thread, so its slots run
    // away from the graphical thread.
    EXPECT_EQ(fil->parent(), &f);
    EXPECT_EQ(travailleur->thread(), fil.data());
    EXPECT_NE(fil.data(), qApp->thread());
    QSignalSpy termine(travailleur.data(), &fp::_WorkerSynchronisation::termine);
    // Branché après la fenêtre : voit ce que la fin et le nettoyage ont laissé.
    QStringList vu;
    // With f as context object, the lambda runs on the window's thread, after the slots the window
    // connected earlier to the same signal. "pages 1, nettoyé 1" therefore means that the
    // Inventaire page had been refreshed once and _thread_sync was already null.
    QObject::connect(fil, &QThread::finished, &f, [&] {
        vu << QStringLiteral("fini, pages %1, nettoyé %2")
                  .arg(vu_inventaire(f.onglet_inventaire).size())
                  .arg(f._thread_sync.isNull());
    });
    attendre_passe(f);
    EXPECT_EQ(termine.count(), 1);
    EXPECT_EQ(vu, (QStringList{"fini, pages 1, nettoyé 1"}));
    EXPECT_TRUE(travailleur.isNull());
    EXPECT_TRUE(fil.isNull());
    EXPECT_TRUE(f._worker_sync.isNull());

    // Première passe réussie, un enregistrement reçu : fiches permises, pages
    // rafraîchies, harmonisation au tour suivant.
    EXPECT_TRUE(f._premiere_sync_faite);
    EXPECT_TRUE(articles_communs::_creation_fiches_autorisee);
    EXPECT_TRUE(badge(f).startsWith("● Connecté au poste principal — à jour ("));
    EXPECT_EQ(appels_pages(f), (QList<QStringList>{{"actualiser_complet"}, {"recharger_listes"}, {"rafraichir"},
                                                   {"rafraichir"}}));
    // Le rappel des copies recalculé avec les pages, puis l'harmonisation.
    EXPECT_TRUE(copie_recalculee(f));
    QCoreApplication::processEvents();
    EXPECT_TRUE(harmonisee(f));
}

// The cleanup receives the thread that ended and forgets _thread_sync only if it is the same one.
// Without that comparison, the late end of an old pass would erase the pointer to the running one
// and let a further tick start beside it.
TEST_F(FenetreSync, NettoyageNOublieJamaisUnePassePlusRecente)
{
    fp::FenetrePrincipale f;
    QPointer<QThread> ancien = new QThread(&f);
    QPointer<QThread> recent = new QThread(&f);
    f._thread_sync = recent;
    // The old thread is deleted even though it is no longer the current one; only the pointer to
    // the recent thread must survive.
    f._sync_auto_nettoyer(ancien);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ancien.isNull());
    EXPECT_EQ(f._thread_sync.data(), recent.data());
    f._sync_auto_nettoyer(recent);
    EXPECT_TRUE(f._thread_sync.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(recent.isNull());
}

// On the principal station the pass is a comparison made in place, with no thread. The first tick
// takes the reception count as reference, and later ticks refresh only if it has moved: nothing
// received gives no refresh, one mark sent gives one, and the next tick gives none.
TEST_F(FenetreSync, PostePrincipalSansFilRafraichiQuandDesEnregistrementsArrivent)
{
    // Le serveur de ce poste, et un autre poste qui lui envoie une marque.
    const auto serveur = serveur_reseau::_demarrer(QStringLiteral("127.0.0.1"), 0);
    serveur_reseau::inscrire_tables_sync();
    // The server was started with port 0, so the system picks a free port and the address has to
    // be built from the real one.
    const QString adresse = QStringLiteral("http://127.0.0.1:%1").arg(serveur->port());
    // The same session plays two parts: it is the active session of this window, and later the
    // other station that sends the deletion mark.
    const auto autre_poste =
        serveur_reseau::creer_premier_compte(adresse, "admin", "motdepasse1", "0612345678");
    serveur_reseau::definir_session_active(autre_poste);
    articles_communs::_creation_fiches_autorisee = false;

    fp::FenetrePrincipale f;
    oublier_appels(f);
    f._lancer_sync_auto();
    EXPECT_TRUE(f._premiere_sync_faite);
    EXPECT_TRUE(articles_communs::_creation_fiches_autorisee);
    EXPECT_EQ(appels_pages(f), QList<QStringList>(4));  // le premier tick ne rafraîchit pas
    QCoreApplication::processEvents();
    EXPECT_TRUE(harmonisee(f));
    // Lowered again so that the last check can tell whether the later ticks, including the one
    // that refreshed the pages, scheduled a second harmonisation.
    f._verification_articles_faite = false;

    f._lancer_sync_auto();  // rien reçu
    EXPECT_EQ(appels_pages(f), QList<QStringList>(4));
    serveur_reseau::envoyer_donnee(*autre_poste, QStringLiteral("suppressions"),
                                   {{"type_donnee", "operations"}, {"cle", "o-9"}});
    f._lancer_sync_auto();
    EXPECT_EQ(appels_pages(f), (QList<QStringList>{{"actualiser_complet"}, {"recharger_listes"}, {"rafraichir"},
                                                   {"rafraichir"}}));
    marquer(f);
    f._lancer_sync_auto();  // compteur revu : pas de second rafraîchissement
    EXPECT_EQ(vu_inventaire(f.onglet_inventaire).size(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(harmonisee(f));  // une seule fois
    EXPECT_TRUE(f.findChildren<QThread *>().isEmpty());
    serveur->arreter();
}

// --- Issue d'une passe automatique ---

TEST_F(FenetreSync, PrincipalInjoignableOuPasseDejaEnCoursLeBadgeSeul)
{
    secondaire();
    // Lives through both blocks: neither an unreachable principal nor a pass already taken may
    // open a box during an automatic tick.
    Enregistreur boites;
    {
        serveur_reseau::definir_session_active(session_injoignable());
        fp::FenetrePrincipale f;
        oublier_appels(f);
        const QString message = f.statusBar()->currentMessage();
        f._lancer_sync_auto();
        attendre_passe(f);
        // The trailing blanks are part of the label's text, so the comparison needs them.
        EXPECT_EQ(badge(f), "● Hors ligne — vos saisies seront envoyées au retour du poste principal   ");
        EXPECT_EQ(f.statusBar()->currentMessage(), message);
        EXPECT_EQ(appels_pages(f), QList<QStringList>(4));
        EXPECT_FALSE(f._premiere_sync_faite);
    }
    {
        // L'autre fenêtre tient la passe.
        tests::BouchonPrincipal principal;
        // The answer is held for 1500 ms, so the other thread is still inside its pass when the
        // window tries to start one.
        principal.repondre("GET", "/donnees/suppressions", 200, {{"items", QJsonArray()}}, 1500);
        serveur_reseau::definir_session_active(principal.session());
        // An exception leaving the function of a std::thread ends the whole process, hence the
        // catch-all. The result of this pass does not matter; it only has to occupy the engine.
        std::thread autre([&] {
            try {
                sync_moteur::synchroniser(principal.session());
            } catch (...) {
            }
            // Both connections are tied to the current thread, so they are closed from inside it,
            // before it ends.
            app::base_donnees::fermer_connexion_du_fil();
            tavustock::base_donnees::fermer_connexion_du_fil();
        });
        // A request in the journal proves that the other pass has begun. Building the window
        // earlier could let its own pass win the race.
        while (!principal.journal().contains("GET /donnees/suppressions"))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fp::FenetrePrincipale f;
        oublier_appels(f);
        f._lancer_sync_auto();
        attendre_passe(f);
        autre.join();
        // Connected, but without the "à jour (" part: this pass did not complete, so the badge
        // claims no successful synchronisation.
        EXPECT_EQ(badge(f), "● Connecté au poste principal   ");
        EXPECT_EQ(appels_pages(f), QList<QStringList>(4));
        EXPECT_FALSE(f._premiere_sync_faite);
    }
    EXPECT_TRUE(boites.boites().empty());
}

TEST_F(FenetreSync, CompteSupprimeSurLePrincipalFermeLaFenetrePourDeBon)
{
    tests::BouchonPrincipal principal;
    principal.repondre("GET", "/donnees/suppressions", 401, {{"erreur", "Session inconnue"}});
    // The data request is refused and so is the new login, which leaves no way to resume the
    // session. The window then drops it and closes.
    principal.repondre("POST", "/connexion", 401, {{"erreur", "Identifiants invalides"}});
    secondaire();
    serveur_reseau::definir_session_active(principal.session());
    Enregistreur boites;
    // The window destroys itself here, so it has to be on the heap. The QPointer turns null at
    // that moment, which is how the test sees the destruction.
    QPointer<fp::FenetrePrincipale> f = new fp::FenetrePrincipale;
    // Set on purpose: closing for good must win over keeping the window in memory, so masquee
    // stays at 0.
    f->_garder_en_memoire = true;
    f->show();
    QSignalSpy masquee(f.data(), &fenetres_gardees::FenetreGardee::masquee);
    f->_lancer_sync_auto();
    // The null test comes first because the window may already be destroyed when the condition is
    // evaluated again.
    QTRY_VERIFY_WITH_TIMEOUT(f.isNull() || f->_fermeture_definitive, 20000);
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0].titre, "Session fermée");
    EXPECT_EQ(serveur_reseau::session_active(), nullptr);
    EXPECT_FALSE(fenetres_gardees::quitter_demande());
    EXPECT_EQ(masquee.count(), 0);  // fermée, pas cachée
    QTRY_VERIFY_WITH_TIMEOUT(f.isNull(), 20000);
}

TEST_F(FenetreSync, AutreBaseUneQuestionPuisPlusRienAuxTicksSuivants)
{
    tests::BouchonPrincipal principal;
    principal.definir_base(QStringLiteral("base-B"));
    // The station remembers base-A while the principal announces base-B; the difference is what
    // stops the pass.
    app::depot::definir_base_connue(QStringLiteral("base-A"));
    secondaire();
    serveur_reseau::definir_session_active(principal.session());
    Enregistreur boites;  // « Ne rien faire pour l'instant »
    fp::FenetrePrincipale f;
    for (int tick = 0; tick < 3; ++tick) {
        f._lancer_sync_auto();
        attendre_passe(f);
    }
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0].titre, "Synchronisation arrêtée");
    // Each of the three ticks did contact the principal, so the single box comes from the question
    // not being repeated and not from the passes being skipped.
    EXPECT_EQ(principal.journal().count("GET /sante"), 3);
    EXPECT_FALSE(f._premiere_sync_faite);
}

TEST_F(FenetreSync, PasseReussieAvertissementHarmonisationEtRafraichissement)
{
    fp::FenetrePrincipale f;
    // Lets the tick scheduled by the constructor run now, so that it cannot disturb the cases
    // below.
    QCoreApplication::processEvents();
    struct Cas {
        const char *nom;
        ResumeSynchronisation resume;
        QString message;  // "" : message d'avant laissé
        bool harmonise, rafraichit;
    };
    ResumeSynchronisation rien;
    ResumeSynchronisation trois = rien;
    trois.anomalies = {"a", "b", "c"};
    ResumeSynchronisation horloge = trois;
    // Ten minutes of clock difference added to the three anomalies: the status bar has one line,
    // and the clock warning takes it.
    horloge.ecart_horloge_secondes = -600;
    ResumeSynchronisation recu;
    recu.mouvements_recus = 1;
    // The order matters because all cases share one window. Only the first finds
    // _premiere_sync_faite false and so harmonises with nothing received; the second repeats the
    // same summary and must not. Later, only a received record brings the harmonisation back.
    const QList<Cas> cas{
        {"première, rien n'a bougé", rien, "", true, false},
        {"rien n'a bougé", rien, "", false, false},
        {"trois anomalies", trois, ANOMALIES_3, false, false},
        {"horloge et anomalies", horloge, "⚠ " + horloge.alerte_horloge(), false, false},
        {"un enregistrement reçu", recu, "", true, true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Shown without a delay, so it stays until something replaces it; finding "avant"
        // afterwards proves that the pass wrote nothing.
        f.statusBar()->showMessage("avant");
        oublier_appels(f);
        articles_communs::_creation_fiches_autorisee = false;
        const QList<int> avant = lignes_pages_reelles(f);
        // Written before the end of the pass is announced, so that pages which reread the database
        // get a different row count.
        if (c.rafraichit)
            donnees_nouvelles();
        // Calls the end-of-pass handler directly with a prepared summary: no thread and no
        // network, so the effects can be checked as soon as it returns.
        f._sync_auto_termine(std::make_shared<ResumeSynchronisation>(c.resume), nullptr);
        EXPECT_EQ(f.statusBar()->currentMessage(), c.message.isEmpty() ? "avant" : c.message);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(delai_message(f.statusBar()), 55000);
        }
        EXPECT_TRUE(articles_communs::_creation_fiches_autorisee);
        EXPECT_TRUE(f._premiere_sync_faite);
        const QList<int> apres = lignes_pages_reelles(f);
        for (int r = 0; r < avant.size(); ++r)
            EXPECT_EQ(apres[r] != avant[r], c.rafraichit) << "page réelle " << r;
        const QList<QStringList> pages_attendues =
            c.rafraichit ? QList<QStringList>{{"actualiser_complet"}, {"recharger_listes"}, {"rafraichir"},
                                              {"rafraichir"}}
                         : QList<QStringList>(4);
        EXPECT_EQ(appels_pages(f), pages_attendues);
        // Le rappel des copies clôt le rafraîchissement ; l'harmonisation vient après 0 ms.
        EXPECT_EQ(copie_recalculee(f), c.rafraichit);
        // Must still be false here: the harmonisation waits for the next turn of the loop, after
        // the pages have been refreshed.
        EXPECT_FALSE(harmonisee(f));
        QCoreApplication::processEvents();
        EXPECT_EQ(harmonisee(f), c.harmonise);
    }
}

// --- « Synchroniser maintenant… » ---

class Manuel : public FenetreSync {
protected:
    // Boîtes vues pendant la commande, en « titre | texte » ; le curseur de la
    // fenêtre est rendu à la fin.
    std::vector<std::pair<QString, QString>> commande(fp::FenetrePrincipale &f, bool silencieux = false)
    {
        // The recorder lives only for the duration of the command, so each call returns its own
        // boxes and none from an earlier one.
        Enregistreur boites;
        f.synchroniser_maintenant(silencieux);
        EXPECT_NE(f.cursor().shape(), Qt::WaitCursor);
        return boites.titres_et_textes();
    }
    using Vues = std::vector<std::pair<QString, QString>>;
};

TEST_F(Manuel, SansSessionNonConnecteMemeEnSilence)
{
    fp::FenetrePrincipale f;
    // Silent mode removes the boxes for a success and for an unreachable principal. A missing
    // session, a different base and a closed session are still announced.
    for (const bool silencieux : {false, true})
        EXPECT_EQ(commande(f, silencieux), (Vues{{"Non connecté", "Connectez-vous d'abord."}}));
}

TEST_F(Manuel, ReussiteToutRafraichirPuisResume)
{
    tests::BouchonPrincipal principal;
    secondaire();
    fp::FenetrePrincipale f;
    QCoreApplication::processEvents();  // le tick de la construction, sans session
    serveur_reseau::definir_session_active(principal.session());
    // The command refreshes even with nothing received, unlike the automatic pass. Historique also
    // gets recharger_listes before rafraichir, where the automatic pass only asks for rafraichir.
    for (const bool silencieux : {false, true}) {
        SCOPED_TRACE(silencieux ? "silencieux" : "avec boîtes");
        oublier_appels(f);
        const Vues vues = commande(f, silencieux);
        // Même quand rien n'a changé : toutes les pages, sauf Articles.
        EXPECT_EQ(appels_pages(f), (QList<QStringList>{{"actualiser_complet"}, {"recharger_listes"}, {"rafraichir"},
                                                       {"recharger_listes", "rafraichir"}}));
        EXPECT_TRUE(badge(f).startsWith("● Connecté au poste principal — à jour ("));
        if (silencieux)
            EXPECT_TRUE(vues.empty());
        else
            EXPECT_EQ(vues, (Vues{{"Synchronisation terminée", ResumeSynchronisation{}.texte()}}));
        EXPECT_FALSE(f._premiere_sync_faite);  // la commande n'y touche pas
    }
}

// One window goes through three failures in turn, and the order counts: the running pass has to be
// finished before the base is changed for the last step.
TEST_F(Manuel, EchecsDeLaCommande)
{
    secondaire();
    fp::FenetrePrincipale f;
    QCoreApplication::processEvents();  // le tick de la construction, sans session
    // Principal injoignable : badge hors ligne et « Synchronisation impossible ».
    serveur_reseau::definir_session_active(session_injoignable());
    Vues vues = commande(f);
    ASSERT_EQ(vues.size(), 1u);
    EXPECT_EQ(vues[0].first, "Synchronisation impossible");
    EXPECT_FALSE(vues[0].second.isEmpty());
    EXPECT_EQ(badge(f), "● Hors ligne — vos saisies seront envoyées au retour du poste principal   ");
    EXPECT_TRUE(commande(f, true).empty());

    // Pendant la passe automatique de la fenêtre.
    tests::BouchonPrincipal principal;
    principal.repondre("GET", "/donnees/suppressions", 200, {{"items", QJsonArray()}}, 1500);
    serveur_reseau::definir_session_active(principal.session());
    f._lancer_sync_auto();
    ASSERT_FALSE(f._thread_sync.isNull());
    // Waits at most 1000 times 5 ms, about 5 seconds, without running the event loop. The window
    // therefore cannot handle the end of its pass in the meantime, and the command below meets a
    // pass that really is in progress.
    for (int i = 0; i < 1000 && !principal.journal().contains("GET /donnees/suppressions"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(principal.journal().contains("GET /donnees/suppressions")) << principal.journal().join(", ").toStdString();
    const QString badge_avant = badge(f);
    vues = commande(f);
    EXPECT_EQ(vues, (Vues{{"Synchronisation impossible (erreur inattendue)",
                           "commun::Erreur : Une synchronisation est déjà en cours."}}));
    EXPECT_EQ(badge(f), badge_avant);  // pas sur ce chemin
    // Without this wait, the next command would meet the running pass again instead of the
    // different base.
    attendre_passe(f);

    // Autre base : la question, même après « Ne rien faire » en automatique.
    principal.definir_base(QStringLiteral("base-B"));
    app::depot::definir_base_connue(QStringLiteral("base-A"));
    // Puts the window in the state left by an automatic pass whose question has already been
    // asked. The manual command must ignore that mark and ask on each call.
    f.setProperty("_base_differente_signalee", true);
    for (const bool silencieux : {false, true})
        EXPECT_EQ(commande(f, silencieux), (Vues{{"Synchronisation arrêtée", sync_moteur::BaseDifferente("", "").message()}}));
}

TEST_F(Manuel, SessionRefuseeFermeLaFenetre)
{
    tests::BouchonPrincipal principal;
    principal.repondre("GET", "/donnees/suppressions", 401, {{"erreur", "Session inconnue"}});
    principal.repondre("POST", "/connexion", 401, {{"erreur", "Identifiants invalides"}});
    secondaire();
    serveur_reseau::definir_session_active(principal.session());
    QPointer<fp::FenetrePrincipale> f = new fp::FenetrePrincipale;
    f->show();
    // commande still reads the window's cursor after the synchronisation returns. This works
    // because the closing only posts the deletion, which is carried out by the sendPostedEvents
    // below.
    const Vues vues = commande(*f, true);
    ASSERT_EQ(vues.size(), 1u);
    EXPECT_EQ(vues[0].first, "Session fermée");
    EXPECT_EQ(serveur_reseau::session_active(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
}

// --- Retour à l'accueil et fermetures ---

TEST_F(FenetreSync, RetourALAccueilCacheSansQuitterEtSauvegarde)
{
    fp::FenetrePrincipale f;
    f._garder_en_memoire = true;
    QSignalSpy masquee(&f, &fenetres_gardees::FenetreGardee::masquee);
    // Three ways to the same result: the window is hidden and paused, its data saved, and no quit
    // request made. That last point is what separates them from the gestures of the next test.
    const QList<std::pair<const char *, std::function<void()>>> gestes{
        {"Ctrl+R", [&] { QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier); }},
        {"menu", [&] { action(f, "Retour à l'accueil")->trigger(); }},
        {"bouton de navigation", [&] { f.navigation->bouton_accueil->click(); }},
    };
    for (const auto &[nom, geste] : gestes) {
        SCOPED_TRACE(nom);
        fenetres_gardees::annuler_quitter();
        // The previous gesture left the window hidden and paused, so it is resumed before being
        // shown again.
        fenetres_gardees::reprendre(f);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.activateWindow();
        // Keyboard shortcuts fire only in the active window; without this wait, Ctrl+R could be
        // lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        masquee.clear();
        // Placed right before the gesture, so that the commit seen afterwards can be credited to
        // the closing.
        ecriture_en_attente();
        geste();
        EXPECT_EQ(masquee.count(), 1);
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(f._en_pause);
        EXPECT_FALSE(fenetres_gardees::quitter_demande());
        EXPECT_TRUE(sauvegarde_fermeture_lancee());
    }
}

TEST_F(FenetreSync, FermerOuQuitterCacheEtDemandeDeQuitter)
{
    fp::FenetrePrincipale f;
    f._garder_en_memoire = true;
    QSignalSpy masquee(&f, &fenetres_gardees::FenetreGardee::masquee);
    // With the window kept in memory, both gestures hide it as a return to the home screen does,
    // but they also leave a quit request.
    const QList<std::pair<const char *, std::function<void()>>> gestes{
        {"bouton de fermeture", [&] { f.close(); }},
        {"Quitter", [&] { action(f, "Quitter")->trigger(); }},
    };
    for (const auto &[nom, geste] : gestes) {
        SCOPED_TRACE(nom);
        fenetres_gardees::annuler_quitter();
        fenetres_gardees::reprendre(f);
        f.show();
        masquee.clear();
        ecriture_en_attente();
        geste();
        EXPECT_EQ(masquee.count(), 1);
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(fenetres_gardees::quitter_demande());
        EXPECT_TRUE(sauvegarde_fermeture_lancee());
    }
}

TEST_F(FenetreSync, FermeturePourDeBonAttendLaPasseEnCours)
{
    tests::BouchonPrincipal principal;
    // The 800 ms answer guarantees that the pass is still running when the window is closed.
    principal.repondre("GET", "/donnees/suppressions", 200, {{"items", QJsonArray()}}, 800);
    secondaire();
    serveur_reseau::definir_session_active(principal.session());
    fp::FenetrePrincipale f;
    f._garder_en_memoire = true;
    f.show();
    QSignalSpy masquee(&f, &fenetres_gardees::FenetreGardee::masquee);
    f._lancer_sync_auto();
    QPointer<QThread> fil = f._thread_sync;
    ASSERT_TRUE(fil && fil->isRunning());
    ecriture_en_attente();
    // This flag takes priority over _garder_en_memoire, so close() really closes: no masquee
    // signal, no pause, no quit request.
    f._fermeture_definitive = true;
    EXPECT_TRUE(f.close());
    // The thread object still exists, since no turn of the loop has deleted it yet. It can thus be
    // asked whether it had finished by the time close() returned.
    ASSERT_TRUE(fil);
    EXPECT_TRUE(fil->isFinished());
    EXPECT_EQ(masquee.count(), 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f._en_pause);
    EXPECT_FALSE(fenetres_gardees::quitter_demande());
    EXPECT_TRUE(sauvegarde_fermeture_lancee());
}

TEST_F(FenetreSync, DestructionPendantUnePasseAttendSaFin)
{
    tests::BouchonPrincipal principal;
    principal.repondre("GET", "/donnees/suppressions", 200, {{"items", QJsonArray()}}, 500);
    secondaire();
    serveur_reseau::definir_session_active(principal.session());
    QPointer<QThread> fil;
    {
        // The inner block destroys the window in the middle of a pass. Destroying a QThread that
        // is still running aborts the program, so the destructor has to wait for the thread before
        // its children are deleted.
        fp::FenetrePrincipale f;
        f._lancer_sync_auto();
        fil = f._thread_sync;
        ASSERT_TRUE(fil && fil->isRunning());
    }
    EXPECT_TRUE(fil.isNull());
    QCoreApplication::processEvents();  // la fin arrivée après la fenêtre ne mène nulle part
}

// --- Pause et reprise ---

TEST_F(FenetreSync, RepriseRelanceLesMinuteriesEtNeRechargeQueSiLesDonneesOntChange)
{
    serveur_reseau::definir_session_active(session_injoignable());  // poste principal : aucun réseau
    fp::FenetrePrincipale f;
    // Makes Comptage the visible page, the only one that resuming is allowed to reload.
    f.onglets->setCurrentIndex(fp::ONGLET_COMPTAGE);
    QCoreApplication::processEvents();
    // Stopped before the pause, so that resuming can be seen to restart only the timers that were
    // active when the pause began.
    f._timer_articles->stop();

    for (const bool ecriture : {false, true}) {
        SCOPED_TRACE(ecriture ? "une écriture" : "rien n'a changé");
        fenetres_gardees::mettre_en_pause(f);
        EXPECT_FALSE(f._timer_sync->isActive());
        f._verification_articles_faite = true;
        // Emptied so that finding a value at the end proves that a tick took place after the
        // resume.
        f._receptions_vues.reset();
        // Changing the year serves as the write made during the pause; it also changes the text of
        // the year badge, which is compared below.
        if (ecriture)
            app::annee::definir(QStringLiteral("2024"));
        oublier_appels(f);
        const QString pastille = f.pastille_annee->text();
        fenetres_gardees::reprendre(f);
        EXPECT_TRUE(f._timer_sync->isActive());
        EXPECT_FALSE(f._timer_articles->isActive());  // arrêtée avant la pause
        EXPECT_FALSE(*f._verification_articles_faite);
        EXPECT_EQ(appels_pages(f), QList<QStringList>(4));  // rien avant le tour de boucle
        QCoreApplication::processEvents();
        QList<QStringList> pages_attendues(4);
        // Index 1 is Comptage in the order of appels_pages. The hidden pages stay at zero calls
        // even though the data changed.
        if (ecriture)
            pages_attendues[1] = {"recharger_listes"};  // la page montrée : Comptage
        EXPECT_EQ(appels_pages(f), pages_attendues);
        EXPECT_EQ(f.pastille_annee->text() != pastille, ecriture);
        EXPECT_TRUE(f._receptions_vues.has_value());  // le tick programmé a eu lieu
    }
}

// --- Changement d'état de la fenêtre ---

// Compte les réaffichages complets.
class FenetreComptee : public fp::FenetrePrincipale {
public:
    int reaffichages = 0;
    // Counts, then lets the real redisplay run, so the window behaves as usual during the test.
    void _forcer_reaffichage_complet() override
    {
        ++reaffichages;
        fp::FenetrePrincipale::_forcer_reaffichage_complet();
    }
};

TEST_F(FenetreSync, AgrandirOuPleinEcranReaffichePuisRetientLEtat)
{
    namespace ef = app::ui::etat_fenetre;
    FenetreComptee f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::processEvents();
    f.reaffichages = 0;
    struct Cas {
        const char *nom;
        std::function<void()> geste;
        QString etat;
    };
    // The order matters: the minimised case expects PLEIN_ECRAN because the F11 case before it
    // left that state recorded, and minimising records nothing.
    const QList<Cas> cas{
        {"agrandie", [&] { f.showMaximized(); }, ef::AGRANDI},
        {"F11", [&] { ef::basculer_plein_ecran(&f); }, ef::PLEIN_ECRAN},
        {"réduite : rien de retenu", [&] { f.showMinimized(); }, ef::PLEIN_ECRAN},
        {"normale", [&] { f.showNormal(); }, ef::NORMAL},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        QCoreApplication::processEvents();
        f.reaffichages = 0;
        c.geste();
        // The new state is recorded at once, but the redisplay waits for the next turn of the
        // loop, where exactly one is expected.
        EXPECT_EQ(f.reaffichages, 0);  // une fois l'état appliqué
        EXPECT_EQ(ef::etat_actuel(), c.etat);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.reaffichages, 1);
    }
}

// Disposition dont l'invalidation échoue sur commande ; widget qui compte ses dessins.
class DispositionFragile : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    bool echouer = false;
    void invalidate() override
    {
        // Fails only once: the flag is lowered before the throw, so later layouts succeed, and
        // finding it false proves that the failure did happen.
        if (echouer) {
            echouer = false;
            throw std::runtime_error("mise en page impossible");
        }
        QVBoxLayout::invalidate();
    }
};
class Sonde : public QWidget {
public:
    int dessins = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++dessins; }
};

TEST_F(FenetreSync, MiseEnPageEnEchecNeSortPasEtToutEstRedessine)
{
    fp::FenetrePrincipale f;
    auto *cadre = new QWidget;
    cadre->setMinimumSize(40, 16);
    auto *disposition = new DispositionFragile(cadre);
    // Hors de toute disposition : seul un update() la redessine.
    auto *sonde = new Sonde;
    // Given a parent but never added to the layout, so a successful layout pass alone would not
    // repaint it.
    sonde->setParent(cadre);
    sonde->setGeometry(0, 0, 20, 10);
    f.statusBar()->addPermanentWidget(cadre);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::processEvents();
    // Drops the paints from the first display, so that only those caused by the forced redisplay
    // are counted.
    sonde->dessins = 0;
    disposition->echouer = true;
    EXPECT_NO_THROW(f._forcer_reaffichage_complet());
    EXPECT_FALSE(disposition->echouer);  // la mise en page a bien échoué
    // update() only schedules a paint, so the count is awaited and not read at once.
    QTRY_VERIFY(sonde->dessins > 0);
}

// --- Capture : badge hors ligne et ligne des anomalies ---

TEST_F(FenetreSync, CaptureBarreDEtatHorsLigneAvecAnomalies)
{
    secondaire();
    serveur_reseau::definir_session_active(session_injoignable(true));
    fp::FenetrePrincipale f;
    f._en_pause = true;  // pas de passe : seulement ce qui est montré
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // With the pass held back by the pause, the badge has to be refreshed explicitly; it reads the
    // session created as offline.
    permissions::afficher_etat_reseau(&f);
    ResumeSynchronisation trois;
    trois.anomalies = {"a", "b", "c"};
    f._sync_auto_termine(std::make_shared<ResumeSynchronisation>(trois), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.statusBar()->currentMessage(), ANOMALIES_3);
    EXPECT_EQ(badge(f), "● Hors ligne — vos saisies seront envoyées au retour du poste principal   ");
    const QImage image = f.statusBar()->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // The images are written only when TAVU_CAPTURES names a folder, which is created if needed.
    // Otherwise the test keeps to its checks and leaves no file.
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        image.save(QDir(dossier).filePath("barre_stock_hors_ligne.png"));
        f.grab().toImage().save(QDir(dossier).filePath("fenetre_stock_hors_ligne.png"));
    }
}

}  // namespace

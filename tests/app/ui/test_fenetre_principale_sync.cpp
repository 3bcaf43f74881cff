// Fenêtre principale de TavuClient : passes automatiques et manuelle, tick du
// poste principal, harmonisation des articles, actions du poste et des comptes.
#include "app/ui/fenetre_principale.h"

#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_tarifs_test.h"
#include "articles_communs.h"
#include "articles_test.h"
#include "dialogue_choix_poste.h"
#include "dialogue_comptes.h"
#include "permissions_ecrans.h"
#include "serveur_reseau.h"
#include "serveur_reseau_test.h"
#include "support/guichet.h"
#include "support/modaux.h"
#include "support/principal_test.h"
#include "sync_moteur.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace fp = app::ui::fenetre_principale;
namespace ac = articles_communs;
using sync_moteur::ResumeSynchronisation;

namespace {

// The number is part of the text, so this message fits only a summary holding exactly three
// anomalies.
const QString ANOMALIES_3 = QStringLiteral("⚠ Synchronisation : 3 enregistrement(s) non appliqué(s) — Outils > "
                                           "Synchroniser maintenant pour le détail.");

// Passe scriptée : compte ses appels, attend d'être libérée quand on le
// demande, puis rend le résumé ou lève l'erreur choisie.
struct PasseScriptee {
    // Débloque la passe en sortant du bloc, avant que la fenêtre attende son fil.
    struct Deblocage {
        // Declare it after the window: C++ destroys locals in reverse order, so the pass is
        // released first even when an ASSERT leaves the test early. The other way round, the
        // window would wait for a thread that is still held.
        PasseScriptee &passe;
        ~Deblocage() { passe.bloquee = false; }
    };

    // Atomic because the automatic passes run in a worker thread while the test reads and sets
    // these values from its own.
    std::atomic<int> appels{0};
    // Raised only when a summary is returned; a pass that throws leaves it unchanged, although
    // `appels` has counted it.
    std::atomic<int> finies{0};
    std::atomic<bool> bloquee{false};
    // Not protected against concurrent access: replace it only while no pass is running.
    std::function<ResumeSynchronisation()> issue = [] { return ResumeSynchronisation{}; };

    // The installed function keeps a raw `this`, so it must be withdrawn before this object is
    // destroyed; the fixture does so in TearDown.
    void installer()
    {
        fp::_definir_passe([this](const std::shared_ptr<serveur_reseau::Session> &) {
            // Counted before the wait, so a test can see that a pass has started while it is still
            // held.
            ++appels;
            while (bloquee.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const ResumeSynchronisation resume = issue();
            ++finies;
            return resume;
        });
    }
};

// Fixture for a secondary post whose synchronisation passes are scripted. A test usually connects
// a session, builds a window with `fenetre()`, then triggers ticks or end-of-pass handlers by
// hand. It judges the effects through the pass counter, the probes for harmonisation and the count
// of full refreshes.
class FenetreSync : public tests::BaseArticles {
protected:
    void SetUp() override
    {
        BaseArticles::SetUp();
        creer_base_stock();
        app::depot::definir_mode_poste(QStringLiteral("secondaire"));
        ac::activer_automatique();
        // Must be in place before any window exists, because a new window launches a pass of its
        // own as soon as events are processed.
        passe.installer();
    }
    void TearDown() override
    {
        // Released first, so that no pass stays held while the rest is taken down. The hook, the
        // two article flags and the active session are global and would otherwise leak into the
        // next test.
        passe.bloquee = false;
        fp::_definir_passe({});
        ac::_automatique = false;
        ac::_creation_fiches_autorisee = false;
        serveur_reseau::definir_session_active(nullptr);
        BaseArticles::TearDown();
    }

    static std::shared_ptr<serveur_reseau::Session> connecter(const QString &adresse = QString())
    {
        // By default the address is a closed local port: a session exists, which is enough for
        // passes to start, but no server answers a real request. The scripted pass ignores the
        // session it receives.
        auto session = std::make_shared<serveur_reseau::Session>(
            adresse.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()) : adresse,
            QStringLiteral("jeton"), QJsonObject{{"nom_utilisateur", "admin"}, {"role", "admin"}});
        serveur_reseau::definir_session_active(session);
        return session;
    }

    // Fenêtre neuve dont les deux coups à 0 ms sont passés, minuteries arrêtées.
    static std::unique_ptr<fp::FenetrePrincipale> fenetre()
    {
        // With the timers stopped, later ticks come only from the test. With a session on a
        // secondary post, the start-up shot has already used one pass when this returns, so
        // `passe.appels` is 1 and not 0. The refresh count, on the other hand, starts again from
        // zero.
        auto f = std::make_unique<fp::FenetrePrincipale>();
        f->_timer_sync_auto->stop();
        f->_timer_articles->stop();
        QCoreApplication::processEvents();
        attendre_repos(*f);
        tests::oublier_rechargements(*f->onglet_tarifs);
        return f;
    }

    static void attendre_repos(fp::FenetrePrincipale &f)
    {
        // Keeps the event loop turning while it waits, which the cleanup needs since it is
        // delivered as events. The deferred deletions are then sent explicitly, so that callers
        // can check that the objects are really gone.
        QTRY_VERIFY_WITH_TIMEOUT(f._thread_sync.isNull() && f._worker_sync.isNull(), 15000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Sonde de l'harmonisation : une fiche de stock neuve, reprise dans la
    // liste seulement quand une harmonisation passe.
    int sondes_ = 0;
    QString poser_sonde()
    {
        // The number grows with each call ("Sonde 1", "Sonde 2"), so a probe already taken into
        // the list by an earlier harmonisation can never answer for a new one.
        const QString nom = QStringLiteral("Sonde %1").arg(++sondes_);
        fiche(nom);
        return nom;
    }
    static bool harmonisee(const QString &sonde) { return liste().contains(sonde); }

    // Rafraîchissements complets : seuls eux rechargent les clients des tarifs
    // quand la page des tarifs n'est pas montrée.
    static int rafraichissements(const fp::FenetrePrincipale &f)
    {
        // Trustworthy only while the tariffs page is hidden. Tests compare two readings, or start
        // from a window whose count has just been reset.
        return tests::rechargements_clients(*f.onglet_tarifs);
    }
    // The badge is looked up by its object name, so renaming it in the window breaks these tests
    // at run time.
    static QString etat_reseau(fp::FenetrePrincipale &f) { return f.findChild<QLabel *>("_etat_reseau")->text(); }

    PasseScriptee passe;
};

// --- Passe automatique ---

TEST_F(FenetreSync, UnePasseALaFoisPuisNettoyage)
{
    connecter();
    auto f = fenetre();
    const PasseScriptee::Deblocage deblocage{passe};
    ASSERT_EQ(passe.appels, 1);  // le coup à 0 ms de la construction
    // Set while no pass is running, so it holds the next one, the second, in the middle of its
    // work.
    passe.bloquee = true;
    f->_lancer_sync_auto();
    // QPointer becomes null when its object is deleted, which lets the test tell a deleted thread
    // from one that the window has merely forgotten.
    QPointer<QThread> fil = f->_thread_sync;
    QPointer<fp::_WorkerSynchronisation> travailleur = f->_worker_sync;
    ASSERT_TRUE(fil && travailleur);
    // The thread belongs to the window, but the worker cannot have a parent: Qt refuses to move an
    // object with a parent to another thread.
    EXPECT_EQ(fil->parent(), f.get());
    EXPECT_EQ(travailleur->parent(), nullptr);
    EXPECT_EQ(travailleur->thread(), fil.data());
    EXPECT_EQ(travailleur->session, serveur_reseau::session_active());
    QTRY_COMPARE(passe.appels.load(), 2);

    // Ticks pendant la passe : rien de neuf.
    for (int i = 0; i < 3; ++i)
        f->_lancer_sync_auto();
    EXPECT_EQ(f->_thread_sync, fil);
    // Checks the children too, since a second thread could have been created without being stored
    // in `_thread_sync`.
    EXPECT_EQ(f->findChildren<QThread *>().size(), 1);

    passe.bloquee = false;
    attendre_repos(*f);
    EXPECT_TRUE(fil.isNull());
    EXPECT_TRUE(travailleur.isNull());
    EXPECT_EQ(passe.appels, 2);

    f->_lancer_sync_auto();  // au repos : une nouvelle passe
    EXPECT_FALSE(f->_thread_sync.isNull());
    attendre_repos(*f);
    EXPECT_EQ(passe.appels, 3);
}

TEST_F(FenetreSync, NettoyageTardifNeLibereQueSaProprePasse)
{
    connecter();
    auto f = fenetre();
    const PasseScriptee::Deblocage deblocage{passe};
    passe.bloquee = true;
    f->_lancer_sync_auto();
    QPointer<QThread> ancien = f->_thread_sync;
    QPointer<fp::_WorkerSynchronisation> ancien_travailleur = f->_worker_sync;
    QTRY_COMPARE(passe.appels.load(), 2);
    passe.bloquee = false;
    // Passe rendue, arrêt du fil pas encore livré : le fil tourne, un tick ne fait rien.
    while (passe.finies.load() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // `finies` is raised inside the pass, slightly before the worker has announced its end; this
    // short delay leaves it time to do so.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(ancien->isRunning());
    f->_lancer_sync_auto();
    EXPECT_EQ(f->_thread_sync, ancien);
    EXPECT_EQ(passe.appels, 2);
    // Seul l'arrêt demandé au fil est livré : sa fin et le nettoyage attendent.
    QDeadlineTimer limite(10000);
    // Delivers only the queued calls addressed to the thread object, so the stop request gets
    // through while the rest of the queue waits. Processing all events would run the cleanup as
    // well, and the moment under test would be lost.
    while (!ancien->wait(5) && !limite.hasExpired())
        QCoreApplication::sendPostedEvents(ancien, QEvent::MetaCall);
    ASSERT_TRUE(ancien->isFinished());
    EXPECT_EQ(f->_thread_sync, ancien);  // pas encore nettoyé

    // Un tick à ce moment lance une nouvelle passe...
    passe.bloquee = true;
    // The old pointer is still set here and yet a pass must start: what holds a tick back is a
    // running thread, not a pointer that is not null.
    f->_lancer_sync_auto();
    QPointer<QThread> nouveau = f->_thread_sync;
    ASSERT_TRUE(nouveau);
    ASSERT_NE(nouveau, ancien);
    QTRY_VERIFY(ancien.isNull());  // ...que le nettoyage tardif de l'ancienne épargne
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ancien_travailleur.isNull());
    // Both pointers now belong to the new pass. A cleanup that cleared them without checking whose
    // they are would lose track of a running thread, and the next tick would start another beside
    // it.
    EXPECT_EQ(f->_thread_sync, nouveau);
    EXPECT_TRUE(nouveau->isRunning());
    EXPECT_FALSE(f->_worker_sync.isNull());
    passe.bloquee = false;
    attendre_repos(*f);
    EXPECT_TRUE(nouveau.isNull());
}

TEST_F(FenetreSync, MinuteriesLancentPasseEtHarmonisation)
{
    connecter();
    const QString premiere = poser_sonde();
    // Built without `fenetre()`, which stops the timers that this test needs. The counter is still
    // 0 after construction because the start-up shots wait for the event loop.
    auto f = std::make_unique<fp::FenetrePrincipale>();
    EXPECT_EQ(passe.appels, 0);
    QCoreApplication::processEvents();  // les deux coups à 0 ms
    attendre_repos(*f);
    EXPECT_EQ(passe.appels, 1);
    EXPECT_TRUE(harmonisee(premiere));

    const QString sonde = poser_sonde();
    // Restarted at 1 ms instead of its normal interval. Several ticks may pass before it is
    // stopped, hence the "at least 2" below.
    f->_timer_sync_auto->start(1);
    QTRY_VERIFY(passe.appels >= 2);
    f->_timer_sync_auto->stop();
    attendre_repos(*f);
    // The passes above brought nothing and were not the first, so they do not harmonise. If the
    // probe enters the list now, the articles timer is the cause.
    f->_timer_articles->start(1);
    QTRY_VERIFY(harmonisee(sonde));
}

TEST_F(FenetreSync, AucunePasseEnPauseSansSessionOuSurLePrincipal)
{
    struct Cas {
        const char *nom;
        bool session, pause;
        QString mode;
    };
    for (const Cas &c : {Cas{"pause", true, true, "secondaire"}, Cas{"sans session", false, false, "secondaire"},
                         Cas{"principal", true, false, "principal"}}) {
        SCOPED_TRACE(c.nom);
        // Drops the session left by the previous case, otherwise "sans session" would still have
        // one.
        serveur_reseau::definir_session_active(nullptr);
        if (c.session)
            connecter();
        app::depot::definir_mode_poste(c.mode);
        auto f = fenetre();
        // In the "pause" case the window has already made its start-up pass; only what the
        // explicit tick does must count.
        passe.appels = 0;
        f->_en_pause = c.pause;
        f->_lancer_sync_auto();
        EXPECT_TRUE(f->_thread_sync.isNull());
        EXPECT_TRUE(f->findChildren<QThread *>().isEmpty());
        EXPECT_EQ(passe.appels, 0);
    }
    // La reprise : la pause levée, l'appel suivant lance la passe.
    app::depot::definir_mode_poste("secondaire");
    connecter();
    passe.appels = 0;
    auto f = fenetre();
    passe.appels = 0;
    // A tick refused during the pause is not kept for later: after two calls, the count must be 1,
    // the one made once the pause was lifted.
    f->_en_pause = true;
    f->_lancer_sync_auto();
    f->_en_pause = false;
    f->_lancer_sync_auto();
    EXPECT_FALSE(f->_thread_sync.isNull());
    attendre_repos(*f);
    EXPECT_EQ(passe.appels, 1);
}

TEST_F(FenetreSync, TickDuPostePrincipal)
{
    connecter();
    app::depot::definir_mode_poste("principal");
    auto f = fenetre();
    // The start-up shot has already played the first tick on this post. Its marks are rewound so
    // that the next call is a first tick again, this time observed step by step.
    f->_premiere_sync_faite = false;
    f->_receptions_vues.reset();
    ac::_creation_fiches_autorisee = false;
    const QString sonde = poser_sonde();
    f->_lancer_sync_auto();
    EXPECT_TRUE(f->_premiere_sync_faite);
    EXPECT_TRUE(ac::_creation_fiches_autorisee);
    ASSERT_TRUE(f->_receptions_vues.has_value());
    EXPECT_EQ(*f->_receptions_vues, serveur_reseau::compteur_receptions());
    EXPECT_EQ(rafraichissements(*f), 0);  // le premier tick ne rafraîchit pas
    EXPECT_FALSE(harmonisee(sonde));      // l'harmonisation vient juste après
    // The harmonisation is put off to the event loop, so the probe is absent right after the tick
    // and present once events have run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(harmonisee(sonde));

    // Compteur inchangé : ni rafraîchissement ni nouvelle harmonisation.
    const QString autre = poser_sonde();
    f->_lancer_sync_auto();
    QCoreApplication::processEvents();
    EXPECT_EQ(rafraichissements(*f), 0);
    EXPECT_FALSE(harmonisee(autre));

    // Compteur qui a bougé depuis le tick précédent : les pages.
    f->_receptions_vues = serveur_reseau::compteur_receptions() + 2;
    f->_lancer_sync_auto();
    EXPECT_EQ(rafraichissements(*f), 1);
    EXPECT_EQ(*f->_receptions_vues, serveur_reseau::compteur_receptions());
    // Counted since the start of the test, construction included: on the main post, no tick
    // launches a pass.
    EXPECT_EQ(passe.appels, 0);
    EXPECT_TRUE(f->findChildren<QThread *>().isEmpty());
}

TEST_F(FenetreSync, ModeIllisibleFaitUnSecondaire)
{
    connecter();
    auto f = fenetre();
    passe.appels = 0;
    // The mode is read from this table. The check that follows makes sure the reading really
    // throws, otherwise the test would only prove the ordinary secondary case.
    conn().executer_script("DROP TABLE parametres;");
    EXPECT_THROW(app::depot::mode_poste(), std::exception);
    f->_lancer_sync_auto();
    EXPECT_FALSE(f->_thread_sync.isNull());
    attendre_repos(*f);
    EXPECT_EQ(passe.appels, 1);
}

// --- Fin d'une passe ---

TEST_F(FenetreSync, FinDePasseReussie)
{
    connecter();
    auto f = fenetre();
    f->_premiere_sync_faite = false;  // la passe de la construction ne compte pas ici
    ac::_creation_fiches_autorisee = false;
    tests::oublier_rechargements(*f->onglet_tarifs);
    // Builds a summary holding only the figures that matter to a case. An empty `ecart` means that
    // no clock difference was measured.
    auto resume = [](int recus, int envoyes, int anomalies, std::optional<int> ecart) {
        auto r = std::make_shared<ResumeSynchronisation>();
        r->clients_recus = recus;
        r->operations_envoyees = envoyes;
        for (int i = 0; i < anomalies; ++i)
            r->anomalies << QStringLiteral("clients : refus %1").arg(i);
        r->ecart_horloge_secondes = ecart;
        return r;
    };
    const QString horloge = resume(0, 0, 0, 600)->alerte_horloge();
    ASSERT_FALSE(horloge.isEmpty());

    struct Cas {
        const char *nom;
        std::shared_ptr<ResumeSynchronisation> resume;
        bool harmonise, rafraichit;
        QString message;
    };
    // The order matters, as the cases share one window. The first harmonises without any change
    // because no pass has succeeded yet; the second, with the same summary, no longer does.
    // Sending alone is treated like receiving. When both warnings apply, the clock one replaces
    // the anomalies, and a difference of 120 seconds is not reported while 600 is.
    const QList<Cas> cas{
        {"première passe, rien de changé", resume(0, 0, 0, {}), true, false, ""},
        {"rien de changé", resume(0, 0, 0, {}), false, false, ""},
        {"reçu", resume(2, 0, 0, {}), true, true, ""},
        {"envoyé seulement", resume(0, 1, 0, {}), true, true, ""},
        {"trois anomalies", resume(0, 0, 3, {}), false, false, ANOMALIES_3},
        {"horloge et anomalies", resume(0, 0, 3, -600), false, false,
         "⚠ " + resume(0, 0, 0, -600)->alerte_horloge()},
        {"horloge juste", resume(0, 0, 0, 120), false, false, ""},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        f->statusBar()->clearMessage();
        const int avant = rafraichissements(*f);
        const QString sonde = poser_sonde();
        // The handler is called directly, without a thread, so its effects can be checked on the
        // next line.
        f->_sync_auto_termine(c.resume, nullptr);
        EXPECT_TRUE(f->_premiere_sync_faite);
        EXPECT_TRUE(ac::_creation_fiches_autorisee);
        EXPECT_EQ(harmonisee(sonde), c.harmonise);
        EXPECT_EQ(rafraichissements(*f) - avant, c.rafraichit ? 1 : 0);
        EXPECT_EQ(f->statusBar()->currentMessage(), c.message);
    }
    // Le message d'avertissement reste 55 secondes.
    f->_sync_auto_termine(resume(0, 0, 3, {}), nullptr);
    // Lets pending events run, so that a message wiped just after being set would be noticed.
    QTest::qWait(50);
    EXPECT_EQ(f->statusBar()->currentMessage(), ANOMALIES_3);
}

TEST_F(FenetreSync, FinDePasseEchoueeNeMontreQueLeBadge)
{
    connecter();
    auto f = fenetre();
    f->_premiere_sync_faite = false;
    f->statusBar()->clearMessage();
    const QString sonde = poser_sonde();
    // Chaque fin de passe réécrit le badge : la marque posée avant disparaît.
    const QString marque = QStringLiteral("(badge d'avant)");
    tests::Guichet guichet;
    // A 401 is left out on purpose: it closes the window and has its own test. These errors must
    // stay quiet, because an automatic pass comes back at each tick and would otherwise pile up
    // boxes.
    const QList<std::exception_ptr> erreurs{
        std::make_exception_ptr(serveur_reseau::ErreurConnexion("Poste principal injoignable")),
        std::make_exception_ptr(serveur_reseau::ErreurConnexion("Refusé", 403)),
        std::make_exception_ptr(commun::Erreur("Une synchronisation est déjà en cours.")),
        std::make_exception_ptr(std::runtime_error("panne")),
    };
    for (const std::exception_ptr &e : erreurs) {
        f->findChild<QLabel *>("_etat_reseau")->setText(marque);
        f->_sync_auto_termine(nullptr, e);
        EXPECT_NE(etat_reseau(*f), marque);
        // Two exception_ptr are equal when they refer to the same exception object, so this picks
        // the first entry, the error built without an HTTP code.
        if (e == erreurs.first()) {
            EXPECT_TRUE(etat_reseau(*f).startsWith("● Hors ligne"));  // le principal ne répond pas
        }
    }
    f->findChild<QLabel *>("_etat_reseau")->setText(marque);
    // With neither summary nor error, the end of the pass must not be taken for a success: the
    // first synchronisation still counts as not done.
    f->_sync_auto_termine(nullptr, nullptr);
    EXPECT_NE(etat_reseau(*f), marque);
    EXPECT_TRUE(guichet.vues().isEmpty());
    EXPECT_EQ(f->statusBar()->currentMessage(), "");
    EXPECT_FALSE(f->_premiere_sync_faite);
    EXPECT_FALSE(harmonisee(sonde));
    EXPECT_EQ(rafraichissements(*f), 0);
}

TEST_F(FenetreSync, FinDePasseSessionPerdueFermeLaFenetre)
{
    connecter();
    // The window deletes itself when the session is lost. Ownership is released so that a
    // unique_ptr does not delete it a second time.
    QPointer<fp::FenetrePrincipale> f = fenetre().release();
    tests::Guichet guichet;
    f->_sync_auto_termine(nullptr,
                          std::make_exception_ptr(serveur_reseau::ErreurConnexion("Session expirée", 401)));
    EXPECT_EQ(guichet.titres(), QStringList{"Session fermée"});
    EXPECT_EQ(serveur_reseau::session_active(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
    // Does nothing once the window has deleted itself, since deleting a null pointer is allowed.
    // It only frees the window if the check above has failed.
    delete f.data();
}

TEST_F(FenetreSync, FinDePasseAutreBaseUneSeuleQuestion)
{
    connecter();
    auto f = fenetre();
    tests::Guichet guichet;
    const auto erreur = std::make_exception_ptr(sync_moteur::BaseDifferente("base-a", "base-b"));
    // The same error twice on one window gives one box: an automatic pass would otherwise ask
    // again at each tick. The manual pass, which the user requests, asks every time.
    f->_sync_auto_termine(nullptr, erreur);
    f->_sync_auto_termine(nullptr, erreur);
    EXPECT_EQ(guichet.titres(), QStringList{"Synchronisation arrêtée"});
    EXPECT_FALSE(f->_premiere_sync_faite && rafraichissements(*f) > 0);
    EXPECT_EQ(rafraichissements(*f), 0);
}

// --- Passe manuelle ---

TEST_F(FenetreSync, PasseManuelleSansSession)
{
    auto f = fenetre();
    passe.appels = 0;
    tests::Guichet guichet;
    using Action = void (fp::FenetrePrincipale::*)();
    // All three commands must stop at the same session check, so they are run through member
    // pointers and share one expected box.
    for (const Action action :
         std::initializer_list<Action>{&fp::FenetrePrincipale::synchroniser_maintenant,
                                       &fp::FenetrePrincipale::ouvrir_gestion_comptes,
                                       &fp::FenetrePrincipale::ouvrir_postes_connectes})
        (f.get()->*action)();
    ASSERT_EQ(guichet.vues().size(), 3);
    for (const tests::BoiteVue &v : guichet.vues()) {
        EXPECT_EQ(v.titre, "Non connecté");
        EXPECT_EQ(v.texte, "Connectez-vous d'abord.");
    }
    EXPECT_EQ(passe.appels, 0);
    EXPECT_TRUE(f->findChildren<DialogueGestionComptes *>().isEmpty());
}

TEST_F(FenetreSync, PasseManuelleSelonSonIssue)
{
    connecter();
    auto f = fenetre();
    struct Cas {
        const char *nom;
        std::function<ResumeSynchronisation()> issue;
        QString titre, texte;
        bool badge, rafraichit;
    };
    ResumeSynchronisation reussie;
    reussie.clients_recus = 2;
    // A connection error shows its own message and rewrites the badge, with or without an HTTP
    // code. Another exception says nothing about the network: the badge stays, the title changes
    // and the text begins with the type name.
    const QList<Cas> cas{
        {"réussie", [=] { return reussie; }, "Synchronisation terminée", reussie.texte(), true, true},
        {"injoignable", [] () -> ResumeSynchronisation { throw serveur_reseau::ErreurConnexion("Poste principal injoignable"); },
         "Synchronisation impossible", "Poste principal injoignable", true, false},
        {"refus", [] () -> ResumeSynchronisation { throw serveur_reseau::ErreurConnexion("Accès refusé", 403); },
         "Synchronisation impossible", "Accès refusé", true, false},
        {"imprévue", [] () -> ResumeSynchronisation { throw std::runtime_error("disque plein"); },
         "Synchronisation impossible (erreur inattendue)", "std::runtime_error : disque plein", false, false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        bool attente = false;
        // The cursor can only be observed during the pass, so the scripted outcome reads it before
        // giving the result of the case. It is replaced in each turn because it captures that
        // turn's variables by reference.
        passe.issue = [&] {
            attente = f->cursor().shape() == Qt::WaitCursor;
            return c.issue();
        };
        const QString marque = QStringLiteral("(badge d'avant)");
        f->findChild<QLabel *>("_etat_reseau")->setText(marque);
        const int avant = rafraichissements(*f);
        tests::Guichet guichet;
        // Returns only once the pass is over and the box answered, which is why the checks below
        // need no waiting, unlike those of the automatic pass.
        f->synchroniser_maintenant();
        EXPECT_TRUE(attente);
        // The cursor must come back after an exception as well as after a success.
        EXPECT_NE(f->cursor().shape(), Qt::WaitCursor);
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, c.titre);
        EXPECT_EQ(guichet.vues()[0].texte, c.texte);
        EXPECT_EQ(etat_reseau(*f) != marque, c.badge);  // badge réécrit ou laissé
        EXPECT_EQ(rafraichissements(*f) - avant, c.rafraichit ? 1 : 0);
    }
}

TEST_F(FenetreSync, PasseManuelleAutreBaseDemandeAChaqueFois)
{
    connecter();
    auto f = fenetre();
    passe.issue = []() -> ResumeSynchronisation { throw sync_moteur::BaseDifferente("base-a", "base-b"); };
    tests::Guichet guichet;
    f->synchroniser_maintenant();
    f->synchroniser_maintenant();
    EXPECT_EQ(guichet.titres(), (QStringList{"Synchronisation arrêtée", "Synchronisation arrêtée"}));
    EXPECT_NE(f->cursor().shape(), Qt::WaitCursor);
}

TEST_F(FenetreSync, PasseManuelleSessionPerdue)
{
    connecter();
    QPointer<fp::FenetrePrincipale> f = fenetre().release();
    // Same outcome as for an automatic pass: one box, the session cleared, then the window deleted
    // through the event loop.
    passe.issue = []() -> ResumeSynchronisation { throw serveur_reseau::ErreurConnexion("Session expirée", 401); };
    tests::Guichet guichet;
    f->synchroniser_maintenant();
    EXPECT_EQ(guichet.titres(), QStringList{"Session fermée"});
    EXPECT_EQ(serveur_reseau::session_active(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
    delete f.data();
}

// Le vrai moteur, tenu par une autre passe : son refus, nommé par son genre.
TEST_F(FenetreSync, PasseManuellePendantUneAutrePasse)
{
    fp::_definir_passe({});
    tests::BouchonPrincipal principal;
    serveur_reseau::definir_session_active(principal.session());
    auto f = fenetre();
    tests::Guichet guichet;
    EXPECT_TRUE(tests::pendant_une_passe(principal, [&] { f->synchroniser_maintenant(); }));
    ASSERT_EQ(guichet.vues().size(), 1);
    // The engine refuses with a plain commun::Erreur and not a connection error, so the refusal
    // takes the branch of unexpected errors, type name included.
    EXPECT_EQ(guichet.vues()[0].titre, "Synchronisation impossible (erreur inattendue)");
    EXPECT_EQ(guichet.vues()[0].texte, "commun::Erreur : Une synchronisation est déjà en cours.");
    EXPECT_NE(f->cursor().shape(), Qt::WaitCursor);
}

// Un vrai principal sur la boucle locale, dans son propre processus.
TEST_F(FenetreSync, BoutEnBoutAvecUnVraiPrincipal)
{
    fp::_definir_passe({});
    tests::PrincipalDeTest principal;
    principal.demarrer();
    principal.executer("client", "INSERT INTO clients (nom, cree_le, modifie_le, uid) VALUES "
                                 "('Atlas', '2026-03-01 10:00:00', '2026-03-01 10:00:00', 'c-atlas')");
    // The subquery works because the main post holds a single client. The fixed uid "o-1" is what
    // the test looks for in the local database after the pass.
    principal.executer("client", "INSERT INTO operations (client_id, type_operation, date_operation, article, "
                                 "montant_livraison, cree_le, modifie_le, uid) VALUES ((SELECT id FROM clients), "
                                 "'Livraison', '2026-03-05', 'Toile', 400, '2026-03-05 10:00:00', "
                                 "'2026-03-05 10:00:00', 'o-1')");
    serveur_reseau::definir_session_active(principal.connecter());
    // Not built with `fenetre()`, which would reset the refresh count after the first pass. Here
    // the refresh caused by that pass must be counted.
    auto f = std::make_unique<fp::FenetrePrincipale>();
    tests::oublier_rechargements(*f->onglet_tarifs);
    f->_timer_sync_auto->stop();
    f->_timer_articles->stop();
    QCoreApplication::processEvents();  // le premier tick
    attendre_repos(*f);
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM operations WHERE uid = 'o-1'").toInt(), 1);
    EXPECT_EQ(rafraichissements(*f), 1);
    EXPECT_TRUE(etat_reseau(*f).startsWith("● Connecté au poste principal — à jour (")) << etat_reseau(*f).toStdString();

    // Principal arrêté : badge hors ligne, rien d'autre ; le tick suivant réessaie.
    const int port = principal.port();
    principal.arreter();
    tests::Guichet guichet;
    f->_lancer_sync_auto();
    attendre_repos(*f);
    EXPECT_TRUE(etat_reseau(*f).startsWith("● Hors ligne")) << etat_reseau(*f).toStdString();
    EXPECT_TRUE(guichet.vues().isEmpty());
    // Restarted on the port saved before the stop, because the session is kept and still points to
    // that address.
    principal.demarrer(port);
    f->_lancer_sync_auto();
    attendre_repos(*f);
    EXPECT_TRUE(etat_reseau(*f).startsWith("● Connecté")) << etat_reseau(*f).toStdString();
    EXPECT_EQ(rafraichissements(*f), 1);  // rien de neuf : pas de rafraîchissement
}

// La page montrée suit les données qu'une passe apporte, dans les deux sens.
TEST_F(FenetreSync, PageMontreeAJourApresUnePasse)
{
    // Poste secondaire : la passe contre un vrai principal apporte un client.
    fp::_definir_passe({});
    tests::PrincipalDeTest principal;
    principal.demarrer();
    principal.executer("client", "INSERT INTO clients (nom, cree_le, modifie_le, uid) VALUES "
                                 "('Atlas', '2026-03-01 10:00:00', '2026-03-01 10:00:00', 'c-atlas')");
    serveur_reseau::definir_session_active(principal.connecter());
    auto f = std::make_unique<fp::FenetrePrincipale>();
    f->_timer_sync_auto->stop();
    f->_timer_articles->stop();
    // The page is shown before any pass, and the row count checked as 0, so the row found later
    // must come from a refresh of the visible page.
    f->onglets->setCurrentIndex(fp::ONGLET_CLIENTS);
    ASSERT_EQ(f->onglet_clients->tableau->rowCount(), 0);
    QCoreApplication::processEvents();  // le premier tick
    attendre_repos(*f);
    ASSERT_EQ(f->onglet_clients->tableau->rowCount(), 1);
    EXPECT_EQ(f->onglet_clients->tableau->item(0, 0)->text(), "Atlas");
    principal.arreter();
    // The first window goes before the post changes mode, so that only the second one acts as main
    // post. The client it received stays in the database and explains the single row found below.
    f.reset();

    // Poste principal : un enregistrement reçu d'un autre poste, vu au tick suivant.
    app::depot::definir_mode_poste("principal");
    auto g = fenetre();
    g->onglets->setCurrentIndex(fp::ONGLET_CLIENTS);
    g->_lancer_sync_auto();  // premier tick : le compteur est lu
    // Writes to the database without going through the window. The table still has one row
    // afterwards, so only the next tick can bring the second.
    sur_un_autre_fil([] { app::depot::creer_client({{"nom", "Berbère"}}); });
    ASSERT_EQ(g->onglet_clients->tableau->rowCount(), 1);  // Atlas, déjà là
    // Makes the window believe that one reception has happened since its last tick, which is what
    // triggers the refresh.
    g->_receptions_vues = serveur_reseau::compteur_receptions() - 1;
    g->_lancer_sync_auto();
    // All the names are gathered because the test does not rely on the order of the rows.
    QStringList noms;
    for (int r = 0; r < g->onglet_clients->tableau->rowCount(); ++r)
        noms << g->onglet_clients->tableau->item(r, 0)->text();
    EXPECT_TRUE(noms.contains("Berbère")) << noms.join(", ").toStdString();
}

TEST(NomDuGenre, TypeDemele)
{
    // The name is that of the exception really held by the pointer, namespaces included and
    // readable. The error boxes show it as it is, so a change here changes their text.
    EXPECT_EQ(fp::nom_du_genre(std::make_exception_ptr(std::runtime_error("x"))), "std::runtime_error");
    EXPECT_EQ(fp::nom_du_genre(std::make_exception_ptr(commun::Erreur("x"))), "commun::Erreur");
    EXPECT_EQ(fp::nom_du_genre(std::make_exception_ptr(sync_moteur::BaseDifferente("a", "b"))),
              "sync_moteur::BaseDifferente");
}

// --- Harmonisation ---

TEST_F(FenetreSync, HarmonisationCreeLesFichesEtNeMontreRien)
{
    auto f = fenetre();
    ac::autoriser_creation_fiches(true);
    lister("Velours");
    prix_base("Velours", 12.0);  // article servi : il garde sa place et reçoit sa fiche
    tests::Guichet guichet;
    // Called directly, as the timer would, so the result does not depend on any delay.
    f->_harmoniser_articles();
    EXPECT_TRUE(noms_fiches().contains("Velours"));  // fiches de stock demandées

    // Without this table the harmonisation fails. As it runs on a timer and nobody asked for it,
    // the failure must show neither a box nor a status message.
    conn().executer_script("DROP TABLE listes;");  // l'harmonisation échoue
    f->statusBar()->clearMessage();
    f->_harmoniser_articles();
    EXPECT_TRUE(guichet.vues().isEmpty());
    EXPECT_EQ(f->statusBar()->currentMessage(), "");
}

// --- Poste et comptes ---

TEST_F(FenetreSync, AdresseDuPosteAccepteeOuAnnulee)
{
    auto f = fenetre();
    f->statusBar()->clearMessage();
    // The answer is prepared before the call, because the dialog is modal and the window's method
    // returns only when it is closed.
    tests::quand_modal<DialogueAdressePoste>([](DialogueAdressePoste *d) { d->reject(); });
    f->modifier_adresse_poste();
    EXPECT_EQ(f->statusBar()->currentMessage(), "");

    tests::quand_modal<DialogueAdressePoste>([](DialogueAdressePoste *d) {
        // The spaces around the address are deliberate: the stored value must equal the normalised
        // form of the bare address, and the status bar must show that stored form and not what was
        // typed.
        d->adresse->setText("  192.168.1.50  ");
        d->valider();
    });
    f->modifier_adresse_poste();
    const QString stockee = app::depot::adresse_poste_principal();
    EXPECT_EQ(stockee, serveur_reseau::normaliser_adresse_serveur("192.168.1.50"));
    EXPECT_EQ(f->statusBar()->currentMessage(), "Adresse du poste principal : " + stockee);
}

TEST_F(FenetreSync, PostesConnectesSansLaListeDesComptes)
{
    tests::BouchonPrincipal principal;
    principal.repondre("GET", "/comptes", 200, {{"comptes", QJsonArray{}}});
    principal.repondre("GET", "/postes-connectes", 200, {{"postes", QJsonArray{}}});
    serveur_reseau::definir_session_active(principal.session());
    auto f = fenetre();
    // Forgets the requests made while the window was starting, so that the journal holds only
    // those of the command under test.
    principal.vider_journal();
    QStringList vus;
    tests::Guichet guichet;
    auto noter = [&](QWidget *d) {
        vus << d->windowTitle();
        // Each dialog is noted and then dismissed at once, otherwise its modal loop would hold the
        // test.
        qobject_cast<QDialog *>(d)->reject();
    };
    guichet.traiter(noter);
    f->ouvrir_postes_connectes();
    EXPECT_EQ(vus, QStringList{"Postes connectés"});
    // Opening the connected posts also asks for the accounts, and asks first, yet only one window
    // may appear: the accounts dialog must never be shown on the way.
    EXPECT_EQ(principal.journal(), (QStringList{"GET /comptes", "GET /postes-connectes"}));

    vus.clear();
    guichet.traiter(noter);
    f->ouvrir_gestion_comptes();
    EXPECT_EQ(vus, QStringList{"Gestion des comptes"});
    EXPECT_TRUE(guichet.vues().isEmpty());
}

} // namespace

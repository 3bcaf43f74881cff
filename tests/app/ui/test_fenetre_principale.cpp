// Fenêtre principale de TavuClient : table des pages et travailleur de synchronisation.
#include "app/ui/fenetre_principale.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"
#include "app/ui/annee_ui.h"
#include "app/ui/maj_barre.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_accueil.h"
#include "app/ui/onglet_articles.h"
#include "app/ui/onglet_chiffre_affaires.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_documents.h"
#include "app/ui/onglet_echeancier.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/onglet_informations.h"
#include "app/ui/onglet_operation.h"
#include "app/ui/onglet_statistiques.h"
#include "app/ui/onglet_tarifs.h"
#include "app/ui/sauvegarde_ui.h"
#include "app/ui/scan_ui.h"
#include "articles_communs.h"
#include "permissions_ecrans.h"
#include "serveur_reseau.h"
#include "sync_moteur.h"
#include "serveur_reseau_test.h"
#include "support/principal_test.h"
#include "tavustock/base_donnees.h"

#include <QComboBox>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fp = app::ui::fenetre_principale;
using sync_moteur::ResumeSynchronisation;

namespace {

// Checks the client main window at three levels: the static page table, the synchronisation
// worker, and the assembled window on a real client database. The worker tests run one pass on its
// own thread against a fake principal, and both success and failure must come back through the
// `termine` signal. The window tests build the window, emit page signals or simulate input, then
// read the widgets. The active session is process-wide state consulted when the window is built,
// so a test sets it before construction and the fixture clears it afterwards.
TEST(PagesTavuClient, OnzePagesDansLOrdreDesOnglets)
{
    // One expected row of the table. An invalid `ordre` means that the page must not carry that
    // key at all, which is different from carrying zero.
    struct Ligne {
        int indice;
        const char *icone, *titre, *section;
        QVariant ordre;
    };
    // The position of a row here is part of the expectation, because each `ONGLET_` constant must
    // equal the index of its row. `ordre` is independent of that index: row 3 has 5.0 while row 4
    // has 4.0.
    const QList<Ligne> attendu{
        {fp::ONGLET_ACCUEIL, "accueil", "Accueil", "Aujourd'hui", {}},
        {fp::ONGLET_CLIENTS, "clients", "Clients", "Clients", {}},
        {fp::ONGLET_FICHE, "fiche", "Fiche client", "Clients", {}},
        {fp::ONGLET_CA, "ca", "Chiffre d'affaires", "Suivi", 5.0},
        {fp::ONGLET_ECHEANCIER, "echeancier", "Échéancier", "Suivi", 4.0},
        {fp::ONGLET_OPERATION, "operations", "Opérations", "Clients", 2.5},
        {fp::ONGLET_STATISTIQUES, "statistiques", "Statistiques", "Suivi", {}},
        {fp::ONGLET_TARIFS, "tarifs", "Tarifs", "Réglages", {}},
        {fp::ONGLET_DOCUMENTS, "devis", "Devis et commandes", "Clients", 2.7},
        {fp::ONGLET_ARTICLES, "articles", "Articles", "Réglages", 6.9},
        {fp::ONGLET_INFORMATIONS, "informations", "Informations", "Suivi", 5.5},
    };
    // An assertion that stops the test, since the loop uses the same index in both lists and
    // unequal sizes would read past the end of one of them.
    ASSERT_EQ(fp::PAGES_TAVUCLIENT.size(), attendu.size());
    for (int i = 0; i < attendu.size(); ++i) {
        const Ligne &l = attendu[i];
        const commun::Enregistrement &page = fp::PAGES_TAVUCLIENT[i];
        SCOPED_TRACE(l.titre);
        EXPECT_EQ(l.indice, i);
        EXPECT_EQ(page["icone"].toString(), QString::fromUtf8(l.icone));
        EXPECT_EQ(page["titre"].toString(), QString::fromUtf8(l.titre));
        EXPECT_EQ(page["section"].toString(), QString::fromUtf8(l.section));
        // Presence is compared first and the value only when one is expected, so a page that gains
        // an `ordre` fails even if that value is 0.
        EXPECT_EQ(page.contient("ordre"), l.ordre.isValid());
        if (l.ordre.isValid()) {
            EXPECT_DOUBLE_EQ(page["ordre"].toDouble(), l.ordre.toDouble());
        }
        EXPECT_FALSE(page["aide"].toString().isEmpty());
    }
    // The loop only asks for a help text that is not empty; the exact wording is pinned for the
    // first page alone.
    EXPECT_EQ(fp::PAGES_TAVUCLIENT[0]["aide"].toString(),
              "Le résumé de votre activité : ventes du mois, argent dû, chèques à encaisser.");
}

// Une passe sur un vrai fil contre un faux principal, la fin reçue sur le fil principal.
class Travailleur : public tests::AvecBaseStock<tests::BaseClientPrete> {
protected:
    // What one pass reported. `fois` counts the emissions of `termine`, so a signal sent twice is
    // noticed; after that, exactly one of `resume` and `erreur` is expected to be set.
    struct Fin {
        int fois = 0;
        std::shared_ptr<ResumeSynchronisation> resume;
        std::exception_ptr erreur;
    };

    // Runs a single pass and waits for its end: start the thread, let it call `run`, collect the
    // result from `termine`, stop the thread, then free the worker. The local QThread must have
    // finished before it goes out of scope, because destroying a running QThread is fatal.
    Fin passer(const std::shared_ptr<serveur_reseau::Session> &session)
    {
        QThread fil;
        // Created without a parent, because Qt refuses to move an object that has one to another
        // thread. Its release is therefore arranged by the `deleteLater` connection below.
        auto *travailleur = new fp::_WorkerSynchronisation(session);
        EXPECT_EQ(travailleur->session, session);
        travailleur->moveToThread(&fil);
        Fin fin;
        // The worker now belongs to `fil`, so this connection makes `run` execute on that thread
        // and not on the test's.
        QObject::connect(&fil, &QThread::started, travailleur, &fp::_WorkerSynchronisation::run);
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &fil, &QThread::quit);
        // `fil` is the context object, and a QThread object belongs to the thread that created it,
        // not to the one it runs. The lambda is therefore queued to the test's thread, which makes
        // writing to the local `fin` possible without a lock.
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &fil,
                         [&](std::shared_ptr<ResumeSynchronisation> r, std::exception_ptr e) {
                             ++fin.fois;
                             fin.resume = r;
                             fin.erreur = e;
                         });
        // Qt still handles deferred deletions when a thread finishes, so the worker can be
        // released after its event loop has stopped.
        QObject::connect(&fil, &QThread::finished, travailleur, &QObject::deleteLater);
        // The spy is set up before the start, otherwise a very short pass could finish before
        // anyone listens.
        QSignalSpy fini(&fil, &QThread::finished);
        fil.start();
        // Waiting through the spy keeps this thread's event loop turning, which the queued `quit`
        // and the lambda need in order to be delivered. The 15 seconds are only an upper limit.
        EXPECT_TRUE(fini.wait(15000));
        QCoreApplication::processEvents();  // la fin arrive en file d'attente
        // `processEvents` does not by itself guarantee that deferred deletions are carried out, so
        // they are flushed explicitly; the null receiver covers the objects of this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return fin;
    }

    // GoogleTest creates a new fixture for each test, so answers registered here do not carry over
    // to the next one.
    tests::BouchonPrincipal principal;
};

TEST_F(Travailleur, PasseReussieDonneLeResume)
{
    // The single item in this answer is what the summary must count: one deletion listed,
    // `suppressions_recues` equal to 1.
    principal.repondre("GET", "/donnees/suppressions", 200,
                       {{"items", QJsonArray{QJsonObject{
                                      {"type_donnee", "clients"}, {"cle", "c-1"}, {"supprime_le", "2026-03-01 10:00:00"}}}}});
    const Fin fin = passer(principal.session());
    EXPECT_EQ(fin.fois, 1);
    // Stops here if there is no summary, because the next line dereferences it.
    ASSERT_TRUE(fin.resume);
    EXPECT_EQ(fin.resume->suppressions_recues, 1);
    EXPECT_FALSE(fin.erreur);
}

TEST_F(Travailleur, ToutEchecDonneLErreurSansResume)
{
    // Principal injoignable.
    const auto injoignable = std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()), "jeton", QJsonObject{{"role", "admin"}});
    Fin fin = passer(injoignable);
    EXPECT_EQ(fin.fois, 1);
    EXPECT_FALSE(fin.resume);
    ASSERT_TRUE(fin.erreur);
    // Rethrowing on the test's thread shows that the exception kept its concrete type while
    // crossing from the worker's thread.
    EXPECT_THROW(std::rethrow_exception(fin.erreur), serveur_reseau::ErreurConnexion);

    // Une passe déjà en cours sur un autre fil.
    EXPECT_TRUE(tests::pendant_une_passe(principal, [&] { fin = passer(principal.session()); }));
    // `fin` was replaced by the call made while the other pass was running, so these checks
    // concern the refused pass. A refusal is also announced through `termine`, once, like any
    // other end.
    EXPECT_EQ(fin.fois, 1);
    EXPECT_FALSE(fin.resume);
    ASSERT_TRUE(fin.erreur);
    // Caught by hand because the message matters as well as the type. An exception of an unrelated
    // type would leave this block and fail the test.
    try {
        std::rethrow_exception(fin.erreur);
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Une synchronisation est déjà en cours.");
    }
}

// --- La fenêtre construite sur une vraie base client ---

class Fenetre : public tests::BaseClientPrete {
protected:
    void TearDown() override
    {
        // The active session outlives the fixture. Left in place, it would change how the window
        // of the next test is built.
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }

    // Widgets de la barre d'état dans l'ordre de ses dispositions
    static QList<QWidget *> barre_etat(QStatusBar *barre)
    {
        QList<QWidget *> widgets;
        // Held in a `std::function` because the lambda calls itself by name. It walks depth first,
        // so widgets in nested layouts come out at the place of their layout; items that are
        // neither widget nor layout, such as spacers, are skipped.
        std::function<void(QLayout *)> parcourir = [&](QLayout *disposition) {
            for (int i = 0; i < disposition->count(); ++i) {
                QLayoutItem *item = disposition->itemAt(i);
                if (item->widget())
                    widgets << item->widget();
                else if (item->layout())
                    parcourir(item->layout());
            }
        };
        parcourir(barre->layout());
        return widgets;
    }
};

TEST_F(Fenetre, TitreTailleEtPagesDansLOrdre)
{
    fp::FenetrePrincipale f;
    EXPECT_EQ(f.windowTitle(), "TavuGestion — TavuClient 1.28.1");
    EXPECT_EQ(f.size(), QSize(1500, 850));
    EXPECT_EQ(f.centralWidget(), f.navigation);
    ASSERT_NE(f.onglets, nullptr);
    EXPECT_EQ(f.onglets->objectName(), "ongletsPrincipaux");
    EXPECT_TRUE(f.onglets->documentMode());
    // `isHidden` reports an explicit hide. The window is never shown here, so `isVisible` would be
    // false whatever the bar's state.
    EXPECT_TRUE(f.onglets->tabBar()->isHidden());
    QStringList textes;
    for (int i = 0; i < f.onglets->count(); ++i)
        textes << f.onglets->tabText(i);
    // These are the tab texts, which can differ from the table's titles: index 5 reads « Opération
    // » here and « Opérations » on its navigation button.
    EXPECT_EQ(textes, (QStringList{"Accueil", "Clients", "Fiche client", "Chiffre d'affaires", "Échéancier",
                                   "Opération", "Statistiques", "Tarifs", "Devis et commandes", "Articles",
                                   "Informations"}));
    const QList<QWidget *> pages{f.onglet_accueil,      f.onglet_clients, f.onglet_fiche,     f.onglet_ca,
                                 f.onglet_echeancier,   f.onglet_operation, f.onglet_statistiques,
                                 f.onglet_tarifs,       f.onglet_documents, f.onglet_articles,
                                 f.onglet_informations};
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(f.onglets->indexOf(pages[i]), i);

    // La barre de gauche, son pied (année au-dessus du retour) et l'en-tête (pastille)
    EXPECT_EQ(f.navigation->findChild<QLabel *>("marqueNom")->text(), "TavuClient");
    EXPECT_EQ(f.navigation->findChild<QLabel *>("marqueSous")->text(), "Clients et chèques · 1.28.1");
    EXPECT_EQ(f.navigation->boutons[fp::ONGLET_OPERATION]->text(), "  Opérations");
    // `indexOf` returns -1 for a widget that the layout does not hold, so each of these lines
    // proves both presence and position.
    EXPECT_EQ(f.navigation->disposition_pied->indexOf(f.selecteur_annee), 0);
    EXPECT_EQ(f.navigation->disposition_pied->indexOf(f.navigation->bouton_accueil), 1);
    EXPECT_EQ(f.navigation->zone_droite_entete->indexOf(f.pastille_annee), 0);
    EXPECT_EQ(f.navigation->titre->text(), "Accueil");
}

TEST_F(Fenetre, EtapesDansLOrdreEtAucunRafraichissementALaConstruction)
{
    // Built while the database is still empty, this page gives the text of an unrefreshed card
    // without writing that text into the test.
    const app::ui::onglet_accueil::OngletAccueil accueil_neuf;
    fp::FenetrePrincipale f;
    // Des données que seule une page rafraîchie montre.
    const qint64 dupont = app::depot::creer_client({{"nom", "Dupont"}});
    app::depot::creer_operation(dupont, {{"date_operation", QDate::currentDate().toString(Qt::ISODate)},
                                         {"type_operation", app::config::TYPE_LIVRAISON},
                                         {"montant_livraison", 250.0}});
    // Runs the work that construction left pending. The client and the operation already exist at
    // this point, so a page refreshed by that work would show them and fail the checks below.
    QCoreApplication::processEvents();
    // Seule l'alerte a été calculée, une fois ; aucune page rafraîchie.
    EXPECT_EQ(f.alerte->text(), "");
    EXPECT_EQ(f.onglet_tarifs->client->count(), 1);  // « Tous les clients » seul : pas relue
    EXPECT_EQ(f.onglet_accueil->carte_ca->valeur->texte_complet(), accueil_neuf.carte_ca->valeur->texte_complet());
    EXPECT_EQ(f.onglet_ca->tableau->rowCount(), 0);
    // Choosing the tab does fill the page: 0 rows before, 1 after. This proves that the earlier
    // zero came from the missing refresh and not from missing data.
    f.onglets->setCurrentIndex(fp::ONGLET_CA);
    EXPECT_EQ(f.onglet_ca->tableau->rowCount(), 1);
    auto *copie = f.findChild<QTimer *>("_minuterie_copie_cle");
    ASSERT_NE(copie, nullptr);
    EXPECT_EQ(copie->interval(), 60000);
    EXPECT_NE(f.findChild<QLabel *>("_etat_reseau"), nullptr);
}

TEST_F(Fenetre, SignauxDesPagesBranches)
{
    fp::FenetrePrincipale f;
    const qint64 dupont = app::depot::creer_client({{"nom", "Dupont"}});
    // Chaque page qui ouvre un client l'ouvre dans la fiche.
    const QList<std::function<void()>> ouvertures{
        [&] { emit f.onglet_clients->client_ouvert(dupont); },
        [&] { emit f.onglet_echeancier->client_ouvert(dupont); },
        [&] { emit f.onglet_operation->client_ouvert(dupont); },
        [&] { emit f.onglet_documents->client_ouvert(dupont); },
    };
    for (int i = 0; i < ouvertures.size(); ++i) {
        SCOPED_TRACE(i);
        // Both the current tab and the open client are reset before each signal, otherwise the
        // state left by the previous turn would satisfy the checks.
        f.onglets->setCurrentIndex(fp::ONGLET_ACCUEIL);
        f.onglet_fiche->reinitialiser();
        ouvertures[i]();
        EXPECT_EQ(f.onglets->currentIndex(), fp::ONGLET_FICHE);
        EXPECT_EQ(f.onglet_fiche->client_id, dupont);
    }
    // Chaque page qui écrit fait recalculer l'alerte, et rien d'autre.
    const QList<std::function<void()>> ecritures{
        [&] { emit f.onglet_clients->donnees_modifiees(); },
        [&] { emit f.onglet_fiche->donnees_modifiees(); },
        [&] { emit f.onglet_operation->donnees_modifiees(); },
        [&] { emit f.onglet_documents->donnees_modifiees(); },
    };
    for (int i = 0; i < ecritures.size(); ++i) {
        SCOPED_TRACE(i);
        // A marker text is needed because the label is already empty when nothing is late. Only a
        // real recalculation replaces « avant » with an empty text.
        f.alerte->setText("avant");
        ecritures[i]();
        EXPECT_EQ(f.alerte->text(), "");  // alerte recalculée : rien en retard
    }

    f.onglets->setCurrentIndex(fp::ONGLET_FICHE);
    emit f.onglet_fiche->retour_clients();  // la liste des clients, jamais l'accueil
    EXPECT_EQ(f.onglets->currentIndex(), fp::ONGLET_CLIENTS);
    EXPECT_FALSE(f._retour_demande);
}

TEST_F(Fenetre, BarreDEtat)
{
    fp::FenetrePrincipale f;
    const QList<QWidget *> widgets = barre_etat(f.statusBar());
    QWidget *voyant = f.reception_scans->voyant;
    QWidget *reseau = f.findChild<QLabel *>("_etat_reseau");
    ASSERT_NE(reseau, nullptr);
    ASSERT_NE(f.barre_maj, nullptr);
    // À gauche la barre de mise à jour ; à droite, dans cet ordre, les widgets permanents.
    QList<QWidget *> ordre;
    // Keeps the five expected widgets in the order in which the layout gives them and ignores
    // anything else in the bar. A missing widget shortens the list, so the comparison also checks
    // presence.
    for (QWidget *w : widgets)
        if (QList<QWidget *>{f.barre_maj, f.alerte_copie, f.alerte, voyant, reseau}.contains(w))
            ordre << w;
    EXPECT_EQ(ordre, (QList<QWidget *>{f.barre_maj, f.alerte_copie, f.alerte, voyant, reseau}));
    EXPECT_EQ(f.alerte_copie->text(), "");
    EXPECT_EQ(f.alerte->text(), "");
    EXPECT_EQ(f.alerte->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(f.statusBar()->currentMessage(), "Prêt");
    EXPECT_EQ(f.statusBar()->toolTip(), "Base de données : " + app::config::FICHIER_BASE());

    for (const Qt::MouseButton bouton : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // A view other than 0 is chosen before each press, so finding 0 afterwards can only come
        // from the click. The press alone must suffice, with any of the three buttons.
        f.onglet_echeancier->vue->setCurrentIndex(2);
        QTest::mousePress(f.alerte, bouton);
        EXPECT_EQ(f.onglet_echeancier->vue->currentIndex(), 0);  // filtres remis par `montrer`
    }
    EXPECT_EQ(f.onglets->currentIndex(), fp::ONGLET_ECHEANCIER);
}

TEST_F(Fenetre, MinuteriesEnfantsDeLaFenetre)
{
    fp::FenetrePrincipale f;
    struct Cas {
        QTimer *minuterie;
        int intervalle;
    };
    for (const Cas &c : {Cas{f._timer_sync_auto, 15000}, Cas{f._timer_articles, 60000}}) {
        ASSERT_NE(c.minuterie, nullptr);
        // With the window as parent, Qt destroys the timers together with it.
        EXPECT_EQ(c.minuterie->parent(), &f);
        EXPECT_EQ(c.minuterie->interval(), c.intervalle);
        EXPECT_TRUE(c.minuterie->isActive());
        EXPECT_FALSE(c.minuterie->isSingleShot());
    }
    // Building the window arms the timers but starts no pass, so neither thread nor worker exists
    // yet.
    EXPECT_EQ(f._thread_sync, nullptr);
    EXPECT_EQ(f._worker_sync, nullptr);
}

TEST_F(Fenetre, CreationDesFichesPermiseSeulementSansSession)
{
    // The account is empty on purpose: the presence of a session is enough to forbid creation,
    // whatever its role. The inner block destroys the first window before the session is removed.
    serveur_reseau::definir_session_active(
        std::make_shared<serveur_reseau::Session>("http://127.0.0.1:8091", "jeton", QJsonObject{}));
    {
        fp::FenetrePrincipale f;
        EXPECT_FALSE(articles_communs::_creation_fiches_autorisee);
    }
    serveur_reseau::definir_session_active(nullptr);
    fp::FenetrePrincipale f;
    EXPECT_TRUE(articles_communs::_creation_fiches_autorisee);
}

TEST_F(Fenetre, F11PleinEcranPuisAgrandie)
{
    // Both starting states must end the same way: leaving full screen gives a maximised window
    // even when it was in normal size before.
    for (const bool agrandie : {true, false}) {
        SCOPED_TRACE(agrandie ? "agrandie" : "normale");
        fp::FenetrePrincipale f;
        agrandie ? f.showMaximized() : f.show();
        // Keyboard shortcuts are only delivered to the active window, hence the wait for exposure
        // and then for activation before F11.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_F11);
        EXPECT_TRUE(f.isFullScreen());
        QTest::keyClick(&f, Qt::Key_F11);
        EXPECT_FALSE(f.isFullScreen());
        EXPECT_TRUE(f.isMaximized());
    }
}

TEST_F(Fenetre, BarreDeMiseAJourDansLaBarreDEtat)
{
    fp::FenetrePrincipale f;
    // The cast gives null if the member holds another kind of widget, which the assertion below
    // would report.
    auto* barre = qobject_cast<app::ui::maj_barre::BarreMiseAJour*>(f.barre_maj);
    ASSERT_NE(barre, nullptr);
    EXPECT_EQ(barre->parentWidget(), f.statusBar());
    EXPECT_TRUE(barre->isHidden());  // rien à dire sans mise à jour
}

} // namespace

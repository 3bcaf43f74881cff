// Fenêtres gardées : signature des données, pause, reprise et les trois fermetures.
#include "fenetres_gardees.h"

#include "app/annee.h"
#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/annee_ui.h"
#include "tavustock/base_donnees.h"
#include "support/ecriture_test.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fg = fenetres_gardees;
namespace bd = app::base_donnees;
namespace bds = tavustock::base_donnees;
using app::ui::annee_ui::PastilleAnnee;
using app::ui::annee_ui::SelecteurAnnee;

namespace {

// Petite fenêtre de module : elle note ce que le protocole lui demande.
class FenetreEssai : public fg::FenetreGardee {
public:
    // Keeps the calls in the order received. The tests compare the whole list, so an extra,
    // missing or misplaced call fails.
    QStringList appels;
    bool onglet_echoue = false;

    void _onglet_change(int index) override
    {
        // Noted before the throw, so that a failing page still appears in the list.
        appels << QStringLiteral("onglet %1").arg(index);
        if (onglet_echoue)
            throw std::runtime_error("page cassée");
    }
    void mettre_a_jour_copie() override { appels << "copie"; }
    void mettre_a_jour_alerte() override { appels << "alerte"; }
    void _lancer_sync_auto() override { appels << "sync"; }

protected:
    void closeEvent(QCloseEvent *evenement) override
    {
        // The closing is noted, then the window is either hidden or closed. A real window that
        // joins the protocol needs both calls in its own closeEvent().
        fg::noter_fermeture(*this);
        // True means that the window has been hidden and paused. The event must stop here, since
        // QMainWindow::closeEvent() would accept it and let the closing go ahead.
        if (fg::cacher_au_lieu_de_fermer(*this, evenement))
            return;
        QMainWindow::closeEvent(evenement);
    }
};

// Fenêtre sans alerte ni synchronisation (celle du stock, par exemple).
class FenetreSimple : public fg::FenetreGardee {
public:
    // Alert and synchronisation are not overridden, so the inherited versions run and leave
    // nothing in this list.
    QStringList appels;
    void _onglet_change(int index) override { appels << QStringLiteral("onglet %1").arg(index); }
    void mettre_a_jour_copie() override { appels << "copie"; }
};

class Gardees : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        // The stock base is closed and opened again after the base class set-up, so that both the
        // client and the stock base are ready for the signature.
        bds::fermer();
        bds::initialiser();
        // The request to quit is shared by the whole process, and some tests end with it set. It
        // is cleared here so that they do not affect one another.
        fg::annuler_quitter();
    }
    void TearDown() override
    {
        // Reverse order of SetUp(): the stock base first, then what the base class opened.
        bds::fermer();
        BaseClientPrete::TearDown();
    }
    // Runs the events already queued, which is where the postponed part of a resume takes place.
    static void tours() { QCoreApplication::processEvents(); }
};

// --- Signature ---

TEST_F(Gardees, SignatureSuitChaqueEcritureDesDeuxBases)
{
    struct Cas {
        const char *quoi;
        std::function<void()> entre_deux;
        bool change;
    };
    // Writes must be seen whichever thread or base they come from, while a read must not count.
    // Reopening a connection counts as a change even with the same data: the cost is one refresh
    // too many, not stale data on screen.
    const QList<Cas> cas{
        {"rien", [] {}, false},
        {"lecture seule", [] { app::depot::parametre("x"); }, false},
        {"écriture du fil principal (client)", [] { app::depot::definir_parametre("x", "1"); }, true},
        {"validation d'un autre fil (client)",
         [] { sur_un_autre_fil([] { app::depot::definir_parametre("x", "2"); }); }, true},
        {"validation d'un autre fil (stock)",
         [] {
             // This thread works on a stock connection of its own: the write has to be committed
             // to be visible to the others, and the connection closed by the thread that opened
             // it.
             sur_un_autre_fil([] {
                 tests::ecrire(bds::connexion(), "INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('x', '3')");
                 bds::connexion().valider();
                 bds::fermer_connexion_du_fil();
             });
         },
         true},
        {"connexion client fermée puis rouverte", [] { bd::fermer(); bd::connexion(); }, true},
        {"connexion de stock fermée puis rouverte", [] { bds::fermer(); bds::connexion(); }, true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.quoi);
        // The signature is taken again for each case, so the writes of the earlier rows do not
        // count.
        const fg::SignatureDonnees avant = fg::signature_donnees();
        c.entre_deux();
        // The comparison goes through operator==, the one the code offers, and its negation gives
        // "changed".
        EXPECT_EQ(!(fg::signature_donnees() == avant), c.change);
    }
}

TEST_F(Gardees, SignatureSansConnexionOuIllisible)
{
    bds::fermer();
    // A base that is not open is a state of its own: equal to itself as long as nothing is opened,
    // different once a connection exists.
    const fg::SignatureDonnees sans_stock = fg::signature_donnees();
    EXPECT_TRUE(fg::signature_donnees() == sans_stock);  // rien d'ouvert : stable
    bds::connexion();
    EXPECT_FALSE(fg::signature_donnees() == sans_stock);  // ouverte depuis

    bd::_connexion()->fermer();  // poignée fermée derrière le magasin : lecture impossible
    // An unreadable base has to count as changed, so that a resume refreshes everything. As with
    // NaN, the comparison is false even with itself, so a shortcut on identity in operator== would
    // break this.
    const fg::SignatureDonnees illisible = fg::signature_donnees();
    EXPECT_FALSE(illisible == illisible);  // un jeton neuf n'est égal à rien
    EXPECT_FALSE(fg::signature_donnees() == illisible);
    // The store still holds the handle closed above; fermer() drops it before TearDown().
    bd::fermer();
}

// --- Pause et reprise ---

TEST_F(Gardees, PauseArreteLesRepetitivesDeToutesLaDescendance)
{
    FenetreEssai f;
    auto *page = new QWidget(&f);
    auto *sous_page = new QWidget(page);
    // Two levels below the window, so that a search limited to direct children would miss it.
    auto *repetitive = new QTimer(sous_page);
    repetitive->start(60000);
    // It has an interval but was not started: resuming must not set it going.
    auto *inactive = new QTimer(&f);
    inactive->setInterval(60000);
    // A single shot is left alone by the pause, because the work waiting for it would otherwise be
    // lost or delayed.
    auto *unique = new QTimer(&f);
    unique->setSingleShot(true);
    QSignalSpy unique_partie(unique, &QTimer::timeout);
    unique->start(20);
    auto *supprimee = new QTimer(page);
    supprimee->start(60000);
    QTimer hors_fenetre;
    hors_fenetre.start(60000);

    fg::mettre_en_pause(f);
    EXPECT_TRUE(f._en_pause);
    EXPECT_FALSE(repetitive->isActive());
    EXPECT_FALSE(supprimee->isActive());
    EXPECT_TRUE(hors_fenetre.isActive());  // pas à la fenêtre : pas vue
    // The two are repetitive and supprimee. The idle timer, the single shot and the one outside
    // the window are not kept.
    EXPECT_EQ(f._minuteries_en_pause.size(), 2);
    EXPECT_TRUE(unique_partie.wait(2000));  // le coup unique part pendant la pause

    // A timer can be destroyed during the pause. The resume has to skip it instead of starting a
    // deleted object.
    delete supprimee;
    fg::reprendre(f);
    EXPECT_FALSE(f._en_pause);
    EXPECT_TRUE(repetitive->isActive());
    EXPECT_EQ(repetitive->interval(), 60000);
    EXPECT_FALSE(inactive->isActive());
    EXPECT_TRUE(f._minuteries_en_pause.isEmpty());
}

TEST_F(Gardees, RepriseEffaceLaVerificationDesArticlesSeulementSiElleExiste)
{
    FenetreEssai stock;
    // The field is optional: a window that has set it gets false back and will check again, while
    // one that has not keeps no value at all. Writing false in both cases would break the second
    // check.
    stock._verification_articles_faite = true;
    FenetreEssai client;
    fg::mettre_en_pause(stock);
    fg::mettre_en_pause(client);
    fg::reprendre(stock);
    fg::reprendre(client);
    EXPECT_EQ(stock._verification_articles_faite, false);
    EXPECT_FALSE(client._verification_articles_faite.has_value());
}

TEST_F(Gardees, RepriseSansChangementNeRafraichitQueLaCopieAussitot)
{
    FenetreEssai f;
    // An empty tab widget is enough: with nothing changed, the page is not refreshed, so no
    // "onglet" call appears.
    f.onglets = new QTabWidget(&f);
    fg::mettre_en_pause(f);
    fg::reprendre(f);
    EXPECT_EQ(f.appels, QStringList{"copie"});  // avant même un tour de boucle
    tours();
    // The synchronisation waits for the event loop even when the data has not changed.
    EXPECT_EQ(f.appels, (QStringList{"copie", "sync"}));
}

TEST_F(Gardees, RepriseApresChangementRafraichitToutAuTourSuivant)
{
    FenetreEssai f;
    f.onglets = new QTabWidget(&f);
    f.onglets->addTab(new QWidget, "a");
    f.onglets->addTab(new QWidget, "b");
    // The second tab is selected so that the expected call is "onglet 1", which a refresh of the
    // first page would not give.
    f.onglets->setCurrentIndex(1);
    f.selecteur_annee = new SelecteurAnnee(&f);
    f.pastille_annee = new PastilleAnnee(&f);

    fg::mettre_en_pause(f);
    // The write changes the signature and the chosen year at once, so the resume has both the data
    // and the year widgets to update.
    sur_un_autre_fil([] { app::depot::definir_parametre(app::annee::CLE, "toutes"); });
    fg::reprendre(f);
    EXPECT_TRUE(f.appels.isEmpty());  // rien avant que la fenêtre soit montrée
    // The badge still shows the old choice. Only the first six characters are compared, because
    // the year after them depends on the date.
    EXPECT_EQ(f.pastille_annee->text().left(6), "Année ");
    tours();
    // The order matters: the visible page first, then the alert, the copy and, last, the
    // synchronisation.
    EXPECT_EQ(f.appels, (QStringList{"onglet 1", "alerte", "copie", "sync"}));
    EXPECT_EQ(f.selecteur_annee->liste->currentText(), "Toutes les années");
    EXPECT_EQ(f.pastille_annee->text(), "Toutes les années");
}

TEST_F(Gardees, EtapesDuRafraichissementIsolees)
{
    FenetreEssai f;
    f.onglets = new QTabWidget(&f);
    f.onglet_echoue = true;  // la page montrée échoue : la suite se fait quand même
    fg::mettre_en_pause(f);
    app::depot::definir_parametre("x", "1");
    fg::reprendre(f);
    tours();
    // The index is -1 because the tab widget has no page. The exception is absorbed by the step
    // that raised it, and the three others still run.
    EXPECT_EQ(f.appels, (QStringList{"onglet -1", "alerte", "copie", "sync"}));

    FenetreSimple stock;  // ni alerte, ni synchronisation, ni année
    stock.onglets = new QTabWidget(&stock);
    fg::mettre_en_pause(stock);
    // Each pause takes its own signature, so a new write is needed for this window to see a
    // change.
    app::depot::definir_parametre("x", "2");
    fg::reprendre(stock);
    tours();
    EXPECT_EQ(stock.appels, (QStringList{"onglet -1", "copie"}));
}

// --- Fermetures ---

class Fermetures : public Gardees {
protected:
    void montrer(fg::FenetreGardee &f)
    {
        f.resize(300, 200);
        f.show();
        // Waits until the window is really on screen, so that the later visibility checks mean
        // something. A failed ASSERT leaves this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    }
};

TEST_F(Fermetures, RetourAccueilCacheEtMetEnPauseSansQuitter)
{
    FenetreEssai f;
    f._garder_en_memoire = true;
    QSignalSpy masquee(&f, &fg::FenetreGardee::masquee);
    montrer(f);
    // Goes through closeEvent() like the close button, but with the return flag set, and that flag
    // is what keeps the closing from counting as a request to quit.
    fg::retour_accueil(f);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f._en_pause);
    EXPECT_FALSE(f._retour_demande);  // consommé par la fermeture
    EXPECT_EQ(masquee.count(), 1);
    EXPECT_FALSE(fg::quitter_demande());
}

TEST_F(Fermetures, CaseDeFermetureCacheEtDemandeDeQuitter)
{
    FenetreEssai f;
    f._garder_en_memoire = true;
    QSignalSpy masquee(&f, &fg::FenetreGardee::masquee);
    montrer(f);
    // Same window and same settings as in the previous test, but closed directly: it is hidden and
    // paused too, and the request to quit is the difference.
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f._en_pause);
    EXPECT_EQ(masquee.count(), 1);
    EXPECT_TRUE(fg::quitter_demande());
    fg::annuler_quitter();
    EXPECT_FALSE(fg::quitter_demande());
}

TEST_F(Fermetures, FermeturePourDeBonDetruitSansQuitter)
{
    // WA_DeleteOnClose deletes the window, so it must live on the heap. QPointer turns null at
    // that moment, which lets the test see the destruction.
    QPointer<FenetreEssai> f = new FenetreEssai;
    f->_garder_en_memoire = true;
    QSignalSpy masquee(f.data(), &fg::FenetreGardee::masquee);
    montrer(*f);
    // This flag wins over _garder_en_memoire: the window is not hidden, masquee is not emitted and
    // no request to quit is recorded.
    f->_fermeture_definitive = true;
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->close();
    // The deletion is only queued by close(). It is forced here, without waiting for a return to
    // the main event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(masquee.count(), 0);
    EXPECT_FALSE(fg::quitter_demande());
}

TEST_F(Fermetures, FenetreNonGardeeFermeeNormalement)
{
    FenetreEssai f;
    QSignalSpy masquee(&f, &fg::FenetreGardee::masquee);
    montrer(f);
    // The two functions are called directly, without close(), so that the returned value and the
    // state of the event can be checked. A new QCloseEvent starts out accepted and must stay so.
    QCloseEvent evenement;
    fg::noter_fermeture(f);
    EXPECT_FALSE(fg::cacher_au_lieu_de_fermer(f, &evenement));
    EXPECT_TRUE(evenement.isAccepted());
    EXPECT_FALSE(f._en_pause);
    // Still visible, since cacher_au_lieu_de_fermer() declined to act and no real closing
    // followed.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(masquee.count(), 0);
    EXPECT_TRUE(fg::quitter_demande());  // une fermeture ordinaire reste une demande de quitter
}

} // namespace

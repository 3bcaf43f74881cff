// Fenêtre principale de TavuStock : table des pages, navigation, fenêtre
// gardée et travailleur de synchronisation.
#include "tavustock/ui/fenetre_principale.h"

#include "app/annee.h"
#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_parametres.h"
#include "app/ui/annee_ui.h"
#include "app/ui/fenetre_menu.h"
#include "app/ui/guide.h"
#include "app/ui/icones.h"
#include "app/ui/maj_barre.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_articles.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/sauvegarde_ui.h"
#include <QTimer>
#include "articles_communs.h"
#include "ecran_mouvements_test.h"
#include "marques_pages_test.h"
#include "permissions_ecrans.h"
#include "serveur_reseau.h"
#include "serveur_reseau_test.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/modaux.h"
#include "support/principal_test.h"
#include "sync_moteur.h"
#include "app/depot_test.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/ui/dialogue_etiquettes.h"
#include "tavustock/ui/dialogues.h"
#include "tavustock/ui/onglet_comptage.h"
#include "tavustock/ui/onglet_fournisseurs.h"
#include "app/ui/widgets.h"
#include "tavustock/ui/onglet_historique.h"
#include "tavustock/ui/onglet_inventaire.h"
#include "tavustock/ui/onglet_mouvements.h"
#include "tavustock/ui/onglet_reapprovisionnement.h"
#include "tavustock/ui/onglet_stock.h"
#include "tavustock/ui/onglet_transferts.h"
#include "support/ecriture_test.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fp = tavustock::ui::fenetre_principale;
using namespace tests::stock;
using sync_moteur::ResumeSynchronisation;

namespace {

// Checks the page table field by field against a hand-written copy. The copy lists the constants
// in tab order, so comparing each constant with its row number also pins its value:
// ONGLET_ARTICLES stands in the ninth row and must therefore be 8. Reordering the table without
// the constants, or the reverse, fails here.
TEST(PagesTavuStock, NeufPagesDansLOrdreDesOnglets)
{
    struct Ligne {
        int indice;
        const char *icone, *titre, *section;
        // Left invalid by {} when the page has no "ordre" key. The loop relies on isValid() to
        // tell "no key" from a real number, so a default of 0.0 would not do here.
        QVariant ordre;
        const char *aide;
    };
    const QList<Ligne> attendu{
        {fp::ONGLET_STOCK, "stock", "Stock", "Stock", {},
         "Ce qu'il vous reste de chaque article, dans chaque dépôt ou magasin."},
        {fp::ONGLET_MOUVEMENTS, "mouvements", "Mouvements", "Stock", {},
         "Les entrées et sorties de marchandise. Enregistrez ici un arrivage, une sortie ou une casse."},
        {fp::ONGLET_REAPPRO, "reappro", "Réapprovisionnement", "Suivi", {},
         "Les articles qui passent sous le seuil choisi : il est temps d'en racheter."},
        {fp::ONGLET_INVENTAIRE, "inventaire", "Inventaire", "Suivi", {},
         "La valeur de votre stock (quantité × prix de revient), sur la période choisie."},
        {fp::ONGLET_COMPTAGE, "comptage", "Comptage", "Suivi", {},
         "Comptez ce qu'il y a réellement en rayon : le logiciel corrige le stock."},
        {fp::ONGLET_FOURNISSEURS, "fournisseurs", "Fournisseurs", "Achats", 7.0,
         "Vos fournisseurs et vos achats (quantités, prix d'achat)."},
        {fp::ONGLET_TRANSFERTS, "transfert", "Transferts", "Stock", 1.5,
         "Déplacer de la marchandise d'un dépôt à un autre (magasin → dépôt, dépôt → magasin)."},
        {fp::ONGLET_HISTORIQUE, "historique", "Historique article", "Suivi", 2.5,
         "Tout ce qui est entré et sorti pour un article, sur la période choisie, et son prix moyen d'achat."},
        {fp::ONGLET_ARTICLES, "articles", "Articles", "Stock", 0.5,
         "Tous vos articles au même endroit : catégorie, stock de chaque source, prix. Modifié ici, changé partout."},
    };
    // ASSERT and not EXPECT: the loop below indexes PAGES_TAVUSTOCK with the size of the expected
    // list, and a shorter table would be read past its end.
    ASSERT_EQ(fp::PAGES_TAVUSTOCK.size(), attendu.size());
    const QStringList dessins = app::ui::icones::noms();
    for (int i = 0; i < attendu.size(); ++i) {
        const Ligne &l = attendu[i];
        const commun::Enregistrement &page = fp::PAGES_TAVUSTOCK[i];
        SCOPED_TRACE(l.titre);
        // The constant must equal the row it stands in, because the window uses it directly as a
        // tab index.
        EXPECT_EQ(l.indice, i);
        // Compares the key names and their order too: "ordre" sits between "section" and "aide",
        // and must be absent, not merely empty, for the pages without one.
        EXPECT_EQ(page.cles(), l.ordre.isValid() ? (QStringList{"icone", "titre", "section", "ordre", "aide"})
                                                 : (QStringList{"icone", "titre", "section", "aide"}));
        EXPECT_EQ(page["icone"].toString(), QString::fromUtf8(l.icone));
        EXPECT_EQ(page["titre"].toString(), QString::fromUtf8(l.titre));
        EXPECT_EQ(page["section"].toString(), QString::fromUtf8(l.section));
        EXPECT_EQ(page["aide"].toString(), QString::fromUtf8(l.aide));
        if (l.ordre.isValid()) {
            EXPECT_DOUBLE_EQ(page["ordre"].toDouble(), l.ordre.toDouble());
        }
        // Un dessin du jeu, pas l'image de repli d'un nom inconnu
        EXPECT_TRUE(dessins.contains(page["icone"].toString()));
        // A weak check by itself, since an unknown name also yields a picture; the line above is
        // what proves the name belongs to the set.
        EXPECT_FALSE(app::ui::icones::icone(page["icone"].toString()).isNull());
    }
}

// Une passe sur un vrai fil, la fin reçue sur le fil principal en file d'attente.
class Travailleur : public tests::AvecBaseStock<tests::BaseClientPrete> {
protected:
    // Plays the main station for the passes; a test prepares its answers first, then takes a
    // session from it for the worker.
    tests::BouchonPrincipal principal;

    // What one pass delivered to the main thread. A success fills resume and leaves erreur empty,
    // a failure does the opposite; fois counts the deliveries so that a double signal is noticed.
    struct Fin {
        int fois = 0;
        std::shared_ptr<ResumeSynchronisation> resume;
        std::exception_ptr erreur;
        bool sur_le_fil_principal = false;
    };

    // Runs one worker from start to destruction on its own thread and returns what it signalled.
    // The call blocks, but the wait turns an event loop, without which the queued result could not
    // reach the main thread.
    Fin passer(std::shared_ptr<serveur_reseau::Session> session)
    {
        QThread fil;
        auto *travailleur = new fp::_WorkerSynchronisation(session);
        EXPECT_EQ(travailleur->session, session);
        // A worker with a parent could not change threads: moveToThread refuses an object that has
        // one. This is why it is created bare and freed through deleteLater further down.
        EXPECT_EQ(travailleur->parent(), nullptr);
        travailleur->moveToThread(&fil);
        // Declared before recepteur, hence destroyed after it. The lambda holds fin by reference,
        // and its connection ends with recepteur, so it cannot fire on a dead result.
        Fin fin;
        QObject recepteur;  // vit sur le fil principal : connexion en file d'attente
        // The worker now belongs to fil, so run executes there and not on the thread that calls
        // start().
        QObject::connect(&fil, &QThread::started, travailleur, &fp::_WorkerSynchronisation::run);
        // termine ends the thread's event loop. Without this connection finished would not come,
        // and the wait below would run to its limit.
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &fil, &QThread::quit);
        QObject::connect(travailleur, &fp::_WorkerSynchronisation::termine, &recepteur,
                         [&](std::shared_ptr<ResumeSynchronisation> r, std::exception_ptr e) {
                             ++fin.fois;
                             fin.resume = r;
                             fin.erreur = e;
                             // Read inside the slot, because it is the delivery thread that
                             // matters: the worker emits from fil, and the context object
                             // recepteur brings the call back to the main thread.
                             fin.sur_le_fil_principal = QThread::currentThread() == qApp->thread();
                         });
        // The worker is deleted by its own thread as that thread finishes; nobody else owns it, as
        // it has no parent and passer keeps only a raw pointer.
        QObject::connect(&fil, &QThread::finished, travailleur, &QObject::deleteLater);
        // The spy is set before start(), so a pass that ends very quickly is still recorded.
        QSignalSpy fini(&fil, &QThread::finished);
        fil.start();
        EXPECT_TRUE(fini.wait(15000));
        // finished may be noticed while the queued termine is still waiting in the main thread;
        // this delivers it before fin is returned.
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions pending when no event loop is running, so those
        // of the main thread are sent explicitly and do not leak into the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return fin;
    }
};

// Covers three outcomes in a row: a successful pass, an unreachable main station and a pass
// refused because another is running. In each one the signal must come exactly once, with either a
// summary or an error.
TEST_F(Travailleur, ResumeOuErreurUneFoisSurLeFilPrincipal)
{
    // Une marque reçue du faux principal : la passe a bien eu lieu.
    principal.repondre("GET", "/donnees/suppressions", 200,
                       {{"items", QJsonArray{QJsonObject{
                                      {"type_donnee", "achats"}, {"cle", "a-1"}, {"supprime_le", "2026-03-01T10:00:00"}}}}});
    Fin fin = passer(principal.session());
    EXPECT_EQ(fin.fois, 1);
    EXPECT_TRUE(fin.sur_le_fil_principal);
    ASSERT_TRUE(fin.resume);
    // The one deletion mark prepared above must be counted, which shows the pass really spoke to
    // the fake main station and did not just return an empty summary.
    EXPECT_EQ(fin.resume->suppressions_recues, 1);
    EXPECT_FALSE(fin.erreur);

    // Principal injoignable, puis une passe déjà en cours ailleurs.
    fin = passer(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()), "jeton", QJsonObject{{"role", "admin"}}));
    EXPECT_EQ(fin.fois, 1);
    EXPECT_TRUE(fin.sur_le_fil_principal);
    EXPECT_FALSE(fin.resume);
    // ASSERT because rethrowing an empty exception_ptr on the next line is undefined behaviour.
    ASSERT_TRUE(fin.erreur);
    // The exception crosses the threads as an exception_ptr, so its exact type survives and the
    // receiver can tell a lost connection from another failure.
    EXPECT_THROW(std::rethrow_exception(fin.erreur), serveur_reseau::ErreurConnexion);

    // The lambda runs while another pass is held open, so the worker started inside it must be
    // turned away. passer returns a new Fin, which is why fois is 1 again and not a running total.
    EXPECT_TRUE(tests::pendant_une_passe(principal, [&] { fin = passer(principal.session()); }));
    EXPECT_EQ(fin.fois, 1);
    EXPECT_FALSE(fin.resume);
    ASSERT_TRUE(fin.erreur);
    try {
        // The text is compared as well as the type: ErreurConnexion above is checked by type, but
        // here only the message identifies the refusal.
        std::rethrow_exception(fin.erreur);
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Une synchronisation est déjà en cours.");
    }
}

// --- La fenêtre sur de vraies bases ---

class Fenetre : public EcranStock {
protected:
    // Textes de la barre de gauche, de haut en bas : sections et boutons
    static QStringList liste(const app::ui::navigation::CadreNavigation &cadre)
    {
        // Reads the widgets in layout order, so the result is what the user sees from top to
        // bottom and not the order of the page table.
        QStringList textes;
        const QLayout *disposition = cadre.findChild<QWidget *>("navListe")->layout();
        for (int i = 0; i < disposition->count(); ++i) {
            QWidget *w = disposition->itemAt(i)->widget();
            // Items without a widget, such as a stretch, give a null pointer; qobject_cast accepts
            // null and both branches then skip the item. For buttons the text comes from
            // titre_complet less its first two characters, the leading spaces: "  Transferts"
            // becomes "Transferts".
            if (auto *l = qobject_cast<QLabel *>(w))
                textes << l->text();
            else if (auto *b = qobject_cast<QPushButton *>(w))
                textes << b->property("titre_complet").toString().mid(2);
        }
        return textes;
    }

    // Shows the window, lets pending events run so that the layout settles, then grabs it. The
    // image is returned in all cases; a file is written only when TAVU_CAPTURES names a folder, so
    // an ordinary run leaves nothing on disk.
    static QImage capturer(QWidget &fenetre, const QString &nom)
    {
        fenetre.show();
        QCoreApplication::processEvents();
        const QImage image = fenetre.grab().toImage();
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(QDir(dossier).filePath(nom + QStringLiteral(".png")));
        }
        return image;
    }
};

// Checks the two numberings side by side: the left bar follows sections and "ordre", while buttons
// and tabs are found by page index.
TEST_F(Fenetre, NavigationParSectionsEtIndicesDOnglets)
{
    fp::FenetrePrincipale f;
    ASSERT_NE(f.navigation, nullptr);
    EXPECT_EQ(f.centralWidget(), f.navigation);
    // With the tab bar hidden, the left navigation is the visible way to change page; the
    // QTabWidget only serves as a stack.
    EXPECT_TRUE(f.onglets->tabBar()->isHidden());
    // The expected order follows from "ordre", with the tab index standing in where a page has
    // none: in the Stock section, Stock 0, Articles 0.5, Mouvements 1, Transferts 1.5; in Suivi,
    // Réapprovisionnement 2, Historique article 2.5, Inventaire 3, Comptage 4.
    EXPECT_EQ(liste(*f.navigation),
              (QStringList{"STOCK", "Stock", "Articles", "Mouvements", "Transferts", "SUIVI", "Réapprovisionnement",
                           "Historique article", "Inventaire", "Comptage", "ACHATS", "Fournisseurs"}));
    // ASSERT because the clicks below look up boutons by page index, up to 8.
    ASSERT_EQ(f.navigation->boutons.size(), 9);

    struct Clic {
        int bouton;  // indice d'onglet de la fiche du bouton
        int onglet;
    };
    // Articles is second in the bar but its button is found at index 8, and clicking it must
    // select tab 8. Ending on Stock matters too: it was the page at the start, so it proves that
    // one can come back.
    for (const Clic c : {Clic{fp::ONGLET_ARTICLES, 8}, Clic{fp::ONGLET_FOURNISSEURS, 5}, Clic{fp::ONGLET_STOCK, 0}}) {
        QTest::mouseClick(f.navigation->boutons[c.bouton], Qt::LeftButton);
        EXPECT_EQ(f.onglets->currentIndex(), c.onglet);
        EXPECT_EQ(f.navigation->titre->text(), fp::PAGES_TAVUSTOCK[c.onglet]["titre"].toString());
        EXPECT_EQ(f.navigation->aide->text(), fp::PAGES_TAVUSTOCK[c.onglet]["aide"].toString());
    }
    EXPECT_EQ(f.navigation->boutons[fp::ONGLET_ARTICLES]->toolTip(),
              "Articles — Tous vos articles au même endroit : catégorie, stock de chaque source, prix. "
              "Modifié ici, changé partout.");
    EXPECT_EQ(f.navigation->boutons[fp::ONGLET_TRANSFERTS]->text(), "  Transferts");
    EXPECT_EQ(f.navigation->findChild<QLabel *>("marqueNom")->text(), "TavuStock");
    EXPECT_EQ(f.navigation->findChild<QLabel *>("marqueSous")->text(), "Stock et dépôts · 1.28.1");
}

// Going home must hide the window and end the waiting loop without being taken for a request to
// quit the application.
TEST_F(Fenetre, RetourALAccueilCacheEtRendLaMain)
{
    fp::FenetrePrincipale f;
    // In this mode the window is hidden and paused on return instead of being ended, which is what
    // the last checks look at.
    f._garder_en_memoire = true;
    // The quit request is shared state outside the window; clearing it first means the final check
    // speaks for this click alone.
    fenetres_gardees::annuler_quitter();
    QSignalSpy masquee(&f, &fenetres_gardees::FenetreGardee::masquee);
    // La boucle locale du lanceur : elle finit sur `masquee`.
    QEventLoop boucle;
    QObject::connect(&f, &fenetres_gardees::FenetreGardee::masquee, &boucle, &QEventLoop::quit);
    f.show();
    // Posted with a 0 ms timer so that the click happens once boucle is running. Clicked before
    // exec(), masquee would call quit on a loop not yet started, which has no effect, and the test
    // would wait for the timeout.
    QTimer::singleShot(0, f.navigation->bouton_accueil, [&] { f.navigation->bouton_accueil->click(); });
    // Safety exit with code 1: if masquee never comes, the comparison with 0 fails after five
    // seconds instead of hanging the test run.
    QTimer::singleShot(5000, &boucle, [&] { boucle.exit(1); });
    EXPECT_EQ(boucle.exec(), 0);
    EXPECT_EQ(masquee.count(), 1);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f._en_pause);
    EXPECT_FALSE(fenetres_gardees::quitter_demande());
}

TEST_F(Fenetre, CaptureAvecLesNeufPages)
{
    fp::FenetrePrincipale f;
    EXPECT_FALSE(capturer(f, QStringLiteral("fenetre_stock")).isNull());
}

// --- Construction, rafraîchissements, droits et menus ---

// Compte connecté (hors ligne) avec son rôle et ses droits de modules.
void connecter(const QString &role, const QStringList &modules = {})
{
    // Sets the active session for the whole process: a window built afterwards reads it, and it
    // stays until replaced or set to nullptr. The address uses a closed port, so no server answers
    // and the role and modules come from the JSON given here.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()), QStringLiteral("jeton"),
        QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")},
                    {QStringLiteral("role"), role},
                    {QStringLiteral("acces_modules"), QJsonArray::fromStringList(modules)}},
        true));
}

// Helpers that tell which pages were reloaded, by two means: calls noted by some pages, and
// visible contents for the others. The usual sequence is to build the window, call oublier_appels,
// act, then compare.
class Construite : public Fenetre {
protected:
    // Rafraîchissements de la page Fournisseurs demandés depuis la construction
    // de la page (le sien mis à part) ou depuis oublier_appels.
    static QStringList appels_fournisseurs(const fp::FenetrePrincipale &f)
    {
        // The page keeps a running count, so the calls are the difference from a stored base.
        // Without a base, 1 is deducted for the refresh made by the page's own construction. For
        // example, a base of 1 and a count of 3 give two "rafraichir".
        const QVariant base = f.onglet_fournisseurs->property("_rafraichissements_vus");
        const int vus = base.isValid() ? base.toInt() : 1;
        return QStringList(f.onglet_fournisseurs->rafraichissements() - vus, QStringLiteral("rafraichir"));
    }

    // Une copie sur clé configurée, jamais faite : le rappel des copies a un texte.
    static void copie_due()
    {
        app::sauvegarde_externe::configurer(tests::racine_temporaire() + QStringLiteral("/cle"), QStringList{});
    }
    // Vrai quand le rappel a été recalculé depuis oublier_appels.
    static bool copie_recalculee(const fp::FenetrePrincipale &f) { return !f.alerte_copie->text().isEmpty(); }

    // Appels notés par les pages provisoires, page par page (Stock… Articles)
    static QList<QStringList> appels_pages(const fp::FenetrePrincipale &f)
    {
        // The rank in this list is the tab index, from 0 to 7. Ranks 0, 1, 2 and 6 stay empty
        // because those pages are judged by what they display, in etat_pages_reelles.
        return {{},
                {},
                {},
                vu_inventaire(f.onglet_inventaire),
                vu_comptage(f.onglet_comptage),
                appels_fournisseurs(f),
                {},
                vu_historique(f.onglet_historique)};
    }
    // Oublie aussi le rappel des copies (désormais dû) et rend le contrôle
    // des articles en attente : l'harmonisation suivante le dépense.
    static void oublier_appels(fp::FenetrePrincipale &f)
    {
        // The copy is made due before the label is cleared. Any text found later then proves a new
        // computation, which is all copie_recalculee looks at; without a due copy, the recomputed
        // reminder could be empty as well.
        copie_due();
        f.alerte_copie->clear();
        f._verification_articles_faite = false;
        marquer(f);
        // Stored on the page itself as a dynamic property, so that appels_fournisseurs can find it
        // again from the window alone.
        f.onglet_fournisseurs->setProperty("_rafraichissements_vus", f.onglet_fournisseurs->rafraichissements());
    }

    // Ce que montrent les cinq pages écrites : lignes de stock et choix des
    // dépôts, articles proposés et mouvements, lignes à racheter, dépôts de
    // départ, lignes des Articles.
    static QList<int> etat_pages_reelles(const fp::FenetrePrincipale &f)
    {
        // These ranks are not tab indexes: 0 and 1 belong to Stock, 2 and 3 to Mouvements, 4 to
        // Réapprovisionnement, 5 to Transferts and 6 to Articles. The tests below name them by
        // number, so adding a value in the middle shifts their expectations.
        return {f.onglet_stock->tableau->rowCount(),     f.onglet_stock->filtre_depot->count(),
                f.onglet_mouvements->article->count(),   f.onglet_mouvements->tableau->rowCount(),
                f.onglet_reappro->tableau->rowCount(),   f.onglet_transferts->depuis->count(),
                f.onglet_articles->tableau->rowCount()};
    }

    // Un dépôt, un article sous son seuil (aussi dans la liste des articles du
    // client) et une entrée d'aujourd'hui, écrits après la construction de la fenêtre.
    static void donnees_nouvelles()
    {
        // Meant to alter each value of etat_pages_reelles once its page reloads: the depot feeds
        // the two depot choices, the article its lists, and the entry the stock and movement rows.
        // A stock of 1 against a threshold of 10 also puts the article among those to buy again.
        const qint64 d = depot::creer_depot(QStringLiteral("Annexe"));
        const qint64 a = article_sql(QStringLiteral("Clou"));
        tests::ecrire(app::base_donnees::connexion(), "INSERT INTO listes (categorie, valeur) VALUES (?, ?)",
                      {app::config::CATEGORIE_ARTICLE, QStringLiteral("Clou")});
        tests::ecrire(conn(), "UPDATE articles SET seuil_reappro = 10 WHERE id = ?", {a});
        conn().valider();
        depot::creer_mouvement(a, d, QStringLiteral("Entrée"), 1, QDate::currentDate().toString(Qt::ISODate));
    }

    // Entrées de chaque menu de la barre : « - » pour un séparateur
    static QList<QStringList> menus(const QMainWindow &f)
    {
        // The first item of each inner list is the menu's own title, mnemonic included, for
        // example "&Fichier", followed by its entries from top to bottom.
        QList<QStringList> sortie;
        for (QAction *a : f.menuBar()->actions()) {
            QStringList entrees{a->text()};
            for (QAction *e : a->menu()->actions())
                entrees << (e->isSeparator() ? QStringLiteral("-") : e->text());
            sortie << entrees;
        }
        return sortie;
    }
    static QAction *action(const QMainWindow &f, const QString &texte)
    {
        // Searches the whole tree of the window for an exact text, so the ellipsis counts. Gives
        // nullptr when nothing matches; callers that use the result directly rely on the label
        // being right.
        for (QAction *a : f.findChildren<QAction *>())
            if (a->text() == texte)
                return a;
        return nullptr;
    }
    static QList<bool> onglets_visibles(const fp::FenetrePrincipale &f)
    {
        QList<bool> v;
        for (int i = 0; i < f.onglets->count(); ++i)
            v << f.onglets->isTabVisible(i);
        return v;
    }
    // The buttons that write data, across four pages. A new writing button has to be added here to
    // be covered by the read-only test.
    static QList<QWidget *> controles_ecriture(const fp::FenetrePrincipale &f)
    {
        return {f.onglet_mouvements->bouton_enregistrer,   f.onglet_mouvements->bouton_modifier,
                f.onglet_mouvements->bouton_supprimer,     f.onglet_fournisseurs->bouton_achat,
                f.onglet_fournisseurs->bouton_ajouter_fournisseur, f.onglet_fournisseurs->modifier,
                f.onglet_fournisseurs->supprimer,          f.onglet_comptage->bouton_enregistrer,
                f.onglet_transferts->bouton_enregistrer,   f.onglet_transferts->bouton_supprimer};
    }
};

// These texts must match the menu labels to the letter, since they are both compared with the
// disabled actions and used to look actions up.
const QStringList MENUS_ECRITURE{"Importer un stock initial…", "Restaurer une sauvegarde…", "Gérer les dépôts…",
                                 "Gérer les articles…", "Renommer / fusionner un article…"};

// Pins the window title, the starting size and the link between each page member and its tab
// position, which the other tests take for granted.
TEST_F(Construite, TitreTailleEtPagesDansLOrdre)
{
    fp::FenetrePrincipale f;
    EXPECT_EQ(f.windowTitle(), "TavuGestion — TavuStock 1.28.1");
    EXPECT_EQ(f.size(), QSize(1300, 800));
    EXPECT_TRUE(f.onglets->documentMode());
    QStringList textes;
    for (int i = 0; i < f.onglets->count(); ++i)
        textes << f.onglets->tabText(i);
    EXPECT_EQ(textes, (QStringList{"Stock", "Mouvements", "Réapprovisionnement", "Inventaire", "Comptage",
                                   "Fournisseurs", "Transferts", "Historique article", "Articles"}));
    const QList<QWidget *> pages{f.onglet_stock,       f.onglet_mouvements,   f.onglet_reappro,
                                 f.onglet_inventaire,  f.onglet_comptage,     f.onglet_fournisseurs,
                                 f.onglet_transferts,  f.onglet_historique,   f.onglet_articles};
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(f.onglets->indexOf(pages[i]), i);
    // Le choix de l'année au pied, au-dessus du retour ; la pastille dans l'en-tête
    EXPECT_EQ(f.navigation->disposition_pied->indexOf(f.selecteur_annee), 0);
    EXPECT_EQ(f.navigation->zone_droite_entete->indexOf(f.pastille_annee), 0);
}

// Building the window must not reload the pages a second time after they loaded themselves. The
// visible case goes first because connecter leaves its session active, and the first turn expects
// none.
TEST_F(Construite, AucunRafraichissementDePageALaConstruction)
{
    // Même quand les droits cachent la page courante (Stock) et en changent
    for (const bool sans_stock : {false, true}) {
        SCOPED_TRACE(sans_stock ? "page Stock cachée" : "tout visible");
        if (sans_stock)
            connecter("employe", {"tavustock", "mouvements"});
        copie_due();
        fp::FenetrePrincipale f;
        EXPECT_EQ(f.alerte_copie->text(), "⚠ Aucune copie sur clé   ");  // le rappel calculé à la construction
        marquer(f);  // les pages réelles se sont chargées seules
        // Eight empty lists, one per rank of appels_pages: no call noted since construction.
        EXPECT_EQ(appels_pages(f), QList<QStringList>(8));
        // Lets the 0 ms timers set during construction fire; these first ticks must not reload a
        // page either.
        QCoreApplication::processEvents();
        EXPECT_EQ(appels_pages(f), QList<QStringList>(8));
        // Le tick à 0 ms : avec une session, le poste principal a lu son compteur.
        EXPECT_EQ(f._receptions_vues.has_value(), sans_stock);
        // Le changement de page branché : il rafraîchit désormais.
        f.onglets->setCurrentIndex(fp::ONGLET_COMPTAGE);
        EXPECT_EQ(vu_comptage(f.onglet_comptage), (QStringList{"recharger_listes"}));
    }
}

TEST_F(Construite, BarreDEtatEtServicesInstalles)
{
    fp::FenetrePrincipale f;
    EXPECT_EQ(f.statusBar()->currentMessage(), "Prêt");
    EXPECT_EQ(f.statusBar()->toolTip(), "Base de données : " + tavustock::config::FICHIER_BASE());
    EXPECT_TRUE(f.statusBar()->toolTip().endsWith("tavustock.db"));
    ASSERT_NE(f.alerte_copie, nullptr);
    // No copy on a key is configured in this test, so the reminder has nothing to say, unlike in
    // the tests that call copie_due.
    EXPECT_EQ(f.alerte_copie->text(), "");
    EXPECT_TRUE(f.statusBar()->isAncestorOf(f.alerte_copie));
    EXPECT_NE(f.barre_maj, nullptr);
    // This timer and the next one are looked up by object name because the window offers no member
    // for them; renaming them breaks this lookup.
    auto *copie = f.findChild<QTimer *>("_minuterie_copie_cle");
    ASSERT_NE(copie, nullptr);
    EXPECT_TRUE(copie->isActive());
    EXPECT_NE(f.findChild<QTimer *>("_minuterie_resultat_cle"), nullptr);
    EXPECT_NE(app::ui::fenetre_menu::_intercepteur_menus(&f), nullptr);
    EXPECT_NE(f.findChild<QLabel *>("_etat_reseau"), nullptr);
    // Still false right after construction: the check of the articles waits for the first tick,
    // which needs the event loop.
    EXPECT_FALSE(*f._verification_articles_faite);
}

TEST_F(Construite, BarreDeMiseAJourDansLaBarreDEtat)
{
    fp::FenetrePrincipale f;
    auto* barre = qobject_cast<app::ui::maj_barre::BarreMiseAJour*>(f.barre_maj);
    ASSERT_NE(barre, nullptr);
    EXPECT_EQ(barre->parentWidget(), f.statusBar());
    // isHidden and not !isVisible: the window itself is not shown here, so isVisible would be
    // false even for a bar ready to appear.
    EXPECT_TRUE(barre->isHidden());
}

TEST_F(Construite, MinuteriesEnfantsDeLaFenetre)
{
    fp::FenetrePrincipale f;
    struct Cas {
        QTimer *minuterie;
        int intervalle;
    };
    // No synchronisation thread or worker exists until a pass starts.
    EXPECT_TRUE(f._thread_sync.isNull());
    EXPECT_TRUE(f._worker_sync.isNull());
    // Spends the first ticks now, without a session, so that the result seen in the loop comes
    // from the timers started there.
    QCoreApplication::processEvents();  // les coups à 0 ms
    for (const Cas &c : {Cas{f._timer_sync, 15000}, Cas{f._timer_articles, 60000}}) {
        // Avec une session, le premier tick du principal demande l'harmonisation.
        if (c.minuterie == f._timer_sync)
            connecter("admin");
        ASSERT_NE(c.minuterie, nullptr);
        EXPECT_EQ(c.minuterie->parent(), &f);
        EXPECT_EQ(c.minuterie->interval(), c.intervalle);
        EXPECT_TRUE(c.minuterie->isActive());
        EXPECT_FALSE(c.minuterie->isSingleShot());
        // Puts the flag back for each timer; otherwise the harmonisation made earlier would
        // satisfy the wait at once.
        f._verification_articles_faite = false;
        // start(1) also replaces the interval, so 15000 and 60000 have to be checked before this
        // line. It lets the real connected slot run without waiting for seconds.
        c.minuterie->start(1);
        QTRY_VERIFY(*f._verification_articles_faite);  // l'harmonisation dépense le contrôle
        // At 1 ms the timer would keep firing during the next turn and could set the flag in place
        // of the timer under test.
        c.minuterie->stop();
    }
}

TEST_F(Construite, HarmonisationEtCreationDesFichesSeulementSansSession)
{
    // Un poste secondaire : son premier tick lance une passe, sans rien harmoniser.
    app::depot::definir_mode_poste(QStringLiteral("secondaire"));
    for (const bool session : {true, false}) {
        SCOPED_TRACE(session ? "avec session" : "sans session");
        if (session)
            connecter("admin");
        else
            serveur_reseau::definir_session_active(nullptr);
        // A process-wide flag: cleared before each construction so that a true value left by an
        // earlier window is not mistaken for this one's.
        articles_communs::_creation_fiches_autorisee = false;
        fp::FenetrePrincipale f;
        EXPECT_EQ(articles_communs::_creation_fiches_autorisee, !session);
        EXPECT_FALSE(*f._verification_articles_faite);
        // Fires the first tick. On a secondary station with a session it leaves the check
        // untouched; without a session the articles are harmonised and the check is used up.
        QCoreApplication::processEvents();
        // Le contrôle des articles n'est dépensé que par une harmonisation.
        EXPECT_EQ(*f._verification_articles_faite, !session);
    }
}

TEST_F(Construite, F11BasculeLePleinEcran)
{
    fp::FenetrePrincipale f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    // Key events reach the shortcuts of an active window, so the test waits for activation instead
    // of assuming it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(&f, Qt::Key_F11);
    EXPECT_TRUE(f.isFullScreen());
    QTest::keyClick(&f, Qt::Key_F11);
    EXPECT_FALSE(f.isFullScreen());
}

// Calls the page-change slot on freshly built windows and checks both directions: what should move
// does, and what belongs to the other pages stays as it was.
TEST_F(Construite, ChangementDePageNeRechargeQueCettePage)
{
    // Page par page : ce qui bouge des quatre pages écrites (leurs valeurs
    // d'état, dans l'ordre d'etat_pages_reelles) et les appels des autres.
    struct Cas {
        int index;
        QList<int> changent;  // rangs d'etat_pages_reelles qui bougent
        int page_provisoire;  // -1 : aucune
        QStringList appels;
    };
    // For example, Mouvements moves ranks 2 and 3 only, while Comptage moves no rank but notes one
    // call at rank 4. Index 42 matches no page: nothing reloads, yet the copy reminder is still
    // recomputed.
    const QList<Cas> cas{
        {fp::ONGLET_STOCK, {0}, -1, {}},  // le tableau, pas le choix des dépôts
        {fp::ONGLET_MOUVEMENTS, {2, 3}, -1, {}},
        {fp::ONGLET_REAPPRO, {4}, -1, {}},
        {fp::ONGLET_INVENTAIRE, {}, 3, {"actualiser_complet"}},
        {fp::ONGLET_COMPTAGE, {}, 4, {"recharger_listes"}},
        {fp::ONGLET_FOURNISSEURS, {}, 5, {"rafraichir"}},
        {fp::ONGLET_TRANSFERTS, {5}, -1, {}},
        {fp::ONGLET_HISTORIQUE, {}, 7, {"recharger_listes", "rafraichir"}},
        {fp::ONGLET_ARTICLES, {6}, -1, {}},
        {42, {}, -1, {}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.index);
        // Each turn starts from empty tables; otherwise the "Annexe" and "Clou" of the previous
        // turn would already be on screen. Movements and stock go before the articles and depots
        // they refer to.
        tests::ecrire(conn(), "DELETE FROM mouvements");
        tests::ecrire(conn(), "DELETE FROM stock");
        tests::ecrire(conn(), "DELETE FROM articles");
        tests::ecrire(conn(), "DELETE FROM depots");
        conn().valider();
        tests::ecrire(app::base_donnees::connexion(), "DELETE FROM listes");
        fp::FenetrePrincipale f;
        oublier_appels(f);
        // The order matters: the state is read after the window loaded the empty tables and before
        // the new rows are written, so a difference can only come from a reload.
        const QList<int> avant = etat_pages_reelles(f);
        donnees_nouvelles();
        // The slot is called directly, without moving the current tab; this is also what makes it
        // possible to pass 42.
        f._onglet_change(c.index);
        const QList<int> apres = etat_pages_reelles(f);
        for (int r = 0; r < avant.size(); ++r)
            EXPECT_EQ(apres[r] != avant[r], c.changent.contains(r)) << "valeur d'état " << r;
        QList<QStringList> attendu(8);
        if (c.page_provisoire >= 0)
            attendu[c.page_provisoire] = c.appels;
        EXPECT_EQ(appels_pages(f), attendu);
        EXPECT_TRUE(copie_recalculee(f));
    }
}

TEST_F(Construite, ToutRafraichirSaufLaPageArticles)
{
    fp::FenetrePrincipale f;
    connecter("lecture_seule", {"tavustock"});  // des pages cachées se rechargent aussi
    oublier_appels(f);
    const QList<int> avant = etat_pages_reelles(f);
    donnees_nouvelles();
    // One call must reach every page but Articles: ranks 0 to 5 change, rank 6 keeps its old row
    // count even though a new article was written.
    f.tout_rafraichir();
    const QList<int> apres = etat_pages_reelles(f);
    for (int r = 0; r < avant.size(); ++r)  // les Articles, au prochain affichage
        EXPECT_EQ(apres[r] != avant[r], r != 6) << "valeur d'état " << r;
    EXPECT_EQ(appels_pages(f), (QList<QStringList>{{},
                                                   {},
                                                   {},
                                                   {"actualiser_complet"},
                                                   {"recharger_listes"},
                                                   {"rafraichir"},
                                                   {},
                                                   {"recharger_listes", "rafraichir"}}));
    EXPECT_TRUE(copie_recalculee(f));
}

// A change of year must first give the pages their new period and then reload them; in the other
// order they would show the rows of the previous year.
TEST_F(Construite, ChangementDAnneePuisToutRafraichir)
{
    fp::FenetrePrincipale f;
    oublier_appels(f);
    const QString avant = f.pastille_annee->text();
    // The year is changed without going through the selector, so the slot is called by hand on the
    // next line; the selector's signal is tried at the end.
    app::annee::definir(QStringLiteral("2024"));
    f._annee_changee();
    EXPECT_NE(f.pastille_annee->text(), avant);
    EXPECT_TRUE(f.pastille_annee->text().contains("2024"));
    EXPECT_EQ(vu_historique(f.onglet_historique), (QStringList{"periode_annee", "recharger_listes", "rafraichir"}));
    // appliquer_annee rafraîchit, puis la fenêtre rafraîchit chaque page.
    EXPECT_EQ(appels_fournisseurs(f), (QStringList{"rafraichir", "rafraichir"}));
    EXPECT_EQ(f.onglet_fournisseurs->date_debut->valeur_iso(), "2024-01-01");
    EXPECT_EQ(vu_inventaire(f.onglet_inventaire), (QStringList{"actualiser_complet"}));
    // Le choix de l'année passe par le même chemin.
    oublier_appels(f);
    // Emits the selector's own signal to prove it is connected to the same handling. value(0)
    // yields an empty string on an empty list, so a lost connection fails the comparison without a
    // crash.
    emit f.selecteur_annee->change();
    EXPECT_EQ(vu_historique(f.onglet_historique).value(0), "periode_annee");
}

// The visible pages follow the role and the modules. Without a session or as admin everything
// shows; for others "tavustock" is required first, which is why "mouvements" and "stock" without
// it open nothing.
TEST_F(Construite, PagesSelonLesDroits)
{
    struct Cas {
        const char *nom;
        std::optional<QString> role;  // rien : pas de session
        QStringList modules;
        QList<bool> visibles;
    };
    const QList<bool> toutes(9, true);
    const QList<bool> aucune(9, false);
    // The booleans follow the tab indexes. "mouvements" opens tabs 1 and 6, Mouvements and
    // Transferts; adding "stock" opens 0 and 7, Stock and Historique article.
    const QList<Cas> cas{
        {"sans session", std::nullopt, {}, toutes},
        {"administrateur sans droits", QStringLiteral("admin"), {}, toutes},
        {"page sans le module", QStringLiteral("employe"), {"mouvements", "stock"}, aucune},
        {"mouvements", QStringLiteral("employe"), {"tavustock", "mouvements"},
         {false, true, false, false, false, false, true, false, false}},
        {"mouvements et stock", QStringLiteral("lecture_seule"), {"tavustock", "mouvements", "stock"},
         {true, true, false, false, false, false, true, true, false}},
        {"le reste", QStringLiteral("employe"),
         {"tavustock", "reapprovisionnement", "inventaire", "comptage", "fournisseurs", "articles"},
         {false, false, true, true, true, true, false, false, true}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.role)
            connecter(*c.role, c.modules);
        else
            serveur_reseau::definir_session_active(nullptr);
        fp::FenetrePrincipale f;
        // Needed for the buttons: isVisible is false for a child of a window that is not shown,
        // whatever the rights.
        f.show();
        EXPECT_EQ(onglets_visibles(f), c.visibles);
        EXPECT_EQ(f.onglets->count(), 9);  // cachées, jamais retirées
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(f.navigation->boutons[i]->isVisible(), c.visibles[i]) << i;
    }

    // Une section disparaît avec sa dernière page visible.
    connecter("employe", {"tavustock", "mouvements"});
    fp::FenetrePrincipale f;
    f.show();
    QStringList sections;
    // With "mouvements" alone, the visible pages are Mouvements and Transferts, both in the Stock
    // section, so the titles of the two other sections must be hidden.
    for (const auto &section : f.navigation->_sections)
        if (section.first->isVisible())
            sections << section.first->text();
    EXPECT_EQ(sections, (QStringList{"STOCK"}));
}

// Only "lecture_seule" locks the writing controls; "employe" and "admin", with the same modules,
// keep them enabled. The admin turn also guards against a lock applied to everyone.
TEST_F(Construite, VerrouDeLectureSeule)
{
    for (const char *role : {"lecture_seule", "employe", "admin"}) {
        SCOPED_TRACE(role);
        connecter(role, {"tavustock", "stock", "mouvements", "inventaire", "comptage", "fournisseurs", "articles"});
        fp::FenetrePrincipale f;
        f.show();
        const bool verrou = QString(role) == "lecture_seule";
        for (QWidget *w : controles_ecriture(f)) {
            EXPECT_EQ(w->isEnabled(), !verrou) << w->metaObject()->className();
            EXPECT_FALSE(w->isHidden());  // grisé, jamais caché
            EXPECT_TRUE(w->toolTip().isEmpty());
        }
        // One equality covers both cases: the inventory table refuses editing under the lock, and
        // must accept some way of editing without it.
        EXPECT_EQ(f.onglet_inventaire->tableau->editTriggers() == QAbstractItemView::NoEditTriggers, verrou);
        QStringList desactivees;
        // Goes through the actions of the whole window, not just the five expected ones, so an
        // entry disabled by mistake is found as well.
        for (QAction *a : f.findChildren<QAction *>())
            if (!a->isEnabled())
                desactivees << a->text();
        // Both lists are sorted because the order in which findChildren returns the actions is not
        // what is being tested.
        desactivees.sort();
        QStringList attendu = verrou ? MENUS_ECRITURE : QStringList{};
        attendu.sort();
        EXPECT_EQ(desactivees, attendu);
        for (const QString &texte : MENUS_ECRITURE) {
            ASSERT_NE(action(f, texte), nullptr) << texte.toStdString();
            EXPECT_TRUE(action(f, texte)->isVisible());
        }
    }
}

// Compares the full menus, separators included, for each kind of session. Session entries are
// inserted in the Outils menu, between its last separators.
TEST_F(Construite, MenusSelonLaSession)
{
    const QStringList fichier{"&Fichier",
                              "Sauvegarder la base",
                              "Sauvegarder vers…",
                              "Copier maintenant sur la clé USB",
                              "Copier maintenant sur Google Drive",
                              "-",
                              "Exporter le tableau vers Excel…",
                              "-",
                              "Importer un stock initial…",
                              "Restaurer une sauvegarde…",
                              "-",
                              "Retour à l'accueil",
                              "Quitter"};
    // Ends with a separator after which the session entries are added, then another separator and
    // "Paramètres…". Without a session the two separators therefore follow each other in the list
    // of actions.
    const QStringList outils_debut{"&Outils",
                                   "Gérer les dépôts…",
                                   "Gérer les articles…",
                                   "Imprimer des étiquettes code-barres…",
                                   "Renommer / fusionner un article…",
                                   "Articles de la liste absents du stock…",
                                   "Modifier l'adresse du poste…",
                                   "-",
                                   "Bilan des pertes (Casse/Perte)…",
                                   "-"};
    const QStringList aide{"&Aide", "Guide de TavuGestion…", "-", "Contact et assistance…", "-", "À propos"};
    const QString bulle = "Listes, affichage et sauvegarde (le reste : administrateur).";
    struct Cas {
        const char *nom;
        std::optional<QString> role;
        QStringList session;
        QString bulle_parametres;
    };
    const QList<Cas> cas{
        {"administrateur", QStringLiteral("admin"),
         {"Synchroniser maintenant…", "Gestion des comptes…", "Postes connectés…"}, ""},
        {"employé", QStringLiteral("employe"), {"Synchroniser maintenant…"}, bulle},
        {"lecture seule", QStringLiteral("lecture_seule"), {"Synchroniser maintenant…"}, bulle},
        {"sans session", std::nullopt, {}, ""},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.role)
            connecter(*c.role);
        else
            serveur_reseau::definir_session_active(nullptr);
        fp::FenetrePrincipale f;
        EXPECT_EQ(menus(f), (QList<QStringList>{fichier, outils_debut + c.session + QStringList{"-", "Paramètres…"},
                                                 aide}));
        // Compares two booleans, since QAction::toolTip falls back on the action's text when none
        // is set: the empty string in the table means "not this bubble", not an empty tooltip.
        EXPECT_EQ(action(f, "Paramètres…")->toolTip() == bulle, c.bulle_parametres == bulle);
        for (const QString &texte : c.session)
            EXPECT_FALSE(action(f, texte)->toolTip().contains("administrateur"));
        // Toutes enfants de la fenêtre ; un seul raccourci par entrée qui en a un
        QStringList raccourcis;
        // Keeps the actions whose direct parent is the window, and leaves out those that inner
        // widgets create for themselves.
        for (QAction *a : f.findChildren<QAction *>())
            if (a->parent() == &f && !a->shortcut().isEmpty())
                raccourcis << a->text() + " " + a->shortcut().toString();
        raccourcis.sort();
        EXPECT_EQ(raccourcis, (QStringList{"Exporter le tableau vers Excel… Ctrl+E", "Guide de TavuGestion… F1",
                                           "Retour à l'accueil Ctrl+R", "Sauvegarder la base Ctrl+S"}));
        EXPECT_TRUE(action(f, "Quitter")->shortcut().isEmpty());
    }
}

// Sends the real keys to the window to prove that the shortcuts work while no menu is open. Each
// dialog takes the focus, hence the repeated activation before the next key.
TEST_F(Construite, RaccourcisSansOuvrirDeMenu)
{
    fp::FenetrePrincipale f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QSignalSpy guide(action(f, "Guide de TavuGestion…"), &QAction::triggered);
    // Armed before the key is pressed: the guide is modal, so keyClick returns only after it is
    // closed, and code placed after it would come too late.
    tests::quand_modal<app::ui::guide::DialogueGuide>([](auto *d) { d->reject(); });
    QTest::keyClick(&f, Qt::Key_F1);
    EXPECT_EQ(guide.count(), 1);
    f.activateWindow();  // le guide fermé rend la main à la fenêtre
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Ctrl+S sauvegarde tout de suite : la sauvegarde est annoncée.
    const tests::BoiteLue sauvegarde = tests::lire_et_fermer([&] { QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier); });
    EXPECT_EQ(sauvegarde.nombre, 1);
    EXPECT_EQ(sauvegarde.titre, "Sauvegarde effectuée");
    EXPECT_TRUE(f.statusBar()->currentMessage().startsWith("Sauvegarde créée : "));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Ctrl+E exporte la page montrée : dialogue d'enregistrement ou « rien à
    // exporter », sur la fenêtre.
    QString titre_export;
    QWidget *parent_export = nullptr;
    {
        // Accepts whichever modal widget appears, since the export may open one of two. Its title
        // and parent are noted before close(), and the block limits the responder to this one key.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            titre_export = w->windowTitle();
            parent_export = w->parentWidget();
            w->close();
        });
        QTest::keyClick(&f, Qt::Key_E, Qt::ControlModifier);
    }
    EXPECT_EQ(titre_export, "Exporter vers Excel");
    EXPECT_EQ(parent_export, &f);
    f.activateWindow();  // la boîte fermée rend la main à la fenêtre
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QSignalSpy masquee(&f, &fenetres_gardees::FenetreGardee::masquee);
    // Makes Ctrl+R hide the window, as the home button does, so that masquee is emitted and can be
    // counted.
    f._garder_en_memoire = true;
    QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(masquee.count(), 1);
    EXPECT_FALSE(f.isVisible());
}

// Both dialogs must have the window as parent. The guide must also open on the TavuStock topic and
// leave the pages as they are.
TEST_F(Construite, EtiquettesEtGuideOuvertsSurLaFenetre)
{
    fp::FenetrePrincipale f;
    QWidget *parent_etiquettes = nullptr;
    tests::quand_modal<tavustock::ui::dialogue_etiquettes::DialogueEtiquettes>([&](auto *d) {
        parent_etiquettes = d->parentWidget();
        d->reject();
    });
    action(f, "Imprimer des étiquettes code-barres…")->trigger();
    EXPECT_EQ(parent_etiquettes, &f);
    // Placed after the label dialog, so that the final check of the calls concerns the guide
    // alone.
    oublier_appels(f);

    QWidget *parent_guide = nullptr;
    QString rubrique;
    tests::quand_modal<app::ui::guide::DialogueGuide>([&](auto *d) {
        parent_guide = d->parentWidget();
        // Without a selected topic the text stays empty, and the check below fails with a message
        // instead of dereferencing a null item.
        rubrique = d->liste()->currentItem() ? d->liste()->currentItem()->text() : QString();
        d->reject();
    });
    f.ouvrir_guide();
    EXPECT_EQ(parent_guide, &f);
    EXPECT_TRUE(rubrique.startsWith("TavuStock")) << rubrique.toStdString();
    EXPECT_EQ(appels_pages(f), QList<QStringList>(8));  // rien rafraîchi
}

// The pages reload after the depots dialog whatever its result, so closing it with Escape must
// have the same effect as the close button.
TEST_F(Construite, DepotsPuisToutRafraichirMemeAprèsEchap)
{
    fp::FenetrePrincipale f;
    for (const bool echap : {true, false}) {
        // Repeated in each turn; otherwise the reload seen after the first closing would also
        // count for the second.
        oublier_appels(f);
        tests::quand_modal<tavustock::ui::dialogues::DialogueDepots>([&](auto *d) {
            EXPECT_EQ(d->parentWidget(), &f);
            echap ? d->reject() : d->bouton_fermer->click();
        });
        action(f, "Gérer les dépôts…")->trigger();
        // The inventory page serves as witness: "actualiser_complet" is the call that
        // tout_rafraichir leaves on it.
        EXPECT_EQ(vu_inventaire(f.onglet_inventaire), (QStringList{"actualiser_complet"}));
    }
}

TEST_F(Construite, CapturesAdministrateurEtLectureSeule)
{
    depot::creer_depot(QStringLiteral("Magasin"));
    const qint64 a = article_sql(QStringLiteral("Câble 2,5 mm²"));
    // The entry of 120 is dated today and written before the windows are built, so the pages load
    // it by themselves and the captures show real rows.
    depot::creer_mouvement(a, depot::depot_par_nom("Magasin")->valeur("id").toLongLong(), QStringLiteral("Entrée"),
                           120, QDate::currentDate().toString(Qt::ISODate));
    for (const char *role : {"admin", "lecture_seule"}) {
        connecter(role, {"tavustock", "stock", "mouvements"});
        fp::FenetrePrincipale f;
        f.onglets->setCurrentIndex(fp::ONGLET_MOUVEMENTS);
        // The role ends the file name, for example fenetre_stock_admin.png, so the two captures do
        // not overwrite each other.
        EXPECT_FALSE(capturer(f, QStringLiteral("fenetre_stock_") + role).isNull());
    }
}

}  // namespace

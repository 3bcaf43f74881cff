// Fenêtre de TavuStock : contrôle des articles partagés, rappel des copies et
// commandes des menus.
#include "tavustock/ui/fenetre_principale.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/dialogue_renommer_article.h"
#include "app/ui/dialogues.h"
#include "app/ui/onglet_articles.h"
#include "app/ui/sauvegarde_ui.h"
#include "articles_communs.h"
#include "dialogue_choix_poste.h"
#include "dialogue_comptes.h"
#include "ecran_mouvements_test.h"
#include "serveur_reseau.h"
#include "serveur_reseau_test.h"
#include "sauvegarde_commune.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/guichet.h"
#include "support/modaux.h"
#include "support/principal_test.h"
#include "tavustock/config.h"
#include "tavustock/ui/dialogue_articles_sans_stock.h"
#include "tavustock/ui/dialogue_etat_pertes.h"
#include "tavustock/ui/dialogue_import_stock.h"
#include "tavustock/ui/onglet_mouvements.h"
#include "tavustock/ui/onglet_stock.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace fp = tavustock::ui::fenetre_principale;
namespace se = app::sauvegarde_externe;
namespace sdr = app::sauvegarde_drive;
using namespace tests::stock;
using tavustock::ui::dialogue_articles_sans_stock::DialogueArticlesSansStock;

namespace {

// Starts with a space because the tests put the count straight in front of it: "2" + MIS_EN_STOCK
// gives "2 article(s) mis en stock…", and an empty result list gives "0 article(s)…".
const QString MIS_EN_STOCK = " article(s) mis en stock à 0 — saisissez les quantités dans Comptage, Mouvements ou Achats.";

// The helpers are static and most of them change state that outlives a window: the active session,
// the two databases, the settings files of the copies. A test that runs several cases must
// therefore put that state back itself between cases; TearDown only covers the hooks it names.
class Commandes : public EcranStock {
protected:
    void TearDown() override
    {
        // These hooks are set through free functions and would stay in force for the next test.
        // The file chooser matters most: one test installs a lambda that captures a local string
        // by reference, and that string is gone once the test body has returned.
        app::ui::sauvegarde_ui::_definir_choix_fichiers(nullptr, nullptr);
        se::_definir_racines_de_test(std::nullopt);
        articles_communs::activer_automatique(false);
        EcranStock::TearDown();
    }

    // Sets the active session from a role and a list of modules. Call it before fenetre() when the
    // construction must see the rights, or after it when only the next command should. Passing
    // nullptr to definir_session_active undoes it, which the tests use as the administrator case.
    static void connecter(const QString &role, const QStringList &modules = {})
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()), QStringLiteral("jeton"),
            QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")},
                        {QStringLiteral("role"), role},
                        {QStringLiteral("acces_modules"), QJsonArray::fromStringList(modules)}},
            true));
    }

    // Fenêtre construite, ses coups à 0 ms passés, le contrôle des articles
    // remis en attente.
    static std::unique_ptr<fp::FenetrePrincipale> fenetre()
    {
        // The construction reads the databases and the session as they are now, so whatever it
        // must see has to be written before this call. Rows written afterwards stay unseen until a
        // page reloads, and the refresh tests are built on that.
        auto f = std::make_unique<fp::FenetrePrincipale>();
        // Les coups à 0 ms en programment d'autres (harmonisation du poste principal).
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Un dialogue ouvert par la première harmonisation est refermé.
        if (f->_dialogue_articles_sans_stock)
            f->_dialogue_articles_sans_stock->reject();
        // A rejected dialog may still exist until its deferred deletion runs, so the pointer is
        // emptied by hand. Otherwise a later isNull() check could be answered by this old dialog
        // instead of the one under test.
        f->_dialogue_articles_sans_stock.clear();
        // The tests dereference this flag, so it has to hold a value. False means that the
        // automatic check is still to be done, and the next call of _verifier_articles_auto() may
        // spend it.
        f->_verification_articles_faite = false;
        return f;
    }

    // Writes to the client database, which is a different connection from the conn() on which the
    // stock tables are cleared. Emptying articles therefore leaves this list alone, and tests that
    // need it empty delete from listes separately.
    static void lister(const QString &valeur)
    {
        tests::ecrire(app::base_donnees::connexion(), "INSERT OR IGNORE INTO listes (categorie, valeur) VALUES (?, ?)",
                                                {app::config::CATEGORIE_ARTICLE, valeur});
        app::base_donnees::connexion().valider();
    }

    // Lignes du Stock, articles proposés aux Mouvements, dépôts du filtre du Stock.
    static QList<int> etat_pages(const fp::FenetrePrincipale &f)
    {
        // Only counts are compared, so a reload that leaves the number of rows unchanged would go
        // unnoticed. Positions matter to the callers: 0 and 1 are read by the tick test, 2 by
        // tout_rafraichi.
        return {f.onglet_stock->tableau->rowCount(), f.onglet_mouvements->article->count(),
                f.onglet_stock->filtre_depot->count()};
    }
    // Un dépôt et un article en stock, écrits après la construction.
    static void donnees_nouvelles()
    {
        // Adds one depot, one article and one entry of quantity 1, so each of the three counts in
        // etat_pages can differ once its widget reloads. The writes bypass the window, hence an
        // unchanged count means that the widget was not reloaded. Take etat_pages before calling
        // this.
        const qint64 d = depot::creer_depot(QStringLiteral("Annexe"));
        const qint64 a = article_sql(QStringLiteral("Clou"));
        depot::creer_mouvement(a, d, QStringLiteral("Entrée"), 1, QDate::currentDate().toString(Qt::ISODate));
    }
    // Vrai quand tout_rafraichir a eu lieu depuis donnees_nouvelles (seul lui
    // recharge le filtre des dépôts du Stock).
    static bool tout_rafraichi(const fp::FenetrePrincipale &f, const QList<int> &avant)
    {
        // Compares the depot filter alone, because a reload limited to Stock and Mouvements also
        // moves the other two counts. The result means something only if avant was read before
        // donnees_nouvelles().
        return etat_pages(f)[2] != avant[2];
    }

    static QString dossier_cle() { return tests::racine_temporaire() + QStringLiteral("/CLE"); }
    static QString dossier_drive() { return tests::racine_temporaire() + QStringLiteral("/Mon Drive"); }
    // The time is fixed at noon so that the distance in days does not depend on the hour at which
    // the test runs. With 0 it gives noon of the current day.
    static QDateTime il_y_a(int jours) { return QDateTime(QDate::currentDate().addDays(-jours), QTime(12, 0)); }
    // Copie sur clé : non configurée (rien), ou configurée sur un dossier
    // présent, faite il y a `jours` jours (rien : jamais). Due à partir de 7 jours.
    static void poser_cle(std::optional<std::optional<int>> copie)
    {
        // The nested optional has three states. std::nullopt stops after this removal,
        // std::optional<int>() configures the folder without a copy date, and
        // std::optional<int>(9) also notes a copy nine days old. Removing the file first keeps the
        // date of a previous case from leaking into this one.
        QFile::remove(se::_fichier_reglages());
        if (!copie)
            return;
        // The folder given to configurer() lies under this root, so the root is declared first. It
        // stays declared until TearDown, even if a later call goes back to the unconfigured state.
        se::_definir_racines_de_test(QStringList{tests::racine_temporaire()});
        se::configurer(dossier_cle());
        if (*copie)
            se::_noter_copie(il_y_a(**copie), dossier_cle());
    }
    // Copie Google Drive, de même ; en retard au-delà d'un jour.
    static void poser_drive(std::optional<std::optional<int>> copie)
    {
        // Same three states as poser_cle, with a shorter limit: a copy from today raises nothing,
        // while one from three days ago is reported as "3 j".
        QFile::remove(sdr::_fichier_reglages());
        if (!copie)
            return;
        sdr::definir(true, dossier_drive());
        if (*copie)
            sdr::_noter_copie(il_y_a(**copie));
    }
};

// --- Tick d'harmonisation ---

TEST_F(Commandes, TickNeRechargeStockEtMouvementsQueSiQuelqueChoseAChange)
{
    struct Cas {
        const char *nom;
        bool harmonisation;    // mode automatique du catalogue
        bool orphelin;         // une sortie liée sans son opération
        // Expected reload of the Stock table and of the article choice in Mouvements. The depot
        // filter is expected to stay as it was in each case, which tells this partial reload from
        // tout_rafraichir.
        bool recharge;
    };
    const QList<Cas> cas{
        {"rien n'a changé", false, false, false},
        {"réconciliation seule, harmonisation absente", false, true, true},
        {"article de stock ajouté à la liste", true, false, true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Movements and stock go before articles and depots, since movements refer to both by id.
        // The window is built after the clean-up, so its counts start from empty tables.
        tests::ecrire(conn(), "DELETE FROM mouvements");
        tests::ecrire(conn(), "DELETE FROM stock");
        tests::ecrire(conn(), "DELETE FROM articles");
        tests::ecrire(conn(), "DELETE FROM depots");
        conn().valider();
        tests::ecrire(app::base_donnees::connexion(), "DELETE FROM listes");
        app::base_donnees::connexion().valider();
        auto f = fenetre();
        // Switched on only after the window is built and its first events have run, so that it
        // bears on the tick called by hand below and not on the start-up one.
        articles_communs::activer_automatique(c.harmonisation);
        if (c.harmonisation) {
            // La liste connaît déjà « Clou » : seul le nouvel article change quelque chose.
            lister(QStringLiteral("Clou"));
        }
        const QList<int> avant = etat_pages(*f);
        donnees_nouvelles();
        if (c.harmonisation)
            article_sql(QStringLiteral("Vis"));
        if (c.orphelin) {
            const qint64 a = depot::article_par_nom(QStringLiteral("Clou"))->valeur("id").toLongLong();
            const qint64 d = depot::depot_par_nom(QStringLiteral("Annexe"))->valeur("id").toLongLong();
            // Creates an outgoing movement of 4 tied to an operation reference that has no
            // operation behind it. The tick has to reconcile it, and that change alone must
            // trigger the reload even though harmonisation is off.
            depot::synchroniser_sortie_liee(QStringLiteral("tavuclient:999"), a, d, 4);
        }
        // The new depot, article and entry are in the database in each case, including the first.
        // There the counts must stay stale, which shows that the tick reloads because it changed
        // something itself and not because the tables differ from the display.
        f->_harmoniser_articles();
        const QList<int> apres = etat_pages(*f);
        EXPECT_EQ(apres[0] != avant[0], c.recharge) << "Stock";
        EXPECT_EQ(apres[1] != avant[1], c.recharge) << "Mouvements";
        EXPECT_EQ(apres[2], avant[2]) << "le filtre des dépôts reste : pas de tout_rafraichir";
        EXPECT_TRUE(*f->_verification_articles_faite);  // le contrôle automatique a eu lieu
        // Switched off again because the next turn builds its window first and expects the
        // start-up events to run without the automatic mode.
        articles_communs::activer_automatique(false);
    }
}

// --- Contrôle automatique ---

TEST_F(Commandes, ControleAutomatiqueUneFoisParAffichagePourLAdministrateur)
{
    struct Cas {
        const char *nom;
        std::function<void(fp::FenetrePrincipale &)> preparer;
        // depense is the expected value of the flag after the call, dialogue whether a dialog
        // opens. They differ on purpose: an employee, a closed client database or a failing query
        // uses up the check without showing anything, whereas a pause leaves it to be done later.
        bool depense, dialogue;
    };
    const QList<Cas> cas{
        {"administrateur, un absent", [](fp::FenetrePrincipale &) {}, true, true},
        {"employé", [](fp::FenetrePrincipale &) { connecter("employe", {"tavustock"}); }, true, false},
        {"en pause", [](fp::FenetrePrincipale &f) { f._en_pause = true; }, false, false},
        {"base client fermée", [](fp::FenetrePrincipale &) { app::base_donnees::fermer(); }, true, false},
        {"requête en échec",
         [](fp::FenetrePrincipale &) {
             conn().executer("ALTER TABLE stock RENAME TO stock_ailleurs");
             conn().valider();
         },
         true, false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // One case closes the client database, so each turn closes and reopens it before listing
        // "Lin". The session is reset as well, because the employee case leaves one active.
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        lister(QStringLiteral("Lin"));
        serveur_reseau::definir_session_active(nullptr);
        auto f = fenetre();
        // Runs after fenetre(), so the window itself is always built as administrator, on a
        // working database. The obstacle exists only for the call being tested.
        c.preparer(*f);
        tests::Guichet guichet;
        f->_verifier_articles_auto();  // rend la main aussitôt
        EXPECT_EQ(*f->_verification_articles_faite, c.depense);
        // No message box may appear, not even when the query fails: an automatic check that the
        // user did not ask for stays silent.
        EXPECT_TRUE(guichet.vues().isEmpty());
        ASSERT_EQ(!f->_dialogue_articles_sans_stock.isNull(), c.dialogue);
        if (c.dialogue) {
            auto *d = qobject_cast<DialogueArticlesSansStock *>(f->_dialogue_articles_sans_stock.data());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->parentWidget(), f.get());
            EXPECT_TRUE(d->isVisible());
            // Window modality goes with a call that returns at once: the dialog blocks its parent
            // window, yet the test carries on and can inspect it while it is open.
            EXPECT_EQ(d->windowModality(), Qt::WindowModal);
            ASSERT_EQ(d->absents.size(), 1);
            EXPECT_EQ(d->absents[0].valeur("nom").toString(), "Lin");
            // Dépensé : un second tick n'en ouvre pas d'autre.
            f->_verifier_articles_auto();
            EXPECT_EQ(f->_dialogue_articles_sans_stock.data(), d);
            d->reject();
        }
        if (QString(c.nom) == "requête en échec") {
            // The renamed table belongs to the stock database, which this loop does not
            // reinitialise, so it has to get its name back here or later tests would fail on it.
            conn().executer("ALTER TABLE stock_ailleurs RENAME TO stock");
            conn().valider();
        }
        if (QString(c.nom) == "en pause") {
            // Plus en pause : le tick suivant fait le contrôle.
            f->_en_pause = false;
            f->_dialogue_articles_sans_stock.clear();
            f->_verifier_articles_auto();
            EXPECT_TRUE(*f->_verification_articles_faite);
            ASSERT_FALSE(f->_dialogue_articles_sans_stock.isNull());
            f->_dialogue_articles_sans_stock->reject();
        }
    }
}

// --- Commande du menu ---

TEST_F(Commandes, CommandeDuMenuSelonLesDroitsEtLaListe)
{
    {
        SCOPED_TRACE("lecture seule");
        connecter("lecture_seule", {"tavustock"});
        lister(QStringLiteral("Lin"));
        auto f = fenetre();
        tests::Guichet guichet;
        f->verifier_articles_sans_stock();
        // The refusal comes before any dialog: "Lin" is absent from the stock, so the list alone
        // would have been a reason to open one.
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Lecture seule");
        EXPECT_EQ(guichet.vues()[0].texte, "Votre compte ne permet pas de modifier le stock.");
        EXPECT_TRUE(f->_dialogue_articles_sans_stock.isNull());
    }
    serveur_reseau::definir_session_active(nullptr);
    // The previous block left "Lin" in the list. It must go for the check to find nothing absent
    // and answer with the information box.
    tests::ecrire(app::base_donnees::connexion(), "DELETE FROM listes");
    app::base_donnees::connexion().valider();
    {
        SCOPED_TRACE("rien d'absent");
        auto f = fenetre();
        tests::Guichet guichet;
        f->verifier_articles_sans_stock();
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Articles absents du stock");
        EXPECT_EQ(guichet.vues()[0].texte, "Tous les articles de la liste TavuClient (Paramètres › Listes › "
                                           "Articles) figurent déjà dans le stock.");
        // The menu command leaves the flag at false, so asking by hand does not use up the
        // automatic check of this window.
        EXPECT_FALSE(*f->_verification_articles_faite);
    }
    {
        SCOPED_TRACE("un absent, pour un employé qui peut modifier");
        connecter("employe", {"tavustock"});
        lister(QStringLiteral("Lin"));
        auto f = fenetre();
        bool vu = false;
        // The handler has to be registered before the command, which blocks until the dialog
        // closes. vu then proves that the dialog really opened, since the expectations inside the
        // handler would otherwise be skipped without a failure.
        tests::quand_modal<DialogueArticlesSansStock>([&](DialogueArticlesSansStock *d) {
            vu = true;
            EXPECT_EQ(d->parentWidget(), f.get());
            EXPECT_EQ(d->absents.size(), 1);
            d->reject();
        });
        f->verifier_articles_sans_stock();  // bloquant : revient une fois le dialogue fermé
        EXPECT_TRUE(vu);
        EXPECT_FALSE(*f->_verification_articles_faite);
    }
}

TEST_F(Commandes, FinDuDialogueCompteCeQuiEstMisEnStock)
{
    struct Cas {
        const char *nom;
        bool accepte;
        // std::nullopt leaves the dialog's resultat unset, while an empty list stands for a run in
        // which nothing succeeded. The first gives no message, the second still reports "0" and
        // refreshes.
        std::optional<QStringList> mis_en_stock;
        QString message;  // "" : rien
    };
    const QList<Cas> cas{
        {"plus tard", false, std::nullopt, ""},
        {"accepté sans bilan", true, std::nullopt, ""},
        {"deux mis en stock", true, QStringList{"Lin", "Soie"}, "2" + MIS_EN_STOCK},
        {"tous en échec", true, QStringList{}, "0" + MIS_EN_STOCK},
    };
    lister(QStringLiteral("Lin"));
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        tests::ecrire(conn(), "DELETE FROM mouvements");
        tests::ecrire(conn(), "DELETE FROM stock");
        tests::ecrire(conn(), "DELETE FROM articles");
        tests::ecrire(conn(), "DELETE FROM depots");
        conn().valider();
        auto f = fenetre();
        f->statusBar()->clearMessage();
        f->_ouvrir_articles_sans_stock({{{"nom", "Lin"}}}, false);
        // A second guarded pointer, kept apart from the window's own, so that the end of the test
        // can see the destruction of the dialog itself.
        QPointer<QDialog> d = f->_dialogue_articles_sans_stock;
        ASSERT_FALSE(d.isNull());
        auto *dialogue = qobject_cast<DialogueArticlesSansStock *>(d.data());
        if (c.mis_en_stock) {
            articles_communs::ResultatMiseEnStock r;
            r.mis_en_stock = *c.mis_en_stock;
            if (c.mis_en_stock->isEmpty())
                r.erreurs.definir("Lin", "refusé");
            // Set before accept() because the window reads the result when the dialog finishes.
            dialogue->resultat = r;
        }
        const QList<int> avant = etat_pages(*f);
        donnees_nouvelles();
        c.accepte ? dialogue->accept() : dialogue->reject();
        EXPECT_EQ(f->statusBar()->currentMessage(), c.message);
        // Message and full refresh go together: a case that reports a count, even 0, must reload
        // the pages, and one without a message must not.
        EXPECT_EQ(tout_rafraichi(*f, avant), !c.message.isEmpty());
        // Qt does not deliver deferred deletions in an ordinary processEvents() call made at the
        // same loop level, so they are requested by type. After this line the raw pointer dialogue
        // must no longer be used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(d.isNull());  // fermé, il ne traîne pas
    }
}

// --- Rappel des copies ---

TEST_F(Commandes, RappelDesCopiesSurClefEtDossierPartage)
{
    auto f = fenetre();
    struct Cas {
        const char *nom;
        std::optional<std::optional<int>> cle;    // rien : non configurée ; sinon jours depuis la copie
        std::optional<std::optional<int>> drive;
        QString texte;
    };
    // Key copies are due from 7 days, so 2 gives nothing and 9 gives "9 j"; Drive copies are late
    // beyond one day, so 0 gives nothing and 3 gives "3 j". The key part comes first, and each
    // part ends with three spaces that belong to the expected text.
    const QList<Cas> cas{
        {"rien de dû", std::optional<int>(2), std::optional<int>(0), ""},
        {"rien de configuré", std::nullopt, std::nullopt, ""},
        {"les deux en retard", std::optional<int>(9), std::optional<int>(3),
         "⚠ Copie sur clé en retard (9 j)   ⚠ Copie Google Drive en retard (3 j)   "},
        {"clé jamais copiée", std::optional<int>(), std::nullopt, "⚠ Aucune copie sur clé   "},
        {"dossier partagé seul", std::nullopt, std::optional<int>(), "⚠ Aucune copie Google Drive   "},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Un rappel d'avant, pour voir qu'il est effacé.
        f->alerte_copie->setText("ancien");
        f->alerte_copie->setStyleSheet("color: red;");
        f->alerte_copie->setToolTip("ancien");
        poser_cle(c.cle);
        poser_drive(c.drive);
        f->mettre_a_jour_copie();
        EXPECT_EQ(f->alerte_copie->text(), c.texte);
        if (c.texte.isEmpty()) {
            EXPECT_EQ(f->alerte_copie->styleSheet(), "");
            EXPECT_EQ(f->alerte_copie->toolTip(), "");
        } else {
            EXPECT_EQ(f->alerte_copie->styleSheet(), "color: #b3261e; font-weight: bold;");
            EXPECT_EQ(f->alerte_copie->toolTip(), "Branchez la clé USB : Fichier > Copier sur la clé USB");
        }
    }
    // Thème sombre : la couleur d'alerte claire.
    const QPalette avant = QApplication::palette();
    // The alert left by the last case, Drive never copied, is still due, so only the colour should
    // change. The palette is read during mettre_a_jour_copie(), which lets the old one be restored
    // before the check; a failure then cannot leave the application dark.
    QPalette sombre = avant;
    sombre.setColor(QPalette::Base, QColor("#202020"));
    QApplication::setPalette(sombre);
    f->mettre_a_jour_copie();
    QApplication::setPalette(avant);
    EXPECT_EQ(f->alerte_copie->styleSheet(), "color: #ff8a80; font-weight: bold;");
}

TEST_F(Commandes, CopiesSurClefEtDrivePuisRappelRecalcule)
{
    auto f = fenetre();
    for (const bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "copier_sur_drive" : "copier_sur_cle");
        // La copie demandée est en retard, l'autre n'est pas configurée.
        poser_cle(drive ? std::nullopt : std::optional<std::optional<int>>(8));
        poser_drive(drive ? std::optional<std::optional<int>>(3) : std::nullopt);
        f->mettre_a_jour_copie();
        ASSERT_FALSE(f->alerte_copie->text().isEmpty());
        // La copie a lieu, annoncée : plus rien de dû.
        const tests::BoiteLue vue = tests::lire_et_fermer([&] { drive ? f->copier_sur_drive() : f->copier_sur_cle(); });
        EXPECT_EQ(vue.nombre, 1);
        EXPECT_EQ(vue.titre, "Copie effectuée");
        EXPECT_TRUE(vue.texte.contains(drive ? dossier_drive() + "/tavu_drive_" : dossier_cle() + "/sauvegarde_"))
            << vue.texte.toStdString();
        EXPECT_EQ(f->alerte_copie->text(), "");
    }
    // Sauvegarder : dans le dossier des sauvegardes, puis dans le fichier choisi.
    const QString choisi = tests::racine_temporaire() + QStringLiteral("/copie_choisie");
    // The chosen name has no extension, and the check below expects the archive under that name
    // with ".zip" added. The lambda refers to choisi, which must outlive sauvegarder_vers().
    app::ui::sauvegarde_ui::_definir_choix_fichiers(
        [&](QWidget *, const QString &, const QString &, const QString &) { return choisi; }, nullptr);
    EXPECT_EQ(tests::lire_et_fermer([&] { f->sauvegarder(); }).titre, "Sauvegarde effectuée");
    EXPECT_TRUE(f->statusBar()->currentMessage().startsWith("Sauvegarde créée : " + sauvegarde_commune::dossier()))
        << f->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(tests::lire_et_fermer([&] { f->sauvegarder_vers(); }).titre, "Sauvegarde effectuée");
    EXPECT_TRUE(QFile::exists(choisi + ".zip"));
    // L'export de la page montrée s'ouvre sur la fenêtre (dialogue
    // d'enregistrement ou « rien à exporter »).
    QString titre_export;
    QWidget *parent_export = nullptr;
    {
        // Answers modal windows for as long as it lives, hence the inner block around the export.
        // The title and parent are copied out because the widget may be gone once closed.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            titre_export = w->windowTitle();
            parent_export = w->parentWidget();
            w->close();
        });
        f->exporter_excel();
    }
    EXPECT_EQ(titre_export, "Exporter vers Excel");
    EXPECT_EQ(parent_export, f.get());
}

// --- Ce que chaque commande rafraîchit ---

TEST_F(Commandes, RafraichissementApresLesDialoguesSelonLeurIssue)
{
    struct Cas {
        const char *nom;
        std::function<void(fp::FenetrePrincipale &)> commande;
        bool rafraichit;
    };
    auto fermer_import = [](fp::FenetrePrincipale &f) {
        tests::quand_modal<tavustock::ui::dialogue_import_stock::DialogueImportStock>([&f](auto *d) {
            EXPECT_EQ(d->parentWidget(), &f);
            d->reject();
        });
        f.importer_stock();
    };
    // Returns the command instead of running it, so accepte is captured by value: the inner lambda
    // is called long after this one has returned.
    auto renommer = [](bool accepte) {
        return [accepte](fp::FenetrePrincipale &f) {
            tests::quand_modal<app::ui::dialogue_renommer_article::DialogueRenommerArticle>([&f, accepte](auto *d) {
                EXPECT_EQ(d->parentWidget(), &f);
                accepte ? d->accept() : d->reject();
            });
            f.renommer_article();
        };
    };
    auto restaurer = [](bool faite) {
        return [faite](fp::FenetrePrincipale &f) {
            // Annulée : aucun fichier choisi ; faite : la sauvegarde de l'état
            // présent, confirmée.
            const QString archive =
                faite ? sauvegarde_commune::creer(tests::racine_temporaire() + QStringLiteral("/a_restaurer.zip"))
                      : QString();
            // An empty path stands for a cancelled file choice, and the command must then end
            // without showing a box. When a file is given, the confirmation comes first and the
            // success message second.
            app::ui::sauvegarde_ui::_definir_choix_fichiers(
                nullptr, [archive](QWidget *, const QString &, const QString &, const QString &) { return archive; });
            tests::Guichet guichet;
            guichet.cliquer("Restaurer");
            f.restaurer();
            const QStringList attendues =
                faite ? QStringList{"Restaurer la sauvegarde", "Restauration effectuée"} : QStringList{};
            EXPECT_EQ(guichet.titres(), attendues);
        };
    };
    // The import refreshes even when its dialog is rejected, unlike renaming, which refreshes only
    // when accepted. The loss report never does, although its dialog is accepted.
    const QList<Cas> cas{
        {"import fermé sans rien importer", fermer_import, true},
        {"restauration annulée", restaurer(false), false},
        {"restauration faite", restaurer(true), true},
        {"renommage abandonné", renommer(false), false},
        {"renommage appliqué", renommer(true), true},
        {"bilan des pertes",
         [](fp::FenetrePrincipale &f) {
             tests::quand_modal<tavustock::ui::dialogue_etat_pertes::DialogueEtatPertes>([&f](auto *d) {
                 EXPECT_EQ(d->parentWidget(), &f);
                 d->accept();
             });
             f.ouvrir_bilan_pertes();
         },
         false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        tests::ecrire(conn(), "DELETE FROM mouvements");
        tests::ecrire(conn(), "DELETE FROM stock");
        tests::ecrire(conn(), "DELETE FROM articles");
        tests::ecrire(conn(), "DELETE FROM depots");
        conn().valider();
        auto f = fenetre();
        const QList<int> avant = etat_pages(*f);
        // Must come before the command. In the restoration case the archive is created inside the
        // command, so it already contains the new depot and restoring it keeps the difference that
        // tout_rafraichi looks for.
        donnees_nouvelles();
        c.commande(*f);
        EXPECT_EQ(tout_rafraichi(*f, avant), c.rafraichit);
    }
}

TEST_F(Commandes, ParametresSurLaSauvegardePuisRappelRecalcule)
{
    auto f = fenetre();
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Annuler");
        poser_cle(std::nullopt);
        f->mettre_a_jour_copie();
        QString page;
        tests::quand_modal<app::ui::dialogues::DialogueParametres>([&](app::ui::dialogues::DialogueParametres *d) {
            EXPECT_EQ(d->parentWidget(), f.get());
            page = d->onglets->tabText(d->onglets->currentIndex());
            // Réglages de copie changés pendant que la fenêtre est ouverte.
            poser_cle(std::optional<int>());
            ok ? d->accept() : d->reject();
        });
        f->ouvrir_parametres();
        EXPECT_EQ(page, "Sauvegarde");
        EXPECT_EQ(f->alerte_copie->text(), "⚠ Aucune copie sur clé   ");
    }
}

// --- Page Articles ---

TEST_F(Commandes, GererLesArticlesSelonLAccesALaPage)
{
    {
        SCOPED_TRACE("page cachée");
        connecter("employe", {"tavustock", "stock", "mouvements"});
        auto f = fenetre();
        // Starts from a page other than Articles, so that an unwanted change of page would be
        // visible after the refusal.
        f->onglets->setCurrentIndex(fp::ONGLET_MOUVEMENTS);
        tests::Guichet guichet;
        f->gerer_articles();
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Accès refusé");
        EXPECT_EQ(guichet.vues()[0].texte, "Votre compte n'a pas accès à l'onglet « Articles ».");
        EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_MOUVEMENTS);
    }
    serveur_reseau::definir_session_active(nullptr);
    {
        SCOPED_TRACE("page montrée");
        lister(QStringLiteral("Tube 20"));
        article_sql(QStringLiteral("Tube 20"));
        auto f = fenetre();
        f->gerer_articles();
        EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ARTICLES);
        // Moves away from Articles first; otherwise the second check would pass without any page
        // change, since gerer_articles() has already opened that page.
        f->onglets->setCurrentIndex(fp::ONGLET_STOCK);
        f->ouvrir_onglet_articles(QStringLiteral("Tube 20"));
        EXPECT_EQ(f->onglets->currentIndex(), fp::ONGLET_ARTICLES);
        const QTableWidgetItem *choisi = f->onglet_articles->tableau->currentItem();
        ASSERT_NE(choisi, nullptr);
        EXPECT_EQ(f->onglet_articles->tableau->item(choisi->row(), app::ui::onglet_articles::COL_ARTICLE)->text(),
                  "Tube 20");
    }
}

// --- Poste, comptes, aide ---

TEST_F(Commandes, ComptesEtPostesSansSessionRefuses)
{
    auto f = fenetre();
    tests::Guichet guichet;
    f->ouvrir_gestion_comptes();
    f->ouvrir_postes_connectes();
    ASSERT_EQ(guichet.vues().size(), 2);
    for (const tests::BoiteVue &v : guichet.vues()) {
        EXPECT_EQ(v.titre, "Non connecté");
        EXPECT_EQ(v.texte, "Connectez-vous d'abord.");
    }
    // The box alone does not prove the refusal; this checks that no account dialog was created
    // under the window either.
    EXPECT_TRUE(f->findChildren<DialogueGestionComptes *>().isEmpty());
}

TEST_F(Commandes, PostesConnectesSansLaListeDesComptes)
{
    tests::BouchonPrincipal principal;
    principal.repondre("GET", "/comptes", 200, {{"comptes", QJsonArray{}}});
    principal.repondre("GET", "/postes-connectes", 200, {{"postes", QJsonArray{}}});
    serveur_reseau::definir_session_active(principal.session());
    auto f = fenetre();
    // Building the window with an active session may send requests of its own. Emptying the log
    // here leaves only those of the command in the exact comparison below.
    principal.vider_journal();
    QStringList vus;
    tests::Guichet guichet;
    auto noter = [&](QWidget *d) {
        vus << d->windowTitle();
        qobject_cast<QDialog *>(d)->reject();
    };
    guichet.traiter(noter);
    f->ouvrir_postes_connectes();
    EXPECT_EQ(vus, QStringList{"Postes connectés"});
    // The accounts are requested first, yet only the connected-posts window is shown: the account
    // dialog must not appear on the way.
    EXPECT_EQ(principal.journal(), (QStringList{"GET /comptes", "GET /postes-connectes"}));
    vus.clear();
    guichet.traiter(noter);
    f->ouvrir_gestion_comptes();
    EXPECT_EQ(vus, QStringList{"Gestion des comptes"});
}

TEST_F(Commandes, AdresseDuPosteConfirmeeDansLaBarreDEtat)
{
    auto f = fenetre();
    f->statusBar()->clearMessage();
    tests::quand_modal<DialogueAdressePoste>([](DialogueAdressePoste *d) { d->reject(); });
    f->modifier_adresse_poste();
    EXPECT_EQ(f->statusBar()->currentMessage(), "");
    tests::quand_modal<DialogueAdressePoste>([](DialogueAdressePoste *d) {
        d->adresse->setText("  192.168.1.50  ");
        d->valider();
    });
    f->modifier_adresse_poste();
    EXPECT_EQ(f->statusBar()->currentMessage(), "Adresse du poste principal : http://192.168.1.50:8091");
}

TEST_F(Commandes, ContactEtAProposAvecLesReglagesDAssistance)
{
    auto f = fenetre();
    {
        tests::Guichet guichet;
        f->contact();
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Contact et assistance");
        EXPECT_EQ(guichet.vues()[0].texte, "Une question, un problème, une idée d'amélioration ?\n\nContactez-moi au "
                                               + tavustock::config::TELEPHONE_CONTACT + "\nou par e-mail : "
                                               + tavustock::config::EMAIL_CONTACT);
    }

    // The database path is escaped because the box shows rich text, where characters such as "&"
    // or "<" in a folder name would be read as markup.
    EXPECT_EQ(fp::FenetrePrincipale::_texte_a_propos(),
              "<b>TavuStock</b> version " + tavustock::config::VERSION
                  + "<br><br>Gestion de stock hors ligne.<br>Base de données locale :<br><code>"
                  + tavustock::config::FICHIER_BASE().toHtmlEscaped()
                  + "</code><br><br>Une question ? Contactez-moi au <b>" + tavustock::config::TELEPHONE_CONTACT
                  + "</b><br>ou par e-mail : <b>" + tavustock::config::EMAIL_CONTACT + "</b>.");
    QString titre, texte;
    tests::quand_modal<QMessageBox>([&](QMessageBox *b) {
        titre = b->windowTitle();
        texte = b->text();
        b->accept();
    });
    f->a_propos();
    EXPECT_EQ(titre, "À propos de TavuStock");
    EXPECT_EQ(texte, fp::FenetrePrincipale::_texte_a_propos());
}

TEST_F(Commandes, CaptureAvecLeRappelDesCopies)
{
    poser_cle(std::optional<int>(9));
    poser_drive(std::optional<int>(3));
    // Built directly, with the copy settings already in place, to show that the window works out
    // the reminder at start-up without a call to mettre_a_jour_copie() from the test.
    fp::FenetrePrincipale f;
    f.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.alerte_copie->text(), "⚠ Copie sur clé en retard (9 j)   ⚠ Copie Google Drive en retard (3 j)   ");
    // The picture is written only when the variable names a folder; an ordinary run stops at the
    // text check and leaves no file.
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        f.grab().save(QDir(dossier).filePath("fenetre_stock_rappel_copies.png"));
    }
}

}  // namespace

// Fenêtre principale de TavuClient : menus selon le compte, droits sur les
// pages, verrou de lecture seule et outils ouverts par les menus.
#include "app/ui/fenetre_principale.h"

#include "app/comptabilite.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/dialogue_cloture.h"
#include "app/ui/dialogue_comptabilite.h"
#include "app/ui/dialogue_import_articles.h"
#include "app/ui/dialogue_import_echeances.h"
#include "app/ui/dialogue_renommer_article.h"
#include "app/ui/dialogues.h"
#include "app/ui/fenetre_menu.h"
#include "app/ui/guide.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/onglet_operation.h"
#include "app/ui/onglet_tarifs_test.h"
#include "app/ui/sauvegarde_ui.h"
#include "app/ui/theme.h"
#include "fenetres_gardees.h"
#include "serveur_reseau.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau_test.h"
#include "support/boites_modales.h"
#include "support/captures.h"
#include "support/ecriture_test.h"
#include "support/modaux.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace fp = app::ui::fenetre_principale;
namespace depot = app::depot;

namespace {

// Checks what the main window's menus offer to each kind of account and what their entries do.
// `connecter` installs a session with a role and a list of modules; the window must be built after
// it, because menus, visible pages and the read-only lock follow the session found at that moment.
// Entries are then triggered by their exact label. Modal dialogues block the trigger until they
// close, so the handler that answers them is always armed first. The fixture resets the session,
// the file chooser and the quit request, which are all shared by the whole process.
void connecter(const QString &role, const QStringList &modules = {})
{
    // The address uses a closed port, so anything that does try to reach the principal fails
    // instead of finding a server.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()), QStringLiteral("jeton"),
        QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")},
                    {QStringLiteral("role"), role},
                    {QStringLiteral("acces_modules"), QJsonArray::fromStringList(modules)}},
        true));
}

class FenetreMenus : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        // The quit request is a process-wide flag, cleared before the test as well as after it so
        // that no earlier test decides its starting value.
        fenetres_gardees::annuler_quitter();
    }
    void TearDown() override
    {
        // Drops the file chooser a test may have installed. Such a replacement can capture local
        // variables of that test by reference, and these no longer exist here.
        fp::_definir_choix_fichier({});
        serveur_reseau::definir_session_active(nullptr);
        fenetres_gardees::annuler_quitter();
        BaseClientPrete::TearDown();
    }

    // Fenêtre neuve, les coups à 0 ms de la construction passés.
    static std::unique_ptr<fp::FenetrePrincipale> fenetre()
    {
        // Builds a window for the session active at the time of the call and hands it to the
        // caller, who owns it. Calling this before `connecter` would give the menus of the
        // previous account.
        auto f = std::make_unique<fp::FenetrePrincipale>();
        // Stopped so that no periodic pass interferes with a test, in particular with those that
        // count refreshes.
        f->_timer_sync_auto->stop();
        f->_timer_articles->stop();
        QCoreApplication::processEvents();
        return f;
    }

    // Chaque menu : son titre, puis ses entrées (« - » pour un séparateur).
    static QList<QStringList> menus(const QMainWindow &f)
    {
        // Each inner list begins with the menu's title. Separators are kept as « - » so that a
        // comparison checks the grouping too and not just the entries.
        QList<QStringList> sortie;
        for (QAction *a : f.menuBar()->actions()) {
            QStringList entrees{a->text()};
            for (QAction *e : a->menu()->actions())
                entrees << (e->isSeparator() ? QStringLiteral("-") : e->text());
            sortie << entrees;
        }
        return sortie;
    }
    // Entrées des menus de la barre, séparateurs exclus.
    static QList<QAction *> entrees(const QMainWindow &f)
    {
        // Reads one level only, the entries directly under each menu of the bar.
        QList<QAction *> sortie;
        for (QAction *a : f.menuBar()->actions())
            for (QAction *e : a->menu()->actions())
                if (!e->isSeparator())
                    sortie << e;
        return sortie;
    }
    static QAction *action(const QMainWindow &f, const QString &texte)
    {
        // The comparison is exact, including accents and the single character « … ». The result is
        // null when nothing matches, so a label changed in the menus has to be changed in these
        // tests as well.
        for (QAction *a : f.findChildren<QAction *>())
            if (a->text() == texte)
                return a;
        return nullptr;
    }
    // Rafraîchissements complets : seuls eux rechargent les clients des tarifs
    // quand la page des tarifs n'est pas montrée.
    static int rafraichissements(const fp::FenetrePrincipale &f)
    {
        // A running total since the page was created; the tests take the difference between two
        // readings and never rely on its absolute value.
        return tests::rechargements_clients(*f.onglet_tarifs);
    }
};

// --- Menus ---

TEST_F(FenetreMenus, MenusSelonLeCompte)
{
    // This menu is expected to be identical for the three accounts; rights do not remove entries
    // from it, and the lock only greys some of them.
    const QStringList fichier{"&Fichier",
                              "Sauvegarder la base",
                              "Sauvegarder vers…",
                              "Copier maintenant sur la clé USB",
                              "Copier maintenant sur Google Drive",
                              "-",
                              "Exporter le tableau vers Excel…",
                              "-",
                              "Importer des clients…",
                              "Importer les échéances…",
                              "Importer la correspondance article/activité…",
                              "-",
                              "Exporter toutes les données…",
                              "Restaurer une sauvegarde…",
                              "Ouvrir le dossier des sauvegardes",
                              "-",
                              "Retour à l'accueil",
                              "Quitter"};
    // The common start of the tools menu, title included. Each case below only lists what follows
    // it.
    const QStringList outils_debut{"&Outils",
                                   "Journal des modifications…",
                                   "Contrôle des données…",
                                   "Classer les opérations par activité…",
                                   "Renommer / fusionner un article…",
                                   "Recalculer tous les soldes",
                                   "Modifier l'adresse du poste…"};
    const QStringList aide{"&Aide", "Guide de TavuGestion…", "-", "Contact et assistance…", "-", "À propos"};
    const QString bulle = "Listes, affichage et sauvegarde (le reste : administrateur).";
    // An absent `role` means no session at all, which is not the same as a session with few
    // rights.
    struct Cas {
        const char *nom;
        std::optional<QString> role;
        QStringList outils;  // après outils_debut
        bool bulle;
    };
    // Separators stay even when the group between them is empty. Without a session there is
    // nothing to synchronise, so « Clôture de période… » is followed by two of them; the employee
    // has no closing entry, so that list starts with one.
    const QList<Cas> cas{
        {"sans session", std::nullopt,
         {"Clôture de période…", "-", "-", "Export comptable du mois…", "Mode comptable…", "Scan par téléphone…",
          "Paramètres…"},
         false},
        {"employé", QStringLiteral("employe"),
         {"-", "Synchroniser maintenant…", "-", "Export comptable du mois…", "Scan par téléphone…", "Paramètres…"},
         true},
        {"administrateur", QStringLiteral("admin"),
         {"Clôture de période…", "-", "Synchroniser maintenant…", "Gestion des comptes…", "Postes connectés…", "-",
          "Export comptable du mois…", "Mode comptable…", "Scan par téléphone…", "Paramètres…"},
         false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.role)
            connecter(*c.role, {"tavuclient"});
        else
            serveur_reseau::definir_session_active(nullptr);
        auto f = fenetre();
        EXPECT_EQ(menus(*f), (QList<QStringList>{fichier, outils_debut + c.outils, aide}));
        // Comparing two booleans checks both directions: the employee must have this exact
        // tooltip, and the other accounts must not have it.
        EXPECT_EQ(action(*f, "Paramètres…")->toolTip() == bulle, c.bulle);
        QStringList raccourcis;
        for (QAction *a : entrees(*f)) {
            // Owned by the window, the actions live exactly as long as it does.
            EXPECT_EQ(a->parent(), f.get()) << a->text().toStdString();
            // Labels use the single character « … » and not three dots. Lookup by text and the
            // read-only lock both depend on the exact spelling.
            EXPECT_FALSE(a->text().contains("...")) << a->text().toStdString();
            if (!a->shortcut().isEmpty())
                raccourcis << a->text() + " " + a->shortcut().toString();
        }
        // Sorting makes the check independent of menu order. The comparison then requires these
        // five shortcuts and no others, for all three accounts.
        raccourcis.sort();
        EXPECT_EQ(raccourcis,
                  (QStringList{"Exporter le tableau vers Excel… Ctrl+E", "Guide de TavuGestion… F1",
                               "Quitter Ctrl+Q", "Retour à l'accueil Ctrl+R", "Sauvegarder la base Ctrl+S"}));
    }
}

TEST_F(FenetreMenus, RaccourcisSansMenuDeroulant)
{
    auto f = fenetre();
    // Shortcuts go to the active window only, so it has to be shown and activated first. The same
    // wait is repeated after each dialogue, because a dialogue takes the activation away.
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));

    bool guide = false;
    // Armed before the key press, since F1 opens a modal dialogue and `keyClick` does not return
    // until it is closed.
    tests::quand_modal<app::ui::guide::DialogueGuide>([&](auto *d) {
        guide = true;
        d->reject();
    });
    QTest::keyClick(f.get(), Qt::Key_F1);
    EXPECT_TRUE(guide);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));

    // Counted beforehand so that the test only expects one more archive, whatever the folder
    // already contains.
    const int archives = sauvegarde_commune::lister().size();
    const tests::BoiteLue sauvegarde =
        tests::lire_et_fermer([&] { QTest::keyClick(f.get(), Qt::Key_S, Qt::ControlModifier); });
    EXPECT_EQ(sauvegarde.titre, "Sauvegarde effectuée");
    EXPECT_EQ(sauvegarde_commune::lister().size(), archives + 1);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    // Ctrl+E exporte la page montrée : dialogue d'enregistrement ou « rien à
    // exporter », sur la fenêtre.
    QString titre_export;
    QWidget *parent_export = nullptr;
    {
        // Accepts either kind of box, because both carry the same title. It notes the title and
        // the parent before closing, as the widget may be gone once the key press returns.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            titre_export = w->windowTitle();
            parent_export = w->parentWidget();
            w->close();
        });
        QTest::keyClick(f.get(), Qt::Key_E, Qt::ControlModifier);
    }
    EXPECT_EQ(titre_export, "Exporter vers Excel");
    EXPECT_EQ(parent_export, f.get());
    f->activateWindow();  // la boîte fermée rend la main à la fenêtre
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    // No drop-down menu may remain open: the shortcuts act directly, without going through the
    // menu bar.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QSignalSpy masquee(f.get(), &fenetres_gardees::FenetreGardee::masquee);
    // With this flag the window is expected to hide and to announce it through `masquee`. The
    // object survives, which is why it can be shown again below for the second shortcut.
    f->_garder_en_memoire = true;
    QTest::keyClick(f.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(masquee.count(), 1);
    EXPECT_FALSE(f->isVisible());
    // Returning to the home screen and quitting both hide the window. The quit request is what
    // tells them apart: false after Ctrl+R, true after Ctrl+Q.
    EXPECT_FALSE(fenetres_gardees::quitter_demande());

    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    QTest::keyClick(f.get(), Qt::Key_Q, Qt::ControlModifier);
    // The spy accumulates, so 2 means one emission for each of the two shortcuts.
    EXPECT_EQ(masquee.count(), 2);
    EXPECT_TRUE(fenetres_gardees::quitter_demande());
}

TEST_F(FenetreMenus, ContactEtAPropos)
{
    auto f = fenetre();
    // `trigger` blocks while the message box is open, so the helper receives the call as a lambda,
    // reads the box and closes it from inside.
    tests::BoiteLue boite = tests::lire_et_fermer([&] { action(*f, "Contact et assistance…")->trigger(); });
    EXPECT_EQ(boite.titre, "Contact et assistance");
    EXPECT_EQ(boite.texte, "Une question, un problème, une idée d'amélioration ?\n\nContactez-moi au "
                               + app::config::TELEPHONE_CONTACT + "\nou par e-mail : " + app::config::EMAIL_CONTACT);

    boite = tests::lire_et_fermer([&] { action(*f, "À propos")->trigger(); });
    EXPECT_EQ(boite.titre, "À propos de TavuGestion");
    EXPECT_TRUE(boite.texte.startsWith("<b>TavuGestion</b> version 1.28.1<br><br>Ferolan hors ligne."));
    // The box displays rich text, so the path must be escaped; a character such as « & » or « < »
    // in a folder name would otherwise be read as markup.
    EXPECT_TRUE(boite.texte.contains("<code>" + app::config::FICHIER_BASE().toHtmlEscaped() + "</code>"));
    EXPECT_TRUE(boite.texte.endsWith("ou par e-mail : <b>" + app::config::EMAIL_CONTACT + "</b>."));
}

// --- Droits sur les pages ---

TEST_F(FenetreMenus, PagesSelonLesDroits)
{
    // One value for each of the eleven pages, in tab order.
    const QList<bool> toutes(11, true);
    const QList<bool> aucune(11, false);
    // Turns a list of page indices into such a list of eleven values: {5, 8} gives true at
    // positions 5 and 8 and false at the nine others.
    auto seulement = [](const QList<int> &indices) {
        QList<bool> v(11, false);
        for (const int i : indices)
            v[i] = true;
        return v;
    };
    struct Cas {
        const char *nom;
        std::optional<QString> role;
        QStringList modules;
        QList<bool> visibles;
    };
    // The cases fix several rules. An administrator sees every page even with an empty module
    // list. The « operations » right opens two pages, 5 and 8. Without « tavuclient » the other
    // rights open nothing. The last case has every right except the home page, so only index 0
    // disappears.
    const QList<Cas> cas{
        {"sans session", std::nullopt, {}, toutes},
        {"administrateur sans droits", QStringLiteral("admin"), {}, toutes},
        {"clients et fiche", QStringLiteral("employe"), {"tavuclient", "clients", "fiche"}, seulement({1, 2})},
        {"opérations : saisie et devis", QStringLiteral("employe"), {"tavuclient", "operations"},
         seulement({5, 8})},
        {"pages sans l'application", QStringLiteral("employe"), {"clients", "fiche", "operations"}, aucune},
        {"tout sauf l'accueil", QStringLiteral("lecture_seule"),
         {"tavuclient", "clients", "fiche", "chiffre_affaires", "echeancier", "operations", "statistiques",
          "tarifs", "articles", "informations"},
         seulement({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.role)
            connecter(*c.role, c.modules);
        else
            serveur_reseau::definir_session_active(nullptr);
        fp::FenetrePrincipale f;
        // The window must really be shown, because `isVisible` is false for a button whose window
        // is not.
        f.show();
        QList<bool> visibles;
        for (int i = 0; i < f.onglets->count(); ++i) {
            visibles << f.onglets->isTabVisible(i);
            // A page is hidden in two places, the tab and its navigation button, and the two must
            // agree for every index.
            EXPECT_EQ(f.navigation->boutons[i]->isVisible(), f.onglets->isTabVisible(i)) << i;
        }
        EXPECT_EQ(visibles, c.visibles);
        // Recognises the last case by its expected pages. It is the one where the initially
        // current page 0 is hidden while nearly all others remain, so index 1 has to take over.
        if (c.visibles == seulement({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) {
            // La page suivante devient courante, sans rien rafraîchir.
            EXPECT_EQ(f.onglets->currentIndex(), fp::ONGLET_CLIENTS);
            EXPECT_EQ(f.onglet_clients->_remplissages, 1);  // celui de sa construction
        }
    }
}

// --- Verrou de lecture seule ---

TEST_F(FenetreMenus, VerrouDeLectureSeule)
{
    const qint64 client = depot::creer_client({{"nom", "Dupont"}});
    // An unpaid operation is needed for the final check, where selecting it in the client's page
    // would normally enable « Marquer réglé ».
    const qint64 impaye =
        depot::creer_operation(client, {{"date_operation", "2026-02-02"}, {"type_operation", "Impayé"},
                                        {"uid", "u-1"}, {"mode_paiement", "Effet"}, {"numero_cheque", "55"},
                                        {"montant_paye", 300.0}});
    QList<bool> caches_par_role;  // visibilité et bulles ne dépendent pas du rôle
    QStringList bulles_par_role;
    // The read-only role comes first and provides the reference for visibility and tooltips; the
    // employee's window is then compared with it.
    for (const char *role : {"lecture_seule", "employe"}) {
        SCOPED_TRACE(role);
        // Both roles receive the same modules, so any difference between the two windows comes
        // from the role alone.
        connecter(role, {"tavuclient", "clients", "fiche", "operations"});
        auto f = fenetre();
        f->show();
        const bool verrou = QString(role) == "lecture_seule";
        const QList<QPushButton *> boutons = f->_boutons_verrouilles();
        // A fixed number, so adding a button to the locked list or removing one requires an update
        // here.
        ASSERT_EQ(boutons.size(), 19);
        QStringList bulles;
        QList<bool> caches;
        for (QPushButton *b : boutons) {
            ASSERT_NE(b, nullptr);
            // Only the locked case is checked. For the employee nothing is asserted at this point,
            // because a button's state may also depend on what is selected in its page.
            if (verrou) {
                EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
            }
            caches << b->isHidden();
            bulles << b->toolTip();
        }
        if (caches_par_role.isEmpty()) {
            caches_par_role = caches;
            bulles_par_role = bulles;
        }
        // Grisés, jamais cachés par le verrou, et sans bulle de sa part.
        EXPECT_EQ(caches, caches_par_role);
        EXPECT_EQ(bulles, bulles_par_role);
        QStringList desactivees;
        for (QAction *a : entrees(*f))
            if (!a->isEnabled())
                desactivees << a->text();
        // The disabled entries are collected in menu order and compared as an ordered list, so
        // `MENUS_VERROUILLES` must follow the order of the menus.
        EXPECT_EQ(desactivees, verrou ? fp::MENUS_VERROUILLES : QStringList{});
        // Read-only still allows taking data out: saving and exporting remain available, whereas
        // importing and restoring do not.
        EXPECT_TRUE(action(*f, "Sauvegarder la base")->isEnabled());
        EXPECT_TRUE(action(*f, "Exporter toutes les données…")->isEnabled());
        // Grisées aussi dans la fenêtre à onglets du menu Fichier.
        QStringList grises;
        // Armed before the window is opened, since the call that opens it returns only once it has
        // been closed.
        tests::quand_modal<app::ui::fenetre_menu::FenetreMenu>([&](app::ui::fenetre_menu::FenetreMenu *m) {
            // The key is the entry's label and the value its button, so the list ends up holding
            // the labels of the greyed buttons.
            for (auto i = m->boutons.cbegin(); i != m->boutons.cend(); ++i)
                if (!i.value()->isEnabled())
                    grises << i.key();
            m->reject();
        });
        app::ui::fenetre_menu::ouvrir_fenetre_fichier(f.get());
        // Sorted so that the comparison does not depend on the order in which the buttons are
        // stored.
        grises.sort();
        // « Importer des tarifs… » suit le bouton d'import de la page des tarifs.
        EXPECT_EQ(grises, verrou ? (QStringList{"Importer des clients…", "Importer des tarifs…",
                                                "Importer la correspondance article/activité…",
                                                "Importer les échéances…", "Restaurer une sauvegarde…"})
                                 : QStringList{});

        // Un texte qui diffère d'un caractère n'est pas verrouillé.
        auto *presque = new QAction(QStringLiteral("Importer des clients..."), f.get());
        // The lock was applied while the window was being built, before this action existed, so it
        // has to run again for the action to be considered.
        f->_appliquer_verrouillage_permissions();
        EXPECT_TRUE(presque->isEnabled());

        // Une ligne impayée choisie dans la fiche ne rend pas « Marquer réglé ».
        f->ouvrir_fiche_client(client);
        // Stops if the row could not be selected. The button would then stay disabled for both
        // roles and the next check would prove nothing about the lock.
        ASSERT_TRUE(f->onglet_fiche->montrer_operations({impaye}));
        // Selecting a row recalculates the button's state, which could undo the lock. The employee
        // must get the button enabled and the read-only account must not.
        EXPECT_EQ(f->onglet_fiche->bouton_regle->isEnabled(), !verrou);
    }
}

// --- Outils ouverts par les menus ---

TEST_F(FenetreMenus, RafraichissementApresChaqueOutil)
{
    using namespace app::ui;
    // One window serves all the cases, so each one measures only the refreshes it adds.
    auto f = fenetre();
    // `reponse` does not answer by itself; it arms the handler that will close the dialogue opened
    // by the entry.
    struct Cas {
        const char *entree;
        std::function<void()> reponse;  // réponse à la fenêtre modale
        bool rafraichit;
    };
    // Generic, so the same function closes each type of dialogue by rejecting it.
    auto fermer = [](auto *d) { d->reject(); };
    // Imports, classification and settings refresh the window even when dismissed. Renaming
    // refreshes only if accepted, and the data check only if it corrected something. The journal,
    // the period closing and the accounting mode add no refresh when closed in the ways tried
    // here.
    const QList<Cas> cas{
        {"Importer des clients…", [&] { tests::quand_modal<dialogues::DialogueImportClients>(fermer); }, true},
        {"Importer les échéances…",
         [&] { tests::quand_modal<dialogue_import_echeances::DialogueImportEcheances>(fermer); }, true},
        {"Importer la correspondance article/activité…",
         [&] { tests::quand_modal<dialogue_import_articles::DialogueImportArticles>(fermer); }, true},
        {"Classer les opérations par activité…",
         [&] { tests::quand_modal<dialogues::DialogueClassement>(fermer); }, true},
        {"Paramètres…", [&] { tests::quand_modal<dialogues::DialogueParametres>(fermer); }, true},
        {"Renommer / fusionner un article…",
         [&] { tests::quand_modal<dialogue_renommer_article::DialogueRenommerArticle>(fermer); }, false},
        {"Renommer / fusionner un article…",
         [&] {
             tests::quand_modal<dialogue_renommer_article::DialogueRenommerArticle>([](auto *d) {
                 EXPECT_EQ(d->ancien->currentText(), "");  // aucun article proposé
                 d->accept();
             });
         },
         true},
        {"Contrôle des données…", [&] { tests::quand_modal<dialogues::DialogueControle>(fermer); }, false},
        {"Contrôle des données…",
         [&] {
             tests::quand_modal<dialogues::DialogueControle>([](auto *d) {
                 // Simulates two corrections and then rejects. The window must therefore look at
                 // this count and not at the dialogue's return code.
                 d->corrections = 2;
                 d->reject();
             });
         },
         true},
        {"Journal des modifications…",
         [&] {
             tests::quand_modal<dialogues::DialogueJournal>([](auto *d) {
                 // Opened from the menu, the journal is not limited to one client.
                 EXPECT_FALSE(d->client_id.has_value());
                 d->accept();
             });
         },
         false},
        {"Clôture de période…", [&] { tests::quand_modal<dialogue_cloture::DialogueCloture>(fermer); }, false},
        {"Mode comptable…",
         [&] { tests::quand_modal<dialogue_comptabilite::DialogueModeComptable>(fermer); }, false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.entree);
        // Reading, arming and triggering must stay in this order: the handler has to be ready
        // before `trigger`, which blocks until the dialogue closes.
        const int avant = rafraichissements(*f);
        c.reponse();
        action(*f, c.entree)->trigger();
        EXPECT_EQ(rafraichissements(*f) - avant, c.rafraichit ? 1 : 0);
    }
}

TEST_F(FenetreMenus, RecalculerSansQuestion)
{
    auto f = fenetre();
    const qint64 client = depot::creer_client({{"nom", "Dupont"}});
    depot::creer_operation(client, {{"date_operation", "2026-02-03"}, {"type_operation", "Livraison"},
                                    {"montant_livraison", 250.0}});
    // Makes the stored balance wrong behind the application's back. The delivery of 250.0 should
    // give a balance of 250.0, so finding that value later proves that the recalculation took
    // place and not that the figure was still there.
    tests::ecrire(conn(), "UPDATE operations SET solde_client = 0");
    const int avant = rafraichissements(*f);
    const tests::BoiteLue boites = tests::lire_et_fermer([&] { action(*f, "Recalculer tous les soldes")->trigger(); });
    // Zero boxes: the command asks for no confirmation and reports its result in the status bar
    // only.
    EXPECT_EQ(boites.nombre, 0);
    EXPECT_DOUBLE_EQ(conn().valeur("SELECT solde_client FROM operations WHERE client_id = ?", {client}).toDouble(),
                     250.0);
    EXPECT_EQ(rafraichissements(*f) - avant, 1);
    EXPECT_EQ(f->statusBar()->currentMessage(), "Soldes recalculés.");
}

TEST_F(FenetreMenus, ExportDeToutesLesDonnees)
{
    auto f = fenetre();
    fp::DemandeFichier demande;
    QString reponse;
    // Replaces the file dialogue for this test. `reponse` is captured by reference, so each
    // trigger gets the value held at that moment: first still unset, which counts as a cancelled
    // choice, then a valid path, then a path in a folder that was not created.
    fp::_definir_choix_fichier({}, [&](QWidget *parent, const fp::DemandeFichier &d) {
        EXPECT_EQ(parent, f.get());
        demande = d;
        return reponse;
    });
    QAction *exporter = action(*f, "Exporter toutes les données…");

    // Annulé : rien.
    tests::BoiteLue boite = tests::lire_et_fermer([&] { exporter->trigger(); });
    EXPECT_EQ(boite.nombre, 0);
    // The request is checked even though the choice was cancelled, which shows that the chooser
    // was consulted before giving up.
    EXPECT_EQ(demande.titre, "Exporter toutes les données");
    EXPECT_EQ(demande.depart, "toutes_les_donnees.xlsx");
    EXPECT_EQ(demande.filtre, "Fichier Excel (*.xlsx)");

    // Base vide : les trois nombres à zéro, le fichier écrit.
    reponse = QDir(donnees_client()).filePath("tout.xlsx");
    boite = tests::lire_et_fermer([&] { exporter->trigger(); });
    EXPECT_EQ(boite.titre, "Export terminé");
    EXPECT_EQ(boite.texte, "Fichier créé :\n" + reponse
                               + "\n\n0 client(s), 0 opération(s), 0 échéance(s) en cours.\n\nCe fichier est "
                                 "autonome : il s'ouvre avec Excel, sans avoir besoin du logiciel.");
    // The message alone would not prove the export; the file must exist at the chosen path.
    EXPECT_TRUE(QFile::exists(reponse));

    // Dossier absent : l'échec et son texte.
    reponse = QDir(donnees_client()).filePath("absent/tout.xlsx");
    boite = tests::lire_et_fermer([&] { exporter->trigger(); });
    EXPECT_EQ(boite.titre, "Échec de l'export");
    // Only the beginning is fixed, because the rest gives the reason for the failure. The next
    // line requires that reason to be present: the text must be longer than the prefix alone.
    EXPECT_TRUE(boite.texte.startsWith("L'export a échoué :\n"));
    EXPECT_GT(boite.texte.size(), QString("L'export a échoué :\n").size());
}

TEST_F(FenetreMenus, ExportComptableSeulementEnModeComptable)
{
    using app::ui::dialogue_comptabilite::DialogueExportComptable;
    // The explanation common to both accounts. Only the ending changes, because an employee does
    // not have the entry that activates the mode and is told to ask the administrator.
    const QString debut =
        "L'export comptable fait partie du mode comptable, qui n'est pas activé sur ce poste.\n\n";
    struct Cas {
        const char *nom;
        std::optional<QString> role;
        QString fin;
    };
    for (const Cas &c : {Cas{"sans session", std::nullopt, "Activez-le dans Outils > Mode comptable…"},
                         Cas{"employé", QStringLiteral("employe"),
                             "Demandez à l'administrateur de l'activer (Outils > Mode comptable…)."}}) {
        SCOPED_TRACE(c.nom);
        if (c.role)
            connecter(*c.role, {"tavuclient"});
        else
            serveur_reseau::definir_session_active(nullptr);
        // Written explicitly for each case so that the refusal does not depend on a default value.
        depot::definir_parametre(app::comptabilite::CLE_MODE, "0");
        auto f = fenetre();
        const tests::BoiteLue boite =
            tests::lire_et_fermer([&] { action(*f, "Export comptable du mois…")->trigger(); });
        EXPECT_EQ(boite.nombre, 1);
        EXPECT_EQ(boite.titre, "Export comptable");
        EXPECT_EQ(boite.texte, debut + c.fin);
    }

    // The session is still that of the last case, the employee. Once the mode is on, that account
    // too gets the export dialogue instead of the message.
    depot::definir_parametre(app::comptabilite::CLE_MODE, "1");
    auto f = fenetre();
    bool ouvert = false;
    tests::quand_modal<DialogueExportComptable>([&](DialogueExportComptable *d) {
        ouvert = true;
        d->reject();
    });
    action(*f, "Export comptable du mois…")->trigger();
    EXPECT_TRUE(ouvert);
}

// --- Capture ---

TEST_F(FenetreMenus, CaptureFenetreEtMenuOutils)
{
    // The theme can be chosen through an environment variable, so the same test can produce
    // captures in another theme; « clair » applies when it is not set.
    app::ui::theme::appliquer(qEnvironmentVariable("TAVU_THEME", "clair"));
    connecter("employe", {"tavuclient", "clients", "fiche", "operations", "echeancier"});
    auto f = fenetre();
    // A fixed size keeps the captures comparable from one run to the next.
    f->resize(1366, 768);
    EXPECT_FALSE(tests::capturer(*f, "fenetre_client").isNull());
    // Index 1 is the tools menu, between the file menu and the help menu.
    QMenu *outils = f->menuBar()->actions().at(1)->menu();
    // `popup` returns at once, unlike `exec`, so the menu is still open when the next line
    // captures it.
    outils->popup(f->mapToGlobal(QPoint(60, 20)));
    const QImage menu = tests::capturer(*outils, "fenetre_client_outils");
    // A minimum height that fails if the menu is captured without its entries.
    EXPECT_GT(menu.height(), 200);
    outils->hide();

    // Toutes les pages, l'entrée choisie en gras.
    serveur_reseau::definir_session_active(nullptr);
    // A second window is required because the first was built for the employee, whose modules do
    // not include every page; without a session they are all visible.
    auto g = fenetre();
    g->resize(1366, 768);
    g->onglets->setCurrentIndex(fp::ONGLET_DOCUMENTS);
    EXPECT_FALSE(tests::capturer(*g, "fenetre_client_devis").isNull());
    g->onglets->setCurrentIndex(fp::ONGLET_ARTICLES);
    EXPECT_FALSE(tests::capturer(*g, "fenetre_client_articles").isNull());
}

} // namespace

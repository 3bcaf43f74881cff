// Fenêtres à onglets des menus Fichier et Outils : clés des textes, lignes et
// onglets, entrées en plus, tables des deux applications, interception de la barre.
#include "app/ui/fenetre_menu.h"

#include "app/depot_test.h"
#include "app/ui/fenetre_principale.h"
#include "app/ui/dialogue_import_tarifs.h"
#include "app/ui/onglet_tarifs.h"
#include "serveur_reseau.h"
#include "serveur_reseau_test.h"
#include "support/captures.h"
#include "support/modaux.h"
#include "support/principal_test.h"
#include "tavustock/ui/fenetre_principale.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTimer>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace fm = app::ui::fenetre_menu;
using fm::Entree;
using fm::FenetreMenu;

namespace {

TEST(CleDeMenu, FinsEtMarquesRetirees)
{
    struct Cas {
        const char *texte, *cle;
    };
    // After the ampersand goes, one "…" is removed from the end, then one "...", in that order. So
    // "x...…" loses both and gives "x", while "x…..." loses just the dots and keeps "…". A second
    // ellipsis of the same kind stays: "x....." gives "x..". Outer spaces are trimmed, inner ones
    // are kept.
    const QList<Cas> cas{
        {"&Fichier", "Fichier"},
        {"Paramètres…", "Paramètres"},
        {"&Paramètres...", "Paramètres"},
        {"  Paramètres  ", "Paramètres"},
        {"Paramètres …", "Paramètres"},
        {"x...…", "x"},
        {"x…...", "x…"},
        {"x……", "x…"},
        {"x.....", "x.."},
        {"paramètres", "paramètres"},  // la casse compte
        {"Parametres", "Parametres"},  // les accents aussi
        {"Sauvegarder  vers", "Sauvegarder  vers"},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(fm::_cle(QString::fromUtf8(c.texte)), QString::fromUtf8(c.cle)) << c.texte;
}

// Une fenêtre de test avec deux menus construits à la main.
class MenusDeTest : public ::testing::Test {
protected:
    QMainWindow fenetre;
    // The menus are created in the order Fichier, Outils, Aide. The test of references to another
    // menu relies on it, since the first match wins.
    QMenu *fichier = fenetre.menuBar()->addMenu("&Fichier");
    QMenu *outils = fenetre.menuBar()->addMenu("&Outils");
    QMenu *aide = fenetre.menuBar()->addMenu("&Aide");
    // Log of triggered actions as "menu title > text". The title keeps its ampersand, so expected
    // entries read "&Outils > ...".
    QStringList declenchees;

    // The action belongs to the window and not to the menu, and it writes to the log when
    // triggered. An empty shortcut text leaves the action without one.
    QAction *ajouter(QMenu *menu, const QString &texte, const QString &raccourci = {})
    {
        auto *action = new QAction(texte, &fenetre);
        if (!raccourci.isEmpty())
            action->setShortcut(QKeySequence(raccourci));
        QObject::connect(action, &QAction::triggered, [this, texte, menu] {
            declenchees << menu->title() + " > " + texte;
        });
        menu->addAction(action);
        return action;
    }

    // Titres des onglets de la fenêtre.
    static QStringList titres(const FenetreMenu &f)
    {
        QStringList t;
        for (int i = 0; i < f.onglets->count(); ++i)
            t << f.onglets->tabText(i);
        return t;
    }
    // Textes des boutons d'un onglet, dans l'ordre des lignes.
    static QStringList lignes(const FenetreMenu &f, const QString &onglet)
    {
        // A title that matches no tab gives an empty list, so the comparison in the test fails
        // instead of the helper.
        QStringList textes;
        for (int i = 0; i < f.onglets->count(); ++i)
            if (f.onglets->tabText(i) == onglet)
                for (QPushButton *b : f.onglets->widget(i)->findChildren<QPushButton *>())
                    textes << b->text();
        return textes;
    }
};

TEST_F(MenusDeTest, OngletsAutresEtLignesAbsentes)
{
    // The menu mixes the states an entry can have: with a shortcut, absent from the table, hidden,
    // disabled, a separator, without text, hidden and named by the footer, and a submenu.
    ajouter(fichier, "Sauvegarder la base", "Ctrl+S");
    ajouter(fichier, "Oubliée");
    ajouter(fichier, "Cachée")->setVisible(false);
    ajouter(fichier, "Grisée…")->setEnabled(false);
    fichier->addSeparator();
    ajouter(fichier, "");
    ajouter(fichier, "Quitter")->setVisible(false);  // nommée par le pied
    // A submenu counts as one line under its own title. Its content, "Fichier 1", must not be
    // listed.
    QMenu *sous_menu = fichier->addMenu("Récents");
    ajouter(sous_menu, "Fichier 1");

    // "Grisée..." has to match the menu's "Grisée…" through the common key. "Cachée" is named but
    // gives no line, and the second tab must vanish because neither of its entries produces one.
    const fm::TableOnglets table{
        {"Base", {Entree{"Sauvegarder la base", "Tout de suite."}, Entree{"Grisée..."}, Entree{"Cachée"}}},
        {"Vide", {Entree{"Inconnue"}, Entree{"Cachée"}}},
    };
    FenetreMenu f(&fenetre, "Fichier", fichier, table, {Entree{"Quitter"}});
    EXPECT_EQ(f.parent(), &fenetre);
    EXPECT_EQ(f.windowTitle(), "Fichier");
    EXPECT_EQ(titres(f), (QStringList{"Base", "Autres"}));
    EXPECT_EQ(lignes(f, "Base"), (QStringList{"Sauvegarder la base   (Ctrl+S)", "Grisée…"}));
    // What is visible in the menu but named nowhere ends up here. The separator and the entry
    // without text are left out, and so are the hidden ones.
    EXPECT_EQ(lignes(f, "Autres"), (QStringList{"Oubliée", "Récents"}));
    // Buttons are indexed by the text of the menu action, without the shortcut that the button
    // itself displays.
    ASSERT_TRUE(f.boutons.contains("Sauvegarder la base"));
    EXPECT_TRUE(f.boutons["Sauvegarder la base"]->isEnabled());
    // The key is the menu's spelling with "…", not the table's with three dots.
    EXPECT_FALSE(f.boutons["Grisée…"]->isEnabled());
    EXPECT_FALSE(f.boutons.contains("Quitter"));  // cachée : pas de bouton au pied
    EXPECT_EQ(f.onglets->widget(0)->findChild<QLabel *>()->text(), "Tout de suite.");

    // Tout placé : pas d'« Autres ».
    FenetreMenu tout(&fenetre, "Fichier", fichier,
                     {{"Tout", {Entree{"Sauvegarder la base"}, Entree{"Oubliée"}, Entree{"Grisée…"},
                                Entree{"Récents"}}}},
                     {Entree{"Quitter"}});
    // "Cachée" is missing from this table, yet it does not bring the extra tab back, because it is
    // hidden.
    EXPECT_EQ(titres(tout), (QStringList{"Tout"}));
}

TEST_F(MenusDeTest, BullesRenvoisEtDoublons)
{
    ajouter(fichier, "Sans bulle");
    // The same words as the label, apart from the ending. Such a tooltip teaches nothing and must
    // be dropped.
    ajouter(fichier, "Même bulle")->setToolTip("Même bulle...");
    ajouter(fichier, "Avec bulle")->setToolTip("Explication");
    ajouter(fichier, "Double");
    // Both texts reduce to the same key. The later action gets the button, and the earlier one
    // must not reappear as a forgotten entry.
    QAction *double_tard = ajouter(fichier, "Double…");
    QAction *outil = ajouter(outils, "Outil partagé");
    ajouter(aide, "Outil partagé…");

    // The last entry points at an action outside the menu shown. Its fifth field is the label of
    // the button, which is also the key used to find it.
    const fm::TableOnglets table{{"Lignes",
                                  {Entree{"Sans bulle"}, Entree{"Même bulle"}, Entree{"Avec bulle"}, Entree{"Double"},
                                   Entree{"Outil partagé", "", {}, {}, QString("Renvoi")}}}};
    FenetreMenu f(&fenetre, "Fichier", fichier, table);
    // QAction returns its own text when no tooltip was set, so copying toolTip() as it is would
    // give "Sans bulle" here.
    EXPECT_EQ(f.boutons["Sans bulle"]->toolTip(), "");
    EXPECT_EQ(f.boutons["Même bulle"]->toolTip(), "");
    EXPECT_EQ(f.boutons["Avec bulle"]->toolTip(), "Explication");
    EXPECT_EQ(f.boutons["Double…"]->text(), "Double…");  // la plus tardive du menu montré
    EXPECT_EQ(titres(f), (QStringList{"Lignes"}));         // le renvoi ne compte ni placé ni oublié

    // Le renvoi vers un autre menu déclenche la première action trouvée (Outils avant Aide).
    f.boutons["Renvoi"]->click();
    // The click only records the choice and closes the window with Accepted. The action itself
    // waits for lancer_choix.
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(declenchees.isEmpty());  // rien tant que la fenêtre n'a pas lancé
    // Called twice on purpose: the choice is used up by the first call, so the log must hold one
    // entry.
    f.lancer_choix();
    f.lancer_choix();
    EXPECT_EQ(declenchees, (QStringList{"&Outils > Outil partagé"}));
    Q_UNUSED(outil);
    Q_UNUSED(double_tard);
}

TEST_F(MenusDeTest, EntreesEnPlusLanceesApresFermeture)
{
    ajouter(fichier, "Quitter");
    int appels = 0;
    bool fenetre_fermee = false;
    // A QPointer turns null if the window is destroyed, so the action below can test it before
    // asking whether it is visible.
    QPointer<FenetreMenu> ouverte;
    // These entries carry their own function instead of naming a menu action. The fourth field,
    // when present, is a condition that decides whether the button is enabled.
    const fm::TableOnglets table{
        {"En plus",
         {Entree{"Grisée", "", [] {}, [] { return false; }},
          Entree{"Libre", "", [&] {
                     ++appels;
                     // Recorded at the moment of the launch: the window must already be hidden, so
                     // that the action does not run behind a modal window.
                     fenetre_fermee = ouverte && !ouverte->isVisible();
                 }}}}};
    struct Cas {
        const char *nom;
        std::function<void(FenetreMenu *)> geste;
        int appels;
    };
    // Three ways out of the window, with the number of launches expected: none for the close
    // button or Escape, one for the entry itself.
    const QList<Cas> cas{
        {"Fermer",
         [](FenetreMenu *f) { f->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click(); }, 0},
        {"Échap", [](FenetreMenu *f) { QTest::keyClick(f, Qt::Key_Escape); }, 0},
        {"clic", [](FenetreMenu *f) { f->boutons["Libre"]->click(); }, 1},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        appels = 0;
        // Starts at the wrong value, so the check after the window closes also fails if the
        // callback never ran.
        bool grisee_active = true;
        tests::quand_modal<FenetreMenu>([&](FenetreMenu *f) {
            ouverte = f;
            grisee_active = f->boutons["Grisée"]->isEnabled();
            EXPECT_TRUE(f->boutons["Libre"]->isEnabled());
            EXPECT_EQ(f->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->text(), "Fermer");
            c.geste(f);
        });
        // The call blocks until the window is closed. What it returns is held through a QPointer,
        // which would be null if the window had already been deleted.
        const QPointer<FenetreMenu> fermee = fm::ouvrir(&fenetre, "Fichier", fichier, table, {Entree{"Quitter"}});
        EXPECT_FALSE(grisee_active);
        EXPECT_EQ(appels, c.appels);
        if (c.appels) {
            EXPECT_TRUE(fenetre_fermee);
            ASSERT_TRUE(fermee);
            fermee->lancer_choix();  // déjà lancée : plus rien
            EXPECT_EQ(appels, 1);
        }
        // Extra entries run their own function and must not trigger a menu action.
        EXPECT_TRUE(declenchees.isEmpty());
    }
}

// --- Les deux fenêtres principales ---

void connecter(const QString &role)
{
    // The session points at a closed local port, so requests fail without reaching a server. Only
    // the role varies between callers; the modules granted stay the same.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()), QStringLiteral("jeton"),
        QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")},
                    {QStringLiteral("role"), role},
                    {QStringLiteral("acces_modules"), QJsonArray{"tavuclient", "tavustock", "tarifs"}}},
        true));
}

class FenetresReelles : public tests::AvecBaseStock<tests::BaseClientPrete> {
protected:
    void TearDown() override
    {
        // The session is global state. It is cleared before the base class tears down, so that the
        // next test does not inherit the connected user.
        serveur_reseau::definir_session_active(nullptr);
        AvecBaseStock::TearDown();
    }

    struct Vue {
        QStringList onglets;
        QMap<QString, QStringList> lignes;
        QStringList pied;
    };
    // Ce que montre la fenêtre ouverte par `ouvrir`, refermée sans rien lancer.
    static Vue voir(const std::function<void()> &ouvrir)
    {
        // The callback fills this record while the window is open, then rejects it so that no
        // entry is launched. It must be armed before ouvrir() is called, because that call blocks.
        Vue vue;
        tests::quand_modal<FenetreMenu>([&](FenetreMenu *f) {
            for (int i = 0; i < f->onglets->count(); ++i) {
                vue.onglets << f->onglets->tabText(i);
                for (QPushButton *b : f->onglets->widget(i)->findChildren<QPushButton *>())
                    vue.lignes[f->onglets->tabText(i)] << b->text();
            }
            // The search goes through the whole window and also finds the buttons inside the tabs.
            // The footer is what remains once those and the standard close button are set aside.
            for (QPushButton *b : f->findChildren<QPushButton *>())
                if (!f->onglets->isAncestorOf(b) && b->text() != "Fermer")
                    vue.pied << b->text();
            f->reject();
        });
        ouvrir();
        return vue;
    }
};

TEST_F(FenetresReelles, TablesDesDeuxApplications)
{
    // Built without a connected session, so this part checks the full tables. An unexpected
    // "Autres" tab would reveal a menu entry that the tables forgot.
    app::ui::fenetre_principale::FenetrePrincipale client;
    const Vue fichier = voir([&] { fm::ouvrir_fenetre_fichier(&client); });
    EXPECT_EQ(fichier.onglets, (QStringList{"Sauvegarde", "Importer", "Exporter"}));
    EXPECT_EQ(fichier.pied, (QStringList{"Retour à l'accueil", "Quitter"}));
    EXPECT_EQ(fichier.lignes["Sauvegarde"].size(), 6);
    EXPECT_EQ(fichier.lignes["Importer"],
              (QStringList{"Importer des clients…", "Importer les échéances…", "Importer des tarifs…",
                           "Importer la correspondance article/activité…"}));
    const Vue outils = voir([&] { fm::ouvrir_fenetre_outils(&client); });
    EXPECT_EQ(outils.onglets, (QStringList{"Données", "Articles", "Réseau et comptes", "Comptabilité", "Scan"}));
    EXPECT_EQ(outils.pied, (QStringList{"Paramètres…"}));

    tavustock::ui::fenetre_principale::FenetrePrincipale stock;
    const Vue fichier_stock = voir([&] { fm::ouvrir_fenetre_fichier(&stock); });
    EXPECT_EQ(fichier_stock.onglets, (QStringList{"Sauvegarde", "Importer", "Exporter"}));
    // One line fewer than the six of the client application: the entry that opens the backup
    // folder does not exist here.
    EXPECT_EQ(fichier_stock.lignes["Sauvegarde"].size(), 5);
    EXPECT_FALSE(fichier_stock.lignes["Sauvegarde"].contains("Ouvrir le dossier des sauvegardes"));
    const Vue outils_stock = voir([&] { fm::ouvrir_fenetre_outils(&stock); });
    EXPECT_EQ(outils_stock.onglets, (QStringList{"Articles", "Dépôts et pertes", "Réseau et comptes"}));

    // Un employé : ni clôture, ni mode comptable, ni comptes, ni postes.
    connecter("employe");
    // Built after the session is set, so the window is created with the employee's role already in
    // place.
    app::ui::fenetre_principale::FenetrePrincipale employe;
    const Vue outils_employe = voir([&] { fm::ouvrir_fenetre_outils(&employe); });
    // Entries withheld from this role must disappear altogether and not fall back into the tab for
    // forgotten ones.
    EXPECT_FALSE(outils_employe.onglets.contains("Autres"));
    QStringList toutes;
    for (const QStringList &l : outils_employe.lignes)
        toutes << l;
    for (const char *absente : {"Clôture de période…", "Mode comptable…", "Postes connectés…", "Gestion des comptes…"})
        EXPECT_FALSE(toutes.contains(QString::fromUtf8(absente))) << absente;
    // A counter-check: without it, a window that lost its whole content would pass the loop above.
    EXPECT_TRUE(toutes.contains("Synchroniser maintenant…"));
}

TEST_F(FenetresReelles, ImportDesTarifsEtRenvoiVersOutils)
{
    app::ui::fenetre_principale::FenetrePrincipale f;
    for (const bool actif : {true, false}) {
        SCOPED_TRACE(actif);
        // The entry has no state of its own: it has to follow the import button of the tariffs
        // page each time the window is opened.
        f.onglet_tarifs->bouton_importer->setEnabled(actif);
        // Set to the opposite of the expected value, so a callback that does not run makes the
        // test fail.
        bool bouton_actif = !actif;
        tests::quand_modal<FenetreMenu>([&](FenetreMenu *m) {
            bouton_actif = m->boutons["Importer des tarifs…"]->isEnabled();
            m->reject();
        });
        fm::ouvrir_fenetre_fichier(&f);
        EXPECT_EQ(bouton_actif, actif);
    }
    // The loop ended with the button disabled, and the click below needs the entry to be active.
    f.onglet_tarifs->bouton_importer->setEnabled(true);
    // L'entrée ouvre la fenêtre d'import des tarifs de la page.
    QWidget *parent_import = nullptr;
    tests::quand_modal<FenetreMenu>([&](FenetreMenu *m) {
        // Nested because the import dialog opens only after the click has closed the menu window.
        tests::quand_modal<app::ui::dialogue_import_tarifs::DialogueImportTarifs>(
            [&](app::ui::dialogue_import_tarifs::DialogueImportTarifs *d) {
                parent_import = d->parentWidget();
                d->reject();
            });
        m->boutons["Importer des tarifs…"]->click();
    });
    fm::ouvrir_fenetre_fichier(&f);
    // The dialog's parent must be the page itself, which shows that the entry goes through the
    // page and not through the main window.
    EXPECT_EQ(parent_import, f.onglet_tarifs);

    // Une fenêtre sans page des tarifs n'a pas l'entrée.
    QMainWindow nue;
    nue.menuBar()->addMenu("&Fichier")->addAction("Importer des clients…");
    // A bare window has to be registered before its menus can be opened as tabbed windows. The
    // second argument selects which application's tables apply.
    fm::installer_rangement(&nue, "tavuclient");
    EXPECT_FALSE(voir([&] { fm::ouvrir_fenetre_fichier(&nue); }).lignes["Importer"].contains("Importer des tarifs…"));

    // « Export comptable du mois… » de la fenêtre Fichier déclenche l'action du menu Outils.
    QAction *export_comptable = nullptr;
    for (QAction *a : f.findChildren<QAction *>())
        if (a->text() == "Export comptable du mois…")
            export_comptable = a;
    ASSERT_NE(export_comptable, nullptr);
    // Attached before the window opens, so the single trigger expected at the end cannot be
    // missed.
    QSignalSpy declenchee(export_comptable, &QAction::triggered);
    tests::quand_modal<FenetreMenu>([](FenetreMenu *m) { m->boutons["Export comptable du mois…"]->click(); });
    // The action answers with a message box that would block the test. This second callback is
    // ready before the window opens and closes that box.
    tests::quand_modal<QMessageBox>([](QMessageBox *b) { b->close(); });  // mode comptable inactif
    fm::ouvrir_fenetre_fichier(&f);
    EXPECT_EQ(declenchee.count(), 1);
}

TEST_F(FenetresReelles, CaptureFenetreOutils)
{
    app::ui::fenetre_principale::FenetrePrincipale f;
    QImage image;
    tests::quand_modal<FenetreMenu>([&](FenetreMenu *m) {
        // The image has to be taken inside the callback, while the window is on screen; after the
        // reject there would be nothing left to draw.
        image = tests::capturer(*m, "fenetre_outils_tavuclient");
        m->reject();
    });
    fm::ouvrir_fenetre_outils(&f);
    EXPECT_FALSE(image.isNull());
}

// --- Interception de la barre ---

class Interception : public MenusDeTest {
protected:
    // The menus are filled before the interception is installed, then the window is shown and
    // activated. Shortcuts and keyboard handling need an active window, so setup stops if
    // activation does not come.
    void SetUp() override
    {
        ajouter(fichier, "Sauvegarder la base", "Ctrl+S");
        ajouter(outils, "Réglages");
        ajouter(aide, "À propos");
        fm::installer_rangement(&fenetre, "tavuclient");
        fenetre.resize(600, 400);
        fenetre.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        fenetre.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenetre));
    }

    // Titres des fenêtres à onglets ouvertes pendant `geste`, refermées aussitôt.
    QStringList fenetres_ouvertes(const std::function<void()> &geste)
    {
        // A timer watches for the windows because they open in a nested event loop inside the
        // gesture, or a little after it. Other modal windows are ignored, as the cast then gives
        // null.
        QStringList titres;
        QTimer guetteur;
        guetteur.setInterval(5);
        QObject::connect(&guetteur, &QTimer::timeout, [&] {
            if (auto *m = qobject_cast<FenetreMenu *>(QApplication::activeModalWidget())) {
                titres << m->windowTitle();
                m->reject();
            }
        });
        guetteur.start();
        geste();
        // Keeps the event loop turning for about 20 x 10 = 200 ms after the gesture, so that a
        // window opened by a delayed call is still seen and closed. An empty result then means
        // that none came.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(10);
        }
        return titres;
    }
    // Coordinates are those of the menu bar, which suits clicks sent to the bar; cursor positions
    // need mapToGlobal first.
    QPoint centre(QMenu *menu) const { return fenetre.menuBar()->actionGeometry(menu->menuAction()).center(); }
};

TEST_F(Interception, ClicGaucheOuvreLaFenetreAuLieuDuMenu)
{
    bool menu_montre = false;
    // aboutToShow is emitted before a menu appears, so it catches a menu that flashes and closes,
    // which a later isVisible() would miss.
    QObject::connect(fichier, &QMenu::aboutToShow, [&] { menu_montre = true; });
    EXPECT_EQ(fenetres_ouvertes([&] { QTest::mouseClick(fenetre.menuBar(), Qt::LeftButton, {}, centre(fichier)); }),
              QStringList{"Fichier"});
    EXPECT_FALSE(menu_montre);

    // Un clic droit, ou l'Aide : rien de détourné.
    EXPECT_TRUE(fenetres_ouvertes([&] {
                    QTest::mouseClick(fenetre.menuBar(), Qt::RightButton, {}, centre(fichier));
                }).isEmpty());
    bool aide_montree = false;
    QObject::connect(aide, &QMenu::aboutToShow, [&] { aide_montree = true; });
    EXPECT_TRUE(fenetres_ouvertes([&] {
                    QTest::mouseClick(fenetre.menuBar(), Qt::LeftButton, {}, centre(aide));
                }).isEmpty());
    EXPECT_TRUE(aide_montree);
    // The help menu opened as a normal popup and would stay open over the next events, so it is
    // closed by hand.
    aide->hide();
}

TEST_F(Interception, AuClavierSelonLaPlaceDeLaSouris)
{
    // The point (300, 300) lies inside the 600 x 400 window but well below the bar. Activating an
    // entry then looks like a keyboard action and must open the window.
    QCursor::setPos(fenetre.mapToGlobal(QPoint(300, 300)));
    EXPECT_EQ(fenetres_ouvertes([&] { fenetre.menuBar()->setActiveAction(outils->menuAction()); }),
              QStringList{"Outils"});
    EXPECT_FALSE(outils->isVisible());

    // With the cursor over the bar, the same activation may come from the mouse passing by.
    // Neither the window nor the menu may open in that case.
    QCursor::setPos(fenetre.menuBar()->mapToGlobal(centre(aide)));
    EXPECT_TRUE(fenetres_ouvertes([&] { fenetre.menuBar()->setActiveAction(fichier->menuAction()); }).isEmpty());
    EXPECT_FALSE(fichier->isVisible());
}

TEST_F(Interception, RaccourcisSansFenetreEtBarreSansMenusDetournes)
{
    // A shortcut goes straight to its action: no window opens and the log shows one trigger.
    EXPECT_TRUE(fenetres_ouvertes([&] { QTest::keyClick(&fenetre, Qt::Key_S, Qt::ControlModifier); }).isEmpty());
    EXPECT_EQ(declenchees, (QStringList{"&Fichier > Sauvegarder la base"}));

    QMainWindow autre;
    QMenu *edition = autre.menuBar()->addMenu("&Édition");
    edition->addAction("Copier");
    fm::installer_rangement(&autre, "tavustock");
    fm::_Intercepteur *intercepteur = fm::_intercepteur_menus(&autre);
    ASSERT_NE(intercepteur, nullptr);
    // Neither menu title is known to the tables, so the interceptor exists but has nothing to
    // divert, and opening the Fichier window gives null.
    EXPECT_TRUE(intercepteur->correspondances.isEmpty());
    EXPECT_EQ(fm::ouvrir_fenetre_fichier(&autre), nullptr);
    // The event is handed directly to the filter to read its answer: false lets the click continue
    // to the bar as usual.
    QMouseEvent clic(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    EXPECT_FALSE(intercepteur->eventFilter(autre.menuBar(), &clic));
}

} // namespace

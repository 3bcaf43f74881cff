/*
 * Builds the stock window's nine pages, navigation frame, menus and permission locks, then keeps
 * them in step with the data. Pages are tied together by position: the tab order, the page
 * records, the rights keys and the ONGLET_ constants must all agree. User commands go from a menu
 * action to a method that opens a dialog or calls a shared helper, then reloads whatever that
 * command may have changed. Tab changes, synchronisation passes and year changes each have their
 * own refresh path, and all of them end by recomputing the copy reminder in the status bar.
 * Construction order matters, because later steps use widgets and menu actions made by earlier
 * ones.
 */
#include "tavustock/ui/fenetre_principale.h"

#include "app/liaison_stock.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/annee_ui.h"
#include "app/ui/dialogue_renommer_article.h"
#include "app/ui/dialogues.h"
#include "app/ui/export_excel.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/fenetre_menu.h"
#include "app/ui/guide.h"
#include "app/ui/maj_barre.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_articles.h"
#include "app/ui/sauvegarde_ui.h"
#include "app/depot.h"
#include "articles_communs.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"
#include "tavustock/config.h"
#include "tavustock/ui/dialogue_articles_sans_stock.h"
#include "tavustock/ui/dialogue_etat_pertes.h"
#include "tavustock/ui/dialogue_etiquettes.h"
#include "tavustock/ui/dialogue_import_stock.h"
#include "tavustock/ui/dialogues.h"
#include "tavustock/ui/onglet_comptage.h"
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_historique.h"
#include "tavustock/ui/onglet_inventaire.h"
#include "tavustock/ui/onglet_mouvements.h"
#include "tavustock/ui/onglet_reapprovisionnement.h"
#include "tavustock/ui/onglet_stock.h"
#include "tavustock/ui/onglet_transferts.h"
#include "tavustock/ui/widgets.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <optional>

namespace tavustock::ui::fenetre_principale {

namespace config = tavustock::config;
namespace annee_ui = app::ui::annee_ui;
namespace navigation_ui = app::ui::navigation;

namespace {

// Fiche d'une page : `icone`, `titre`, `section`, `ordre` quand il est donné, `aide`.
commun::Enregistrement page(const char *icone, const char *titre, const char *section, std::optional<double> ordre,
                            const char *aide)
{
    // The texts arrive as narrow literals with accents, hence the explicit UTF-8 decoding.
    commun::Enregistrement p{{QStringLiteral("icone"), QString::fromUtf8(icone)},
                             {QStringLiteral("titre"), QString::fromUtf8(titre)},
                             {QStringLiteral("section"), QString::fromUtf8(section)}};
    // A page without an order gets no `ordre` key at all, so a reader can tell "not given" from a
    // real value such as 0.5.
    if (ordre)
        p.definir(QStringLiteral("ordre"), *ordre);
    p.definir(QStringLiteral("aide"), QString::fromUtf8(aide));
    return p;
}

} // namespace

// The position in this list is the tab index. "Historique article" is the eighth record, so it
// describes index 7, the eighth addTab call and the eighth rights key. Inserting a page in the
// middle shifts all of them; `section` and `ordre` can change without touching the index.
const QList<commun::Enregistrement> PAGES_TAVUSTOCK = {
    page("stock", "Stock", "Stock", std::nullopt,
         "Ce qu'il vous reste de chaque article, dans chaque dépôt ou magasin."),
    page("mouvements", "Mouvements", "Stock", std::nullopt,
         "Les entrées et sorties de marchandise. Enregistrez ici un arrivage, une sortie ou une casse."),
    page("reappro", "Réapprovisionnement", "Suivi", std::nullopt,
         "Les articles qui passent sous le seuil choisi : il est temps d'en racheter."),
    page("inventaire", "Inventaire", "Suivi", std::nullopt,
         "La valeur de votre stock (quantité × prix de revient), sur la période choisie."),
    page("comptage", "Comptage", "Suivi", std::nullopt,
         "Comptez ce qu'il y a réellement en rayon : le logiciel corrige le stock."),
    page("fournisseurs", "Fournisseurs", "Achats", 7, "Vos fournisseurs et vos achats (quantités, prix d'achat)."),
    page("transfert", "Transferts", "Stock", 1.5,
         "Déplacer de la marchandise d'un dépôt à un autre (magasin → dépôt, dépôt → magasin)."),
    page("historique", "Historique article", "Suivi", 2.5,
         "Tout ce qui est entré et sorti pour un article, sur la période choisie, et son prix moyen d'achat."),
    page("articles", "Articles", "Stock", 0.5,
         "Tous vos articles au même endroit : catégorie, stock de chaque source, prix. Modifié ici, changé partout."),
};

// --- Construction ---

FenetrePrincipale::FenetrePrincipale()
{
    setWindowTitle(QStringLiteral("TavuGestion — ") + config::NOM_APPLICATION + QStringLiteral(" ")
                   + config::VERSION);
    resize(1300, 800);
    // The pages come first because the navigation frame is built around the finished tab widget.
    creer_pages();
    creer_navigation();
    app::ui::etat_fenetre::ne_jamais_depasser_l_ecran(this);

    // Must exist before the first call to mettre_a_jour_copie, which writes to this label without
    // a null test. Added as a permanent widget, it stays visible while temporary status messages
    // come and go.
    alerte_copie = new QLabel;
    statusBar()->addPermanentWidget(alerte_copie);
    _appliquer_acces_onglets();
    // Seulement maintenant : cacher la page courante en change, sans rien rafraîchir.
    connect(onglets, &QTabWidget::currentChanged, this,
            diagnostic::garde([this](int index) { _onglet_change(index); }));
    _construire_menus();
    // Après les menus : le verrou retrouve leurs actions par leur texte.
    _appliquer_verrouillage_permissions();
    try {
        barre_maj = app::ui::maj_barre::installer(this);
    } catch (...) {
        // La fenêtre sert aussi sans barre de mise à jour.
        barre_maj = nullptr;
    }
    // Shown for 4 seconds, then cleared by the status bar itself.
    statusBar()->showMessage(QStringLiteral("Prêt"), 4000);
    statusBar()->setToolTip(QStringLiteral("Base de données : ") + config::FICHIER_BASE());
    // First computation of the reminder; later ones come from tab changes, refreshes and copy
    // commands.
    mettre_a_jour_copie();
    creer_minuteries();

    auto *plein_ecran = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(plein_ecran, &QShortcut::activated, this,
            diagnostic::garde([this] { app::ui::etat_fenetre::basculer_plein_ecran(this); }));
    permissions::afficher_etat_reseau(this);
    app::ui::sauvegarde_ui::installer_copie_automatique(this);
}

// Creates the pages in index order. addTab numbers them in call order, from 0 for Stock to 8 for
// Articles, and makes the tab widget their owner, so none is deleted by hand.
void FenetrePrincipale::creer_pages()
{
    onglets = new QTabWidget;
    onglets->setDocumentMode(true);
    onglet_stock = new onglet_stock::OngletStock;
    onglets->addTab(onglet_stock, QStringLiteral("Stock"));
    onglet_mouvements = new onglet_mouvements::OngletMouvements;
    onglets->addTab(onglet_mouvements, QStringLiteral("Mouvements"));
    onglet_reappro = new onglet_reapprovisionnement::OngletReapprovisionnement;
    onglets->addTab(onglet_reappro, QStringLiteral("Réapprovisionnement"));
    onglet_inventaire = new onglet_inventaire::OngletInventaire;
    onglets->addTab(onglet_inventaire, QStringLiteral("Inventaire"));
    onglet_comptage = new onglet_comptage::OngletComptage;
    onglets->addTab(onglet_comptage, QStringLiteral("Comptage"));
    onglet_fournisseurs = new onglet_fournisseurs::OngletFournisseurs;
    onglets->addTab(onglet_fournisseurs, QStringLiteral("Fournisseurs"));
    onglet_transferts = new onglet_transferts::OngletTransferts;
    onglets->addTab(onglet_transferts, QStringLiteral("Transferts"));
    onglet_historique = new onglet_historique::OngletHistorique;
    onglets->addTab(onglet_historique, QStringLiteral("Historique article"));
    onglet_articles = new app::ui::onglet_articles::OngletArticles;
    onglets->addTab(onglet_articles, QStringLiteral("Articles"));
}

// Needs `onglets` already filled. Wraps it in the navigation frame, adds the year widgets to the
// frame, then hands the frame to the window, which owns its central widget.
void FenetrePrincipale::creer_navigation()
{
    navigation = new navigation_ui::CadreNavigation(onglets, QStringLiteral("TavuStock"),
                                                    QStringLiteral("Stock et dépôts · ") + config::VERSION,
                                                    PAGES_TAVUSTOCK);
    connect(navigation, &navigation_ui::CadreNavigation::retour_accueil, this,
            diagnostic::garde([this] { retour_accueil(); }));

    // From here on the year picker is not null, which is what tout_rafraichir tests before
    // touching it and the badge.
    selecteur_annee = new annee_ui::SelecteurAnnee;
    pastille_annee = new annee_ui::PastilleAnnee;
    connect(selecteur_annee, &annee_ui::SelecteurAnnee::change, this,
            diagnostic::garde([this] { _annee_changee(); }));
    navigation->ajouter_au_pied(selecteur_annee);
    navigation->ajouter_a_l_entete(pastille_annee);
    // Le garde-fou de l'écran a besoin du widget central en place.
    setCentralWidget(navigation);
}

// Gives the synchronisation base class its callbacks and schedules the first article harmonisation
// when no session is there to do it.
void FenetrePrincipale::creer_minuteries()
{
    // Enfants de la fenêtre : la pause les trouve et les arrête.
    fenetre_synchronisee::ReglesSynchronisation regles;
    // Two depths of refresh: a pass uses the shorter one, which leaves the year picker and most
    // selection lists alone, while a command reloads everything.
    regles.rafraichir_apres_passe = [this] { _rafraichir_apres_sync(); };
    regles.rafraichir_apres_commande = [this] { tout_rafraichir(); };
    regles.harmoniser = [this] { _harmoniser_articles(); };
    regles.harmonisation_differee = true;
    demarrer_synchronisation(std::move(regles));

    // False means "check still to do". The empty state counts as done in _verifier_articles_auto,
    // so without this line the automatic check would not run.
    _verification_articles_faite = false;
    // Avec une session, la première synchronisation s'en charge : un poste
    // secondaire ne crée pas les fiches que le principal va envoyer.
    if (!serveur_reseau::session_active()) {
        // Without a session, creation of article records is allowed right away. The zero-delay
        // timer runs the harmonisation once control is back in the event loop, so after the
        // constructor has finished.
        articles_communs::autoriser_creation_fiches(true);
        QTimer::singleShot(0, this, diagnostic::garde([this] { _harmoniser_articles(); }));
    }
}

// --- Droits ---

namespace {

// Clé de droit de chaque page, par indice d'onglet.
const QStringList CLES_DROITS = {
    QStringLiteral("stock"),        QStringLiteral("mouvements"),   QStringLiteral("reapprovisionnement"),
    QStringLiteral("inventaire"),   QStringLiteral("comptage"),     QStringLiteral("fournisseurs"),
    QStringLiteral("mouvements"),   QStringLiteral("stock"),        QStringLiteral("articles"),
};

// Entrées de menu qui écrivent, verrouillées pour la lecture seule.
const QStringList MENUS_VERROUILLES = {
    QStringLiteral("Gérer les articles…"),        QStringLiteral("Gérer les dépôts…"),
    QStringLiteral("Restaurer une sauvegarde…"),  QStringLiteral("Importer un stock initial…"),
    QStringLiteral("Renommer / fusionner un article…"),
};

} // namespace

// Shows or hides each tab according to the account's rights, then lets the navigation frame
// follow.
void FenetrePrincipale::_appliquer_acces_onglets()
{
    // The loop is bounded by the key list, so a page added without a key would keep its default
    // visibility.
    for (int i = 0; i < CLES_DROITS.size(); ++i) {
        // An administrator sees every page; others need both the "tavustock" module and the page's
        // own key. Two keys serve twice: an account with "tavustock" and "stock" sees index 0
        // (Stock) and index 7 (Historique article), and "mouvements" opens indices 1 and 6.
        const bool visible = permissions::est_admin()
                             || (permissions::a_acces_module(QStringLiteral("tavustock"))
                                 && permissions::a_acces_module(CLES_DROITS[i]));
        onglets->setTabVisible(i, visible);
    }
    // The frame has its own view of the pages, so it must be told after the tabs have changed, not
    // before.
    if (navigation)
        navigation->synchroniser_visibilite();
}

// Gathers the controls that write data and passes them to the read-only lock. A new button that
// writes has to be added to this list by hand.
void FenetrePrincipale::_appliquer_verrouillage_permissions()
{
    permissions::verrouiller_pour_lecture_seule({
        onglet_mouvements->bouton_enregistrer, onglet_mouvements->bouton_modifier,
        onglet_mouvements->bouton_supprimer, onglet_fournisseurs->bouton_achat,
        onglet_fournisseurs->bouton_ajouter_fournisseur, onglet_fournisseurs->modifier,
        onglet_fournisseurs->supprimer, onglet_comptage->bouton_enregistrer,
        onglet_transferts->bouton_enregistrer, onglet_transferts->bouton_supprimer,
    });
    // Cells are edited in place, with no button to lock, so the table itself stops accepting edits
    // from the user.
    if (!permissions::peut_modifier())
        onglet_inventaire->tableau->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Actions are found because _action makes them children of the window, and matched on their
    // exact label, final ellipsis included. Changing a label in _construire_menus means changing
    // it in MENUS_VERROUILLES too, or the entry is no longer locked.
    for (QAction *action : findChildren<QAction *>())
        if (MENUS_VERROUILLES.contains(action->text()))
            permissions::verrouiller_pour_lecture_seule({action});
}

// --- Menus ---

QAction *FenetrePrincipale::_action(QMenu *menu, const QString &texte, std::function<void()> fonction,
                                    const QString &raccourci)
{
    // Parented to the window, not the menu: QMenu::addAction takes no ownership, and the
    // permission lock searches the window's children.
    auto *action = new QAction(texte, this);
    if (!raccourci.isEmpty())
        action->setShortcut(QKeySequence(raccourci));
    // The callable is moved into the connection, which keeps it alive long after this method
    // returns. The wrapper from diagnostic::garde surrounds every menu command made here.
    connect(action, &QAction::triggered, this, diagnostic::garde([fonction = std::move(fonction)] { fonction(); }));
    menu->addAction(action);
    return action;
}

// Menus are filled once, in the constructor. Entries that depend on the session or the role
// therefore reflect the situation at that moment and do not appear or vanish later.
void FenetrePrincipale::_construire_menus()
{
    QMenu *fichier = menuBar()->addMenu(QStringLiteral("&Fichier"));
    _action(fichier, QStringLiteral("Sauvegarder la base"), [this] { sauvegarder(); }, QStringLiteral("Ctrl+S"));
    _action(fichier, QStringLiteral("Sauvegarder vers…"), [this] { sauvegarder_vers(); });
    _action(fichier, QStringLiteral("Copier maintenant sur la clé USB"), [this] { copier_sur_cle(); });
    _action(fichier, QStringLiteral("Copier maintenant sur Google Drive"), [this] { copier_sur_drive(); });
    fichier->addSeparator();
    _action(fichier, QStringLiteral("Exporter le tableau vers Excel…"), [this] { exporter_excel(); },
            QStringLiteral("Ctrl+E"));
    fichier->addSeparator();
    _action(fichier, QStringLiteral("Importer un stock initial…"), [this] { importer_stock(); });
    _action(fichier, QStringLiteral("Restaurer une sauvegarde…"), [this] { restaurer(); });
    fichier->addSeparator();
    _action(fichier, QStringLiteral("Retour à l'accueil"), [this] { retour_accueil(); }, QStringLiteral("Ctrl+R"));
    // Goes through closeEvent like the window's close button, so it starts the backup and may hide
    // the window instead of closing it.
    _action(fichier, QStringLiteral("Quitter"), [this] { close(); });

    QMenu *outils = menuBar()->addMenu(QStringLiteral("&Outils"));
    _action(outils, QStringLiteral("Gérer les dépôts…"), [this] { gerer_depots(); });
    _action(outils, QStringLiteral("Gérer les articles…"), [this] { gerer_articles(); });
    _action(outils, QStringLiteral("Imprimer des étiquettes code-barres…"), [this] { imprimer_etiquettes(); });
    _action(outils, QStringLiteral("Renommer / fusionner un article…"), [this] { renommer_article(); });
    _action(outils, QStringLiteral("Articles de la liste absents du stock…"),
            [this] { verifier_articles_sans_stock(); });
    _action(outils, QStringLiteral("Modifier l'adresse du poste…"), [this] { modifier_adresse_poste(); });
    outils->addSeparator();
    _action(outils, QStringLiteral("Bilan des pertes (Casse/Perte)…"), [this] { ouvrir_bilan_pertes(); });
    outils->addSeparator();
    // Le rôle lu sur la session elle-même, pas par les droits.
    if (const auto session = serveur_reseau::session_active()) {
        // Any session gets manual synchronisation; the accounts and connected posts entries also
        // need the "admin" role.
        _action(outils, QStringLiteral("Synchroniser maintenant…"), [this] { synchroniser_maintenant(); });
        if (session->role() == QStringLiteral("admin")) {
            _action(outils, QStringLiteral("Gestion des comptes…"), [this] { ouvrir_gestion_comptes(); });
            _action(outils, QStringLiteral("Postes connectés…"), [this] { ouvrir_postes_connectes(); });
        }
    }
    outils->addSeparator();
    QAction *parametres = _action(outils, QStringLiteral("Paramètres…"), [this] { ouvrir_parametres(); });
    // The entry stays available to everyone; only its tooltip tells non-administrators that they
    // get a reduced set of settings.
    if (!permissions::est_admin())
        parametres->setToolTip(QStringLiteral("Listes, affichage et sauvegarde (le reste : administrateur)."));

    QMenu *aide = menuBar()->addMenu(QStringLiteral("&Aide"));
    _action(aide, QStringLiteral("Guide de TavuGestion…"), [this] { ouvrir_guide(); }, QStringLiteral("F1"));
    aide->addSeparator();
    _action(aide, QStringLiteral("Contact et assistance…"), [this] { contact(); });
    aide->addSeparator();
    _action(aide, QStringLiteral("À propos"), [this] { a_propos(); });

    app::ui::fenetre_menu::installer_rangement(this, QStringLiteral("tavustock"));
}

// --- Rafraîchissements ---

void FenetrePrincipale::_onglet_change(int index)
{
    // Reloads only the page being shown, so a page left in the background catches up when it is
    // opened. Where both calls exist, the selection lists are reloaded before the content. An
    // index outside the nine pages, such as -1, reloads nothing.
    switch (index) {
    case ONGLET_STOCK:
        onglet_stock->rafraichir();
        break;
    case ONGLET_MOUVEMENTS:
        onglet_mouvements->recharger_listes();
        onglet_mouvements->rafraichir();
        break;
    case ONGLET_REAPPRO:
        onglet_reappro->rafraichir();
        break;
    case ONGLET_INVENTAIRE:
        onglet_inventaire->actualiser_complet();
        break;
    case ONGLET_COMPTAGE:
        onglet_comptage->recharger_listes();
        break;
    case ONGLET_FOURNISSEURS:
        onglet_fournisseurs->rafraichir();
        break;
    case ONGLET_TRANSFERTS:
        onglet_transferts->recharger_listes();
        break;
    case ONGLET_HISTORIQUE:
        onglet_historique->recharger_listes();
        onglet_historique->rafraichir();
        break;
    case ONGLET_ARTICLES:
        onglet_articles->recharger_listes();
        onglet_articles->rafraichir();
        break;
    default:
        break;
    }
    // Reached for every index, so changing page also refreshes the copy reminder.
    mettre_a_jour_copie();
}

// Full reload after a command that may have touched depots, articles or movements: the year
// widgets first, then the pages, then the copy reminder.
void FenetrePrincipale::tout_rafraichir()
{
    // The year widgets are created together in creer_navigation, so testing the picker covers the
    // badge as well.
    if (selecteur_annee) {
        selecteur_annee->recharger();
        pastille_annee->actualiser();
    }
    onglet_stock->actualiser_complet();
    onglet_mouvements->recharger_listes();
    onglet_mouvements->rafraichir();
    onglet_reappro->rafraichir();
    onglet_inventaire->actualiser_complet();
    onglet_comptage->recharger_listes();
    onglet_fournisseurs->rafraichir();
    onglet_transferts->recharger_listes();
    onglet_historique->recharger_listes();
    onglet_historique->rafraichir();
    // La page Articles se recharge quand elle est montrée.
    mettre_a_jour_copie();
}

// Both dated pages take the new year before the general reload. In the other order,
// tout_rafraichir would reload them while they still held the old period.
void FenetrePrincipale::_annee_changee()
{
    pastille_annee->actualiser();
    onglet_historique->periode_annee();
    onglet_fournisseurs->appliquer_annee();
    tout_rafraichir();
}

// --- Commandes ---

void FenetrePrincipale::imprimer_etiquettes()
{
    dialogue_etiquettes::DialogueEtiquettes dialogue(this);
    dialogue.exec();
}

void FenetrePrincipale::ouvrir_guide() { app::ui::guide::ouvrir(this, QStringLiteral("tavustock")); }

void FenetrePrincipale::gerer_depots()
{
    {
        dialogues::DialogueDepots dialogue(this);
        // The return code is ignored on purpose of the reload below: however the dialog ends, the
        // pages are refreshed. The inner block destroys the dialog first.
        dialogue.exec();
    }
    // Fermé par « Fermer » ou par Échap : les pages montrent les dépôts du moment.
    tout_rafraichir();
}

// --- Synchronisation ---

void FenetrePrincipale::_rafraichir_apres_sync()
{
    // Lighter than tout_rafraichir: the year widgets and the lists of Mouvements and Historique
    // article are not reloaded. Those two lists catch up when their tab is next opened, through
    // _onglet_change.
    onglet_stock->rafraichir();
    onglet_mouvements->rafraichir();
    onglet_reappro->rafraichir();
    onglet_inventaire->actualiser_complet();
    onglet_comptage->recharger_listes();
    onglet_fournisseurs->rafraichir();
    onglet_transferts->rafraichir();
    onglet_historique->rafraichir();
    mettre_a_jour_copie();
}

// --- Fermeture ---

void FenetrePrincipale::retour_accueil() { fenetres_gardees::retour_accueil(*this); }

// Handles both endings of the window: hidden and kept for later, or really closed. The backup is
// launched before that choice, so it is attempted in either case.
void FenetrePrincipale::closeEvent(QCloseEvent *evenement)
{
    fenetres_gardees::noter_fermeture(*this);
    try {
        sauvegarde_commune::fermeture_en_fond();
    } catch (...) {
        // Une sauvegarde qui ne part pas n'empêche ni de cacher ni de fermer.
    }
    // When the window is hidden instead, the handler stops here: no waiting for synchronisation
    // and no closing in the base class.
    if (fenetres_gardees::cacher_au_lieu_de_fermer(*this, evenement))
        return;
    // On a real close, a running synchronisation pass is waited for before the base class handles
    // the event, since its callbacks hold a pointer to this window.
    _attendre_passe_en_cours();
    FenetreGardee::closeEvent(evenement);
}

void FenetrePrincipale::changeEvent(QEvent *evenement)
{
    FenetreGardee::changeEvent(evenement);
    // Other change events, such as a language or style change, need nothing beyond the base class.
    if (evenement->type() != QEvent::WindowStateChange)
        return;
    // Une fois que Qt a fini d'appliquer le nouvel état.
    QTimer::singleShot(0, this, diagnostic::garde([this] { _forcer_reaffichage_complet(); }));
    // Runs before the relayout above, which only starts once the event loop is reached again.
    app::ui::etat_fenetre::memoriser(this);
}

void FenetrePrincipale::_forcer_reaffichage_complet()
{
    try {
        app::ui::etat_fenetre::relancer_mise_en_page(this);
    } catch (...) {
        // Mise en page impossible : un simple réaffichage de chaque widget.
        for (QWidget *widget : findChildren<QWidget *>())
            widget->update();
        // findChildren returns the descendants but not the window itself, hence this separate
        // call.
        update();
    }
}

// --- Articles partagés ---

void FenetrePrincipale::_harmoniser_articles()
{
    // An empty optional is treated like an unchanged result, so a harmonisation that yields
    // nothing does not stop the steps after it.
    std::optional<articles_communs::ResultatHarmonisation> resultat = articles_communs::harmoniser_sans_erreur(true);
    // Runs whatever the harmonisation returned. For example, an empty result with 2 corrections
    // still refreshes the pages, while an empty result with 0 does not.
    const int corrections = app::liaison_stock::reconcilier_sans_erreur();
    // Le stock remis d'accord compte comme un changement, même sans harmonisation.
    const bool change = (resultat && !resultat->vide()) || corrections != 0;
    if (change) {
        onglet_stock->rafraichir();
        onglet_mouvements->recharger_listes();
    }
    // Called even when nothing changed, and last, so that the search for absent articles sees the
    // stock after both adjustments.
    _verifier_articles_auto();
}

// Offers, at most once per rearming of the flag, to put listed articles into stock. The order of
// the tests decides whether a refused attempt uses up the check.
void FenetrePrincipale::_verifier_articles_auto()
{
    // Three states: empty and true both stop here, only false lets the check go on.
    if (_verification_articles_faite.value_or(true))
        return;
    // Tested before the flag is set, so a paused window keeps its check for later.
    if (_en_pause)
        return;
    // Le contrôle de cet affichage est dépensé, quoi qu'il arrive ensuite.
    _verification_articles_faite = true;
    // From this test on, the check is already used up: a non-administrator or a closed base does
    // not cause another attempt.
    if (!permissions::est_admin())
        return;
    if (!app::ui::onglet_articles::_base_ouverte())
        return;
    QList<commun::Enregistrement> absents;
    try {
        absents = articles_communs::articles_absents_du_stock();
    } catch (...) {
        // Proposition automatique : une base illisible ne mérite pas de boîte.
        const diagnostic::RapportErreur rapport = diagnostic::rapport_exception(std::current_exception());
        diagnostic::ajouter_ligne_trace(("articles absents du stock illisibles : " + rapport.type + " : "
                                         + rapport.message)
                                            .toUtf8());
        return;
    }
    // Opened without blocking, because this path starts from a timer or a synchronisation and not
    // from a user's request.
    if (!absents.isEmpty())
        _ouvrir_articles_sans_stock(absents, false);
}

void FenetrePrincipale::verifier_articles_sans_stock()
{
    // The menu command answers in every case, unlike the automatic check, which stays silent when
    // there is nothing to offer.
    if (!permissions::peut_modifier()) {
        QMessageBox::information(this, QStringLiteral("Lecture seule"),
                                 QStringLiteral("Votre compte ne permet pas de modifier le stock."));
        return;
    }
    // Not caught here, unlike in the automatic check: an exception leaves the method towards the
    // wrapper that _action puts around each menu command.
    const QList<commun::Enregistrement> absents = articles_communs::articles_absents_du_stock();
    if (absents.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Articles absents du stock"),
                                 QStringLiteral("Tous les articles de la liste TavuClient (Paramètres › Listes › "
                                                "Articles) figurent déjà dans le stock."));
        return;
    }
    _ouvrir_articles_sans_stock(absents, true);
}

void FenetrePrincipale::_ouvrir_articles_sans_stock(const QList<commun::Enregistrement> &absents, bool bloquant)
{
    // Allocated on the heap because open() returns at once and the dialog must outlive this
    // method. It deletes itself when closed, and the QPointer member then becomes null on its own.
    // For the same reason, `dialogue` must not be used after exec().
    auto *dialogue = new dialogue_articles_sans_stock::DialogueArticlesSansStock(this, absents);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    _dialogue_articles_sans_stock = dialogue;
    // `finished` is emitted in both modes, so one handler serves the blocking and the non-blocking
    // case. The dialog still exists at that point and its result can be read.
    connect(dialogue, &QDialog::finished, this,
            diagnostic::garde([this, dialogue](int code) { _articles_sans_stock_termine(dialogue, code); }));
    if (bloquant)
        dialogue->exec();
    else
        dialogue->open();
}

void FenetrePrincipale::_articles_sans_stock_termine(dialogue_articles_sans_stock::DialogueArticlesSansStock *dialogue,
                                                     int code)
{
    // A cancelled dialog, or an accepted one without a result, leaves the pages and the status bar
    // as they are.
    if (code != QDialog::Accepted || !dialogue->resultat)
        return;
    const qsizetype nombre = dialogue->resultat->mis_en_stock.size();
    tout_rafraichir();
    // With 3 articles the message begins "3 article(s) mis en stock à 0" and stays for 15 seconds.
    statusBar()->showMessage(QString::number(nombre)
                                 + QStringLiteral(" article(s) mis en stock à 0 — saisissez les quantités dans "
                                                  "Comptage, Mouvements ou Achats."),
                             15000);
}

// Rebuilds the reminder from the current state of the two copies, USB key and Google Drive. An
// empty message means nothing to report for that copy.
void FenetrePrincipale::mettre_a_jour_copie()
{
    QStringList messages;
    const QString cle = app::sauvegarde_externe::message_barre(app::sauvegarde_externe::etat());
    const QString drive = app::sauvegarde_drive::message_barre(app::sauvegarde_drive::etat());
    // Empty messages are dropped before joining, so a single reminder carries no stray separator;
    // two are joined by three spaces.
    for (const QString &m : {cle, drive})
        if (!m.isEmpty())
            messages << m;
    const QString texte = messages.join(QStringLiteral("   "));
    // Text, style and tooltip are all cleared, otherwise the hint of an earlier reminder would
    // remain on an empty label.
    if (texte.isEmpty()) {
        alerte_copie->setText(QString());
        alerte_copie->setStyleSheet(QString());
        alerte_copie->setToolTip(QString());
        return;
    }
    alerte_copie->setText(texte + QStringLiteral("   "));
    // The colour is looked up at each call and not stored.
    alerte_copie->setStyleSheet(QStringLiteral("color: ") + widgets::couleur(QStringLiteral("alerte")).name()
                                + QStringLiteral("; font-weight: bold;"));
    alerte_copie->setToolTip(QStringLiteral("Branchez la clé USB : Fichier > Copier sur la clé USB"));
}

// --- Commandes des menus ---

void FenetrePrincipale::sauvegarder() { app::ui::sauvegarde_ui::sauvegarder_maintenant(this); }

void FenetrePrincipale::sauvegarder_vers() { app::ui::sauvegarde_ui::sauvegarder_vers(this); }

void FenetrePrincipale::exporter_excel() { app::ui::export_excel::exporter_onglet_courant(this); }

void FenetrePrincipale::copier_sur_drive()
{
    app::ui::sauvegarde_ui::copier_sur_drive(this);
    // Recomputed whatever the outcome of the copy, since the state is read again and not deduced
    // from the command.
    mettre_a_jour_copie();
}

void FenetrePrincipale::copier_sur_cle()
{
    app::ui::sauvegarde_ui::copier_sur_cle(this);
    mettre_a_jour_copie();
}

void FenetrePrincipale::importer_stock()
{
    {
        dialogue_import_stock::DialogueImportStock dialogue(this);
        dialogue.exec();
    }
    // Même fermé sans rien importer : un import partiel a pu écrire.
    tout_rafraichir();
}

void FenetrePrincipale::restaurer()
{
    // Pages are reloaded only when the helper reports true; a false result leaves them untouched.
    if (app::ui::sauvegarde_ui::choisir_et_restaurer(this))
        tout_rafraichir();
}

// Shows the Articles page and, when a name is given, selects that article. An empty name only
// opens the page, which is how gerer_articles uses it.
void FenetrePrincipale::ouvrir_onglet_articles(const QString &nom)
{
    // Relies on the visibility set by _appliquer_acces_onglets, so the rights are not evaluated a
    // second time here.
    if (!onglets->isTabVisible(ONGLET_ARTICLES)) {
        QMessageBox::information(this, QStringLiteral("Accès refusé"),
                                 QStringLiteral("Votre compte n'a pas accès à l'onglet « Articles »."));
        return;
    }
    // If another page was showing, this triggers _onglet_change, which reloads the article list
    // before the selection below. If Articles is already current, no signal is sent and the
    // selection works on the list as it stands.
    onglets->setCurrentIndex(ONGLET_ARTICLES);
    if (!nom.isEmpty())
        onglet_articles->selectionner(nom);
}

void FenetrePrincipale::gerer_articles() { ouvrir_onglet_articles(); }

void FenetrePrincipale::renommer_article()
{
    // Declared outside the block so that the code survives the dialog, which is destroyed before
    // the pages are reloaded.
    int resultat = QDialog::Rejected;
    {
        app::ui::dialogue_renommer_article::DialogueRenommerArticle dialogue(this);
        resultat = dialogue.exec();
    }
    if (resultat == QDialog::Accepted)
        tout_rafraichir();
}

void FenetrePrincipale::ouvrir_bilan_pertes()
{
    dialogue_etat_pertes::DialogueEtatPertes dialogue(this);
    dialogue.exec();
}

void FenetrePrincipale::ouvrir_parametres()
{
    {
        app::ui::dialogues::DialogueParametres dialogue(this);
        // Opens on the last tab: with 5 tabs, index 4. Adding a tab at the end of that dialog
        // changes where this command lands.
        dialogue.onglets->setCurrentIndex(dialogue.onglets->count() - 1);
        dialogue.exec();
    }
    // Les réglages de copie ont pu changer, par l'un ou l'autre bouton.
    mettre_a_jour_copie();
}

void FenetrePrincipale::contact()
{
    QMessageBox::information(this, QStringLiteral("Contact et assistance"),
                             QStringLiteral("Une question, un problème, une idée d'amélioration ?\n\nContactez-moi au ")
                                 + config::TELEPHONE_CONTACT + QStringLiteral("\nou par e-mail : ")
                                 + config::EMAIL_CONTACT);
}

// The text is rich text, so each configured value is escaped before insertion; a database path
// containing an ampersand or an angle bracket then shows as written.
QString FenetrePrincipale::_texte_a_propos()
{
    return QStringLiteral("<b>") + config::NOM_APPLICATION.toHtmlEscaped() + QStringLiteral("</b> version ")
           + config::VERSION.toHtmlEscaped()
           + QStringLiteral("<br><br>Gestion de stock hors ligne.<br>Base de données locale :<br><code>")
           + config::FICHIER_BASE().toHtmlEscaped()
           + QStringLiteral("</code><br><br>Une question ? Contactez-moi au <b>")
           + config::TELEPHONE_CONTACT.toHtmlEscaped() + QStringLiteral("</b><br>ou par e-mail : <b>")
           + config::EMAIL_CONTACT.toHtmlEscaped() + QStringLiteral("</b>.");
}

void FenetrePrincipale::a_propos()
{
    QMessageBox::about(this, QStringLiteral("À propos de ") + config::NOM_APPLICATION, _texte_a_propos());
}

} // namespace tavustock::ui::fenetre_principale

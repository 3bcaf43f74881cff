/*
 * Builds the TavuClient main window: eleven pages in a tab widget, wrapped in a navigation frame
 * with the year selector, plus status bar labels, menus and synchronisation. The order of
 * construction matters: the pages exist before the frame that receives them, the menus before the
 * permission lock, and tab changes are listened to only once access rights are applied. Pages do
 * not call each other; their signals come back to the window, which opens a client, changes page
 * or handles modified data. Slots and deferred calls share the page pointers filled in by
 * creer_pages.
 */
#include "app/ui/fenetre_principale.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/ui/annee_ui.h"
#include "app/ui/etat_fenetre.h"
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
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QMetaType>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

namespace app::ui::fenetre_principale {

namespace {

// This form writes no "ordre" field at all, so a reader of the record has to allow for its
// absence.
commun::Enregistrement page(const char *icone, const char *titre, const char *section, const char *aide)
{
    return {{QStringLiteral("icone"), QString::fromUtf8(icone)},
            {QStringLiteral("titre"), QString::fromUtf8(titre)},
            {QStringLiteral("section"), QString::fromUtf8(section)},
            {QStringLiteral("aide"), QString::fromUtf8(aide)}};
}

// Chosen when a number comes before the help text; whole numbers such as 5 convert to double.
// Fractions are allowed: 2.5 and 2.7 both fit between 2 and 3.
commun::Enregistrement page(const char *icone, const char *titre, const char *section, double ordre, const char *aide)
{
    commun::Enregistrement p = page(icone, titre, section, aide);
    p.definir(QStringLiteral("ordre"), ordre);
    return p;
}

} // namespace

// The eleven records stand in the same order as the eleven addTab calls of creer_pages. Titles may
// differ from the tab texts: "Opérations" here, "Opération" on the tab.
const QList<commun::Enregistrement> PAGES_TAVUCLIENT = {
    page("accueil", "Accueil", "Aujourd'hui",
         "Le résumé de votre activité : ventes du mois, argent dû, chèques à encaisser."),
    page("clients", "Clients", "Clients",
         "Tous vos clients et ce que chacun vous doit. Double-cliquez sur un client pour ouvrir sa fiche."),
    page("fiche", "Fiche client", "Clients",
         "L'historique d'un client : livraisons, paiements et chèques. On y saisit les bons de livraison."),
    page("ca", "Chiffre d'affaires", "Suivi", 5,
         "Combien vous avez vendu, par client, ville, commercial ou activité, sur la période choisie."),
    page("echeancier", "Échéancier", "Suivi", 4,
         "Tous les chèques et effets pas encore encaissés, avec leur date. En rouge : en retard."),
    page("operations", "Opérations", "Clients", 2.5,
         "Toutes les opérations de tous les clients, à la suite. Pratique pour retrouver une saisie."),
    page("statistiques", "Statistiques", "Suivi",
         "Les chiffres clés : meilleurs clients, délais de paiement, évolution des ventes."),
    page("tarifs", "Tarifs", "Réglages",
         "Le prix normal de chaque article et les prix spéciaux accordés à certains clients."),
    page("devis", "Devis et commandes", "Clients", 2.7,
         "Vos devis et bons de commande. Quand la marchandise part, transformez-les en bon de livraison."),
    page("articles", "Articles", "Réglages", 6.9,
         "Tous vos articles au même endroit : catégorie, stock de chaque source, prix. Modifié ici, changé partout."),
    page("informations", "Informations", "Suivi", 5.5,
         "Clients qui ne commandent plus, clients à risque, articles qui marchent, stock qui dort, marge, "
         "saisonnalité."),
};

FenetrePrincipale::FenetrePrincipale()
{
    setWindowTitle(config::NOM_APPLICATION + QStringLiteral(" — TavuClient ") + config::VERSION);
    resize(1500, 850);
    // Has to come first: creer_navigation hands `onglets` to the frame, and the steps that follow
    // work on pages that already exist.
    creer_pages();
    creer_navigation();
    // Placed after resize, which asks for 1500 x 850 whatever the size of the screen.
    etat_fenetre::ne_jamais_depasser_l_ecran(this);

    // Added as a permanent widget, so the temporary messages of the status bar do not cover it. It
    // exists before mettre_a_jour_copie is called below.
    alerte_copie = new QLabel;
    statusBar()->addPermanentWidget(alerte_copie);
    _appliquer_acces_onglets();
    _construire_menus();
    // Après les menus : le verrou retrouve leurs actions par leur texte.
    _appliquer_verrouillage_permissions();
    // A QLabel has no click signal, so the window watches its events. The member is assigned
    // before the filter is installed because eventFilter compares the object with it.
    alerte = new QLabel;
    alerte->setCursor(Qt::PointingHandCursor);
    alerte->installEventFilter(this);
    statusBar()->addPermanentWidget(alerte);

    reception_scans = scan_ui::installer(this);
    try {
        // Whatever the call throws, the constructor goes on. `barre_maj` can therefore be null and
        // has to be tested before use.
        barre_maj = maj_barre::installer(this);
    } catch (...) {
        // La fenêtre sert aussi sans barre de mise à jour.
        barre_maj = nullptr;
    }
    // Seulement maintenant : les pages cachées par les droits n'ont rien rafraîchi.
    connect(onglets, &QTabWidget::currentChanged, this,
            diagnostic::garde([this](int index) { _onglet_change(index); }));

    // Temporary message, cleared after 4000 ms; the two permanent labels stay.
    statusBar()->showMessage(QStringLiteral("Prêt"), 4000);
    statusBar()->setToolTip(QStringLiteral("Base de données : ") + config::FICHIER_BASE());
    // First update of the alerts, once both labels are in the status bar.
    mettre_a_jour_alerte();
    mettre_a_jour_copie();

    creer_minuteries();
    // The shortcut belongs to the window and, with Qt's default context, responds while that
    // window is active.
    auto *plein_ecran = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(plein_ecran, &QShortcut::activated, this, [this] { etat_fenetre::basculer_plein_ecran(this); });
    permissions::afficher_etat_reseau(this);
    sauvegarde_ui::installer_copie_automatique(this);
}

void FenetrePrincipale::creer_pages()
{
    onglets = new QTabWidget;
    // Document mode draws the tab widget without the frame around its pages.
    onglets->setDocumentMode(true);

    // Pages are created without a parent; addTab hands each one to the tab widget. The calls also
    // fix the indexes: Accueil is 0, Clients 1, Fiche client 2, and so on.
    onglet_accueil = new onglet_accueil::OngletAccueil;
    connect(onglet_accueil, &onglet_accueil::OngletAccueil::ouvrir_en_attente, this,
            appel(&FenetrePrincipale::ouvrir_en_attente));
    connect(onglet_accueil, &onglet_accueil::OngletAccueil::ouvrir_echeancier, this,
            appel(&FenetrePrincipale::montrer_echeancier));
    onglets->addTab(onglet_accueil, QStringLiteral("Accueil"));

    // client_ouvert also comes from the échéancier, operation and documents pages; all four lead
    // to ouvrir_fiche_client, so a client opens the same way from everywhere.
    onglet_clients = new onglet_clients::OngletClients;
    connect(onglet_clients, &onglet_clients::OngletClients::client_ouvert, this,
            appel(&FenetrePrincipale::ouvrir_fiche_client));
    // The client, fiche, operation and documents pages report their changes to the same
    // _donnees_modifiees, which keeps the reaction to a change in one place.
    connect(onglet_clients, &onglet_clients::OngletClients::donnees_modifiees, this,
            appel(&FenetrePrincipale::_donnees_modifiees));
    onglets->addTab(onglet_clients, QStringLiteral("Clients"));

    onglet_fiche = new onglet_fiche_client::OngletFicheClient;
    // Selects the page by position, so inserting a tab before Clients means updating
    // ONGLET_CLIENTS too.
    connect(onglet_fiche, &onglet_fiche_client::OngletFicheClient::retour_clients, this,
            [this] { onglets->setCurrentIndex(ONGLET_CLIENTS); });
    connect(onglet_fiche, &onglet_fiche_client::OngletFicheClient::donnees_modifiees, this,
            appel(&FenetrePrincipale::_donnees_modifiees));
    onglets->addTab(onglet_fiche, QStringLiteral("Fiche client"));

    // No signal of this page is connected here; the same goes for statistics, tariffs, articles
    // and informations.
    onglet_ca = new onglet_chiffre_affaires::OngletChiffreAffaires;
    onglets->addTab(onglet_ca, QStringLiteral("Chiffre d'affaires"));

    onglet_echeancier = new onglet_echeancier::OngletEcheancier;
    connect(onglet_echeancier, &onglet_echeancier::OngletEcheancier::client_ouvert, this,
            appel(&FenetrePrincipale::ouvrir_fiche_client));
    onglets->addTab(onglet_echeancier, QStringLiteral("Échéancier"));

    onglet_operation = new onglet_operation::OngletOperation;
    connect(onglet_operation, &onglet_operation::OngletOperation::client_ouvert, this,
            appel(&FenetrePrincipale::ouvrir_fiche_client));
    connect(onglet_operation, &onglet_operation::OngletOperation::donnees_modifiees, this,
            appel(&FenetrePrincipale::_donnees_modifiees));
    onglets->addTab(onglet_operation, QStringLiteral("Opération"));

    onglet_statistiques = new onglet_statistiques::OngletStatistiques;
    onglets->addTab(onglet_statistiques, QStringLiteral("Statistiques"));

    onglet_tarifs = new onglet_tarifs::OngletTarifs;
    onglets->addTab(onglet_tarifs, QStringLiteral("Tarifs"));

    onglet_documents = new onglet_documents::OngletDocuments;
    connect(onglet_documents, &onglet_documents::OngletDocuments::client_ouvert, this,
            appel(&FenetrePrincipale::ouvrir_fiche_client));
    connect(onglet_documents, &onglet_documents::OngletDocuments::donnees_modifiees, this,
            appel(&FenetrePrincipale::_donnees_modifiees));
    // Same destination as the signal of this name on the home page.
    connect(onglet_documents, &onglet_documents::OngletDocuments::ouvrir_en_attente, this,
            appel(&FenetrePrincipale::ouvrir_en_attente));
    onglets->addTab(onglet_documents, QStringLiteral("Devis et commandes"));
    // La page des documents existe maintenant.
    connect(onglet_fiche, &onglet_fiche_client::OngletFicheClient::ouvrir_documents, this,
            appel(&FenetrePrincipale::ouvrir_documents_client));

    onglet_articles = new onglet_articles::OngletArticles;
    onglets->addTab(onglet_articles, QStringLiteral("Articles"));
    onglet_informations = new onglet_informations::OngletInformations;
    onglets->addTab(onglet_informations, QStringLiteral("Informations"));
}

void FenetrePrincipale::creer_navigation()
{
    // The frame receives the existing tab widget, so pages are still changed through `onglets`, as
    // the return to Clients does.
    navigation = new navigation::CadreNavigation(onglets, QStringLiteral("TavuClient"),
                                                 QStringLiteral("Clients et chèques · ") + config::VERSION,
                                                 PAGES_TAVUCLIENT);
    connect(navigation, &navigation::CadreNavigation::retour_accueil, this,
            appel(&FenetrePrincipale::retour_accueil));

    // The selector goes to the foot of the frame and the badge to its header. Only the selector
    // has a signal connected here.
    selecteur_annee = new annee_ui::SelecteurAnnee;
    pastille_annee = new annee_ui::PastilleAnnee;
    connect(selecteur_annee, &annee_ui::SelecteurAnnee::change, this, appel(&FenetrePrincipale::_annee_changee));
    navigation->ajouter_au_pied(selecteur_annee);
    navigation->ajouter_a_l_entete(pastille_annee);
    // The window takes ownership of the frame, which it destroys with itself.
    setCentralWidget(navigation);
}

void FenetrePrincipale::creer_minuteries()
{
    // Enfants de la fenêtre : la pause les trouve et les arrête.
    fenetre_synchronisee::ReglesSynchronisation regles;
    // A synchronisation pass and a command both end in the same full refresh, since either may
    // have changed the data of several pages.
    regles.rafraichir_apres_passe = [this] { tout_rafraichir(); };
    regles.rafraichir_apres_commande = [this] { tout_rafraichir(); };
    regles.harmoniser = [this] { _harmoniser_articles(); };
    demarrer_synchronisation(std::move(regles));
    // Read after demarrer_synchronisation, so that it takes the value _timer_sync has once
    // synchronisation is started.
    _timer_sync_auto = _timer_sync;

    // Creation is switched on only when no network session is active; with a session, this code
    // leaves the setting as it is.
    if (!serveur_reseau::session_active())
        articles_communs::autoriser_creation_fiches(true);

    // Delayed to the first turn of the event loop, so the constructor has finished when it runs.
    // If the window is destroyed before then, the call is dropped.
    QTimer::singleShot(0, this, appel(&FenetrePrincipale::_harmoniser_articles));
}

bool FenetrePrincipale::eventFilter(QObject *objet, QEvent *evenement)
{
    // Any mouse button counts, as only the event type is tested. Qt does not support exceptions
    // leaving an event handler, hence the call through diagnostic::garder.
    if (objet == alerte && evenement->type() == QEvent::MouseButtonPress)
        diagnostic::garder([this] { aller_aux_echeances_en_retard(); });
    // The event goes to the base class in every case, the click on the alert included, so its own
    // filtering still applies and decides the result.
    return fenetres_gardees::FenetreGardee::eventFilter(objet, evenement);
}

} // namespace app::ui::fenetre_principale

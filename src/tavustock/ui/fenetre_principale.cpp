#include "tavustock/ui/fenetre_principale.h"

#include "app/ui/annee_ui.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_articles.h"
#include "diagnostic.h"
#include "serveur_reseau.h"
#include "tavustock/config.h"
#include "tavustock/ui/dialogues.h"
#include "tavustock/ui/onglet_comptage.h"
#include "tavustock/ui/onglet_fournisseurs.h"
#include "tavustock/ui/onglet_historique.h"
#include "tavustock/ui/onglet_inventaire.h"
#include "tavustock/ui/onglet_mouvements.h"
#include "tavustock/ui/onglet_reapprovisionnement.h"
#include "tavustock/ui/onglet_stock.h"
#include "tavustock/ui/onglet_transferts.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMetaType>
#include <QTabWidget>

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
    commun::Enregistrement p{{QStringLiteral("icone"), QString::fromUtf8(icone)},
                             {QStringLiteral("titre"), QString::fromUtf8(titre)},
                             {QStringLiteral("section"), QString::fromUtf8(section)}};
    if (ordre)
        p.definir(QStringLiteral("ordre"), *ordre);
    p.definir(QStringLiteral("aide"), QString::fromUtf8(aide));
    return p;
}

} // namespace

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

// --- Travailleur de synchronisation ---

_WorkerSynchronisation::_WorkerSynchronisation(std::shared_ptr<serveur_reseau::Session> session)
    : session(std::move(session))
{
    // La fin de passe traverse les fils : ses deux types doivent être connus.
    qRegisterMetaType<std::shared_ptr<sync_moteur::ResumeSynchronisation>>();
    qRegisterMetaType<std::exception_ptr>();
}

void _WorkerSynchronisation::run()
{
    std::shared_ptr<sync_moteur::ResumeSynchronisation> resume;
    std::exception_ptr erreur;
    try {
        resume = std::make_shared<sync_moteur::ResumeSynchronisation>(sync_moteur::synchroniser(session));
    } catch (...) {
        erreur = std::current_exception();
    }
    emit termine(resume, erreur);
}

// --- Construction ---

FenetrePrincipale::FenetrePrincipale()
{
    setWindowTitle(QStringLiteral("TavuGestion — ") + config::NOM_APPLICATION + QStringLiteral(" ")
                   + config::VERSION);
    resize(1300, 800);
    creer_pages();
    creer_navigation();
    app::ui::etat_fenetre::ne_jamais_depasser_l_ecran(this);
    _verification_articles_faite = false;
}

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
    // Après les neuf pages : les ajouter ne rafraîchit rien.
    connect(onglets, &QTabWidget::currentChanged, this,
            diagnostic::garde([this](int index) { _onglet_change(index); }));
}

void FenetrePrincipale::creer_navigation()
{
    navigation = new navigation_ui::CadreNavigation(onglets, QStringLiteral("TavuStock"),
                                                    QStringLiteral("Stock et dépôts · ") + config::VERSION,
                                                    PAGES_TAVUSTOCK);
    connect(navigation, &navigation_ui::CadreNavigation::retour_accueil, this,
            diagnostic::garde([this] { retour_accueil(); }));

    selecteur_annee = new annee_ui::SelecteurAnnee;
    pastille_annee = new annee_ui::PastilleAnnee;
    connect(selecteur_annee, &annee_ui::SelecteurAnnee::change, this,
            diagnostic::garde([this] { _annee_changee(); }));
    navigation->ajouter_au_pied(selecteur_annee);
    navigation->ajouter_a_l_entete(pastille_annee);
    // Le garde-fou de l'écran a besoin du widget central en place.
    setCentralWidget(navigation);
}

// --- Commandes ---

void FenetrePrincipale::gerer_depots()
{
    {
        dialogues::DialogueDepots dialogue(this);
        dialogue.exec();
    }
    // Fermé par « Fermer » ou par Échap : les pages montrent les dépôts du moment.
    tout_rafraichir();
}

// --- Fermeture ---

void FenetrePrincipale::retour_accueil() { fenetres_gardees::retour_accueil(*this); }

void FenetrePrincipale::closeEvent(QCloseEvent *evenement)
{
    fenetres_gardees::noter_fermeture(*this);
    // Provisoire : la sauvegarde de fermeture en arrière-plan n'est pas encore écrite.
    appels_provisoires << QStringLiteral("fermeture_en_fond");
    if (fenetres_gardees::cacher_au_lieu_de_fermer(*this, evenement))
        return;
    FenetreGardee::closeEvent(evenement);
}

void FenetrePrincipale::changeEvent(QEvent *evenement) { FenetreGardee::changeEvent(evenement); }

// Provisoire : opérations des autres volets de la fenêtre ; chacune note son appel.
void FenetrePrincipale::_appliquer_acces_onglets() { appels_provisoires << QStringLiteral("_appliquer_acces_onglets"); }
void FenetrePrincipale::_appliquer_verrouillage_permissions()
{
    appels_provisoires << QStringLiteral("_appliquer_verrouillage_permissions");
}
QAction *FenetrePrincipale::_action(QMenu *menu, const QString &texte, std::function<void()> fonction,
                                    const QString &raccourci)
{
    auto *action = new QAction(texte, this);
    if (!raccourci.isEmpty())
        action->setShortcut(QKeySequence(raccourci));
    connect(action, &QAction::triggered, this, diagnostic::garde([fonction = std::move(fonction)] { fonction(); }));
    menu->addAction(action);
    return action;
}
void FenetrePrincipale::_construire_menus() { appels_provisoires << QStringLiteral("_construire_menus"); }
void FenetrePrincipale::ouvrir_guide() { appels_provisoires << QStringLiteral("ouvrir_guide"); }
void FenetrePrincipale::_onglet_change(int index)
{
    appels_provisoires << QStringLiteral("_onglet_change %1").arg(index);
}
void FenetrePrincipale::imprimer_etiquettes() { appels_provisoires << QStringLiteral("imprimer_etiquettes"); }
void FenetrePrincipale::_annee_changee() { appels_provisoires << QStringLiteral("_annee_changee"); }
void FenetrePrincipale::_lancer_sync_auto() { appels_provisoires << QStringLiteral("_lancer_sync_auto"); }
void FenetrePrincipale::_poste_principal_a_jour() { appels_provisoires << QStringLiteral("_poste_principal_a_jour"); }
void FenetrePrincipale::_sync_auto_termine(std::shared_ptr<sync_moteur::ResumeSynchronisation>, std::exception_ptr)
{
    appels_provisoires << QStringLiteral("_sync_auto_termine");
}
void FenetrePrincipale::_rafraichir_apres_sync() { appels_provisoires << QStringLiteral("_rafraichir_apres_sync"); }
void FenetrePrincipale::_harmoniser_articles() { appels_provisoires << QStringLiteral("_harmoniser_articles"); }
void FenetrePrincipale::_verifier_articles_auto() { appels_provisoires << QStringLiteral("_verifier_articles_auto"); }
void FenetrePrincipale::verifier_articles_sans_stock()
{
    appels_provisoires << QStringLiteral("verifier_articles_sans_stock");
}
void FenetrePrincipale::_ouvrir_articles_sans_stock(const QList<commun::Enregistrement> &, bool)
{
    appels_provisoires << QStringLiteral("_ouvrir_articles_sans_stock");
}
void FenetrePrincipale::_sync_auto_nettoyer() { appels_provisoires << QStringLiteral("_sync_auto_nettoyer"); }
void FenetrePrincipale::mettre_a_jour_copie() { appels_provisoires << QStringLiteral("mettre_a_jour_copie"); }
void FenetrePrincipale::tout_rafraichir() { appels_provisoires << QStringLiteral("tout_rafraichir"); }
void FenetrePrincipale::sauvegarder() { appels_provisoires << QStringLiteral("sauvegarder"); }
void FenetrePrincipale::sauvegarder_vers() { appels_provisoires << QStringLiteral("sauvegarder_vers"); }
void FenetrePrincipale::exporter_excel() { appels_provisoires << QStringLiteral("exporter_excel"); }
void FenetrePrincipale::copier_sur_drive() { appels_provisoires << QStringLiteral("copier_sur_drive"); }
void FenetrePrincipale::copier_sur_cle() { appels_provisoires << QStringLiteral("copier_sur_cle"); }
void FenetrePrincipale::importer_stock() { appels_provisoires << QStringLiteral("importer_stock"); }
void FenetrePrincipale::restaurer() { appels_provisoires << QStringLiteral("restaurer"); }
void FenetrePrincipale::ouvrir_onglet_articles(const QString &nom)
{
    appels_provisoires << QStringLiteral("ouvrir_onglet_articles ") + nom;
}
void FenetrePrincipale::gerer_articles() { appels_provisoires << QStringLiteral("gerer_articles"); }
void FenetrePrincipale::renommer_article() { appels_provisoires << QStringLiteral("renommer_article"); }
void FenetrePrincipale::ouvrir_bilan_pertes() { appels_provisoires << QStringLiteral("ouvrir_bilan_pertes"); }
void FenetrePrincipale::ouvrir_postes_connectes() { appels_provisoires << QStringLiteral("ouvrir_postes_connectes"); }
void FenetrePrincipale::ouvrir_gestion_comptes() { appels_provisoires << QStringLiteral("ouvrir_gestion_comptes"); }
void FenetrePrincipale::synchroniser_maintenant(bool silencieux)
{
    appels_provisoires << (silencieux ? QStringLiteral("synchroniser_maintenant silencieux")
                                      : QStringLiteral("synchroniser_maintenant"));
}
void FenetrePrincipale::ouvrir_parametres() { appels_provisoires << QStringLiteral("ouvrir_parametres"); }
void FenetrePrincipale::modifier_adresse_poste() { appels_provisoires << QStringLiteral("modifier_adresse_poste"); }
void FenetrePrincipale::contact() { appels_provisoires << QStringLiteral("contact"); }
void FenetrePrincipale::a_propos() { appels_provisoires << QStringLiteral("a_propos"); }
void FenetrePrincipale::_forcer_reaffichage_complet()
{
    appels_provisoires << QStringLiteral("_forcer_reaffichage_complet");
}

} // namespace tavustock::ui::fenetre_principale

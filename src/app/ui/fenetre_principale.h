// Fenêtre principale de TavuClient : ses onze pages derrière la barre de
// navigation.
#pragma once

#include "commun/enregistrement.h"
#include "diagnostic.h"
#include "fenetre_synchronisee.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace app::ui::navigation {
class CadreNavigation;
}
namespace app::ui::onglet_accueil {
class OngletAccueil;
}
namespace app::ui::onglet_clients {
class OngletClients;
}
namespace app::ui::onglet_fiche_client {
class OngletFicheClient;
}
namespace app::ui::onglet_chiffre_affaires {
class OngletChiffreAffaires;
}
namespace app::ui::onglet_echeancier {
class OngletEcheancier;
}
namespace app::ui::onglet_operation {
class OngletOperation;
}
namespace app::ui::onglet_statistiques {
class OngletStatistiques;
}
namespace app::ui::onglet_tarifs {
class OngletTarifs;
}
namespace app::ui::onglet_documents {
class OngletDocuments;
}
namespace app::ui::onglet_articles {
class OngletArticles;
}
namespace app::ui::onglet_informations {
class OngletInformations;
}
namespace app::ui::scan_ui {
class ReceptionScans;
}

namespace app::ui::fenetre_principale {

// Indices des pages, dans l'ordre des onglets et de PAGES_TAVUCLIENT.
inline constexpr int ONGLET_ACCUEIL = 0;
inline constexpr int ONGLET_CLIENTS = 1;
inline constexpr int ONGLET_FICHE = 2;
inline constexpr int ONGLET_CA = 3;
inline constexpr int ONGLET_ECHEANCIER = 4;
inline constexpr int ONGLET_OPERATION = 5;
inline constexpr int ONGLET_STATISTIQUES = 6;
inline constexpr int ONGLET_TARIFS = 7;
inline constexpr int ONGLET_DOCUMENTS = 8;
inline constexpr int ONGLET_ARTICLES = 9;
inline constexpr int ONGLET_INFORMATIONS = 10;

// Une fiche par page, dans l'ordre des onglets : `icone`, `titre`, `section`,
// `ordre` (quand la page en a un) et `aide`.
extern const QList<commun::Enregistrement> PAGES_TAVUCLIENT;

// Passe des synchronisations et travailleur : ceux de toutes les fenêtres.
using fenetre_synchronisee::_definir_passe;
using fenetre_synchronisee::_WorkerSynchronisation;
using fenetre_synchronisee::nom_du_genre;
using fenetre_synchronisee::PasseSynchronisation;

// Clé de droit de chaque page, dans l'ordre des onglets ; « operations » ouvre
// la saisie du jour et les devis et commandes.
extern const QStringList DROITS_PAGES;
// Textes exacts des entrées de menu désactivées pour un compte en lecture seule.
extern const QStringList MENUS_VERROUILLES;

// Choix d'un fichier dans une boîte de dialogue : QFileDialog, sauf quand un
// test en donne un autre (rien le remet). "" quand l'utilisateur annule.
struct DemandeFichier {
    QString titre;
    QString depart;  // dossier, ou chemin proposé
    QString filtre;
};
using ChoixFichier = std::function<QString(QWidget *parent, const DemandeFichier &demande)>;
QString choisir_fichier_a_ouvrir(QWidget *parent, const DemandeFichier &demande);
QString choisir_fichier_a_enregistrer(QWidget *parent, const DemandeFichier &demande);
void _definir_choix_fichier(ChoixFichier ouvrir, ChoixFichier enregistrer = {});

// La fenêtre de TavuClient, construite une fois par connexion puis gardée
// (cachée et mise en pause entre deux affichages). `onglets`,
// `selecteur_annee` et `pastille_annee` sont ceux de FenetreGardee ; la
// synchronisation, celle de FenetreSynchronisee.
class FenetrePrincipale : public fenetre_synchronisee::FenetreSynchronisee {
    Q_OBJECT
public:
    // La base client doit être ouverte ; une session n'est pas nécessaire.
    FenetrePrincipale();

    onglet_accueil::OngletAccueil *onglet_accueil = nullptr;
    onglet_clients::OngletClients *onglet_clients = nullptr;
    onglet_fiche_client::OngletFicheClient *onglet_fiche = nullptr;
    onglet_chiffre_affaires::OngletChiffreAffaires *onglet_ca = nullptr;
    onglet_echeancier::OngletEcheancier *onglet_echeancier = nullptr;
    onglet_operation::OngletOperation *onglet_operation = nullptr;
    onglet_statistiques::OngletStatistiques *onglet_statistiques = nullptr;
    onglet_tarifs::OngletTarifs *onglet_tarifs = nullptr;
    onglet_documents::OngletDocuments *onglet_documents = nullptr;
    onglet_articles::OngletArticles *onglet_articles = nullptr;
    onglet_informations::OngletInformations *onglet_informations = nullptr;
    navigation::CadreNavigation *navigation = nullptr;
    QLabel *alerte_copie = nullptr;  // rappel des copies en retard
    QLabel *alerte = nullptr;        // titres en retard ; un clic ouvre l'échéancier
    scan_ui::ReceptionScans *reception_scans = nullptr;
    QWidget *barre_maj = nullptr;  // nulle quand son installation a échoué
    QTimer *_timer_sync_auto = nullptr;  // la minuterie des passes, `_timer_sync`

    // Mêmes articles partout, et stock remis d'accord avec les livraisons ; en silence.
    void _harmoniser_articles();
    // « Synchroniser maintenant… », toujours avec son bilan.
    void synchroniser_maintenant() { FenetreSynchronisee::synchroniser_maintenant(); }

    // --- Droits, verrou et menus ---

    // Cache les pages que le compte ne peut pas voir.
    void _appliquer_acces_onglets();
    // Compte en lecture seule : les boutons d'écriture des pages et sept
    // entrées des menus désactivés.
    void _appliquer_verrouillage_permissions();
    // Les dix-neuf boutons du verrou, dans leur ordre.
    QList<QPushButton *> _boutons_verrouilles() const;
    // Une entrée de menu, enfant de la fenêtre.
    QAction *_action(QMenu *menu, const QString &texte, std::function<void()> fonction,
                     const QString &raccourci = QString());
    // Fichier, Outils (selon le compte) et Aide ; Fichier et Outils s'ouvrent
    // en fenêtres à onglets.
    void _construire_menus();
    void ouvrir_guide();
    void contact();
    void a_propos();

    // --- Imports, exports et administration ---

    std::optional<QString> exporter_excel();
    void importer_clients();
    void importer_echeances();
    void importer_articles();
    // Classeur complet dans un fichier choisi, puis son compte rendu.
    void exporter_toutes_donnees();
    void classer_par_activite();
    void renommer_article();
    // Soldes recalculés sans question, puis « Soldes recalculés. ».
    void recalculer();
    void afficher_journal();
    void controler_donnees();
    void ouvrir_cloture();
    void ouvrir_mode_comptable();
    // Refusé tant que le mode comptable n'est pas actif sur le poste.
    void ouvrir_export_comptable();
    void parametres();

    // --- Rafraîchissements et fermeture ---

    // Met à jour la page qui vient d'être montrée, puis l'alerte.
    void _onglet_change(int index) override;
    // Pastille, tout rafraîchir, puis « Affichage : … » dans la barre d'état.
    void _annee_changee();
    // Une page a écrit : seule l'alerte est recalculée tout de suite.
    void _donnees_modifiees();
    // Choix et pastille de l'année, neuf pages (ni Articles ni Informations),
    // puis l'alerte ; après les changements en masse.
    Q_INVOKABLE void tout_rafraichir();
    // Retour à l'écran d'accueil sans quitter le programme.
    void retour_accueil();
    // Mise en page de toute la fenêtre refaite ; un simple redessin si elle échoue.
    virtual void _forcer_reaffichage_complet();

    // --- Alertes, sauvegardes et restauration ---

    // Titres en retard d'encaissement (après le rappel des copies).
    void mettre_a_jour_alerte() override;
    // Copies sur clé et Google Drive en retard, ici et dans la liste des clients.
    void mettre_a_jour_copie() override;
    void sauvegarder();
    void sauvegarder_vers();
    void copier_sur_cle();
    void copier_sur_drive();
    void ouvrir_dossier_sauvegardes();
    // Choix du fichier, puis restaurer_depuis.
    void restaurer();
    // Vrai quand la restauration a eu lieu : fiche vidée, liste des clients
    // montrée, tout rafraîchi.
    bool restaurer_depuis(const QString &chemin);
    void _apres_restauration();

    // --- Ouverture des pages ---
    // Une page cachée par les droits n'est jamais rendue courante.

    void aller_aux_echeances_en_retard();
    // « retard », « proche » ou « impayes » : la page d'abord, puis sa mise en évidence.
    void montrer_echeancier(const QString &quoi);
    // Sans droit sur la page : « Accès refusé ».
    void ouvrir_onglet_articles(const QString &nom = QString());
    void ouvrir_en_attente(int onglet = 0);
    void ouvrir_scan_telephone();
    void ouvrir_documents_client(qint64 client_id);
    // Rien pour un client inconnu ; « Fiche de … » dans la barre d'état.
    void ouvrir_fiche_client(qint64 client_id);

protected:
    // Un appui de souris sur `alerte` ouvre les titres en retard.
    bool eventFilter(QObject *objet, QEvent *evenement) override;
    // Retour à l'accueil et demande de quitter cachent une fenêtre gardée ;
    // sinon la fenêtre se ferme vraiment avec la connexion de la base.
    void closeEvent(QCloseEvent *evenement) override;
    // Changement d'état : mise en page refaite au prochain tour, état retenu.
    void changeEvent(QEvent *evenement) override;

private:
    // Slot qui passe les arguments du signal à la méthode ; une erreur va au
    // gestionnaire des erreurs imprévues au lieu de traverser Qt.
    template <class... A>
    auto appel(void (FenetrePrincipale::*methode)(A...))
    {
        return diagnostic::garde([this, methode](A... arguments) { (this->*methode)(arguments...); });
    }
    void creer_pages();
    void creer_navigation();
    void creer_minuteries();
};

} // namespace app::ui::fenetre_principale

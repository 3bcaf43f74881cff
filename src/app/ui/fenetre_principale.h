// Fenêtre principale de TavuClient : ses onze pages derrière la barre de
// navigation, et le travailleur de la synchronisation automatique.
#pragma once

#include "commun/enregistrement.h"
#include "fenetres_gardees.h"
#include "sync_moteur.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <exception>
#include <memory>

class QLabel;
class QThread;
class QTimer;

namespace serveur_reseau {
class Session;
}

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

// Une passe de synchronisation automatique, déplacée sur son propre fil.
class _WorkerSynchronisation : public QObject {
    Q_OBJECT
public:
    explicit _WorkerSynchronisation(std::shared_ptr<serveur_reseau::Session> session);

    // Appelle synchroniser avec la session, puis émet `termine` une fois ;
    // aucune erreur n'en sort.
    void run();

    std::shared_ptr<serveur_reseau::Session> session;

signals:
    // (résumé, rien) quand la passe a abouti, (rien, erreur) sinon.
    void termine(std::shared_ptr<sync_moteur::ResumeSynchronisation> resume, std::exception_ptr erreur);
};

// La fenêtre de TavuClient, construite une fois par connexion puis gardée
// (cachée et mise en pause entre deux affichages). `onglets`,
// `selecteur_annee` et `pastille_annee` sont ceux de FenetreGardee.
class FenetrePrincipale : public fenetres_gardees::FenetreGardee {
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
    QThread *_thread_sync = nullptr;
    _WorkerSynchronisation *_worker_sync = nullptr;
    QTimer *_timer_sync_auto = nullptr;
    QTimer *_timer_articles = nullptr;
    bool _premiere_sync_faite = false;
    qint64 _receptions_vues = 0;

    // Provisoire : les opérations ci-dessous ne font encore rien ; chacune
    // note son nom (et ses arguments) dans appels_provisoires.
    QStringList appels_provisoires;
    void _appliquer_acces_onglets();
    void _appliquer_verrouillage_permissions();
    void _lancer_sync_auto() override;
    void _harmoniser_articles();
    void _construire_menus();
    void _onglet_change(int index) override;
    void _annee_changee();
    void _donnees_modifiees();
    void mettre_a_jour_copie() override;
    void mettre_a_jour_alerte() override;
    void aller_aux_echeances_en_retard();
    void montrer_echeancier(const QString &quoi);
    void ouvrir_en_attente(int onglet = 0);
    void ouvrir_documents_client(qint64 client_id);
    void ouvrir_fiche_client(qint64 client_id);
    void retour_accueil();

protected:
    // Un appui de souris sur `alerte` ouvre les titres en retard.
    bool eventFilter(QObject *objet, QEvent *evenement) override;
    // Retour à l'accueil et demande de quitter cachent une fenêtre gardée ;
    // sinon la fenêtre se ferme vraiment avec la connexion de la base.
    void closeEvent(QCloseEvent *evenement) override;

private:
    void creer_pages();
    void creer_navigation();
    void creer_minuteries();
};

} // namespace app::ui::fenetre_principale

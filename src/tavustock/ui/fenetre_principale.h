// Fenêtre principale de TavuStock : ses neuf pages derrière la barre de
// navigation, et le travailleur de la synchronisation automatique.
#pragma once

#include "commun/enregistrement.h"
#include "fenetres_gardees.h"
#include "sync_moteur.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QEvent;
class QLabel;
class QMenu;
class QThread;
class QTimer;

namespace serveur_reseau {
class Session;
}
namespace app::ui::navigation {
class CadreNavigation;
}
namespace app::ui::onglet_articles {
class OngletArticles;
}
namespace tavustock::ui::onglet_stock {
class OngletStock;
}
namespace tavustock::ui::onglet_mouvements {
class OngletMouvements;
}
namespace tavustock::ui::onglet_reapprovisionnement {
class OngletReapprovisionnement;
}
namespace tavustock::ui::onglet_inventaire {
class OngletInventaire;
}
namespace tavustock::ui::onglet_comptage {
class OngletComptage;
}
namespace tavustock::ui::onglet_fournisseurs {
class OngletFournisseurs;
}
namespace tavustock::ui::onglet_transferts {
class OngletTransferts;
}
namespace tavustock::ui::onglet_historique {
class OngletHistorique;
}
namespace tavustock::ui::dialogue_articles_sans_stock {
class DialogueArticlesSansStock;
}

namespace tavustock::ui::fenetre_principale {

// Indices des pages, dans l'ordre des onglets et de PAGES_TAVUSTOCK.
inline constexpr int ONGLET_STOCK = 0;
inline constexpr int ONGLET_MOUVEMENTS = 1;
inline constexpr int ONGLET_REAPPRO = 2;
inline constexpr int ONGLET_INVENTAIRE = 3;
inline constexpr int ONGLET_COMPTAGE = 4;
inline constexpr int ONGLET_FOURNISSEURS = 5;
inline constexpr int ONGLET_TRANSFERTS = 6;
inline constexpr int ONGLET_HISTORIQUE = 7;
inline constexpr int ONGLET_ARTICLES = 8;

// Une fiche par page, dans l'ordre des onglets : `icone`, `titre`, `section`,
// `ordre` (quand la page en a un) et `aide`.
extern const QList<commun::Enregistrement> PAGES_TAVUSTOCK;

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

// La fenêtre de TavuStock, construite une fois par compte puis gardée
// (cachée et mise en pause entre deux affichages). `onglets`,
// `selecteur_annee`, `pastille_annee`, `_verification_articles_faite` et le
// signal `masquee` sont ceux de FenetreGardee.
class FenetrePrincipale : public fenetres_gardees::FenetreGardee {
    Q_OBJECT
public:
    // La base de stock doit être initialisée ; une session n'est pas nécessaire.
    FenetrePrincipale();
    // Attend la fin d'une passe automatique encore en cours.
    ~FenetrePrincipale() override;

    onglet_stock::OngletStock *onglet_stock = nullptr;
    onglet_mouvements::OngletMouvements *onglet_mouvements = nullptr;
    onglet_reapprovisionnement::OngletReapprovisionnement *onglet_reappro = nullptr;
    onglet_inventaire::OngletInventaire *onglet_inventaire = nullptr;
    onglet_comptage::OngletComptage *onglet_comptage = nullptr;
    onglet_fournisseurs::OngletFournisseurs *onglet_fournisseurs = nullptr;
    onglet_transferts::OngletTransferts *onglet_transferts = nullptr;
    onglet_historique::OngletHistorique *onglet_historique = nullptr;
    app::ui::onglet_articles::OngletArticles *onglet_articles = nullptr;
    app::ui::navigation::CadreNavigation *navigation = nullptr;
    QLabel *alerte_copie = nullptr;  // rappel des copies sur clé et sur le dossier partagé
    QWidget *barre_maj = nullptr;    // nulle quand son installation a échoué
    // Fil et travailleur de la passe automatique en cours ; nuls au repos.
    QPointer<QThread> _thread_sync;
    QPointer<_WorkerSynchronisation> _worker_sync;
    QTimer *_timer_sync = nullptr;
    QTimer *_timer_articles = nullptr;
    bool _premiere_sync_faite = false;
    // Poste principal : compteur des réceptions lu au tick précédent.
    std::optional<qint64> _receptions_vues;
    QPointer<QDialog> _dialogue_articles_sans_stock;

    void _appliquer_acces_onglets();
    void _appliquer_verrouillage_permissions();
    QAction *_action(QMenu *menu, const QString &texte, std::function<void()> fonction,
                     const QString &raccourci = QString());
    void _construire_menus();
    void ouvrir_guide();
    void _onglet_change(int index) override;
    void imprimer_etiquettes();
    void _annee_changee();
    void _lancer_sync_auto() override;
    // Vrai sur le poste principal, après avoir rafraîchi ce qu'il fallait.
    bool _poste_principal_a_jour();
    void _sync_auto_termine(std::shared_ptr<sync_moteur::ResumeSynchronisation> resume,
                            std::exception_ptr erreur);
    void _rafraichir_apres_sync();
    void _harmoniser_articles();
    void _verifier_articles_auto();
    void verifier_articles_sans_stock();
    void _ouvrir_articles_sans_stock(const QList<commun::Enregistrement> &absents, bool bloquant);
    // Fin du dialogue `dialogue` : compte ce qui a été mis en stock.
    void _articles_sans_stock_termine(dialogue_articles_sans_stock::DialogueArticlesSansStock *dialogue, int code);
    // Fin du fil `fil` : oublie sa passe, sauf si une autre l'a remplacée.
    void _sync_auto_nettoyer(QThread *fil);
    void mettre_a_jour_copie() override;
    Q_INVOKABLE void tout_rafraichir();
    void sauvegarder();
    void sauvegarder_vers();
    void exporter_excel();
    void copier_sur_drive();
    void copier_sur_cle();
    void importer_stock();
    void restaurer();
    void gerer_depots();
    void ouvrir_onglet_articles(const QString &nom = QString());
    void gerer_articles();
    void renommer_article();
    void ouvrir_bilan_pertes();
    void ouvrir_postes_connectes();
    void ouvrir_gestion_comptes();
    void synchroniser_maintenant(bool silencieux = false);
    void ouvrir_parametres();
    void modifier_adresse_poste();
    void contact();
    void a_propos();
    // Texte riche de la boîte « À propos ».
    static QString _texte_a_propos();
    void retour_accueil();

protected:
    void closeEvent(QCloseEvent *evenement) override;
    void changeEvent(QEvent *evenement) override;

public:
    virtual void _forcer_reaffichage_complet();

private:
    void _attendre_passe_en_cours();
    void creer_pages();
    void creer_navigation();
    void creer_minuteries();
};

} // namespace tavustock::ui::fenetre_principale

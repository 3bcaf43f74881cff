// Fenêtre principale de TavuStock : ses neuf pages derrière la barre de
// navigation.
#pragma once

#include "commun/enregistrement.h"
#include "fenetre_synchronisee.h"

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
class QTimer;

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

// Travailleur des passes automatiques : celui de toutes les fenêtres.
using fenetre_synchronisee::_WorkerSynchronisation;

// La fenêtre de TavuStock, construite une fois par compte puis gardée
// (cachée et mise en pause entre deux affichages). `onglets`,
// `selecteur_annee`, `pastille_annee`, `_verification_articles_faite` et le
// signal `masquee` sont ceux de FenetreGardee ; la synchronisation, celle de
// FenetreSynchronisee.
class FenetrePrincipale : public fenetre_synchronisee::FenetreSynchronisee {
    Q_OBJECT
public:
    // La base de stock doit être initialisée ; une session n'est pas nécessaire.
    FenetrePrincipale();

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
    // Pages de stock et rappel des copies, après une passe qui a changé quelque chose.
    void _rafraichir_apres_sync();
    void _harmoniser_articles();
    void _verifier_articles_auto();
    void verifier_articles_sans_stock();
    void _ouvrir_articles_sans_stock(const QList<commun::Enregistrement> &absents, bool bloquant);
    // Fin du dialogue `dialogue` : compte ce qui a été mis en stock.
    void _articles_sans_stock_termine(dialogue_articles_sans_stock::DialogueArticlesSansStock *dialogue, int code);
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
    void ouvrir_parametres();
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
    void creer_pages();
    void creer_navigation();
    void creer_minuteries();
};

} // namespace tavustock::ui::fenetre_principale

#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <optional>
#include <variant>

class QCloseEvent;
class QTabWidget;

namespace app::ui::annee_ui {
class PastilleAnnee;
class SelecteurAnnee;
} // namespace app::ui::annee_ui

// Fenêtres de module gardées en mémoire : mise en pause quand elles sont
// cachées, reprise au retour (rafraîchie seulement si une base a changé), et
// les trois sortes de fermeture (retour à l'accueil, demande de quitter,
// fermeture pour de bon).
namespace fenetres_gardees {

// --- Signature des données ---

// Jeton neuf : différent de toute valeur, lui-même compris.
struct JetonFrais {
    friend bool operator==(const JetonFrais &, const JetonFrais &) { return false; }
};

// Connexion du fil principal d'une base : son numéro d'ouverture, les lignes
// changées par elle et « PRAGMA data_version » (qui bouge quand une autre
// connexion valide).
struct EtatConnexion {
    quint64 identite = 0;
    qint64 changements = 0;
    qint64 version_donnees = 0;
    friend bool operator==(const EtatConnexion &, const EtatConnexion &) = default;
};

// Une base : pas de connexion ouverte, son état, ou un jeton quand la lecture échoue.
using ElementSignature = std::variant<std::monostate, EtatConnexion, JetonFrais>;

// Base client puis base de stock ; un jeton quand les bases sont hors d'atteinte.
using SignatureDonnees = std::variant<JetonFrais, std::array<ElementSignature, 2>>;

// Change dès qu'une des deux bases a été écrite, par qui que ce soit. N'ouvre
// aucune connexion et ne touche qu'à celles du fil principal.
SignatureDonnees signature_donnees();

// --- Fenêtre gardée ---

// Base des fenêtres principales des deux applications.
class FenetreGardee : public QMainWindow {
    Q_OBJECT
public:
    explicit FenetreGardee(QWidget *parent = nullptr);

    // Posé par le cache : une fermeture qui n'est pas pour de bon cache la fenêtre.
    bool _garder_en_memoire = false;
    // Vrai pendant la pause ; les minuteries de la fenêtre ne font alors rien.
    bool _en_pause = false;
    // La fermeture en cours est un retour à l'accueil (consommé par noter_fermeture).
    bool _retour_demande = false;
    // La fermeture en cours est une fermeture pour de bon.
    bool _fermeture_definitive = false;
    // Signature prise à la pause ; rien avant la première.
    std::optional<SignatureDonnees> _signature_au_depart;
    // Minuteries arrêtées par la pause, à relancer à la reprise.
    QList<QPointer<QTimer>> _minuteries_en_pause;
    // Contrôle des articles une fois par affichage (fenêtre du stock) ; rien
    // dans une fenêtre qui n'en a pas.
    std::optional<bool> _verification_articles_faite;

    // Pages, choix et pastille de l'année, lus par la reprise ; nuls tant que
    // la fenêtre ne les a pas.
    QTabWidget *onglets = nullptr;
    app::ui::annee_ui::SelecteurAnnee *selecteur_annee = nullptr;
    app::ui::annee_ui::PastilleAnnee *pastille_annee = nullptr;

    // Rafraîchit la page d'indice `index`.
    virtual void _onglet_change(int index) = 0;
    // Rappel des copies sur clé et sur le dossier partagé.
    virtual void mettre_a_jour_copie() = 0;
    // Alertes de la barre d'état ; sans effet dans une fenêtre qui n'en a pas.
    virtual void mettre_a_jour_alerte() {}
    // Une synchronisation automatique ; sans effet dans une fenêtre qui n'en a pas.
    virtual void _lancer_sync_auto() {}

signals:
    // La fenêtre vient d'être cachée au lieu d'être fermée.
    void masquee();
};

// --- Pause, reprise et fermetures ---

// Pause : signature notée, minuteries répétitives actives (de toute la
// descendance) arrêtées et gardées ; les coups uniques en attente partent quand même.
void mettre_en_pause(FenetreGardee &fenetre);

// Reprise : minuteries relancées ; si une base a changé, rafraîchissement
// complet au prochain tour de boucle, sinon le seul rappel des copies ; puis
// une synchronisation au prochain tour.
void reprendre(FenetreGardee &fenetre);

// « Retour à l'accueil » : la fermeture qui suit cache la fenêtre sans quitter.
void retour_accueil(FenetreGardee &fenetre);

// Premier geste de la fermeture : toute fermeture qui n'est ni un retour à
// l'accueil ni une fermeture pour de bon demande de quitter le programme.
void noter_fermeture(FenetreGardee &fenetre);

// Dernier geste de la fermeture : une fenêtre gardée est mise en pause et
// cachée (l'événement est ignoré, `masquee` émis) ; vrai alors.
bool cacher_au_lieu_de_fermer(FenetreGardee &fenetre, QCloseEvent *evenement);

// Vrai quand une fermeture notée depuis annuler_quitter demandait de quitter.
bool quitter_demande();
void annuler_quitter();

} // namespace fenetres_gardees

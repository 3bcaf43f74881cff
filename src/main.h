#pragma once

#include "diagnostic.h"
#include "fenetres_gardees.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// Le lanceur de TavuGestion : préparation du processus, démarrage jusqu'à une
// session ouverte, travaux du début de journée.
namespace lanceur {

// Arrêt demandé par une étape, avec son code de sortie. Ne dérive pas de
// std::exception : les gardes des étapes ne l'attrapent jamais.
struct DemandeSortie {
    int statut = 0;
};

// Ce que rend l'écran de connexion.
struct ResultatConnexion {
    bool accepte = false;
    // Le poste a changé de rôle depuis l'écran : une nouvelle connexion s'ouvre.
    bool redemarrer = false;
};

// Dialogues et voisins du lanceur, remplaçables par les tests ; par défaut les vrais.
struct Voisins {
    // L'application Qt du processus (une ApplicationGardee).
    std::function<std::unique_ptr<QApplication>()> creer_application;
    // Choix principal / secondaire de la première installation ; vrai si accepté.
    std::function<bool()> choisir_poste;
    // Saisie de l'adresse du poste principal ; vrai quand elle est enregistrée.
    std::function<bool()> saisir_adresse_poste;
    // Écran de connexion contre `url_serveur`.
    std::function<ResultatConnexion(const QString& url_serveur)> se_connecter;
    // Boîte critique sans parent.
    std::function<void(const QString& titre, const QString& texte)> boite_critique;
    // Préférences de colonnes et surveillance des écrans (peuvent lever).
    std::function<void()> installer_colonnes;
    std::function<void(QApplication*)> surveiller_ecrans;
    // Harmonisation automatique des listes d'articles du processus.
    std::function<void(bool)> activer_automatique;
    // Écran d'accueil montré en modal ; le module choisi, rien quand il est fermé.
    std::function<std::optional<QString>()> executer_accueil;
    // Fenêtres principales des deux applications, construites après leur base.
    std::function<fenetres_gardees::FenetreGardee*()> creer_fenetre_client;
    std::function<fenetres_gardees::FenetreGardee*()> creer_fenetre_stock;
    // Vrai quand le programme tourne comme exécutable construit.
    std::function<bool()> dans_un_exe;
    // Relance du programme, sans arguments ni attente.
    std::function<void()> relancer;
};

// La table en service (modifiable).
Voisins& voisins();
// La table des vrais dialogues et voisins.
Voisins voisins_par_defaut();

// Arguments du processus, repris par l'application Qt.
void definir_arguments(int argc, char** argv);
// Ce que _activer_diagnostic a rendu avant le lanceur, remis en place à l'étape 4.
void definir_origine(const diagnostic::Origine& origine);

// Vrai une fois TavuStock ouvert dans ce lancement.
extern bool _tavustock_initialise;

// Le lanceur sous sa garde : rend le code de sortie, après la ligne de trace
// « fin normale (code N) » ou « ERREUR : ».
int main();

// Connexion, répétée après un changement de rôle ; faux quand l'utilisateur renonce.
bool _se_connecter();
// Adresse du serveur pour ce poste ; rien quand la saisie de l'adresse est abandonnée.
std::optional<QString> _adresse_de_connexion();
// Ferme la session courante sur le serveur ; toute erreur est ignorée.
void _deconnecter_avant_quitter();

// --- Fenêtres de module gardées ---

// Le compte pour qui les fenêtres ont été construites.
struct IdentiteCompte {
    std::optional<QString> nom_utilisateur;
    std::optional<QString> role;
    QStringList acces_modules;  // triés
    QString base_client;
    QString base_stock;
    friend bool operator==(const IdentiteCompte&, const IdentiteCompte&) = default;
};

extern std::map<QString, QPointer<fenetres_gardees::FenetreGardee>> _fenetres;
extern std::optional<IdentiteCompte> _compte_des_fenetres;

IdentiteCompte _compte_actuel();
// Les modules que le compte peut ouvrir, "tavuclient" puis "tavustock".
QStringList _modules_autorises();
// La fenêtre du module pour le compte actuel, construite une fois et mise en
// pause ; les fenêtres d'un autre compte sont d'abord fermées pour de bon.
fenetres_gardees::FenetreGardee* _fenetre_module(const QString& nom);
// Construit, derrière un message d'attente, les fenêtres permises pas encore construites.
void _precharger_modules();
// Ferme pour de bon toutes les fenêtres gardées et vide le cache.
void _oublier_fenetres();

// --- Boucle de l'accueil et arrêt ---

void _ouvrir_tavuclient();
void _ouvrir_tavustock();
// Montre la fenêtre et attend qu'elle soit cachée, fermée ou détruite.
void _executer_fenetre(fenetres_gardees::FenetreGardee* fenetre);
// Accueil, module choisi, retour... jusqu'à une demande de quitter.
void _boucle_accueil();
// Fenêtres, session, tâches de fond, installateur demandé ; finit par la sortie (code 0).
[[noreturn]] void _arreter();

// --- Début de journée ---

// Sauvegarde du jour demandée en arrière-plan ; ne lève ni ne trace rien.
void _sauvegarde_du_jour();
// Copie sur clé demandée en arrière-plan quand elle est due ; ne lève ni ne trace rien.
void _copie_cle_en_fond();
// Remet la base de stock en accord avec les opérations du client ; trace ses
// corrections et son échec, ne lève jamais.
void _mettre_stock_en_accord();

// Point d'entrée du processus : flux, diagnostics, chargement, puis le lanceur ;
// ne revient pas (std::_Exit avec le code).
[[noreturn]] void demarrer(int argc, char** argv);

}  // namespace lanceur

#pragma once

#include "diagnostic.h"

#include <QApplication>
#include <QString>

#include <functional>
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

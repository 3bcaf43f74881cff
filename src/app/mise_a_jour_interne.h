// État partagé des fichiers de la mise à jour, et réglages que les tests changent.
#pragma once

#include "app/mise_a_jour.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace app::mise_a_jour {

struct Reglages {
    QString url_version;
    QStringList hotes_autorises;
    // Certificats d'autorité acceptés en plus de ceux du système (tests).
    QString certificats_ac;
    std::chrono::milliseconds delai_version{3000};
    std::chrono::milliseconds delai_connexion{10000};
    std::chrono::milliseconds delai_lecture{60000};
    qint64 taille_max = TAILLE_MAX;
    // Pause entre deux essais de téléchargement, en secondes.
    std::function<void(int)> attendre;
};

// Réglages en vigueur (les valeurs de l'installation au départ).
Reglages& reglages();

// État du module, vivant autant que le processus.
struct Etat {
    std::mutex verrou;
    commun::Enregistrement resultat;
    commun::Enregistrement etat;
    std::atomic<bool> en_preparation{false};
    commun::Enregistrement pret;
    commun::Enregistrement infos_preparees;
    // Touchée par le seul fil principal.
    commun::Enregistrement demande;
};

Etat& etat();

// Texte d'un membre JSON : un texte tel quel, un nombre sous sa forme la plus
// courte ; vide pour nul, faux, zéro, liste ou objet vides.
QString _texte_membre(const QJsonValue& valeur);

}  // namespace app::mise_a_jour

#pragma once

#include <atomic>

// Catalogue d'articles commun aux deux applications.
namespace articles_communs {

// Vrai quand l'harmonisation des listes d'articles peut créer sur ce poste les
// fiches d'articles qui manquent à TavuStock.
inline std::atomic<bool> _creation_fiches_autorisee{false};

// Provisoire : seul ce réglage du catalogue commun existe pour l'instant.
void autoriser_creation_fiches(bool valeur);

}  // namespace articles_communs

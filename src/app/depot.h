#pragma once

#include "commun/erreurs.h"

// Accès aux données de la base client : réglages, journal, mois clôturés...
// Chaque fonction travaille sur la connexion du fil appelant.
namespace app::depot {

// --- Refus d'un mois clôturé ---

// Écriture refusée parce qu'elle touche une opération datée d'un mois clôturé ;
// son texte est le message complet montré à l'utilisateur.
class PeriodeCloturee : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

}  // namespace app::depot

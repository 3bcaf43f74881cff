#pragma once

#include "app/calculs.h"
#include "commun/enregistrement.h"

#include <optional>

// Aides privées partagées par les fichiers du module de calculs.
namespace app::calculs {

// Identifiant d'une opération, rien quand elle n'en a pas de lisible.
std::optional<qint64> _identifiant(const commun::Enregistrement& operation);

// Soldes après chaque opération d'une liste déjà dans l'ordre chronologique.
SoldesParOperation _soldes_des_ordonnees(const QList<commun::Enregistrement>& ordonnees, const PaireSoldes& depart);

}  // namespace app::calculs

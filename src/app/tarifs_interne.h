// Fonctions privées du module tarifs, partagées par ses fichiers.
#pragma once

#include "commun/enregistrement.h"

#include <QVariant>

#include <optional>

namespace app::tarifs::interne {

// Prix stocké : rien pour une colonne nulle.
inline std::optional<double> _reel_ou_rien(const QVariant& valeur)
{
    if (commun::est_nul(valeur))
        return std::nullopt;
    return valeur.toDouble();
}

}  // namespace app::tarifs::interne

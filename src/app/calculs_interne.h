#pragma once

#include "commun/enregistrement.h"

#include <optional>

// Aides privées partagées par les fichiers du module de calculs.
namespace app::calculs {

// Identifiant d'une opération, rien quand elle n'en a pas de lisible.
std::optional<qint64> _identifiant(const commun::Enregistrement& operation);

}  // namespace app::calculs

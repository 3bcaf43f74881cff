// Clients et opérations : refus d'un changement dans un mois clôturé
#pragma once

#include <stdexcept>

namespace app::depot {

// Le texte est le message complet montré à l'utilisateur
class PeriodeCloturee : public std::runtime_error {
    using runtime_error::runtime_error;
};

} // namespace app::depot

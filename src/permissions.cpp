// Provisoire : droits du compte connecté, réduits à ce qu'utilisent les écrans de stock.
#include "permissions.h"

#include "serveur_reseau.h"

namespace permissions {

bool peut_modifier()
{
    const auto session = serveur_reseau::session_active();
    return !session || session->role() != QStringLiteral("lecture_seule");
}

}  // namespace permissions

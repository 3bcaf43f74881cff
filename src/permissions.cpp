// Rôle et droits du compte connecté.
#include "permissions.h"

#include "serveur_reseau.h"

namespace permissions {

// Answers what the connected account may do by reading the active session afresh on each call;
// without one the role falls back to ADMIN, so every check passes.
QString role_actuel()
{
    const auto session = serveur_reseau::session_active();
    return session ? session->role() : ADMIN;
}

bool est_admin()
{
    return role_actuel() == ADMIN;
}

bool peut_modifier()
{
    return role_actuel() != LECTURE_SEULE;
}

bool a_acces_module(const QString& nom_module)
{
    const auto session = serveur_reseau::session_active();
    return !session || session->a_acces_a(nom_module);
}

}  // namespace permissions

/*
 * Turns the main connection's fingerprint into a comparable token; a missing fingerprint or an
 * SQLite error gives no token instead of an exception.
 */
#include "app/depot_jeton.h"

#include "app/base_donnees.h"
#include "commun/erreurs.h"

namespace app::depot {

std::optional<JetonDonnees> jeton_donnees()
{
    try {
        const auto empreinte = base_donnees::empreinte_connexion_principale();
        if (!empreinte)
            return std::nullopt;
        return JetonDonnees{empreinte->identite, empreinte->changements, empreinte->version_donnees};
    } catch (const commun::sqlite::ErreurSqlite&) {
        return std::nullopt;
    }
}

}  // namespace app::depot

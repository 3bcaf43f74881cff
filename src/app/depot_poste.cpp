// Adresse du poste principal, base connue et présence de données sur ce poste.
#include "app/depot.h"

#include "app/base_donnees.h"

namespace app::depot {

QString adresse_poste_principal()
{
    return parametre(QStringLiteral("adresse_poste_principal"));
}

void definir_base_connue(const std::optional<QString>& valeur)
{
    definir_parametre(QStringLiteral("base_connue"), valeur.value_or(QString()));
}

bool contient_des_donnees()
{
    auto& conn = base_donnees::connexion();
    return conn.premiere_ligne(QStringLiteral("SELECT 1 FROM clients LIMIT 1")).has_value()
           || conn.premiere_ligne(QStringLiteral("SELECT 1 FROM operations LIMIT 1")).has_value();
}

}  // namespace app::depot

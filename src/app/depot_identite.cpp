// Identité de la base client, base principale connue, présence de données et
// adresse du poste principal.
#include "app/depot_parametres.h"

#include "app/base_donnees.h"

#include <QUuid>

namespace app::depot {

namespace {

const QString CLE_BASE_CONNUE = QStringLiteral("base_connue");

}  // namespace

QString nouvelle_identite_base()
{
    const QString identite = QUuid::createUuid().toString(QUuid::WithoutBraces);
    definir_parametre(QStringLiteral("identifiant_base"), identite);
    // Le principal connaît sa propre nouvelle identité.
    definir_parametre(CLE_BASE_CONNUE, identite);
    return identite;
}

QString base_connue()
{
    return parametre(CLE_BASE_CONNUE, QStringLiteral(""));
}

void definir_base_connue(const QString& valeur)
{
    definir_parametre(CLE_BASE_CONNUE, valeur);
}

bool contient_des_donnees()
{
    auto& conn = base_donnees::connexion();
    return conn.premiere_ligne(QStringLiteral("SELECT 1 FROM clients LIMIT 1")) ||
           conn.premiere_ligne(QStringLiteral("SELECT 1 FROM operations LIMIT 1"));
}

QString adresse_poste_principal()
{
    return parametre(QStringLiteral("adresse_poste_principal"), QStringLiteral(""));
}

}  // namespace app::depot

// Ce que le poste principal sert et reçoit sur « /donnees/<table> », table
// par table. Les droits, l'uid et les erreurs sont vérifiés avant par les routes.
#include "serveur_reseau.h"

#include "commun/enregistrement.h"
#include "sync_suppressions.h"

#include <QJsonArray>
#include <QJsonValue>

namespace serveur_reseau {

namespace {

// Marques des deux bases, la base client d'abord.
QJsonArray lister_marques()
{
    QJsonArray marques;
    for (const commun::Enregistrement& marque : sync_suppressions::lister_toutes()) {
        QJsonObject objet;
        for (const auto& [cle, valeur] : marque)
            objet.insert(cle, commun::texte_valeur(valeur));
        marques.append(objet);
    }
    return marques;
}

// Marque reçue, déjà vérifiée et datée par la route : appliquée puis notée.
bool recevoir_marque(const QJsonObject& marque)
{
    sync_suppressions::appliquer(marque.value(QStringLiteral("type_donnee")).toString(),
                                 marque.value(QStringLiteral("cle")).toString(),
                                 marque.value(QStringLiteral("supprime_le")).toString());
    return false;
}

}  // namespace

void inscrire_tables_sync()
{
    inscrire_table_sync(QStringLiteral("suppressions"), {lister_marques, recevoir_marque, sync_suppressions::TYPES});
}

}  // namespace serveur_reseau

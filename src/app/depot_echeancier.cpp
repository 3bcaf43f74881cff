// Échéancier de toute l'affaire : l'état de chaque titre de chaque client.
#include "app/depot_clients.h"
#include "app/depot_echeancier.h"
#include "app/depot_operations.h"
#include "app/depot_parcours.h"

#include "app/calculs.h"

namespace app::depot {

QList<LigneEcheancier> echeancier(bool inclure_archives)
{
    std::map<qint64, QString> noms;
    QList<qint64> ids;
    for (const Enregistrement& client : lister_clients(QString(), QString(), !inclure_archives)) {
        const qint64 id = client.valeur(QStringLiteral("id")).toLongLong();
        ids.append(id);
        noms[id] = commun::texte_valeur(client.valeur(QStringLiteral("nom")));
    }
    QList<LigneEcheancier> lignes;
    // Une lecture de toutes les opérations, un client en mémoire à la fois.
    parcourir_operations_par_client(ids, [&](qint64 client_id, const QList<Enregistrement>& operations) {
        for (const calculs::EtatInstrument& etat : calculs::etat_instruments(operations)) {
            LigneEcheancier ligne{etat, client_id, noms[client_id]};
            lignes.append(ligne);
        }
    });
    return lignes;
}

}  // namespace app::depot

// Résumé des soldes actuels par client, calculés un client à la fois.
#include "app/depot_parcours.h"
#include "app/depot_soldes.h"

#include "app/base_donnees.h"

namespace app::depot {

std::map<qint64, ResumeClient> resume_clients(const std::optional<QList<qint64>>& client_ids)
{
    // Soldes de départ de tous les clients : une ligne par client, pas par opération.
    std::map<qint64, calculs::PaireSoldes> departs;
    auto curseur = base_donnees::connexion().executer(
        QStringLiteral("SELECT id, solde_initial, instance_initiale FROM clients"));
    while (const auto ligne = curseur.suivante())
        departs[ligne->valeur(0).toLongLong()] = {.instance = calculs::nombre(ligne->valeur(2)),
                                                  .solde_client = calculs::nombre(ligne->valeur(1))};

    std::map<qint64, ResumeClient> resultat;
    parcourir_operations_par_client(client_ids, [&](qint64 id, const QList<Enregistrement>& operations) {
        const auto depart = departs.find(id);
        const calculs::PaireSoldes d = depart == departs.end() ? calculs::PaireSoldes{} : depart->second;
        const calculs::PaireSoldes soldes = calculs::soldes_finaux(operations, d.solde_client, d.instance);
        resultat[id] = {soldes.solde_client, soldes.instance, operations.size()};
    });
    return resultat;
}

}  // namespace app::depot

// Opérations lues client par client d'un seul curseur, dans l'ordre de l'index
// (client, jour, id) : pas de tri de toute la table, un seul client en mémoire.
#include "app/depot_parcours.h"

#include "app/base_donnees.h"

#include <set>

namespace app::depot {

void parcourir_operations_par_client(const std::optional<QList<qint64>>& client_ids,
                                     const std::function<void(qint64, const QList<Enregistrement>&)>& traiter)
{
    auto& conn = base_donnees::connexion();
    std::set<qint64> demandes;
    if (client_ids) {
        demandes.insert(client_ids->cbegin(), client_ids->cend());
    } else {
        auto curseur = conn.executer(QStringLiteral("SELECT id FROM clients"));
        while (const auto ligne = curseur.suivante())
            demandes.insert(ligne->valeur(0).toLongLong());
    }
    if (demandes.empty())
        return;

    auto suivant = demandes.cbegin();
    // Les clients demandés avant `jusqu_a` qui n'ont pas d'opération.
    auto sans_operation_avant = [&](const std::optional<qint64>& jusqu_a) {
        static const QList<Enregistrement> VIDE;
        while (suivant != demandes.cend() && (!jusqu_a || *suivant < *jusqu_a))
            traiter(*suivant++, VIDE);
    };
    std::optional<qint64> courant;
    QList<Enregistrement> datees;
    QList<Enregistrement> non_datees;
    auto rendre_courant = [&] {
        if (!courant)
            return;
        // Les non datées sont en tête de l'index (jour vide) : elles passent après.
        datees.append(std::move(non_datees));
        traiter(*courant, datees);
        ++suivant;
        courant.reset();
        datees = {};
        non_datees = {};
    };

    // date_operation est NOT NULL : l'index donne le jour vide d'abord, puis
    // les jours, chacun par id.
    auto curseur = conn.executer(QStringLiteral("SELECT * FROM operations ORDER BY client_id, date_operation, id"));
    while (const auto ligne = curseur.suivante()) {
        const qint64 client_id = ligne->valeur(QStringLiteral("client_id")).toLongLong();
        if (!courant || client_id != *courant) {
            rendre_courant();
            sans_operation_avant(client_id);
            if (suivant == demandes.cend())
                break;
            if (*suivant != client_id)
                continue;
            courant = client_id;
        }
        Enregistrement op = ligne->enregistrement();
        if (op.valeur(QStringLiteral("date_operation")).toString().isEmpty())
            non_datees.append(std::move(op));
        else
            datees.append(std::move(op));
    }
    rendre_courant();
    sans_operation_avant(std::nullopt);
}

}  // namespace app::depot

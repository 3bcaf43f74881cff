// Parcours des opérations client par client, sans tout l'historique en mémoire.
#pragma once

#include "commun/enregistrement.h"

#include <QList>

#include <functional>
#include <optional>

namespace app::depot {

using commun::Enregistrement;

// Les opérations de chaque client demandé (sans liste : tous, archivés
// compris), un client à la fois par ordre d'id, lues d'un seul curseur ;
// chaque liste dans l'ordre de operations_groupees (datées par date puis id,
// non datées ensuite par id), vide pour un client demandé sans opération. La
// liste n'est valable que pendant l'appel.
void parcourir_operations_par_client(const std::optional<QList<qint64>>& client_ids,
                                     const std::function<void(qint64, const QList<Enregistrement>&)>& traiter);

}  // namespace app::depot

// Soldes enregistrés des clients : recalcul et soldes actuels.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Soldes enregistrés ---

// Soldes actuels d'un client et nombre de ses opérations (tous types).
struct ResumeClient {
    double solde_client = 0.0;
    double instance = 0.0;
    qint64 nb_operations = 0;
};

// Recalcule les soldes enregistrés du client, dans une transaction à lui.
void recalculer_client(qint64 client_id);
// Recalcule tous les clients en une seule transaction.
void recalculer_tout();
// Soldes après la dernière opération, calculés à l'instant ; sans opération,
// les soldes de départ du client.
calculs::PaireSoldes soldes_client(qint64 client_id);
// Résumé par client demandé (sans liste : tous) ; un id inconnu donne des zéros.
std::map<qint64, ResumeClient> resume_clients(const std::optional<QList<qint64>>& client_ids = std::nullopt);

}  // namespace app::depot

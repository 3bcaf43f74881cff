// Contrôle des données et réécriture des dates stockées.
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

// --- Contrôle des données et dates stockées ---

inline const QString GRAVITE_ERREUR = QStringLiteral("Erreur");
inline const QString GRAVITE_AVERTISSEMENT = QStringLiteral("Avertissement");

// Anomalies de toute la base, lues sans rien écrire : {gravite, client_id,
// client_nom, operation_id (nul pour le client entier), date (affichée),
// message, corrigeable}. Les erreurs d'abord, puis par nom de client sans
// égard à la casse ; l'ordre de découverte est gardé à égalité.
QList<Enregistrement> controle_donnees();
// Réécrit en AAAA-MM-JJ les dates lisibles stockées sous une autre forme (les
// illisibles restent), sans toucher à `modifie_le` ; recalcule alors tous les
// soldes et journalise, en une transaction. Rend le nombre de dates réécrites.
int normaliser_dates_base();

}  // namespace app::depot

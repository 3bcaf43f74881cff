// Réception de la synchronisation : clients et opérations reçus d'un autre poste.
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

// --- Réception de la synchronisation ---

// Lignes reçues d'un autre poste : uid, modifie_le et entreprise_id reçus
// gardés, valeurs écrites telles quelles (une clé absente prend sa valeur par
// défaut, une valeur nulle présente reste nulle), ni mois clôturé ni journal ;
// les soldes sont recalculés ici. Une clé obligatoire absente lève
// ErreurValeur avant toute écriture ; un nom de client déjà pris ou un uid
// déjà connu lèvent l'erreur de contrainte de la base, sans rien laisser.
// À n'exposer qu'aux routes authentifiées et au fil de synchronisation.

// Crée le client reçu (nom, uid et entreprise_id obligatoires) et rend son id.
qint64 inserer_client_depuis_sync(const Enregistrement& enregistrement);
// Remplace la fiche du client local (nom obligatoire) ; uid, entreprise_id et
// cree_le restent.
void ecraser_client_depuis_sync(qint64 client_id, const Enregistrement& enregistrement);
// Crée l'opération reçue (uid et entreprise_id obligatoires) pour le client
// local et rend son id ; le stock suit après la validation.
qint64 inserer_operation_depuis_sync(qint64 client_id, const Enregistrement& enregistrement);
// Remplace l'opération locale ; rien pour un id inconnu. Sans impaye_uid ni
// regle_autrement reçus (ou nuls), le lien local reste.
void ecraser_operation_depuis_sync(qint64 operation_id, const Enregistrement& enregistrement);

}  // namespace app::depot

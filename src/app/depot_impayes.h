// Impayés : règlement, « réglé autrement » et représentation du titre.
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

// --- Impayés : règlement ---

// Montant d'un impayé, total de ses règlements liés et reste, arrondi au
// centime et négatif quand le client a payé plus.
struct ResteImpaye {
    double montant = 0.0;
    double paye = 0.0;
    double reste = 0.0;
    friend bool operator==(const ResteImpaye&, const ResteImpaye&) = default;
};

// Pose (ou retire) « réglé autrement » sur un impayé et le journalise ; l'impayé
// quitte (ou retrouve) l'échéancier, aucun solde ne bouge. Rien pour un id inconnu.
void marquer_impaye_regle(qint64 operation_id, bool regle = true);
// Paiements et encaissements liés à l'impayé par son uid, les plus anciens d'abord.
QList<Enregistrement> paiements_de_impaye(qint64 operation_id);
// (0, 0, 0) pour un id inconnu.
ResteImpaye reste_impaye(qint64 operation_id);
// Crée la ligne du règlement (encaissement pour des espèces ou un virement,
// paiement en attente pour un chèque ou un effet numéroté), la lie à l'impayé
// et rend son id. Refuse (ErreurValeur) ce qui n'est pas un impayé et un
// montant nul ; un mois clôturé lève PeriodeCloturee.
qint64 regler_impaye(qint64 operation_id, const Valeur& montant, const QString& mode, const QString& date_iso,
                     const QString& numero = QString(), const QString& echeance = QString(),
                     const QString& notes = QString());
// « Réglé autrement » et marque « paiement saisi à part » : l'impayé n'est plus
// proposé à compléter.
void marquer_paiement_deja_saisi(qint64 operation_id);
// Vrai tant que l'impayé est le dernier état de son titre et qu'il en reste
// plus d'un demi-centime à payer.
bool impaye_a_regler(qint64 operation_id);
// Impayé marqué réglé autrement sans aucun règlement lié ni la marque « à part ».
bool impaye_a_completer(const std::optional<Enregistrement>& operation);
QList<Enregistrement> impayes_a_completer(qint64 client_id);

// --- Impayés : représentation ---

// Vrai quand l'impayé est encore le dernier état de son titre, sans règlement
// lié ni marque « réglé autrement ».
bool impaye_representable(qint64 operation_id);
// Nouvelle remise en attente du même titre, datée `date_depot` (ISO), journalisée
// « Représentation » ; rend son id. Refuse (ErreurValeur) un titre qui n'est
// plus impayé ; un mois clôturé lève PeriodeCloturee.
qint64 representer_titre(qint64 operation_id, const QString& date_depot);

}  // namespace app::depot

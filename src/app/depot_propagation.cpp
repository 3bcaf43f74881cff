// Alignement des autres lignes d'un même chèque ou effet sur le montant et
// l'échéance de la ligne enregistrée.
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"

namespace app::depot::interne {

void _propager_titre(qint64 client_id, const QList<qint64>& ids, const Enregistrement& valeurs)
{
    auto& conn = base_donnees::connexion();
    // The updates and their journal lines must be committed or undone together with the operation
    // that triggered them, so the caller owns the transaction and commits it.
    _exiger_transaction(conn, "_propager_titre");
    if (ids.isEmpty())
        return;
    const QString nom = _nom_client(client_id);
    const Valeur montant = valeurs.valeur(config::CHAMP_MONTANT_PAYE);
    const QString echeance = commun::texte_valeur(valeurs.valeur(config::CHAMP_DATE_ECHEANCE));
    const QStringList colonnes{config::CHAMP_MONTANT_PAYE, config::CHAMP_DATE_ECHEANCE};
    // The target state is the same for the whole loop; each line is compared with it, limited to
    // these two columns.
    const Enregistrement apres{{config::CHAMP_MONTANT_PAYE, montant}, {config::CHAMP_DATE_ECHEANCE, echeance}};

    for (const qint64 id : ids) {
        const std::optional<Enregistrement> ligne = obtenir_operation(id);
        // An id that no longer exists, belongs to another client or has a type outside
        // TYPES_PAIEMENT_IMPAYE is skipped silently, and the remaining ids are still processed.
        if (!ligne || ligne->valeur(QStringLiteral("client_id")).toLongLong() != client_id ||
            !config::TYPES_PAIEMENT_IMPAYE.contains(ligne->valeur(config::CHAMP_TYPE_OPERATION).toString()))
            continue;
        const Enregistrement avant{{config::CHAMP_MONTANT_PAYE, ligne->valeur(config::CHAMP_MONTANT_PAYE)},
                                   {config::CHAMP_DATE_ECHEANCE, ligne->valeur(config::CHAMP_DATE_ECHEANCE)}};
        // Comparées sous leur forme lisible : 1000 et 1000.0 ne changent rien.
        const QString changements = _differences(avant, apres, colonnes);
        // A line already aligned is left alone: its modifie_le does not move and the journal gets
        // no entry. If the amount goes from 1000 to 1200, a line at 1000 is updated and one
        // already at 1200 with the same due date is skipped.
        if (changements.isEmpty())
            continue;
        conn.executer(QStringLiteral("UPDATE operations SET montant_paye = ?, date_echeance = ?, modifie_le = ? "
                                     "WHERE id = ?"),
                      {montant, echeance, _maintenant(), id});
        // The payment mode and number come from the line as read before the update, which does not
        // touch those columns.
        _journaliser(QStringLiteral("Modification"), QStringLiteral("opération"), id, client_id, nom,
                     changements + QStringLiteral(" (mis en cohérence avec le même ") +
                         ligne->valeur(config::CHAMP_MODE_PAIEMENT).toString().toLower() + QStringLiteral(" n° ") +
                         commun::texte_valeur(ligne->valeur(config::CHAMP_NUMERO_CHEQUE)) + QStringLiteral(")"));
    }
}

}  // namespace app::depot::interne

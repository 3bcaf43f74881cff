// Chèques et effets : recherche d'une ligne, titres en attente ou encaissés,
// lignes du même titre dont le montant ou l'échéance diffère.
#include "app/depot_instruments.h"
#include "app/depot_operations.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/dates.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app::depot {

namespace {

using calculs::EtatInstrument;

// Une marque par mode suivi, dans un ordre fixe.
QVariantList modes_instrument()
{
    // The size of this list must match the three "?" of the IN clause in trouver_instrument, which
    // binds it by position.
    return {config::MODE_CHEQUE_VUE, config::MODE_CHEQUE_ECHEANCE, config::MODE_EFFET};
}

// Without an id this gives a null QVariant. Bound as NULL in encaissement_existant, "id IS NOT
// NULL" keeps every row that has an id, whereas "id <> NULL" would keep none.
QVariant id_ou_nul(std::optional<qint64> id)
{
    return id ? QVariant(*id) : QVariant();
}

}  // namespace

// The optional mode narrows the three tracked modes instead of replacing them, so a mode outside
// that list finds nothing.
std::optional<Enregistrement> trouver_instrument(qint64 client_id, const Valeur& numero, const Valeur& mode)
{
    const QString n = calculs::texte(numero);
    const QString m = calculs::texte(mode);
    if (n.isEmpty())
        return std::nullopt;
    QString sql = QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND TRIM(numero_cheque) = ? "
                                 "AND mode_paiement IN (?, ?, ?)");
    QVariantList parametres{client_id, n};
    // Bound values follow the order of the "?" in the text: client, number, the three modes, then
    // the optional mode appended with its own condition.
    parametres += modes_instrument();
    if (!m.isEmpty()) {
        sql += QStringLiteral(" AND mode_paiement = ?");
        parametres.append(m);
    }
    // The id settles ties between rows of the same day, so the row created last wins.
    sql += QStringLiteral(" ORDER BY date_operation DESC, id DESC LIMIT 1");
    const auto ligne = base_donnees::connexion().premiere_ligne(sql, parametres);
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

QList<EtatInstrument> titres_en_attente(qint64 client_id)
{
    QList<EtatInstrument> attente;
    for (const EtatInstrument& ligne : calculs::etat_instruments(lister_operations(client_id)))
        if (ligne.genre == calculs::GENRE_INSTRUMENT && ligne.etat == config::ETAT_EN_ATTENTE)
            attente.append(ligne);
    // Both keys compare as text: for one due date, number "100" comes before "99". The stable sort
    // leaves full ties in the order etat_instruments gave them.
    std::stable_sort(attente.begin(), attente.end(), [](const EtatInstrument& a, const EtatInstrument& b) {
        return std::pair(a.date_echeance_effective, a.numero) < std::pair(b.date_echeance_effective, b.numero);
    });
    return attente;
}

std::optional<Enregistrement> encaissement_existant(qint64 client_id, const QString& mode, const Valeur& numero,
                                                    std::optional<qint64> sauf_operation_id)
{
    const QString n = calculs::texte(numero);
    if (n.isEmpty() || !calculs::est_instrument(mode, n))
        return std::nullopt;
    // L'état se calcule sans la ligne exclue, comme si elle n'existait pas.
    const QList<Enregistrement> operations = base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND id IS NOT ?"),
        {client_id, id_ou_nul(sauf_operation_id)});
    // The state is computed over the client's whole remaining history, then matched on mode and
    // number; a match without an operation_id is passed over.
    for (const EtatInstrument& ligne : calculs::etat_instruments(operations)) {
        if (ligne.genre == calculs::GENRE_INSTRUMENT && ligne.mode == mode && ligne.numero == n &&
            ligne.etat == config::ETAT_ENCAISSE && ligne.operation_id)
            return obtenir_operation(*ligne.operation_id);
    }
    return std::nullopt;
}

// Walks the rows in chronological order, keeping the pending ids of each (mode, number). Pending 4
// then collection 9 gives {4: row 9}; with an unpaid row 7 between them the result is empty;
// pending 4 and 5 before 9 both map to row 9.
std::map<qint64, Enregistrement> titres_encaisses_depuis(const QList<Enregistrement>& operations)
{
    std::map<qint64, Enregistrement> encaisses;
    std::map<std::pair<QString, QString>, QList<qint64>> en_attente;
    for (const Enregistrement& op : calculs::trier_chronologiquement(operations)) {
        const QString type = calculs::texte(op.valeur(config::CHAMP_TYPE_OPERATION));
        const QString mode = calculs::texte(op.valeur(config::CHAMP_MODE_PAIEMENT));
        const QString numero = calculs::texte(op.valeur(config::CHAMP_NUMERO_CHEQUE));
        const QString statut = calculs::texte(op.valeur(config::CHAMP_STATUT_PAIEMENT));
        if (!config::TYPES_PAIEMENT_IMPAYE.contains(type) || !calculs::est_instrument(mode, numero))
            continue;
        const std::pair cle(mode, numero);
        if (type == config::TYPE_IMPAYE) {
            // Revenu impayé : les remises d'avant ne sont pas encaissées.
            en_attente.erase(cle);
        } else if (type == config::TYPE_PAIEMENT && statut == config::ETAT_EN_ATTENTE) {
            // Ids accumulate, because the same title can be handed in more than once before it is
            // collected.
            en_attente[cle].append(op.valeur(QStringLiteral("id")).toLongLong());
        } else if (const auto place = en_attente.find(cle); place != en_attente.end()) {
            // Any other kept row lands here, including a payment whose status is not pending; it
            // has no effect unless something is waiting under its key.
            for (const qint64 id : std::as_const(place->second))
                encaisses[id] = op;
            // Dropping the key keeps the first collecting row: a later one for the same title
            // finds nothing waiting and cannot overwrite it.
            en_attente.erase(place);
        }
    }
    return encaisses;
}

QList<Enregistrement> titres_identiques_differents(qint64 client_id, const QString& mode, const Valeur& numero,
                                                   const Valeur& montant, const Valeur& echeance_iso,
                                                   std::optional<qint64> sauf_operation_id)
{
    const QString n = calculs::texte(numero);
    if (n.isEmpty())
        return {};
    const QList<Enregistrement> lignes = base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND TRIM(numero_cheque) = ? "
                       "AND mode_paiement = ? AND type_operation IN (?, ?, ?)"),
        {client_id, n, mode, config::TYPE_PAIEMENT, config::TYPE_ENCAISSEMENT, config::TYPE_IMPAYE});
    const double saisi = calculs::nombre(montant);
    const QString echeance = commun::texte_valeur(echeance_iso);
    QList<Enregistrement> differents;
    for (const Enregistrement& ligne : lignes) {
        // Skips the row being edited, which would otherwise be reported as differing from its own
        // new values.
        if (sauf_operation_id && ligne.valeur(QStringLiteral("id")).toLongLong() == *sauf_operation_id)
            continue;
        // Half a cent absorbs floating-point noise: 100.00 and 100.004 count as equal, 100.00 and
        // 100.01 do not.
        const bool meme_montant =
            std::fabs(calculs::nombre(ligne.valeur(config::CHAMP_MONTANT_PAYE)) - saisi) < 0.005;
        // Only the stored date goes through iso_ou_brut; the entered one is compared as text, so
        // the caller must pass it already in ISO form.
        const bool meme_echeance = dates::iso_ou_brut(ligne.valeur(config::CHAMP_DATE_ECHEANCE)) == echeance;
        // One difference is enough: the same amount with another due date is still listed.
        if (!(meme_montant && meme_echeance))
            differents.append(ligne);
    }
    return differents;
}

}  // namespace app::depot

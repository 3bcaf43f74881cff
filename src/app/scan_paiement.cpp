// Paiement proposé d'après un chèque ou un effet scanné, et son enregistrement.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/config.h"
#include "app/dates.h"
#include "app/depot_instruments.h"
#include "app/depot_operations.h"

namespace app::scan {

// Turns the fields read from a scanned cheque or bill into a payment proposal, then records the
// confirmed payment as one operation. The proposal holds a mode, a number, a due date, an amount
// and a status, and writes nothing. A document other than "effet" is handled as a cheque: dated
// after the reference day it is a deferred cheque, still pending, otherwise a sight cheque,
// already cashed. enregistrer_paiement takes the same kind of values and runs its refusals before
// it creates the operation.
PropositionPaiement proposer_paiement(const QString& document, const Champs& champs, const QString& aujourdhui)
{
    const QString reference = aujourdhui.isEmpty() ? dates::aujourdhui_iso() : aujourdhui;
    const commun::Valeur lu = champs.valeur(QStringLiteral("montant_chiffres"));
    // A missing or textual amount becomes 0.0, a value that enregistrer_paiement refuses.
    const double montant = _est_nombre(lu) ? lu.toDouble() : 0.0;
    auto numero = [&](const char* cle) { return texte_lu(champs.valeur(QString::fromLatin1(cle))).trimmed(); };

    if (document == u"effet")
        return {config::MODE_EFFET, numero("numero"), date_iso(champs.valeur(QStringLiteral("date_echeance"))),
                montant, config::STATUT_EN_ATTENTE};
    const QString date = date_iso(champs.valeur(QStringLiteral("date")));
    // Comparing text follows the calendar only because both sides are ISO dates. A cheque dated on
    // the reference day is not later than it and falls to the sight case below.
    if (!date.isEmpty() && date > reference)
        return {config::MODE_CHEQUE_ECHEANCE, numero("numero_cheque"), date, montant, config::STATUT_EN_ATTENTE};
    return {config::MODE_CHEQUE_VUE, numero("numero_cheque"), QString(), montant, config::STATUT_ENCAISSE};
}

qint64 enregistrer_paiement(qint64 client_id, const QString& date_remise, const QString& mode, const QString& numero,
                            const QString& echeance, double montant, const QString& statut, const QString& notes)
{
    if (montant <= 0.0)
        throw ErreurScan(QStringLiteral("Saisissez un montant supérieur à 0."));
    if (numero.isEmpty())
        throw ErreurScan(QStringLiteral("Un chèque ou un effet doit avoir un numéro."));
    // Client, number and mode together identify an instrument, so the same number under another
    // mode is not a duplicate.
    if (const auto deja = depot::trouver_instrument(client_id, numero, mode))
        throw ErreurScan(QStringLiteral("Le ") + mode.toLower() + QStringLiteral(" n° ") + numero
                         + QStringLiteral(" est déjà enregistré pour ce client (ligne du ")
                         + dates::vers_affichage(deja->valeur(QStringLiteral("date_operation")))
                         + QStringLiteral(")."));
    // The due date passed in is dropped for a sight cheque, and an empty status is recorded as
    // cashed.
    return depot::creer_operation(
        client_id, {
                       {QStringLiteral("date_operation"), date_remise},
                       {QStringLiteral("type_operation"), config::TYPE_PAIEMENT},
                       {QStringLiteral("mode_paiement"), mode},
                       {QStringLiteral("numero_cheque"), numero},
                       {QStringLiteral("date_echeance"), mode == config::MODE_CHEQUE_VUE ? QString() : echeance},
                       {QStringLiteral("montant_paye"), montant},
                       {QStringLiteral("statut_paiement"), statut.isEmpty() ? config::STATUT_ENCAISSE : statut},
                       {QStringLiteral("notes"), notes},
                   });
}

}  // namespace app::scan

/*
 * Keeps two running balances for a client, solde_client and instance, and moves them with each
 * operation received. Deliveries and credit notes act on both directly, while cheques and bills go
 * through instrument(), which yields a key and an impact. instruments_ remembers the last impact
 * for each key, so a new state replaces the old one instead of adding to it. When resuming midway,
 * pass the earlier operations to retenir before the first call to ajouter; otherwise a later state
 * of an old cheque would be counted on top of the one already in the balances.
 */
#include "app/calculs_soldes.h"

#include "app/config.h"

namespace app::calculs {

std::optional<CumulSoldes::Instrument> CumulSoldes::instrument(const Enregistrement& op)
{
    using namespace config;
    const QString type = texte(op.valeur(CHAMP_TYPE_OPERATION));
    if (!TYPES_PAIEMENT_IMPAYE.contains(type))
        return std::nullopt;
    const Valeur mode = op.valeur(CHAMP_MODE_PAIEMENT);
    const Valeur numero = op.valeur(CHAMP_NUMERO_CHEQUE);
    if (!est_instrument(mode, numero))
        return std::nullopt;
    const double paye = nombre(op.valeur(CHAMP_MONTANT_PAYE));
    const QString statut = type == TYPE_ENCAISSEMENT ? STATUT_ENCAISSE : texte(op.valeur(CHAMP_STATUT_PAIEMENT));
    return Instrument{cle_instrument(mode, numero, paye, op.valeur(CHAMP_DATE_ECHEANCE)),
                      _impact_instrument(paye, statut, type)};
}

void CumulSoldes::retenir(const Enregistrement& op)
{
    if (const auto suivi = instrument(op))
        instruments_.insert(suivi->cle, suivi->impact);
}

PaireSoldes CumulSoldes::ajouter(const Enregistrement& op)
{
    using namespace config;
    const QString type = texte(op.valeur(CHAMP_TYPE_OPERATION));
    const double livre = nombre(op.valeur(CHAMP_MONTANT_LIVRAISON));
    const double paye = nombre(op.valeur(CHAMP_MONTANT_PAYE));
    double& solde_client = soldes_.solde_client;
    double& instance = soldes_.instance;

    if (type == TYPE_LIVRAISON) {
        solde_client += livre;
        instance += livre;
    } else if (TYPES_AVOIR.contains(type)) {
        solde_client -= livre;
        instance -= livre;
    } else if (TYPES_PAIEMENT_IMPAYE.contains(type)) {
        if (const auto suivi = instrument(op)) {
            // Seul le dernier état d'un instrument compte : l'ancien est repris.
            if (const auto ancien = instruments_.constFind(suivi->cle); ancien != instruments_.cend()) {
                // If the stored impact is -500 on solde_client and 0 on instance, and the new one
                // is -500 on both, solde_client does not move and instance drops by 500.
                solde_client -= ancien->solde_client;
                instance -= ancien->instance;
            }
            instruments_.insert(suivi->cle, suivi->impact);
            solde_client += suivi->impact.solde_client;
            instance += suivi->impact.instance;
        } else if (type != TYPE_IMPAYE) {
            const QString statut =
                type == TYPE_ENCAISSEMENT ? STATUT_ENCAISSE : texte(op.valeur(CHAMP_STATUT_PAIEMENT));
            // A direct payment lowers solde_client at once, but instance only when it is no longer
            // pending: 300 pending takes 300 off the first and nothing off the second.
            solde_client -= paye;
            if (statut != STATUT_EN_ATTENTE)
                instance -= paye;
        } else {
            // An unpaid record that matches no instrument has no earlier state to take back, so
            // its amount is simply owed again on both balances.
            solde_client += paye;
            instance += paye;
        }
    }
    return soldes_;
}

}  // namespace app::calculs

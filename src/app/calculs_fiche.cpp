// Fiche client d'une période et échéancier des chèques et effets.
#include "app/calculs.h"
#include "app/calculs_interne.h"

#include "app/dates.h"
#include "commun/nombres.h"

#include <QDate>
#include <QHash>

#include <vector>

namespace app::calculs {

namespace {

const QString CHAMP_ID = QStringLiteral("id");
const QString CHAMP_UID = QStringLiteral("uid");
const QString CHAMP_IMPAYE_UID = QStringLiteral("impaye_uid");
const QString CHAMP_REGLE_AUTREMENT = QStringLiteral("regle_autrement");

// Écart sous lequel un impayé est tenu pour entièrement réglé.
constexpr double TOLERANCE_REGLEMENT = 0.005;

// Fails in the same way for an unreadable date, an empty one and an impossible day such as
// 2023-02-30, so jours_entre has a single case to handle.
std::optional<QDate> lire_date(const Valeur& valeur)
{
    const std::optional<QString> iso = dates::vers_iso(valeur);
    if (!iso || iso->isEmpty())
        return std::nullopt;
    const QDate date = QDate::fromString(*iso, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Lignes par clé dans l'ordre d'insertion ; une clé retirée puis revue
// repart à la fin. Accès en temps constant, même pour un long historique.
class TableEtats {
public:
    // The pointer aims into lignes_ and may dangle after the next definir, whose push_back can
    // move the storage. Read what is needed from it first.
    const EtatInstrument* trouver(const QString& cle) const
    {
        const auto i = indices_.constFind(cle);
        return i == indices_.cend() ? nullptr : &*lignes_[*i];
    }
    void definir(const QString& cle, const EtatInstrument& ligne)
    {
        if (const auto i = indices_.constFind(cle); i != indices_.cend()) {
            lignes_[*i] = ligne;
            return;
        }
        indices_.insert(cle, lignes_.size());
        lignes_.push_back(ligne);
    }
    void retirer(const QString& cle)
    {
        if (const auto i = indices_.constFind(cle); i != indices_.cend()) {
            // The slot is emptied but not erased: erasing it would shift the following rows and
            // make the positions held in indices_ wrong. With keys A and B, removing A and then
            // defining it again gives B, A.
            lignes_[*i].reset();
            indices_.erase(i);
        }
    }
    QList<EtatInstrument> lignes() const
    {
        QList<EtatInstrument> resultat;
        for (const auto& ligne : lignes_)
            if (ligne)
                resultat.append(*ligne);
        return resultat;
    }

private:
    // Each position in indices_ points to a filled slot; empty slots have no key, and lignes()
    // skips them. trouver relies on this when it dereferences without checking.
    std::vector<std::optional<EtatInstrument>> lignes_;
    QHash<QString, size_t> indices_;
};

}  // namespace

// Balances are computed over the full history and only then cut to the period, so each row shows
// the true running balance and not one restarted at date_debut. The opening is the balance after
// the last dated operation before the period, and the closing the one after the last operation up
// to its end; both stay at the starting balances when there is none.
FicheClient preparer_fiche(const QList<Enregistrement>& operations, const Valeur& date_debut,
                           const Valeur& date_fin, const Valeur& solde_initial, const Valeur& instance_initiale)
{
    const QString debut = _date_ca_iso(date_debut);
    const QString fin = _date_ca_iso(date_fin);
    const bool borne = !debut.isEmpty() || !fin.isEmpty();
    const QList<Enregistrement> ordonnees = trier_chronologiquement(operations);
    const PaireSoldes depart{nombre(instance_initiale), nombre(solde_initial)};
    const SoldesParOperation resultats = _soldes_des_ordonnees(ordonnees, depart);

    FicheClient fiche;
    fiche.ouverture = depart;
    fiche.cloture = depart;
    for (const Enregistrement& op : ordonnees) {
        const QString date_op = _date_ca_iso(op.valeur(config::CHAMP_DATE));
        const auto trouve = resultats.find(_identifiant(op));
        // An operation with no entry in the results shows the starting balances.
        const PaireSoldes soldes = trouve == resultats.end() ? depart : trouve->second;

        if (!debut.isEmpty() && !date_op.isEmpty() && date_op < debut)
            fiche.ouverture = soldes;
        if (_dans_periode(date_op, debut, fin))
            fiche.lignes.append({op, soldes.solde_client, soldes.instance});
        else if (date_op.isEmpty() && borne)
            ++fiche.sans_date_masquees;
        // Avec une borne de fin, les opérations sans date ne ferment pas la période.
        if (fin.isEmpty() || (!date_op.isEmpty() && date_op <= fin))
            fiche.cloture = soldes;
    }
    return fiche;
}

// Adds up the payments attached to each unpaid item through its uid: two instalments of 300 and
// 200 give 500. Payments without a link, or marked as separate, reduce no unpaid item.
commun::TableOrdonnee<double> montants_regles_par_impaye(const QList<Enregistrement>& operations)
{
    commun::TableOrdonnee<double> totaux;
    for (const Enregistrement& op : operations) {
        const QString lien = texte(op.valeur(CHAMP_IMPAYE_UID));
        if (lien.isEmpty() || lien == MARQUE_PAIEMENT_A_PART)
            continue;
        if (!config::TYPES_REGLEMENT.contains(texte(op.valeur(config::CHAMP_TYPE_OPERATION))))
            continue;
        totaux.definir(lien, totaux.valeur(lien, 0.0) + nombre(op.valeur(config::CHAMP_MONTANT_PAYE)));
    }
    return totaux;
}

// Replays the operations in order and keeps one row per instrument, where each new record replaces
// the previous state. A cheque recorded as pending, then cashed, therefore appears once, as
// cashed. encaissements_reels depends on this to count it once.
QList<EtatInstrument> etat_instruments(const QList<Enregistrement>& operations)
{
    using namespace config;
    const commun::TableOrdonnee<double> regle_par_impaye = montants_regles_par_impaye(operations);
    TableEtats etats;

    for (const Enregistrement& op : trier_chronologiquement(operations)) {
        const QString type = texte(op.valeur(CHAMP_TYPE_OPERATION));
        if (!TYPES_PAIEMENT_IMPAYE.contains(type))
            continue;
        const QString mode = texte(op.valeur(CHAMP_MODE_PAIEMENT));
        const QString numero = texte(op.valeur(CHAMP_NUMERO_CHEQUE));
        const QString echeance = _date_ca_iso(op.valeur(CHAMP_DATE_ECHEANCE));
        const double montant = nombre(op.valeur(CHAMP_MONTANT_PAYE));
        const QString statut = type == TYPE_ENCAISSEMENT ? STATUT_ENCAISSE : texte(op.valeur(CHAMP_STATUT_PAIEMENT));
        const QString date_op = _date_ca_iso(op.valeur(CHAMP_DATE));

        EtatInstrument ligne;
        ligne.mode = mode;
        ligne.montant = montant;
        ligne.date_dernier_mouvement = date_op;
        ligne.operation_id = _identifiant(op);

        if (!est_instrument(mode, numero)) {
            // Paiement direct encore en attente : suivi jusqu'à ce qu'il soit reçu.
            if (type != TYPE_PAIEMENT || statut != STATUT_EN_ATTENTE)
                continue;
            ligne.genre = GENRE_DIRECT;
            ligne.date_remise = date_op;
            ligne.date_echeance_effective = date_op;
            ligne.etat = ETAT_EN_ATTENTE;
            ligne.reste = montant;
            // Keyed on the operation's id, not on its mode and amount, so two identical pending
            // payments with different ids keep separate rows.
            etats.definir(QStringLiteral("direct||") + texte(op.valeur(CHAMP_ID)), ligne);
            continue;
        }

        const QString cle = cle_instrument(mode, numero, montant, op.valeur(CHAMP_DATE_ECHEANCE));
        // An unpaid item flagged as settled by other means leaves the table. If the same
        // instrument comes back later, it starts afresh, with a new handover date and a place at
        // the end.
        if (type == TYPE_IMPAYE && nombre(op.valeur(CHAMP_REGLE_AUTREMENT)) != 0.0) {
            etats.retirer(cle);
            continue;
        }
        const EtatInstrument* precedent = etats.trouver(cle);
        // The handover date comes from the first record and is passed on from state to state. It
        // must be read before definir overwrites the previous row.
        ligne.date_remise = precedent ? precedent->date_remise : date_op;

        if (type == TYPE_IMPAYE) {
            ligne.etat = ETAT_IMPAYE;
            ligne.deja_regle = regle_par_impaye.valeur(texte(op.valeur(CHAMP_UID)), 0.0);
            // For 1000 unpaid, 999.996 settled leaves 0.004 and the row is removed, while 999.99
            // leaves 0.01 and the row stays. The test on deja_regle keeps an item with no linked
            // payment from being removed just because its amount is tiny or zero.
            if (ligne.deja_regle != 0.0 && montant - ligne.deja_regle <= TOLERANCE_REGLEMENT) {
                etats.retirer(cle);
                continue;
            }
        } else {
            // Any status other than pending counts as cashed, including an empty one.
            ligne.etat = statut == STATUT_EN_ATTENTE ? ETAT_EN_ATTENTE : ETAT_ENCAISSE;
        }
        ligne.genre = GENRE_INSTRUMENT;
        ligne.numero = numero;
        ligne.echeance = echeance;
        // An instrument without a due date is treated as due on the day it was handed over.
        ligne.date_echeance_effective = echeance.isEmpty() ? ligne.date_remise : echeance;
        ligne.reste = commun::nombres::arrondir(montant - ligne.deja_regle, 2);
        etats.definir(cle, ligne);
    }
    return etats.lignes();
}

// The arguments are swapped on purpose so that the future is positive: on 10 March, a due date of
// 15 March gives 5 and one of 8 March gives -2.
std::optional<int> jours_avant_echeance(const Valeur& date_iso, const Valeur& aujourdhui_iso)
{
    return jours_entre(aujourdhui_iso, date_iso);
}

std::optional<int> jours_entre(const Valeur& date_debut_iso, const Valeur& date_fin_iso)
{
    const std::optional<QDate> debut = lire_date(date_debut_iso);
    const std::optional<QDate> fin = lire_date(date_fin_iso);
    if (!debut || !fin)
        return std::nullopt;
    // The sign is kept: an end date before the start gives a negative count.
    return static_cast<int>(debut->daysTo(*fin));
}

bool dans_periode(const QString& date_iso, const QString& debut, const QString& fin)
{
    return _dans_periode(date_iso, debut, fin);
}

}  // namespace app::calculs

// Argent réellement reçu, délai moyen de paiement et note des clients.
#include "app/calculs.h"

#include "commun/nombres.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace app::calculs {

namespace {

// Ce qui reste d'une dette ou d'un règlement sous ce seuil est soldé.
constexpr double EPSILON_REGLEMENT = 1e-9;

const QString CLE_MONTANT_ENCAISSE = QStringLiteral("montant_encaisse");
const QString CLE_MONTANT_IMPAYE = QStringLiteral("montant_impaye");
const QString CLE_DELAI_MOYEN = QStringLiteral("delai_moyen");
const QString CLE_NOTE = QStringLiteral("note");

// An amount owed, consumed in place by delai_paiement: du goes down as settlements are applied.
struct Dette {
    QString date;  // vide pour l'instance de départ ou une livraison sans date
    double du = 0.0;
};

// Something that reduces the debts. mesure is true for money received; credit notes and an opening
// credit carry false, so they use up debts without weighing on the average delay.
struct Reglement {
    QString date;
    double montant = 0.0;
    bool mesure = false;
};

// Valeur numérique d'une ligne de statistiques ; un texte n'est pas lu.
std::optional<double> valeur_numerique(const Enregistrement& ligne, const QString& cle)
{
    // Returning nothing instead of 0 lets noter_clients tell a client with no known delay from one
    // who pays the same day.
    const Valeur v = ligne.valeur(cle);
    const commun::Genre g = commun::genre(v);
    if (g != commun::Genre::Entier && g != commun::Genre::Reel)
        return std::nullopt;
    return nombre(v);
}

double montant_ligne(const Enregistrement& ligne, const QString& cle)
{
    return valeur_numerique(ligne, cle).value_or(0.0);
}

}  // namespace

// Gathers receipts from two separate sources: cheques and bills through etat_instruments, which
// keeps one final state for each, and direct payments by scanning the operations. The second loop
// skips instruments, otherwise a cashed cheque would be counted twice.
QList<Encaissement> encaissements_reels(const QList<Enregistrement>& operations)
{
    using namespace config;
    QList<Encaissement> liste;
    // Un chèque ou un effet compte une fois, à la date où il a été encaissé.
    for (const EtatInstrument& etat : etat_instruments(operations))
        if (etat.genre == GENRE_INSTRUMENT && etat.etat == ETAT_ENCAISSE)
            liste.append({etat.date_dernier_mouvement, etat.montant});

    for (const Enregistrement& op : operations) {
        const QString type = texte(op.valeur(CHAMP_TYPE_OPERATION));
        if (!TYPES_REGLEMENT.contains(type))
            continue;
        if (est_instrument(texte(op.valeur(CHAMP_MODE_PAIEMENT)), texte(op.valeur(CHAMP_NUMERO_CHEQUE))))
            continue;
        // An operation of type TYPE_ENCAISSEMENT counts as received whatever its status field
        // holds; other payments are dropped while pending.
        const QString statut = type == TYPE_ENCAISSEMENT ? STATUT_ENCAISSE : texte(op.valeur(CHAMP_STATUT_PAIEMENT));
        if (statut == STATUT_EN_ATTENTE)
            continue;
        const double montant = nombre(op.valeur(CHAMP_MONTANT_PAYE));
        if (montant > 0)
            liste.append({_date_ca_iso(op.valeur(CHAMP_DATE)), montant});
    }

    // Undated receipts get a key greater than any real date and end up last. The stable sort keeps
    // instruments ahead of direct payments on the same day.
    const auto cle = [](const Encaissement& e) { return e.date.isEmpty() ? QStringLiteral("9999-99-99") : e.date; };
    std::stable_sort(liste.begin(), liste.end(),
                     [&cle](const Encaissement& a, const Encaissement& b) { return cle(a) < cle(b); });
    return liste;
}

// Computes an average delay weighted by amount, by matching settlements to debts in order. With
// debts of 100 on 1 January and 50 on 11 January, a payment of 120 on 21 January covers 100 for 20
// days and 20 for 10 days: 2200 / 120, about 18.3 days. The whole history is replayed; the period
// only selects which payments are measured.
DelaiPaiement delai_paiement(const QList<Enregistrement>& operations, const Valeur& instance_initiale,
                             const QString& date_debut, const QString& date_fin)
{
    using namespace config;
    const double depart = nombre(instance_initiale);
    std::vector<Dette> dettes;
    std::vector<Reglement> reglements;
    if (depart > 0)
        dettes.push_back({QString(), depart});
    // A negative opening balance is a credit in the client's favour. Its empty date sorts before
    // any real date, so it is used up first. A positive one becomes the first debt and absorbs
    // early payments, without a date to measure from.
    if (depart < 0)
        reglements.push_back({QString(), -depart, false});

    // The debts are not sorted again afterwards: the queue read through indice depends on this
    // chronological walk.
    for (const Enregistrement& op : trier_chronologiquement(operations)) {
        const QString type = texte(op.valeur(CHAMP_TYPE_OPERATION));
        const QString date = _date_ca_iso(op.valeur(CHAMP_DATE));
        const double montant = nombre(op.valeur(CHAMP_MONTANT_LIVRAISON));
        if (montant <= 0)
            continue;
        if (type == TYPE_LIVRAISON)
            dettes.push_back({date, montant});
        else if (TYPES_AVOIR.contains(type))
            reglements.push_back({date, montant, false});
    }

    const QList<Encaissement> encaissements = encaissements_reels(operations);
    for (const Encaissement& e : encaissements)
        reglements.push_back({e.date, e.montant, true});

    // À date égale, l'argent reçu règle avant les avoirs.
    std::stable_sort(reglements.begin(), reglements.end(), [](const Reglement& a, const Reglement& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.mesure && !b.mesure;
    });

    // Premier entré, premier sorti : chaque règlement solde les dettes les plus anciennes.
    double somme = 0.0;
    double poids = 0.0;
    size_t indice = 0;
    for (const Reglement& r : reglements) {
        double reste = r.montant;
        // Each pass either exhausts the settlement or closes the current debt, so the loop ends.
        // The threshold keeps rounding residue from holding a debt open. When no debt is left, the
        // surplus is dropped and does not carry over to later deliveries.
        while (reste > EPSILON_REGLEMENT && indice < dettes.size()) {
            Dette& dette = dettes[indice];
            const double part = std::min(reste, dette.du);
            // Only the measurement depends on the period. A payment outside it still consumes
            // debts below; skipping it altogether would match later payments to deliveries already
            // paid for, and lengthen the delay.
            if (r.mesure && !dette.date.isEmpty() && !r.date.isEmpty() &&
                _dans_periode(r.date, date_debut, date_fin)) {
                if (const std::optional<int> jours = jours_entre(dette.date, r.date)) {
                    somme += *jours * part;
                    poids += part;
                }
            }
            dette.du -= part;
            reste -= part;
            if (dette.du <= EPSILON_REGLEMENT)
                ++indice;
        }
    }

    DelaiPaiement resultat;
    // Without any measured share the division would be 0 / 0, so delai_moyen keeps its initial
    // value.
    if (poids != 0.0)
        resultat.delai_moyen = somme / poids;
    // Amounts here are taken whole, including any part that found no debt to settle.
    for (const Encaissement& e : encaissements) {
        if (_dans_periode(e.date, date_debut, date_fin)) {
            ++resultat.nb_encaisses;
            resultat.montant_encaisse += e.montant;
        }
    }
    return resultat;
}

QList<Enregistrement>& noter_clients(QList<Enregistrement>& lignes)
{
    const auto est_notee = [](const Enregistrement& ligne) {
        return montant_ligne(ligne, CLE_MONTANT_ENCAISSE) > 0 || montant_ligne(ligne, CLE_MONTANT_IMPAYE) > 0;
    };

    // Les bornes ne se prennent que parmi les clients notés (un encaissement
    // peut être négatif : la plus grande valeur de ces lignes, quelle qu'elle soit).
    std::optional<double> plus_grand_encaisse;
    std::optional<double> dmin;
    std::optional<double> dmax;
    for (const Enregistrement& ligne : std::as_const(lignes)) {
        if (!est_notee(ligne))
            continue;
        const double encaisse = montant_ligne(ligne, CLE_MONTANT_ENCAISSE);
        plus_grand_encaisse = plus_grand_encaisse ? std::max(*plus_grand_encaisse, encaisse) : encaisse;
        if (const std::optional<double> d = valeur_numerique(ligne, CLE_DELAI_MOYEN)) {
            dmin = dmin ? std::min(*dmin, *d) : *d;
            dmax = dmax ? std::max(*dmax, *d) : *d;
        }
    }
    // If the largest collection is 0, for instance when the rated clients only have unpaid
    // amounts, dividing by 1 gives them a score of 0 instead of an undefined one.
    const double max_encaisse =
        plus_grand_encaisse.value_or(0.0) == 0.0 ? 1.0 : *plus_grand_encaisse;
    const double plus_court = dmin.value_or(0.0);
    const double plus_long = dmax.value_or(0.0);

    for (Enregistrement& ligne : lignes) {
        if (!est_notee(ligne)) {
            // Writing an empty value also clears a note left by an earlier pass, so
            // meilleur_client does not pick this row.
            ligne.definir(CLE_NOTE, Valeur());
            continue;
        }
        const double encaisse = montant_ligne(ligne, CLE_MONTANT_ENCAISSE);
        const double s_encaisse = encaisse / max_encaisse;
        // An unknown delay gets the middle score. When all known delays are equal there is no
        // range to divide by, and those clients get 1.0.
        double s_delai = 0.5;
        if (const std::optional<double> d = valeur_numerique(ligne, CLE_DELAI_MOYEN))
            s_delai = plus_long > plus_court ? (plus_long - *d) / (plus_long - plus_court) : 1.0;
        const double paye = encaisse + montant_ligne(ligne, CLE_MONTANT_IMPAYE);
        // The sum can be zero for a rated client when a negative collection cancels the unpaid
        // amount, such as -50 and 50.
        const double s_impaye = paye != 0.0 ? encaisse / paye : 1.0;
        const double note = commun::nombres::arrondir(100.0 * (s_encaisse + s_delai + s_impaye) / 3.0);
        // Des montants infinis ne donnent pas de note lisible.
        ligne.definir(CLE_NOTE, std::isfinite(note) ? Valeur(static_cast<qint64>(note)) : Valeur());
    }
    return lignes;
}

// Expects rows already rated by noter_clients, and returns null when none has a note. The pointer
// refers to an element of the list received, so it must not outlive that list or a change to it.
const Enregistrement* meilleur_client(const QList<Enregistrement>& lignes)
{
    const Enregistrement* meilleur = nullptr;
    double meilleure_note = 0.0;
    for (const Enregistrement& ligne : lignes) {
        const std::optional<double> note = valeur_numerique(ligne, CLE_NOTE);
        if (!note)
            continue;
        // Plus forte note, puis plus fort encaissement ; à égalité, le premier.
        if (!meilleur || *note > meilleure_note ||
            (*note == meilleure_note &&
             montant_ligne(ligne, CLE_MONTANT_ENCAISSE) > montant_ligne(*meilleur, CLE_MONTANT_ENCAISSE))) {
            meilleur = &ligne;
            meilleure_note = *note;
        }
    }
    return meilleur;
}

}  // namespace app::calculs

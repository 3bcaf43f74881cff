/*
 * Turns raw operation values into clean text, numbers and dates, then derives from them the
 * editable fields, the amount of a delivery line and a client's running balances. For balances,
 * operations first get a sort key made of date and id, are put in that order, then are fed one by
 * one to a cumulative total that starts from the opening figures. The result is looked up by
 * operation id, and the closing balances are simply the entry of the last operation in order.
 * Dates are compared as text throughout, which follows the calendar because they are normalised to
 * ISO beforehand.
 */
#include "app/calculs.h"
#include "app/calculs_interne.h"
#include "app/calculs_soldes.h"

#include "app/dates.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace app::calculs {

namespace {

// "-1234.50" -> "-1 234,50" ; un négatif qui s'arrondit à zéro perd son signe.
QString formater(double valeur)
{
    // Non-finite values leave here as fixed words, so the formatting call below only receives
    // finite numbers.
    if (std::isnan(valeur))
        return QStringLiteral("nan");
    if (std::isinf(valeur))
        return valeur > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return commun::nombres::texte_francais(valeur, 2);
}

// Only null or a strictly empty text counts as empty. A text made of blanks goes on to nombre and
// is shown as a number.
bool est_vide_a_formater(const Valeur& valeur)
{
    return commun::est_nul(valeur) ||
           (commun::genre(valeur) == commun::Genre::Texte && valeur.toString().isEmpty());
}

void desactiver(commun::TableOrdonnee<bool>& champs, const QStringList& noms)
{
    for (const QString& nom : noms)
        champs.definir(nom, false);
}

}  // namespace

// Identifiant d'une opération, rien quand elle n'en a pas de lisible.
std::optional<qint64> _identifiant(const Enregistrement& operation)
{
    const Valeur v = operation.valeur(QStringLiteral("id"));
    switch (commun::genre(v)) {
    case commun::Genre::Entier:
        return v.toLongLong();
    case commun::Genre::Reel: {
        const double d = v.toDouble();
        // The bound sits just under 2^63 (about 9.223e18), beyond which the cast to qint64 would
        // be undefined. So 12.0 gives 12, while 12.5, NaN and infinities give no id.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    case commun::Genre::Texte:
        return commun::nombres::lire_entier(v.toString());
    default:
        return std::nullopt;
    }
}

// --- Textes et nombres -----------------------------------------------------

QString texte(const Valeur& valeur)
{
    return commun::texte::nettoyer(commun::texte_valeur(valeur));
}

namespace {

// Vrai pour un texte déjà jour AAAA-MM-JJ valide : la lecture complète le
// rendrait tel quel. Les dates enregistrées le sont presque toutes, et chaque
// calcul de l'historique les relit.
bool deja_jour_iso(const Valeur& valeur)
{
    if (valeur.typeId() != QMetaType::QString)
        return false;
    // Reads the string in place without copying it; the cast is valid only because the type was
    // checked just above.
    const QString& t = *static_cast<const QString*>(valeur.constData());
    if (t.size() != 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-'))
        return false;
    int parties[3] = {0, 0, 0};
    const qsizetype debuts[3] = {0, 5, 8};
    const qsizetype longueurs[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (qsizetype i = debuts[p]; i < debuts[p] + longueurs[p]; ++i) {
            // Compares with ASCII digits on purpose: digits of other scripts are refused, and the
            // subtraction below relies on that.
            if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
                return false;
            parties[p] = parties[p] * 10 + (t[i].unicode() - '0');
        }
    // "2024-02-30" has the right shape but fails here, so it takes the full reading in
    // _date_ca_iso.
    return parties[0] >= 1 && QDate::isValid(parties[0], parties[1], parties[2]);
}

}  // namespace

QString _date_ca_iso(const Valeur& valeur)
{
    if (deja_jour_iso(valeur))
        return valeur.toString();
    return dates::iso_ou_brut(valeur);
}

double nombre(const Valeur& valeur) { return commun::nombre(valeur); }

QString formater_montant(const Valeur& valeur, const QString& devise)
{
    if (est_vide_a_formater(valeur))
        return QString();
    return formater(nombre(valeur)) + QLatin1Char(' ') + devise;
}

QString formater_nombre(const Valeur& valeur)
{
    if (est_vide_a_formater(valeur))
        return QString();
    return formater(nombre(valeur));
}

// --- Champs d'une opération --------------------------------------------------

commun::TableOrdonnee<bool> champs_actifs(const Valeur& type_operation, const Valeur& mode_paiement)
{
    using namespace config;
    const QString type = texte(type_operation);
    const QString mode = texte(mode_paiement);
    const QStringList livraison = {CHAMP_TYPE_LIVRAISON, CHAMP_METRAGE, CHAMP_PRIX_UNITAIRE, CHAMP_TYPE_REMISE,
                                   CHAMP_REMISE};
    const QStringList paiement = {CHAMP_MODE_PAIEMENT, CHAMP_NUMERO_CHEQUE, CHAMP_DATE_ECHEANCE,
                                  CHAMP_DATE_IMPAYE, CHAMP_DATE_ENCAISSEMENT, CHAMP_MONTANT_PAYE,
                                  CHAMP_STATUT_PAIEMENT};

    commun::TableOrdonnee<bool> champs;
    // Every field starts open and the steps below only ever close some, so a field closed by one
    // rule cannot be reopened by a later one.
    for (const QString& nom : TOUS_LES_CHAMPS)
        champs.definir(nom, true);

    if (TYPES_REGLEMENT.contains(type)) {
        desactiver(champs, livraison + QStringList{CHAMP_MONTANT_LIVRAISON});
    } else if (type == TYPE_IMPAYE) {
        desactiver(champs, QStringList{CHAMP_ARTICLE, CHAMP_MONTANT_LIVRAISON} + livraison);
    } else if (type == TYPE_AVOIR_FINANCIER) {
        desactiver(champs, livraison + paiement);
    } else if (type == TYPE_AVOIR_MARCHANDISE) {
        desactiver(champs, QStringList{CHAMP_TYPE_LIVRAISON} + paiement);
    } else if (type == TYPE_LIVRAISON) {
        desactiver(champs, paiement);
    }

    // Deliveries and both kinds of credit have already closed the payment mode, so a mode left
    // over in the record is not examined for them.
    if (champs.valeur(CHAMP_MODE_PAIEMENT)) {
        if (MODES_DIRECTS.contains(mode))
            desactiver(champs, {CHAMP_NUMERO_CHEQUE, CHAMP_DATE_ECHEANCE, CHAMP_DATE_IMPAYE});
        else if (mode == MODE_CHEQUE_VUE)
            desactiver(champs, {CHAMP_DATE_ECHEANCE});
    }

    if (TYPES_PAIEMENT_IMPAYE.contains(type))
        desactiver(champs, {CHAMP_ACTIVITE, CHAMP_ARTICLE});
    if (type == TYPE_ENCAISSEMENT)
        desactiver(champs, {CHAMP_STATUT_PAIEMENT, CHAMP_NUMERO_BL});
    if (!TYPES_REGLEMENT.contains(type))
        desactiver(champs, {CHAMP_DATE_ENCAISSEMENT});
    if (type != TYPE_IMPAYE)
        desactiver(champs, {CHAMP_DATE_IMPAYE});
    // The amount of these types comes from calculer_montant_livraison, so it is not open to entry.
    if (TYPES_AVEC_MONTANT_CALCULE.contains(type))
        desactiver(champs, {CHAMP_MONTANT_LIVRAISON});
    return champs;
}

// --- Montant d'une livraison ---------------------------------------------------

std::optional<double> calculer_montant_livraison(const Valeur& type_operation, const Valeur& metrage,
                                                 const Valeur& prix_unitaire, const Valeur& type_remise,
                                                 const Valeur& remise)
{
    if (!config::TYPES_AVEC_MONTANT_CALCULE.contains(texte(type_operation)))
        return std::nullopt;
    const double m = nombre(metrage);
    const double p = nombre(prix_unitaire);
    if (m == 0.0 || p == 0.0)
        return std::nullopt;
    const QString genre_remise = texte(type_remise);
    const double r = nombre(remise);
    // Here the discount value replaces the unit price instead of being subtracted: 10 m at 50 with
    // 45 gives 10 × 45 = 450. The unit price must still be non-zero to get this far.
    if (r != 0.0 && genre_remise == config::REMISE_PRIX_M)
        return m * r;
    // The discount applies to the whole line and cannot take it below zero: 10 × 50 − 30 = 470,
    // but a discount of 600 gives 0.
    if (r != 0.0 && genre_remise == config::REMISE_MONTANT)
        return std::max(0.0, m * p - r);
    return m * p;
}

// --- Soldes d'un client -------------------------------------------------------

bool est_instrument(const Valeur& mode_paiement, const Valeur& numero_cheque)
{
    return !texte(numero_cheque).isEmpty() && config::MODES_INSTRUMENT.contains(texte(mode_paiement));
}

// Beware of the field order: solde_client comes first here, whereas PaireSoldes starts with
// instance. A pending 1500 gives {-1500, 0}; any other status lowers both by 1500.
ImpactInstrument _impact_instrument(double montant_paye, const QString& statut, const QString& type_operation)
{
    if (texte(type_operation) == config::TYPE_IMPAYE)
        return {0.0, 0.0};
    if (texte(statut) == config::STATUT_EN_ATTENTE)
        return {-montant_paye, 0.0};
    return {-montant_paye, -montant_paye};
}

// Fixing the amount at four decimals makes 1500 and 1500.00 yield the same key.
QString cle_instrument(const Valeur& mode, const Valeur& numero, const Valeur& montant, const Valeur& echeance)
{
    const QString separateur = QStringLiteral("||");
    return texte(mode) + separateur + texte(numero) + separateur +
           commun::nombres::texte_fixe(nombre(montant), 4) + separateur + texte(echeance);
}

// A date that is unreadable but not empty keeps rank 0 and sorts as text among the dated ones. A
// missing id counts as 0, hence before positive ids of the same day.
CleTri _cle_tri(const Enregistrement& operation)
{
    CleTri cle;
    cle.date = _date_ca_iso(operation.valeur(config::CHAMP_DATE));
    cle.rang = cle.date.isEmpty() ? 1 : 0;
    cle.id = _identifiant(operation).value_or(0);
    return cle;
}

QList<Enregistrement> trier_chronologiquement(const QList<Enregistrement>& operations)
{
    // Keys are computed once per operation and sorted with their index, so dates are not read
    // again at each comparison.
    std::vector<std::pair<CleTri, qsizetype>> cles;
    cles.reserve(static_cast<size_t>(operations.size()));
    for (qsizetype i = 0; i < operations.size(); ++i)
        cles.emplace_back(_cle_tri(operations[i]), i);
    // Un historique lu dans l'ordre de l'index est déjà trié : rendu tel quel.
    const auto avant = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(cles.begin(), cles.end(), avant))
        return operations;
    // Stability matters: operations with equal keys, such as two without id on one day, keep their
    // given order, and the intermediate balances depend on it.
    std::stable_sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Enregistrement> triees;
    triees.reserve(operations.size());
    for (const auto& [cle, i] : cles)
        triees.append(operations[i]);
    return triees;
}

// Expects operations already in chronological order. When an id is repeated or missing, the later
// operation overwrites the entry.
SoldesParOperation _soldes_des_ordonnees(const QList<Enregistrement>& ordonnees, const PaireSoldes& depart)
{
    CumulSoldes cumul(depart);
    SoldesParOperation resultat;
    for (const Enregistrement& op : ordonnees)
        resultat[_identifiant(op)] = cumul.ajouter(op);
    return resultat;
}

SoldesParOperation recalculer_soldes(const QList<Enregistrement>& operations, const Valeur& solde_initial,
                                     const Valeur& instance_initiale)
{
    // PaireSoldes takes instance first, the reverse of this function's parameter order; swapping
    // them would compile silently.
    return _soldes_des_ordonnees(trier_chronologiquement(operations),
                                 PaireSoldes{nombre(instance_initiale), nombre(solde_initial)});
}

PaireSoldes soldes_finaux(const QList<Enregistrement>& operations, const Valeur& solde_initial,
                          const Valeur& instance_initiale)
{
    const PaireSoldes depart{nombre(instance_initiale), nombre(solde_initial)};
    // constLast below requires a non-empty list.
    if (operations.isEmpty())
        return depart;
    const QList<Enregistrement> ordonnees = trier_chronologiquement(operations);
    const SoldesParOperation soldes = _soldes_des_ordonnees(ordonnees, depart);
    // The last operation is also the last to write its entry, so this finds the closing balances
    // even if its id is missing or shared.
    const auto derniere = soldes.find(_identifiant(ordonnees.constLast()));
    return derniere == soldes.end() ? depart : derniere->second;
}

bool _dans_periode(const QString& date_iso, const QString& debut, const QString& fin)
{
    if (debut.isEmpty() && fin.isEmpty())
        return true;
    // Without this test an empty date would pass when only an end bound is set, since an empty
    // text sorts before any other.
    if (date_iso.isEmpty())
        return false;
    if (!debut.isEmpty() && date_iso < debut)
        return false;
    if (!fin.isEmpty() && date_iso > fin)
        return false;
    return true;
}

}  // namespace app::calculs

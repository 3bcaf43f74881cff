/*
 * Holds the accounting settings and the rules that follow from them. Values live in the parameter
 * store and are read again at each call, so nothing is cached here and a change takes effect at
 * once. Delivery note numbers are checked before they are stored, and while the accounting mode is
 * on, numbered lines cannot be deleted. Account numbers fall back to the defaults in COMPTES,
 * where an unknown key raises an error.
 */
#include "app/comptabilite.h"

#include "app/bon_livraison.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_parametres.h"
#include "app/export.h"
#include "app/base_donnees.h"
#include "commun/erreurs.h"
#include "commun/texte.h"

#include <unicode/uchar.h>

#include <limits>

namespace app::comptabilite {

namespace {

// Chiffres décimaux (catégorie Nd) lus par leur valeur ; rien dès qu'un caractère n'en est
// pas un. Les nombres démesurés restent au plus grand entier.
std::optional<qint64> lire_chiffres(QStringView texte, qsizetype *nombre = nullptr)
{
    // Walks full code points, since some decimal digits lie outside the basic plane and take two
    // QChar. Empty text returns 0 with a count of 0, so callers must check the count as well as
    // the value.
    qint64 valeur = 0;
    qsizetype compte_chiffres = 0;
    for (const char32_t c : texte.toUcs4()) {
        if (!u_isdigit(UChar32(c)))
            return std::nullopt;
        const int chiffre = u_charDigitValue(UChar32(c));
        // The limit is tested before multiplying, because overflow of a signed integer is
        // undefined. Once the maximum is reached, further digits leave it there.
        valeur = valeur > (std::numeric_limits<qint64>::max() - chiffre) / 10 ? std::numeric_limits<qint64>::max()
                                                                               : valeur * 10 + chiffre;
        ++compte_chiffres;
    }
    if (nombre)
        *nombre = compte_chiffres;
    return valeur;
}

const Compte& compte_de(const QString& cle)
{
    for (const Compte& c : COMPTES)
        if (c.cle == cle)
            return c;
    // Throwing here stops a mistyped key from reading or writing a parameter that belongs to no
    // account.
    throw commun::ErreurValeur(QStringLiteral("Compte inconnu : ") + cle);
}

}  // namespace

// --- Mode et numérotation ---

bool mode_actif()
{
    return depot::parametre(CLE_MODE, QStringLiteral("0")) == QLatin1String("1");
}

void definir_mode(bool actif)
{
    depot::definir_parametre(CLE_MODE, actif ? QStringLiteral("1") : QStringLiteral("0"));
}

// Returns the counter of the stored starting number, or 0 for no minimum. It is 0 when nothing is
// stored, when the number carries another prefix, so a start set for one year does not affect the
// next, or when fewer than 3 digits follow.
qint64 compteur_minimum(const QString& prefixe)
{
    const QString depart = commun::texte::nettoyer(depot::parametre(CLE_BL_DEPART));
    if (!depart.startsWith(prefixe))
        return 0;
    qsizetype nombre = 0;
    const std::optional<qint64> compteur = lire_chiffres(QStringView(depart).mid(prefixe.size()), &nombre);
    return compteur && nombre >= 3 ? *compteur : 0;
}

void definir_prochain_numero(const QString& numero)
{
    const QString texte = commun::texte::nettoyer(numero);
    const QString actuel = bon_livraison::prochain_numero_bl();
    const QString prefixe = bon_livraison::prefixe_annee_bl();
    qsizetype nombre = 0;
    const std::optional<qint64> compteur =
        texte.startsWith(prefixe) ? lire_chiffres(QStringView(texte).mid(prefixe.size()), &nombre) : std::nullopt;
    // The digit count is checked apart from the value, as leading zeros vanish in the number:
    // 00042 reads as 42 with a count of 5, while 42 alone is refused.
    if (!compteur || nombre != 5)
        throw commun::ErreurValeur(QStringLiteral("Le numéro doit commencer par ") + prefixe
                                   + QStringLiteral(" (l'année) puis 5 chiffres, par exemple ") + actuel
                                   + QStringLiteral("."));
    const std::optional<qint64> compteur_actuel = lire_chiffres(QStringView(actuel).mid(prefixe.size()));
    // Equality is allowed: if the next number ends in 00042, then 00042 is accepted and 00041
    // refused.
    if (compteur_actuel && *compteur < *compteur_actuel)
        throw commun::ErreurValeur(QStringLiteral("Le prochain numéro ne peut pas être plus petit que ") + actuel
                                   + QStringLiteral(" : ce numéro ou un plus grand a déjà été utilisé."));
    depot::definir_parametre(CLE_BL_DEPART, texte);
}

// --- Suppression des lignes de BL ---

bool suppression_interdite(const commun::Enregistrement& operation)
{
    if (!mode_actif())
        return false;
    // Deletion is blocked only for types that carry a delivery note number, and only when that
    // number is not blank.
    const QString type = commun::texte_valeur(operation.valeur(config::CHAMP_TYPE_OPERATION));
    return config::TYPES_NUMERO_BL.contains(type)
           && !commun::texte::nettoyer(commun::texte_valeur(operation.valeur(config::CHAMP_NUMERO_BL))).isEmpty();
}

bool suppression_interdite(const std::optional<commun::Enregistrement>& operation)
{
    return operation && suppression_interdite(*operation);
}

bool client_a_des_bl(qint64 client_id)
{
    // A null numero_bl makes the comparison null, so such rows are not matched. The query has two
    // placeholders for the types and reads the first two entries of TYPES_NUMERO_BL; a longer list
    // would need the query extended too.
    return base_donnees::connexion()
        .premiere_ligne(QStringLiteral("SELECT 1 FROM operations WHERE client_id = ? AND type_operation IN (?, ?) "
                                       "AND TRIM(numero_bl) != '' LIMIT 1"),
                        {client_id, config::TYPES_NUMERO_BL.at(0), config::TYPES_NUMERO_BL.at(1)})
        .has_value();
}

// --- Réglages de l'export ---

QString compte(const QString& cle)
{
    // The key is checked before the parameter is read, so an unknown account fails even if a value
    // is stored under it.
    const Compte& c = compte_de(cle);
    const QString numero = depot::parametre(PREFIXE_COMPTE + cle).trimmed();
    return numero.isEmpty() ? c.defaut : numero;
}

void definir_compte(const QString& cle, const QString& numero)
{
    const Compte& c = compte_de(cle);
    const QString texte = numero.trimmed();
    // The default is stored as empty text, which compte() reads back as the default. An account
    // left at its default thus follows any later change in COMPTES.
    depot::definir_parametre(PREFIXE_COMPTE + cle, texte == c.defaut ? QString() : texte);
}

QString intitule(const QString& cle)
{
    return compte_de(cle).intitule;
}

bool achats_saisis_ttc()
{
    // Any stored value other than HT, or none at all, means prices including tax.
    return depot::parametre(CLE_ACHATS_PRIX, QStringLiteral("TTC")) != QLatin1String("HT");
}

double taux_tva_achats()
{
    return export_::tva_depuis_parametre(depot::parametre(CLE_ACHATS_TVA, QStringLiteral("20")));
}

void definir_achats(bool ttc, double taux)
{
    depot::definir_parametre(CLE_ACHATS_PRIX, ttc ? QStringLiteral("TTC") : QStringLiteral("HT"));
    // Spaces are removed from the formatted rate so that the stored text is a plain number for
    // taux_tva_achats to read back.
    depot::definir_parametre(CLE_ACHATS_TVA, calculs::formater_nombre(taux).remove(QLatin1Char(' ')));
}

QString ice_entreprise()
{
    return depot::parametre(CLE_ICE_ENTREPRISE);
}

QString if_entreprise()
{
    return depot::parametre(CLE_IF_ENTREPRISE);
}

void definir_identifiants_entreprise(const QString& ice, const QString& identifiant_fiscal)
{
    depot::definir_parametre(CLE_ICE_ENTREPRISE, ice.trimmed());
    depot::definir_parametre(CLE_IF_ENTREPRISE, identifiant_fiscal.trimmed());
}

// Broader than lire_chiffres: besides decimal digits it accepts characters of numeric type digit,
// such as a superscript 2. Fractions, letters, spaces and signs are refused, as is empty text.
bool est_numero_de_compte(const QString& texte)
{
    if (texte.isEmpty())
        return false;
    for (const char32_t c : texte.toUcs4()) {
        const int type = u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE);
        if (type != U_NT_DECIMAL && type != U_NT_DIGIT)
            return false;
    }
    return true;
}

}  // namespace app::comptabilite

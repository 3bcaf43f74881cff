/*
 * Numbers, checks and saves delivery notes, each line of a note being one row of `operations`. The
 * next number comes from the largest counter already stored for a prefix, handled as text from the
 * query to the final padding. Saving compares the lines of the form with the operations the note
 * had before, through `operation_id`, and creates, modifies or deletes accordingly in one
 * transaction. These writes go through a replaceable set of functions, by default those of the
 * operations store. valider_lignes is not called by enregistrer_bon, so it is up to the caller to
 * check the lines first.
 */
#include "app/bon_livraison.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/comptabilite.h"
#include "app/dates.h"
#include "app/depot_operations.h"
#include "commun/nombres.h"
#include "commun/sqlite.h"
#include "commun/texte.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace app::bon_livraison {

namespace {

// Field of a form line that holds the id of the operation it comes from; absent or unreadable, the
// line counts as new.
const QString OPERATION_ID = QStringLiteral("operation_id");

QString date_ou_aujourdhui(const QString& date_iso)
{
    return date_iso.isEmpty() ? dates::aujourdhui_iso() : date_iso;
}

// Only 0 to 9: QChar::isDigit would also accept digits of other scripts. An empty text gives true,
// so callers check the length themselves.
bool chiffres_ascii(QStringView texte)
{
    for (const QChar c : texte)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Chiffres du compteur quand `numero` est `prefixe` suivi d'au moins
// `minimum` chiffres 0 à 9 et de rien d'autre (casse comprise).
std::optional<QString> compteur(const QString& numero, const QString& prefixe, int minimum)
{
    if (!numero.startsWith(prefixe))
        return std::nullopt;
    // With prefix « 31 » and a minimum of 3, « 3100042 » gives « 00042 »; « 3112 » is too short
    // and « 3100042B » has a foreign character, so neither counts.
    const QString chiffres = numero.mid(prefixe.size());
    if (chiffres.size() < minimum || !chiffres_ascii(chiffres))
        return std::nullopt;
    return chiffres;
}

// Plus grand compteur des numéros lus (colonne « n »), "0" sans aucun.
QString plus_grand_compteur(const QString& sql, const commun::sqlite::Parametres& parametres,
                            const QString& prefixe, int minimum)
{
    QString plus_grand = QStringLiteral("0");
    for (const auto& ligne : base_donnees::connexion().lignes(sql, parametres)) {
        // The LIKE of the queries only narrows the search: it lets through numbers with other
        // characters after the prefix, which compteur rejects. Counters stay as text, so a very
        // long one cannot overflow an integer.
        const auto c = compteur(commun::texte_valeur(ligne[QStringLiteral("n")]), prefixe, minimum);
        if (c && interne::_comparer_compteurs(*c, plus_grand) > 0)
            plus_grand = *c;
    }
    return plus_grand;
}

// Null and anything that does not convert to an integer give nothing, so 0 is not confused with a
// missing id.
std::optional<qint64> identifiant(const Valeur& valeur)
{
    if (commun::est_nul(valeur))
        return std::nullopt;
    bool ok = false;
    const qint64 id = valeur.toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

// Created at the first call with the store's functions. Returned by reference because
// _installer_ecritures assigns through it.
interne::Ecritures& ecritures()
{
    static interne::Ecritures actuelles = interne::ecritures_depot();
    return actuelles;
}

// Opérations existantes par id, dans l'ordre de première apparition ; un id
// répété prend le dernier enregistrement donné.
using Index = std::vector<std::pair<qint64, Enregistrement>>;

// A vector rather than a map, so that the order of the operations is kept; deletions and the list
// of deleted ids follow it. An operation without a readable id is skipped, and so can be neither
// matched nor deleted.
Index indexer(const QList<Enregistrement>& existantes)
{
    Index index;
    for (const Enregistrement& op : existantes) {
        const auto id = identifiant(op.valeur(QStringLiteral("id")));
        if (!id)
            continue;
        auto place = std::find_if(index.begin(), index.end(), [&](const auto& p) { return p.first == *id; });
        if (place == index.end())
            index.emplace_back(*id, op);
        else
            place->second = op;
    }
    return index;
}

// The pointer aims inside `index` and is valid only as long as the index is not changed.
const Enregistrement* trouver(const Index& index, std::optional<qint64> id)
{
    if (!id)
        return nullptr;
    for (const auto& [cle, op] : index)
        if (cle == *id)
            return &op;
    return nullptr;
}

}  // namespace

// --- Numéros ---

QString prefixe_annee_bl(const QString& date_iso)
{
    const QString annee = date_ou_aujourdhui(date_iso).left(4);
    // A year « 2031 » gives « 31 ». When the first four characters are not all digits, today's
    // year is used instead of building a prefix from them.
    if (annee.size() == 4 && chiffres_ascii(annee))
        return annee.mid(2, 2);
    return dates::aujourdhui_iso().mid(2, 2);
}

// The number is only computed, not reserved: two calls with no save between them give the same
// one. If the largest is « 3100042 », the result is « 3100043 »; after 99999 the counter simply
// takes a sixth digit.
QString prochain_numero_bl(const QString& date_iso)
{
    const QString prefixe = prefixe_annee_bl(date_iso);
    QString plus_grand = plus_grand_compteur(
        QStringLiteral("SELECT DISTINCT TRIM(numero_bl) AS n FROM operations "
                       "WHERE type_operation IN (?, ?) AND numero_bl LIKE ?"),
        {config::TYPES_NUMERO_BL.at(0), config::TYPES_NUMERO_BL.at(1), prefixe + QLatin1Char('%')}, prefixe, 3);
    // 0 means that no minimum is set. The minimum less one is treated as the last number used,
    // since the next step adds one: a minimum of 100 over a largest of 42 gives 99, then « 00100
    // ». A minimum already passed has no effect.
    if (const qint64 minimum = comptabilite::compteur_minimum(prefixe); minimum != 0) {
        const QString depart = commun::nombres::texte_entier(minimum - 1);
        if (interne::_comparer_compteurs(depart, plus_grand) > 0)
            plus_grand = depart;
    }
    return prefixe + interne::_completer(interne::_compteur_suivant(plus_grand), 5);
}

// Returns have their own counter, restarted for each year and read only from operations of the
// return type. One digit is enough for a stored counter to be read: after « R-2031-7 » comes «
// R-2031-0008 ».
QString prochain_numero_retour(const QString& date_iso)
{
    const QString prefixe = QStringLiteral("R-") + date_ou_aujourdhui(date_iso).left(4) + QLatin1Char('-');
    const QString plus_grand = plus_grand_compteur(
        QStringLiteral("SELECT DISTINCT TRIM(numero_bl) AS n FROM operations "
                       "WHERE type_operation = ? AND numero_bl LIKE ?"),
        {config::TYPE_AVOIR_MARCHANDISE, prefixe + QLatin1Char('%')}, prefixe, 1);
    return prefixe + interne::_completer(interne::_compteur_suivant(plus_grand), 4);
}

// Looks across all clients, unlike bl_deja_utilise, which is limited to one. The ids to ignore let
// a note being edited keep its own number.
bool numero_bl_utilise(const QString& numero_bl, const QSet<qint64>& ids_a_ignorer)
{
    const auto lignes = base_donnees::connexion().lignes(
        QStringLiteral("SELECT id FROM operations WHERE type_operation IN (?, ?) AND TRIM(numero_bl) = ?"),
        {config::TYPES_NUMERO_BL.at(0), config::TYPES_NUMERO_BL.at(1), commun::texte::nettoyer(numero_bl)});
    for (const auto& ligne : lignes)
        if (!ids_a_ignorer.contains(ligne[0].toLongLong()))
            return true;
    return false;
}

QList<Enregistrement> bl_deja_utilise(qint64 client_id, const QString& numero_bl, const QSet<qint64>& ids_a_ignorer,
                                      const QString& type_operation)
{
    QList<Enregistrement> resultat;
    for (const Enregistrement& op : depot::operations_du_bl(client_id, numero_bl, type_operation))
        if (!ids_a_ignorer.contains(op.valeur(QStringLiteral("id")).toLongLong()))
            resultat.append(op);
    return resultat;
}

// --- Lignes ---

bool ligne_vide(const Enregistrement& ligne)
{
    // Only these four fields count: a line with just an activity, a discount type or a source is
    // still empty and will not be saved.
    return calculs::texte(ligne.valeur(config::CHAMP_ARTICLE)).isEmpty() &&
           interne::_nb(ligne.valeur(config::CHAMP_METRAGE)) == 0.0 &&
           interne::_nb(ligne.valeur(config::CHAMP_PRIX_UNITAIRE)) == 0.0 &&
           interne::_nb(ligne.valeur(config::CHAMP_REMISE)) == 0.0;
}

QList<Enregistrement> lignes_utiles(const QList<Enregistrement>& lignes)
{
    QList<Enregistrement> utiles;
    for (const Enregistrement& ligne : lignes)
        if (!ligne_vide(ligne))
            utiles.append(ligne);
    return utiles;
}

// When no amount can be calculated, the line is worth 0 instead of failing.
double montant_ligne(const Enregistrement& ligne, const QString& type_operation)
{
    return calculs::calculer_montant_livraison(type_operation, ligne.valeur(config::CHAMP_METRAGE),
                                               ligne.valeur(config::CHAMP_PRIX_UNITAIRE),
                                               commun::texte_valeur(ligne.valeur(config::CHAMP_TYPE_REMISE)),
                                               interne::_nb(ligne.valeur(config::CHAMP_REMISE)))
        .value_or(0.0);
}

QStringList valider_lignes(const QList<Enregistrement>& lignes)
{
    QStringList messages;
    bool une_utile = false;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const Enregistrement& ligne = lignes.at(i);
        if (ligne_vide(ligne))
            continue;
        une_utile = true;
        // The position counts empty lines too: a fault on the third line says « Ligne 3 » even if
        // the second is blank.
        const QString debut = QStringLiteral("Ligne %1").arg(i + 1);
        if (calculs::texte(ligne.valeur(config::CHAMP_ARTICLE)).isEmpty())
            messages.append(debut + QStringLiteral(" : l'article est manquant."));
        if (calculs::texte(ligne.valeur(config::CHAMP_ACTIVITE)).isEmpty())
            messages.append(debut + QStringLiteral(" : l'activité est manquante."));
        // Written as « not greater than zero » so that a negative value and NaN are refused along
        // with zero.
        if (!(interne::_nb(ligne.valeur(config::CHAMP_METRAGE)) > 0.0))
            messages.append(debut + QStringLiteral(" : le métrage est manquant."));
        if (!(interne::_nb(ligne.valeur(config::CHAMP_PRIX_UNITAIRE)) > 0.0))
            messages.append(debut + QStringLiteral(" : le prix unitaire est manquant."));
    }
    // Covers an empty list as well as a list of empty lines.
    if (!une_utile)
        messages.append(QStringLiteral("Ajoutez au moins un article au bon de livraison."));
    return messages;
}

Enregistrement construire_operation(const Enregistrement& entete, const Enregistrement& ligne,
                                    const std::optional<Enregistrement>& existante, const QString& type_operation)
{
    // An existing operation is copied first, so the fields not set below, its notes for instance,
    // survive the change. A new one starts with empty notes.
    Enregistrement op = existante ? *existante : Enregistrement{{config::CHAMP_NOTES, QString()}};
    op.definir(config::CHAMP_DATE, entete.valeur(config::CHAMP_DATE));
    op.definir(config::CHAMP_NUMERO_BL, entete.valeur(config::CHAMP_NUMERO_BL));
    op.definir(config::CHAMP_TYPE_OPERATION, type_operation);
    op.definir(config::CHAMP_TYPE_LIVRAISON, commun::texte_valeur(entete.valeur(config::CHAMP_TYPE_LIVRAISON)));
    op.definir(config::CHAMP_ACTIVITE, calculs::texte(ligne.valeur(config::CHAMP_ACTIVITE)));
    op.definir(config::CHAMP_ARTICLE, calculs::texte(ligne.valeur(config::CHAMP_ARTICLE)));
    op.definir(config::CHAMP_METRAGE, interne::_nb(ligne.valeur(config::CHAMP_METRAGE)));
    op.definir(config::CHAMP_PRIX_UNITAIRE, interne::_nb(ligne.valeur(config::CHAMP_PRIX_UNITAIRE)));
    op.definir(config::CHAMP_TYPE_REMISE, commun::texte_valeur(ligne.valeur(config::CHAMP_TYPE_REMISE)));
    op.definir(config::CHAMP_REMISE, interne::_nb(ligne.valeur(config::CHAMP_REMISE)));
    // Recalculated from the line at each save; an amount the line might carry is not used.
    op.definir(config::CHAMP_MONTANT_LIVRAISON, montant_ligne(ligne, type_operation));
    op.definir(config::CHAMP_SOURCE, calculs::texte(ligne.valeur(config::CHAMP_SOURCE)));
    return op;
}

// --- Enregistrement ---

ResultatBon enregistrer_bon(qint64 client_id, const Enregistrement& entete, const QList<Enregistrement>& lignes,
                            const QList<Enregistrement>& existantes, const QString& type_operation)
{
    const QList<Enregistrement> utiles = lignes_utiles(lignes);
    // Refused before any write: with no line to keep, the last loop would delete every operation
    // of the note.
    if (utiles.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Aucune ligne à enregistrer."));
    const Index index = indexer(existantes);
    // A copy, so the same functions serve from start to end even if others are installed
    // meanwhile.
    const interne::Ecritures ecr = ecritures();

    // Ids still present in the form. With operations 1, 2 and 3 before, and lines for 1, 3 and a
    // new one, the result is one creation, 1 and 3 modified, 2 deleted.
    QSet<qint64> gardees;
    for (const Enregistrement& ligne : utiles)
        if (const auto id = identifiant(ligne.valeur(OPERATION_ID)); trouver(index, id))
            gardees.insert(*id);

    // Tout le bon en une transaction : un échec à n'importe quelle ligne n'en
    // laisse aucune ; le stock ne suit qu'après la validation.
    commun::sqlite::TransactionEcriture transaction(base_donnees::connexion());
    ResultatBon resultat;
    // A line whose id is not among `existantes` is created too, not only a line without an id.
    for (const Enregistrement& ligne : utiles)
        if (!trouver(index, identifiant(ligne.valeur(OPERATION_ID))))
            resultat.crees.append(ecr.creer(client_id, construire_operation(entete, ligne, std::nullopt, type_operation)));
    for (const Enregistrement& ligne : utiles) {
        const auto id = identifiant(ligne.valeur(OPERATION_ID));
        const Enregistrement* existante = trouver(index, id);
        if (!existante)
            continue;
        // Two lines may carry the same id: its existence is checked and listed once, but each line
        // is written, so the last one prevails.
        if (!resultat.modifiees.contains(*id)) {
            // `existantes` was read by the caller earlier; this asks again for the operation as it
            // is now, since it may have been deleted in between.
            if (!ecr.obtenir(*id))
                throw commun::ErreurValeur(
                    QStringLiteral("Une ligne de ce bon n'existe plus (opération n° %1, supprimée entre-temps ?). "
                                   "Fermez le bon, rouvrez-le et recommencez.")
                        .arg(*id));
            resultat.modifiees.append(*id);
        }
        ecr.modifier(*id, construire_operation(entete, ligne, *existante, type_operation));
    }
    for (const auto& [id, op] : index) {
        if (gardees.contains(id))
            continue;
        ecr.supprimer(id);
        resultat.supprimees.append(id);
    }
    transaction.valider();
    return resultat;
}

// --- Interne ---

namespace interne {

double _nb(const Valeur& valeur) { return calculs::nombre(valeur); }

namespace {

// Gives a view into `chiffres`, which must outlive it; a text made only of zeros gives an empty
// view.
QStringView sans_zeros(const QString& chiffres)
{
    qsizetype debut = 0;
    while (debut < chiffres.size() && chiffres.at(debut) == QLatin1Char('0'))
        ++debut;
    return QStringView(chiffres).mid(debut);
}

}  // namespace

// Without leading zeros, the longer number is the larger, and at equal length the order of the
// characters is that of the numbers: « 00099 » comes before « 100 », and « 007 » equals « 7 ».
int _comparer_compteurs(const QString& a, const QString& b)
{
    const QStringView x = sans_zeros(a);
    const QStringView y = sans_zeros(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// Adds one by hand, turning the final 9s into 0 and raising the digit before them: « 00199 » gives
// « 200 ». If no digit is left to raise, a 1 goes in front: « 999 » gives « 1000 », and « 0 »,
// emptied of its zeros, gives « 1 ». The padding is lost, so callers restore it with _completer.
QString _compteur_suivant(const QString& chiffres)
{
    QString suivant = sans_zeros(chiffres).toString();
    qsizetype i = suivant.size() - 1;
    while (i >= 0 && suivant.at(i) == QLatin1Char('9'))
        suivant[i--] = QLatin1Char('0');
    if (i < 0)
        suivant.prepend(QLatin1Char('1'));
    else
        suivant[i] = QChar(suivant.at(i).unicode() + 1);
    return suivant;
}

// A text longer than the width is returned whole, never cut.
QString _completer(const QString& chiffres, int largeur)
{
    return chiffres.rightJustified(largeur, QLatin1Char('0'));
}

// The functions are matched to the fields of Ecritures by position: create, modify, delete, then
// read.
Ecritures ecritures_depot()
{
    return {
        [](qint64 client_id, const Enregistrement& donnees) { return depot::creer_operation(client_id, donnees); },
        [](qint64 id, const Enregistrement& donnees) { depot::modifier_operation(id, donnees); },
        [](qint64 id) { depot::supprimer_operation(id); },
        [](qint64 id) { return depot::obtenir_operation(id); },
    };
}

// Without replacements, the store's own functions are put back.
void _installer_ecritures(std::optional<Ecritures> remplacantes)
{
    ecritures() = remplacantes ? std::move(*remplacantes) : ecritures_depot();
}

}  // namespace interne

}  // namespace app::bon_livraison

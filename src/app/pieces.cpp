/*
 * Brings the loosely typed lines of a quote or order into one normal form and derives the amounts,
 * quantities and status from it. Stored text goes through lire_json, elements and
 * normaliser_lignes, and lignes_en_json turns the result back into text. The list overloads of the
 * totals trust the `montant` and `livre` they are given, so their lines must have been normalised
 * after the last change. The overloads taking a piece read its stored text again at each call.
 * est_ouverte and statut_selon_livraisons then decide from these figures, without writing
 * anything.
 */
#include "app/pieces.h"

#include "app/calculs.h"
#include "commun/nombres.h"
#include "commun/texte.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace app::pieces {

namespace {

using commun::nombres::arrondir;

// Valeur qui n'est pas une liste et ne se parcourt pas (nombre non nul, vrai) :
// lignes_de lit alors la pièce comme vide.
class ErreurNonParcourable : public ErreurLignes {
public:
    // A class of its own lets lignes_de catch this case alone, while a plain ErreurLignes still
    // reaches the caller.
    ErreurNonParcourable() : ErreurLignes(QStringLiteral("Lignes du document illisibles.")) {}
};

// Delivered and remaining quantities are rounded to 4 decimals, so the smallest real one, 0.0001,
// stays well above this threshold. Only floating-point residue falls under it.
constexpr double SEUIL = 1e-9;

// Lines come in several shapes: Enregistrement from the program, QVariantMap from parsed JSON
// objects. All must be accepted here, or normaliser_lignes would refuse lines it has just read.
bool est_enregistrement(const Valeur& v)
{
    const QMetaType type = v.metaType();
    return type == QMetaType::fromType<Enregistrement>() || type == QMetaType::fromType<QVariantMap>() ||
           type == QMetaType::fromType<QVariantHash>();
}

// Call it only on a value accepted by est_enregistrement: whatever is neither an Enregistrement
// nor a map is read as a hash. A key missing from a map or hash gives an invalid value, not an
// error.
Valeur champ(const Valeur& v, const QString& cle)
{
    if (v.metaType() == QMetaType::fromType<Enregistrement>())
        return v.value<Enregistrement>().valeur(cle);
    if (v.metaType() == QMetaType::fromType<QVariantMap>())
        return v.toMap().value(cle);
    return v.toHash().value(cle);
}

// Ce qu'on parcourt d'une valeur : ses éléments pour une liste, ses
// caractères pour un texte, ses clés pour un enregistrement ; rien pour une
// valeur fausse. ErreurNonParcourable pour un nombre non nul ou vrai.
QVariantList elements(const Valeur& v)
{
    if (v.metaType() == QMetaType::fromType<QVariantList>())
        return v.toList();
    // A list of Enregistrement has its own meta type and is not a QVariantList. Each element is
    // boxed separately so that est_enregistrement can recognise it afterwards.
    if (v.metaType() == QMetaType::fromType<QList<Enregistrement>>()) {
        QVariantList liste;
        for (const Enregistrement& e : v.value<QList<Enregistrement>>())
            liste.append(QVariant::fromValue(e));
        return liste;
    }
    // A lone record yields its keys, which are texts. Given as lines, a record with at least one
    // key is therefore refused by normaliser_lignes, while an empty one gives no lines.
    if (est_enregistrement(v)) {
        QVariantList cles;
        if (v.metaType() == QMetaType::fromType<Enregistrement>())
            for (const QString& c : v.value<Enregistrement>().cles())
                cles.append(c);
        else
            for (const QString& c : v.toMap().keys())
                cles.append(c);
        return cles;
    }
    // Must come before the switch: 0 and false count as empty here, whereas other numbers and true
    // end in the exception.
    if (commun::est_faux(v))
        return {};
    switch (commun::genre(v)) {
    case commun::Genre::Texte: {
        QVariantList caracteres;
        for (const QChar c : v.toString())
            caracteres.append(QString(c));
        return caracteres;
    }
    case commun::Genre::Entier:
    case commun::Genre::Reel:
        throw ErreurNonParcourable();
    default:
        return {};
    }
}

// Texte d'un champ : "" pour une valeur fausse, un réel entier en chiffres.
QString texte_champ(const Valeur& v)
{
    if (commun::est_faux(v))
        return QString();
    // A real with no fractional part is written without decimals: an article read as 12.0 becomes
    // "12", while 12.5 goes on to texte_valeur. Below the bound, a double holds every integer
    // exactly.
    if (commun::genre(v) == commun::Genre::Reel) {
        const double x = v.toDouble();
        if (x == static_cast<double>(static_cast<qint64>(x)) && std::abs(x) < 9.0e15)
            return commun::nombres::texte_entier(static_cast<qint64>(x));
    }
    return commun::texte_valeur(v);
}

// Expects elements that already hold an Enregistrement, as normaliser_lignes stores them, and not
// the maps that come straight from parsed JSON.
QList<Enregistrement> en_enregistrements(const QVariantList& liste)
{
    QList<Enregistrement> resultat;
    for (const QVariant& e : liste)
        resultat.append(e.value<Enregistrement>());
    return resultat;
}

// --- Écriture JSON ---

QString chaine_json(const QString& s)
{
    QString r = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"': r += QStringLiteral("\\\""); break;
        case u'\\': r += QStringLiteral("\\\\"); break;
        case u'\n': r += QStringLiteral("\\n"); break;
        case u'\r': r += QStringLiteral("\\r"); break;
        case u'\t': r += QStringLiteral("\\t"); break;
        case u'\b': r += QStringLiteral("\\b"); break;
        case u'\f': r += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                r += c;
        }
    }
    return r + u'"';
}

// Calls itself for nested values, so the deliveries inside a line are written by the same code.
// Only Enregistrement and QVariantList have a container branch, which is why lines are normalised
// before being written.
QString valeur_json(const Valeur& v)
{
    if (v.metaType() == QMetaType::fromType<Enregistrement>()) {
        QStringList membres;
        for (const auto& [cle, valeur] : v.value<Enregistrement>())
            membres << chaine_json(cle) + QStringLiteral(": ") + valeur_json(valeur);
        return u'{' + membres.join(QStringLiteral(", ")) + u'}';
    }
    if (v.metaType() == QMetaType::fromType<QVariantList>()) {
        QStringList elements;
        for (const QVariant& e : v.toList())
            elements << valeur_json(e);
        return u'[' + elements.join(QStringLiteral(", ")) + u']';
    }
    switch (commun::genre(v)) {
    case commun::Genre::Nul:
        return QStringLiteral("null");
    case commun::Genre::Entier:
        // Booleans share the integer genre, so they are tested first; otherwise true would be
        // written as a number.
        if (v.metaType() == QMetaType::fromType<bool>())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return commun::nombres::texte_entier(v.toLongLong());
    case commun::Genre::Reel:
        // Le JSON n'a pas de forme pour l'infini : il se relit 0.
        return std::isfinite(v.toDouble()) ? commun::nombres::texte_reel(v.toDouble()) : QStringLiteral("null");
    default:
        return chaine_json(commun::texte_valeur(v));
    }
}

// Valeur lue d'un texte JSON quelconque, une valeur seule comprise ; rien
// quand le texte ne se lit pas.
std::optional<Valeur> lire_json(const QString& texte)
{
    // The brackets make a lone value such as 5 a valid document, and the size check then demands
    // exactly one element. An empty text gives [] with size 0, and "1, 2" gives size 2: both are
    // rejected.
    QJsonParseError erreur{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(texte).toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0).toVariant();
}

// The sum is left unrounded; callers round it to 2 decimals for amounts and 4 for quantities.
double somme(const QList<Enregistrement>& lignes, const QString& cle)
{
    double s = 0.0;
    for (const Enregistrement& l : lignes)
        s += calculs::nombre(l.valeur(cle));
    return s;
}

}  // namespace

// --- Lignes ---

namespace interne {

// Unlike normaliser_lignes, it skips an element that is not a record instead of throwing. Negative
// quantities are kept, only zero is dropped. A `livraisons` value that is a non-zero number still
// throws ErreurNonParcourable through elements, and lignes_de then reads the whole piece as empty.
QList<Enregistrement> _livraisons_propres(const Valeur& livraisons)
{
    QList<Enregistrement> propres;
    for (const QVariant& e : elements(livraisons)) {
        if (!est_enregistrement(e))
            continue;
        const double quantite = calculs::nombre(champ(e, QStringLiteral("quantite")));
        if (quantite == 0.0)
            continue;
        propres.append({{QStringLiteral("bl"), commun::texte::nettoyer(texte_champ(champ(e, QStringLiteral("bl"))))},
                        {QStringLiteral("quantite"), quantite},
                        {QStringLiteral("date"), texte_champ(champ(e, QStringLiteral("date")))}});
    }
    return propres;
}

}  // namespace interne

// Every line is rebuilt from its source fields, so an incoming `montant` or `livre` is ignored and
// can never disagree with the quantities and deliveries. Run it again after any change to a line.
QList<Enregistrement> normaliser_lignes(const Valeur& lignes)
{
    QList<Enregistrement> resultat;
    for (const QVariant& e : elements(lignes)) {
        if (!est_enregistrement(e))
            throw ErreurLignes(QStringLiteral("Lignes du document illisibles."));
        const QString article = commun::texte::nettoyer(texte_champ(champ(e, QStringLiteral("article"))));
        const double quantite = calculs::nombre(champ(e, QStringLiteral("quantite")));
        const double prix = calculs::nombre(champ(e, QStringLiteral("prix_unitaire")));
        // A line with no article, quantity or price is dropped even if it has an activity or
        // deliveries. The following lines move up, so ranks refer to the normalised list, not to
        // the one received.
        if (article.isEmpty() && quantite == 0.0 && prix == 0.0)
            continue;
        const QList<Enregistrement> livraisons = interne::_livraisons_propres(champ(e, QStringLiteral("livraisons")));
        // Quantity and price stay unrounded; only their product is rounded. For 1.333 at 10.5, the
        // product 13.9965 gives a `montant` of 14.00.
        Enregistrement ligne{
            {QStringLiteral("article"), article},
            {QStringLiteral("activite"), commun::texte::nettoyer(texte_champ(champ(e, QStringLiteral("activite"))))},
            {QStringLiteral("quantite"), quantite},
            {QStringLiteral("prix_unitaire"), prix},
            {QStringLiteral("montant"), arrondir(quantite * prix, 2)}};
        if (!livraisons.isEmpty()) {
            QVariantList liste;
            for (const Enregistrement& l : livraisons)
                liste.append(QVariant::fromValue(l));
            ligne.definir(QStringLiteral("livraisons"), liste);
        }
        // Set even without deliveries, where it is 0. Deliveries of 1.5 and 2.25 give 3.75.
        ligne.definir(QStringLiteral("livre"), arrondir(somme(livraisons, QStringLiteral("quantite")), 4));
        resultat.append(ligne);
    }
    return resultat;
}

// Boxing the list sends it through the same path as stored lines, so both overloads apply the same
// rules.
QList<Enregistrement> normaliser_lignes(const QList<Enregistrement>& lignes)
{
    return normaliser_lignes(QVariant::fromValue(lignes));
}

// Text that does not parse, or a lone number, gives no lines. Text that parses but contains an
// element that is not a record, such as [1], still throws ErreurLignes, so callers must expect it.
QList<Enregistrement> lignes_de(const Enregistrement& piece)
{
    const QString texte = commun::texte_valeur(piece.valeur(QStringLiteral("lignes")));
    const std::optional<Valeur> valeur = lire_json(texte.isEmpty() ? QStringLiteral("[]") : texte);
    if (!valeur)
        return {};
    try {
        return normaliser_lignes(*valeur);
    } catch (const ErreurNonParcourable&) {
        return {};
    }
}

// A line without the `livraisons` key gives an empty list. The line must be normalised, since
// en_enregistrements relies on the element type.
QList<Enregistrement> livraisons_de(const Enregistrement& ligne)
{
    return en_enregistrements(ligne.valeur(QStringLiteral("livraisons")).toList());
}

QString lignes_en_json(const QList<Enregistrement>& lignes)
{
    QVariantList liste;
    for (const Enregistrement& l : lignes)
        liste.append(QVariant::fromValue(l));
    return valeur_json(liste);
}

// Adds amounts already rounded line by line, so the total matches the lines shown: three lines of
// 1 at 0.333 give 3 × 0.33 = 0.99, not 1.00.
double total(const QList<Enregistrement>& lignes)
{
    return arrondir(somme(lignes, QStringLiteral("montant")), 2);
}

double total(const Enregistrement& piece)
{
    return total(lignes_de(piece));
}

// With 10 ordered and 4.5 delivered, 5.5 remains; with 12 delivered, -2 is brought up to 0.
double reste_ligne(const Enregistrement& ligne)
{
    const double reste = arrondir(calculs::nombre(ligne.valeur(QStringLiteral("quantite"))) -
                                      calculs::nombre(ligne.valeur(QStringLiteral("livre"))),
                                  4);
    return std::max(reste, 0.0);
}

// Each line is floored at 0 before the sum, so an excess on one line does not hide a shortage on
// another. Lines of 10 with 12 delivered and 5 with 3 delivered leave 0 + 2 = 2.
double reste_a_livrer(const QList<Enregistrement>& lignes)
{
    double s = 0.0;
    for (const Enregistrement& l : lignes)
        s += reste_ligne(l);
    return arrondir(s, 4);
}

double reste_a_livrer(const Enregistrement& piece)
{
    return reste_a_livrer(lignes_de(piece));
}

// Not capped at the ordered quantity: 12 delivered out of 10 counts as 12. Ordered minus delivered
// may therefore differ from reste_a_livrer.
double deja_livre(const QList<Enregistrement>& lignes)
{
    return arrondir(somme(lignes, QStringLiteral("livre")), 4);
}

double deja_livre(const Enregistrement& piece)
{
    return deja_livre(lignes_de(piece));
}

// The stored lines are parsed only once deletion and status have been ruled out. STATUTS_FERMES
// mixes the statuses of both genres, so the genre need not be read. A piece without lines has
// nothing left and is not open.
bool est_ouverte(const std::optional<Enregistrement>& piece)
{
    if (!piece)
        return false;
    if (!commun::est_faux(piece->valeur(QStringLiteral("supprime_le"))))
        return false;
    if (STATUTS_FERMES.contains(commun::texte_valeur(piece->valeur(QStringLiteral("statut")))))
        return false;
    return reste_a_livrer(*piece) > SEUIL;
}

// Reads the `livre` of each line, so the lines must be normalised after their deliveries change.
QString statut_selon_livraisons(const QString& genre, const QList<Enregistrement>& lignes,
                                const QString& statut_actuel)
{
    if (statut_actuel == STATUT_REFUSE || statut_actuel == STATUT_ANNULEE)
        return statut_actuel;
    const double livre = deja_livre(lignes);
    const double reste = reste_a_livrer(lignes);
    // Au-delà des deux statuts sans suite, chaque règle lit les statuts du genre.
    if (!GENRES.contient(genre))
        throw commun::ErreurValeur(QStringLiteral("Type de document inconnu."));
    // With 10 ordered, 4 delivered leaves 6 and gives the partial status; 10 delivered leaves 0
    // and gives the complete one.
    if (livre > SEUIL)
        return reste <= SEUIL ? STATUT_LIVRE.valeur(genre) : STATUT_PARTIEL.valeur(genre);
    // Nothing is delivered any more, yet the status says otherwise, as after a BL is removed. A
    // quote goes back to accepted and an order to its initial status; a status unrelated to
    // deliveries is kept.
    if (statut_actuel == STATUT_LIVRE.valeur(genre) || statut_actuel == STATUT_PARTIEL.valeur(genre))
        return genre == DEVIS ? STATUT_ACCEPTE : STATUT_INITIAL.valeur(genre);
    return statut_actuel;
}

}  // namespace app::pieces

// Prix de base et prix spéciaux : lectures, écritures journalisées et lecture
// des nombres à la française.
#include "app/tarifs.h"
#include "app/tarifs_interne.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "commun/nombres.h"
#include "commun/sqlite.h"
#include "commun/texte.h"

#include <cmath>

namespace app::tarifs {

namespace {

using commun::sqlite::TransactionEcriture;
namespace texte = commun::texte;

// Stores and reads article prices in two SQLite tables, one price per article and one per client
// and article, and turns loosely typed values into numbers. An incoming price goes through
// _nombre, and _prix_valide then keeps only finite, strictly positive results; for the two
// setters, an empty result means the price is to be withdrawn. Article names given by a caller are
// trimmed before they reach a query. Each writer reads the old price first, then opens one
// transaction holding the price change and, when the price differs, its journal line. _lire_prix
// relies on the same number reading but returns a refusal message instead.
const QString ACTION = QStringLiteral("Tarif");
const QString ENTITE = QStringLiteral("tarif");
const QString TYPE_SUPPRESSION = QStringLiteral("tarifs_clients");

// Le nom stocké reste celui de la première écriture.
const QString ECRIRE_PRIX_BASE = QStringLiteral(
    "INSERT INTO tarifs_articles (article, prix_base, modifie_le) VALUES (?, ?, ?) "
    "ON CONFLICT(article) DO UPDATE SET prix_base = excluded.prix_base, modifie_le = excluded.modifie_le");
// The conflict key is the pair (client_id, article), so one article can carry a different price
// for each client.
const QString ECRIRE_PRIX_SPECIAL = QStringLiteral(
    "INSERT INTO tarifs_clients (client_id, article, prix_special, modifie_le) VALUES (?, ?, ?, ?) "
    "ON CONFLICT(client_id, article) DO UPDATE SET prix_special = excluded.prix_special, "
    "modifie_le = excluded.modifie_le");

// An id of 0 counts as no client, like an absent one. has_value must be tested first, since
// dereferencing an empty optional is undefined.
bool client_donne(std::optional<qint64> client_id)
{
    return client_id.has_value() && *client_id != 0;
}

// Texte d'un nombre « à la française » débarrassé de ses espaces, de « € » et
// de « DH », ramené à un point décimal (la dernière marque l'emporte quand
// virgule et point sont là tous deux).
QString forme_decimale(const QString& brut)
{
    QString t = texte::nettoyer(brut);
    t.remove(QLatin1Char(' '));
    t.remove(QChar(u'€'));
    t.remove(QStringLiteral("DH"));
    const qsizetype virgule = t.lastIndexOf(QLatin1Char(','));
    const qsizetype point = t.lastIndexOf(QLatin1Char('.'));
    // With both marks present, the rightmost is the decimal one and the other only groups
    // thousands: « 1.234,50 » and « 1,234.50 » both give « 1234.50 ».
    if (virgule >= 0 && point >= 0) {
        if (virgule > point) {
            t.remove(QLatin1Char('.'));
            t.replace(QLatin1Char(','), QLatin1Char('.'));
        } else {
            t.remove(QLatin1Char(','));
        }
    } else {
        // A lone mark is taken as decimal whichever it is: « 12,5 » becomes « 12.5 », and « 1.234
        // » stays 1.234 rather than 1234.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return t;
}

}  // namespace

// --- Clés et lectures partagées ---

QString cle_tarif_client(const QString& client_uid, const QString& article)
{
    // definir_prix_special records a withdrawal under this key, so a change in trimming or folding
    // changes the key under which deletions are noted.
    return client_uid + QLatin1Char('|') + texte::replier_casse(texte::nettoyer(article));
}

std::optional<double> _nombre(const Valeur& valeur)
{
    std::optional<double> lu;
    switch (commun::genre(valeur)) {
    case commun::Genre::Entier:
        // Un booléen n'est pas un prix.
        if (valeur.typeId() != QMetaType::Bool)
            lu = valeur.toDouble();
        break;
    case commun::Genre::Reel:
        lu = valeur.toDouble();
        break;
    case commun::Genre::Texte: {
        const QString t = forme_decimale(valeur.toString());
        // A text made only of a currency mark, such as « € », is empty by now and gives no number.
        if (!t.isEmpty())
            lu = commun::nombres::lire_decimal(t);
        break;
    }
    default:
        // Nul, date, blob : pas un nombre.
        break;
    }
    // Infinity would pass the « > 0 » test of _prix_valide, and NaN would slip past the « <= 0 »
    // test of _lire_prix, because comparisons with NaN are false. Both are stopped here for the
    // two callers.
    if (lu && !std::isfinite(*lu))
        return std::nullopt;
    return lu;
}

std::optional<double> _prix_valide(const Valeur& valeur)
{
    const std::optional<double> n = _nombre(valeur);
    // Zero gives nothing, so a setter that receives 0 withdraws the price instead of storing 0.
    if (n && *n > 0.0)
        return n;
    return std::nullopt;
}

LecturePrix _lire_prix(const Valeur& valeur)
{
    // Un booléen s'écrit comme le tableur le montrerait.
    const QString t = valeur.typeId() == QMetaType::Bool
                          ? (valeur.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                          : texte::nettoyer(commun::texte_valeur(valeur));
    // This test has to come before the number is read: a blank cell is not an error, yet _nombre
    // gives nothing for it and it would be reported as unreadable.
    if (commun::est_nul(valeur) || t.isEmpty())
        return {};
    const std::optional<double> n = _nombre(valeur);
    // The message quotes the trimmed cell text, not the reduced decimal form, so the user finds
    // the same characters in the spreadsheet.
    if (!n)
        return {std::nullopt, QStringLiteral("Prix illisible : « %1 »").arg(t)};
    if (*n <= 0.0)
        return {std::nullopt, QStringLiteral("Prix nul ou négatif : « %1 »").arg(t)};
    return {n, std::nullopt};
}

QString _norm(const Valeur& valeur)
{
    if (commun::est_nul(valeur))
        return QString();
    // Compatibility decomposition splits « é » into a plain « e » and a combining accent. The
    // ASCII filter below then drops the accent and keeps the letter; without this step the whole
    // letter would vanish.
    const QString decompose = commun::texte_valeur(valeur).normalized(QString::NormalizationForm_KD);
    QString ascii;
    ascii.reserve(decompose.size());
    for (const QChar c : decompose)
        if (c.unicode() < 0x80)
            ascii.append(c);
    // Trimming comes after the filter, because removing a non-ASCII character at either end can
    // leave a blank exposed there.
    return texte::replier_casse(texte::nettoyer(ascii));
}

QString _fmt_prix(std::optional<double> prix)
{
    return prix ? calculs::formater_nombre(*prix) : QStringLiteral("aucun");
}

// Opens no transaction of its own: the writers call it inside theirs, so the line shares the fate
// of the price change. When the client is not found, the line is still written, with an empty
// name.
void _ecrire_journal(const QString& action, const QString& detail, std::optional<qint64> client_id)
{
    QString nom;
    if (client_donne(client_id)) {
        if (const auto client = depot::obtenir_client(*client_id))
            nom = client->valeur(QStringLiteral("nom")).toString();
    }
    depot::_journaliser(action, ENTITE, std::nullopt, client_id, nom, detail);
}

// --- Lectures ---

std::optional<double> obtenir_prix_base(const QString& article)
{
    const QString a = texte::nettoyer(article);
    if (a.isEmpty())
        return std::nullopt;
    return interne::_reel_ou_rien(base_donnees::connexion().valeur(
        QStringLiteral("SELECT prix_base FROM tarifs_articles WHERE article = ? COLLATE NOCASE"), {a}));
}

std::optional<double> obtenir_prix_special(std::optional<qint64> client_id, const QString& article)
{
    const QString a = texte::nettoyer(article);
    if (!client_donne(client_id) || a.isEmpty())
        return std::nullopt;
    return interne::_reel_ou_rien(base_donnees::connexion().valeur(
        QStringLiteral("SELECT prix_special FROM tarifs_clients WHERE client_id = ? AND article = ? COLLATE NOCASE"),
        {*client_id, a}));
}

PrixPropose prix_pour_client(std::optional<qint64> client_id, const QString& article)
{
    // The optional is tested, not the number in it, so the base price is consulted only when no
    // special price is stored.
    if (const auto special = obtenir_prix_special(client_id, article))
        return {special, QStringLiteral("spécial")};
    if (const auto base = obtenir_prix_base(article))
        return {base, QStringLiteral("base")};
    return {std::nullopt, QString()};
}

QList<std::pair<QString, double>> tous_les_prix_base()
{
    QList<std::pair<QString, double>> prix;
    auto curseur = base_donnees::connexion().executer(QStringLiteral(
        "SELECT article, prix_base FROM tarifs_articles WHERE prix_base IS NOT NULL ORDER BY article COLLATE NOCASE"));
    while (const auto ligne = curseur.suivante())
        prix.append({ligne->valeur(0).toString(), ligne->valeur(1).toDouble()});
    return prix;
}

QList<PrixSpecialClient> tous_les_prix_speciaux()
{
    QList<PrixSpecialClient> prix;
    // The inner join leaves out prices whose client_id matches no client row.
    auto curseur = base_donnees::connexion().executer(QStringLiteral(
        "SELECT c.nom, t.article, t.prix_special FROM tarifs_clients t JOIN clients c ON c.id = t.client_id "
        "ORDER BY c.nom COLLATE NOCASE, t.article COLLATE NOCASE"));
    while (const auto ligne = curseur.suivante())
        prix.append({ligne->valeur(0).toString(), ligne->valeur(1).toString(), ligne->valeur(2).toDouble()});
    return prix;
}

// --- Écritures ---

void definir_prix_base(const QString& article, const Valeur& prix)
{
    const QString a = texte::nettoyer(article);
    if (a.isEmpty())
        return;
    const std::optional<double> p = _prix_valide(prix);
    // Delegated before any transaction is opened here, since supprimer_prix_base opens its own.
    if (!p) {
        supprimer_prix_base(a);
        return;
    }
    // Read before the upsert, which overwrites the value that the journal line has to show.
    const std::optional<double> ancien = obtenir_prix_base(a);
    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    conn.executer(ECRIRE_PRIX_BASE, {a, *p, depot::_maintenant()});
    // Comparing optionals also covers the first price: nothing against 12 differs and is logged
    // from « aucun », while 12 written over 12 adds no line.
    if (ancien != p)
        _ecrire_journal(ACTION, QStringLiteral("Prix de base « %1 » : %2 → %3").arg(a, _fmt_prix(ancien), _fmt_prix(p)));
    portee.valider();
}

void supprimer_prix_base(const QString& article)
{
    const QString a = texte::nettoyer(article);
    const std::optional<double> ancien = obtenir_prix_base(a);
    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    // An UPDATE that matches no row creates none, so withdrawing the price of an unknown article
    // leaves the table as it was.
    conn.executer(
        QStringLiteral("UPDATE tarifs_articles SET prix_base = NULL, modifie_le = ? WHERE article = ? COLLATE NOCASE"),
        {depot::_maintenant(), a});
    // Empty both for an article without a row and for one whose price was already withdrawn, so a
    // repeated call logs nothing.
    if (ancien)
        _ecrire_journal(ACTION, QStringLiteral("Prix de base « %1 » supprimé (était %2)").arg(a, _fmt_prix(ancien)));
    portee.valider();
}

void definir_prix_special(std::optional<qint64> client_id, const QString& article, const Valeur& prix)
{
    const QString a = texte::nettoyer(article);
    if (!client_donne(client_id) || a.isEmpty())
        return;
    // An empty result is not an early exit: it selects the withdrawal branch below, inside the
    // same transaction as a normal write.
    const std::optional<double> p = _prix_valide(prix);
    const std::optional<double> ancien = obtenir_prix_special(client_id, a);

    auto& conn = base_donnees::connexion();
    TransactionEcriture portee(conn);
    if (ancien != p)
        _ecrire_journal(ACTION, QStringLiteral("Prix spécial « %1 » : %2 → %3").arg(a, _fmt_prix(ancien), _fmt_prix(p)),
                        client_id);
    if (!p) {
        // Without a stored price there is nothing to withdraw, so no deletion mark is left.
        if (ancien) {
            const auto client = depot::obtenir_client(*client_id);
            const QString uid = client ? client->valeur(QStringLiteral("uid")).toString() : QString();
            // The mark is keyed by the client's uid, so none is noted when the client or its uid
            // is missing; the row is still deleted. Passing conn keeps the mark on the connection
            // that holds this transaction.
            if (!uid.isEmpty())
                depot::noter_suppression(TYPE_SUPPRESSION, cle_tarif_client(uid, a), QString(), &conn);
        }
        conn.executer(QStringLiteral("DELETE FROM tarifs_clients WHERE client_id = ? AND article = ? COLLATE NOCASE"),
                      {*client_id, a});
        portee.valider();
        return;
    }
    conn.executer(ECRIRE_PRIX_SPECIAL, {*client_id, a, *p, depot::_maintenant()});
    portee.valider();
}

}  // namespace app::tarifs

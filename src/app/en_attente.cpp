/*
 * Builds the views of business that did not go through: pieces still open, pieces refused or
 * cancelled, and cancelled delivery notes. Pieces come from pieces::lister, are filtered on their
 * state, turned into flat display rows by _ligne_piece, then sorted on date and number. resume
 * runs the three list functions against one reference day and reduces them to the figures of the
 * home page. No state is kept here between calls, so each call reads its data again.
 */
#include "app/en_attente.h"

#include "app/dates.h"

#include "app/depot_operations.h"
#include "app/pieces.h"

#include <algorithm>

namespace app::en_attente {

namespace {

QString texte_de(const Enregistrement& e, const QString& cle)
{
    return commun::texte_valeur(e.valeur(cle));
}

// Dates are compared as text, which follows the calendar for ISO dates. An empty date sorts before
// any other, and numbers are compared as text too, so "10" comes before "9".
bool avant(const Enregistrement& a, const Enregistrement& b)
{
    const QString da = texte_de(a, QStringLiteral("date"));
    const QString db = texte_de(b, QStringLiteral("date"));
    if (da != db)
        return da < db;
    return texte_de(a, QStringLiteral("numero")) < texte_de(b, QStringLiteral("numero"));
}

QDate reference(std::optional<QDate> aujourd_hui)
{
    return aujourd_hui ? *aujourd_hui : QDate::fromString(dates::aujourdhui_iso(), Qt::ISODate);
}

}  // namespace

namespace interne {

std::optional<qint64> _jours_depuis(const QString& date_iso, std::optional<QDate> aujourd_hui)
{
    // Cutting to ten characters drops a time part: "2024-03-01T08:00" reads as 2024-03-01. With
    // 2024-03-05 as reference the result is 4; a date after the reference gives a negative count.
    const QDate date = QDate::fromString(date_iso.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date.daysTo(reference(aujourd_hui));
}

Enregistrement _ligne_piece(const Enregistrement& p, std::optional<QDate> aujourd_hui)
{
    const QString genre = texte_de(p, QStringLiteral("genre"));
    // Un genre inconnu fait échouer tout l'appel plutôt qu'une liste partielle.
    if (!pieces::GENRES.contient(genre))
        throw commun::ErreurValeur(QStringLiteral("Type de document inconnu."));
    const QString statut = texte_de(p, QStringLiteral("statut"));
    const auto depuis = _jours_depuis(texte_de(p, QStringLiteral("date_piece")), aujourd_hui);
    // The rest is forced to 0 for a refused or cancelled piece, since nothing more will be
    // delivered. An unreadable date leaves "depuis" null instead of 0, and resume relies on that
    // to skip the row.
    return {{QStringLiteral("piece_id"), p.valeur(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("client_id"), p.valeur(QStringLiteral("client_id")).toLongLong()},
            {QStringLiteral("client"), texte_de(p, QStringLiteral("client_nom"))},
            {QStringLiteral("genre"), genre},
            {QStringLiteral("type"), pieces::GENRES.valeur(genre)},
            {QStringLiteral("numero"), texte_de(p, QStringLiteral("numero"))},
            {QStringLiteral("date"), texte_de(p, QStringLiteral("date_piece"))},
            {QStringLiteral("date_limite"), texte_de(p, QStringLiteral("date_limite"))},
            {QStringLiteral("statut"), statut},
            {QStringLiteral("montant"), pieces::total(p)},
            {QStringLiteral("reste"), STATUTS_SANS_SUITE.contains(statut) ? 0.0 : pieces::reste_a_livrer(p)},
            {QStringLiteral("depuis"), depuis ? Valeur(*depuis) : Valeur()},
            {QStringLiteral("bl_lies"), texte_de(p, QStringLiteral("numero_bl"))}};
}

}  // namespace interne

QList<Enregistrement> documents_en_attente(std::optional<qint64> client_id, std::optional<QDate> aujourd_hui)
{
    QList<Enregistrement> lignes;
    // A missing client becomes 0, which lister has to take as "no client filter".
    for (const Enregistrement& p : pieces::lister({.client_id = client_id.value_or(0)}))
        if (pieces::est_ouverte(p))
            lignes.append(interne::_ligne_piece(p, aujourd_hui));
    std::stable_sort(lignes.begin(), lignes.end(), avant);
    return lignes;
}

QList<Enregistrement> documents_sans_suite(std::optional<qint64> client_id, const QString& depuis,
                                           std::optional<QDate> aujourd_hui)
{
    QList<Enregistrement> lignes;
    for (const Enregistrement& p : pieces::lister({.client_id = client_id.value_or(0), .debut = depuis}))
        if (STATUTS_SANS_SUITE.contains(texte_de(p, QStringLiteral("statut"))))
            lignes.append(interne::_ligne_piece(p, aujourd_hui));
    // The arguments are swapped rather than the result negated: a negated test would be true for
    // equal rows, which std::stable_sort does not allow.
    std::stable_sort(lignes.begin(), lignes.end(),
                     [](const Enregistrement& a, const Enregistrement& b) { return avant(b, a); });
    return lignes;
}

QList<Enregistrement> bl_annules(std::optional<qint64> client_id, const QString& depuis)
{
    QList<Enregistrement> gardes;
    // With a start date given, an undated note is dropped, because empty text is lower than any
    // date.
    for (const Enregistrement& bl : depot::bl_annules(client_id))
        if (depuis.isEmpty() || texte_de(bl, QStringLiteral("date_bl")) >= depuis)
            gardes.append(bl);
    return gardes;
}

Enregistrement resume(std::optional<QDate> aujourd_hui)
{
    // The day is fixed once, so the ages and the start of the year agree even if midnight passes
    // between the calls.
    const QDate jour = reference(aujourd_hui);
    const QList<Enregistrement> attente = documents_en_attente(std::nullopt, jour);
    const QString debut = QStringLiteral("%1-01-01").arg(jour.year(), 4, 10, QLatin1Char('0'));
    const qsizetype nb_documents = documents_sans_suite(std::nullopt, debut, jour).size();
    const qsizetype nb_bl = bl_annules(std::nullopt, debut).size();
    double montant = 0.0;
    std::optional<qint64> plus_ancien;
    for (const Enregistrement& ligne : attente) {
        montant += ligne.valeur(QStringLiteral("montant")).toDouble();
        const Valeur age = ligne.valeur(QStringLiteral("depuis"));
        // The first age seeds the maximum, not 0, so a single piece dated three days ahead gives
        // -3.
        if (!commun::est_nul(age))
            plus_ancien = std::max(plus_ancien.value_or(age.toLongLong()), age.toLongLong());
    }
    return {{QStringLiteral("nb_attente"), qint64(attente.size())},
            {QStringLiteral("montant_attente"), montant},
            {QStringLiteral("plus_ancien_jours"), plus_ancien ? Valeur(*plus_ancien) : Valeur()},
            {QStringLiteral("nb_sans_suite"), qint64(nb_documents + nb_bl)},
            {QStringLiteral("nb_documents_sans_suite"), qint64(nb_documents)},
            {QStringLiteral("nb_bl_annules"), qint64(nb_bl)}};
}

}  // namespace app::en_attente

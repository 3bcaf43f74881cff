// Écritures de l'export comptable : livre d'écritures, dates et centimes, journal des ventes.
#include "app/comptabilite.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "app/export.h"
#include "commun/erreurs.h"
#include "commun/texte.h"

#include <algorithm>
#include <cmath>

namespace app::comptabilite {

using commun::Enregistrement;

const QStringList& MOIS = depot::MOIS_NOMS;

// Both bounds are inclusive ISO dates, so the other methods can compare them with operation dates
// as plain text. For (2024, 2) the result is 2024-02-01 and 2024-02-29, the leap day coming from
// daysInMonth.
std::pair<QString, QString> bornes_mois(int annee, int mois)
{
    // Without this test an impossible month would make an invalid QDate, which formats as an empty
    // string. With an empty upper bound _ventes would reject each operation as too late and return
    // an empty month without any error.
    if (mois < 1 || mois > 12)
        throw commun::ErreurValeur(QStringLiteral("Mois impossible : ") + QString::number(mois));
    const QDate premier(annee, mois, 1);
    return {premier.toString(Qt::ISODate), QDate(annee, mois, premier.daysInMonth()).toString(Qt::ISODate)};
}

namespace interne {

namespace {

// Stricter than _iso: a line must carry a real date to be sorted, so unreadable or empty text
// throws instead of giving an invalid QDate.
QDate date_de(const QString& date_iso)
{
    const QDate date = QDate::fromString(date_iso, Qt::ISODate);
    if (!date.isValid())
        throw commun::ErreurValeur(QStringLiteral("Date d'écriture illisible : ") + date_iso);
    return date;
}

// Zero becomes "no value", which leaves the unused side of a line empty instead of showing 0.00.
// 12345 centimes give 123.45.
std::optional<double> dirhams(qint64 centimes)
{
    return centimes != 0 ? std::optional(double(centimes) / 100.0) : std::nullopt;
}

}  // namespace

// Adds one line per movement that has an amount. The lines are built apart and appended together
// at the end, so an exception on the way leaves the journal as it was. Nothing here compares
// debits with credits: the balance of the piece rests on the movements the caller passes.
void Journal::piece(const QString& date_iso, const QString& journal, const QString& numero, const QString& tiers,
                    const QString& ice, const QString& libelle, const QList<Mouvement>& mouvements)
{
    QList<LigneEcriture> nouvelles;
    std::optional<QDate> date;
    for (const auto& [cle, debit, credit] : mouvements) {
        if (debit == 0 && credit == 0)
            continue;
        // The date is parsed at the first movement with an amount and then reused. A piece whose
        // movements are all zero therefore adds nothing, and its date is not even read.
        if (!date)
            date = date_de(date_iso);
        nouvelles.append({*date, journal, numero, compte(cle), intitule(cle), tiers, ice, libelle, dirhams(debit),
                          dirhams(credit), false});
    }
    lignes.append(nouvelles);
}

void Journal::note(const QString& date_iso, const QString& journal, const QString& numero, const QString& tiers,
                   const QString& ice, const QString& libelle)
{
    const QString cle = QStringLiteral("clients");
    lignes.append({date_de(date_iso), journal, numero, compte(cle), intitule(cle), tiers, ice, libelle, 0.0, 0.0, true});
}

void Journal::trier()
{
    // The sort must be stable: lines of one piece compare as equal, and only stability keeps them
    // in the order in which they were written, and keeps together pieces that share a date, a
    // journal and an empty number.
    std::stable_sort(lignes.begin(), lignes.end(), [](const LigneEcriture& a, const LigneEcriture& b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (const int c = commun::texte::comparer_points_de_code(a.journal, b.journal); c != 0)
            return c < 0;
        return commun::texte::comparer_points_de_code(a.piece, b.piece) < 0;
    });
}

// An unreadable date gives an empty string, which callers must test before comparing: as text, an
// empty string sorts before any date.
QString _iso(const commun::Valeur& valeur)
{
    return dates::vers_iso(valeur).value_or(QString());
}

qint64 _cent(const commun::Valeur& valeur)
{
    // Rounding comes before the conversion because the product may fall just short: 19.99 * 100.0
    // is 1998.9999999999998, which a bare cast would turn into 1998. With the default rounding
    // mode, exact halves go to the even neighbour: 0.125 gives 12.
    const double centimes = std::nearbyint(calculs::nombre(valeur) * 100.0);
    // Ni l'infini ni « pas un nombre » n'ont de centimes
    if (!std::isfinite(centimes))
        return 0;
    return static_cast<qint64>(centimes);
}

// --- Journal des ventes ---

namespace {

struct TotauxPiece {
    qint64 ht = 0;
    qint64 tva = 0;
    qint64 ttc = 0;
};

// Only the amounts before and after tax are rounded; the tax is their difference, so that ht + tva
// equals ttc to the centime and the piece balances. With t.ht = 33.333 and t.ttc = 40.0, ht is
// 3333, ttc 4000 and tva 667.
TotauxPiece totaux(const QList<Enregistrement>& lignes, double taux_tva)
{
    const export_::Totaux t = export_::_totaux_ttc(lignes, taux_tva);
    TotauxPiece r;
    r.ht = static_cast<qint64>(std::nearbyint(t.ht * 100.0));
    r.ttc = static_cast<qint64>(std::nearbyint(t.ttc * 100.0));
    r.tva = r.ttc - r.ht;
    return r;
}

// ISO dates sort as text in calendar order. The lines must all be dated, which _ventes ensures by
// its filter: an empty date would sort first and restart the search.
QString plus_ancienne(const QList<Enregistrement>& lignes)
{
    QString date;
    for (const Enregistrement& l : lignes) {
        const QString d = _iso(l.valeur(config::CHAMP_DATE));
        if (date.isEmpty() || d < date)
            date = d;
    }
    return date;
}

// Clé → contenu, dans l'ordre où les clés apparaissent
template <typename V>
struct TableOrdre {
    // A QHash has no defined iteration order, so this list is what makes the order of the pieces
    // repeatable from one export to the next.
    QStringList cles;
    QHash<QString, V> valeurs;
    V& operator[](const QString& cle)
    {
        // The test must precede valeurs[cle], which inserts a missing key; afterwards the key
        // would look known and would not reach cles.
        if (!valeurs.contains(cle))
            cles.append(cle);
        return valeurs[cle];
    }
    bool contient(const QString& cle) const { return valeurs.contains(cle); }
};

}  // namespace

// For each client, the month's operations are first grouped by delivery number, financial credit
// notes being written at once; then come invoices, returns and cancellations. The tables are
// rebuilt per client, so the same number under two clients stays two pieces. Counters are added to
// resume, which is not reset here.
QList<LigneEcriture> _ventes(const QList<Enregistrement>& clients, const QString& debut, const QString& fin,
                             double taux_tva, ResumeMois& resume)
{
    Journal journal;
    for (const Enregistrement& client : clients) {
        const QString tiers = client.valeur(QStringLiteral("nom")).toString();
        const QString ice = client.valeur(QStringLiteral("ice")).toString();
        TableOrdre<QList<Enregistrement>> factures;
        TableOrdre<QList<Enregistrement>> retours;
        TableOrdre<QString> annules;

        for (const Enregistrement& op : depot::lister_operations(client.valeur(QStringLiteral("id")).toLongLong())) {
            const QString date = _iso(op.valeur(config::CHAMP_DATE));
            // The filter applies to operations, not to whole pieces: a delivery number with lines
            // in two months yields a piece in each, holding that month's share.
            if (date.isEmpty() || date < debut || date > fin)
                continue;
            const QString numero = commun::texte_valeur(op.valeur(config::CHAMP_NUMERO_BL)).trimmed();
            // Operations without a number get a key of their own from their id, otherwise they
            // would all merge into one piece under an empty key. The '#' is what the loops below
            // use to recognise them.
            const QString cle =
                numero.isEmpty() ? QStringLiteral("#") + commun::texte_valeur(op.valeur(QStringLiteral("id"))) : numero;
            const QString type = op.valeur(config::CHAMP_TYPE_OPERATION).toString();
            if (type == config::TYPE_LIVRAISON) {
                factures[cle].append(op);
            } else if (type == config::TYPE_BL_ANNULE) {
                // One note per number is enough; it keeps the date of the first cancelled line
                // read.
                if (!annules.contient(cle))
                    annules[cle] = date;
            } else if (type == config::TYPE_AVOIR_MARCHANDISE) {
                retours[cle].append(op);
            } else if (type == config::TYPE_AVOIR_FINANCIER) {
                const TotauxPiece t = totaux({op}, taux_tva);
                if (t.ttc == 0)
                    continue;
                QString libelle = QStringLiteral("Avoir financier");
                if (const QString notes = op.valeur(QStringLiteral("notes")).toString(); !notes.isEmpty())
                    libelle += QStringLiteral(" — ") + notes;
                // Discount and tax are debited and the client credited, which lowers what the
                // client owes: ht 10000 and ttc 12000 give debits of 100.00 and 20.00 against a
                // credit of 120.00.
                journal.piece(date, JOURNAL_VENTES, numero, tiers, ice, libelle,
                              {{QStringLiteral("remises"), t.ht, 0},
                               {QStringLiteral("tva_collectee"), t.tva, 0},
                               {QStringLiteral("clients"), 0, t.ttc}});
                resume.avoirs_ttc += t.ttc;
            }
        }

        for (const QString& cle : std::as_const(factures.cles)) {
            const QList<Enregistrement>& lignes = factures.valeurs[cle];
            const TotauxPiece t = totaux(lignes, taux_tva);
            const bool sans_numero = cle.startsWith(QLatin1Char('#'));
            // The words "Facture" and "sans n°" are more than text: calculer finds invoice lines
            // by them for factures_ttc, so a change here must be made there too.
            journal.piece(plus_ancienne(lignes), JOURNAL_VENTES, sans_numero ? QString() : cle, tiers, ice,
                          sans_numero ? QStringLiteral("Livraison sans n° de BL") : QStringLiteral("Facture ") + cle,
                          {{QStringLiteral("clients"), t.ttc, 0},
                           {QStringLiteral("ventes"), 0, t.ht},
                           {QStringLiteral("tva_collectee"), 0, t.tva}});
            // Counted per group, even when its amounts are zero and piece() has written no line.
            ++resume.factures;
            if (sans_numero)
                ++resume.sans_numero;
            // Only invoices lead here: a client with nothing but returns or credit notes in the
            // month is not reported.
            if (ice.trimmed().isEmpty())
                resume.clients_sans_ice.insert(tiers);
        }
        for (const QString& cle : std::as_const(retours.cles)) {
            const QList<Enregistrement>& lignes = retours.valeurs[cle];
            const TotauxPiece t = totaux(lignes, taux_tva);
            const bool sans_numero = cle.startsWith(QLatin1Char('#'));
            // The reverse of an invoice on the same accounts, which lets calculer obtain net sales
            // as credits minus debits.
            journal.piece(plus_ancienne(lignes), JOURNAL_VENTES, sans_numero ? QString() : cle, tiers, ice,
                          sans_numero ? QStringLiteral("Avoir marchandise (retour)")
                                      : QStringLiteral("Bon de retour ") + cle,
                          {{QStringLiteral("ventes"), t.ht, 0},
                           {QStringLiteral("tva_collectee"), t.tva, 0},
                           {QStringLiteral("clients"), 0, t.ttc}});
            resume.avoirs_ttc += t.ttc;
        }
        for (const QString& cle : std::as_const(annules.cles)) {
            journal.note(annules.valeurs[cle], JOURNAL_VENTES, cle.startsWith(QLatin1Char('#')) ? QString() : cle, tiers,
                         ice, QStringLiteral("Facture ") + cle + QStringLiteral(" — ANNULÉE (aucun montant)"));
            ++resume.annules;
        }
    }
    // Entries were written client by client, so the date order exists only after this sort.
    journal.trier();
    return journal.lignes;
}

}  // namespace interne

}  // namespace app::comptabilite

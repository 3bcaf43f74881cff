/*
 * Computes the figures of the information pages without writing to the database: inactive and
 * risky clients, concentration of turnover, articles sold, margins, sleeping stock and seasons.
 * Most functions start from grouped SQL over deliveries, complete the rows in C++, then sort and
 * cut the list to the requested limit. Stock data comes from tavustock, consulted once _stock()
 * says it is ready, and is joined to deliveries by folded article name. The helpers that read
 * readiness, cost prices and activities trace an error and return an empty answer; errors from the
 * main queries go up to the caller.
 */
#include "app/informations.h"

#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parcours.h"
#include "app/depot_soldes.h"
#include "app/liaison_stock.h"
#include "commun/sqlite.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "tavustock/depot.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <map>

namespace app::informations {

using commun::Enregistrement;
using commun::sqlite::Ligne;

namespace {

// Une erreur avalée laisse une trace : la page montre alors un résultat vide
void tracer_erreur(const QString& ou, const std::exception& e)
{
    diagnostic::ajouter_ligne_trace((diagnostic::horodatage() + QStringLiteral("  informations : ") + ou
                                     + QStringLiteral(" : ") + QString::fromUtf8(e.what()))
                                        .toUtf8()
                                    + "\r\n");
}

// Common key between article names typed in operations and those of the stock. Both sides must
// pass through here, otherwise a difference of case breaks the match.
QString cle_article(const QString& nom)
{
    return commun::texte::replier_casse(commun::texte::nettoyer(nom));
}

// The floor at 0 matters: QList::mid takes a negative length as "up to the end", so a limit of -1
// would return the whole list instead of none.
template <typename T>
QList<T> premiers(const QList<T>& liste, int limite)
{
    return liste.mid(0, qMax(0, limite));
}

// Livraisons groupées par article sur la période : (article, quantité, nombre de lignes, chiffre)
QList<Ligne> livraisons_par_article(const QString& date_debut, const QString& date_fin, bool trier)
{
    // The delivery type fills the first placeholder and the bounds follow, in the order in which
    // their question marks appear in the query.
    const auto [bornes, valeurs] = interne::_bornes_sql(date_debut, date_fin);
    QVariantList parametres{config::TYPE_LIVRAISON};
    parametres.append(valeurs);
    // Spellings that differ by case or outer spaces share a group, and the name shown is that of
    // one row of the group. Operations without an article are left out, a NULL one included, since
    // its comparison is not true. Sorting is optional because marge_par_article orders by another
    // value.
    return interne::_conn().lignes(
        QStringLiteral("SELECT TRIM(o.article) AS article,\n"
                       "COALESCE(SUM(o.metrage),0) AS quantite,\n"
                       "COUNT(*) AS nb,\n"
                       "COALESCE(SUM(o.montant_livraison),0) AS ca\n"
                       "FROM operations o\n"
                       "WHERE o.type_operation = ? AND TRIM(o.article) <> ''")
            + bornes + QStringLiteral("\nGROUP BY LOWER(TRIM(o.article))")
            + (trier ? QStringLiteral("\nORDER BY ca DESC") : QString()),
        parametres);
}

}  // namespace

namespace interne {

commun::sqlite::Connexion& _conn()
{
    return base_donnees::connexion();
}

QDate _aujourdhui()
{
    return QDate::fromString(dates::aujourdhui_iso(), Qt::ISODate);
}

// Days from the date to the reference: "2024-01-01" seen from 2024-01-31 gives 30, and a later
// date gives a negative number. A value that is not text or not a real date gives 0, so callers
// that compare with a minimum age treat it as recent.
int _jours_depuis(const Valeur& date_iso, const std::optional<QDate>& reference)
{
    // Without a valid reference, today is used.
    const QDate ref = reference && reference->isValid() ? *reference : _aujourdhui();
    if (date_iso.typeId() != QMetaType::QString)
        return 0;
    static const QRegularExpression forme(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // The first ten characters are enough for the day; a time after them is ignored.
    const QRegularExpressionMatch m = forme.match(date_iso.toString().left(10));
    if (!m.hasMatch())
        return 0;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return 0;
    return static_cast<int>(date.daysTo(ref));
}

// The clause begins with " AND ", so it must follow an existing condition, in a query where
// operations has the alias o. Both bounds are included and an empty one is left out:
// ("2024-01-01", "") gives " AND o.date_operation >= ?" with one value. When both are empty, the
// clause and the list are empty.
std::pair<QString, QVariantList> _bornes_sql(const QString& date_debut, const QString& date_fin)
{
    QStringList conditions;
    QVariantList valeurs;
    if (!date_debut.isEmpty()) {
        conditions << QStringLiteral("o.date_operation >= ?");
        valeurs << date_debut;
    }
    if (!date_fin.isEmpty()) {
        conditions << QStringLiteral("o.date_operation <= ?");
        valeurs << date_fin;
    }
    const QString clause =
        conditions.isEmpty() ? QString() : QStringLiteral(" AND ") + conditions.join(QStringLiteral(" AND "));
    return {clause, valeurs};
}

// A failure counts as stock not ready, so the pages that need it come out empty instead of
// failing.
bool _stock()
{
    try {
        return liaison_stock::_pret();
    } catch (const std::exception& e) {
        tracer_erreur(QStringLiteral("base de stock illisible"), e);
        return false;
    }
}

// Folded article name to its cost price and total quantity in stock. The map is empty when the
// stock is not ready, when reading fails or when there is no article; callers treat the three
// cases alike. If two articles share a key, the later one replaces the earlier.
std::map<QString, std::pair<double, double>> _revient_par_article()
{
    if (!_stock())
        return {};
    try {
        std::map<QString, std::pair<double, double>> resultat;
        for (const Enregistrement& article : tavustock::depot::lister_articles(true)) {
            const double prix = calculs::nombre(article.valeur(QStringLiteral("prix_revient")));
            const double stock =
                calculs::nombre(tavustock::depot::stock_total_article(article.valeur(QStringLiteral("id")).toLongLong()));
            resultat[cle_article(article.valeur(QStringLiteral("nom")).toString())] = {prix, stock};
        }
        return resultat;
    } catch (const std::exception& e) {
        tracer_erreur(QStringLiteral("prix de revient du stock illisibles"), e);
        return {};
    }
}

// An error here costs the activity of one article, and the list being built goes on.
QString _activite(const QString& article)
{
    try {
        return depot::activite_pour_article(article);
    } catch (const std::exception& e) {
        tracer_erreur(QStringLiteral("activité de l'article illisible"), e);
        return QString();
    }
}

}  // namespace interne

using namespace interne;

// --- Clients ---

QList<ClientInactif> clients_inactifs(int jours, int limite)
{
    // The join leaves out clients who have had no delivery, and HAVING those whose deliveries
    // carry no date. The turnover covers all the client's deliveries, not just a period.
    const QList<Ligne> lignes = _conn().lignes(QStringLiteral("SELECT c.id, c.nom, c.ville, c.commercial,\n"
                                                              "MAX(o.date_operation) AS derniere,\n"
                                                              "COALESCE(SUM(o.montant_livraison), 0) AS ca\n"
                                                              "FROM clients c\n"
                                                              "JOIN operations o ON o.client_id = c.id AND "
                                                              "o.type_operation = ?\n"
                                                              "WHERE c.actif = 1\n"
                                                              "GROUP BY c.id\n"
                                                              "HAVING derniere IS NOT NULL"),
                                               {config::TYPE_LIVRAISON});
    QList<ClientInactif> resultat;
    for (const Ligne& l : lignes) {
        // The age is computed here rather than in SQL so that unreadable dates follow the rule of
        // _jours_depuis: they count 0 days and drop out as soon as jours is above 0.
        const int depuis = _jours_depuis(l.valeur(QStringLiteral("derniere")));
        if (depuis < jours)
            continue;
        resultat.append({l.valeur(QStringLiteral("id")).toLongLong(), l.valeur(QStringLiteral("nom")).toString(),
                         l.valeur(QStringLiteral("ville")), l.valeur(QStringLiteral("commercial")),
                         l.valeur(QStringLiteral("derniere")).toString(), depuis,
                         calculs::nombre(l.valeur(QStringLiteral("ca")))});
    }
    // Longest silence first. The cut comes after the sort, otherwise the oldest cases could be
    // lost.
    std::stable_sort(resultat.begin(), resultat.end(),
                     [](const ClientInactif& a, const ClientInactif& b) { return a.jours > b.jours; });
    return premiers(resultat, limite);
}

// Adds up unpaid and overdue instruments per active client in a first pass over the operations,
// then keeps the clients who have at least one and orders them by the sum of both amounts.
QList<ClientARisque> clients_a_risque(int limite)
{
    // ISO text sorts like dates, so due dates can be compared with it directly as strings.
    const QString aujourdhui = _aujourdhui().toString(Qt::ISODate);
    const QList<Enregistrement> clients = depot::lister_clients(QString(), QString(), true);
    QList<qint64> ids;
    for (const Enregistrement& c : clients)
        ids.append(c.valeur(QStringLiteral("id")).toLongLong());
    // Un client de l'historique en mémoire à la fois.
    std::map<qint64, ClientARisque> par_client;
    depot::parcourir_operations_par_client(ids, [&](qint64 id, const QList<Enregistrement>& operations) {
        ClientARisque& r = par_client[id];
        for (const calculs::EtatInstrument& e : calculs::etat_instruments(operations)) {
            if (e.genre != calculs::GENRE_INSTRUMENT)
                continue;
            // An unpaid instrument counts for what is left to pay, a late one for its full amount.
            // Late means strictly before today: on 2024-03-15, a due date of 2024-03-14 is late
            // and one of 2024-03-15 is not. A pending instrument without a due date is not
            // counted.
            if (e.etat == config::ETAT_IMPAYE) {
                ++r.nb_impayes;
                r.montant_impaye += e.reste;
            } else if (e.etat == config::ETAT_EN_ATTENTE && !e.echeance.isEmpty() && e.echeance < aujourdhui) {
                ++r.nb_en_retard;
                r.montant_en_retard += e.montant;
            }
        }
    });

    QList<ClientARisque> resultat;
    for (const Enregistrement& client : clients) {
        const qint64 id = client.valeur(QStringLiteral("id")).toLongLong();
        // The brackets create a zero entry for a client the pass did not visit, and the test below
        // then skips it.
        ClientARisque r = par_client[id];
        if (r.nb_impayes == 0 && r.nb_en_retard == 0)
            continue;
        r.client_id = id;
        r.nom = client.valeur(QStringLiteral("nom")).toString();
        // Asked after the filter, so that balances are computed only for the clients shown.
        r.solde = depot::soldes_client(id).solde_client;
        resultat.append(r);
    }
    std::stable_sort(resultat.begin(), resultat.end(), [](const ClientARisque& a, const ClientARisque& b) {
        return a.montant_impaye + a.montant_en_retard > b.montant_impaye + b.montant_en_retard;
    });
    return premiers(resultat, limite);
}

// Clients whose total over the period is zero or negative are left out by HAVING, from the list
// and from the total alike. The total is therefore the sum of the clients listed, and their shares
// add up to 100 apart from rounding.
Concentration concentration_ca(const QString& date_debut, const QString& date_fin)
{
    const auto [bornes, valeurs] = _bornes_sql(date_debut, date_fin);
    QVariantList parametres{config::TYPE_LIVRAISON};
    parametres.append(valeurs);
    const QList<Ligne> lignes =
        _conn().lignes(QStringLiteral("SELECT c.nom AS nom, COALESCE(SUM(o.montant_livraison),0) AS ca\n"
                                      "FROM clients c\n"
                                      "JOIN operations o ON o.client_id = c.id AND o.type_operation = ?\n")
                           + bornes + QStringLiteral("\nGROUP BY c.id HAVING ca > 0 ORDER BY ca DESC"),
                       parametres);
    Concentration r;
    for (const Ligne& l : lignes)
        r.total += calculs::nombre(l.valeur(QStringLiteral("ca")));
    // A second loop is needed because a share requires the complete total. With 600, 300 and 100
    // the total is 1000 and the shares are 60, 30 and 10.
    for (const Ligne& l : lignes) {
        const double ca = calculs::nombre(l.valeur(QStringLiteral("ca")));
        r.clients.append({l.valeur(QStringLiteral("nom")).toString(), ca, r.total != 0.0 ? ca / r.total * 100.0 : 0.0});
    }
    // Relies on the descending order set by the query. With fewer than n clients it adds up those
    // there are, so three clients give 100 for both the top 5 and the top 10.
    const auto part_des_premiers = [&r](qsizetype n) {
        if (r.total == 0.0)
            return 0.0;
        double somme = 0.0;
        for (qsizetype i = 0; i < qMin(n, r.clients.size()); ++i)
            somme += r.clients.at(i).ca;
        return somme / r.total * 100.0;
    };
    r.part_top5 = part_des_premiers(5);
    r.part_top10 = part_des_premiers(10);
    return r;
}

// --- Articles et stock ---

QList<ArticleVendu> articles_qui_marchent(const QString& date_debut, const QString& date_fin, int limite)
{
    QList<ArticleVendu> resultat;
    // The cut comes before the loop so that the activity is looked up just for the articles
    // returned; the query has already sorted them by turnover.
    for (const Ligne& l : premiers(livraisons_par_article(date_debut, date_fin, true), limite)) {
        const QString article = l.valeur(QStringLiteral("article")).toString();
        resultat.append({article, _activite(article), calculs::nombre(l.valeur(QStringLiteral("quantite"))),
                         l.valeur(QStringLiteral("nb")).toLongLong(), calculs::nombre(l.valeur(QStringLiteral("ca")))});
    }
    return resultat;
}

// Lists the articles in stock whose last delivery is at least jours days old, or that have none,
// with the largest immobilised value first. The search for the last delivery covers the whole
// history.
QList<StockDormant> stock_qui_dort(int jours, int limite)
{
    // An empty map means there is nothing to report, and the delivery query is spared.
    if (_revient_par_article().empty())
        return {};
    // Dernière livraison par article, les deux côtés repliés de la même façon
    std::map<QString, QString> derniere;
    // SQL groups by exact spelling here, and the loop merges the variants under the folded key,
    // keeping the latest date: "Lin" on 2024-01-10 and "LIN" on 2024-03-02 give 2024-03-02.
    // Comparing the texts is enough because the dates are in ISO form.
    for (const Ligne& l : _conn().lignes(QStringLiteral("SELECT TRIM(article) AS nom, MAX(date_operation) AS d "
                                                        "FROM operations WHERE type_operation = ? AND "
                                                        "TRIM(article) <> '' GROUP BY TRIM(article)"),
                                         {config::TYPE_LIVRAISON})) {
        const QString cle = cle_article(l.valeur(QStringLiteral("nom")).toString());
        const QString d = l.valeur(QStringLiteral("d")).toString();
        const auto it = derniere.find(cle);
        if (it == derniere.end())
            derniere.emplace(cle, d);
        else if (d > it->second)
            it->second = d;
    }

    if (!_stock())
        return {};
    QList<StockDormant> resultat;
    for (const Enregistrement& article : tavustock::depot::lister_articles(true)) {
        const QString nom = article.valeur(QStringLiteral("nom")).toString();
        const double quantite =
            calculs::nombre(tavustock::depot::stock_total_article(article.valeur(QStringLiteral("id")).toLongLong()));
        // An article with no quantity left ties up no money, so it cannot be sleeping stock.
        if (quantite <= 0.0)
            continue;
        std::optional<QString> d;
        if (const auto it = derniere.find(cle_article(nom)); it != derniere.end())
            d = it->second;
        std::optional<int> depuis;
        // The age remains unknown when the article has no delivery, or when its deliveries have no
        // date.
        if (d && !d->isEmpty())
            depuis = _jours_depuis(*d);
        // Only a known age can exclude an article; one with an unknown age is kept whatever the
        // value of jours.
        if (depuis && *depuis < jours)
            continue;
        const double prix = calculs::nombre(article.valeur(QStringLiteral("prix_revient")));
        // Value at cost price: 40 units at 2.5 tie up 100.
        resultat.append({nom, quantite, prix, quantite * prix, d, depuis});
    }
    std::stable_sort(resultat.begin(), resultat.end(),
                     [](const StockDormant& a, const StockDormant& b) { return a.valeur > b.valeur; });
    return premiers(resultat, limite);
}

// Margin of delivered articles, from the turnover of the period and the cost price read in the
// stock now, not the one at the time of delivery.
QList<MargeArticle> marge_par_article(const QString& date_debut, const QString& date_fin, int limite)
{
    const std::map<QString, std::pair<double, double>> revient = _revient_par_article();
    // Without any cost price, each margin would equal the turnover, so an empty list is returned
    // instead.
    if (revient.empty())
        return {};
    QList<MargeArticle> resultat;
    for (const Ligne& l : livraisons_par_article(date_debut, date_fin, false)) {
        MargeArticle m;
        m.article = l.valeur(QStringLiteral("article")).toString();
        const auto it = revient.find(cle_article(m.article));
        // An article unknown to the stock has a cost of 0: its margin equals its turnover.
        const double prix = it == revient.end() ? 0.0 : it->second.first;
        m.quantite = calculs::nombre(l.valeur(QStringLiteral("quantite")));
        m.ca = calculs::nombre(l.valeur(QStringLiteral("ca")));
        // The percentage is relative to turnover, not to cost. For 100 units sold for 500 with a
        // cost price of 4, the cost is 400, the margin 100 and the percentage 20. A turnover of
        // zero gives 0 rather than a division by zero.
        m.cout = m.quantite * prix;
        m.marge = m.ca - m.cout;
        m.marge_pct = m.ca != 0.0 ? m.marge / m.ca * 100.0 : 0.0;
        resultat.append(m);
    }
    // The query was asked without an order because the rank depends on the margin, known only now;
    // the limit must follow this sort.
    std::stable_sort(resultat.begin(), resultat.end(),
                     [](const MargeArticle& a, const MargeArticle& b) { return a.marge > b.marge; });
    return premiers(resultat, limite);
}

// --- Saisons ---

namespace {

// The twelve months are set to 0 first, so a month without deliveries is present and saisonnalite
// can call at(m) without an exception.
std::map<int, double> par_mois(int an)
{
    std::map<int, double> mois;
    for (int m = 1; m <= 12; ++m)
        mois[m] = 0.0;
    // The year is passed as text because strftime returns text, and SQLite does not consider the
    // text '2024' equal to the integer 2024 here.
    for (const Ligne& l : _conn().lignes(QStringLiteral("SELECT CAST(strftime('%m', date_operation) AS INTEGER) AS mois,\n"
                                                        "COALESCE(SUM(montant_livraison),0) AS ca\n"
                                                        "FROM operations\n"
                                                        "WHERE type_operation = ? AND strftime('%Y', date_operation) = ?\n"
                                                        "GROUP BY mois"),
                                         {config::TYPE_LIVRAISON, QString::number(an)})) {
        const int m = l.valeur(QStringLiteral("mois")).toInt();
        // Keeps the map to its twelve keys.
        if (m >= 1 && m <= 12)
            mois[m] = calculs::nombre(l.valeur(QStringLiteral("ca")));
    }
    return mois;
}

}  // namespace

// Compares a year with the one before, month by month; an absent year or 0 means the current one.
// The previous total covers its twelve months even when the chosen year is still in progress.
Saisonnalite saisonnalite(std::optional<int> annee)
{
    Saisonnalite s;
    s.annee = annee && *annee != 0 ? *annee : _aujourdhui().year();
    const std::map<int, double> cette_annee = par_mois(s.annee);
    const std::map<int, double> precedente = par_mois(s.annee - 1);
    for (int m = 1; m <= 12; ++m) {
        // Months run from 1 to 12 while the list of names starts at 0, hence m - 1.
        s.mois.append({m, depot::MOIS_NOMS.at(m - 1), cette_annee.at(m), precedente.at(m)});
        s.total += cette_annee.at(m);
        s.total_precedent += precedente.at(m);
    }
    return s;
}

// Years that have deliveries, most recent first. The list is not empty on return: without any
// usable year it holds the current one.
QList<int> annees_disponibles()
{
    QList<int> annees;
    for (const Ligne& l : _conn().lignes(QStringLiteral("SELECT DISTINCT strftime('%Y', date_operation) AS a FROM "
                                                        "operations WHERE type_operation = ? AND date_operation IS "
                                                        "NOT NULL ORDER BY a DESC"),
                                         {config::TYPE_LIVRAISON})) {
        const Valeur a = l.valeur(QStringLiteral("a"));
        // strftime returns NULL for a date it cannot read; without this test such a row would add
        // a year 0.
        if (!a.isNull())
            annees.append(a.toInt());
    }
    if (annees.isEmpty())
        annees.append(_aujourdhui().year());
    return annees;
}

}  // namespace app::informations

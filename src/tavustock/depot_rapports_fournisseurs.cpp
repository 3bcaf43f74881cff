// Ce que l'on doit aux fournisseurs : totaux d'une période, soldes, situation
// de la liste, relevé de compte, achats par mois et articles achetés. Lectures
// seules.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "commun/texte.h"
#include "tavustock/base_donnees.h"

#include <QDate>

#include <algorithm>
#include <map>
#include <tuple>

namespace tavustock::depot {

namespace {

using commun::nombres::arrondir;

// Première colonne de la première ligne, lue par nombre ; 0 sans ligne.
double _somme(const QString& requete, const QVariantList& args)
{
    // Column 0 is read by position, so the query must select its total first.
    const auto ligne = base_donnees::connexion().premiere_ligne(requete, args);
    return ligne ? nombre(ligne->valeur(0)) : 0.0;
}

// « AND colonne >= ? AND colonne <= ? » pour les bornes non vides.
QString bornes(const QString& colonne, const QString& debut, const QString& fin, QVariantList& args)
{
    // Appends each value as its condition is written. The caller must already have put into args
    // the values of earlier placeholders, such as the supplier id. Bounds are inclusive.
    QString sql;
    if (!debut.isEmpty()) {
        sql += QStringLiteral(" AND ") + colonne + QStringLiteral(" >= ?");
        args.append(debut);
    }
    if (!fin.isEmpty()) {
        sql += QStringLiteral(" AND ") + colonne + QStringLiteral(" <= ?");
        args.append(fin);
    }
    return sql;
}

// « 2026-02-15 » -> « 15/02/2026 ».
QString date_jj_mm_aaaa(const QString& iso)
{
    // Cuts by fixed positions without checking anything: an empty string would give "//", which is
    // why ligne_reglement tests the due date first.
    return iso.mid(8, 2) + QLatin1Char('/') + iso.mid(5, 2) + QLatin1Char('/') + iso.left(4);
}

// La veille d'un début de période ; une date qui n'existe pas est refusée.
QString veille(const QString& debut)
{
    const QDate date = QDate::fromString(debut, Qt::ISODate);
    if (!date.isValid())
        throw commun::ErreurValeur(QStringLiteral("Date de début invalide : « ") + debut + QStringLiteral(" »."));
    // Calendar arithmetic handles month ends: 2026-03-01 gives 2026-02-28.
    return date.addDays(-1).toString(Qt::ISODate);
}

// Turns a purchase into a statement line on the debit side, which raises what is owed. The label
// joins article, quantity and unit price, with the depot in brackets when it is known.
LigneReleve ligne_achat(const Enregistrement& a)
{
    QString libelle = commun::texte_valeur(a.valeur(QStringLiteral("article_nom"))) + QStringLiteral(" — ") +
                      commun::nombres::texte_general(nombre(a.valeur(QStringLiteral("quantite")))) +
                      QStringLiteral(" × ") +
                      commun::nombres::texte_general(nombre(a.valeur(QStringLiteral("prix_unitaire"))));
    const QString depot = commun::texte_valeur(a.valeur(QStringLiteral("depot_nom")));
    if (!depot.isEmpty())
        libelle += QStringLiteral(" (") + depot + QLatin1Char(')');
    LigneReleve l;
    l.date = commun::texte_valeur(a.valeur(QStringLiteral("date_achat")));
    // Lower than the 1 used for payments: on the same day, purchases come before payments in the
    // statement.
    l.ordre = 0;
    l.id = a.valeur(QStringLiteral("id")).toLongLong();
    l.nature = QStringLiteral("Achat");
    l.libelle = libelle;
    l.reference = commun::texte_valeur(a.valeur(QStringLiteral("reference")));
    l.debit = arrondir(nombre(a.valeur(QStringLiteral("montant"))), 2);
    return l;
}

// The counterpart of ligne_achat on the credit side, which lowers what is owed. The label starts
// with the mode, or a general word if there is none, and adds the number and due date when
// present.
LigneReleve ligne_reglement(const Enregistrement& p)
{
    const QString mode = commun::texte_valeur(p.valeur(QStringLiteral("mode")));
    QString libelle = mode.isEmpty() ? QStringLiteral("Règlement") : mode;
    const QString numero = commun::texte_valeur(p.valeur(QStringLiteral("numero")));
    if (!numero.isEmpty())
        libelle += QStringLiteral(" n° ") + numero;
    const QString echeance = commun::texte_valeur(p.valeur(QStringLiteral("date_echeance")));
    if (!echeance.isEmpty())
        libelle += QStringLiteral(" — échéance ") + date_jj_mm_aaaa(echeance);
    LigneReleve l;
    l.date = commun::texte_valeur(p.valeur(QStringLiteral("date_paiement")));
    l.ordre = 1;
    l.id = p.valeur(QStringLiteral("id")).toLongLong();
    l.nature = QStringLiteral("Règlement");
    l.libelle = libelle;
    l.reference = commun::texte_valeur(p.valeur(QStringLiteral("reference")));
    l.credit = arrondir(nombre(p.valeur(QStringLiteral("montant"))), 2);
    return l;
}

}  // namespace

// Quantity times unit price is summed in full and rounded once at the end. An empty bound is not
// applied, so two empty bounds cover all dates.
double total_achats_fournisseur(qint64 fournisseur_id, const QString& debut, const QString& fin)
{
    QVariantList args{fournisseur_id};
    const QString sql = QStringLiteral("SELECT COALESCE(SUM(quantite * prix_unitaire), 0) FROM achats "
                                       "WHERE fournisseur_id = ?") +
                        bornes(QStringLiteral("date_achat"), debut, fin, args);
    return arrondir(_somme(sql, args), 2);
}

// Counts a payment from its date_paiement, debited or not: a deferred payment lowers the balance
// at once, while echeances_fournisseurs still lists it as pending.
double total_paye_fournisseur(qint64 fournisseur_id, const QString& debut, const QString& fin)
{
    QVariantList args{fournisseur_id};
    const QString sql = QStringLiteral("SELECT COALESCE(SUM(montant), 0) FROM paiements_fournisseurs "
                                       "WHERE fournisseur_id = ?") +
                        bornes(QStringLiteral("date_paiement"), debut, fin, args);
    return arrondir(_somme(sql, args), 2);
}

// Opening balance plus purchases minus payments, up to and including jusqu_au, or over all dates
// if it is empty. A positive result is what is still owed: 100 + 250.50 - 200 gives 150.50. An
// unknown supplier gives 0, whereas releve_fournisseur throws.
double solde_fournisseur(qint64 fournisseur_id, const QString& jusqu_au)
{
    const auto fiche = obtenir_fournisseur(fournisseur_id);
    if (!fiche)
        return 0.0;
    return arrondir(nombre(fiche->valeur(QStringLiteral("solde_initial"))) +
                        total_achats_fournisseur(fournisseur_id, QString(), jusqu_au) -
                        total_paye_fournisseur(fournisseur_id, QString(), jusqu_au),
                    2);
}

// Mixes two scopes: purchases, payments, number of purchases and last purchase follow the period,
// while the balance and the pending amount cover all dates. Each supplier costs several queries.
QList<SituationFournisseur> situation_fournisseurs(const QString& debut, const QString& fin, bool actifs_seuls,
                                                   const QString& recherche)
{
    QList<SituationFournisseur> situation;
    for (const Enregistrement& f : lister_fournisseurs(actifs_seuls, recherche)) {
        SituationFournisseur s;
        s.id = f.valeur(QStringLiteral("id")).toLongLong();
        s.nom = commun::texte_valeur(f.valeur(QStringLiteral("nom")));
        s.telephone = commun::texte_valeur(f.valeur(QStringLiteral("telephone")));
        s.achats = total_achats_fournisseur(s.id, debut, fin);
        s.paye = total_paye_fournisseur(s.id, debut, fin);
        s.solde = solde_fournisseur(s.id);

        // Les lignes d'une même facture (date, référence) comptent pour un achat.
        QVariantList args{s.id};
        // The control character char(31) keeps the date and the reference apart in the combined
        // key, so two different pairs cannot run together into the same text.
        const QString sql = QStringLiteral("SELECT COUNT(DISTINCT date_achat || char(31) || reference), "
                                           "MAX(date_achat) FROM achats WHERE fournisseur_id = ?") +
                            bornes(QStringLiteral("date_achat"), debut, fin, args);
        // An aggregate without GROUP BY returns one row even when nothing matches, with a count of
        // 0 and a NULL date.
        if (const auto l = base_donnees::connexion().premiere_ligne(sql, args)) {
            s.nb_achats = static_cast<int>(l->valeur(0).toLongLong());
            s.dernier_achat = commun::texte_valeur(l->valeur(1));
        }
        double attente = 0.0;
        for (const Enregistrement& e : echeances_fournisseurs(s.id))
            attente += nombre(e.valeur(QStringLiteral("montant")));
        s.en_attente = arrondir(attente, 2);
        situation.append(s);
    }
    return situation;
}

// Builds the account statement: balance brought forward, then purchases and payments merged by
// date, each with the balance after it. Without a start date the balance brought forward is the
// opening balance of the supplier's record.
ReleveFournisseur releve_fournisseur(qint64 fournisseur_id, const QString& debut, const QString& fin)
{
    const auto fiche = obtenir_fournisseur(fournisseur_id);
    if (!fiche)
        throw commun::ErreurValeur(QStringLiteral("Fournisseur introuvable."));
    ReleveFournisseur r;
    r.fournisseur = *fiche;
    // The balance stops on the day before the start because lines dated on the start day are
    // listed below; stopping on the start itself would count them twice.
    r.report = debut.isEmpty() ? arrondir(nombre(fiche->valeur(QStringLiteral("solde_initial"))), 2)
                               : solde_fournisseur(fournisseur_id, veille(debut));

    for (const Enregistrement& a : lister_achats(debut, fin, fournisseur_id))
        r.lignes.append(ligne_achat(a));
    for (const Enregistrement& p : lister_paiements_fournisseurs(debut, fin, fournisseur_id))
        r.lignes.append(ligne_reglement(p));
    // Date, then purchases before payments, then id. The id settles ties between lines of the same
    // kind, so the order does not vary although std::sort is not stable.
    std::sort(r.lignes.begin(), r.lignes.end(), [](const LigneReleve& x, const LigneReleve& y) {
        return std::tie(x.date, x.ordre, x.id) < std::tie(y.date, y.ordre, y.id);
    });

    // Must run after the sort, as each balance depends on the lines before it. From 100 brought
    // forward, a purchase of 50 gives 150 and a payment of 120 then gives 30. Without lines, the
    // closing balance equals the one brought forward.
    double solde = r.report, debits = 0.0, credits = 0.0;
    for (LigneReleve& l : r.lignes) {
        // Rounding at each step keeps binary fractions from building up along the statement.
        solde = arrondir(solde + l.debit - l.credit, 2);
        l.solde = solde;
        debits += l.debit;
        credits += l.credit;
    }
    r.total_achats = arrondir(debits, 2);
    r.total_paye = arrondir(credits, 2);
    r.solde_fin = solde;
    return r;
}

// Purchases per supplier and per month, with each supplier's total and share. The query returns
// one row per supplier and month, and the loop gathers them into one line per supplier. Suppliers
// without purchases in the period do not appear.
ChiffreAffairesFournisseurs chiffre_affaires_fournisseurs(const QString& debut, const QString& fin)
{
    QVariantList args;
    const QString sql = QStringLiteral("SELECT f.id, f.nom, substr(h.date_achat, 1, 7) AS mois, "
                                       "SUM(h.quantite * h.prix_unitaire) AS montant FROM achats h "
                                       "JOIN fournisseurs f ON f.id = h.fournisseur_id WHERE 1 = 1") +
                        bornes(QStringLiteral("h.date_achat"), debut, fin, args) +
                        QStringLiteral(" GROUP BY f.id, mois ORDER BY f.id, mois");

    ChiffreAffairesFournisseurs ca;
    // Serves as a sorted set: its keys come out in ascending order, which for year-month text is
    // chronological.
    std::map<QString, bool> mois;
    // Holds positions rather than pointers, since appending to the list may move its elements. The
    // positions hold only until the lines are sorted further down.
    std::map<qint64, qsizetype> rang;
    for (const Enregistrement& g : base_donnees::connexion().enregistrements(sql, args)) {
        const qint64 id = g.valeur(QStringLiteral("id")).toLongLong();
        auto [place, nouveau] = rang.try_emplace(id, ca.lignes.size());
        if (nouveau) {
            LigneChiffreAffaires l;
            l.id = id;
            l.nom = commun::texte_valeur(g.valeur(QStringLiteral("nom")));
            ca.lignes.append(l);
        }
        LigneChiffreAffaires& l = ca.lignes[place->second];
        const QString cle = commun::texte_valeur(g.valeur(QStringLiteral("mois")));
        const double montant = nombre(g.valeur(QStringLiteral("montant")));
        // Grouping gives one row per supplier and month, so this insert does not replace an
        // earlier amount.
        l.par_mois.insert(cle, arrondir(montant, 2));
        l.total = arrondir(l.total + montant, 2);
        mois[cle] = true;
    }
    for (const auto& [cle, present] : mois)
        ca.mois.append(cle);

    // Sums the supplier totals already rounded, so the grand total matches the lines shown.
    double total = 0.0;
    for (const LigneChiffreAffaires& l : ca.lignes)
        total += l.total;
    ca.total = arrondir(total, 2);
    // Largest total first; equal totals are ordered by name regardless of case.
    std::stable_sort(ca.lignes.begin(), ca.lignes.end(),
                     [](const LigneChiffreAffaires& x, const LigneChiffreAffaires& y) {
                         if (x.total != y.total)
                             return x.total > y.total;
                         return commun::texte::replier_casse(x.nom) < commun::texte::replier_casse(y.nom);
                     });
    // Needs the finished grand total: 300 out of 400 gives 75.0. Each share is rounded on its own,
    // so they may not add up to 100: three equal suppliers get 33.3 each, or 99.9. A zero total
    // gives 0 instead of a division by zero.
    for (LigneChiffreAffaires& l : ca.lignes)
        l.part = ca.total != 0.0 ? arrondir(100.0 * l.total / ca.total, 1) : 0.0;
    return ca;
}

// Articles bought from one supplier, the highest amount first. Quantity, amount, average price and
// last date follow the period; the last price does not.
QList<ArticleAchete> articles_achetes_fournisseur(qint64 fournisseur_id, const QString& debut, const QString& fin)
{
    QVariantList args{fournisseur_id};
    const QString sql = QStringLiteral("SELECT a.id, a.nom, a.unite, SUM(h.quantite) AS quantite, "
                                       "SUM(h.quantite * h.prix_unitaire) AS montant, MAX(h.date_achat) AS dernier "
                                       "FROM achats h JOIN articles a ON a.id = h.article_id "
                                       "WHERE h.fournisseur_id = ?") +
                        bornes(QStringLiteral("h.date_achat"), debut, fin, args) +
                        QStringLiteral(" GROUP BY a.id ORDER BY montant DESC, a.id");
    Connexion& conn = base_donnees::connexion();
    QList<ArticleAchete> articles;
    for (const Enregistrement& g : conn.enregistrements(sql, args)) {
        ArticleAchete l;
        l.article = commun::texte_valeur(g.valeur(QStringLiteral("nom")));
        l.unite = commun::texte_valeur(g.valeur(QStringLiteral("unite")));
        l.quantite = nombre(g.valeur(QStringLiteral("quantite")));
        const double montant = nombre(g.valeur(QStringLiteral("montant")));
        l.montant = arrondir(montant, 2);
        // An average weighted by quantity: 10 units at 2 and 30 at 4 give 140 / 40 = 3.50, not 3.
        // It divides the unrounded amount, so rounding happens once, and a zero quantity gives 0.
        l.prix_moyen = l.quantite != 0.0 ? arrondir(montant / l.quantite, 2) : 0.0;
        l.dernier = commun::texte_valeur(g.valeur(QStringLiteral("dernier")));
        // Dernier prix payé, toutes dates confondues.
        const auto dernier = conn.premiere_ligne(
            QStringLiteral("SELECT prix_unitaire FROM achats WHERE fournisseur_id = ? AND article_id = ? "
                           "ORDER BY date_achat DESC, id DESC LIMIT 1"),
            {fournisseur_id, g.valeur(QStringLiteral("id"))});
        // Several purchases on the latest date are settled by the highest id.
        l.dernier_prix = dernier ? nombre(dernier->valeur(0)) : 0.0;
        articles.append(l);
    }
    return articles;
}

}  // namespace tavustock::depot

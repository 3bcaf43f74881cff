// Historique d'un article : mouvements et achats d'une période, dans un dépôt
// ou tous, avec le stock après chaque ligne, repris à rebours du stock stocké.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <algorithm>
#include <tuple>

namespace tavustock::depot {

namespace cfg = tavustock::config;

namespace {

QString texte(const Enregistrement& e, const QString& champ) { return commun::texte_valeur(e.valeur(champ)); }

QList<LigneHistorique> lignes_mouvements(Connexion& conn, qint64 article_id, std::optional<qint64> depot_id)
{
    // The article id must come first, since _filtre_depot appends the depot id after it, in the
    // order of the « ? » marks. Mouvements with a filled supprime_le are left out; COALESCE keeps
    // those where it is null.
    QVariantList parametres{article_id};
    const QString sql = QStringLiteral("SELECT m.*, d.nom AS depot_nom FROM mouvements m "
                                       "JOIN depots d ON d.id = m.depot_id "
                                       "WHERE m.article_id = ? AND COALESCE(m.supprime_le, '') = ''") +
                        _filtre_depot(QStringLiteral("m.depot_id"), depot_id, false, parametres);
    QList<LigneHistorique> lignes;
    for (const Enregistrement& m : conn.enregistrements(sql, parametres)) {
        LigneHistorique l;
        // Cut to the day, so that lines compare as text with `debut` and `fin` and the time of day
        // plays no part in the order.
        l.date = texte(m, QStringLiteral("date_mouvement")).left(10);
        // Ids come from two tables and may coincide; the leading 0 here and 1 for achats keeps the
        // pairs distinct.
        l.ordre = {0, m.valeur(QStringLiteral("id")).toLongLong()};
        l.depot = texte(m, QStringLiteral("depot_nom"));
        l.origine = _origine(m);
        l.notes = texte(m, QStringLiteral("notes"));
        l.quantite = nombre(m.valeur(QStringLiteral("quantite")));
        l.type = texte(m, QStringLiteral("type_mouvement"));
        // Sur tous les dépôts, un transfert ne change rien : montré, compté à part.
        l.interne = !depot_id && est_transfert(m);
        // With one depot chosen, a transfer keeps its normal effect, because it does change the
        // stock of that depot.
        l.effet = l.interne ? 0.0 : _effet(l.type, l.quantite);
        l.uid = texte(m, QStringLiteral("uid"));
        lignes.append(l);
    }
    return lignes;
}

QList<LigneHistorique> lignes_achats(Connexion& conn, qint64 article_id, std::optional<qint64> depot_id)
{
    QVariantList parametres{article_id};
    const QString sql = QStringLiteral("SELECT h.*, d.nom AS depot_nom, f.nom AS fournisseur_nom FROM achats h "
                                       "JOIN depots d ON d.id = h.depot_id JOIN fournisseurs f ON f.id = h.fournisseur_id "
                                       "WHERE h.article_id = ?") +
                        _filtre_depot(QStringLiteral("h.depot_id"), depot_id, false, parametres);
    QList<LigneHistorique> lignes;
    for (const Enregistrement& h : conn.enregistrements(sql, parametres)) {
        LigneHistorique l;
        l.date = texte(h, QStringLiteral("date_achat")).left(10);
        l.ordre = {1, h.valeur(QStringLiteral("id")).toLongLong()};
        l.depot = texte(h, QStringLiteral("depot_nom"));
        l.origine = QStringLiteral("Achat fournisseur");
        // An achat shows its supplier in the notes, followed by the reference if there is one, as
        // in « Sud — réf. 42 ».
        l.notes = texte(h, QStringLiteral("fournisseur_nom"));
        if (const QString reference = texte(h, QStringLiteral("reference")); !reference.isEmpty())
            l.notes += QStringLiteral(" — réf. ") + reference;
        l.quantite = nombre(h.valeur(QStringLiteral("quantite")));
        // An achat adds its whole quantity to the stock, so it needs no call to _effet.
        l.effet = l.quantite;
        l.type = cfg::MOUVEMENT_ENTREE;
        l.prix = nombre(h.valeur(QStringLiteral("prix_unitaire")));
        l.uid = texte(h, QStringLiteral("uid"));
        lignes.append(l);
    }
    return lignes;
}

}  // namespace

QString _origine(const Enregistrement& mouvement)
{
    // The order of the tests matters: a transfer is named first, then a client link, and only then
    // the plain type. Otherwise a linked delivery would show as an ordinary mouvement.
    if (est_transfert(mouvement))
        return QStringLiteral("Transfert");
    const QString type = texte(mouvement, QStringLiteral("type_mouvement"));
    const QString ref = texte(mouvement, QStringLiteral("ref_externe"));
    // A link renamed with « orphelin: » by synchroniser_mouvement_lie no longer starts with «
    // tavuclient: ».
    if (ref.startsWith(QStringLiteral("tavuclient:")) || ref.startsWith(PREFIXE_REF_RESEAU))
        return type == cfg::MOUVEMENT_ENTREE ? QStringLiteral("Retour client") : QStringLiteral("Livraison client");
    if (type == cfg::MOUVEMENT_INVENTAIRE)
        return QStringLiteral("Comptage / inventaire");
    if (type == cfg::MOUVEMENT_PERTE) {
        const QString motif = texte(mouvement, QStringLiteral("motif"));
        return motif.isEmpty() ? cfg::MOUVEMENT_PERTE : cfg::MOUVEMENT_PERTE + QStringLiteral(" — ") + motif;
    }
    return type;
}

HistoriqueArticle historique_article(qint64 article_id, std::optional<qint64> depot_id, const QString& debut,
                                     const QString& fin)
{
    const auto article = obtenir_article(article_id);
    if (!article)
        throw commun::ErreurValeur(QStringLiteral("Article introuvable."));

    Connexion& conn = base_donnees::connexion();
    // All the lines are loaded whatever the period, because the opening stock is worked out
    // backwards from the present stock.
    QList<LigneHistorique> toutes = lignes_mouvements(conn, article_id, depot_id);
    toutes += lignes_achats(conn, article_id, depot_id);
    // Même jour : les mouvements avant les achats, chacun par id.
    std::sort(toutes.begin(), toutes.end(), [](const LigneHistorique& a, const LigneHistorique& b) {
        // The date decides first, then the pair in `ordre`. As no two lines share a pair, the
        // result does not depend on how std::sort treats equals.
        return std::tie(a.date, a.ordre) < std::tie(b.date, b.ordre);
    });

    HistoriqueArticle h;
    h.unite = texte(*article, QStringLiteral("unite"));
    // The starting stock must cover the same depots as the two queries above, or the subtraction
    // would mix different scopes.
    const double actuel = depot_id ? stock_article(article_id, *depot_id) : stock_total_article(article_id);
    // À rebours depuis maintenant : les lignes après la fin comptent aussi.
    h.stock_debut = actuel;
    // With a stock of 10 now, +5 and -2 in the period and -1 after it, the opening stock is 10 -
    // (5 - 2 - 1) = 8. The loop below then gives 13 and 11, so stock_fin is 11 and the difference
    // is 3.
    for (const LigneHistorique& l : toutes)
        if (debut.isEmpty() || l.date >= debut)
            h.stock_debut -= l.effet;

    double courant = h.stock_debut;
    // Each line is copied because its entree, sortie and stock_apres are filled in before it joins
    // the result.
    for (LigneHistorique l : toutes) {
        // Both bounds are inclusive and must have the ten-character form of l.date for the text
        // comparison to hold.
        if (!debut.isEmpty() && l.date < debut)
            continue;
        // Stopping is enough here because the lines are sorted by date.
        if (!fin.isEmpty() && l.date > fin)
            break;
        courant += l.effet;
        // Tested before the sign: an internal transfer has a zero effect and would otherwise fall
        // in with the entries without being counted.
        if (l.interne)
            ++h.transferts;
        else if (l.effet >= 0.0)
            h.entrees += l.effet;
        else
            h.sorties -= l.effet;
        l.entree = l.effet > 0.0 ? l.effet : 0.0;
        l.sortie = l.effet < 0.0 ? -l.effet : 0.0;
        l.stock_apres = courant;
        h.lignes.append(l);
    }
    h.difference = h.entrees - h.sorties;
    // When no line falls in the period, this equals stock_debut.
    h.stock_fin = courant;
    return h;
}

}  // namespace tavustock::depot

// Rapports du stock, en lecture seule : inventaire valorisé, inventaire d'une
// période calculé à rebours, casses et pertes, réapprovisionnement.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <algorithm>
#include <cmath>

namespace tavustock::depot {

namespace cfg = tavustock::config;

namespace {

// Un prix de revient sert quand il est lisible et strictement positif : un
// prix absent ne vaut jamais 0, pour qu'un total ne paraisse pas complet.
Valeur valeur_au_prix(const Valeur& quantite, const Valeur& prix_revient)
{
    const double prix = nombre(prix_revient);
    // The negated test also catches NaN. The invalid Valeur returned is what valoriser_inventaire
    // and totaux_pertes recognise as "no price".
    if (!(prix > 0.0))
        return Valeur();
    // The sign of the quantity is kept: a stock of -3 at a cost of 20 is worth -60 and lowers the
    // total.
    return nombre(quantite) * prix;
}

}  // namespace

// Returns a fragment to append after an existing WHERE, or an empty string when there is nothing
// to filter. A chosen depot takes precedence over actifs_seuls, so an archived depot can still be
// queried by id. The column name goes into the SQL as written and must therefore come from the
// code, not from user input.
QString _filtre_depot(const QString& colonne, std::optional<qint64> depot_id, bool actifs_seuls,
                     QVariantList& parametres)
{
    if (depot_id) {
        // The value is added while the fragment is being built, so calls must follow the order of
        // the placeholders in the final query.
        parametres.append(*depot_id);
        return QStringLiteral(" AND ") + colonne + QStringLiteral(" = ?");
    }
    if (actifs_seuls)
        return QStringLiteral(" AND ") + colonne + QStringLiteral(" IN (SELECT id FROM depots WHERE actif = 1)");
    return QString();
}

// One line per article with its stock summed over the selected depots. Here actifs_seuls also
// applies to a chosen depot: if that depot is archived, the list is empty.
QList<Enregistrement> inventaire_valorise(std::optional<qint64> depot_id, bool actifs_seuls, const QString& recherche)
{
    // Pairing articles with depots before the LEFT JOIN keeps articles that have no stock row;
    // COALESCE then gives them 0.0.
    QString sql = QStringLiteral(
        "SELECT a.id AS article_id, a.nom AS article_nom, a.unite, a.prix_revient, "
        "COALESCE(SUM(s.quantite), 0.0) AS quantite FROM articles a CROSS JOIN depots d "
        "LEFT JOIN stock s ON s.article_id = a.id AND s.depot_id = d.id WHERE 1 = 1");
    QVariantList parametres;
    if (depot_id) {
        sql += QStringLiteral(" AND d.id = ?");
        parametres.append(*depot_id);
    }
    if (actifs_seuls)
        sql += QStringLiteral(" AND a.actif = 1 AND d.actif = 1");
    if (!recherche.isEmpty()) {
        // Non échappé : « % » et « _ » tapés servent de jokers.
        sql += QStringLiteral(" AND a.nom LIKE ?");
        parametres.append(QStringLiteral("%") + recherche + QStringLiteral("%"));
    }
    sql += QStringLiteral(" GROUP BY a.id ORDER BY a.nom COLLATE NOCASE");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

// Adds "valeur" to a copy of each line and totals the values. Lines without a usable cost are
// counted apart instead of being added as 0, so the reader can tell that the total is partial.
std::pair<QList<Enregistrement>, TotauxInventaire> valoriser_inventaire(const QList<Enregistrement>& lignes)
{
    std::pair<QList<Enregistrement>, TotauxInventaire> resultat;
    auto& [valorisees, totaux] = resultat;
    for (Enregistrement ligne : lignes) {
        const Valeur valeur =
            valeur_au_prix(ligne.valeur(QStringLiteral("quantite")), ligne.valeur(QStringLiteral("prix_revient")));
        ligne.definir(QStringLiteral("valeur"), valeur);
        // A missing cost matters only if there is stock to value; the 1e-9 margin treats the
        // residue of decimal sums, such as 0.1 + 0.2 - 0.3, as zero.
        if (valeur.isValid())
            totaux.valeur += valeur.toDouble();
        else if (std::fabs(nombre(ligne.valeur(QStringLiteral("quantite")))) > 1e-9)
            ++totaux.nb_sans_prix;
        valorisees.append(ligne);
    }
    totaux.nb_articles = static_cast<int>(lignes.size());
    return resultat;
}

// Sums movements and purchases per article into three figures: entries and exits within the
// period, and the net effect after its end. What precedes the start is ignored, because
// inventaire_periode works backwards from the current stock. Articles without movements may be
// absent from the map.
std::map<qint64, TotauxPeriode> mouvements_de_periode(const QString& debut, const QString& fin,
                                                       std::optional<qint64> depot_id, bool depots_actifs_seuls)
{
    QVariantList parametres;
    QString sql = QStringLiteral("SELECT article_id, date_mouvement AS jour, type_mouvement, quantite, motif "
                                 "FROM mouvements WHERE COALESCE(supprime_le, '') = ''") +
                  _filtre_depot(QStringLiteral("depot_id"), depot_id, depots_actifs_seuls, parametres);
    // Un achat compte comme une entrée.
    parametres.append(cfg::MOUVEMENT_ENTREE);
    // The type's placeholder stands in the SELECT, before those of the second depot filter, so its
    // value is added between the two filter calls.
    sql += QStringLiteral(" UNION ALL SELECT article_id, date_achat, ?, quantite, '' FROM achats WHERE 1 = 1") +
           _filtre_depot(QStringLiteral("depot_id"), depot_id, depots_actifs_seuls, parametres);

    std::map<qint64, TotauxPeriode> totaux;
    for (const auto& l : base_donnees::connexion().lignes(sql, parametres)) {
        // Sur tous les dépôts, les deux moitiés d'un transfert s'annulent.
        if (!depot_id && commun::texte_valeur(l.valeur(QStringLiteral("motif"))) == MOTIF_TRANSFERT)
            continue;
        const double effet =
            _effet(l.valeur(QStringLiteral("type_mouvement")).toString(), nombre(l.valeur(QStringLiteral("quantite"))));
        // Only the first ten characters count, so a movement stamped 2026-03-31 14:20 still
        // belongs to a period ending on 2026-03-31.
        const QString jour = commun::texte_valeur(l.valeur(QStringLiteral("jour"))).left(10);
        TotauxPeriode& t = totaux[l.valeur(QStringLiteral("article_id")).toLongLong()];
        // The effect after the end keeps its sign, whereas entries and exits are stored as
        // positive amounts: an effect of -4 within the period adds 4 to the exits.
        if (!fin.isEmpty() && jour > fin)
            t.apres_fin += effet;
        else if (debut.isEmpty() || jour >= debut)
            (effet >= 0.0 ? t.entrees : t.sorties) += std::fabs(effet);
    }
    return totaux;
}

// Takes the current stock, removes what happened after the end, then undoes the period itself.
// With 50 in stock, a net +5 since the end, 20 in and 8 out, the closing stock is 45 and the
// opening stock 45 - 20 + 8 = 33. "quantite" is overwritten with the closing stock, so
// valoriser_inventaire can value the result as it stands.
QList<Enregistrement> inventaire_periode(const QString& debut, const QString& fin, std::optional<qint64> depot_id,
                                         bool actifs_seuls, const QString& recherche)
{
    const std::map<qint64, TotauxPeriode> totaux = mouvements_de_periode(debut, fin, depot_id, actifs_seuls);
    QList<Enregistrement> lignes;
    for (Enregistrement ligne : inventaire_valorise(depot_id, actifs_seuls, recherche)) {
        const auto trouve = totaux.find(ligne.valeur(QStringLiteral("article_id")).toLongLong());
        // An article without movements gets a default TotauxPeriode.
        const TotauxPeriode t = trouve == totaux.end() ? TotauxPeriode{} : trouve->second;
        // À rebours du stock stocké : ce qu'aucun mouvement n'explique est au début.
        const double stock_fin = nombre(ligne.valeur(QStringLiteral("quantite"))) - t.apres_fin;
        ligne.definir(QStringLiteral("quantite"), stock_fin);
        ligne.definir(QStringLiteral("stock_debut"), stock_fin - t.entrees + t.sorties);
        ligne.definir(QStringLiteral("entrees"), t.entrees);
        ligne.definir(QStringLiteral("sorties"), t.sorties);
        lignes.append(ligne);
    }
    return lignes;
}

// Movements of the loss type that are not marked as deleted, most recent first. Each is valued at
// the article's present prix_revient, so changing that cost also changes the value of past losses.
QList<Enregistrement> etat_pertes(const QString& date_debut, const QString& date_fin)
{
    QString sql = QStringLiteral(
        "SELECT m.id, m.date_mouvement, m.quantite, m.motif, m.notes, a.id AS article_id, a.nom AS article_nom, "
        "a.unite, a.prix_revient, d.nom AS depot_nom FROM mouvements m "
        "JOIN articles a ON a.id = m.article_id JOIN depots d ON d.id = m.depot_id "
        "WHERE m.type_mouvement = ? AND COALESCE(m.supprime_le, '') = ''");
    QVariantList parametres{cfg::MOUVEMENT_PERTE};
    if (!date_debut.isEmpty()) {
        sql += QStringLiteral(" AND m.date_mouvement >= ?");
        parametres.append(date_debut);
    }
    if (!date_fin.isEmpty()) {
        sql += QStringLiteral(" AND m.date_mouvement <= ?");
        parametres.append(date_fin);
    }
    sql += QStringLiteral(" ORDER BY m.date_mouvement DESC, m.id DESC");
    QList<Enregistrement> lignes = base_donnees::connexion().enregistrements(sql, parametres);
    for (Enregistrement& ligne : lignes)
        ligne.definir(QStringLiteral("valeur"), valeur_au_prix(ligne.valeur(QStringLiteral("quantite")),
                                                               ligne.valeur(QStringLiteral("prix_revient"))));
    return lignes;
}

// Expects the lines of etat_pertes, which carry "valeur". Lines without a value count in nb_lignes
// and nb_sans_prix but add nothing to the total.
TotauxPertes totaux_pertes(const QList<Enregistrement>& lignes)
{
    TotauxPertes totaux;
    totaux.nb_lignes = static_cast<int>(lignes.size());
    for (const Enregistrement& ligne : lignes) {
        const Valeur valeur = ligne.valeur(QStringLiteral("valeur"));
        if (commun::est_nul(valeur))
            ++totaux.nb_sans_prix;
        else
            totaux.valeur += valeur.toDouble();
    }
    return totaux;
}

// Keeps stock lines at or below their threshold, the largest shortfall first. A quantity of 2 for
// a threshold of 10 gives -8 and comes before 4 for 5, which gives -1; a quantity equal to its
// threshold gives 0 and is still listed.
QList<Enregistrement> lister_reapprovisionnement(bool actifs_seuls)
{
    struct Retenue {
        double cle;
        Enregistrement ligne;
    };
    QList<Retenue> retenues;
    for (const Enregistrement& ligne : lister_stock(std::nullopt, actifs_seuls, true)) {
        const double seuil = nombre(ligne.valeur(QStringLiteral("seuil_reappro")));
        const double quantite = nombre(ligne.valeur(QStringLiteral("quantite")));
        // Un seuil nul ou négatif : niveau non suivi ; un stock négatif se signale toujours.
        if (quantite < 0.0 || (seuil > 0.0 && quantite <= seuil))
            retenues.append({quantite - seuil, ligne});
    }
    // The stable sort leaves lines with the same shortfall in the order lister_stock gave them.
    std::stable_sort(retenues.begin(), retenues.end(),
                     [](const Retenue& a, const Retenue& b) { return a.cle < b.cle; });
    QList<Enregistrement> lignes;
    for (const Retenue& r : retenues)
        lignes.append(r.ligne);
    return lignes;
}

}  // namespace tavustock::depot

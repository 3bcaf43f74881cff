// Lignes d'achat aux fournisseurs : chaque ligne présente a porté sa quantité
// une fois au stock de son couple (article, dépôt), sans mouvement.
#include "tavustock/depot.h"
#include <algorithm>
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "tavustock/base_donnees.h"

namespace tavustock::depot {

using commun::sqlite::TransactionEcriture;

namespace {

// Keeps supplier purchases and the stock of each (article, depot) pair in step, and reads
// purchases back for lists and price statistics. Creating a purchase inserts the row and adds its
// quantity, deleting subtracts it, and editing subtracts the old quantity then adds the new one,
// so each change of a row is paired with _ajuster_stock calls on the same connection. An invoice
// of several lines is filtered and checked as a whole, then handed line by line to the
// single-purchase function. The read functions build their SQL piece by piece and touch no stock.
const QString TYPE_SUPPRESSION = QStringLiteral("achats");

// Written as a negated comparison so that NaN is refused along with zero and negative values;
// testing quantite <= 0.0 would let NaN through to the stock.
void exiger_quantite_positive(double quantite)
{
    if (!(quantite > 0.0))
        throw commun::ErreurValeur(QStringLiteral("La quantité doit être positive."));
}

// La ligne lue dans la transaction ouverte ; sinon le refus.
Enregistrement achat_existant(Connexion& conn, qint64 achat_id)
{
    // The whole row is fetched because callers need the old article, depot and quantity, and the
    // deletion needs the uid as well.
    const auto ligne = conn.premiere_ligne(QStringLiteral("SELECT * FROM achats WHERE id = ?"), {achat_id});
    if (!ligne)
        throw commun::ErreurValeur(QStringLiteral("Achat introuvable."));
    return ligne->enregistrement();
}

// Undoes the stock effect of a purchase from its stored row: a row of 12 sends -12 to the pair it
// names. The row must be the one read before the UPDATE or DELETE, because the new article, depot
// or quantity may differ from what was added.
void reprendre_quantite(Connexion& conn, const Enregistrement& achat)
{
    _ajuster_stock(conn, achat.valeur(QStringLiteral("article_id")).toLongLong(),
                   achat.valeur(QStringLiteral("depot_id")).toLongLong(),
                   -achat.valeur(QStringLiteral("quantite")).toDouble());
}

// Identifiant d'une ligne de facture : présent et non nul, sinon rien.
std::optional<qint64> id_donne(const Valeur& v)
{
    // Null and 0 end up the same: both give 0 here and then nullopt, while 7 gives 7.
    const qint64 id = commun::est_nul(v) ? 0 : v.toLongLong();
    return id != 0 ? std::optional<qint64>(id) : std::nullopt;
}

// One invoice line after conversion. depot_id stays optional so that a line without a depot
// survives the filter and can be refused with a message by verifier_lignes.
struct LigneFacture {
    qint64 article_id = 0;
    std::optional<qint64> depot_id;
    double quantite = 0.0;
    double prix = 0.0;
};

// Les lignes qui portent un article et une quantité positive, dans l'ordre ;
// les autres sont laissées sans message.
QList<LigneFacture> lignes_utiles(const QList<Enregistrement>& lignes)
{
    QList<LigneFacture> utiles;
    for (const Enregistrement& l : lignes) {
        const auto article = id_donne(l.valeur(QStringLiteral("article_id")));
        const double quantite = nombre(l.valeur(QStringLiteral("quantite")));
        // Both are needed: article 7 with quantity 0 is dropped, and so is quantity 3 without an
        // article. A missing depot or a negative price does not drop the line.
        if (!article || !(quantite > 0.0))
            continue;
        utiles.append({*article, id_donne(l.valeur(QStringLiteral("depot_id"))), quantite,
                       nombre(l.valeur(QStringLiteral("prix_unitaire")))});
    }
    return utiles;
}

// Runs over the whole list before the first write, so a refusal on the last line leaves no earlier
// purchase to take back. A price of 0 passes.
void verifier_lignes(const QList<LigneFacture>& lignes)
{
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        // i + 1 is the position, counted from 1, in the list received here, which lignes_utiles
        // has already filtered.
        const QString ligne = QStringLiteral("Ligne %1 : ").arg(i + 1);
        if (!lignes[i].depot_id)
            throw commun::ErreurValeur(ligne + QStringLiteral("choisissez le dépôt."));
        if (lignes[i].prix < 0.0)
            throw commun::ErreurValeur(ligne + QStringLiteral("le prix ne peut pas être négatif."));
    }
}

}  // namespace

qint64 creer_achat(qint64 fournisseur_id, qint64 article_id, qint64 depot_id, const QString& date_achat,
                   double quantite, double prix_unitaire, const QString& reference, const QString& notes)
{
    exiger_quantite_positive(quantite);
    // Read once so that cree_le and modifie_le are equal on a new row.
    const QString maintenant = _maintenant();
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const qint64 id =
        conn.executer(QStringLiteral("INSERT INTO achats (fournisseur_id, article_id, depot_id, date_achat, quantite, "
                                     "prix_unitaire, reference, notes, cree_le, modifie_le, uid, entreprise_id) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {fournisseur_id, article_id, depot_id, date_achat, quantite, prix_unitaire, reference, notes,
                       maintenant, maintenant, _nouvel_uid(), entreprise_id()})
            .dernier_id();
    // Same article, depot and quantity as the inserted row: reprendre_quantite later reads them
    // from that row to subtract exactly what is added here.
    _ajuster_stock(conn, article_id, depot_id, quantite);
    _journaliser(QStringLiteral("Création"), QStringLiteral("achat"), id,
                 QStringLiteral("Achat ") + commun::nombres::texte_general(quantite) + QStringLiteral(" à ") +
                     commun::nombres::texte_general(prix_unitaire));
    return id;
}

QList<qint64> creer_achats(std::optional<qint64> fournisseur_id, const QString& date_achat,
                           const QList<Enregistrement>& lignes, const QString& reference, const QString& notes)
{
    const QList<LigneFacture> utiles = lignes_utiles(lignes);
    // 0 counts as no choice, like an empty optional. The supplier is asked for first, then at
    // least one usable line, then each line's depot and price.
    if (!fournisseur_id || *fournisseur_id == 0)
        throw commun::ErreurValeur(QStringLiteral("Choisissez le fournisseur."));
    if (utiles.isEmpty())
        throw commun::ErreurValeur(QStringLiteral("Ajoutez au moins un article avec une quantité."));
    verifier_lignes(utiles);

    // Une transaction par ligne : sur un échec, les lignes déjà validées sont
    // retirées (stock rendu, marque écrite) avant que l'échec ne remonte.
    QList<qint64> ids;
    try {
        for (const LigneFacture& l : utiles)
            ids.append(creer_achat(*fournisseur_id, l.article_id, *l.depot_id, date_achat, l.quantite, l.prix,
                                   reference, notes));
    } catch (...) {
        // ids holds the lines whose creer_achat returned: if the third of five throws, the first
        // two are in it and the third is not.
        for (const qint64 id : ids)
            supprimer_achat(id);  // un retrait qui échoue arrête là et remonte
        throw;
    }
    return ids;
}

void modifier_achat(qint64 achat_id, qint64 fournisseur_id, qint64 article_id, qint64 depot_id,
                    const QString& date_achat, double quantite, double prix_unitaire, const QString& reference,
                    const QString& notes)
{
    exiger_quantite_positive(quantite);
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // Has to come before the UPDATE, which overwrites the old article, depot and quantity. Going
    // from 10 in depot 1 to 4 in depot 2 sends -10 to depot 1 here and +4 to depot 2 below; with
    // the pair unchanged, the two calls add up to -6. An unknown id throws here, before the row or
    // the stock is touched.
    reprendre_quantite(conn, achat_existant(conn, achat_id));
    conn.executer(QStringLiteral("UPDATE achats SET fournisseur_id = ?, article_id = ?, depot_id = ?, date_achat = ?, "
                                 "quantite = ?, prix_unitaire = ?, reference = ?, notes = ?, modifie_le = ? "
                                 "WHERE id = ?"),
                  {fournisseur_id, article_id, depot_id, date_achat, quantite, prix_unitaire, reference, notes,
                   _maintenant(), achat_id});
    _ajuster_stock(conn, article_id, depot_id, quantite);
}

void supprimer_achat(qint64 achat_id)
{
    Connexion& conn = base_donnees::connexion();
    TransactionEcriture transaction(conn);
    // Read before the DELETE, since the quantity to subtract and the uid for the deletion mark
    // both come from this row.
    const Enregistrement achat = achat_existant(conn, achat_id);
    reprendre_quantite(conn, achat);
    noter_suppression(TYPE_SUPPRESSION, commun::texte_valeur(achat.valeur(QStringLiteral("uid"))), QString(), &conn);
    conn.executer(QStringLiteral("DELETE FROM achats WHERE id = ?"), {achat_id});
}

QList<Enregistrement> lister_achats(const QString& date_debut, const QString& date_fin,
                                    std::optional<qint64> fournisseur_id, std::optional<qint64> article_id)
{
    // Plain joins: a purchase whose supplier, article or depot row is missing is not listed. WHERE
    // 1 = 1 lets each filter below start with AND, whichever ones are used.
    QString sql = QStringLiteral("SELECT h.*, f.nom AS fournisseur_nom, a.nom AS article_nom, d.nom AS depot_nom, "
                                 "h.quantite * h.prix_unitaire AS montant FROM achats h "
                                 "JOIN fournisseurs f ON f.id = h.fournisseur_id "
                                 "JOIN articles a ON a.id = h.article_id "
                                 "JOIN depots d ON d.id = h.depot_id WHERE 1 = 1");
    // Values must be appended in the order in which their question marks join the text.
    QVariantList parametres;
    if (!date_debut.isEmpty()) {
        sql += QStringLiteral(" AND h.date_achat >= ?");
        parametres.append(date_debut);
    }
    if (!date_fin.isEmpty()) {
        sql += QStringLiteral(" AND h.date_achat <= ?");
        parametres.append(date_fin);
    }
    // 0 means no filter, the same as an empty optional, so the dereference is reached only with a
    // real id.
    if (fournisseur_id.value_or(0) != 0) {
        sql += QStringLiteral(" AND h.fournisseur_id = ?");
        parametres.append(*fournisseur_id);
    }
    if (article_id.value_or(0) != 0) {
        sql += QStringLiteral(" AND h.article_id = ?");
        parametres.append(*article_id);
    }
    sql += QStringLiteral(" ORDER BY h.date_achat DESC, h.id DESC");
    return base_donnees::connexion().enregistrements(sql, parametres);
}

// ORDER BY id fixes the answer if several rows carry the same uid: the lowest id is returned.
std::optional<Enregistrement> achat_par_uid(const QString& uid)
{
    return _premiere_ligne(QStringLiteral("SELECT * FROM achats WHERE uid = ? ORDER BY id LIMIT 1"), {uid});
}

// Provisoire : la lecture du grand livre des fournisseurs, reprise telle quelle.
PrixAchatArticle prix_achat_article(qint64 article_id, const QString& debut, const QString& fin)
{
    QString sql = QStringLiteral("SELECT h.date_achat, h.quantite, h.prix_unitaire, f.nom AS fournisseur_nom, "
                                 "h.reference FROM achats h JOIN fournisseurs f ON f.id = h.fournisseur_id "
                                 "WHERE h.article_id = ?");
    QVariantList parametres{article_id};
    if (!debut.isEmpty()) {
        sql += QStringLiteral(" AND h.date_achat >= ?");
        parametres.append(debut);
    }
    if (!fin.isEmpty()) {
        sql += QStringLiteral(" AND h.date_achat <= ?");
        parametres.append(fin);
    }
    // Oldest first, with id settling equal dates: premier and dernier below depend on this order.
    sql += QStringLiteral(" ORDER BY h.date_achat, h.id");

    PrixAchatArticle resultat;
    resultat.achats = base_donnees::connexion().enregistrements(sql, parametres);
    // Worked case: 10 at 2.00, 5 at 0, then 30 at 3.00. quantite_achetee is 45, but quantite_prix
    // is 40 and valeur 110, so the weighted mean is 2.75; the simple mean is (2 + 3) / 2 = 2.5.
    double quantite_prix = 0.0, valeur = 0.0, somme_prix = 0.0;
    int nb_prix = 0;
    for (const Enregistrement& l : resultat.achats) {
        const double quantite = l.valeur(QStringLiteral("quantite")).toDouble();
        const double prix = l.valeur(QStringLiteral("prix_unitaire")).toDouble();
        resultat.quantite_achetee += quantite;
        // Une ligne sans prix (don, prix oublié) ne compte que dans la quantité.
        if (!(prix > 0.0))
            continue;
        quantite_prix += quantite;
        valeur += quantite * prix;
        somme_prix += prix;
        ++nb_prix;
        if (!resultat.premier)
            resultat.premier = prix;
        resultat.dernier = prix;
        // value_or(prix) makes the first priced line its own minimum, and likewise its own maximum
        // below.
        resultat.minimum = std::min(resultat.minimum.value_or(prix), prix);
        resultat.maximum = std::max(resultat.maximum.value_or(prix), prix);
    }
    // Avoids a division by zero: without a priced line, both means are left unassigned, like the
    // first, last, lowest and highest prices.
    if (quantite_prix > 0.0)
        resultat.moyenne_ponderee = commun::nombres::arrondir(valeur / quantite_prix, 4);
    if (nb_prix > 0)
        resultat.moyenne_simple = commun::nombres::arrondir(somme_prix / nb_prix, 4);
    return resultat;
}

}  // namespace tavustock::depot

// Retrait d'un article partout et archivage de sa fiche de stock : la liste,
// les activités et les tarifs du client se vident, la fiche est archivée ;
// l'historique (opérations, mouvements, achats, quantités) reste.
#include "articles_communs.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/tarifs.h"
#include "tavustock/depot.h"

namespace articles_communs {

namespace stock_depot = tavustock::depot;
using commun::sqlite::Ligne;
using commun::sqlite::TransactionEcriture;

namespace {

// A null or non-numeric flag converts to 0, so such a fiche counts as archived.
bool est_active(const Enregistrement& fiche) { return fiche.valeur(QStringLiteral("actif")).toLongLong() != 0; }

// Retire de la liste toutes les valeurs de la clé de `nom`, dans la
// transaction ouverte de `conn`.
void retirer_de_la_liste(Connexion& conn, const QString& nom)
{
    // _cle exists only in C++, so SQL cannot compare keys: every value of the category is read,
    // and each match is then deleted by its exact stored text. Two spellings with the same key are
    // both removed.
    const QString cle = _cle(nom);
    const QList<Ligne> valeurs =
        conn.lignes(QStringLiteral("SELECT valeur FROM listes WHERE categorie = ?"), {app::config::CATEGORIE_ARTICLE});
    for (const Ligne& l : valeurs)
        if (_cle(l.valeur(0).toString()) == cle)
            conn.executer(QStringLiteral("DELETE FROM listes WHERE categorie = ? AND valeur = ?"),
                          {app::config::CATEGORIE_ARTICLE, l.valeur(0)});
}

}  // namespace

namespace interne {

// Writes the new state and its journal line in one transaction on the stock connection. `actif` is
// the state to reach, not the current one: true reactivates, false archives. The id is not checked
// here; callers pass the id of a fiche they have just read.
void _archiver_fiche(const DepotStock& stock, qint64 article_id, bool actif)
{
    Connexion& conn = stock.connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE articles SET actif = ?, modifie_le = ? WHERE id = ?"),
                  {actif ? 1 : 0, stock_depot::_maintenant(), article_id});
    stock_depot::_journaliser(QStringLiteral("Modification"), QStringLiteral("article"), article_id,
                              actif ? QStringLiteral("Réactivé") : QStringLiteral("Archivé"));
    transaction.valider();
}

}  // namespace interne

ApercuRetrait apercu_retrait(const QString& nom)
{
    ApercuRetrait a;
    a.nom = nom;
    // Comptés sur le nom nettoyé, comme le retrait les touchera.
    const QString propre = app::depot::normaliser_nom(nom);
    Connexion& conn = app::base_donnees::connexion();
    a.prix_base = app::tarifs::obtenir_prix_base(nom);
    a.prix_speciaux =
        conn.valeur(QStringLiteral("SELECT COUNT(*) FROM tarifs_clients WHERE TRIM(article) = ? COLLATE NOCASE"), {propre})
            .toLongLong();
    // Informative only: the removal leaves these rows alone.
    a.operations =
        conn.valeur(QStringLiteral("SELECT COUNT(*) FROM operations WHERE TRIM(article) = ? COLLATE NOCASE"), {propre})
            .toLongLong();
    // Only an active fiche has its stock read, because the removal would not touch an archived
    // one. Otherwise a.stock keeps its default.
    if (interne::_stock())
        if (const auto fiche = stock_depot::article_par_nom(nom); fiche && est_active(*fiche))
            a.stock = stock_depot::stock_total_article(fiche->valeur(QStringLiteral("id")).toLongLong());
    return a;
}

void retirer_article_partout(const QString& nom)
{
    const QString propre = app::depot::normaliser_nom(nom);
    // Without this stop, an empty name would match every row whose article is blank once trimmed.
    if (propre.isEmpty())
        return;
    Connexion& conn = app::base_donnees::connexion();
    // One timestamp for the whole removal: the emptied price and the deletion marks carry the same
    // date.
    const QString maintenant = app::depot::_maintenant();
    {
        // The inner block ends the client transaction before the stock is touched. The stock has
        // its own connection, so an error further down leaves the client part committed.
        TransactionEcriture transaction(conn);
        retirer_de_la_liste(conn, propre);
        conn.executer(QStringLiteral("DELETE FROM correspondance_articles WHERE TRIM(article) = ? COLLATE NOCASE"),
                      {propre});
        // La ligne reste sans prix, datée : le retrait voyage.
        conn.executer(
            QStringLiteral("UPDATE tarifs_articles SET prix_base = NULL, modifie_le = ? WHERE TRIM(article) = ? COLLATE NOCASE"),
            {maintenant, propre});
        // Read before anything is deleted: the deletion mark needs the client's uid and the
        // article as that row spells it, which may differ from `propre` in case or outer spaces.
        const QList<Ligne> speciaux = conn.lignes(
            QStringLiteral("SELECT tc.client_id, tc.article, c.uid FROM tarifs_clients tc "
                           "JOIN clients c ON c.id = tc.client_id WHERE TRIM(tc.article) = ? COLLATE NOCASE"),
            {propre});
        for (const Ligne& l : speciaux) {
            const QString uid = l.valeur(2).toString();
            // The mark's key is built from the uid, so a client without one gets no mark; the
            // special price is deleted all the same.
            if (!uid.isEmpty())
                app::depot::noter_suppression(QStringLiteral("tarifs_clients"),
                                              app::tarifs::cle_tarif_client(uid, l.valeur(1).toString()), maintenant,
                                              &conn);
            conn.executer(QStringLiteral("DELETE FROM tarifs_clients WHERE client_id = ? AND article = ?"),
                          {l.valeur(0), l.valeur(1)});
        }
        app::depot::_journaliser(QStringLiteral("Suppression"), QStringLiteral("article"), std::nullopt, std::nullopt,
                                 QStringLiteral(""),
                                 QStringLiteral("Article « ") + propre +
                                     QStringLiteral(" » retiré de la liste, des tarifs et du stock"));
        transaction.valider();
    }

    const auto stock = interne::_stock();
    if (!stock)
        return;
    // A fiche already archived is skipped, so it gets neither a new modification date nor a second
    // journal line.
    if (const auto fiche = stock_depot::article_par_nom(propre); fiche && est_active(*fiche))
        interne::_archiver_fiche(*stock, fiche->valeur(QStringLiteral("id")).toLongLong(), false);
}

bool archiver_ou_reactiver_fiche(qint64 article_id)
{
    const auto stock = interne::_stock();
    if (!stock)
        throw ErreurArticle(QStringLiteral("TavuStock n'est pas disponible sur ce poste."));
    const auto fiche = stock_depot::obtenir_article(article_id);
    if (!fiche)
        throw ErreurArticle(QStringLiteral("Cet article n'existe plus dans TavuStock."));
    // The state is flipped: a fiche at 0 gives true and is reactivated, a fiche at 1 gives false
    // and is archived. This new state is also what the method returns.
    const bool actif = !est_active(*fiche);
    interne::_archiver_fiche(*stock, article_id, actif);

    const QString nom = app::depot::normaliser_nom(fiche->valeur(QStringLiteral("nom")));
    if (actif) {
        app::depot::ajouter_valeur_liste(app::config::CATEGORIE_ARTICLE, nom);
        return true;
    }
    // Unlike retirer_article_partout, archiving by this route only takes the name off the list;
    // prices and activity stay. The transaction is opened here because retirer_de_la_liste expects
    // one.
    Connexion& conn = app::base_donnees::connexion();
    TransactionEcriture transaction(conn);
    retirer_de_la_liste(conn, nom);
    transaction.valider();
    return false;
}

}  // namespace articles_communs

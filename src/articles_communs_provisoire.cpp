// Provisoire : versions réduites du renommage et du retrait des articles.
#include "articles_communs_provisoire.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot.h"
#include "tavustock/depot.h"

namespace articles_communs {

using commun::sqlite::PorteeTransaction;
using commun::sqlite::TransactionEcriture;

namespace {

// Provisoire : retire de la liste toute valeur de la clé du nom.
void retirer_de_la_liste(Connexion& conn, const QString& nom)
{
    // The comparison is made here on _cle, and each DELETE uses the spelling stored in the list,
    // so that variants of the same key leave together. The callers in this file open the
    // transaction.
    const QString cle = _cle(nom);
    for (const QString& valeur : app::depot::valeurs_liste(app::config::CATEGORIE_ARTICLE))
        if (_cle(valeur) == cle)
            conn.executer(QStringLiteral("DELETE FROM listes WHERE categorie = ? AND valeur = ?"),
                          {app::config::CATEGORIE_ARTICLE, valeur});
}

}  // namespace

namespace interne {

// Provisoire :
void _archiver_fiche(const DepotStock& stock, qint64 article_id, bool actif)
{
    Connexion& conn = stock.connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("UPDATE articles SET actif = ?, modifie_le = ? WHERE id = ?"),
                  {actif ? 1 : 0, tavustock::depot::_maintenant(), article_id});
    tavustock::depot::_journaliser(QStringLiteral("Modification"), QStringLiteral("article"), article_id,
                                   actif ? QStringLiteral("Réactivé") : QStringLiteral("Archivé"));
}

}  // namespace interne

// Provisoire :
ApercuRenommage renommer_ou_fusionner(const QString& ancien, const QString& nouveau)
{
    ApercuRenommage apercu;
    apercu.ancien = app::depot::normaliser_nom(ancien);
    apercu.nouveau = app::depot::normaliser_nom(nouveau);
    if (apercu.ancien.isEmpty() || apercu.nouveau.isEmpty())
        throw ErreurArticle(QStringLiteral("Le nom de l'article ne peut pas être vide."));
    const QString cle_nouveau = _cle(apercu.nouveau);
    // A new name with the same key as the old one is the same article written differently, so it
    // does not count as a merge.
    if (cle_nouveau != _cle(apercu.ancien))
        for (const QString& nom : lister_noms())
            if (_cle(nom) == cle_nouveau)
                apercu.fusion = true;

    // The stock side comes before the client transaction opens: if modifier_article throws, the
    // client tables have not been touched.
    if (const auto stock = interne::_stock()) {
        const auto vieille = tavustock::depot::article_par_nom(apercu.ancien);
        const auto autre = tavustock::depot::article_par_nom(apercu.nouveau);
        // The fiche takes the new name when no fiche bears it, or when both lookups find the same
        // one. If a different fiche already has the new name, both stay as they are.
        if (vieille && (!autre || autre->valeur("id") == vieille->valeur("id"))) {
            Enregistrement donnees = *vieille;
            donnees.definir(QStringLiteral("nom"), apercu.nouveau);
            tavustock::depot::modifier_article(vieille->valeur("id").toLongLong(), donnees);
        }
    }

    Connexion& conn = app::base_donnees::connexion();
    PorteeTransaction transaction(conn);
    // The removal must come before the insertion below. When both names share a key, as with a
    // mere respelling, removing afterwards would also take out the new value.
    retirer_de_la_liste(conn, apercu.ancien);
    // A table name cannot be a bound parameter, hence the text substitution from this fixed list.
    // With OR IGNORE, SQLite leaves a row unchanged if its new name would break a uniqueness
    // constraint, and carries on with the others.
    for (const char* table : {"operations", "correspondance_articles", "tarifs_articles", "tarifs_clients"})
        conn.executer(QStringLiteral("UPDATE OR IGNORE %1 SET article = ? WHERE TRIM(article) = ? COLLATE NOCASE")
                          .arg(QString::fromLatin1(table)),
                      {apercu.nouveau, apercu.ancien});
    conn.executer(QStringLiteral("INSERT OR IGNORE INTO listes (categorie, valeur) VALUES (?, ?)"),
                  {app::config::CATEGORIE_ARTICLE, apercu.nouveau});
    transaction.valider();
    return apercu;
}

// Provisoire :
void retirer_article_partout(const QString& nom)
{
    // An empty name ends the call quietly here, whereas renommer_ou_fusionner throws for it.
    const QString propre = app::depot::normaliser_nom(nom);
    if (propre.isEmpty())
        return;
    Connexion& conn = app::base_donnees::connexion();
    {
        // The inner block ends the client transaction before the stock side begins.
        PorteeTransaction transaction(conn);
        retirer_de_la_liste(conn, propre);
        conn.executer(QStringLiteral("DELETE FROM correspondance_articles WHERE TRIM(article) = ? COLLATE NOCASE"),
                      {propre});
        // The price row stays, dated and without a price. In harmoniser, a row with a null
        // prix_base does not count as a use of the article. Past operations are not touched by
        // this method.
        conn.executer(
            QStringLiteral("UPDATE tarifs_articles SET prix_base = NULL, modifie_le = ? WHERE TRIM(article) = ? "
                           "COLLATE NOCASE"),
            {app::depot::_maintenant(), propre});
        conn.executer(QStringLiteral("DELETE FROM tarifs_clients WHERE TRIM(article) = ? COLLATE NOCASE"), {propre});
        transaction.valider();
    }
    // An already archived fiche is skipped, which avoids a second archiving entry in the journal
    // for the same state.
    if (const auto stock = interne::_stock())
        if (const auto fiche = tavustock::depot::article_par_nom(propre);
            fiche && fiche->valeur("actif").toLongLong() != 0)
            interne::_archiver_fiche(*stock, fiche->valeur("id").toLongLong(), false);
}

// Provisoire :
bool archiver_ou_reactiver_fiche(qint64 article_id)
{
    const auto stock = interne::_stock();
    const auto fiche = tavustock::depot::obtenir_article(article_id);
    if (!stock || !fiche)
        throw ErreurArticle(QStringLiteral("Article introuvable."));
    // The target state is the opposite of the current one: a fiche with actif at 0 gives true and
    // is to be reactivated, any other value gives false.
    const bool actif = fiche->valeur("actif").toLongLong() == 0;
    interne::_archiver_fiche(*stock, article_id, actif);
    const QString nom = app::depot::normaliser_nom(fiche->valeur("nom"));
    // The list has to follow the fiche, because harmoniser takes the names of archived fiches out
    // of it and adds those of active ones.
    if (actif) {
        app::depot::ajouter_valeur_liste(app::config::CATEGORIE_ARTICLE, nom);
    } else {
        Connexion& conn = app::base_donnees::connexion();
        PorteeTransaction transaction(conn);
        retirer_de_la_liste(conn, nom);
        transaction.valider();
    }
    return actif;
}

}  // namespace articles_communs

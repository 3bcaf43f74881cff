// Création d'un article dans les deux applications : la liste du client, son
// activité et son prix de base, puis sa fiche de stock et sa quantité de
// départ dans chaque source choisie.
#include "articles_communs.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/tarifs.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <cmath>

namespace articles_communs {

namespace stock_depot = tavustock::depot;

namespace {

const QString NOTE_DEPART = QStringLiteral("Stock de départ (article créé depuis TavuClient)");
const QString NOTE_AJOUT = QStringLiteral("Stock ajouté à la création de l'article (TavuClient)");

// Sources nettoyées, dans l'ordre reçu : un nom vide est écarté, deux noms
// identiques n'en font qu'un (à la place du premier, quantité du dernier).
Enregistrement sources_nettoyees(const Enregistrement& sources)
{
    Enregistrement propres;
    for (const auto& [nom, quantite] : sources) {
        const QString source = app::depot::normaliser_nom(nom);
        if (source.isEmpty())
            continue;
        propres.definir(source, commun::est_faux(quantite) ? commun::Valeur(0.0) : quantite);
    }
    return propres;
}

// Fiche de même clé (réactivée si elle était archivée), ou fiche créée.
qint64 fiche_pour(const DepotStock& stock, const QString& nom, const QString& unite, ResultatCreation& resultat)
{
    const auto existante = stock_depot::article_par_nom(nom);
    if (!existante)
        return stock.creer_article({{QStringLiteral("nom"), nom}, {QStringLiteral("unite"), interne::_unite_creation(unite)}});
    const qint64 id = existante->valeur(QStringLiteral("id")).toLongLong();
    resultat.deja_en_stock = true;
    if (existante->valeur(QStringLiteral("actif")).toLongLong() == 0)
        interne::_archiver_fiche(stock, id, true);
    return id;
}

// La source de ce nom (réactivée si elle était archivée), ou une source créée.
qint64 source_pour(const QString& nom)
{
    const auto existante = stock_depot::depot_par_nom(nom);
    if (!existante)
        return stock_depot::creer_depot(nom);
    const qint64 id = existante->valeur(QStringLiteral("id")).toLongLong();
    if (existante->valeur(QStringLiteral("actif")).toLongLong() == 0)
        stock_depot::archiver_depot(id, true);
    return id;
}

}  // namespace

namespace interne {

QString _unite_creation(const QString& unite)
{
    if (unite == tavustock::config::UNITE_METRE || unite == tavustock::config::UNITE_QUANTITE)
        return unite;
    return app::depot::unite_travail() == app::config::UNITE_METRE ? tavustock::config::UNITE_METRE
                                                                    : tavustock::config::UNITE_QUANTITE;
}

}  // namespace interne

ResultatCreation creer_article_partout(const QString& nom, const QString& activite, const QString& unite,
                                       const Enregistrement& sources, const commun::Valeur& prix_base,
                                       const QString& date_iso)
{
    const QString propre = app::depot::normaliser_nom(nom);
    if (propre.isEmpty())
        throw ErreurArticle(QStringLiteral("Indiquez le nom de l'article."));
    const Enregistrement choisies = sources_nettoyees(sources);

    app::depot::ajouter_valeur_liste(app::config::CATEGORIE_ARTICLE, propre);
    if (!activite.isEmpty())
        app::depot::definir_correspondance_article(propre, activite);
    if (!commun::est_faux(prix_base))
        app::tarifs::definir_prix_base(propre, prix_base);

    ResultatCreation resultat;
    resultat.nom = propre;
    if (choisies.vide())
        return resultat;
    const auto stock = stock_disponible(true);
    if (!stock)
        return resultat;

    const qint64 article_id = fiche_pour(*stock, propre, unite, resultat);
    resultat.article_stock_id = article_id;
    for (const auto& [source, valeur] : choisies) {
        const qint64 depot_id = source_pour(source);
        // Une quantité négative compte comme la même positive.
        const double quantite = std::abs(stock_depot::nombre(valeur));
        const bool deja_stocke = stock->connexion()
                                     .premiere_ligne(QStringLiteral("SELECT 1 FROM stock WHERE article_id = ? AND depot_id = ?"),
                                                     {article_id, depot_id})
                                     .has_value();
        if (!deja_stocke)
            stock_depot::enregistrer_inventaire(article_id, depot_id, quantite, date_iso, NOTE_DEPART);
        else if (quantite > 0.0)
            stock_depot::creer_mouvement(article_id, depot_id, QStringLiteral("Entrée"), quantite, date_iso, NOTE_AJOUT);
        resultat.sources.definir(source, quantite);
    }
    return resultat;
}

}  // namespace articles_communs

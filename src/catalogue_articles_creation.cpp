// Création d'un article depuis la page Articles.
#include "catalogue_articles.h"

#include "app/depot_clients.h"

namespace catalogue_articles {

articles_communs::ResultatCreation creer(const QString& nom, const QString& categorie, const QString& unite,
                                         const Enregistrement& sources_quantites, const commun::Valeur& prix_base)
{
    const QString propre = app::depot::normaliser_nom(nom);
    if (propre.isEmpty())
        throw articles_communs::ErreurArticle(QStringLiteral("Indiquez le nom de l'article."));
    // Une fiche archivée de même clé laisse créer : elle sera réactivée avec une source.
    if (const auto existante = fiche(propre); existante && existante->actif)
        throw articles_communs::ErreurArticle(QStringLiteral("« ") + propre + QStringLiteral(" » existe déjà."));

    auto resultat = articles_communs::creer_article_partout(propre, categorie, unite, sources_quantites, prix_base);
    // Sans source, l'article a quand même sa fiche quand le stock sert ici.
    const auto stock = interne::_stock();
    if (stock && !interne::_fiche_stock(stock, propre))
        resultat.article_stock_id = stock->creer_article(
            {{QStringLiteral("nom"), propre},
             {QStringLiteral("unite"), articles_communs::interne::_unite_creation(unite)}});
    return resultat;
}

}  // namespace catalogue_articles

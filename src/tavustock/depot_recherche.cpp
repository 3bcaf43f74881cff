// Article désigné par ce que l'utilisateur a tapé ou scanné : un code gagne sur un nom.
#include "tavustock/depot.h"

#include "commun/texte.h"

namespace tavustock::depot {

std::optional<Enregistrement> trouver_article(const QString& texte)
{
    const QString propre = commun::texte::nettoyer(texte);
    if (propre.isEmpty())
        return std::nullopt;
    if (auto article = article_par_code_barres(propre))
        return article;
    return article_par_nom(propre);
}

}  // namespace tavustock::depot

// Codes-barres des articles : forme stockée, recherche par code et contrôle
// qu'un code n'est porté que par un article.
#include "tavustock/depot.h"
#include "tavustock/depot_interne.h"

#include "commun/erreurs.h"
#include "commun/texte.h"

namespace tavustock::depot {

QString normaliser_code_barres(const Valeur& code)
{
    QString propre;
    for (QChar c : commun::texte_valeur(code))
        if (!commun::texte::est_blanc(c))
            propre.append(c);
    return propre;
}

std::optional<Enregistrement> article_par_code_barres(const Valeur& code)
{
    const QString propre = normaliser_code_barres(code);
    if (propre.isEmpty())
        return std::nullopt;
    // Rien n'empêche deux articles reçus de partager un code : ordre fixe.
    return _premiere_ligne(QStringLiteral("SELECT * FROM articles WHERE code_barres = ? AND code_barres <> '' "
                                          "ORDER BY actif DESC, id LIMIT 1"),
                           {propre});
}

void _verifier_code_libre(const QString& code, std::optional<qint64> article_id)
{
    if (code.isEmpty())
        return;
    const auto porteur = article_par_code_barres(code);
    if (porteur && (!article_id || porteur->valeur(QStringLiteral("id")).toLongLong() != *article_id))
        throw commun::ErreurValeur(QStringLiteral("Ce code-barres est déjà utilisé par l'article « ") +
                                   porteur->valeur(QStringLiteral("nom")).toString() + QStringLiteral(" »."));
}

}  // namespace tavustock::depot

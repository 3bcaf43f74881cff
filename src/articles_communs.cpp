#include "articles_communs.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot.h"
#include "commun/texte.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace articles_communs {

namespace texte = commun::texte;

void autoriser_creation_fiches(bool valeur) { _creation_fiches_autorisee = valeur; }

QString _cle(const QString& nom)
{
    return texte::replier_casse(app::depot::normaliser_nom(nom));
}

QStringList catalogue()
{
    auto curseur = app::base_donnees::connexion().executer(
        QStringLiteral("SELECT valeur FROM listes WHERE categorie = ? ORDER BY id"), {app::config::CATEGORIE_ARTICLE});
    // (forme repliée, nom stocké) : le premier nom de chaque clé.
    QList<std::pair<QString, QString>> retenus;
    QSet<QString> cles;
    while (const auto ligne = curseur.suivante()) {
        const QString nom = ligne->valeur(0).toString();
        const QString cle = _cle(nom);
        if (cle.isEmpty() || cles.contains(cle))
            continue;
        cles.insert(cle);
        retenus.append({texte::replier_casse(nom), nom});
    }
    std::stable_sort(retenus.begin(), retenus.end(), [](const auto& a, const auto& b) {
        return texte::comparer_points_de_code(a.first, b.first) < 0;
    });
    QStringList noms;
    noms.reserve(retenus.size());
    for (const auto& [replie, nom] : retenus)
        noms.append(nom);
    return noms;
}

// Provisoire : aucune harmonisation tant que le catalogue commun n'existe pas.
ResultatHarmonisation harmoniser(bool creer_fiches_stock)
{
    Q_UNUSED(creer_fiches_stock);
    return {};
}

}  // namespace articles_communs

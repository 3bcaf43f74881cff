// Listes de la page Tarifs : les articles de la liste d'articles avec leur
// prix de base, et les mêmes lignes avec les prix spéciaux d'un client.
#include "app/tarifs.h"
#include "app/tarifs_interne.h"

#include "app/base_donnees.h"
#include "app/liaison_stock.h"
#include "articles_communs.h"
#include "commun/texte.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace app::tarifs {

namespace {

namespace texte = commun::texte;

// Lignes dont le nom replié contient la recherche repliée, sans blancs aux
// bouts ; toutes pour une recherche vide.
QList<LigneArticle> filtrer(QList<LigneArticle> lignes, const QString& recherche)
{
    const QString cherche = texte::replier_casse(texte::nettoyer(recherche));
    if (cherche.isEmpty())
        return lignes;
    lignes.removeIf([&](const LigneArticle& l) { return !texte::replier_casse(l.article).contains(cherche); });
    return lignes;
}

// Construction par la liste d'articles harmonisée ; ses erreurs remontent.
QList<LigneArticle> lignes_du_catalogue()
{
    articles_communs::harmoniser(false);

    // Clé -> prix : une ligne avec prix l'emporte sur une ligne sans prix de
    // même clé, quel que soit leur ordre.
    QHash<QString, std::optional<double>> prix_par_cle;
    auto curseur = base_donnees::connexion().executer(QStringLiteral("SELECT article, prix_base FROM tarifs_articles"));
    while (const auto ligne = curseur.suivante()) {
        const QString cle = articles_communs::_cle(ligne->valeur(0).toString());
        const std::optional<double> prix = interne::_reel_ou_rien(ligne->valeur(1));
        if (prix || !prix_par_cle.contains(cle))
            prix_par_cle.insert(cle, prix);
    }

    QList<LigneArticle> lignes;
    for (const QString& nom : articles_communs::catalogue())
        lignes.append({nom, prix_par_cle.value(articles_communs::_cle(nom), std::nullopt)});
    return lignes;
}

// Noms distincts d'une colonne `article`, sans leurs blancs aux bouts, les
// vides écartés.
QStringList noms_de(const QString& table)
{
    QStringList noms;
    auto curseur = base_donnees::connexion().executer(
        QStringLiteral("SELECT DISTINCT article FROM %1 WHERE article IS NOT NULL").arg(table));
    while (const auto ligne = curseur.suivante()) {
        const QString nom = texte::nettoyer(ligne->valeur(0).toString());
        if (!nom.isEmpty())
            noms.append(nom);
    }
    return noms;
}

}  // namespace

QList<LigneArticle> _lister_articles_avant_1_18_2(const QString& recherche)
{
    // Clé repliée -> ligne, dans l'ordre d'arrivée des clés.
    QList<LigneArticle> lignes;
    QHash<QString, qsizetype> position;
    auto poser = [&](const LigneArticle& ligne, bool remplacer) {
        const QString cle = texte::replier_casse(ligne.article);
        const auto trouve = position.constFind(cle);
        if (trouve == position.constEnd()) {
            position.insert(cle, lignes.size());
            lignes.append(ligne);
        } else if (remplacer) {
            lignes[*trouve] = ligne;
        }
    };

    auto curseur = base_donnees::connexion().executer(QStringLiteral("SELECT article, prix_base FROM tarifs_articles"));
    while (const auto ligne = curseur.suivante())
        poser({ligne->valeur(0).toString(), interne::_reel_ou_rien(ligne->valeur(1))}, true);
    for (const QString& table : {QStringLiteral("operations"), QStringLiteral("tarifs_clients"),
                                 QStringLiteral("correspondance_articles")})
        for (const QString& nom : noms_de(table))
            poser({nom, std::nullopt}, false);
    try {
        for (const QString& nom : liaison_stock::articles())
            poser({nom, std::nullopt}, false);
    } catch (const std::exception&) {
        // Stock absent ou en échec : la liste du client seule.
    }

    std::stable_sort(lignes.begin(), lignes.end(), [](const LigneArticle& a, const LigneArticle& b) {
        return texte::comparer_points_de_code(texte::replier_casse(a.article), texte::replier_casse(b.article)) < 0;
    });
    return filtrer(std::move(lignes), recherche);
}

QList<LigneArticle> lister_articles(const QString& recherche)
{
    QList<LigneArticle> lignes;
    try {
        lignes = lignes_du_catalogue();
    } catch (const std::exception&) {
        // Sans bruit : l'ancienne liste sert à la place.
        lignes = _lister_articles_avant_1_18_2();
    }
    return filtrer(std::move(lignes), recherche);
}

QList<LigneTarifClient> lister_tarifs_client(std::optional<qint64> client_id, const QString& recherche)
{
    QList<LigneTarifClient> lignes;
    for (const LigneArticle& ligne : lister_articles(recherche))
        lignes.append({ligne.article, ligne.prix_base, obtenir_prix_special(client_id, ligne.article)});
    return lignes;
}

}  // namespace app::tarifs

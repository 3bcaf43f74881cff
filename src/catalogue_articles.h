#pragma once

#include "articles_communs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Lecture du catalogue commun pour la page Articles des deux applications :
// une fiche par article, avec ce que la base client et la base de stock en
// savent. Rien n'est écrit ici.
//
// Plusieurs noms (_stock, lister_articles...) existent aussi ailleurs : ne
// jamais ouvrir cet espace de noms avec articles_communs ou tavustock::depot.
namespace catalogue_articles {

using commun::Enregistrement;
using articles_communs::DepotStock;

// Note d'un ajustement de quantité fait depuis la page Articles sans note donnée.
inline const QString NOTE_QUANTITE = QStringLiteral("Quantité modifiée dans l'onglet Articles");

inline const QString ALERTE_RUPTURE = QStringLiteral("rupture");
inline const QString ALERTE_SOUS_SEUIL = QStringLiteral("sous_seuil");

// Stock d'un article dans un dépôt actif.
struct SourceFiche {
    qint64 depot_id = 0;
    QString source;  // nom du dépôt
    double quantite = 0.0;
    bool operator==(const SourceFiche&) const = default;
};

// Fiche d'un article du catalogue ; sans fiche de stock (ou sans stock sur ce
// poste), les champs du stock gardent leur valeur par défaut.
struct FicheCatalogue {
    QString nom;          // tel que la liste l'écrit, ou nom de la fiche archivée
    bool actif = true;    // faux pour une fiche de stock archivée hors de la liste
    QString categorie;    // activité de l'article
    QString unite;        // « Mètre » ou « Quantité » de la fiche de stock
    double stock_total = 0.0;
    QList<SourceFiche> sources;  // par nom de dépôt
    std::optional<double> prix_base;
    int prix_speciaux = 0;       // prix spéciaux de tous les clients
    double seuil = 0.0;
    double prix_revient = 0.0;
    QString code_barres;
    std::optional<qint64> article_id;
    QString alerte;  // ALERTE_RUPTURE, ALERTE_SOUS_SEUIL ou ""
    bool operator==(const FicheCatalogue&) const = default;
};

// Fiches des articles de la liste du client, puis, avec `inclure_archives`,
// des fiches de stock archivées qui n'y sont pas (hors fusions) ; actives
// d'abord, puis par nom replié.
QList<FicheCatalogue> lister(bool inclure_archives = false);

// La fiche de même clé que `nom`, active ou archivée ; rien sinon.
std::optional<FicheCatalogue> fiche(const QString& nom);

// Fiches qui passent la recherche (nom ou code-barres), la catégorie, la
// source et l'état ("", "rupture", "sous_seuil", "en_stock", "sans_source",
// "archives"), dans leur ordre. Ne lit aucune base.
QList<FicheCatalogue> filtrer(const QList<FicheCatalogue>& fiches, const QString& recherche = QString(),
                              const QString& categorie = QString(), const QString& source = QString(),
                              const QString& etat = QString());

// Catégories proposées : activités des réglages, puis celles déjà associées à
// un article ; une par forme repliée, triées.
QStringList categories();

// Noms des dépôts actifs ; vide sans stock sur ce poste.
QStringList sources();

// --- Création ---

// Crée l'article partout (liste, activité, prix, stock dans les sources
// choisies) ; sur un poste qui a le stock, un article créé sans source reçoit
// quand même sa fiche. ErreurArticle pour un nom vide ou déjà un article actif.
articles_communs::ResultatCreation creer(const QString& nom, const QString& categorie = QString(),
                                         const QString& unite = QString(), const Enregistrement& sources_quantites = {},
                                         const commun::Valeur& prix_base = {});

namespace interne {

// Le dépôt de stock (celui d'articles_communs), ou rien.
std::optional<DepotStock> _stock();

// Le dépôt de stock pour une opération qui en a besoin, la base de stock créée
// au besoin ; ErreurArticle quand il manque encore.
DepotStock _stock_obligatoire();

// Fiche de stock de `nom` (toutes les colonnes) : la première de sa clé, une
// active préférée à une archivée ; rien sans dépôt ou sans fiche.
std::optional<Enregistrement> _fiche_stock(const std::optional<DepotStock>& stock, const QString& nom);

}  // namespace interne

}  // namespace catalogue_articles

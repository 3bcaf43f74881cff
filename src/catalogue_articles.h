#pragma once

#include "articles_communs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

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

// --- Modifications ---

// Issue de modifier : le nom final de l'article, et vrai quand le nouveau nom
// était déjà un article et que les deux ont été fusionnés.
struct ResultatModification {
    QString nom;
    bool fusion = false;
    bool operator==(const ResultatModification&) const = default;
};

// Ce qui a été enregistré avec un article : opérations du client, mouvements
// de quantité non nulle (supprimés compris), lignes d'achat et stock total de
// sa fiche ; 0 pour le stock sans fiche ou sans stock sur ce poste.
struct HistoriqueCatalogue {
    int operations = 0;
    int mouvements = 0;
    int achats = 0;
    double stock = 0.0;
    bool operator==(const HistoriqueCatalogue&) const = default;
};

// Change les champs présents dans `changements` (« nom », « categorie »,
// « prix_base », « unite », « seuil », « prix_revient », « code_barres » ;
// une clé présente s'applique même vide, les autres sont ignorées). Un nouveau
// nom renomme ou fusionne d'abord ; une fusion n'applique rien d'autre. Chaque
// étape est validée avant la suivante ; refus en ErreurArticle.
ResultatModification modifier(const QString& nom, const Enregistrement& changements);

// Comptage de l'article dans la source (« 12,5 » lu comme 12.5) : fiche et
// source créées ou réactivées au besoin, un « Ajustement inventaire » écrit
// même sans écart. Rend le nouveau stock moins l'ancien.
double definir_quantite(const QString& nom, const QString& source, const commun::Valeur& quantite,
                        const QString& date_iso = QString(), const QString& notes = QString());

// L'article quitte la source, seulement quand il n'y en reste rien ; ses
// mouvements restent. Rien sans fiche ou sans dépôt de ce nom.
void retirer_source(const QString& nom, const QString& source);

// L'article quitte la liste, ses prix et son activité ; sa fiche est archivée.
void archiver(const QString& nom);
// La fiche archivée est réactivée, ou le nom revient dans la liste ; les prix
// et l'activité retirés ne reviennent pas.
void reactiver(const QString& nom);

HistoriqueCatalogue historique(const QString& nom);

// (permis, raison) : refusé pour un article qui a un historique, ou en réseau.
std::pair<bool, QString> peut_supprimer(const QString& nom);
// Efface pour de bon un article sans historique, hors session réseau ; une
// autre fiche de même clé qui porte des mouvements ou des achats reste.
void supprimer(const QString& nom);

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

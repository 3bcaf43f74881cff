// Provisoire : création, renommage et retrait des articles partout, en
// attendant leur vraie version dans ce module ; mêmes noms et signatures.
#pragma once

#include "articles_communs.h"

#include <optional>
#include <utility>

namespace articles_communs {

// Provisoire : aperçu d'un renommage (seul `fusion` est calculé ici).
struct ApercuRenommage {
    QString ancien;
    QString nouveau;
    int operations = 0;
    int prix_speciaux = 0;
    bool fusion = false;
    std::optional<double> stock_ancien;
    std::optional<double> stock_nouveau;
    std::optional<std::pair<QString, QString>> unites;
};

// Provisoire : renomme l'article dans la liste, les activités, les tarifs,
// les opérations et sa fiche de stock ; une fiche du nouveau nom déjà là
// garde la sienne.
ApercuRenommage renommer_ou_fusionner(const QString& ancien, const QString& nouveau);

// Provisoire : l'article quitte la liste, ses activités et ses prix ; sa
// fiche de stock active est archivée.
void retirer_article_partout(const QString& nom);

// Provisoire : archive ou réactive la fiche, la liste du client suivant.
bool archiver_ou_reactiver_fiche(qint64 article_id);

namespace interne {
// Provisoire : archivage daté et journalisé d'une fiche de stock.
void _archiver_fiche(const DepotStock& stock, qint64 article_id, bool actif);
}  // namespace interne

}  // namespace articles_communs

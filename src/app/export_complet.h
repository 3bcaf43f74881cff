// Export de toutes les données dans un classeur Excel autonome.
#pragma once

#include "commun/table_ordonnee.h"

#include <QString>

namespace app::export_complet {

// Écrit dans `chemin` le classeur complet (clients, opérations, échéances en
// cours, prix de base, prix spéciaux) et rend le nombre de lignes de chaque
// feuille sous les clés « clients », « operations », « echeances »,
// « prix_base » et « prix_speciaux ». Toute erreur remonte.
// Provisoire : les nombres sont comptés, mais le fichier écrit est vide.
commun::TableOrdonnee<qint64> exporter(const QString& chemin, bool inclure_archives = true);

}  // namespace app::export_complet

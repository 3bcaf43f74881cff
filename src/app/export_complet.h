// Export de toutes les données clients dans un classeur Excel autonome :
// clients, opérations, échéancier, prix de base et prix spéciaux.
#pragma once

#include "app/depot.h"
#include "app/ecriture_xlsx.h"
#include "commun/enregistrement.h"
#include "commun/table_ordonnee.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace app::export_complet {

// Police des cases de données, et des en-têtes (gras blanc sur 2F5F8F, centrés).
extern const ecriture_xlsx::Style POLICE;
extern const ecriture_xlsx::Style POLICE_ENTETE;
inline const QString REMPLISSAGE_ENTETE = QStringLiteral("2F5F8F");

extern const QStringList COLONNES_CLIENTS;
extern const QStringList COLONNES_OPERATIONS;  // « Métrage » remplacé à l'écriture
extern const QStringList COLONNES_ECHEANCIER;

// Nombre de lignes de données de chaque feuille, sous les clés « clients »,
// « operations », « echeances », « prix_base » et « prix_speciaux ».
using Resume = commun::TableOrdonnee<qint64>;

// Classeur des cinq feuilles bâti en mémoire, rien n'est écrit sur le disque.
// Sans `inclure_archives`, les clients archivés, leurs opérations et leurs
// titres sont laissés de côté (pas leurs prix spéciaux).
std::pair<ecriture_xlsx::Classeur, Resume> construire_classeur(bool inclure_archives = true);

// Bâtit le classeur puis l'écrit dans `chemin` (créé ou remplacé) ; toute
// erreur remonte, et rien n'est écrit quand la construction échoue.
Resume exporter(const QString& chemin, bool inclure_archives = true);

// Ajoute la feuille `titre` à la fin : en-têtes en ligne 1, une ligne par
// élément de `lignes` (case absente : vide), largeurs (18 sans elles), volets
// figés en A2. Rend l'index de la feuille.
int _ecrire_feuille(ecriture_xlsx::Classeur& classeur, const QString& titre, const QStringList& entetes,
                    const QList<QVariantList>& lignes, const QList<double>& largeurs = {});

// Les 12 cases d'un client, soldes actuels compris.
QVariantList _ligne_client(const commun::Enregistrement& client);
// Les 21 cases d'une opération, le nom du client en premier.
QVariantList _ligne_operation(const QString& client_nom, const commun::Enregistrement& operation);
// Les 7 cases d'une ligne de l'échéancier.
QVariantList _ligne_echeance(const depot::LigneEcheancier& etat);

}  // namespace app::export_complet

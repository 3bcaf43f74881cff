#pragma once

// Pièces internes de tavustock::base_donnees, partagées entre ses fichiers et
// ouvertes aux tests.

#include "commun/schema.h"
#include "tavustock/base_donnees.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace tavustock::base_donnees {

// Une étape de migration : une opération sur la connexion, ou une instruction SQL.
using EtapeMigration = commun::schema::EtapeMigration;

// Version -> étapes qui y mènent, dans leur ordre (versions 2 à 10).
extern const std::map<int, QList<EtapeMigration>> MIGRATIONS;

// Chaque migration ne fait qu'ajouter ce qui manque et ne valide rien.
void _migration_2(Connexion& conn);
void _migration_3(Connexion& conn);
void _migration_4(Connexion& conn);
void _migration_5(Connexion& conn);
void _migration_6(Connexion& conn);
void _migration_7(Connexion& conn);
void _migration_8(Connexion& conn);
void _migration_9(Connexion& conn);
void _migration_10(Connexion& conn);

// Noms des colonnes d'une table (PRAGMA table_info).
QSet<QString> _colonnes(Connexion& conn, const QString& table);

// Index des uid, de recherche et des mouvements, créés après les migrations ;
// puis la table suppressions_sync.
void _creer_index_et_suppressions(Connexion& conn);

// Remplace le contenu de la base ouverte par celui du fichier, en passant par une
// copie convertie à la taille de page de la base quand la copie directe échoue.
void _copier_dans_la_base(const QString& fichier_source);

// Premier nom libre de copie de sûreté pour cet horodatage :
// « avant_restauration_<h>.db », puis « …_2.db », « …_3.db »…
QString _chemin_avant_restauration(const QString& horodatage);

}  // namespace tavustock::base_donnees

#pragma once

#include "commun/sqlite.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <variant>

// Création et mise à niveau du schéma d'une base du programme (client ou
// stock) : script de création, migrations numérotées, version enregistrée.
namespace commun::schema {

using commun::sqlite::Connexion;

// Une étape de mise à niveau : une instruction SQL exécutée telle quelle, ou
// une opération qui fait ses propres instructions. Aucune ne valide.
using EtapeMigration = std::variant<QString, std::function<void(Connexion&)>>;
using Migrations = std::map<int, QList<EtapeMigration>>;

// Ce qui distingue une base de l'autre.
struct DefinitionSchema {
    int version = 0;             // version créée et visée
    QString table_temoin;        // présente : la base existe déjà
    QString script;              // tables et index, chacun IF NOT EXISTS
    const Migrations* migrations = nullptr;
    // Copie de sûreté d'une base existante plus ancienne, avant tout changement.
    std::function<void(int version_stockee)> copie_de_surete;
    // Après le script, avant les migrations ; puis après les migrations
    // (index, tables, valeurs par défaut, version enregistrée).
    std::function<void(Connexion&)> avant_migrations;
    std::function<void(Connexion&)> apres_migrations;
};

// Met la base de `conn` à la version de `definition` : copie de sûreté d'une
// base plus ancienne, puis, en une transaction, le script, les migrations
// au-dessus de la version stockée (base existante seulement) et ce qui suit.
// Une base d'une version plus récente est refusée avant toute écriture. Un
// échec n'importe où annule tout : la base reste à sa version d'avant avec
// ses données, et l'erreur remonte.
void initialiser(Connexion& conn, const DefinitionSchema& definition);

// Texte du refus d'une base dont la version stockée dépasse celle du programme.
extern const QString MESSAGE_BASE_PLUS_RECENTE;

// Refuse (commun::Erreur, MESSAGE_BASE_PLUS_RECENTE) une base, vivante ou de
// sauvegarde, dont la version stockée dépasse celle que le programme connaît.
void refuser_si_plus_recente(int version_stockee, int version_programme);

// Exécute une étape de migration sur la connexion.
void executer_etape(Connexion& conn, const EtapeMigration& etape);

}  // namespace commun::schema

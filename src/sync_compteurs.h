// Compteurs de changements des tables synchronisées, tenus par des
// déclencheurs dans chaque base : toute ligne ajoutée, changée (dans ce qui
// est servi) ou effacée fait avancer le compteur de sa table. Le principal
// s'en sert pour répondre « rien de changé », un secondaire pour savoir que
// rien n'a changé chez lui depuis sa dernière passe.
#pragma once

#include <QString>
#include <QStringList>

namespace sync_compteurs {

// Tables servies dont le rang vient de ces compteurs (toutes sauf clients et
// opérations, qui ont leurs rangs par ligne).
extern const QStringList TABLES_SUIVIES;

// Rang d'une table servie (nom de route) : la somme des compteurs des tables
// dont dépend ce qui en est servi (ses lignes, celles que nomment ses liens,
// les marques qui la bloquent) ; pour les clients et les opérations, leur seul
// compteur. Crée compteurs et déclencheurs à la première demande ; refuse
// (ErreurValeur) une autre table.
qint64 rang(const QString& table);

}  // namespace sync_compteurs

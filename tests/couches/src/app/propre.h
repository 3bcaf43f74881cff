// Logique en règle : Qt Core, l'enveloppe SQLite et une autre logique.
#pragma once
#include "app/fautive.h"
#include "commun/sqlite.h"
#include <QString>
#include <sqlite3.h>

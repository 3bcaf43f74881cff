// Écran fautif : il touche la base.
#pragma once
#include "app/propre.h"
#include "commun/sqlite.h"
#include <QWidget>
#include <sqlite3.h>

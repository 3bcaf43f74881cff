// Écran en règle : widgets et logique.
#pragma once
#include "app/propre.h"
#include <QDialog>

#pragma once

// Accès aux données de la base client : réglages, journal, mois clôturés,
// clients, opérations, soldes, titres... Chaque fonction travaille sur la
// connexion du fil appelant. Cet en-tête les réunit tous ; un fichier
// n'inclut que ceux dont il se sert.

#include "app/depot_apparence.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_echeancier.h"
#include "app/depot_impayes.h"
#include "app/depot_instruments.h"
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_soldes.h"
#include "app/depot_sync.h"
#include "app/depot_utilisateurs.h"
#include "app/depot_verification.h"

#pragma once

// Pièces internes de tavustock::depot, partagées entre ses fichiers et
// ouvertes aux tests.

#include "tavustock/depot.h"

#include <QString>

namespace tavustock::depot {

// Refuse d'écrire hors d'une transaction ouverte : les écritures internes
// appartiennent toujours à celle de l'appelant.
void _exiger_transaction(Connexion& conn, const char* qui);

// Identité de synchronisation neuve : UUID version 4, 36 caractères minuscules.
QString _nouvel_uid();

}  // namespace tavustock::depot

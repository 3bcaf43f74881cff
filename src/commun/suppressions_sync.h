// Marques de suppression (table suppressions_sync), même forme dans les deux bases.
#pragma once

#include "commun/sqlite.h"

#include <QString>
#include <optional>

namespace commun::suppressions_sync {

// Note (ou remplace) la marque de `cle` ; rien pour une clé vide. Ne valide
// rien : la marque appartient à la transaction qui supprime.
void noter(sqlite::Connexion& connexion, const QString& type_donnee, const QString& cle, const QString& supprime_le);

// Date de la marque de `cle`, ou rien.
std::optional<QString> connue(sqlite::Connexion& connexion, const QString& type_donnee, const QString& cle);

}  // namespace commun::suppressions_sync

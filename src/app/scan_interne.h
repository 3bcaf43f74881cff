// Détails du scan ouverts aux tests.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace app::scan {

// Forme protégée d'un secret gardé dans les réglages, et sa lecture ("" quand
// le secret ne peut pas être déchiffré sur ce poste).
QString _proteger(const QString& secret);
QString _deproteger(const QString& stocke);
// Fichier de la clé du poste qui protège les secrets.
QString _fichier_cle_poste();

// Délai d'un appel au relais, raccourci par les tests d'un relais muet.
void _definir_delai_de_test(std::optional<int> secondes);

}  // namespace app::scan

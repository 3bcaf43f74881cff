// Conversions des cases de l'import des échéances, ouvertes aux tests.
#pragma once

#include "app/tableur.h"

#include <QString>

namespace app::import_echeances::interne {

// Date d'une case (date-heure, numéro de série du tableur ou texte) en
// "AAAA-MM-JJ", ou le texte vide quand elle ne se lit pas.
QString _date_excel_vers_iso(const tableur::Valeur& valeur);

// Numéro d'une case : un réel entier s'écrit sans décimales.
QString _numero_lisible(const tableur::Valeur& brut);

// Clé d'une ligne sans numéro : client saisi (casse repliée), date, mode,
// montant à deux décimales et échéance, joints par « | ».
QString _cle_provisoire(const QString& client_saisi, const QString& date_operation, const QString& mode,
                        double montant, const QString& echeance);

// "SN-" + 8 premiers chiffres hexadécimaux (majuscules) du SHA-256 de la clé,
// "-" et le rang de la ligne parmi celles de même clé.
QString _numero_provisoire(const QString& cle, int occurrence);

}  // namespace app::import_echeances::interne

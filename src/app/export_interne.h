// Morceaux partagés du relevé de compte et de la page de tableau.
#pragma once

#include <QString>

namespace app::export_::interne {

// Échappement HTML complet : & < > " et ' deviennent des références.
QString _echapper(const QString& texte);

// « <p style='font-size:11pt;'><b>entreprise</b></p> », "" sans entreprise.
QString _ligne_entreprise(const QString& entreprise);

}  // namespace app::export_::interne

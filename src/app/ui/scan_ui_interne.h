// Ce que les fichiers des écrans du scan partagent entre eux.
#pragma once

#include "app/ui/theme.h"

#include <QString>

namespace app::ui::scan_ui {

// Provisoire : tient lieu de `_j` (aides des écrans de validation du scan) :
// la couleur d'un jeton du thème en vigueur, relue à chaque appel.
inline QString _jeton(const char *nom) { return theme::jetons().at(QLatin1StringView(nom)); }

} // namespace app::ui::scan_ui

#include "app/ui/sauvegarde_ui.h"

namespace app::ui::sauvegarde_ui {

namespace {

int g_appels = 0;

} // namespace

void installer_copie_automatique(QMainWindow *, int) { ++g_appels; }

int _appels_provisoires() { return g_appels; }

} // namespace app::ui::sauvegarde_ui

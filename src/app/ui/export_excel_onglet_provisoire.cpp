// Provisoire : export du tableau de la page courante, seulement compté.
#include "app/ui/export_excel.h"

namespace app::ui::export_excel {

namespace {

int g_exports = 0;

} // namespace

std::optional<QString> exporter_onglet_courant(QMainWindow *)
{
    ++g_exports;
    return std::nullopt;
}

int _exports_onglet_courant_provisoires() { return g_exports; }

} // namespace app::ui::export_excel

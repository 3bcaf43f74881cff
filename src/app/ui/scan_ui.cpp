#include "app/ui/scan_ui.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace app::ui::scan_ui {

namespace {

int g_appels = 0;
std::function<void()> g_geste;

} // namespace

ReceptionScans::ReceptionScans(QMainWindow *fenetre) : QObject(fenetre)
{
    voyant = new QLabel;
    voyant->setObjectName(QStringLiteral("voyantScans"));
    fenetre->statusBar()->addPermanentWidget(voyant);
}

ReceptionScans *installer(QMainWindow *fenetre)
{
    ++g_appels;
    if (g_geste)
        g_geste();
    return new ReceptionScans(fenetre);
}

int _appels_provisoires() { return g_appels; }

void _definir_geste_provisoire(std::function<void()> geste) { g_geste = std::move(geste); }

} // namespace app::ui::scan_ui

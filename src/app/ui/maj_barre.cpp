#include "app/ui/maj_barre.h"

#include <QMainWindow>
#include <QStatusBar>

namespace app::ui::maj_barre {

namespace {

int g_appels = 0;
std::function<void()> g_geste;

} // namespace

QWidget *installer(QMainWindow *fenetre)
{
    ++g_appels;
    if (g_geste)
        g_geste();
    auto *barre = new QWidget;
    barre->setObjectName(QStringLiteral("barreMaj"));
    fenetre->statusBar()->addWidget(barre);
    return barre;
}

int _appels_provisoires() { return g_appels; }

void _definir_geste_provisoire(std::function<void()> geste) { g_geste = std::move(geste); }

} // namespace app::ui::maj_barre

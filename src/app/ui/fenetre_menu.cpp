#include "app/ui/fenetre_menu.h"

#include <QStringList>

namespace app::ui::fenetre_menu {

namespace {

QStringList &appels()
{
    static QStringList liste;
    return liste;
}

} // namespace

// Provisoire : rien n'est encore installé.
void installer_rangement(QMainWindow *, const QString &module) { appels() << module; }

QStringList _appels_provisoires() { return appels(); }

} // namespace app::ui::fenetre_menu

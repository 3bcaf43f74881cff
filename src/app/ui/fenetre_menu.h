// Fenêtres à onglets des menus Fichier et Outils des deux applications.
#pragma once

#include <QString>
#include <QStringList>

class QMainWindow;

namespace app::ui::fenetre_menu {

// Provisoire : les fenêtres à onglets ne sont pas encore écrites ; les menus
// déroulants restent seuls. L'appel est noté (module compris).
void installer_rangement(QMainWindow *fenetre, const QString &module);
// Provisoire : modules reçus par installer_rangement, dans l'ordre.
QStringList _appels_provisoires();

} // namespace app::ui::fenetre_menu

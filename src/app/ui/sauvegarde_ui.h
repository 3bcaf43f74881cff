// Sauvegardes et copies vues des fenêtres principales.
#pragma once

class QMainWindow;

namespace app::ui::sauvegarde_ui {

// Provisoire : la copie automatique sur clé n'est pas encore écrite ; l'appel
// est seulement compté.
void installer_copie_automatique(QMainWindow *fenetre, int intervalle_secondes = 60);
int _appels_provisoires();

} // namespace app::ui::sauvegarde_ui

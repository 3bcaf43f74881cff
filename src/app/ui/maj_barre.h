// Barre de mise à jour de la barre d'état des fenêtres principales.
#pragma once

#include <functional>

class QMainWindow;
class QWidget;

namespace app::ui::maj_barre {

// Provisoire : une barre vide, ajoutée à gauche de la barre d'état, rendue.
QWidget *installer(QMainWindow *fenetre);

// Provisoire : appels reçus, et geste joué au début de chaque appel (un test
// peut y lever une erreur).
int _appels_provisoires();
void _definir_geste_provisoire(std::function<void()> geste);

} // namespace app::ui::maj_barre

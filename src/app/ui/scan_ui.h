// Réception des documents photographiés avec le téléphone, dans la fenêtre du client.
#pragma once

#include <QObject>

#include <functional>

class QLabel;
class QMainWindow;

namespace app::ui::scan_ui {

// Provisoire : la réception d'une fenêtre, avec son voyant (vide) dans la
// barre d'état ; aucun relais n'est contacté.
class ReceptionScans : public QObject {
    Q_OBJECT
public:
    explicit ReceptionScans(QMainWindow *fenetre);

    QLabel *voyant = nullptr;
};

// Provisoire : crée la réception de la fenêtre et son voyant permanent dans la
// barre d'état, et la rend.
ReceptionScans *installer(QMainWindow *fenetre);

// Provisoire : appels reçus, et geste joué au début de chaque appel (un test
// peut y lever une erreur).
int _appels_provisoires();
void _definir_geste_provisoire(std::function<void()> geste);

} // namespace app::ui::scan_ui

// Réception des documents photographiés avec le téléphone, dans la fenêtre du client.
#pragma once

#include <QObject>
#include <QStringList>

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

// --- Demandes de scan de la fiche client ---

// Attend du téléphone ce document (« cheque », « effet » ou « bl ») pour ce client ;
// rend la main aussitôt. Provisoire : note « scanner document client » sans rien ouvrir.
void scanner(QWidget *fenetre, const QString &document, qint64 client_id);
// Images scannées gardées du client. Provisoire : note « voir_images client ».
void voir_images(QWidget *fenetre, qint64 client_id);
// Réglages du scan par téléphone (dialogue modal), puis le voyant de la
// réception de la fenêtre. Provisoire : note « ouvrir_reglages » sans rien ouvrir.
void ouvrir_reglages(QMainWindow *fenetre);
QStringList &_demandes_provisoires();

} // namespace app::ui::scan_ui

#include "app/ui/scan_ui_validation.h"

// Provisoire : import des chèques et effets en attente, en attendant la vraie
// fenêtre ; une fenêtre modale vide qui n'écrit rien.
#pragma once

#include <QDialog>

namespace app::ui::dialogue_import_echeances {

class DialogueImportEcheances : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportEcheances(QWidget *parent = nullptr) : QDialog(parent) {}
};

} // namespace app::ui::dialogue_import_echeances

// Provisoire : clôture et réouverture des mois, en attendant la vraie fenêtre ;
// une fenêtre modale vide qui n'écrit rien.
#pragma once

#include <QDialog>

namespace app::ui::dialogue_cloture {

class DialogueCloture : public QDialog {
    Q_OBJECT
public:
    explicit DialogueCloture(QWidget *parent = nullptr) : QDialog(parent) {}
};

} // namespace app::ui::dialogue_cloture

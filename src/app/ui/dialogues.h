// Dialogues de TavuClient sans module à eux
#pragma once

#include <QDialog>

namespace app::ui::dialogues {

// Provisoire : import des clients depuis un tableur ; en attendant, une fenêtre
// modale vide qui n'écrit rien.
class DialogueImportClients : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportClients(QWidget *parent = nullptr);
};

} // namespace app::ui::dialogues

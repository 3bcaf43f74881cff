// Provisoire : import d'un stock initial depuis un tableur ; en attendant, une fenêtre modale vide qui n'écrit rien.
#pragma once

#include <QDialog>
#include <QString>

namespace tavustock::ui::dialogue_import_stock {

class DialogueImportStock : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportStock(QWidget *parent = nullptr);
};

} // namespace tavustock::ui::dialogue_import_stock

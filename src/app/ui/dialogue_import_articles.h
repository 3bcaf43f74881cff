// Provisoire : import de la correspondance article/activité, en attendant la
// vraie fenêtre ; une fenêtre modale vide qui n'écrit rien.
#pragma once

#include <QDialog>

namespace app::ui::dialogue_import_articles {

class DialogueImportArticles : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportArticles(QWidget *parent = nullptr) : QDialog(parent) {}
};

} // namespace app::ui::dialogue_import_articles

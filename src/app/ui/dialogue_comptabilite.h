// Provisoire : réglages du mode comptable du poste et export comptable du mois,
// en attendant les vraies fenêtres ; des fenêtres modales vides qui n'écrivent rien.
#pragma once

#include <QDialog>

namespace app::ui::dialogue_comptabilite {

class DialogueModeComptable : public QDialog {
    Q_OBJECT
public:
    explicit DialogueModeComptable(QWidget *parent = nullptr) : QDialog(parent) {}
};

class DialogueExportComptable : public QDialog {
    Q_OBJECT
public:
    explicit DialogueExportComptable(QWidget *parent = nullptr) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Export comptable du mois"));
    }
};

} // namespace app::ui::dialogue_comptabilite

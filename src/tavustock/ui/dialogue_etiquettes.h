// Provisoire : dialogue des planches d'étiquettes code-barres, encore vide.
#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

namespace tavustock::ui::dialogue_etiquettes {

// Provisoire : le choix des articles et la planche PDF ne sont pas encore écrits.
class DialogueEtiquettes : public QDialog {
    Q_OBJECT
public:
    explicit DialogueEtiquettes(QWidget *parent = nullptr,
                                const std::optional<QStringList> &articles_coches = std::nullopt)
        : QDialog(parent), articles_coches(articles_coches)
    {
        setWindowTitle(QStringLiteral("Étiquettes code-barres"));
    }

    std::optional<QStringList> articles_coches;
};

} // namespace tavustock::ui::dialogue_etiquettes

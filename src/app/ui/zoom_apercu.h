#pragma once

#include <QObject>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// Zoom des aperçus avant impression (vue PDF ou texte enrichi).
namespace app::ui::zoom_apercu {

// Provisoire : contrôleur réduit à sa barre ; les paliers, les boutons et
// Ctrl + molette viendront avec le vrai module.
class Zoom : public QObject {
    Q_OBJECT
public:
    // Sans parent, la vue possède le contrôleur.
    explicit Zoom(QWidget* vue, QObject* parent = nullptr);

    // La barre de zoom, à placer au-dessus du document.
    QHBoxLayout* barre();

    QWidget* vue;
};

// Crée le contrôleur de `vue`, insère sa barre en première ligne de
// `disposition` et le rend ; il vit autant que la vue.
Zoom* installer(QWidget* vue, QVBoxLayout* disposition);

}  // namespace app::ui::zoom_apercu

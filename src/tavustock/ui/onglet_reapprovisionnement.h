#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

// Page « Réapprovisionnement » de TavuStock : les couples (article, dépôt)
// actifs au seuil de réapprovisionnement ou dessous, et les stocks négatifs,
// le plus gros manque d'abord. Lecture seule.
namespace tavustock::ui::onglet_reapprovisionnement {

inline constexpr int COL_ARTICLE = 0;
inline constexpr int COL_DEPOT = 1;
inline constexpr int COL_STOCK = 2;
inline constexpr int COL_SEUIL = 3;
inline constexpr int COL_MANQUE = 4;

class OngletReapprovisionnement : public QWidget {
    Q_OBJECT
public:
    explicit OngletReapprovisionnement(QWidget* parent = nullptr);

    // Relit la liste et remplit le tableau et le résumé. Ne lève rien : une
    // erreur du dépôt de stock va au gestionnaire des erreurs imprévues et
    // laisse l'écran tel qu'il était.
    void rafraichir();

    QLabel* resume;
    QTableWidget* tableau;
    QPushButton* bouton_actualiser;

private:
    void _rafraichir();
};

}  // namespace tavustock::ui::onglet_reapprovisionnement

#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// Page « Stock » de TavuStock : le stock stocké de chaque article dans chaque
// dépôt, filtré par nom ou code-barres, par dépôt et par archivage. Lecture
// seule.
namespace tavustock::ui::onglet_stock {

// Première entrée du choix du dépôt, sans id.
inline const QString TOUS_LES_DEPOTS = QStringLiteral("(Tous les dépôts)");

inline constexpr int COL_ARTICLE = 0;
inline constexpr int COL_DEPOT = 1;
inline constexpr int COL_UNITE = 2;
inline constexpr int COL_QUANTITE = 3;
inline constexpr int COL_SEUIL = 4;

class OngletStock : public QWidget {
    Q_OBJECT
public:
    explicit OngletStock(QWidget* parent = nullptr);

    // Ces trois appels ne lèvent rien : une erreur du dépôt de stock va au
    // gestionnaire des erreurs imprévues et laisse l'écran tel qu'il était.

    // Dépôts du choix selon l'archivage ; le dépôt choisi reste s'il est
    // encore proposé. Ne rafraîchit pas le tableau.
    void recharger_depots();
    // recharger_depots, puis rafraichir.
    void actualiser_complet();
    // Relit les lignes de stock selon les filtres et remplit le tableau.
    void rafraichir();

    QLineEdit* recherche;
    QComboBox* filtre_depot;
    QComboBox* inclure_archives;
    QTableWidget* tableau;
    QLabel* resume;

private:
    void _recharger_depots();
    void _rafraichir();
};

}  // namespace tavustock::ui::onglet_stock

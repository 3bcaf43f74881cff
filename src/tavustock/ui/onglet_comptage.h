// Page « Comptage » : la quantité comptée d'un article dans un dépôt,
// l'écart avec le stock théorique, et l'ajustement qui corrige le stock.
#pragma once

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace app::ui::widgets {
class ChampDecimal;
class DateSaisie;
}

namespace tavustock::ui::onglet_comptage {

class OngletComptage : public QWidget {
    Q_OBJECT
public:
    explicit OngletComptage(QWidget *parent = nullptr);

    // Articles et dépôts actifs ; le premier de chaque liste est choisi.
    void recharger_listes();
    // Stock enregistré de la paire choisie, relu à chaque appel ; rien sans paire.
    std::optional<double> _stock_theorique_actuel() const;
    void _actualiser_stock_theorique();
    void _actualiser_ecart();
    // Enregistre le comptage ; un écart au-delà de 0,005 est d'abord confirmé.
    void enregistrer();

    QComboBox *article = nullptr;
    QComboBox *depot = nullptr;
    QLabel *stock_theorique = nullptr;
    app::ui::widgets::ChampDecimal *quantite_comptee = nullptr;
    QLabel *ecart = nullptr;
    app::ui::widgets::DateSaisie *date_inventaire = nullptr;
    QPlainTextEdit *notes = nullptr;
    QPushButton *bouton_enregistrer = nullptr;
};

} // namespace tavustock::ui::onglet_comptage

// Fenêtre « Clôture de période » : clôturer un mois entier, rouvrir un mois clôturé
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;

namespace app::ui::dialogue_cloture {

class DialogueCloture : public QDialog {
    Q_OBJECT
public:
    // Propose le mois précédent celui du jour
    explicit DialogueCloture(QWidget *parent = nullptr);

    // Relit les mois clôturés et refait la liste
    void _rafraichir();
    // Clôture le mois choisi après confirmation ; réservé aux administrateurs
    void _cloturer();
    // Rouvre le mois « AAAA-MM » après confirmation ; réservé aux administrateurs
    void _rouvrir(const QString &cle);

    QComboBox *mois = nullptr;
    QComboBox *annee = nullptr;
    QLabel *titre_liste = nullptr;
    QListWidget *liste = nullptr;

private:
    bool _autorise();
};

} // namespace app::ui::dialogue_cloture

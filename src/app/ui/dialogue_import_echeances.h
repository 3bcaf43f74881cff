#pragma once

#include "app/import_echeances.h"

#include <QDialog>

#include <map>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Import des chèques et effets en attente depuis un tableur : aperçu de
// l'analyse, une décision par échéance déjà présente, puis import confirmé.
namespace app::ui::dialogue_import_echeances {

inline constexpr int COL_LIGNE = 0;
inline constexpr int COL_CLIENT = 1;
inline constexpr int COL_DATE = 2;
inline constexpr int COL_MODE = 3;
inline constexpr int COL_NUMERO = 4;
inline constexpr int COL_ECHEANCE = 5;
inline constexpr int COL_MONTANT = 6;
inline constexpr int COL_STATUT = 7;
inline constexpr int COL_ACTION = 8;

// Noms de clients introuvables cités au plus dans le compte rendu.
inline constexpr int AFFICHES = 20;

class DialogueImportEcheances : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportEcheances(QWidget *parent = nullptr);

    void choisir_fichier();
    // Analyse le fichier ; un refus est montré et l'état précédent reste.
    void charger(const QString &chemin);
    void _remplir_tableau();
    // Statut de la ligne et, pour une échéance déjà présente, sa liste de décision.
    std::pair<QString, QComboBox *> _statut_et_action(const app::import_echeances::LigneImport &entree);
    void importer();

    std::vector<app::import_echeances::LigneImport> _lignes;
    std::map<int, QComboBox *> _combos_decision;
    QLineEdit *chemin = nullptr;
    QPushButton *bouton_parcourir = nullptr;
    QLabel *intro = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QPushButton *bouton_importer = nullptr;
    QPushButton *bouton_fermer = nullptr;
};

} // namespace app::ui::dialogue_import_echeances

// Écran d'import du stock initial depuis un fichier Excel/CSV : le fichier
// choisi est analysé et montré ligne par ligne ; rien n'est écrit avant
// « Importer » et sa confirmation, suivis d'un compte rendu.
#pragma once

#include "tavustock/import_stock.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavustock::ui::dialogue_import_stock {

class DialogueImportStock : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportStock(QWidget *parent = nullptr);

    // Demande un fichier et le charge ; rien sans choix.
    void choisir_fichier();
    // Analyse le fichier et le montre ; un fichier refusé laisse tout en place.
    void charger(const QString &chemin);
    // Confirme, importe les lignes analysées, en rend compte et ferme.
    void importer();

    std::vector<import_stock::LigneAnalysee> _lignes;
    QLineEdit *chemin = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QPushButton *bouton_importer = nullptr;
};

// Texte du compte rendu d'un import.
QString _compte_rendu(const import_stock::Resultat &resultat);

} // namespace tavustock::ui::dialogue_import_stock

#pragma once

#include "app/tarifs.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Import des prix de base et des prix spéciaux depuis un tableur : aperçu en
// lecture seule, puis écriture sans confirmation et compte rendu.
namespace app::ui::dialogue_import_tarifs {

// Texte d'une case vue comme un prix : deux décimales quand elle se lit comme
// un nombre (1200 -> « 1 200,00 », « 12,5 » -> « 12,50 »), sinon telle que tapée.
QString _prix(const tableur::Valeur &valeur);

class DialogueImportTarifs : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportTarifs(QWidget *parent = nullptr);

    // Demande un fichier puis le charge ; rien si l'on annule.
    void choisir();
    // Charge le fichier dans l'aperçu ; un échec garde l'aperçu précédent.
    void charger(const QString &chemin);
    // Importe les lignes chargées, montre le compte rendu, puis ferme.
    void importer();

    std::vector<tarifs::LigneImportPrix> _lignes;
    QLineEdit *chemin = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
    QPushButton *importer_btn = nullptr;
};

} // namespace app::ui::dialogue_import_tarifs

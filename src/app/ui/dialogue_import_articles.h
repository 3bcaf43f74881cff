#pragma once

#include "app/import_articles.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;

// Import de la correspondance article / activité (et des prix de base) depuis
// un tableur, et export de la correspondance enregistrée.
namespace app::ui::dialogue_import_articles {

inline constexpr int COL_ARTICLE = 0;
inline constexpr int COL_ACTIVITE = 1;
inline constexpr int COL_PRIX = 2;

class DialogueImportArticles : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportArticles(QWidget *parent = nullptr);

    void choisir_fichier();
    // Analyse le fichier ; un refus est montré et l'état précédent reste.
    void charger(const QString &chemin);
    void _remplir_tableau();
    void exporter_liste();
    void importer();

    app::import_articles::Correspondance _correspondance;
    app::import_articles::PrixBase _prix_base;
    QStringList _activites_nouvelles;
    QString _format;

    QLabel *chemin = nullptr;
    QPushButton *bouton_parcourir = nullptr;
    QPushButton *bouton_exporter = nullptr;
    QPushButton *bouton_importer = nullptr;
    QPushButton *bouton_fermer = nullptr;
    QLabel *intro = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
};

} // namespace app::ui::dialogue_import_articles

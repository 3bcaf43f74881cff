#pragma once

#include <QPushButton>  // bouton_importer, lu par la fenêtre Fichier
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

// Page « Tarifs » : prix de base de chaque article et, pour un client choisi,
// ses prix spéciaux, modifiés sur place ; import, export CSV et impression.
namespace app::ui::onglet_tarifs {

inline constexpr int COL_ARTICLE = 0;
inline constexpr int COL_BASE = 1;
inline constexpr int COL_SPECIAL = 2;

// Prix affiché : deux décimales, virgule, sans séparateur de milliers
// (1500 -> « 1500,00 ») ; vide sans prix.
QString _fmt(const std::optional<double> &prix);

class OngletTarifs : public QWidget {
    Q_OBJECT
public:
    explicit OngletTarifs(QWidget *parent = nullptr);

    // Reconstruit la liste des clients, en gardant le client choisi quand son
    // nom y est encore ; ne rafraîchit pas le tableau.
    void recharger_clients();
    // Choisit le client dont le nom a été tapé (casse ignorée).
    void _client_texte_change();
    // Id du client choisi, rien pour « Tous les clients ».
    std::optional<qint64> client_id() const;
    // Relit les prix et remplit le tableau et le résumé.
    void rafraichir();
    // Valide et enregistre un prix modifié dans le tableau.
    void _prix_modifie(QTableWidgetItem *item);

    // Fenêtre d'import des tarifs, puis rechargement des clients et du tableau.
    void importer();
    // Demande un nom de fichier et y écrit les prix en CSV.
    void exporter();
    // Aperçu avant impression des prix listés.
    void imprimer();

    bool _chargement = false;
    QLineEdit *recherche = nullptr;
    QComboBox *client = nullptr;
    QPushButton *bouton_importer = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;

    // Ouverture de l'aperçu (parent, html, titre), remplaçable par les tests
    std::function<void(QWidget *, const QString &, const QString &)> _ouvrir_apercu;

private:
    // Le client choisi, relu ; rien après un avertissement quand il a disparu.
    std::optional<QString> _nom_client_choisi(qint64 id);
};

} // namespace app::ui::onglet_tarifs

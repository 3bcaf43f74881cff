// Page « Informations » de TavuClient : indicateurs que l'accueil ne montre pas, en trois
// sous-onglets (clients, articles et stock, tendances), recalculés sur « Actualiser »
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QComboBox;
class QLabel;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace app::ui::widgets {
class ItemTri;
}

namespace app::ui::onglet_informations {

// Jours sans livraison d'un client à relancer
inline constexpr int JOURS_INACTIF = 90;
// Jours sans livraison d'un article en stock qui dort
inline constexpr int JOURS_DORMANT = 90;

// « CA (DH) » : le texte suivi de la devise entre parenthèses
QString _avec_devise(const QString &texte);
// Nombre à deux décimales à la française ; "" pour rien ou le texte vide
QString _nb(const QVariant &valeur);
// Tableau en lecture seule, triable, colonnes gérées ; la colonne `etirer` prend la place libre
QTableWidget *_tableau(const QStringList &entetes, int etirer = 0);
// Cellule texte ; sans clé, triée par le texte sans casse
widgets::ItemTri *_texte(const QVariant &valeur,
                        const std::optional<std::variant<qint64, double, QString>> &cle = std::nullopt);
// Bloc titré, avec une ligne d'aide quand elle n'est pas vide
QWidget *_bloc(const QString &titre, const QString &aide, QWidget *widget);
// Page défilante des blocs, tassés en haut
QWidget *_page_defilante(const QList<QWidget *> &blocs);
// « 12 », « -0 » : entier le plus proche, moitié vers le pair
QString _pourcent_entier(double valeur);
// « 12,2 » : un décimale, moitié vers le pair, virgule
QString _un_decimal(double valeur);

class OngletInformations : public QWidget {
    Q_OBJECT
public:
    explicit OngletInformations(QWidget *parent = nullptr);

    // Recalcule les trois onglets, dans l'ordre ; n'attrape rien
    void rafraichir();

    // Remplit la table : une ligne par élément, cellules données par la fabrique
    template <typename T>
    static void _remplir_table(QTableWidget *table, const QList<T> &lignes,
                               const std::function<QList<QTableWidgetItem *>(const T &)> &fabrique)
    {
        _remplir_lignes(table, static_cast<int>(lignes.size()),
                        [&](int rang) { return fabrique(lignes.at(rang)); });
    }

    QWidget *_page_clients();
    void _remplir_clients();
    QWidget *_page_articles();
    void _remplir_articles();
    QWidget *_page_tendances();
    void _remplir_annees();
    void _rafraichir_saison();

    QTabWidget *sous_onglets = nullptr;
    QTableWidget *tab_inactifs = nullptr;
    QTableWidget *tab_risque = nullptr;
    QLabel *resume_concentration = nullptr;
    QTableWidget *tab_concentration = nullptr;
    QTableWidget *tab_qui_marchent = nullptr;
    QTableWidget *tab_dort = nullptr;
    QLabel *aide_dort = nullptr;
    QTableWidget *tab_marge = nullptr;
    QLabel *aide_marge = nullptr;
    QComboBox *choix_annee = nullptr;
    QLabel *resume_saison = nullptr;
    QTableWidget *tab_saison = nullptr;
    // Nombre de calculs de saisonnalité depuis la construction
    int _calculs_saison = 0;

private:
    static void _remplir_lignes(QTableWidget *table, int nombre,
                                const std::function<QList<QTableWidgetItem *>(int)> &cellules);
};

} // namespace app::ui::onglet_informations

// Page « Historique article » : entrées, sorties et stock courant d'un
// article sur une période, dans un dépôt ou tous, ses prix d'achat et leur
// moyenne, qui peut devenir son prix de revient.
#pragma once

#include "tavustock/depot.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class CarteChiffre;
class ChampDate;
}

namespace tavustock::ui::onglet_historique {

inline const QStringList COLONNES = {QStringLiteral("Date"),   QStringLiteral("Origine"),
                                     QStringLiteral("Dépôt"),  QStringLiteral("Entrée"),
                                     QStringLiteral("Sortie"), QStringLiteral("Stock après"),
                                     QStringLiteral("Détail")};
inline constexpr int COL_DATE = 0;
inline constexpr int COL_ORIGINE = 1;
inline constexpr int COL_DEPOT = 2;
inline constexpr int COL_ENTREE = 3;
inline constexpr int COL_SORTIE = 4;
inline constexpr int COL_STOCK = 5;
inline constexpr int COL_DETAIL = 6;

// « 1 234,50 » ; une valeur absente vaut 0.
QString _n(const std::optional<double> &valeur);
// « AAAA-MM-JJ… » devient « JJ/MM/AAAA » ; un autre texte reste tel quel.
QString _date_fr(const QString &iso);

class OngletHistorique : public QWidget {
    Q_OBJECT
public:
    explicit OngletHistorique(QWidget *parent = nullptr);

    // Articles et dépôts, archivés compris ; le texte de l'article et le dépôt restent.
    void recharger_listes();
    void periode_annee();
    void periode_tout();
    void choisir_article(qint64 article_id);
    void rafraichir();
    // La moyenne pondérée du dernier rafraîchissement devient le prix de revient.
    void appliquer_prix_revient();
    void imprimer();
    // Page imprimée : les lignes dans l'ordre affiché, les cartes en notes.
    QString _html_impression() const;

    void _fixer_periode(const QString &debut, const QString &fin);
    void _dates_modifiees();
    // L'article que désigne le texte du champ (code-barres d'abord, puis nom).
    std::optional<qint64> _article_id() const;

    bool _chargement = false;
    QComboBox *article = nullptr;
    QComboBox *depot = nullptr;
    app::ui::widgets::ChampDate *date_debut = nullptr;
    app::ui::widgets::ChampDate *date_fin = nullptr;
    QPushButton *bouton_annee = nullptr;
    QPushButton *bouton_tout = nullptr;
    QPushButton *bouton_imprimer = nullptr;
    app::ui::widgets::CarteChiffre *carte_debut = nullptr;
    app::ui::widgets::CarteChiffre *carte_entrees = nullptr;
    app::ui::widgets::CarteChiffre *carte_sorties = nullptr;
    app::ui::widgets::CarteChiffre *carte_difference = nullptr;
    app::ui::widgets::CarteChiffre *carte_fin = nullptr;
    QTableWidget *tableau = nullptr;
    QGroupBox *groupe_prix = nullptr;
    QLabel *prix_moyen = nullptr;
    QLabel *prix_detail = nullptr;
    QTableWidget *tableau_prix = nullptr;
    QPushButton *bouton_prix_revient = nullptr;
    QLabel *resume = nullptr;

    // Prix d'achat du dernier rafraîchissement, et l'article qu'ils concernent.
    std::optional<tavustock::depot::PrixAchatArticle> _prix;
    std::optional<qint64> _prix_article_id;
};

} // namespace tavustock::ui::onglet_historique

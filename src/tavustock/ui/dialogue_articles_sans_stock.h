// Articles de la liste TavuClient absents du stock : pour chacun, les sources
// où le mettre à 0 et son unité ; une source peut être créée sans sortir.
#pragma once

#include "articles_communs.h"
#include "commun/enregistrement.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tavustock::ui::dialogue_articles_sans_stock {

inline constexpr int COL_ARTICLE = 0;
inline constexpr int COL_UNITE = 1;
// La source de rang i de `sources` est dans la colonne PREMIERE_SOURCE + i.
inline constexpr int PREMIERE_SOURCE = 2;

// Unité de travail de TavuClient, « metre » ou « quantite » ; « metre »
// quand elle ne se lit pas.
QString _unite_travail();

class DialogueArticlesSansStock : public QDialog {
    Q_OBJECT
public:
    // Sans liste, les absents sont cherchés ici.
    explicit DialogueArticlesSansStock(QWidget* parent = nullptr,
                                       const std::optional<QList<commun::Enregistrement>>& absents = std::nullopt);

    // Une entrée par article, dans l'ordre du tableau : sources cochées et unité choisie.
    articles_communs::Affectations affectations() const;
    // Met en stock ce qui est coché, puis ferme (« Mettre en stock »).
    void enregistrer();
    // Coche la colonne de la source choisie, ou toutes.
    void tout_cocher();
    // Crée une source, ou réactive un dépôt archivé ; les choix faits restent.
    void _nouvelle_source();

    void _remplir();
    void _poser_case(int ligne, int colonne, bool coche = false);
    void _maj_textes();

    QList<commun::Enregistrement> absents;
    QStringList sources;
    // Le bilan de la mise en stock ; rien tant qu'elle n'a pas eu lieu.
    std::optional<articles_communs::ResultatMiseEnStock> resultat;

    QLabel* explication = nullptr;
    QComboBox* choix_source = nullptr;
    QPushButton* bouton_tout_cocher = nullptr;
    QPushButton* bouton_nouvelle_source = nullptr;
    QTableWidget* tableau = nullptr;
    QPushButton* bouton_plus_tard = nullptr;
    QPushButton* bouton_ok = nullptr;
};

}  // namespace tavustock::ui::dialogue_articles_sans_stock

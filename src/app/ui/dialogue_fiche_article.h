#pragma once

#include "catalogue_articles.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app::ui::widgets {
class ChampDecimal;
class LigneDate;
}  // namespace app::ui::widgets

// Fiche complète d'un article du catalogue commun : champs, stock par source,
// et enregistrement (ajustements d'inventaire datés pour les quantités).
namespace app::ui::dialogue_fiche_article {

// Unités de la fiche de stock, gardées en donnée de la liste des unités.
inline const QString UNITE_METRE = QStringLiteral("Mètre");
inline const QString UNITE_QUANTITE = QStringLiteral("Quantité");

// Note des ajustements de départ d'un nouvel article.
inline const QString NOTE_STOCK_DEPART = QStringLiteral("Stock de départ (onglet Articles)");

// Champ de nombre de la fiche : 0 à 999999999, 2 décimales, `texte_vide` au lieu de 0.
widgets::ChampDecimal *_champ_nombre(const QString &texte_vide = QString());

// Écriture « %g » (6 chiffres significatifs, point décimal), sans la locale.
QString nombre_general(double valeur);

class DialogueFicheArticle : public QDialog {
    Q_OBJECT
public:
    // Ligne de la grille du stock : case, champ de quantité, quantité à l'ouverture.
    struct LigneSource {
        QString nom;
        QCheckBox *case_source = nullptr;
        widgets::ChampDecimal *quantite = nullptr;
        std::optional<double> ouverture;
    };

    // Nom vide ou inconnu : création d'un article.
    explicit DialogueFicheArticle(QWidget *parent = nullptr, const QString &nom = QString());

    void _ajouter_source(const QString &nom_source, std::optional<double> quantite = std::nullopt,
                         std::optional<bool> cochee = std::nullopt);
    void _nouvelle_source();
    // Source -> quantité des lignes cochées, dans l'ordre des lignes.
    std::vector<std::pair<QString, double>> sources_choisies() const;
    void enregistrer();
    commun::Enregistrement _champs() const;
    QString _creer(const QString &nom, const std::vector<std::pair<QString, double>> &choisies,
                   const QString &date_iso);
    // Rien quand la fusion est refusée.
    std::optional<QString> _modifier(const QString &nom, const std::vector<std::pair<QString, double>> &choisies,
                                     const QString &date_iso);

    std::optional<catalogue_articles::FicheCatalogue> fiche;
    bool creation = true;
    std::optional<QString> nom_final;
    std::vector<LigneSource> _sources;

    QLineEdit *nom = nullptr;
    QComboBox *categorie = nullptr;
    QComboBox *unite = nullptr;
    widgets::ChampDecimal *prix = nullptr;
    widgets::ChampDecimal *seuil = nullptr;
    widgets::ChampDecimal *prix_revient = nullptr;
    QLineEdit *code_barres = nullptr;
    QGroupBox *groupe_stock = nullptr;
    QGridLayout *grille = nullptr;
    QLabel *aucune_source = nullptr;
    widgets::LigneDate *date = nullptr;
    QPushButton *bouton_nouvelle_source = nullptr;
    QPushButton *bouton_annuler = nullptr;
    QPushButton *bouton_ok = nullptr;
};

}  // namespace app::ui::dialogue_fiche_article

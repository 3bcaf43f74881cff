// « Acheter un nouvel article » : un article qui n'existe encore nulle part est
// créé dans les deux applications, puis acheté (ou rendu à la facture).
#pragma once

#include "commun/enregistrement.h"

#include <QDialog>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace app::ui::widgets {
class ChampDecimal;
class DateSaisie;
}  // namespace app::ui::widgets

namespace tavustock::ui::dialogue_article_achete {

// Champ de nombre du dialogue : 2 décimales de `minimum` à 999999999, texte
// spécial `texte_vide` à la valeur minimale, aligné à droite, 120 px au moins.
app::ui::widgets::ChampDecimal *_nombre(const QString &texte_vide = QString(), double minimum = 0.0);
// Montant avec sa devise : 1250 -> « 1 250,00 DH ».
QString _montant(const QVariant &v);
// Taille de départ : le contenu plus ses marges, jamais plus grand que 95 % de
// la largeur et 90 % de la hauteur disponibles.
QSize taille_de_depart(QSize contenu, std::optional<QRect> disponible);

class DialogueArticleAchete : public QDialog {
    Q_OBJECT
public:
    explicit DialogueArticleAchete(QWidget *parent = nullptr, std::optional<qint64> fournisseur_id = std::nullopt,
                                   const QString &nom = QString(), bool avec_achat = true,
                                   std::optional<qint64> depot_defaut_id = std::nullopt);

    // Dépôt -> quantité des lignes cochées, dans l'ordre de la grille.
    std::vector<std::pair<QString, double>> quantites() const;
    // Vrai quand le nom est libre ; sinon l'avertissement rouge et OK éteint.
    bool _verifier_nom();
    void _maj_total();
    void _ajouter_source(const QString &nom_source, bool cochee = false);
    // « Nouveau dépôt… » : une ligne cochée de plus, créée à l'enregistrement.
    void _nouvelle_source();
    void _taille_de_depart();
    // Contrôles puis création de l'article et de l'achat.
    void enregistrer();

    bool avec_achat = true;
    // Nom de l'article créé, rien sans création.
    std::optional<QString> nom_cree;
    // Lignes d'achat (article_id, depot_id, quantite, prix_unitaire).
    QList<commun::Enregistrement> lignes;
    // Une ligne par dépôt de la grille : (nom, case, quantité).
    struct Source {
        QString nom;
        QCheckBox *case_cochee = nullptr;
        app::ui::widgets::ChampDecimal *quantite = nullptr;
    };
    std::vector<Source> _sources;

    QComboBox *fournisseur = nullptr;
    app::ui::widgets::DateSaisie *date = nullptr;
    QLineEdit *reference = nullptr;
    QLineEdit *nom = nullptr;
    QComboBox *activite = nullptr;
    QComboBox *unite = nullptr;
    app::ui::widgets::ChampDecimal *prix_achat = nullptr;
    app::ui::widgets::ChampDecimal *prix_vente = nullptr;
    app::ui::widgets::ChampDecimal *seuil = nullptr;
    QLineEdit *code_barres = nullptr;
    app::ui::widgets::ChampDecimal *reglement = nullptr;
    QComboBox *mode = nullptr;
    QGridLayout *grille = nullptr;
    QScrollArea *zone = nullptr;
    QLabel *avertissement = nullptr;
    QLabel *aucune_source = nullptr;
    QPushButton *bouton_nouvelle_source = nullptr;
    QLabel *total = nullptr;
    QPushButton *bouton_annuler = nullptr;
    QPushButton *bouton_ok = nullptr;

private:
    // Les lignes d'achat sont écrites, l'article existe : achat et règlement.
    void _enregistrer_achat();
};

}  // namespace tavustock::ui::dialogue_article_achete

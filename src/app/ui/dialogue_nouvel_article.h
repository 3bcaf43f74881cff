// Ajout d'un article aux deux applications d'un coup : liste, activité et
// prix de TavuClient, sources de TavuStock avec leur quantité de départ.
#pragma once

#include "articles_communs.h"
#include "commun/table_ordonnee.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace app::ui::widgets {
class ChampDecimal;
}

namespace app::ui::dialogue_nouvel_article {

// Champ d'une quantité de départ : 0 s'affiche « 0 (plus tard) ».
widgets::ChampDecimal *_quantite();

class DialogueNouvelArticle : public QDialog {
    Q_OBJECT
public:
    explicit DialogueNouvelArticle(QWidget *parent = nullptr, const QString &nom = QString(),
                                   const QString &activite = QString());

    // Ajoute une ligne de source sous les autres.
    void _ajouter_source(const QString &nom_source, bool cochee = false);
    // « Toutes les sources » cochée ou décochée par l'utilisateur.
    void _toutes_cochees(bool coche);
    // « Toutes les sources » suit les lignes, sans rappeler _toutes_cochees.
    void _maj_toutes();
    void _maj_aucune_source();
    void _nouvelle_source();
    // Verrouille l'unité sur celle d'un article que TavuStock connaît déjà.
    void _article_existant();
    // Source -> quantité de départ, pour les lignes cochées, dans leur ordre.
    commun::TableOrdonnee<double> sources_choisies() const;
    // Vérifie, crée l'article partout puis accepte ; un refus laisse ouvert.
    void enregistrer();

    // Ce que la création a fait ; rien tant qu'elle n'a pas réussi.
    std::optional<articles_communs::ResultatCreation> resultat;
    commun::TableOrdonnee<std::pair<QCheckBox *, widgets::ChampDecimal *>> _sources;

    QLineEdit *nom = nullptr;
    QComboBox *activite = nullptr;
    QComboBox *unite = nullptr;
    widgets::ChampDecimal *prix = nullptr;
    QGroupBox *groupe_sources = nullptr;
    QVBoxLayout *disposition_sources = nullptr;
    QCheckBox *toutes = nullptr;
    QGridLayout *grille = nullptr;
    QLabel *aucune_source = nullptr;
    QPushButton *bouton_nouvelle_source = nullptr;
    QPushButton *bouton_annuler = nullptr;
    QPushButton *bouton_ok = nullptr;
};

} // namespace app::ui::dialogue_nouvel_article

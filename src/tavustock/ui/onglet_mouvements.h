#pragma once

#include "app/ui/widgets.h"

#include <QCompleter>
#include <QDate>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Page « Mouvements » de TavuStock : saisie d'une entrée, d'une sortie ou
// d'une casse dans un dépôt, à n'importe quelle date, et liste des mouvements
// enregistrés avec ses filtres, sa correction et sa suppression.
namespace tavustock::ui::onglet_mouvements {

// Colonnes de la liste
inline constexpr int COL_DATE = 0;
inline constexpr int COL_ARTICLE = 1;
inline constexpr int COL_DEPOT = 2;
inline constexpr int COL_TYPE = 3;
inline constexpr int COL_QUANTITE = 4;
inline constexpr int COL_NOTES = 5;

// Texte décomposé (NFD), sans ses accents (marques non espaçantes), replié
// (casse Unicode complète) : « Étagère » et « ETAGERE » donnent « etagere ».
QString _normaliser(const QString& t);

// Date d'un mouvement : JJ/MM/AAAA tapé ou choisi, aujourd'hui au départ.
// Après l'ouverture du calendrier sur une date, le premier chiffre tapé
// remplace toute la date au lieu de s'y insérer.
class ChampDateMouvement : public app::ui::widgets::LigneDate {
    Q_OBJECT
public:
    explicit ChampDateMouvement(QWidget* parent = nullptr);

    // Texte ISO ; "" vide le champ
    void definir_iso(const QVariant& valeur) override;
    // Date lue, invalide pour un champ vide ou une date impossible
    QDate date() const;
    // Date absente ou invalide : le champ est vidé
    void setDate(const QDate& date);

    bool remplacement_en_attente() const { return _remplacer; }

public slots:
    void aujourd_hui();
    void ouvrir_calendrier() override;

protected:
    void keyPressEvent(QKeyEvent* evenement) override;
    void mousePressEvent(QMouseEvent* evenement) override;

private:
    bool _remplacer = false;
};

// Quantité d'un mouvement : vide tant qu'elle vaut 0, pour que le formulaire
// ne propose jamais un nombre que l'utilisateur n'a pas tapé ; une quantité
// nulle est refusée à l'enregistrement.
class ChampQuantite : public app::ui::widgets::ChampDecimal {
    Q_OBJECT
public:
    using ChampDecimal::ChampDecimal;

    QString textFromValue(double valeur) const override;
};

// Complétion sans égard aux accents ni à la casse : le texte tapé est
// comparé sous sa forme normalisée.
class _CompleterAccents : public QCompleter {
    Q_OBJECT
public:
    explicit _CompleterAccents(QAbstractItemModel* modele, QObject* parent = nullptr);

    QStringList splitPath(const QString& path) const override;
};

// Filtre des articles : une ligne passe quand le texte tapé normalisé est
// contenu dans son nom normalisé.
class _ModeleArticles : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Texte tapé tel quel : le motif de Qt le garde échappé
    const QString& motif() const { return _motif; }

public slots:
    void setFilterFixedString(const QString& motif);

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QString _motif;
};

class OngletMouvements : public QWidget {
    Q_OBJECT
public:
    explicit OngletMouvements(QWidget* parent = nullptr);

    // Listes du formulaire (actifs seuls) et des filtres (archivés compris) ;
    // le filtre garde son texte et son dépôt, et la liste n'est pas rafraîchie.
    void recharger_listes();
    void enregistrer();

    // Liste des mouvements d'après les filtres, titre et totaux
    void rafraichir();
    void effacer_filtres();
    void modifier_selection();
    void supprimer_selection();

    // Id de l'article de la liste dont le nom est le texte tapé (casse et
    // accents ignorés, texte entier), rien sinon ; le premier dans l'ordre.
    std::optional<qint64> _article_id_saisi() const;

    void _type_change(const QString& t);
    void _afficher_motif(bool visible);
    void _vider_formulaire();
    // Date ISO du formulaire, rien après avoir averti l'utilisateur
    std::optional<QString> _date_iso();
    void _signaler_hors_annee(const QString& iso);
    // Enregistre la correction du mouvement _mouvement_uid ; les refus sont
    // des commun::ErreurValeur.
    void _enregistrer_modification(const std::optional<QString>& iso = std::nullopt);
    void _annuler_edition();

    // Formulaire
    QComboBox* article;
    QComboBox* depot;
    QComboBox* type_mouvement;
    app::ui::widgets::ChampDecimal* quantite;
    ChampDateMouvement* date_mouvement;
    QPushButton* bouton_aujourd_hui;
    QComboBox* motif;
    QPlainTextEdit* notes;
    QGroupBox* groupe;
    QPushButton* bouton_enregistrer;
    QPushButton* bouton_annuler;

    // Liste
    QLabel* titre_liste;
    QTableWidget* tableau;
    QComboBox* filtre_article;
    QComboBox* filtre_depot;
    QComboBox* filtre_type;
    app::ui::widgets::ChampDate* filtre_debut;
    app::ui::widgets::ChampDate* filtre_fin;
    QPushButton* bouton_effacer_filtres;
    QPushButton* bouton_modifier;
    QPushButton* bouton_supprimer;

    bool _mode_edition = false;
    std::optional<QString> _mouvement_uid;
    QPointer<_ModeleArticles> _article_proxy;
    QPointer<_CompleterAccents> _article_completer;
    QLabel* _label_motif = nullptr;

private:
    void _construire_formulaire();
    void _construire_liste();
};

}  // namespace tavustock::ui::onglet_mouvements

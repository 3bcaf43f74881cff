// Éditeur d'un bon de livraison ou d'un bon de retour entier : un en-tête
// (client, date, numéro, type de livraison, source par défaut) au-dessus d'un
// tableau de lignes d'articles, totaux et stock suivis en direct, enregistré
// d'un bouton en une opération par ligne sous un même numéro.
#pragma once

#include "app/bon_livraison.h"
#include "app/liaison_stock.h"
#include "app/pieces.h"
#include "commun/enregistrement.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class ChampDecimal;
class LigneDate;
}

namespace app::ui::dialogue_bon_livraison {

using commun::Enregistrement;
using pieces::LigneBonPreremplie;
using pieces::Origine;

// --- Colonnes du tableau des lignes ---

inline constexpr int COL_NUM = 0;
inline constexpr int COL_ARTICLE = 1;
inline constexpr int COL_ACTIVITE = 2;
inline constexpr int COL_SOURCE = 3;
inline constexpr int COL_METRAGE = 4;
inline constexpr int COL_PRIX = 5;
inline constexpr int COL_TYPE_REMISE = 6;
inline constexpr int COL_REMISE = 7;
inline constexpr int COL_MONTANT = 8;
inline constexpr int COL_STOCK = 9;
inline constexpr int COL_SUPPRIMER = 10;

inline const QStringList ENTETES = {
    QStringLiteral("#"),       QStringLiteral("Article"),        QStringLiteral("Activité"),
    QStringLiteral("Source"),  QStringLiteral("Métrage"),        QStringLiteral("Prix unitaire"),
    QStringLiteral("Type de remise"), QStringLiteral("Remise"),  QStringLiteral("Montant"),
    QStringLiteral("Stock"),   QString()};

// Largeur de chaque colonne sauf l'article (360, seule redimensionnable).
inline const QMap<int, int> LARGEURS = {{COL_NUM, 34},         {COL_ACTIVITE, 130}, {COL_SOURCE, 120},
                                        {COL_METRAGE, 105},    {COL_PRIX, 110},     {COL_TYPE_REMISE, 110},
                                        {COL_REMISE, 100},     {COL_MONTANT, 120},  {COL_STOCK, 250},
                                        {COL_SUPPRIMER, 42}};
inline constexpr int LARGEUR_ARTICLE = 360;
inline constexpr int HAUTEUR_LIGNE = 42;

// Une ligne du tableau : ce qu'elle représente et ses widgets de cellule.
struct LigneEditeur {
    std::optional<qint64> operation_id;    // opération enregistrée montrée
    std::optional<Origine> origine;        // ligne de devis ou de commande livrée
    QString origine_article;               // article de cette ligne de pièce
    std::optional<double> prix_auto;       // dernier prix proposé (jamais 0)
    QPointer<QComboBox> article;
    QPointer<QComboBox> activite;
    QPointer<QComboBox> source;
    QPointer<widgets::ChampDecimal> metrage;
    QPointer<widgets::ChampDecimal> prix;
    QPointer<QComboBox> type_remise;       // donnée : la valeur stockée
    QPointer<widgets::ChampDecimal> remise;
    QPointer<QLabel> montant;
    QPointer<QLabel> stock;
    QPointer<QPushButton> supprimer;
};

// Livraisons par pièce : id de la pièce -> (rang de ligne -> quantité).
using LivraisonsParOrigine = std::map<qint64, pieces::QuantitesLivrees>;

class DialogueBonLivraison : public QDialog {
    Q_OBJECT
public:
    // `operations` : les lignes enregistrées du bon à modifier (vide : nouveau
    // bon) ; `date_iso` : la date proposée d'un nouveau bon (vide : aujourd'hui) ;
    // `mode` « retour » : bon de retour ; `lignes_initiales` et
    // `numero_initial` ne servent qu'à un nouveau bon.
    explicit DialogueBonLivraison(QWidget *parent = nullptr, std::optional<qint64> client_id = std::nullopt,
                                  const QList<Enregistrement> &operations = {}, const QString &date_iso = {},
                                  const QString &mode = QStringLiteral("livraison"),
                                  const QList<LigneBonPreremplie> &lignes_initiales = {},
                                  const QString &numero_initial = {});

    // --- Chargement et construction des lignes ---
    void _charger(const QString &date_iso);
    bool _numero_verrouille() const;
    QString _numero_propose() const;
    void _date_changee();
    QStringList _noms_articles() const;
    QComboBox *_combo_type_remise(const QString &courante);
    QComboBox *_combo_avec(const QStringList &valeurs, const QString &courante = {}, bool editable = false);
    std::shared_ptr<LigneEditeur> _ajouter_ligne(const LigneBonPreremplie &valeurs = {});
    // Réduit les colonnes visibles dans la même proportion quand leur somme
    // dépasse `largeur_disponible`.
    void _ajuster_largeurs(int largeur_disponible);

    // --- Suivi des lignes ---
    void _article_change(LigneEditeur &ligne, const QString &texte);
    void _maj_unite_ligne(LigneEditeur &ligne);
    std::optional<qint64> _client_actuel() const;
    void _suggerer_prix_ligne(LigneEditeur &ligne);
    void _client_change();
    void _supprimer_ligne(LigneEditeur &ligne);
    void _appliquer_source_defaut();
    std::optional<qint64> _resoudre_client() const;

    // --- Lignes de bon, totaux et stock ---
    QList<Enregistrement> _donnees_lignes() const;
    void _recalculer();
    void _afficher_stock(QLabel *etiquette, const Enregistrement &etat, double quantite = 0.0);

    // --- Enregistrement et résultats lus par l'appelant ---
    QString _messages_stock(const QList<liaison_stock::ProblemeStock> &problemes) const;
    void enregistrer();
    LivraisonsParOrigine livraisons_par_origine() const;
    std::optional<qint64> client_choisi() const { return _client_id; }
    std::optional<QString> date_iso() const;
    QString numero() const;
    std::optional<bon_livraison::ResultatBon> resultat() const { return _resultat; }

    // --- État ---
    std::optional<qint64> _client_id;
    QComboBox *champ_client = nullptr;  // rien : client fixé par l'appelant
    QList<Enregistrement> _existantes;
    QList<std::shared_ptr<LigneEditeur>> _lignes;
    std::optional<bon_livraison::ResultatBon> _resultat;
    QList<LigneBonPreremplie> _lignes_initiales;
    QString _numero_initial;
    QString _numero_auto;
    bool retour = false;
    QString type_operation;
    QStringList _emplacements;
    bool _avec_stock = false;

    // --- Widgets ---
    widgets::LigneDate *date = nullptr;
    QLineEdit *numero_bl = nullptr;
    QComboBox *type_livraison = nullptr;
    QComboBox *source_defaut = nullptr;
    QLabel *note_dates = nullptr;
    QLabel *note_origine = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_ajouter = nullptr;
    QPushButton *bouton_appliquer = nullptr;
    QLabel *alerte = nullptr;
    QLabel *totaux = nullptr;
    QPushButton *bouton_enregistrer = nullptr;
    QPushButton *bouton_annuler = nullptr;

private:
    QString _couleur_alerte;  // « proche », lue une fois à la construction
};

namespace interne {

// Champ décimal d'une ligne : 0 à 999 999 999,99, deux décimales, à droite.
widgets::ChampDecimal *_montant();
// Mot de l'unité dans la cellule de stock : « m » pour « Mètre », sinon « unité(s) ».
QString _unite(const QString &unite);

}  // namespace interne

}  // namespace app::ui::dialogue_bon_livraison

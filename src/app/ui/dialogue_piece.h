// Saisie d'un devis ou d'un bon de commande, et son impression
#pragma once

#include "app/pieces.h"
#include "commun/enregistrement.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace app::ui::widgets {
class ChampDecimal;
class LigneDate;
} // namespace app::ui::widgets

namespace app::ui::dialogue_piece {

using commun::Enregistrement;

// Colonnes du tableau des lignes
inline constexpr int COL_NUM = 0;
inline constexpr int COL_ARTICLE = 1;
inline constexpr int COL_ACTIVITE = 2;
inline constexpr int COL_QUANTITE = 3;
inline constexpr int COL_PRIX = 4;
inline constexpr int COL_MONTANT = 5;
inline constexpr int COL_LIVRE = 6;
inline constexpr int COL_SUPPRIMER = 7;

// Une rangée du tableau : ses champs, le dernier prix proposé (rien quand le
// prix est vide ou tapé à la main) et les livraisons déjà faites de la ligne.
struct Ligne {
    QComboBox *article = nullptr;
    QComboBox *activite = nullptr;
    widgets::ChampDecimal *quantite = nullptr;
    widgets::ChampDecimal *prix = nullptr;
    QLabel *montant = nullptr;
    QPushButton *supprimer = nullptr;
    std::optional<double> prix_auto;
    QList<Enregistrement> livraisons;
    QLabel *livre = nullptr;
};

// Champ de quantité ou de prix : 0 à 999 999 999,99, deux décimales, vide à zéro.
widgets::ChampDecimal *_nombre();

class DialoguePiece : public QDialog {
    Q_OBJECT
public:
    // genre « devis » ou « commande » ; avec piece_id, la pièce enregistrée (son
    // genre et son client l'emportent sur ceux donnés)
    explicit DialoguePiece(QWidget *parent, const QString &genre = pieces::DEVIS,
                           std::optional<qint64> client_id = std::nullopt,
                           std::optional<qint64> piece_id = std::nullopt);

    std::optional<Enregistrement> piece;
    QString genre;
    // Après l'enregistrement : la pièce enregistrée, et vrai pour « Enregistrer et imprimer »
    std::optional<qint64> piece_id;
    bool imprimer_apres = false;
    std::optional<qint64> _client_id;
    std::vector<std::shared_ptr<Ligne>> _lignes;

    QComboBox *client = nullptr;
    widgets::LigneDate *date = nullptr;
    QLineEdit *numero = nullptr;
    widgets::LigneDate *date_limite = nullptr;
    QLineEdit *reference = nullptr;
    QComboBox *statut = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_ajouter = nullptr;
    QPlainTextEdit *notes = nullptr;
    QLabel *total = nullptr;
    QPushButton *bouton_annuler = nullptr;
    QPushButton *bouton_imprimer = nullptr;
    QPushButton *bouton_enregistrer = nullptr;

    // Client désigné par le texte du choix : l'entrée choisie quand son nom est
    // ce texte, sinon le client de ce nom (casse, espaces, accents composés).
    std::optional<qint64> _client_actuel() const;
    // Propose de nouveau le prix automatique de chaque ligne.
    void _client_change();

    // Ajoute une rangée, vide ou d'après une ligne enregistrée.
    std::shared_ptr<Ligne> _ajouter_ligne(const Enregistrement &valeurs = {}, bool automatique = true);
    // Retire la rangée, ou la vide quand elle est la seule.
    void _supprimer_ligne(const std::shared_ptr<Ligne> &ligne);
    void _article_change(Ligne &ligne);
    // Prix spécial du client, sinon prix de base, jamais sur un prix tapé à la main.
    void _proposer_prix(Ligne &ligne);
    // Liste d'articles du poste, puis articles du stock absents de celle-ci.
    QStringList _noms_articles() const;
    void _recalculer();
    // Une ligne par rangée, rangées vides comprises.
    QList<Enregistrement> donnees_lignes() const;

    void _charger();
    // Vérifie l'en-tête, enregistre, ferme la fenêtre ; un refus laisse tout en place.
    void enregistrer(bool imprimer = false);

private:
    void _construire();
    void _renumeroter();
};

// Page imprimable de la pièce enregistrée.
QString html_piece(qint64 piece_id);
// Aperçu avant impression de la pièce ; rien pour une pièce introuvable.
void imprimer(QWidget *parent, qint64 piece_id);

namespace interne {

// L'aperçu qu'ouvre imprimer (parent, html, titre) ; remplaçable par les tests.
extern std::function<void(QWidget *, const QString &, const QString &)> _apercu;

} // namespace interne

} // namespace app::ui::dialogue_piece

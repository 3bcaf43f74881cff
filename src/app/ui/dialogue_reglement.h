// Saisie de plusieurs paiements d'un même client en une fois
#pragma once

#include "app/config.h"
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
class QWidget;

namespace app::ui::widgets {
class LigneDate;
}

namespace app::ui::dialogue_reglement {

inline constexpr int COL_MODE = 0;
inline constexpr int COL_NUMERO = 1;
inline constexpr int COL_ECHEANCE = 2;
inline constexpr int COL_MONTANT = 3;
inline constexpr int COL_STATUT = 4;
inline constexpr int COL_NOTES = 5;
inline constexpr int COL_RETIRER = 6;

inline const QStringList ENTETES = {
    QStringLiteral("Mode de paiement"), QStringLiteral("N° chèque / effet"), QStringLiteral("Échéance"),
    QStringLiteral("Montant (") + config::DEVISE + QStringLiteral(")"), QStringLiteral("Statut"),
    QStringLiteral("Notes"),            QString(),
};

inline constexpr int LIGNES_AU_DEPART = 3;

// Valeurs d'une ligne du tableau, lues par la validation
struct LigneReglement {
    QString mode;                                   // "" quand aucun mode n'est choisi
    QString numero;
    widgets::LigneDate *echeance_widget = nullptr;  // le champ lui-même : actif ou non, texte tapé
    double montant = 0.0;
    QString statut;                                 // tel qu'affiché
    QString notes;
};

// Ce que la validation rend quand toutes les lignes passent
struct PaiementsValides {
    qint64 client_id = 0;
    QString date_iso;
    QList<commun::Enregistrement> lignes;  // une opération « Paiement » par ligne, dans l'ordre
    QList<int> rangs;                      // rang du tableau de chaque ligne retenue
};

class DialogueReglements : public QDialog {
    Q_OBJECT
public:
    explicit DialogueReglements(QWidget *parent = nullptr, std::optional<qint64> client_id = std::nullopt,
                                const QString &date_iso = QString());

    // Ajoute une ligne en bas du tableau, le mode choisi quand il n'est pas vide
    void ajouter_ligne(const QString &mode = QString());

    // Vérifie tout le tableau sans rien écrire ; rien (boîte déjà montrée) au premier défaut
    std::optional<PaiementsValides> valider();
    // Valide, enregistre toutes les lignes, puis accepte le dialogue
    void enregistrer();

    std::optional<qint64> client_choisi() const { return _client_id; }
    // "" avant un enregistrement réussi
    QString date_iso() const { return _date_iso; }
    QList<qint64> operations_creees() const { return _operations_creees; }

    // Rang de la ligne dont la cellule `colonne` porte ce widget ; -1 sinon
    int _rang_de(const QWidget *widget, int colonne) const;
    void _retirer(QPushButton *bouton);
    void _mode_change(QComboBox *choix_mode);
    LigneReglement _ligne(int rang) const;
    void _maj_total();
    // Le client des paiements : fixé à l'ouverture, ou le client actif que nomme le choix
    std::optional<qint64> _client();
    // Boîte « Paiements non enregistrés », préfixée du numéro de ligne quand il y en a un
    void _refuser(std::optional<int> rang, const QString &message);

    QComboBox *champ_client = nullptr;
    widgets::LigneDate *date = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_ajouter = nullptr;
    QLabel *total = nullptr;

private:
    std::optional<qint64> _client_id;
    QList<qint64> _operations_creees;
    QString _date_iso;
};

}  // namespace app::ui::dialogue_reglement

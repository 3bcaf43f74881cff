// Dialogues de TavuClient sans module à eux
#pragma once

#include <QDialog>
#include <QString>
#include <QList>
#include <QStringList>

#include "commun/enregistrement.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace app::ui::dialogues {

// Provisoire : import des clients depuis un tableur ; en attendant, une fenêtre
// modale vide qui n'écrit rien.
class DialogueImportClients : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportClients(QWidget *parent = nullptr);
};

// --- Journal des modifications ---

// Journal des modifications en lecture seule, le plus récent d'abord : celui d'un client
// (titré de son nom), ou tout le journal sans client ; filtré à chaque frappe.
class DialogueJournal : public QDialog {
    Q_OBJECT
public:
    DialogueJournal(QWidget *parent, std::optional<qint64> client_id, const QString &client_nom = QString());

    static const QStringList COLONNES;

    // Relit les lignes avec le filtre tel que tapé
    void charger();

    std::optional<qint64> client_id;
    QLineEdit *recherche = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *resume = nullptr;
};

// --- Classement des opérations par activité ---

// Donne une activité, client par client, aux opérations de chiffre d'affaires qui n'en ont pas
class DialogueClassement : public QDialog {
    Q_OBJECT
public:
    explicit DialogueClassement(QWidget *parent = nullptr);

    static const QStringList COLONNES;

    // Met dans chaque ligne l'activité montrée par « Mettre tous les clients en : »
    void remplir_tout();
    // Confirme puis classe les clients choisis, et ferme
    void enregistrer();

    QList<commun::Enregistrement> _lignes;
    QList<QComboBox *> choix;
    int classees = 0;
    QLabel *intro = nullptr;
    QComboBox *tout_mettre = nullptr;
    QPushButton *bouton_tout = nullptr;
    QTableWidget *tableau = nullptr;
    QLabel *vide = nullptr;
    QPushButton *bouton_enregistrer = nullptr;
    QPushButton *bouton_fermer = nullptr;
};

// --- Contrôle des données ---

// Anomalies de toute la base et correction des dates lisibles mal écrites
class DialogueControle : public QDialog {
    Q_OBJECT
public:
    explicit DialogueControle(QWidget *parent = nullptr);

    static const QStringList COLONNES;

    // Relance le contrôle et refait le tableau et le résumé
    void analyser();
    // Confirme, corrige les dates, puis relance le contrôle
    void corriger_dates();

    // Dates réécrites par cette fenêtre
    int corrections = 0;
    QLabel *intro = nullptr;
    QTableWidget *tableau = nullptr;
    QPushButton *bouton_dates = nullptr;
    QPushButton *bouton_relancer = nullptr;
    QPushButton *bouton_fermer = nullptr;
};

} // namespace app::ui::dialogues

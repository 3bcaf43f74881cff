// Dialogues de TavuClient sans module à eux
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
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

} // namespace app::ui::dialogues

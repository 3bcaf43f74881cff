// Dialogues de TavuClient sans module à eux
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QTabWidget;

namespace app::ui::dialogues {

// Provisoire : la fenêtre des paramètres, réduite à ses cinq pages vides
// (« Entreprise », « Listes », « Affichage », « Réseau », « Sauvegarde »).
class DialogueParametres : public QDialog {
    Q_OBJECT
public:
    explicit DialogueParametres(QWidget *parent = nullptr);

    QTabWidget *onglets = nullptr;
};

// Provisoire : import des clients depuis un tableur ; en attendant, une fenêtre
// modale vide qui n'écrit rien.
class DialogueImportClients : public QDialog {
    Q_OBJECT
public:
    explicit DialogueImportClients(QWidget *parent = nullptr);
};

// --- Journal des modifications ---

// Journal d'un client (ou de tous sans client), titré de son nom.
// Provisoire : la fenêtre, son filtre et les en-têtes du tableau, sans lignes.
class DialogueJournal : public QDialog {
    Q_OBJECT
public:
    DialogueJournal(QWidget *parent, std::optional<qint64> client_id, const QString &client_nom = QString());

    std::optional<qint64> client_id;
};

} // namespace app::ui::dialogues

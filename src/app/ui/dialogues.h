// Dialogues de TavuClient sans module à eux
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

namespace app::ui::dialogues {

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

// --- Classement, contrôle des données, paramètres ---
// Provisoire : des fenêtres modales vides qui n'écrivent rien.

// Activité donnée aux opérations qui n'en ont pas, client par client.
class DialogueClassement : public QDialog {
    Q_OBJECT
public:
    explicit DialogueClassement(QWidget *parent = nullptr) : QDialog(parent) {}
};

// Contrôle des données ; `corrections` : dates corrigées pendant l'ouverture.
class DialogueControle : public QDialog {
    Q_OBJECT
public:
    explicit DialogueControle(QWidget *parent = nullptr) : QDialog(parent) {}

    int corrections = 0;
};

// Paramètres (Entreprise, Listes, Affichage, Réseau, Sauvegarde).
class DialogueParametres : public QDialog {
    Q_OBJECT
public:
    explicit DialogueParametres(QWidget *parent = nullptr) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Paramètres"));
    }
};

} // namespace app::ui::dialogues

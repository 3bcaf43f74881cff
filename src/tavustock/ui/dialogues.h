// Dialogues de gestion de TavuStock : les dépôts.
#pragma once

#include <QDialog>
#include <QPair>
#include <QString>

#include <optional>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace tavustock::ui::dialogues {

// Rôle de la cellule « Nom » qui porte l'id du dépôt.
inline constexpr int ROLE_ID = 1000;

namespace interne {

// Invite de texte standard de Qt ; rend (texte tel que tapé, validé). Ne
// nettoie ni ne vérifie rien.
QPair<QString, bool> _demander_texte(QWidget* parent, const QString& titre, const QString& message,
                                     const QString& valeur_initiale = QString());

}  // namespace interne

// Liste des dépôts, ajout, nouveau nom, archivage et réactivation. Un dépôt
// n'est jamais supprimé.
class DialogueDepots : public QDialog {
    Q_OBJECT
public:
    explicit DialogueDepots(QWidget* parent = nullptr);

    // Relit les dépôts (archivés compris quand la case est cochée).
    void rafraichir();
    void ajouter();
    void renommer();
    void archiver();
    // Id du dépôt de la ligne courante, rien sans ligne courante.
    std::optional<qint64> _depot_selectionne() const;

    QTableWidget* tableau = nullptr;
    QCheckBox* inclure_archives = nullptr;
    QPushButton* bouton_ajouter = nullptr;
    QPushButton* bouton_renommer = nullptr;
    QPushButton* bouton_archiver = nullptr;
    QPushButton* bouton_fermer = nullptr;
};

}  // namespace tavustock::ui::dialogues

#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Rôle du poste à la première installation, et adresse du poste principal.

// Ce poste garde les données (principal) ou se connecte à un autre (secondaire).
// Accepté : mode_poste et adresse_poste_principal rendent déjà le choix.
class DialogueChoixPoste : public QDialog {
    Q_OBJECT
public:
    explicit DialogueChoixPoste(QWidget* parent = nullptr);

    // Bouton OK : enregistre le choix et accepte, ou avertit et reste ouvert.
    void valider();

    QRadioButton* choix_principal = nullptr;
    QRadioButton* choix_secondaire = nullptr;
    QLineEdit* adresse = nullptr;
    QPushButton* bouton_tester = nullptr;
    QDialogButtonBox* boutons = nullptr;
};

// Adresse réseau du poste principal : saisie, test et enregistrement ; ne
// change jamais le mode du poste. Accepté seulement quand l'adresse est stockée.
class DialogueAdressePoste : public QDialog {
    Q_OBJECT
public:
    explicit DialogueAdressePoste(QWidget* parent = nullptr);

    // Bouton OK : stocke l'adresse normalisée et accepte, ou avertit et reste ouvert.
    void valider();

    QLineEdit* adresse = nullptr;
    QPushButton* bouton_tester = nullptr;
    QDialogButtonBox* boutons = nullptr;
};

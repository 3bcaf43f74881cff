#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Déblocage d'un compte administrateur par l'assistance du fabricant : le poste
// montre un code de demande, l'assistance rend sa signature Ed25519, et le
// compte reçoit un mot de passe temporaire sans numéro de secours.

// Sur le poste principal seulement. Accepté : un compte a été débloqué, son nom
// et son mot de passe temporaire sont dans nom_debloque et mot_de_passe_temporaire.
class DialogueDeblocageAdmin : public QDialog {
    Q_OBJECT
public:
    explicit DialogueDeblocageAdmin(QWidget* parent = nullptr);

    // Bouton « Débloquer ».
    void valider();

    // Code de demande de cette ouverture, jamais renouvelé tant qu'elle dure.
    QString code_demande;
    std::optional<QString> nom_debloque;
    std::optional<QString> mot_de_passe_temporaire;

    QLabel* affichage_demande = nullptr;
    QPushButton* bouton_copier = nullptr;
    QComboBox* compte = nullptr;
    QPlainTextEdit* code_deblocage = nullptr;
    QPushButton* bouton_debloquer = nullptr;
    QPushButton* bouton_annuler = nullptr;
};

// --- Codes de demande et de déblocage (sans widget) ---

// Douze caractères tirés au hasard parmi les majuscules et les chiffres 2 à 9,
// sans I ni O, en trois groupes de quatre : « K7QX-M2ZD-9HTA ».
QString nouveau_code_demande();

// Vrai seulement quand `code_deblocage` (Base32, casse et signes ignorés) est
// la signature, par la clé publique de l'assistance, du préfixe suivi de
// `code_demande` tel quel. Ne lève jamais.
bool verifier_code_deblocage(const QString& code_demande, const QString& code_deblocage);

// Remplace la clé publique (32 octets en hexadécimal) et le préfixe de la
// construction ; des textes nuls remettent ceux-ci (tests).
void _definir_cle_deblocage(const QString& cle_publique_hex, const QString& prefixe);

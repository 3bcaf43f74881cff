#pragma once

#include "serveur_reseau.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Gestion des comptes par l'administrateur, sur le poste principal à travers
// la session : chaque règle est vérifiée par le serveur, l'écran n'en ajoute pas.

// Formulaire d'un compte : création (nom, mot de passe, rôle, accès), droits
// (rôle, accès) ou nouveau mot de passe. OK appelle `enregistrer` ; un refus du
// serveur est montré et le formulaire reste ouvert avec ce qui a été saisi.
class FormulaireCompte : public QDialog {
    Q_OBJECT
public:
    enum class Usage { Creation, Droits, MotDePasse };

    FormulaireCompte(QWidget* parent, Usage usage, const QJsonObject& compte,
                     std::function<void(FormulaireCompte&)> enregistrer);

    void valider();
    // Clés de module cochées, dans l'ordre des modules.
    QStringList modules_choisis() const;
    QString role_choisi() const;

    Usage usage;
    QLineEdit* nom = nullptr;           // création seulement
    QLineEdit* mot_de_passe = nullptr;  // création et nouveau mot de passe
    QLineEdit* confirmation = nullptr;
    QComboBox* role = nullptr;          // création et droits
    QList<QCheckBox*> modules;          // propriété « cle » : la clé du module

private:
    std::function<void(FormulaireCompte&)> enregistrer_;
};

class DialogueGestionComptes : public QDialog {
    Q_OBJECT
public:
    DialogueGestionComptes(QWidget* parent, std::shared_ptr<serveur_reseau::Session> session);

    // Recharge la liste depuis le poste principal.
    void charger();
    void nouveau_compte();
    void modifier_droits();
    void reinitialiser_mot_de_passe();
    void supprimer();
    // Postes connectés au poste principal ; possible sans montrer ce dialogue.
    void postes_connectes();

    QTableWidget* table = nullptr;
    QPushButton* bouton_nouveau = nullptr;
    QPushButton* bouton_droits = nullptr;
    QPushButton* bouton_mot_de_passe = nullptr;
    QPushButton* bouton_supprimer = nullptr;
    QPushButton* bouton_postes = nullptr;
    QPushButton* bouton_fermer = nullptr;
    QJsonArray comptes;

private:
    // Compte de la ligne choisie.
    std::optional<QJsonObject> compte_choisi() const;
    void suivre_selection();

    std::shared_ptr<serveur_reseau::Session> session_;
};

// « Administrateur », « Employé », « Lecture seule » ; un rôle inconnu tel quel.
QString libelle_role(const QString& role);

#pragma once

#include "serveur_reseau.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

// Écran de connexion du démarrage : création du premier compte administrateur,
// connexion au poste principal (complétée du numéro de secours et du mot de
// passe définitif), connexion hors ligne d'un poste secondaire.
class DialogueLogin : public QDialog {
    Q_OBJECT
public:
    DialogueLogin(QWidget* parent, const QString& url_serveur);

    // Bouton de validation, et Entrée dans le mot de passe ou sa confirmation.
    void valider();

    // Complète le compte après une connexion en ligne puis ouvre la session.
    bool _finaliser_connexion(const QString& mot_de_passe_saisi);
    bool _demander_numero_secours();
    // Sur un poste secondaire, retient le compte pour le hors ligne ; ne lève jamais.
    void _retenir_pour_hors_ligne();
    bool _connexion_hors_ligne(const QString& nom, const QString& mot_de_passe);

    // « Mot de passe oublié ? » : numéro de secours, assistance ou rien.
    void mot_de_passe_oublie();
    void _mot_de_passe_oublie_avec_numero();
    // Sur le poste principal seulement : ouvre le déblocage par l'assistance.
    void _deblocage_par_assistance();

    // Changements de rôle du poste ; chacun finit le dialogue refusé avec `redemarrer`.
    void redevenir_principal();
    void redevenir_secondaire();
    // Corrige l'adresse du poste principal ; la prochaine validation s'y connecte.
    void modifier_adresse();

    // Vrai quand une adresse de poste principal est stockée et que la base tient
    // des données ; faux sur toute erreur de lecture.
    static bool _etait_secondaire();

    QString url_serveur;
    std::shared_ptr<serveur_reseau::Session> session;
    bool _mode_creation = false;
    // Vrai quand le poste vient de changer de rôle : le lanceur rouvre une connexion.
    bool redemarrer = false;

    QLabel* info = nullptr;
    QLineEdit* nom_utilisateur = nullptr;
    QLineEdit* mot_de_passe = nullptr;
    QLineEdit* numero_secours = nullptr;
    QLineEdit* confirmation = nullptr;
    QPushButton* bouton_oublie = nullptr;
    QPushButton* bouton_valider = nullptr;
    QPushButton* bouton_adresse = nullptr;
    QPushButton* bouton_principal = nullptr;
    QPushButton* bouton_secondaire = nullptr;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void _avertir(const QString& titre, const QString& texte);
};

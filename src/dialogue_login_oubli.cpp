// Écran de connexion : mot de passe oublié d'un administrateur (numéro de
// secours, ou déblocage par l'assistance sur le poste principal).
#include "dialogue_login.h"
#include "dialogue_login_interne.h"

#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "commun/texte.h"
#include "dialogue_deblocage.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace sr = serveur_reseau;
using commun::texte::nettoyer;
using namespace dialogue_login_interne;

// The choice is read from clickedButton(), because custom buttons give exec() no usable standard
// code. The pointers stay valid for the comparison since boite owns the buttons until the end of
// the method. Annuler, or closing the box, matches neither pointer and nothing happens.
void DialogueLogin::mot_de_passe_oublie()
{
    QMessageBox boite(this);
    boite.setWindowTitle(QStringLiteral("Mot de passe oublié"));
    boite.setText(QStringLiteral("Avez-vous encore le numéro de secours de l'administrateur ?"));
    boite.setInformativeText(QStringLiteral("Employé : demandez à l'administrateur de réinitialiser votre mot de passe "
                                            "(Outils > Gestion des comptes)."));
    QPushButton* avec_numero = boite.addButton(QStringLiteral("Oui, j'ai le numéro"), QMessageBox::AcceptRole);
    QPushButton* assistance = boite.addButton(QStringLiteral("Non, contacter l'assistance"), QMessageBox::ActionRole);
    boite.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    boite.exec();
    if (boite.clickedButton() == assistance)
        _deblocage_par_assistance();
    else if (boite.clickedButton() == avec_numero)
        _mot_de_passe_oublie_avec_numero();
}

// Exchanges the rescue number for a temporary password on the server, then uses that password to
// log in and replace it at once. All the questions come before the login, so cancelling one
// returns with session untouched and the login dialog still open. After the exchange, however, the
// temporary password has already been issued.
void DialogueLogin::_mot_de_passe_oublie_avec_numero()
{
    QString nom = nettoyer(nom_utilisateur->text());
    if (nom.isEmpty()) {
        const auto saisi = demander(this, QStringLiteral("Mot de passe oublié"),
                                    QStringLiteral("Nom d'utilisateur administrateur :"), QLineEdit::Normal);
        // The name is tested again after cleaning, so an answer that nettoyer reduces to nothing
        // counts as a cancellation and never reaches the server.
        if (!saisi || nettoyer(*saisi).isEmpty())
            return;
        nom = nettoyer(*saisi);
    }
    const auto numero = demander(this, QStringLiteral("Vérification de sécurité"),
                                 QStringLiteral("Entrez le numéro de secours enregistré pour ce compte :"),
                                 QLineEdit::Normal);
    if (!numero)
        return;
    QString temporaire;
    try {
        temporaire = sr::mot_de_passe_oublie(url_serveur, nom, *numero);
    } catch (const sr::ErreurConnexion& e) {
        _avertir(QStringLiteral("Réinitialisation refusée"), e.message());
        return;
    }
    // Shown before the new password is asked for: if the user gives up at one of the next two
    // prompts, this message is where the temporary password was given.
    QMessageBox::information(this, QStringLiteral("Réinitialisation autorisée"),
                             QStringLiteral("Votre numéro de secours a été vérifié.\n\nMot de passe temporaire :\n")
                                 + temporaire
                                 + QStringLiteral("\n\nUtilisez-le pour vous connecter. Vous devrez immédiatement "
                                                  "choisir un nouveau mot de passe."));
    const auto nouveau = demander(this, QStringLiteral("Nouveau mot de passe"),
                                  QStringLiteral("Choisissez votre nouveau mot de passe (8 caractères minimum) :"),
                                  QLineEdit::Password);
    if (!nouveau)
        return;
    const auto repete = demander(this, QStringLiteral("Confirmation"),
                                 QStringLiteral("Confirmez le nouveau mot de passe :"), QLineEdit::Password);
    if (!repete)
        return;
    if (*nouveau != *repete) {
        _avertir(QStringLiteral("Mots de passe différents"),
                 QStringLiteral("Les deux mots de passe ne correspondent pas."));
        return;
    }
    // The order matters: the login needs the temporary password, and the change needs both the
    // session it opens and that same password as the old one. The provisional mark is lifted only
    // once the change has gone through.
    try {
        session = sr::se_connecter(url_serveur, nom, temporaire);
        sr::changer_mot_de_passe(*session, temporaire, *nouveau);
        session->modifier_utilisateur(QStringLiteral("mot_de_passe_provisoire"), false);
    } catch (const sr::ErreurConnexion& e) {
        // The login may have succeeded before the change failed, in which case session is already
        // set. Dropping it keeps a half-finished login from staying in the dialog.
        session.reset();
        _avertir(QStringLiteral("Connexion impossible"), e.message());
        return;
    }
    _retenir_pour_hors_ligne();
    // The session is made active before accept() ends the dialog, so code that resumes after
    // exec() already finds it.
    sr::definir_session_active(session);
    accept();
}

void DialogueLogin::_deblocage_par_assistance()
{
    // Any mode other than PRINCIPAL stops here, before the unlocking dialog is built.
    if (app::depot::mode_poste() != PRINCIPAL) {
        QMessageBox::information(this, QStringLiteral("À faire sur le poste principal"),
                                 QStringLiteral("Le déblocage se fait sur le poste principal (celui qui garde les "
                                                "données). Ouvrez le logiciel sur ce poste-là, puis « Mot de passe "
                                                "oublié ? »."));
        return;
    }
    DialogueDeblocageAdmin deblocage(this);
    if (deblocage.exec() != QDialog::Accepted)
        return;
    // This only fills in the login form; no session is opened, and the user still has to validate.
    // A missing value becomes an empty field.
    nom_utilisateur->setText(deblocage.nom_debloque.value_or(QString()));
    mot_de_passe->setText(deblocage.mot_de_passe_temporaire.value_or(QString()));
    mot_de_passe->setFocus();
}


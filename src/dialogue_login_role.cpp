// Écran de connexion : le poste redevient principal ou secondaire, ou change
// l'adresse de son poste principal.
#include "dialogue_login.h"
#include "dialogue_login_interne.h"

#include "app/depot_parametres.h"
#include "commun/texte.h"
#include "diagnostic.h"
#include "dialogue_choix_poste.h"
#include "sauvegarde_commune.h"

#include <QDateTime>
#include <QDir>
#include <QMessageBox>

#include <system_error>

namespace sr = serveur_reseau;
using namespace dialogue_login_interne;

// Each step that can stop the change comes before the mode is stored: a refusal or a server that
// does not start leaves the station in its current role. No is the default button, so pressing
// Enter by reflex changes nothing.
void DialogueLogin::redevenir_principal()
{
    if (QMessageBox::question(this, QStringLiteral("Redevenir le poste principal"),
                              QStringLiteral("Ce poste va de nouveau garder les données lui-même, et les autres postes "
                                             "pourront s'y connecter.\n\nÀ faire seulement si ce poste ÉTAIT le poste "
                                             "principal (ou s'il doit le devenir). Continuer ?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    try {
        sr::demarrer_serveur();
    } catch (const std::system_error& e) {
        // The system error text is in the local 8-bit encoding, hence fromLocal8Bit rather than
        // UTF-8.
        QMessageBox::critical(this, QStringLiteral("Serveur local"),
                              QStringLiteral("Impossible de démarrer le serveur local : ")
                                  + QString::fromLocal8Bit(e.what()));
        return;
    }
    app::depot::definir_mode_poste(PRINCIPAL);
    // Devenu secondaire d'une autre base plus tard, la synchronisation le remarquera.
    app::depot::definir_base_connue(app::depot::identifiant_base());
    // Set before reject(), which ends the dialog: the caller tells a role change from a plain
    // refusal by this flag.
    redemarrer = true;
    reject();
}

// Asks for confirmation, then the address, then attempts a backup, and only then stores the new
// mode. Cancelling either dialog therefore leaves the mode as it was.
void DialogueLogin::redevenir_secondaire()
{
    if (QMessageBox::question(this, QStringLiteral("Poste secondaire"),
                              QStringLiteral("Ce poste va de nouveau se connecter au poste principal (vérifiez son "
                                             "adresse à l'étape suivante). Ses données ne sont PAS effacées.\n\n"
                                             "Après la connexion, choisissez « Fusionner (même entreprise) » quand le "
                                             "logiciel le propose : les saisies des deux postes seront réunies.\n\n"
                                             "Continuer ?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    DialogueAdressePoste adresse(this);
    if (adresse.exec() != QDialog::Accepted)
        return;
    // Sauvegarde de précaution : son échec n'empêche pas le changement.
    try {
        // The time goes into the name so that successive backups stay apart: 14:07:09 gives
        // 14h0709. The h is quoted because a bare h is an hour field in Qt formats.
        const QString nom = QStringLiteral("tavu_avant_retour_secondaire_")
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss"))
                            + QStringLiteral(".zip");
        sauvegarde_commune::creer(QDir(sauvegarde_commune::dossier()).filePath(nom));
    } catch (const std::exception& e) {
        diagnostic::_trace(QStringLiteral("sauvegarde avant retour en secondaire impossible : ")
                           + QString::fromUtf8(e.what()));
    }
    app::depot::definir_mode_poste(SECONDAIRE);
    redemarrer = true;
    reject();
}

void DialogueLogin::modifier_adresse()
{
    DialogueAdressePoste adresse(this);
    if (adresse.exec() != QDialog::Accepted)
        return;
    // The address is read back from the settings after the dialog is accepted, and resolved as for
    // a secondary station whatever mode is stored. Neither redemarrer nor the dialog result is
    // touched, so the login screen stays open and goes on with the new url_serveur.
    url_serveur = sr::adresse_serveur_pour_ce_poste(SECONDAIRE, app::depot::adresse_poste_principal());
    _mode_creation = false;
}

bool DialogueLogin::_etait_secondaire()
{
    try {
        // The address is tested first: when it is empty, the database is not queried at all.
        return !commun::texte::nettoyer(app::depot::adresse_poste_principal()).isEmpty()
               && app::depot::contient_des_donnees();
    } catch (const std::exception&) {
        return false;
    }
}

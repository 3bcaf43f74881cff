// Ce qu'une fenêtre montre quand une passe de synchronisation échoue : session
// perdue, ou poste principal qui tient une autre base.
#include "permissions_ecrans.h"

#include "commun/texte.h"
#include "diagnostic.h"
#include "fenetres_gardees.h"
#include "serveur_reseau.h"
#include "sync_moteur.h"

#include <QApplication>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

namespace permissions {

namespace {

// Turns a failed synchronisation pass into what the user sees and can decide. Two predicates sort
// the stored exception by rethrowing it, and two handlers act on the window: one ends the session
// and closes the window, the other offers ways to bring the two databases together and runs the
// chosen one through sync_moteur. Both handlers keep a flag as a dynamic property on the window,
// so that repeated passes do not stack the same dialog. The flag therefore lives and dies with its
// window.
const char *const SESSION_PERDUE_EN_COURS = "_session_perdue_en_cours";
const char *const BASE_DIFFERENTE_SIGNALEE = "_base_differente_signalee";

bool drapeau(const QObject *fenetre, const char *nom) { return fenetre->property(nom).toBool(); }

// « Classe : message », la classe sous son nom court (« ErreurConnexion »,
// « BaseDifferente »), sans l'espace de noms du code.
QString classe_et_message(std::exception_ptr erreur)
{
    const diagnostic::RapportErreur rapport = diagnostic::rapport_exception(erreur);
    // Keeps what follows the last "::", so "sync_moteur::BaseDifferente" becomes "BaseDifferente";
    // a name without a namespace is kept whole.
    return rapport.type.section(QStringLiteral("::"), -1) + QStringLiteral(" : ") + rapport.message;
}

const QString INFO_BASE_DIFFERENTE = QStringLiteral(
    "Cela arrive quand :\n"
    "• ce poste était un poste principal et se connecte maintenant à un autre ;\n"
    "• l'adresse du poste principal a été changée vers une autre installation ;\n"
    "• le poste principal a été restauré depuis une sauvegarde.\n\n"
    "« Reprendre les données du principal » remplace les données de CE poste par celles du poste principal "
    "(une sauvegarde complète de ce poste est faite avant). Si ce poste a des données à garder, choisissez "
    "« Ne rien faire » et vérifiez d'abord l'adresse du poste principal.");

const QString INFO_PRINCIPAL_VIDE = QStringLiteral(
    "Le poste principal est VIDE (nouvel ordinateur ou réinstallation ?).\n\n"
    "« Envoyer les données de ce poste au principal » recopie toutes les données de CE poste sur le poste "
    "principal. C'est le bon choix si l'ancien poste principal a été remplacé.");

const QString INFO_FUSION = QStringLiteral(
    "\n\n« Fusionner (même entreprise) » : si ce poste a seulement été séparé un moment (passé en poste "
    "principal par erreur, absence...), il envoie ses saisies au principal et reçoit les siennes. RIEN n'est "
    "effacé (une sauvegarde est faite avant).");

// Ce que dit la fenêtre après une action réussie.
struct Issue {
    QString barre;
    QString titre;
    QString texte;
};

bool fusion_confirmee(QMainWindow *fenetre)
{
    bool accepte = false;
    const QString saisi = QInputDialog::getText(
        fenetre, QStringLiteral("Fusionner avec le poste principal"),
        QStringLiteral("À faire SEULEMENT si ce poste et le poste principal sont la même entreprise\n"
                       "(mêmes clients, mêmes articles), séparés un moment.\n\n"
                       "Les saisies des deux postes seront gardées et réunies.\n\n"
                       "Pour confirmer, tapez FUSIONNER :"),
        QLineEdit::Normal, QString(), &accepte);
    // Cancelling refuses whatever was typed. Upper-casing makes the check ignore case, so
    // "fusionner" is accepted too.
    return accepte && commun::texte::nettoyer(saisi).toUpper() == QStringLiteral("FUSIONNER");
}

} // namespace

bool session_perdue(std::exception_ptr erreur)
{
    if (!erreur)
        return false;
    try {
        std::rethrow_exception(erreur);
    } catch (const serveur_reseau::ErreurConnexion &e) {
        // An error without a status compares unequal to 401, so a main post that merely stays
        // silent does not end the session.
        return e.code() == 401;
    } catch (...) {
        // Une autre erreur n'est pas de ce genre.
        return false;
    }
}

bool base_differente(std::exception_ptr erreur)
{
    if (!erreur)
        return false;
    try {
        std::rethrow_exception(erreur);
    } catch (const sync_moteur::BaseDifferente &) {
        return true;
    } catch (...) {
        // Une autre erreur n'est pas de ce genre.
        return false;
    }
}

void fermer_session_perdue(QMainWindow *fenetre)
{
    // The warning below runs its own event loop, during which another failed pass can call this
    // function again. The flag must be raised before the box opens, and it is not lowered here
    // because the window is on its way out.
    if (drapeau(fenetre, SESSION_PERDUE_EN_COURS))
        return;
    fenetre->setProperty(SESSION_PERDUE_EN_COURS, true);
    QMessageBox::warning(fenetre, QStringLiteral("Session fermée"),
                         QStringLiteral("Votre session a été fermée par le poste principal : compte supprimé, mot de "
                                        "passe changé, ou poste principal redémarré.\n\n"
                                        "Reconnectez-vous pour continuer."));
    serveur_reseau::definir_session_active(nullptr);
    // A guarded window holds this mark as a C++ member, which setProperty would not reach; other
    // windows carry it as a dynamic property of the same name. Either way it must be in place
    // before close() triggers the close event.
    if (auto *gardee = qobject_cast<fenetres_gardees::FenetreGardee *>(fenetre))
        gardee->_fermeture_definitive = true;
    else
        fenetre->setProperty("_fermeture_definitive", true);
    // Détruite à la fermeture : le lanceur ne peut plus remontrer une fenêtre
    // construite pour un compte qui n'est plus connecté.
    fenetre->setAttribute(Qt::WA_DeleteOnClose);
    // Once the close is accepted Qt deletes the window, so fenetre must not be used after this
    // call.
    fenetre->close();
}

void traiter_base_differente(QMainWindow *fenetre, std::exception_ptr erreur, bool depuis_menu)
{
    // The first failing pass asks, later ones return here silently, and a call from the menu asks
    // again each time. Only a successful action lowers the flag.
    if (drapeau(fenetre, BASE_DIFFERENTE_SIGNALEE) && !depuis_menu)
        return;
    fenetre->setProperty(BASE_DIFFERENTE_SIGNALEE, true);
    fenetre->statusBar()->showMessage(
        QStringLiteral("⚠ Synchronisation arrêtée : ce poste n'a pas les données du poste principal "
                       "(Outils > Synchroniser maintenant pour choisir quoi faire)."));

    QMessageBox boite(fenetre);
    boite.setIcon(QMessageBox::Warning);
    boite.setWindowTitle(QStringLiteral("Synchronisation arrêtée"));
    boite.setText(diagnostic::rapport_exception(erreur).message);
    boite.setInformativeText(INFO_BASE_DIFFERENTE);

    const auto session = serveur_reseau::session_active();
    // Decides which actions are offered: sending needs a main post known to be empty, while
    // replacing and merging are offered in every other case, including a missing session or a
    // failed query.
    bool vide = false;
    if (session) {
        try {
            vide = sync_moteur::principal_vide(session);
        } catch (...) {
            // Principal muet ou liste refusée : on le croit plein.
            vide = false;
        }
    }
    // A pointer left null means the action was not offered; the code below relies on this to tell
    // the choices apart.
    QPushButton *bouton_envoyer = nullptr;
    QPushButton *bouton_remplacer = nullptr;
    QPushButton *bouton_fusionner = nullptr;
    if (vide) {
        boite.setInformativeText(INFO_PRINCIPAL_VIDE);
        bouton_envoyer =
            boite.addButton(QStringLiteral("Envoyer les données de ce poste au principal"), QMessageBox::AcceptRole);
    } else {
        bouton_remplacer =
            boite.addButton(QStringLiteral("Reprendre les données du principal"), QMessageBox::DestructiveRole);
        boite.setInformativeText(boite.informativeText() + INFO_FUSION);
        bouton_fusionner = boite.addButton(QStringLiteral("Fusionner (même entreprise)"), QMessageBox::AcceptRole);
    }
    boite.addButton(QStringLiteral("Ne rien faire pour l'instant"), QMessageBox::RejectRole);
    // A read-only account still gets the explanation, but only the button that does nothing stays
    // usable.
    if (!peut_modifier())
        for (QPushButton *bouton : {bouton_envoyer, bouton_remplacer, bouton_fusionner})
            if (bouton)
                bouton->setEnabled(false);

    boite.exec();
    QAbstractButton *choix = boite.clickedButton();
    // The null test on choix matters: a null choice would otherwise equal a button that was not
    // offered. Leaving here, or at the merge confirmation, keeps the flag raised, so automatic
    // passes stay quiet.
    if (!session || !choix
        || (choix != bouton_envoyer && choix != bouton_remplacer && choix != bouton_fusionner))
        return;
    if (choix == bouton_fusionner && !fusion_confirmee(fenetre))
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    sync_moteur::ResumeSynchronisation resume;
    try {
        // The last branch can only mean replacing, since any other choice has already returned.
        if (choix == bouton_fusionner)
            resume = sync_moteur::fusionner_avec_principal(session);
        else if (choix == bouton_envoyer)
            resume = sync_moteur::envoyer_au_principal(session);
        else
            resume = sync_moteur::remplacer_par_principal(session);
    } catch (...) {
        // Override cursors stack, so each path restores exactly once, and does so before its
        // message box to avoid showing it under a wait cursor. After a failure the flag stays
        // raised.
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(fenetre, QStringLiteral("Reprise impossible"),
                              classe_et_message(std::current_exception()));
        return;
    }
    QApplication::restoreOverrideCursor();
    // Lowered only after success, so that a later mismatch is raised with the user again.
    fenetre->setProperty(BASE_DIFFERENTE_SIGNALEE, false);
    // Seulement quand la fenêtre en a un.
    if (fenetre->metaObject()->indexOfMethod("tout_rafraichir()") >= 0)
        QMetaObject::invokeMethod(fenetre, "tout_rafraichir", Qt::DirectConnection);

    Issue issue;
    if (choix == bouton_fusionner)
        issue = {QStringLiteral("Postes réunis : les saisies des deux côtés sont gardées."),
                 QStringLiteral("Postes réunis"),
                 QStringLiteral("Ce poste et le poste principal ont de nouveau les mêmes données (les saisies des "
                                "deux côtés sont gardées).\n\n")};
    else if (choix == bouton_envoyer)
        issue = {QStringLiteral("Données envoyées au poste principal."), QStringLiteral("Données envoyées"),
                 QStringLiteral("Le poste principal a maintenant les données de ce poste.\n\n")};
    else
        issue = {QStringLiteral("Données du poste principal reprises."), QStringLiteral("Données reprises"),
                 QStringLiteral("Ce poste a maintenant les données du poste principal.\n\n")};
    // Replaces the warning shown at the start, which had no timeout; this text clears itself after
    // 10000 ms, or ten seconds.
    fenetre->statusBar()->showMessage(issue.barre, 10000);
    QMessageBox::information(fenetre, issue.titre, issue.texte + resume.texte());
}

} // namespace permissions

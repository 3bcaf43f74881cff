// Badge du réseau dans la barre d'état des fenêtres principales.
#include "permissions_ecrans.h"

#include "app/depot_parametres.h"
#include "serveur_reseau.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace permissions {

namespace {

// Keeps one status bar label per window in step with the link to the main post. Each call finds or
// creates the label, combines the session's own offline flag with the error passed in, then shows
// nothing, an offline notice or a connected notice. The label is all that is kept here between
// calls, so an error counts only for the call that receives it.
const QString NOM_BADGE = QStringLiteral("_etat_reseau");

QLabel *badge(QMainWindow *fenetre)
{
    if (auto *etiquette = fenetre->findChild<QLabel *>(NOM_BADGE))
        return etiquette;
    auto *etiquette = new QLabel;
    etiquette->setObjectName(NOM_BADGE);
    // The status bar takes ownership of the label, hence its creation without a parent. It is then
    // a descendant of the window, where the recursive findChild above meets it on the next call.
    fenetre->statusBar()->addPermanentWidget(etiquette);
    return etiquette;
}

// Aucune réponse du principal : une erreur de connexion sans statut HTTP.
bool sans_reponse(std::exception_ptr erreur)
{
    if (!erreur)
        return false;
    try {
        std::rethrow_exception(erreur);
    } catch (const serveur_reseau::ErreurConnexion &e) {
        // A status such as 401 proves that the main post answered, so only an error without a code
        // counts as silence.
        return !e.code().has_value();
    } catch (...) {
        // Une autre erreur n'est pas de ce genre.
        return false;
    }
}

bool poste_secondaire()
{
    try {
        return app::depot::mode_poste() == QStringLiteral("secondaire");
    } catch (...) {
        // Mode illisible : on ne montre rien.
        return false;
    }
}

QString bulle_connecte()
{
    return QStringLiteral("Les saisies des autres postes arrivent ici automatiquement (vérification toutes les ")
           + QString::number(serveur_reseau::INTERVALLE_SYNCHRO_SECONDES) + QStringLiteral(" secondes).");
}

} // namespace

void afficher_etat_reseau(QMainWindow *fenetre, std::exception_ptr erreur)
{
    QLabel *etiquette = badge(fenetre);
    const auto session = serveur_reseau::session_active();
    const bool injoignable = (session && session->hors_ligne()) || sans_reponse(erreur);

    // Tested before injoignable, so the badge stays blank without a session or off a secondary
    // post, even when an error was passed.
    if (!session || !poste_secondaire()) {
        etiquette->setText(QString());
    } else if (injoignable) {
        etiquette->setText(
            QStringLiteral("● Hors ligne — vos saisies seront envoyées au retour du poste principal   "));
        etiquette->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: 600;"));
        etiquette->setToolTip(QStringLiteral("Le poste principal ne répond pas (éteint, ou Tavu fermé dessus). "
                                             "Nouvel essai automatique toutes les ")
                              + QString::number(serveur_reseau::INTERVALLE_SYNCHRO_SECONDES)
                              + QStringLiteral(" secondes."));
    } else {
        const std::optional<QDateTime> derniere = serveur_reseau::derniere_synchro();
        // A last pass at 14:05:09 gives "à jour (14:05:09)"; with no recorded pass the time is
        // left out.
        etiquette->setText(derniere ? QStringLiteral("● Connecté au poste principal — à jour (")
                                          + derniere->toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(")   ")
                                    : QStringLiteral("● Connecté au poste principal   "));
        etiquette->setStyleSheet(QStringLiteral("color: #2e7d32;"));
        etiquette->setToolTip(bulle_connecte());
    }
}

} // namespace permissions

/*
 * Lets a window be hidden instead of closed, then brought back without needless reloading. Hiding
 * goes through mettre_en_pause, which stops the repeating timers and records a signature of both
 * databases; reprendre restarts those timers and compares signatures to choose between a light
 * update and a full refresh. A separate flag records whether a closure means leaving the program
 * or only returning to the home screen.
 */
#include "fenetres_gardees.h"

#include "app/base_donnees.h"
#include "app/ui/annee_ui.h"
#include "diagnostic.h"
#include "tavustock/base_donnees.h"

#include <QCloseEvent>
#include <QTabWidget>

#include <functional>

namespace fenetres_gardees {

namespace {

// Fil graphique seulement.
bool g_quitter = false;

// No fingerprint is a state in its own right: absent both at departure and on return, it compares
// equal and forces no refresh.
ElementSignature element(const std::function<std::optional<commun::sqlite::EmpreinteConnexion>()> &lire)
{
    try {
        const auto empreinte = lire();
        if (!empreinte)
            return std::monostate{};
        return EtatConnexion{empreinte->identite, empreinte->changements, empreinte->version_donnees};
    } catch (...) {
        // État illisible : jeton frais, la page se rafraîchit au retour.
        return JetonFrais{};
    }
}

// Une étape du rafraîchissement : son échec n'empêche pas les suivantes.
void essayer(const std::function<void()> &etape)
{
    try {
        etape();
    } catch (...) {
        // Le prochain rafraîchissement réparera ce qui est montré.
    }
}

void rafraichir_tout(FenetreGardee &f)
{
    essayer([&] {
        if (f.selecteur_annee == nullptr)
            return;
        f.selecteur_annee->recharger();
        if (f.pastille_annee != nullptr)
            f.pastille_annee->actualiser();
    });
    essayer([&] {
        // Replays the tab change on the current index, so the visible page goes through the same
        // path as when the user selects it.
        if (f.onglets != nullptr)
            f._onglet_change(f.onglets->currentIndex());
    });
    essayer([&] { f.mettre_a_jour_alerte(); });
    essayer([&] { f.mettre_a_jour_copie(); });
}

} // namespace

SignatureDonnees signature_donnees()
{
    try {
        return std::array<ElementSignature, 2>{
            element(&app::base_donnees::empreinte_connexion_principale),
            element(&tavustock::base_donnees::empreinte_connexion_principale),
        };
    } catch (...) {
        // État illisible : jeton frais, la page se rafraîchit au retour.
        return JetonFrais{};
    }
}

FenetreGardee::FenetreGardee(QWidget *parent) : QMainWindow(parent) {}

// Must be followed by reprendre before it is called again: a second pause would find the timers
// already stopped and replace the list with an empty one.
void mettre_en_pause(FenetreGardee &fenetre)
{
    fenetre._en_pause = true;
    fenetre._signature_au_depart = signature_donnees();
    QList<QPointer<QTimer>> arretees;
    for (QTimer *minuterie : fenetre.findChildren<QTimer *>()) {
        // Timers that are already stopped are left out, so reprendre does not start something that
        // was idle before the pause.
        if (minuterie->isActive() && !minuterie->isSingleShot()) {
            minuterie->stop();
            arretees.append(minuterie);
        }
    }
    fenetre._minuteries_en_pause = arretees;
}

void reprendre(FenetreGardee &fenetre)
{
    fenetre._en_pause = false;
    for (const QPointer<QTimer> &minuterie : std::as_const(fenetre._minuteries_en_pause))
        if (minuterie)
            minuterie->start();
    fenetre._minuteries_en_pause.clear();
    if (fenetre._verification_articles_faite)
        fenetre._verification_articles_faite = false;

    // If the change count was 10 at departure and is 11 now, the signatures differ and everything
    // is refreshed.
    if (fenetre._signature_au_depart == signature_donnees()) {
        essayer([&] { fenetre.mettre_a_jour_copie(); });
    } else {
        // Après l'affichage, quand la boucle de la fenêtre tourne.
        QTimer::singleShot(0, &fenetre, [f = &fenetre] { rafraichir_tout(*f); });
    }
    QTimer::singleShot(0, &fenetre, diagnostic::garde([f = &fenetre] { f->_lancer_sync_auto(); }));
}

void retour_accueil(FenetreGardee &fenetre)
{
    // Set before close(), which delivers the close event before returning.
    fenetre._retour_demande = true;
    fenetre.close();
}

// Only a closure that is neither a return home nor definitive asks to quit. The return request is
// used up here, so the next ordinary closure counts as quitting.
void noter_fermeture(FenetreGardee &fenetre)
{
    if (!fenetre._retour_demande && !fenetre._fermeture_definitive)
        g_quitter = true;
    fenetre._retour_demande = false;
}

// True means the event was ignored and the window lives on hidden; false leaves the closure to the
// caller. The pause comes before masquee, so its listeners find the window already at rest.
bool cacher_au_lieu_de_fermer(FenetreGardee &fenetre, QCloseEvent *evenement)
{
    if (!fenetre._garder_en_memoire || fenetre._fermeture_definitive)
        return false;
    evenement->ignore();
    mettre_en_pause(fenetre);
    fenetre.hide();
    essayer([&] { emit fenetre.masquee(); });
    return true;
}

bool quitter_demande() { return g_quitter; }

void annuler_quitter() { g_quitter = false; }

} // namespace fenetres_gardees

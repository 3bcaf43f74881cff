// Fenêtre principale de TavuClient : rafraîchissement des pages, fermeture,
// changements d'état, et ouverture d'une page à la demande d'un autre écran.
#include "app/ui/fenetre_principale.h"

#include "app/annee.h"
#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/ui/annee_ui.h"
#include "app/ui/dialogue_en_attente.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/onglet_accueil.h"
#include "app/ui/onglet_articles.h"
#include "app/ui/onglet_chiffre_affaires.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_documents.h"
#include "app/ui/onglet_echeancier.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/onglet_operation.h"
#include "app/ui/onglet_statistiques.h"
#include "app/ui/onglet_tarifs.h"
#include "app/ui/scan_ui.h"
#include "diagnostic.h"
#include "sauvegarde_commune.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace app::ui::fenetre_principale {

// --- Rafraîchissements ---

void FenetrePrincipale::_onglet_change(int index)
{
    // The index must match the ONGLET_ constants, since the page is picked by its tab position.
    // Only the page being shown is reloaded here; tout_rafraichir handles the wide reload.
    switch (index) {
    case ONGLET_ACCUEIL:
        onglet_accueil->rafraichir();
        break;
    case ONGLET_CLIENTS:
        onglet_clients->rafraichir();
        break;
    case ONGLET_FICHE:
        onglet_fiche->rafraichir();
        break;
    case ONGLET_CA:
        onglet_ca->actualiser_complet();
        break;
    case ONGLET_ECHEANCIER:
        onglet_echeancier->rafraichir();
        break;
    case ONGLET_OPERATION:
        onglet_operation->rafraichir();
        break;
    case ONGLET_STATISTIQUES:
        onglet_statistiques->actualiser_complet();
        break;
    case ONGLET_TARIFS:
        // The client list is reloaded before the page is refreshed, the same order as in
        // tout_rafraichir.
        onglet_tarifs->recharger_clients();
        onglet_tarifs->rafraichir();
        break;
    case ONGLET_DOCUMENTS:
        onglet_documents->rafraichir();
        break;
    case ONGLET_ARTICLES:
        onglet_articles->recharger_listes();
        onglet_articles->rafraichir();
        break;
    default:
        // Informations a son propre bouton de rafraîchissement.
        break;
    }
    // Runs for every index, including those caught by the default case, so the late-payment alert
    // is recomputed even when the page itself is not reloaded.
    mettre_a_jour_alerte();
}

// Changed data only recomputes the alerts; no page is reloaded here.
void FenetrePrincipale::_donnees_modifiees() { mettre_a_jour_alerte(); }

void FenetrePrincipale::_annee_changee()
{
    // The badge is updated directly because tout_rafraichir does so only when the year selector
    // exists. Its later call then just repeats the update.
    pastille_annee->actualiser();
    tout_rafraichir();
    statusBar()->showMessage(QStringLiteral("Affichage : ") + annee::libelle().toLower(), 5000);
}

void FenetrePrincipale::tout_rafraichir()
{
    // The year selector may be null and is tested. The pages below are used without a test, so
    // they must all be built before this method is called.
    if (selecteur_annee) {
        selecteur_annee->recharger();
        pastille_annee->actualiser();
    }
    onglet_accueil->rafraichir();
    // The town and sales representative lists are reloaded before the client page is refreshed, so
    // the refresh starts from up-to-date lists.
    onglet_clients->recharger_villes();
    onglet_clients->recharger_commerciaux();
    onglet_clients->rafraichir();
    onglet_fiche->rafraichir();
    onglet_ca->actualiser_complet();
    onglet_echeancier->rafraichir();
    onglet_operation->rafraichir();
    onglet_statistiques->actualiser_complet();
    onglet_tarifs->recharger_clients();
    onglet_tarifs->rafraichir();
    onglet_documents->rafraichir();
    // Articles se remet à jour quand il est montré.
    mettre_a_jour_alerte();
}

// --- Fermeture et état de la fenêtre ---

void FenetrePrincipale::retour_accueil() { fenetres_gardees::retour_accueil(*this); }

void FenetrePrincipale::closeEvent(QCloseEvent *evenement)
{
    // The closing is noted and the backup started before it is known whether the window will
    // really close, so both also happen when it is merely hidden.
    fenetres_gardees::noter_fermeture(*this);
    try {
        sauvegarde_commune::fermeture_en_fond();
    } catch (...) {
        // La sauvegarde de fermeture ne retient jamais la fenêtre.
    }
    // A window that is hidden instead of closed can come back, so the database must stay open on
    // this path.
    if (fenetres_gardees::cacher_au_lieu_de_fermer(*this, evenement))
        return;
    base_donnees::fermer();
    fenetres_gardees::FenetreGardee::closeEvent(evenement);
}

void FenetrePrincipale::changeEvent(QEvent *evenement)
{
    // The base class sees every event first; the code after the test concerns only changes of
    // window state, such as maximising or minimising.
    fenetres_gardees::FenetreGardee::changeEvent(evenement);
    if (evenement->type() != QEvent::WindowStateChange)
        return;
    // Une fois que Qt a fini d'appliquer le nouvel état.
    QTimer::singleShot(0, this, diagnostic::garde([this] { _forcer_reaffichage_complet(); }));
    // The state is stored at once, while the new layout waits for the next pass of the event loop.
    // Passing this as the timer's context cancels the call if the window is destroyed first.
    etat_fenetre::memoriser(this);
}

void FenetrePrincipale::_forcer_reaffichage_complet()
{
    // Two levels: a full relayout if it works, otherwise a plain repaint request for each child
    // widget and then for the window itself.
    try {
        etat_fenetre::relancer_mise_en_page(this);
    } catch (...) {
        // Faute de mise en page, au moins tout redessiner.
        for (QWidget *widget : findChildren<QWidget *>())
            widget->update();
        update();
    }
}

// --- Ouverture des pages ---

void FenetrePrincipale::aller_aux_echeances_en_retard() { montrer_echeancier(QStringLiteral("retard")); }

void FenetrePrincipale::montrer_echeancier(const QString &quoi)
{
    // A hidden tab means the page is not offered, so the request is dropped without a message.
    if (!onglets->isTabVisible(ONGLET_ECHEANCIER))
        return;
    // La page d'abord : `montrer` a le dernier mot sur ses filtres et sa sélection.
    onglets->setCurrentIndex(ONGLET_ECHEANCIER);
    onglet_echeancier->montrer(quoi);
}

void FenetrePrincipale::ouvrir_onglet_articles(const QString &nom)
{
    // Unlike the other openings in this file, a hidden tab is reported to the user here instead of
    // being ignored.
    if (!onglets->isTabVisible(ONGLET_ARTICLES)) {
        QMessageBox::information(this, QStringLiteral("Accès refusé"),
                                 QStringLiteral("Votre compte n'a pas accès à l'onglet « Articles »."));
        return;
    }
    onglets->setCurrentIndex(ONGLET_ARTICLES);
    // An empty name opens the page and leaves its selection alone.
    if (!nom.isEmpty())
        onglet_articles->selectionner(nom);
}

void FenetrePrincipale::ouvrir_en_attente(int onglet)
{
    // The dialog lives on the stack and exec() blocks until it is closed. Both connections
    // disappear with it, so a client opened or data changed from the dialog is handled while it is
    // still on screen.
    dialogue_en_attente::DialogueEnAttente dialogue(this, onglet);
    connect(&dialogue, &dialogue_en_attente::DialogueEnAttente::client_ouvert, this,
            appel(&FenetrePrincipale::ouvrir_fiche_client));
    connect(&dialogue, &dialogue_en_attente::DialogueEnAttente::donnees_modifiees, this,
            appel(&FenetrePrincipale::_donnees_modifiees));
    dialogue.exec();
}

void FenetrePrincipale::ouvrir_scan_telephone() { scan_ui::ouvrir_reglages(this); }

void FenetrePrincipale::ouvrir_documents_client(qint64 client_id)
{
    if (!onglets->isTabVisible(ONGLET_DOCUMENTS))
        return;
    // The filter is set before the tab is shown, the reverse of montrer_echeancier, where the page
    // must come first.
    onglet_documents->filtrer_client(client_id);
    onglets->setCurrentIndex(ONGLET_DOCUMENTS);
}

void FenetrePrincipale::ouvrir_fiche_client(qint64 client_id)
{
    if (!onglets->isTabVisible(ONGLET_FICHE))
        return;
    // The client is looked up before anything changes on screen: an unknown identifier leaves the
    // current page and the loaded card as they were. The record is also used for the name in the
    // status bar.
    const std::optional<commun::Enregistrement> client = depot::obtenir_client(client_id);
    if (!client)
        return;
    onglet_fiche->charger_client(client_id);
    onglets->setCurrentIndex(ONGLET_FICHE);
    statusBar()->showMessage(QStringLiteral("Fiche de ") + client->valeur(QStringLiteral("nom")).toString(), 5000);
}

} // namespace app::ui::fenetre_principale

// Fenêtre principale de TavuClient : droits sur les pages, verrou de lecture
// seule, menus Fichier, Outils et Aide, et les outils qu'ils ouvrent.
#include "app/ui/fenetre_principale.h"

#include "app/comptabilite.h"
#include "app/config.h"
#include "app/depot_soldes.h"
#include "app/export_complet.h"
#include "app/ui/dialogue_cloture.h"
#include "app/ui/dialogue_comptabilite.h"
#include "app/ui/dialogue_import_articles.h"
#include "app/ui/dialogue_import_echeances.h"
#include "app/ui/dialogue_renommer_article.h"
#include "app/ui/dialogues.h"
#include "app/ui/export_excel.h"
#include "app/ui/fenetre_menu.h"
#include "app/ui/guide.h"
#include "app/ui/navigation.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/onglet_operation.h"
#include "permissions_ecrans.h"
#include "serveur_reseau.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

namespace app::ui::fenetre_principale {

// The position in this list is the tab index: _appliquer_acces_onglets reads entry n for tab n, so
// the order must follow the ONGLET_ constants. An entry added or removed in the middle would shift
// the rights of the pages after it. Index 5 (ONGLET_OPERATION) and index 8 (ONGLET_DOCUMENTS)
// carry the same key, so both pages appear or disappear together.
const QStringList DROITS_PAGES = {
    QStringLiteral("accueil"),      QStringLiteral("clients"),      QStringLiteral("fiche"),
    QStringLiteral("chiffre_affaires"), QStringLiteral("echeancier"), QStringLiteral("operations"),
    QStringLiteral("statistiques"), QStringLiteral("tarifs"),       QStringLiteral("operations"),
    QStringLiteral("articles"),     QStringLiteral("informations"),
};

// Compared for strict equality with QAction::text(), down to the single "…" character. A label
// changed in _construire_menus must be changed here too, otherwise its entry no longer matches and
// stays enabled for a read-only account. The first four belong to Fichier, the last three to
// Outils.
const QStringList MENUS_VERROUILLES = {
    QStringLiteral("Importer des clients…"),
    QStringLiteral("Importer les échéances…"),
    QStringLiteral("Importer la correspondance article/activité…"),
    QStringLiteral("Restaurer une sauvegarde…"),
    QStringLiteral("Classer les opérations par activité…"),
    QStringLiteral("Renommer / fusionner un article…"),
    QStringLiteral("Recalculer tous les soldes"),
};

// --- Droits et verrou ---

void FenetrePrincipale::_appliquer_acces_onglets()
{
    // An administrator skips both the application right and the page rights.
    const bool admin = permissions::est_admin();
    // The right to the application comes on top of the right to the page: an account holding
    // "tarifs" without "tavuclient" sees no page at all.
    const bool application = admin || permissions::a_acces_module(QStringLiteral("tavuclient"));
    // Tabs are hidden, not removed, so the indices do not move and the ONGLET_ constants stay
    // valid whatever the account.
    for (int index = 0; index < DROITS_PAGES.size(); ++index)
        onglets->setTabVisible(index, admin || (application && permissions::a_acces_module(DROITS_PAGES[index])));
    // The pointer is null until the navigation bar is created. The call comes after the loop, once
    // the visibility of the tabs is settled.
    if (navigation)
        navigation->synchroniser_visibilite();
}

// Reads the pages directly, so onglet_clients, onglet_operation and onglet_fiche must already
// exist. They supply 5, 6 and 8 buttons; the last two, bouton_regle and bouton_bon_retour, are
// taken from the client page alone.
QList<QPushButton *> FenetrePrincipale::_boutons_verrouilles() const
{
    return {onglet_clients->bouton_nouveau,      onglet_clients->bouton_modifier,
            onglet_clients->bouton_archiver,     onglet_clients->bouton_supprimer,
            onglet_clients->bouton_importer,     onglet_operation->bouton_bon,
            onglet_operation->bouton_nouveau,    onglet_operation->bouton_paiements,
            onglet_operation->bouton_modifier,   onglet_operation->bouton_modifier_bon,
            onglet_operation->bouton_supprimer,  onglet_fiche->bouton_bon,
            onglet_fiche->bouton_nouveau,        onglet_fiche->bouton_paiements,
            onglet_fiche->bouton_modifier,       onglet_fiche->bouton_modifier_bon,
            onglet_fiche->bouton_supprimer,      onglet_fiche->bouton_regle,
            onglet_fiche->bouton_bon_retour};
}

// To be called after the pages and the menus are built: the buttons are read from the pages, and
// the menu entries are looked up among the actions that exist at that moment.
void FenetrePrincipale::_appliquer_verrouillage_permissions()
{
    QList<permissions::CommandeVerrouillable> boutons;
    // Copied one by one because verrouiller_pour_lecture_seule takes a list of
    // CommandeVerrouillable, which holds buttons as well as actions, and a QList of QPushButton
    // pointers does not convert to it as a whole.
    for (QPushButton *bouton : _boutons_verrouilles())
        boutons << bouton;
    permissions::verrouiller_pour_lecture_seule(boutons);
    // The buttons have been handed over whatever the account; the menu entries are touched just
    // for an account that may not modify.
    if (permissions::peut_modifier())
        return;
    // The search goes down through all the descendants of the window and finds the menu entries
    // because _action makes them its children. An action of a page bearing one of these exact
    // texts would be locked as well.
    for (QAction *action : findChildren<QAction *>())
        if (MENUS_VERROUILLES.contains(action->text()))
            permissions::verrouiller_pour_lecture_seule({action});
}

// --- Menus ---

QAction *FenetrePrincipale::_action(QMenu *menu, const QString &texte, std::function<void()> fonction,
                                    const QString &raccourci)
{
    // The window is the parent because QMenu::addAction does not take ownership of an action it is
    // given. This also lets _appliquer_verrouillage_permissions find the entry through
    // findChildren.
    auto *action = new QAction(texte, this);
    if (!raccourci.isEmpty())
        action->setShortcut(QKeySequence(raccourci));
    // The inner lambda takes no argument, so the "checked" value sent by triggered is dropped.
    // With the window as context, the connection ends when the window is destroyed.
    connect(action, &QAction::triggered, this, diagnostic::garde([fonction = std::move(fonction)] { fonction(); }));
    menu->addAction(action);
    return action;
}

// Rights and session are read once, during construction: a role that changes afterwards does not
// alter the entries already made. A second call would add the three menus again.
void FenetrePrincipale::_construire_menus()
{
    // Keeps the bar inside the window on systems that would move it to the desktop's own menu bar,
    // such as macOS.
    menuBar()->setNativeMenuBar(false);
    QMenu *fichier = menuBar()->addMenu(QStringLiteral("&Fichier"));
    _action(fichier, QStringLiteral("Sauvegarder la base"), [this] { sauvegarder(); }, QStringLiteral("Ctrl+S"));
    _action(fichier, QStringLiteral("Sauvegarder vers…"), [this] { sauvegarder_vers(); });
    _action(fichier, QStringLiteral("Copier maintenant sur la clé USB"), [this] { copier_sur_cle(); });
    _action(fichier, QStringLiteral("Copier maintenant sur Google Drive"), [this] { copier_sur_drive(); });
    fichier->addSeparator();
    _action(fichier, QStringLiteral("Exporter le tableau vers Excel…"), [this] { exporter_excel(); },
            QStringLiteral("Ctrl+E"));
    fichier->addSeparator();
    _action(fichier, QStringLiteral("Importer des clients…"), [this] { importer_clients(); });
    _action(fichier, QStringLiteral("Importer les échéances…"), [this] { importer_echeances(); });
    _action(fichier, QStringLiteral("Importer la correspondance article/activité…"), [this] { importer_articles(); });
    fichier->addSeparator();
    _action(fichier, QStringLiteral("Exporter toutes les données…"), [this] { exporter_toutes_donnees(); });
    _action(fichier, QStringLiteral("Restaurer une sauvegarde…"), [this] { restaurer(); });
    _action(fichier, QStringLiteral("Ouvrir le dossier des sauvegardes"), [this] { ouvrir_dossier_sauvegardes(); });
    fichier->addSeparator();
    _action(fichier, QStringLiteral("Retour à l'accueil"), [this] { retour_accueil(); }, QStringLiteral("Ctrl+R"));
    // close() goes through closeEvent, which decides between hiding the window and really closing
    // it.
    _action(fichier, QStringLiteral("Quitter"), [this] { close(); }, QStringLiteral("Ctrl+Q"));

    const bool admin = permissions::est_admin();
    QMenu *outils = menuBar()->addMenu(QStringLiteral("&Outils"));
    _action(outils, QStringLiteral("Journal des modifications…"), [this] { afficher_journal(); });
    _action(outils, QStringLiteral("Contrôle des données…"), [this] { controler_donnees(); });
    _action(outils, QStringLiteral("Classer les opérations par activité…"), [this] { classer_par_activite(); });
    _action(outils, QStringLiteral("Renommer / fusionner un article…"), [this] { renommer_article(); });
    _action(outils, QStringLiteral("Recalculer tous les soldes"), [this] { recalculer(); });
    _action(outils, QStringLiteral("Modifier l'adresse du poste…"), [this] { modifier_adresse_poste(); });
    if (admin)
        _action(outils, QStringLiteral("Clôture de période…"), [this] { ouvrir_cloture(); });
    outils->addSeparator();
    // Le rôle lu sur la session elle-même, pas par les droits.
    if (const auto session = serveur_reseau::session_active()) {
        _action(outils, QStringLiteral("Synchroniser maintenant…"), [this] { synchroniser_maintenant(); });
        // This test is separate from `admin`: the two entries below need both an active session
        // and the role "admin" on it, while Clôture de période depends on permissions::est_admin()
        // alone.
        if (session->role() == QStringLiteral("admin")) {
            _action(outils, QStringLiteral("Gestion des comptes…"), [this] { ouvrir_gestion_comptes(); });
            _action(outils, QStringLiteral("Postes connectés…"), [this] { ouvrir_postes_connectes(); });
        }
    }
    outils->addSeparator();
    // Offered to every account, even when the accounting mode is off: ouvrir_export_comptable
    // checks the mode at each click, so the menu need not be rebuilt when it changes.
    _action(outils, QStringLiteral("Export comptable du mois…"), [this] { ouvrir_export_comptable(); });
    if (admin)
        _action(outils, QStringLiteral("Mode comptable…"), [this] { ouvrir_mode_comptable(); });
    _action(outils, QStringLiteral("Scan par téléphone…"), [this] { ouvrir_scan_telephone(); });
    QAction *reglages = _action(outils, QStringLiteral("Paramètres…"), [this] { parametres(); });
    if (!admin)
        reglages->setToolTip(QStringLiteral("Listes, affichage et sauvegarde (le reste : administrateur)."));

    QMenu *aide = menuBar()->addMenu(QStringLiteral("&Aide"));
    _action(aide, QStringLiteral("Guide de TavuGestion…"), [this] { ouvrir_guide(); }, QStringLiteral("F1"));
    aide->addSeparator();
    _action(aide, QStringLiteral("Contact et assistance…"), [this] { contact(); });
    aide->addSeparator();
    _action(aide, QStringLiteral("À propos"), [this] { a_propos(); });

    // Comes last, once the three menus hold all their entries.
    fenetre_menu::installer_rangement(this, QStringLiteral("tavuclient"));
}

// --- Aide ---

void FenetrePrincipale::ouvrir_guide() { guide::ouvrir(this, QStringLiteral("tavuclient")); }

void FenetrePrincipale::contact()
{
    QMessageBox::information(this, QStringLiteral("Contact et assistance"),
                             QStringLiteral("Une question, un problème, une idée d'amélioration ?\n\nContactez-moi au ")
                                 + config::TELEPHONE_CONTACT + QStringLiteral("\nou par e-mail : ")
                                 + config::EMAIL_CONTACT);
}

void FenetrePrincipale::a_propos()
{
    // The text is HTML, so the database path is escaped: a folder name containing & or < would
    // otherwise be read as markup.
    QMessageBox::about(this, QStringLiteral("À propos de ") + config::NOM_APPLICATION,
                       QStringLiteral("<b>") + config::NOM_APPLICATION + QStringLiteral("</b> version ")
                           + config::VERSION
                           + QStringLiteral("<br><br>Ferolan hors ligne.<br>Base de données locale :<br><code>")
                           + config::FICHIER_BASE().toHtmlEscaped()
                           + QStringLiteral("</code><br><br>Une question ? Contactez-moi au <b>")
                           + config::TELEPHONE_CONTACT + QStringLiteral("</b><br>ou par e-mail : <b>")
                           + config::EMAIL_CONTACT + QStringLiteral("</b>."));
}

// --- Imports, exports et administration ---

std::optional<QString> FenetrePrincipale::exporter_excel() { return export_excel::exporter_onglet_courant(this); }

// The result of exec() is not looked at: the pages are reloaded even after a cancelled import.
// exec() blocks, so the refresh starts once the dialog is closed.
void FenetrePrincipale::importer_clients()
{
    dialogues::DialogueImportClients(this).exec();
    tout_rafraichir();
}

void FenetrePrincipale::importer_echeances()
{
    dialogue_import_echeances::DialogueImportEcheances(this).exec();
    tout_rafraichir();
}

void FenetrePrincipale::importer_articles()
{
    dialogue_import_articles::DialogueImportArticles(this).exec();
    tout_rafraichir();
}

void FenetrePrincipale::exporter_toutes_donnees()
{
    const QString chemin = choisir_fichier_a_enregistrer(
        this, {QStringLiteral("Exporter toutes les données"), QStringLiteral("toutes_les_donnees.xlsx"),
               QStringLiteral("Fichier Excel (*.xlsx)")});
    // An empty path means the user cancelled: nothing is written and no message appears.
    if (chemin.isEmpty())
        return;
    // Declared outside the try block so that the final message can still read the counts.
    commun::TableOrdonnee<qint64> nombres;
    try {
        nombres = export_complet::exporter(chemin);
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Échec de l'export"),
                              QStringLiteral("L'export a échoué :\n") + QString::fromUtf8(e.what()));
        // Without this return, the failure message would be followed by "Export terminé".
        return;
    }
    QMessageBox::information(
        this, QStringLiteral("Export terminé"),
        QStringLiteral("Fichier créé :\n%1\n\n%2 client(s), %3 opération(s), %4 échéance(s) en cours.\n\n"
                       "Ce fichier est autonome : il s'ouvre avec Excel, sans avoir besoin du logiciel.")
            .arg(chemin)
            .arg(nombres[QStringLiteral("clients")])
            .arg(nombres[QStringLiteral("operations")])
            .arg(nombres[QStringLiteral("echeances")]));
}

void FenetrePrincipale::classer_par_activite()
{
    dialogues::DialogueClassement(this).exec();
    tout_rafraichir();
}

// Unlike the imports, a cancelled dialog leaves the pages as they are, without a reload.
void FenetrePrincipale::renommer_article()
{
    dialogue_renommer_article::DialogueRenommerArticle dialogue(this);
    // Accepté seulement une fois le changement fait partout.
    if (dialogue.exec() == QDialog::Accepted)
        tout_rafraichir();
}

void FenetrePrincipale::recalculer()
{
    // The balances come first, so that the refresh shows the new values. If the calculation
    // throws, neither the refresh nor the success message is reached. The message stays for 5000
    // ms, that is five seconds.
    depot::recalculer_tout();
    tout_rafraichir();
    statusBar()->showMessage(QStringLiteral("Soldes recalculés."), 5000);
}

void FenetrePrincipale::afficher_journal() { dialogues::DialogueJournal(this, std::nullopt).exec(); }

void FenetrePrincipale::controler_donnees()
{
    // A named variable, not a temporary as in afficher_journal, because `corrections` is read
    // after the dialog has closed.
    dialogues::DialogueControle dialogue(this);
    dialogue.exec();
    if (dialogue.corrections != 0)
        tout_rafraichir();
}

void FenetrePrincipale::ouvrir_cloture() { dialogue_cloture::DialogueCloture(this).exec(); }

void FenetrePrincipale::ouvrir_mode_comptable() { dialogue_comptabilite::DialogueModeComptable(this).exec(); }

void FenetrePrincipale::ouvrir_export_comptable()
{
    // The advice depends on the account because _construire_menus adds "Mode comptable…" for
    // administrators alone; the others are sent to one.
    if (!comptabilite::mode_actif()) {
        QMessageBox::information(
            this, QStringLiteral("Export comptable"),
            QStringLiteral("L'export comptable fait partie du mode comptable, qui n'est pas activé sur ce poste.\n\n")
                + (permissions::est_admin()
                       ? QStringLiteral("Activez-le dans Outils > Mode comptable…")
                       : QStringLiteral("Demandez à l'administrateur de l'activer (Outils > Mode comptable…).")));
        return;
    }
    dialogue_comptabilite::DialogueExportComptable(this).exec();
}

void FenetrePrincipale::parametres()
{
    dialogues::DialogueParametres(this).exec();
    // Done even when the dialog was cancelled, since its result is not tested.
    tout_rafraichir();
}

} // namespace app::ui::fenetre_principale

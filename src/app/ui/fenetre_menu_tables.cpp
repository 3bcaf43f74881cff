// Tables d'onglets des menus Fichier et Outils des deux applications, et
// interception de la barre de menus.
#include "app/ui/fenetre_menu.h"

#include "app/ui/fenetre_principale.h"
#include "app/ui/onglet_tarifs.h"
#include "diagnostic.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace app::ui::fenetre_menu {

namespace {

// Given to the object by its constructor and searched for by _intercepteur_menus; the two must
// agree.
const QString NOM_INTERCEPTEUR = QStringLiteral("_intercepteur_menus");

// Leaves `fonction` empty, so FenetreMenu treats the entry as a reference to a menu action and
// finds it by its text. The literals hold accents and are decoded as UTF-8.
Entree entree(const char *texte, const char *description)
{
    return Entree{QString::fromUtf8(texte), QString::fromUtf8(description), {}, {}, {}};
}

// Shared by the Outils tables of both applications, so the text has to match the menu action of
// each.
const Entree RENOMMER_ARTICLE = entree("Renommer / fusionner un article…",
                                       "Corrige le nom d'un article partout, ou réunit deux articles en un.");
const Entree EXPORTER_TABLEAU =
    entree("Exporter le tableau vers Excel…", "Le tableau de la page affichée, tel qu'il est à l'écran (filtres, tri).");

// « Importer des tarifs… » : seulement quand la fenêtre a une page des tarifs,
// utilisable comme le bouton d'import de cette page.
std::optional<Entree> importer_tarifs(QMainWindow *fenetre)
{
    // The cast gives null for a window of another class, and the entry is then left out of the
    // table.
    auto *client = qobject_cast<fenetre_principale::FenetrePrincipale *>(fenetre);
    if (!client || !client->onglet_tarifs)
        return std::nullopt;
    // The two closures outlive this function; the guarded pointer lets them notice that the page
    // has been destroyed.
    const QPointer<onglet_tarifs::OngletTarifs> page = client->onglet_tarifs;
    Entree tarifs = entree("Importer des tarifs…", "Prix de base et prix spéciaux des clients, depuis un fichier Excel "
                                                   "ou CSV.");
    // Setting `fonction` makes this an extra entry: _ligne builds its button without looking for a
    // menu action.
    tarifs.fonction = [page] {
        if (page)
            page->importer();
    };
    // Evaluated when the line is built. A destroyed page or a missing button gives false, so the
    // line is shown greyed.
    tarifs.actif = [page] { return page && page->bouton_importer && page->bouton_importer->isEnabled(); };
    return tarifs;
}

} // namespace

// The texts are lookup keys as much as labels. If one no longer matches its menu action by _cle,
// its line disappears and the action falls under "Autres".
const QList<Entree> FICHIER_SAUVEGARDE = {
    entree("Sauvegarder la base", "Fait tout de suite une sauvegarde de TavuClient ET TavuStock (un seul fichier .zip)."),
    entree("Sauvegarder vers…", "Enregistre une sauvegarde à l'endroit de votre choix (clé, disque, dossier)."),
    entree("Copier maintenant sur la clé USB", "Copie immédiate sur la clé USB réglée dans Paramètres > Sauvegarde."),
    entree("Copier maintenant sur Google Drive",
           "Copie immédiate dans le dossier Google Drive réglé dans Paramètres > Sauvegarde."),
    entree("Ouvrir le dossier des sauvegardes", "Ouvre le dossier où TavuGestion range ses sauvegardes automatiques."),
    entree("Restaurer une sauvegarde…", "Remet les données d'une sauvegarde (une copie de l'état actuel est faite avant)."),
};

// Both applications use the same list: an entry without a visible action gives no line, and the
// tab is dropped if none remains.
const QList<Entree> OUTILS_RESEAU = {
    entree("Synchroniser maintenant…",
           "Envoie et reçoit tout de suite les saisies des autres postes (sinon : toutes les 15 secondes)."),
    entree("Postes connectés…", "Les ordinateurs reliés au poste principal (administrateur)."),
    entree("Gestion des comptes…",
           "Créer les comptes des employés, leurs droits et leurs mots de passe (administrateur)."),
    entree("Modifier l'adresse du poste…", "Changer l'adresse du poste principal sans refaire l'installation."),
};

// Footer buttons show no description, hence the empty texts. Being named here also keeps these
// actions out of "Autres".
const QList<Entree> PIED_FICHIER = {entree("Retour à l'accueil", ""), entree("Quitter", "")};
const QList<Entree> PIED_OUTILS = {entree("Paramètres…", "")};

// --- Tables des deux applications ---

TableOnglets onglets_fichier_tavuclient(QMainWindow *fenetre)
{
    // Built step by step because the tariff entry is optional and has to sit between the fixed
    // ones.
    QList<Entree> importer{
        entree("Importer des clients…",
               "Ajoute ou met à jour vos clients depuis un fichier Excel ou CSV (modèle fourni)."),
        entree("Importer les échéances…", "Reprend les chèques et effets en attente depuis un fichier (modèle fourni)."),
    };
    if (const std::optional<Entree> tarifs = importer_tarifs(fenetre))
        importer << *tarifs;
    importer << entree("Importer la correspondance article/activité…",
                       "Indique l'activité de chaque article (Tissage, Broderie…).");
    // Called again at each opening, so the tariff entry follows the current state of its page.
    return {
        {QStringLiteral("Sauvegarde"), FICHIER_SAUVEGARDE},
        {QStringLiteral("Importer"), importer},
        {QStringLiteral("Exporter"),
         {EXPORTER_TABLEAU,
          entree("Exporter toutes les données…", "Un fichier Excel avec tous les clients, opérations et tarifs."),
          entree("Export comptable du mois…",
                 "Le fichier pour le comptable (ventes, encaissements, achats, stock).")}},
    };
}

// The unused parameter gives the four table functions one signature, which lets
// installer_rangement choose between them as plain function pointers.
TableOnglets onglets_outils_tavuclient(QMainWindow *)
{
    // "Export comptable du mois…" also stands in the Fichier table. The fallback lookup over all
    // menus lets both windows show it, whichever menu holds the action.
    return {
        {QStringLiteral("Données"),
         {entree("Contrôle des données…", "Vérifie qu'il n'y a pas d'incohérence dans les clients et les opérations."),
          entree("Recalculer tous les soldes",
                 "Recalcule le solde et l'instance de chaque client à partir de ses opérations."),
          entree("Journal des modifications…", "Qui a modifié ou supprimé quoi, et quand."),
          entree("Clôture de période…",
                 "Verrouille les mois terminés pour ne plus les modifier par erreur (administrateur).")}},
        {QStringLiteral("Articles"),
         {RENOMMER_ARTICLE, entree("Classer les opérations par activité…",
                                   "Donne une activité aux anciennes opérations qui n'en ont pas.")}},
        {QStringLiteral("Réseau et comptes"), OUTILS_RESEAU},
        {QStringLiteral("Comptabilité"),
         {entree("Mode comptable…",
                 "Numéros de BL verrouillés, BL annulés au lieu de supprimés, comptes (administrateur)."),
          entree("Export comptable du mois…", "Le fichier Excel du mois pour le comptable (mode comptable activé).")}},
        {QStringLiteral("Scan"),
         {entree("Scan par téléphone…",
                 "Relier le téléphone, voir le coût des scans, régler le scan des chèques, effets et BL.")}},
    };
}

// Same tab titles as the TavuClient version, with a shorter choice under "Importer" and
// "Exporter".
TableOnglets onglets_fichier_tavustock(QMainWindow *)
{
    return {
        {QStringLiteral("Sauvegarde"), FICHIER_SAUVEGARDE},
        {QStringLiteral("Importer"),
         {entree("Importer un stock initial…",
                 "Articles, dépôts et quantités de départ depuis un fichier Excel (modèle fourni).")}},
        {QStringLiteral("Exporter"), {EXPORTER_TABLEAU}},
    };
}

TableOnglets onglets_outils_tavustock(QMainWindow *)
{
    // Tabs and lines appear in the order written here. Menu actions not named in this table or in
    // the footer are gathered under "Autres".
    return {
        {QStringLiteral("Articles"),
         {entree("Gérer les articles…", "Ouvre la page Articles : créer, modifier, archiver un article."),
          entree("Imprimer des étiquettes code-barres…", "Planche A4 de 24 étiquettes avec nom, prix et code-barres."),
          RENOMMER_ARTICLE,
          entree("Articles de la liste absents du stock…", "Met dans un dépôt les articles qui n'y sont pas encore.")}},
        {QStringLiteral("Dépôts et pertes"),
         {entree("Gérer les dépôts…", "Créer, renommer ou retirer un dépôt / magasin."),
          entree("Bilan des pertes (Casse/Perte)…", "Toutes les casses et pertes d'une période, avec leur valeur.")}},
        {QStringLiteral("Réseau et comptes"), OUTILS_RESEAU},
    };
}

// --- Interception de la barre ---

QAction *_action_barre(QMainWindow *fenetre, const QString &nom)
{
    // Stricter than _cle: only the "&" is ignored, so "&Fichier" matches "Fichier" but "fichier"
    // does not. An entry without a menu is passed over even if its name fits.
    for (QAction *action : fenetre->menuBar()->actions())
        if (action->menu() && _sans_marque(action->text()) == nom)
            return action;
    return nullptr;
}

// The window is the parent, so it destroys the interceptor, and _intercepteur_menus can find it
// among the direct children.
_Intercepteur::_Intercepteur(QMainWindow *fenetre_principale, Correspondances liens)
    : QObject(fenetre_principale), fenetre(fenetre_principale), correspondances(std::move(liens))
{
    setObjectName(NOM_INTERCEPTEUR);
}

const Ouvreur *_Intercepteur::ouvreur(QAction *action_barre) const
{
    // Returns a pointer into `correspondances`, valid only while the list is unchanged. That is
    // why the callers copy the function into their timer closure.
    for (const auto &[action, ouvrir_fenetre] : correspondances)
        if (action == action_barre)
            return &ouvrir_fenetre;
    return nullptr;
}

bool _Intercepteur::eventFilter(QObject *objet, QEvent *evenement)
{
    // Keyboard events go through untouched; menus opened that way are handled by
    // menu_va_s_afficher.
    if (evenement->type() != QEvent::MouseButtonPress)
        return false;
    auto *souris = static_cast<QMouseEvent *>(evenement);
    auto *barre = qobject_cast<QMenuBar *>(objet);
    if (souris->button() != Qt::LeftButton || !barre)
        return false;
    // The filter is set on the bar itself, so the position is already in its coordinates. A click
    // beside the entries finds no opener and follows its normal course.
    const Ouvreur *ouvrir_fenetre = ouvreur(barre->actionAt(souris->position().toPoint()));
    if (!ouvrir_fenetre)
        return false;
    // Après la fin du clic ; une erreur de l'action choisie va au gestionnaire des erreurs.
    QTimer::singleShot(0, this, diagnostic::garde([o = *ouvrir_fenetre] { o(); }));
    // Consumes the press, so the bar does not open the ordinary menu on top of the window about to
    // appear.
    return true;
}

void _Intercepteur::menu_va_s_afficher(QAction *action_barre)
{
    QMenu *menu = action_barre->menu();
    // aboutToShow is emitted before the menu is on screen, so hiding it at once would have no
    // effect. The menu is the timer's context: if it is destroyed first, the call is dropped.
    QTimer::singleShot(0, menu, [menu] { menu->hide(); });
    QMenuBar *barre = fenetre->menuBar();
    // Souris sur la barre : c'est un clic, que le filtre a déjà traité.
    if (barre->rect().contains(barre->mapFromGlobal(QCursor::pos())))
        return;
    // Queued behind the hiding above, so the menu is closed before the modal window starts its own
    // event loop.
    if (const Ouvreur *ouvrir_fenetre = ouvreur(action_barre))
        QTimer::singleShot(0, this, diagnostic::garde([o = *ouvrir_fenetre] { o(); }));
}

_Intercepteur *installer(QMainWindow *fenetre, Correspondances correspondances)
{
    auto *intercepteur = new _Intercepteur(fenetre, std::move(correspondances));
    fenetre->menuBar()->installEventFilter(intercepteur);
    // The parameter has been moved away, so the loop has to read the interceptor's own list.
    for (const auto &[action, _] : intercepteur->correspondances)
        if (QMenu *menu = action->menu())
            QObject::connect(menu, &QMenu::aboutToShow, intercepteur,
                             [intercepteur, action = QPointer<QAction>(action)] {
                                 // The entry can be destroyed while its menu and this connection
                                 // remain.
                                 if (action)
                                     intercepteur->menu_va_s_afficher(action);
                             });
    return intercepteur;
}

void installer_rangement(QMainWindow *fenetre, const QString &module)
{
    // Une barre exportée au bureau ne verrait passer aucun clic.
    fenetre->menuBar()->setNativeMenuBar(false);
    // Null when the bar has no such entry; that menu is then left out of the interception below.
    QAction *fichier = _action_barre(fenetre, QStringLiteral("Fichier"));
    QAction *outils = _action_barre(fenetre, QStringLiteral("Outils"));
    // A module name other than "tavustock", even an empty one, selects the TavuClient tables.
    const bool stock = module == QStringLiteral("tavustock");
    const auto table_fichier = stock ? onglets_fichier_tavustock : onglets_fichier_tavuclient;
    const auto table_outils = stock ? onglets_outils_tavustock : onglets_outils_tavuclient;

    // Makes one opener per menu. It keeps the table function rather than its result, so the table
    // is rebuilt at each opening with up-to-date entries.
    auto ouvreur = [fenetre](QAction *entree_barre, const QString &titre, auto table, const QList<Entree> &pied) {
        const QPointer<QAction> action = entree_barre;
        return Ouvreur([fenetre, action, titre, table, pied]() -> QPointer<FenetreMenu> {
            // Covers both an entry missing from the start and one destroyed since: the opener can
            // still be called and returns null.
            if (!action || !action->menu())
                return nullptr;
            return ouvrir(fenetre, titre, action->menu(), table(fenetre), pied);
        });
    };
    const Ouvreur ouvrir_fichier = ouvreur(fichier, QStringLiteral("Fichier"), table_fichier, PIED_FICHIER);
    const Ouvreur ouvrir_outils = ouvreur(outils, QStringLiteral("Outils"), table_outils, PIED_OUTILS);

    Correspondances correspondances;
    // Only entries that exist are added, so ouvreur() matches nothing for the null action of a
    // click beside the entries.
    if (fichier)
        correspondances << qMakePair(fichier, ouvrir_fichier);
    if (outils)
        correspondances << qMakePair(outils, ouvrir_outils);
    _Intercepteur *intercepteur = installer(fenetre, correspondances);
    // Kept on the interceptor so that ouvrir_fenetre_fichier and ouvrir_fenetre_outils can open
    // the windows without going through the bar.
    intercepteur->ouvrir_fenetre_fichier = ouvrir_fichier;
    intercepteur->ouvrir_fenetre_outils = ouvrir_outils;
}

_Intercepteur *_intercepteur_menus(QMainWindow *fenetre)
{
    // Null before installation. Only direct children are searched, which fits the parent given in
    // the constructor.
    return fenetre->findChild<_Intercepteur *>(NOM_INTERCEPTEUR, Qt::FindDirectChildrenOnly);
}

QPointer<FenetreMenu> ouvrir_fenetre_fichier(QMainWindow *fenetre)
{
    _Intercepteur *intercepteur = _intercepteur_menus(fenetre);
    // Calling an empty std::function throws, and an interceptor set by installer alone has no
    // openers, hence the test before the call.
    return intercepteur && intercepteur->ouvrir_fenetre_fichier ? intercepteur->ouvrir_fenetre_fichier() : nullptr;
}

QPointer<FenetreMenu> ouvrir_fenetre_outils(QMainWindow *fenetre)
{
    // Same two tests as for Fichier: no interceptor or no opener gives a null pointer.
    _Intercepteur *intercepteur = _intercepteur_menus(fenetre);
    return intercepteur && intercepteur->ouvrir_fenetre_outils ? intercepteur->ouvrir_fenetre_outils() : nullptr;
}

} // namespace app::ui::fenetre_menu

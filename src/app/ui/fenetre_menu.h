// Fenêtres à onglets des menus Fichier et Outils des deux applications : la
// fenêtre elle-même, les tables d'onglets de chaque application et
// l'interception de la barre de menus.
#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QTabWidget;

namespace app::ui::fenetre_menu {

// Une ligne de la fenêtre. Sans `fonction`, elle montre l'action de menu de
// texte `texte` (comparé par _cle) ; avec, c'est une entrée en plus, dont le
// bouton appelle `fonction` et n'est utilisable que si `actif` (vide : oui).
struct Entree {
    QString texte;
    QString description{};
    std::function<void()> fonction{};
    std::function<bool()> actif{};
    std::optional<QString> libelle{};  // remplace le texte du bouton quand il n'est pas vide
};

// (titre de l'onglet, lignes) dans l'ordre.
using TableOnglets = QList<QPair<QString, QList<Entree>>>;
// Clé d'un texte -> action.
using ActionsParCle = QHash<QString, QAction *>;

// Listes communes aux deux applications.
extern const QList<Entree> FICHIER_SAUVEGARDE;
extern const QList<Entree> OUTILS_RESEAU;
extern const QList<Entree> PIED_FICHIER;
extern const QList<Entree> PIED_OUTILS;

// Le texte sans ses « & ».
QString _sans_marque(const QString &texte);
// Clé de comparaison : sans « & », sans blancs autour, puis sans un « … »
// final, puis sans un « ... » final ; casse et accents comptent.
QString _cle(const QString &texte);
// Actions de tous les menus de la barre (un niveau), la première trouvée
// gardant sa clé ; cachées et grisées comprises.
ActionsParCle toutes_les_actions(QMainWindow *fenetre);

// La fenêtre d'un menu : un onglet par groupe, un bouton par action avec son
// explication, « Autres » pour ce qu'aucun onglet ne place, le pied et « Fermer ».
// Rien n'est lancé pendant qu'elle est ouverte.
class FenetreMenu : public QDialog {
    Q_OBJECT
public:
    using Cible = std::variant<std::monostate, QPointer<QAction>, std::function<void()>>;
    using Ligne = std::pair<QPushButton *, QLabel *>;

    FenetreMenu(QMainWindow *fenetre, const QString &titre, QMenu *menu, const TableOnglets &onglets,
                const QList<Entree> &pied = {}, QWidget *parent = nullptr);

    QTabWidget *onglets = nullptr;
    // Boutons par libellé (sans « & » ni raccourci) ; le dernier d'un libellé l'emporte.
    QHash<QString, QPushButton *> boutons;
    Cible _a_lancer;

    // Le bouton et l'explication d'une entrée, rien quand elle n'a pas de ligne.
    std::optional<Ligne> _ligne(const Entree &entree, const ActionsParCle &cles_menu, const ActionsParCle &toutes,
                                QSet<QString> &rangees);
    QWidget *_page(const QList<Ligne> &lignes);
    // Retient la cible et ferme la fenêtre (acceptée).
    void _choisir(Cible cible);
    // Lance une fois la cible retenue.
    void lancer_choix();
};

// Ouvre la fenêtre en modal, puis lance ce qui a été choisi une fois fermée ;
// rend la fenêtre fermée (détruite au prochain tour de boucle).
QPointer<FenetreMenu> ouvrir(QMainWindow *fenetre, const QString &titre, QMenu *menu, const TableOnglets &onglets,
                             const QList<Entree> &pied = {});

// Tables d'onglets de chaque application, neuves à chaque appel.
TableOnglets onglets_fichier_tavuclient(QMainWindow *fenetre);
TableOnglets onglets_outils_tavuclient(QMainWindow *fenetre);
TableOnglets onglets_fichier_tavustock(QMainWindow *fenetre);
TableOnglets onglets_outils_tavustock(QMainWindow *fenetre);

// L'entrée de la barre qui ouvre un menu et porte ce nom (sans « & »), ou nulle.
QAction *_action_barre(QMainWindow *fenetre, const QString &nom);

using Ouvreur = std::function<QPointer<FenetreMenu>()>;
using Correspondances = QList<QPair<QAction *, Ouvreur>>;

// Détourne vers la fenêtre à onglets l'ouverture des menus Fichier et Outils
// (clic gauche, Alt+F, Alt+O, flèches) ; les raccourcis restent ceux des menus.
class _Intercepteur : public QObject {
    Q_OBJECT
public:
    _Intercepteur(QMainWindow *fenetre, Correspondances correspondances);

    QMainWindow *fenetre = nullptr;
    Correspondances correspondances;
    Ouvreur ouvrir_fenetre_fichier;
    Ouvreur ouvrir_fenetre_outils;

    bool eventFilter(QObject *objet, QEvent *evenement) override;
    // Menu ouvert au clavier : refermé aussitôt, et la fenêtre à sa place
    // sauf quand la souris est sur la barre.
    void menu_va_s_afficher(QAction *action_barre);

private:
    const Ouvreur *ouvreur(QAction *action_barre) const;
};

// Pose l'intercepteur sur la barre de la fenêtre (enfant « _intercepteur_menus »).
_Intercepteur *installer(QMainWindow *fenetre, Correspondances correspondances);

// Tables de l'application (« tavustock », sinon TavuClient), ouvreurs et
// intercepteur ; une barre sans Fichier ni Outils garde ses menus.
void installer_rangement(QMainWindow *fenetre, const QString &module);

// L'intercepteur posé par installer_rangement, ou nul.
_Intercepteur *_intercepteur_menus(QMainWindow *fenetre);
// Ouvreurs posés par installer_rangement ; rien sans eux.
QPointer<FenetreMenu> ouvrir_fenetre_fichier(QMainWindow *fenetre);
QPointer<FenetreMenu> ouvrir_fenetre_outils(QMainWindow *fenetre);

} // namespace app::ui::fenetre_menu

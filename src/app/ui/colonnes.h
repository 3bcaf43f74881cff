// Colonnes à la carte sur chaque tableau : colonnes cachées, largeurs et ordre
// retenus par tableau sur ce poste, et menu d'en-tête.
//
// Chaque classe de widget du programme dit son unité par Q_OBJECT et
// Q_CLASSINFO("unite", "app.ui.onglet_clients") : la clé d'un tableau en est faite.
#pragma once
#include "commun/enregistrement.h"

#include <QHeaderView>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QMenu;
class QTableView;
class QWidget;

namespace app::ui::colonnes {

// Préfixe de la clé de réglage de chaque tableau
inline const QString _PREFIXE = QStringLiteral("colonnes:");
// Propriété dynamique d'un tableau déjà pris en main
inline constexpr char _PROPRIETE[] = "_tavu_colonnes";
// Propriété dynamique qui mène d'un tableau à son gestionnaire
inline constexpr char _PROPRIETE_GESTION[] = "_gestion_colonnes";
// Un appui à moins de ce nombre de pixels du bord droit d'une colonne est sur ce bord
inline constexpr int _MARGE_BORD = 6;

// --- Enregistrement des choix d'un tableau ---

// Choix stockés d'un tableau (« cachees », « largeurs », « ordre », « n ») ;
// vide quand il n'y en a pas ou qu'ils sont illisibles.
commun::Enregistrement _lire(const QString &cle);

// Stocke les choix ; des choix vides effacent la ligne. Un échec est ignoré.
void _ecrire(const QString &cle, const commun::Enregistrement &valeurs);

// --- Écran et clé d'un tableau ---

// Le plus proche ancêtre de `vue` dont la classe est un écran du programme
QObject *_ecran(const QObject *vue);

// « unité.Classe/rang/colonnes » ; rien quand le tableau n'a pas d'écran
std::optional<QString> cle_tableau(QTableView *vue);

// Vrai quand le tableau prend part à la gestion des colonnes en ce moment
bool _concerne(const QObject *vue);

// --- Prise en main des tableaux ---

class GestionColonnes;

// Installe une fois le guetteur qui équipe chaque tableau à son premier affichage ;
// sans effet sans application.
void installer();

// Le gestionnaire du tableau, créé s'il prend part et a un écran ; sinon rien
GestionColonnes *equiper(QTableView *vue);

// --- Gestionnaire des colonnes d'un tableau ---

class GestionColonnes : public QObject {
    Q_OBJECT

public:
    // Lit les choix stockés sous `cle` et les applique aussitôt
    GestionColonnes(QTableView *vue, const QString &cle);

    // Nombre de colonnes de l'en-tête, cachées comprises
    int _nb() const;
    // Remet les choix stockés sur le tableau
    void appliquer();
    // Écrit les choix ; rien d'utile : la ligne est effacée
    void _sauver();

    bool eventFilter(QObject *objet, QEvent *evenement) override;
    bool _filtrer(QObject *objet, QEvent *evenement);
    // Colonne dont le bord droit est sous la position (coordonnées de la zone de l'en-tête)
    std::optional<int> _colonne_au_bord(int x) const;

    // Menu d'en-tête
    QString _libelle(int colonne) const;
    QList<int> colonnes_proposees() const;
    QMenu *construire_menu();
    void basculer(int colonne, bool visible);
    void tout_afficher();
    void ajuster_toutes();
    void revenir_a_l_origine();
    void exporter_excel();

    QPointer<QTableView> vue;
    QString cle;
    QPointer<QHeaderView> entete;
    commun::Enregistrement etat;
    QMap<int, QHeaderView::ResizeMode> origine_modes;
    QMap<int, int> origine_largeurs;
    QList<int> origine_ordre;
    bool _souris = false;
    bool _application_en_cours = false;
    QPointer<QWidget> _viewport;

    // Réponses aux signaux de l'en-tête et du modèle
    void _planifier();
    void _redimensionnee(int colonne, int ancienne, int nouvelle);
    void _deplacee();
    void _ajuster_au_contenu(int colonne);
    void _menu(const QPoint &position);

private:
    QList<int> cachees() const;
    commun::Enregistrement largeurs() const;
    QList<int> ordre_visuel() const;
};

} // namespace app::ui::colonnes

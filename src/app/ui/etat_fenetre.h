// État de fenêtre partagé (normal, agrandi, plein écran) entre l'accueil et les
// deux fenêtres principales, et recalage des fenêtres sur leur écran.
//
// Contrat d'une fenêtre qui partage l'état : `appliquer` juste avant son exec
// (dialogue) ou `afficher` au lieu de show (fenêtre principale) ; dans son
// changeEvent, la classe de base d'abord, puis `memoriser` sur WindowStateChange ;
// un raccourci « F11 » qui appelle `basculer_plein_ecran`.
#pragma once
#include <QString>

class QWidget;

namespace app::ui::etat_fenetre {

// --- Valeurs de l'état partagé ---

inline const QString NORMAL = QStringLiteral("normal");
inline const QString AGRANDI = QStringLiteral("agrandi");
inline const QString PLEIN_ECRAN = QStringLiteral("plein_ecran");

// --- État partagé ---

// L'état en vigueur : lu une fois dans les réglages, puis gardé en mémoire ;
// « normal » quand rien n'est stocké ou que la base est illisible.
QString etat_actuel();

// Donne l'état partagé à une fenêtre pas encore montrée, puis la fait recaler
// juste après son affichage ; ne la montre pas.
void appliquer(QWidget *fenetre);

// `appliquer`, puis show.
void afficher(QWidget *fenetre);

// Retient l'état qu'une fenêtre visible vient de prendre (rien si elle est
// réduite ou cachée).
void memoriser(QWidget *fenetre);

// F11 : plein écran, ou agrandie quand elle l'était déjà ; rien n'est stocké ici.
void basculer_plein_ecran(QWidget *fenetre);

// --- Recalage d'une fenêtre ---

// Recalcule la place de chaque élément de la fenêtre, puis la redessine.
void relancer_mise_en_page(QWidget *fenetre);

// Remet la fenêtre sur l'écran qui la porte vraiment et corrige son échelle ;
// vrai quand il a fallu l'un ou l'autre.
bool rattacher_ecran(QWidget *fenetre);

// Remet une fenêtre plein écran ou agrandie à la taille de son écran et relance
// sa mise en page ; avec `ecran_change`, la rattache d'abord à son écran.
// Vrai quand quelque chose a été corrigé ; rien pour une fenêtre nulle, cachée ou réduite.
bool recaler(QWidget *fenetre, bool ecran_change = false);

// Recale la fenêtre au prochain passage de la boucle d'événements, puis 300 ms
// après ; rien si elle a disparu entre-temps.
void recaler_plus_tard(QWidget *fenetre);

} // namespace app::ui::etat_fenetre

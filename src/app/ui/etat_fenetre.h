// État de fenêtre partagé (normal, agrandi, plein écran) entre l'accueil et les
// deux fenêtres principales, et recalage des fenêtres sur leur écran.
//
// Contrat d'une fenêtre qui partage l'état : `appliquer` juste avant son exec
// (dialogue) ou `afficher` au lieu de show (fenêtre principale) ; dans son
// changeEvent, la classe de base d'abord, puis `memoriser` sur WindowStateChange ;
// un raccourci « F11 » qui appelle `basculer_plein_ecran`.
#pragma once
#include <QList>
#include <QSize>
#include <QString>

class QApplication;
class QObject;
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

// --- Fenêtres gardées dans leur écran ---

// Taille en dessous de laquelle une fenêtre principale gardée ne descend pas
inline constexpr QSize TAILLE_MINIMUM{640, 420};

// Une fois par fenêtre principale, juste après son widget central : son contenu
// n'impose plus sa taille minimale, et une garde la recale chaque fois qu'elle
// déborde de son écran. Rend la garde (aussi gardée sous « _garde_taille »).
QObject *ne_jamais_depasser_l_ecran(QWidget *fenetre);

// Rétrécit et ramène dans la zone disponible de son écran une fenêtre normale
// visible qui en dépasse ; vrai quand elle l'a fait.
bool ajuster_dans_l_ecran(QWidget *fenetre);

// --- Recalage de toutes les fenêtres ---

// Relevé d'un écran : ce qui dit qu'un écran a vraiment changé
struct EcranSignature {
    QString nom;
    int x = 0;
    int y = 0;
    int largeur = 0;
    int hauteur = 0;
    double echelle = 0; // arrondie à 3 décimales
    double dpi = 0;     // arrondi à 1 décimale
    bool operator==(const EcranSignature &) const = default;
};
using SignatureEcrans = QList<EcranSignature>;

// Un relevé par écran, dans l'ordre de Qt
SignatureEcrans signature_ecrans();

// Forme écrite au journal : (('DISPLAY1', 0, 0, 800, 600, 1.0, 96.0),)
QString texte_signature(const SignatureEcrans &signature);

// Recalcule polices et styles comme au démarrage
void repolir_polices();

// Recale puis ajuste chaque fenêtre visible ; une fenêtre qui échoue n'arrête pas les autres
void recaler_toutes_les_fenetres(bool ecran_change = false);

// Installe une fois le filtre qui ajuste chaque fenêtre dans son écran quand elle
// s'ouvre ; rend le filtre, ou nul sans application.
QObject *ajuster_toutes_les_fenetres_a_l_ouverture(QApplication *application = nullptr);

// --- Surveillance des écrans et du réveil ---

class _SurveillanceEcrans;

// Lance une fois par processus la surveillance des écrans (et le filtre
// d'ouverture) ; rend le surveillant, ou nul sans application.
_SurveillanceEcrans *surveiller_ecrans(QApplication *application = nullptr);

} // namespace app::ui::etat_fenetre

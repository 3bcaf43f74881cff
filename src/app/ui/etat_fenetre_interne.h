// Partie interne de l'état de fenêtre, ouverte aux tests.
#pragma once
#include "app/ui/etat_fenetre.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QScreen;

namespace app::ui::etat_fenetre {

// Clé du réglage qui garde l'état partagé
inline const QString _CLE = QStringLiteral("etat_fenetre");

// Une fenêtre agrandie doit déborder de la zone disponible d'au moins ce nombre
// de pixels en largeur et en hauteur : la bordure invisible de Windows. Ailleurs
// le cadre agrandi égale la zone disponible.
#ifdef Q_OS_WIN
inline constexpr int DEBORD_AGRANDI = 16;
#else
inline constexpr int DEBORD_AGRANDI = 0;
#endif

// Une échelle diffère de celle de l'écran au-delà de cet écart
inline constexpr double TOLERANCE_ECHELLE = 0.01;

// Vrai tant que l'objet fenêtre existe
bool _valide(const QPointer<QWidget> &fenetre);

// Une ligne « AAAA-MM-JJ HH:MM:SS  affichage : message » au journal de traces ;
// une ligne qui ne peut être écrite est perdue sans rien dire.
void _tracer(const QString &message);

// Fait d'un état l'état partagé et le stocke s'il a changé ; un échec de
// l'écriture est ignoré, l'état reste en mémoire.
void _enregistrer(const QString &etat);

// Vide la copie en mémoire : le prochain etat_actuel relit le réglage
void _oublier_etat_memoire();

// L'écran qui porte le centre du cadre de la fenêtre, sinon le sien, sinon le principal
QScreen *_ecran_reel(QWidget *fenetre);

// rattacher_ecran avec la lecture de l'échelle réelle de la fenêtre en paramètre
using LectureEchelle = std::function<double(QWidget *)>;
bool _rattacher_ecran(QWidget *fenetre, const LectureEchelle &echelle_fenetre);

// Ce qu'il faut refaire pour remettre une fenêtre à la taille de son écran
enum class Reprise { Aucune, PleinEcran, Agrandie };

// Décision de recaler : plein écran comparé à l'écran entier (géométrie sans
// bordure), agrandie comparée à la zone disponible (cadre avec bordure, qui doit
// en déborder de `debord` pixels au moins) ; rien pour les autres états.
Reprise _reprise(Qt::WindowStates etat, const QRect &geometrie, const QRect &cadre,
                 const QRect &ecran, const QRect &disponible, int debord = DEBORD_AGRANDI);

} // namespace app::ui::etat_fenetre

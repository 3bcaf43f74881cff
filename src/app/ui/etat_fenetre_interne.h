// Partie interne de l'état de fenêtre, ouverte aux tests.
#pragma once
#include "app/ui/etat_fenetre.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QTimer;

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

// --- Fenêtres gardées dans leur écran ---

// Une fenêtre plein écran ou agrandie ne déborde qu'au-delà de ce nombre de pixels
inline constexpr int DEBORD_TOLERE = 16;

// Une fenêtre plein écran (contre l'écran entier) ou agrandie (contre la zone
// disponible) de cette taille client dépasse son écran
bool _trop_grande(Qt::WindowStates etat, const QSize &taille, const QRect &ecran, const QRect &disponible);
// Faux aussi pour une fenêtre sans écran
bool _trop_grande(QWidget *fenetre);

// Garde d'une fenêtre principale : recale la fenêtre, une fois la main rendue à
// la boucle d'événements, quand un redimensionnement la fait déborder.
class _Garde : public QObject {
public:
    explicit _Garde(QWidget *fenetre);
    bool eventFilter(QObject *objet, QEvent *evenement) override;
    void _recaler();

    bool prevu = false; // un recalage est déjà demandé
};

// Ce qu'ajuster_dans_l_ecran fait d'une fenêtre qui dépasse de la zone disponible
struct Ajustement {
    bool retrecir = false;        // la taille client change
    QSize taille;                 // taille client visée
    std::optional<QSize> minimum; // nouveau minimum, quand l'ancien empêchait de rétrécir
    QPoint position;              // coin haut gauche du cadre
};

// Rien quand le cadre tient entier dans la zone disponible
std::optional<Ajustement> _ajustement(const QRect &disponible, const QRect &cadre, const QRect &geometrie,
                                      const QSize &minimum);

// --- Recalage de toutes les fenêtres ---

// Relevé d'un écran, échelle et dpi arrondis
EcranSignature _releve_ecran(const QString &nom, const QRect &geometrie, double echelle, double dpi);

// Filtre d'ouverture : chaque fenêtre montrée est ajustée dans son écran au
// passage suivant de la boucle d'événements.
class _Ajusteur : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *objet, QEvent *evenement) override;
};

void _ajuster_plus_tard(QWidget *fenetre);

// --- Surveillance des écrans et du réveil ---

class _FenetreVeille;

// Surveillant des écrans : chaque événement relance ses minuteries, et les
// recalages ont lieu 0,5 s, 2 s, 5 s et 10 s après le dernier d'une rafale.
class _SurveillanceEcrans {
public:
    using FonctionSignature = std::function<SignatureEcrans()>;
    static constexpr std::array<int, 4> DELAIS{500, 2000, 5000, 10000};

    explicit _SurveillanceEcrans(QApplication *application, FonctionSignature signature = signature_ecrans);
    ~_SurveillanceEcrans();
    _SurveillanceEcrans(const _SurveillanceEcrans &) = delete;
    _SurveillanceEcrans &operator=(const _SurveillanceEcrans &) = delete;

    // Un événement ; `ecran_change` : un vrai changement d'écran, suivi des quatre recalages
    void signaler(bool ecran_change = false);
    // Avis de Windows : une ligne au journal, puis un changement d'écran
    void reveil(const QString &raison = QStringLiteral("réveil"));
    // Un recalage, au bout d'une minuterie ; `dernier` pour celle de 10 s
    void _recaler(bool dernier = false);
    void _suivre(QScreen *ecran);
    void _ecran_ajoute(QScreen *ecran);
    void _etat_application(Qt::ApplicationState etat);

    QApplication *application;
    bool ecran_change = false;
    SignatureEcrans signature;
    std::array<QTimer *, DELAIS.size()> minuteries{};
    std::unique_ptr<_FenetreVeille> filtre_windows;

private:
    QObject contexte_; // contexte des connexions, parent des minuteries
    FonctionSignature signature_ecrans_;
};

// Fenêtre cachée qui reçoit les avis de veille et d'affichage de Windows. Ses
// constantes portent les noms de Windows : n'inclure windows.h qu'après ce fichier.
class _FenetreVeille {
public:
    static constexpr unsigned WM_POWERBROADCAST = 0x0218;
    static constexpr unsigned WM_DISPLAYCHANGE = 0x007E;
    static constexpr unsigned WM_DPICHANGED = 0x02E0;
    static constexpr std::uintptr_t PBT_APMRESUMESUSPEND = 7;
    static constexpr std::uintptr_t PBT_APMRESUMEAUTOMATIC = 0x12;
    static constexpr std::uintptr_t PBT_POWERSETTINGCHANGE = 0x8013;

    // Sous Windows, crée et inscrit la fenêtre cachée ; lève commun::Erreur
    // « fenêtre de veille non créée » quand elle n'a pu l'être. Ailleurs, rien
    // de natif n'est créé.
    explicit _FenetreVeille(_SurveillanceEcrans &surveillance);
    ~_FenetreVeille();
    _FenetreVeille(const _FenetreVeille &) = delete;
    _FenetreVeille &operator=(const _FenetreVeille &) = delete;

    // Traite un message puis rend ce que rend `defaut` (DefWindowProcW sous
    // Windows), même quand le traitement échoue.
    std::intptr_t procedure(unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                            const std::function<std::intptr_t()> &defaut);

    _SurveillanceEcrans &surveillance;
    void *hwnd = nullptr;
    void *_avis = nullptr;
};

// L'écoute des avis de Windows pour ce surveillant ; rien ailleurs ou en cas d'échec
std::unique_ptr<_FenetreVeille> installer_ecoute_windows(QApplication *application,
                                                         _SurveillanceEcrans &surveillance);

} // namespace app::ui::etat_fenetre

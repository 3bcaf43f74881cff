// Surveillance des écrans et avis de réveil : chaque événement relance des
// recalages différés de toutes les fenêtres.
#include "app/ui/etat_fenetre.h"
#include "app/ui/etat_fenetre_interne.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <exception>

namespace app::ui::etat_fenetre {

namespace {

// Le surveillant du processus, gardé jusqu'à la fin : il n'est jamais détruit.
_SurveillanceEcrans *g_surveillance = nullptr;

} // namespace

// The reference signature is read first: _recaler compares later readings with it, so a change is
// traced against the screens seen at start. The connections take contexte_ as their context, so
// they end with this object.
_SurveillanceEcrans::_SurveillanceEcrans(QApplication *application, FonctionSignature signature)
    : application(application), signature_ecrans_(std::move(signature))
{
    this->signature = signature_ecrans_();
    // Only the timer at index 3 (10000 ms) passes dernier = true, so the shorter ones leave
    // ecran_change as it is.
    for (std::size_t i = 0; i < DELAIS.size(); ++i) {
        auto *minuterie = new QTimer(&contexte_);
        minuterie->setSingleShot(true);
        minuterie->setInterval(DELAIS[i]);
        const bool dernier = i + 1 == DELAIS.size();
        QObject::connect(minuterie, &QTimer::timeout, &contexte_, [this, dernier] { _recaler(dernier); });
        minuteries[i] = minuterie;
    }
    QObject::connect(application, &QGuiApplication::screenAdded, &contexte_,
                     [this](QScreen *ecran) { _ecran_ajoute(ecran); });
    QObject::connect(application, &QGuiApplication::screenRemoved, &contexte_, [this] { signaler(true); });
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, &contexte_, [this] { signaler(true); });
    QObject::connect(application, &QGuiApplication::applicationStateChanged, &contexte_,
                     [this](Qt::ApplicationState etat) { _etat_application(etat); });
    // Screens present at start emit no screenAdded, so they are connected here; later ones go
    // through _ecran_ajoute.
    for (QScreen *ecran : QGuiApplication::screens())
        _suivre(ecran);
    // Comes after the timers are filled in: a Windows message can reach signaler, which uses
    // minuteries, as soon as the hidden window exists.
    filtre_windows = installer_ecoute_windows(application, *this);
}

_SurveillanceEcrans::~_SurveillanceEcrans() = default;

// Call it once per screen: a second call would double the connections and run signaler twice for
// one change.
void _SurveillanceEcrans::_suivre(QScreen *ecran)
{
    const auto changement = [this] { signaler(true); };
    QObject::connect(ecran, &QScreen::geometryChanged, &contexte_, changement);
    QObject::connect(ecran, &QScreen::availableGeometryChanged, &contexte_, changement);
    QObject::connect(ecran, &QScreen::logicalDotsPerInchChanged, &contexte_, changement);
    QObject::connect(ecran, &QScreen::physicalDotsPerInchChanged, &contexte_, changement);
}

void _SurveillanceEcrans::_ecran_ajoute(QScreen *ecran)
{
    _suivre(ecran);
    signaler(true);
}

// Returning to the foreground counts as a weak event: with no screen change pending, it restarts
// just the 0.5 s and 2 s timers.
void _SurveillanceEcrans::_etat_application(Qt::ApplicationState etat)
{
    if (etat == Qt::ApplicationActive)
        signaler();
}

void _SurveillanceEcrans::signaler(bool changement)
{
    // The flag is set here and never lowered here, so a weak event cannot shorten a series under
    // way. After a screen change at 0 s, an activation at 3 s restarts all four timers, and the
    // last pass moves from 10 s to 13 s.
    if (changement)
        ecran_change = true;
    // Relancer une minuterie en marche la repart pour tout son délai : une
    // rafale ne donne qu'un recalage par minuterie, compté depuis le dernier événement.
    const std::size_t a_lancer = ecran_change ? minuteries.size() : 2;
    for (std::size_t i = 0; i < a_lancer; ++i)
        minuteries[i]->start();
}

void _SurveillanceEcrans::reveil(const QString &raison)
{
    _tracer(raison + QStringLiteral(" signalé par Windows"));
    signaler(true);
}

void _SurveillanceEcrans::_recaler(bool dernier)
{
    try {
        const SignatureEcrans nouvelle = signature_ecrans_();
        // True for one pass per difference, since the new signature becomes the reference below;
        // ecran_change is what keeps the later passes of a series marked as a change.
        const bool differente = nouvelle != signature;
        const bool change = ecran_change || differente;
        if (differente) {
            _tracer(QStringLiteral("écrans changés : ") + texte_signature(signature) + QStringLiteral(" -> ")
                    + texte_signature(nouvelle));
            signature = nouvelle;
        }
        if (change)
            repolir_polices();
        // Runs even when nothing changed, with false as its argument.
        recaler_toutes_les_fenetres(change);
        // An exception above skips this line: the flag then stays set and the next event, even a
        // simple activation, starts the four timers.
        if (dernier)
            ecran_change = false;
    } catch (const std::exception &) {
        // Recalage abandonné sans bruit ; le prochain événement en relance une série.
    }
}

std::intptr_t _FenetreVeille::procedure(unsigned message, std::uintptr_t wparam, std::intptr_t,
                                        const std::function<std::intptr_t()> &defaut)
{
    try {
        if (message == WM_POWERBROADCAST) {
            if (wparam == PBT_APMRESUMESUSPEND || wparam == PBT_APMRESUMEAUTOMATIC)
                surveillance.reveil(QStringLiteral("réveil de veille"));
            else if (wparam == PBT_POWERSETTINGCHANGE)
                surveillance.reveil(QStringLiteral("écran allumé / éteint"));
        } else if (message == WM_DISPLAYCHANGE) {
            surveillance.reveil(QStringLiteral("changement d'affichage"));
        } else if (message == WM_DPICHANGED) {
            // A DPI change goes straight to signaler and so leaves no line in the trace, unlike
            // the notices that pass through reveil.
            surveillance.signaler(true);
        }
    } catch (const std::exception &) {
        // Le message va quand même à la procédure par défaut.
    }
    // Kept outside the try block so that it runs once per message, whether or not the message was
    // handled.
    return defaut();
}

#ifndef Q_OS_WIN
_FenetreVeille::_FenetreVeille(_SurveillanceEcrans &surveillance) : surveillance(surveillance) {}
_FenetreVeille::~_FenetreVeille() = default;

std::unique_ptr<_FenetreVeille> installer_ecoute_windows(QApplication *, _SurveillanceEcrans &)
{
    // Ailleurs que sous Windows, les signaux de Qt suffisent.
    return nullptr;
}
#endif

_SurveillanceEcrans *surveiller_ecrans(QApplication *application)
{
    // Later calls get the existing watcher, and their application argument is ignored.
    if (g_surveillance)
        return g_surveillance;
    if (!application)
        application = qobject_cast<QApplication *>(QCoreApplication::instance());
    // With no QApplication yet, g_surveillance stays null, so a later call can still create the
    // watcher.
    if (!application)
        return nullptr;
    g_surveillance = new _SurveillanceEcrans(application);
    ajuster_toutes_les_fenetres_a_l_ouverture(application);
    return g_surveillance;
}

} // namespace app::ui::etat_fenetre

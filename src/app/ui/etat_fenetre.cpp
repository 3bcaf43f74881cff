// État de fenêtre partagé, recalage d'une fenêtre sur son écran et lignes
// d'affichage du journal de traces.
#include "app/ui/etat_fenetre.h"
#include "app/ui/etat_fenetre_interne.h"

#include "app/depot_parametres.h"
#include "commun/nombres.h"
#include "diagnostic.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <exception>
#include <optional>

namespace app::ui::etat_fenetre {

namespace {

// Copie en mémoire de l'état partagé : rien avant la première lecture
std::optional<QString> g_etat_memoire;

// Le filtre d'ouverture, une fois installé
QPointer<_Ajusteur> g_ajusteur;

// Échelle en format général, six chiffres significatifs au plus : 1, 1.25, 1.33333
QString texte_echelle(double echelle) { return QString::number(echelle, 'g', 6); }

// A gap exactly equal to the tolerance still counts as equal, so small rounding noise between two
// ratios does not set off a correction.
bool echelles_differentes(double a, double b) { return std::abs(a - b) > TOLERANCE_ECHELLE; }

} // namespace

// --- Petits services ---

bool _valide(const QPointer<QWidget> &fenetre) { return !fenetre.isNull(); }

void _tracer(const QString &message)
{
    // The text is encoded as UTF-8 before the CRLF is added, so the trace receives a finished line
    // of bytes.
    const QByteArray ligne = (diagnostic::horodatage() + QStringLiteral("  affichage : ") + message).toUtf8() + "\r\n";
    // Une ligne d'affichage perdue ne gêne personne.
    diagnostic::ajouter_ligne_trace(ligne);
}

void relancer_mise_en_page(QWidget *fenetre)
{
    // findChildren returns descendants only, so the window has to be put at the head of the list
    // by hand.
    QList<QWidget *> widgets{fenetre};
    widgets += fenetre->findChildren<QWidget *>();
    // All layouts are invalidated before the first one is activated: a parent layout reads the
    // size hints of nested ones, and would otherwise compute from stale cached values.
    for (QWidget *w : widgets)
        if (QLayout *disposition = w->layout())
            disposition->invalidate();
    for (QWidget *w : widgets) {
        if (QLayout *disposition = w->layout())
            disposition->activate();
        // Tells the parent layout that this widget's size hint may have changed.
        w->updateGeometry();
    }
    for (QWidget *w : widgets)
        w->update();
}

// --- Rattachement à l'écran réel ---

QScreen *_ecran_reel(QWidget *fenetre)
{
    // The centre of the frame decides, so a window straddling two screens belongs to the one
    // holding its middle. screenAt gives null when that point lies on no screen, hence the two
    // fallbacks; the last one can also be null, which the caller tests.
    if (QScreen *ecran = QGuiApplication::screenAt(fenetre->frameGeometry().center()))
        return ecran;
    if (QScreen *ecran = fenetre->screen())
        return ecran;
    return QGuiApplication::primaryScreen();
}

bool _rattacher_ecran(QWidget *fenetre, const LectureEchelle &echelle_fenetre)
{
    // A widget has no QWindow until its native window is created; before that there is nothing to
    // attach.
    QWindow *natif = fenetre->windowHandle();
    if (!natif)
        return false;
    QScreen *reel = _ecran_reel(fenetre);
    if (!reel)
        return false;
    const QString titre = QStringLiteral("fenêtre « ") + fenetre->windowTitle() + QStringLiteral(" »");
    bool corrige = false;
    // Compares the screen Qt has recorded for the window with the one where its centre really
    // lies.
    if (natif->screen() != reel) {
        _tracer(titre + QStringLiteral(" rattachée à l'écran ") + reel->name());
        natif->setScreen(reel);
        corrige = true;
    }
    const double attendue = reel->devicePixelRatio();
    // Read after the possible setScreen above, since that change alone may already have brought
    // the scale into line.
    const double actuelle = echelle_fenetre(fenetre);
    // A change of screen alone is still reported to the caller, even when the scale needs nothing.
    if (!echelles_differentes(attendue, actuelle))
        return corrige;
    _tracer(titre + QStringLiteral(" : échelle ") + texte_echelle(actuelle) + QStringLiteral(" au lieu de ")
            + texte_echelle(attendue) + QStringLiteral(", corrigée"));
    // Un aller-retour par un autre écran force le recalcul de l'échelle.
    for (QScreen *autre : QGuiApplication::screens()) {
        // Only the first screen other than the real one is used. With a single screen the loop
        // does nothing, and the hide and show below is the only remedy left.
        if (autre == reel)
            continue;
        natif->setScreen(autre);
        natif->setScreen(reel);
        break;
    }
    // Second attempt, when the scale is still off: the window is hidden and shown again. Dialogs
    // are left out because hiding a QDialog ends its exec loop, which would close it for the
    // caller.
    if (echelles_differentes(attendue, echelle_fenetre(fenetre)) && !qobject_cast<QDialog *>(fenetre)) {
        // Taken before hide and put back before show, so that a maximised or full screen window
        // reappears in the same state.
        const Qt::WindowStates etat = fenetre->windowState();
        fenetre->hide();
        fenetre->setWindowState(etat);
        fenetre->show();
    }
    return true;
}

bool rattacher_ecran(QWidget *fenetre)
{
    // Supplies the actual scale reading; the function it calls takes it as a parameter, so another
    // source can be substituted.
    return _rattacher_ecran(fenetre, [](QWidget *f) { return f->devicePixelRatioF(); });
}

// --- Recalage ---

Reprise _reprise(Qt::WindowStates etat, const QRect &geometrie, const QRect &cadre, const QRect &ecran,
                 const QRect &disponible, int debord)
{
    // Full screen is tested first because both flags can be set together. The geometry must match
    // the whole screen exactly; one pixel of difference is enough to ask for a new pass.
    if (etat & Qt::WindowFullScreen)
        return geometrie == ecran ? Reprise::Aucune : Reprise::PleinEcran;
    if (etat & Qt::WindowMaximized) {
        // The frame must exceed the available area by at least debord in both directions. With
        // debord 16 and an area 1920 wide, a frame of 1936 passes, while 1935 gives Agrandie.
        const bool trop_etroite = cadre.width() < disponible.width() + debord
                                  || cadre.height() < disponible.height() + debord;
        return trop_etroite ? Reprise::Agrandie : Reprise::Aucune;
    }
    return Reprise::Aucune;
}

bool recaler(QWidget *fenetre, bool ecran_change)
{
    if (!fenetre || !fenetre->isVisible())
        return false;
    Qt::WindowStates etat = fenetre->windowState();
    if (etat & Qt::WindowMinimized)
        return false;
    bool corrige = false;
    if (ecran_change) {
        // Reattaching can hide and show the window, and the handlers that run then may delete or
        // close it; the pointer is therefore checked before any further use.
        const QPointer<QWidget> garde(fenetre);
        try {
            corrige = rattacher_ecran(fenetre);
        } catch (const std::exception &) {
            // A failed reattachment does not stop the rest: the size check and the layout pass
            // still run.
            corrige = false;
        }
        if (!_valide(garde) || !fenetre->isVisible())
            return corrige;
        // The state read at the top may be out of date after the reattachment.
        etat = fenetre->windowState();
    }
    if (QScreen *ecran = fenetre->screen()) {
        switch (_reprise(etat, fenetre->geometry(), fenetre->frameGeometry(), ecran->geometry(),
                         ecran->availableGeometry())) {
        case Reprise::PleinEcran:
            // Asking Qt for a state the window already has does nothing, so it goes through normal
            // first to have its size computed again.
            fenetre->showNormal();
            fenetre->showFullScreen();
            corrige = true;
            break;
        case Reprise::Agrandie:
            fenetre->showNormal();
            fenetre->showMaximized();
            corrige = true;
            break;
        case Reprise::Aucune:
            break;
        }
    }
    // Runs even when no size was corrected, and does not count in the returned value.
    relancer_mise_en_page(fenetre);
    return corrige;
}

void recaler_plus_tard(QWidget *fenetre)
{
    const QPointer<QWidget> garde(fenetre);
    // Both timers share this action. It holds a QPointer rather than the raw pointer, as the
    // window may be gone when either fires, and it catches exceptions because they must not escape
    // into Qt's event loop.
    const auto action = [garde] {
        if (!_valide(garde))
            return;
        try {
            recaler(garde.data());
        } catch (const std::exception &) {
        }
    };
    QTimer::singleShot(0, action);
    QTimer::singleShot(300, action);
}

// --- État partagé ---

QString etat_actuel()
{
    if (!g_etat_memoire) {
        try {
            const QString lu = depot::parametre(_CLE, NORMAL);
            // A setting stored as empty text counts as normal, like a missing one.
            g_etat_memoire = lu.isEmpty() ? NORMAL : lu;
        } catch (const std::exception &) {
            // The fallback is kept in memory too, so a failed read is not tried again on the next
            // call.
            g_etat_memoire = NORMAL;
        }
    }
    return *g_etat_memoire;
}

void _enregistrer(const QString &etat)
{
    // An empty optional equals no value, so if nothing has been read yet, even saving normal goes
    // through to the settings. After that, repeating the same state costs no write.
    if (g_etat_memoire == etat)
        return;
    g_etat_memoire = etat;
    try {
        depot::definir_parametre(_CLE, etat);
    } catch (const std::exception &) {
        // L'état reste changé en mémoire ; le prochain lancement reprend la valeur stockée.
    }
}

// The next call to etat_actuel will read the settings again.
void _oublier_etat_memoire() { g_etat_memoire.reset(); }

void appliquer(QWidget *fenetre)
{
    const QString etat = etat_actuel();
    // Any text other than the two known values ends in the last branch, which clears just the full
    // screen and maximised flags and keeps the others.
    if (etat == PLEIN_ECRAN)
        fenetre->setWindowState(Qt::WindowFullScreen);
    else if (etat == AGRANDI)
        fenetre->setWindowState(Qt::WindowMaximized);
    else
        fenetre->setWindowState(fenetre->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    // Has to be deferred: recaler ignores a window that is not visible, and this one is shown only
    // after this function returns.
    recaler_plus_tard(fenetre);
}

void afficher(QWidget *fenetre)
{
    appliquer(fenetre);
    fenetre->show();
}

void memoriser(QWidget *fenetre)
{
    const Qt::WindowStates etat = fenetre->windowState();
    // The visibility test also keeps the state set by appliquer before the first show from being
    // saved as if the user had chosen it.
    if ((etat & Qt::WindowMinimized) || !fenetre->isVisible())
        return;
    if (etat & Qt::WindowFullScreen)
        _enregistrer(PLEIN_ECRAN);
    else if (etat & Qt::WindowMaximized)
        _enregistrer(AGRANDI);
    else
        _enregistrer(NORMAL);
}

void basculer_plein_ecran(QWidget *fenetre)
{
    // Leaving full screen gives a maximised window whatever it was before. The new state reaches
    // the settings through the window's changeEvent, which calls memoriser.
    if (fenetre->windowState() & Qt::WindowFullScreen)
        fenetre->showMaximized();
    else
        fenetre->showFullScreen();
}

// --- Fenêtres gardées dans leur écran ---

bool _trop_grande(Qt::WindowStates etat, const QSize &taille, const QRect &ecran, const QRect &disponible)
{
    // Normal windows are not handled here; ajuster_dans_l_ecran takes care of them.
    if ((etat & Qt::WindowMinimized) || !(etat & (Qt::WindowFullScreen | Qt::WindowMaximized)))
        return false;
    // Full screen may cover the whole screen, whereas a maximised window is measured against the
    // area left free by taskbars and docks.
    const QRect &zone = (etat & Qt::WindowFullScreen) ? ecran : disponible;
    return taille.width() > zone.width() + DEBORD_TOLERE || taille.height() > zone.height() + DEBORD_TOLERE;
}

bool _trop_grande(QWidget *fenetre)
{
    const QScreen *ecran = fenetre->screen();
    return ecran
           && _trop_grande(fenetre->windowState(), fenetre->size(), ecran->geometry(), ecran->availableGeometry());
}

// The window is the parent: it owns the guard, which dies with it, and _recaler finds it again
// through parent().
_Garde::_Garde(QWidget *fenetre) : QObject(fenetre) {}

bool _Garde::eventFilter(QObject *objet, QEvent *evenement)
{
    // While a pass is pending, further resizes are ignored, so a burst of them leads to one timer.
    if (evenement->type() != QEvent::Resize || prevu || !objet->isWidgetType())
        return false;
    try {
        if (_trop_grande(static_cast<QWidget *>(objet))) {
            prevu = true;
            // Deferred because recaler changes the window state, which would send new resizes from
            // inside the current one. With this as context, the timer is dropped if the guard is
            // destroyed.
            QTimer::singleShot(0, this, [this] { _recaler(); });
        }
    } catch (const std::exception &) {
    }
    return false;
}

void _Garde::_recaler()
{
    // Cleared before the work, so that a resize caused by recaler, or an exception, does not leave
    // the guard blocked.
    prevu = false;
    const QPointer<QWidget> fenetre = qobject_cast<QWidget *>(parent());
    try {
        // Measured again, as the window may have returned to a fitting size since the event.
        if (_valide(fenetre) && _trop_grande(fenetre.data()))
            recaler(fenetre.data());
    } catch (const std::exception &) {
        // La prochaine fois qu'elle débordera, un nouveau recalage sera demandé.
    }
}

QObject *ne_jamais_depasser_l_ecran(QWidget *fenetre)
{
    // Without this, the layout would keep imposing the minimum size of its contents on the window.
    if (QLayout *disposition = fenetre->layout())
        disposition->setSizeConstraint(QLayout::SetNoConstraint);
    fenetre->setMinimumSize(TAILLE_MINIMUM);
    auto *garde = new _Garde(fenetre);
    fenetre->installEventFilter(garde);
    fenetre->setProperty("_garde_taille", QVariant::fromValue<QObject *>(garde));
    return garde;
}

std::optional<Ajustement> _ajustement(const QRect &disponible, const QRect &cadre, const QRect &geometrie,
                                      const QSize &minimum)
{
    if (disponible.contains(cadre))
        return std::nullopt;
    // Thickness of the frame, both sides together. It is needed because resize() counts the client
    // area only, while the available area must hold the whole frame.
    const int bw = cadre.width() - geometrie.width();
    const int bh = cadre.height() - geometrie.height();
    Ajustement a;
    // For an area of 1920x1040, a client area of 2000x761 and a frame of 2016x800, the borders are
    // 16 and 39, giving min(2000, 1904) by min(761, 1001), that is 1904x761.
    a.taille = QSize(std::min(geometrie.width(), disponible.width() - bw),
                     std::min(geometrie.height(), disponible.height() - bh));
    a.retrecir = a.taille.width() < geometrie.width() || a.taille.height() < geometrie.height();
    // The minimum is lowered only if it would block the shrinking, and only in the direction
    // concerned: 1950x420 against 1904x761 becomes 1904x420.
    if (a.retrecir && (minimum.width() > a.taille.width() || minimum.height() > a.taille.height()))
        a.minimum = minimum.boundedTo(a.taille);
    // Bords droit et bas ramenés d'abord ; le max final garde la gauche et le haut dedans.
    const int droite = disponible.left() + disponible.width();
    // Top plus height is the first row past the area; QRect::bottom() would give one less.
    const int bas = disponible.top() + disponible.height();
    // Continuing the example with the area at (0, 0) and the frame at (100, 50): x becomes
    // min(100, 1920 - 1920) = 0, and y stays at min(50, 1040 - 800) = 50.
    const int x = std::min(std::max(cadre.x(), disponible.left()), droite - (a.taille.width() + bw));
    const int y = std::min(std::max(cadre.y(), disponible.top()), bas - (a.taille.height() + bh));
    a.position = QPoint(std::max(x, disponible.left()), std::max(y, disponible.top()));
    return a;
}

bool ajuster_dans_l_ecran(QWidget *fenetre)
{
    if (!fenetre || !fenetre->isVisible() || !fenetre->isWindow())
        return false;
    // These kinds of window are positioned by the code that opens them, often against another
    // widget, so they are not moved.
    switch (fenetre->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Drawer:
        return false;
    default:
        break;
    }
    // Windows in these states get their size from the screen, and recaler deals with the last two.
    if (fenetre->windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen | Qt::WindowMaximized))
        return false;
    QScreen *ecran = fenetre->screen();
    if (!ecran)
        return false;
    const auto a = _ajustement(ecran->availableGeometry(), fenetre->frameGeometry(), fenetre->geometry(),
                               fenetre->minimumSize());
    if (!a)
        return false;
    if (a->retrecir) {
        // The minimum must be lowered before resize, which cannot go below it, and the layout
        // constraint lifted before that, or the layout could put its own minimum back.
        if (a->minimum) {
            if (QLayout *disposition = fenetre->layout())
                disposition->setSizeConstraint(QLayout::SetNoConstraint);
            fenetre->setMinimumSize(*a->minimum);
        }
        fenetre->resize(a->taille);
    }
    // move() places the frame, not the client area, which is why the position was computed from
    // the frame.
    fenetre->move(a->position);
    return true;
}

// --- Recalage de toutes les fenêtres ---

EcranSignature _releve_ecran(const QString &nom, const QRect &geometrie, double echelle, double dpi)
{
    // Signatures are compared with ==, so the rounding keeps tiny variations from looking like a
    // change of screen: 1.33333 becomes 1.333.
    return {nom,
            geometrie.x(),
            geometrie.y(),
            geometrie.width(),
            geometrie.height(),
            commun::nombres::arrondir(echelle, 3),
            commun::nombres::arrondir(dpi, 1)};
}

SignatureEcrans signature_ecrans()
{
    SignatureEcrans signature;
    for (QScreen *ecran : QGuiApplication::screens()) {
        try {
            signature << _releve_ecran(ecran->name(), ecran->geometry(), ecran->devicePixelRatio(),
                                       ecran->logicalDotsPerInch());
        } catch (const std::exception &) {
            // Écran illisible : sans relevé.
        }
    }
    return signature;
}

namespace {

// Nom entre apostrophes comme l'écrit Python : guillemets quand le nom porte une
// apostrophe et pas de guillemet, barres obliques inverses doublées.
QString texte_nom(const QString &nom)
{
    const QChar guillemet = nom.contains(u'\'') && !nom.contains(u'"') ? u'"' : u'\'';
    QString texte = guillemet;
    for (const QChar c : nom) {
        // The delimiter can occur in the name only when it holds both kinds of quote: a'b"c is
        // written 'a\'b"c'.
        if (c == u'\\' || c == guillemet)
            texte += u'\\';
        // Line breaks and tabs become two visible characters, which keeps the signature on one
        // line of the trace.
        if (c == u'\n')
            texte += QStringLiteral("\\n");
        else if (c == u'\r')
            texte += QStringLiteral("\\r");
        else if (c == u'\t')
            texte += QStringLiteral("\\t");
        else
            texte += c;
    }
    return texte + guillemet;
}

} // namespace

QString texte_signature(const SignatureEcrans &signature)
{
    using commun::nombres::texte_entier;
    using commun::nombres::texte_reel;
    QStringList releves;
    for (const EcranSignature &e : signature)
        releves << u'(' + QStringList{texte_nom(e.nom), texte_entier(e.x), texte_entier(e.y), texte_entier(e.largeur),
                                      texte_entier(e.hauteur), texte_reel(e.echelle), texte_reel(e.dpi)}
                              .join(QStringLiteral(", "))
                       + u')';
    // A single record takes a trailing comma, as in a Python tuple; with no screen the result is
    // ().
    return u'(' + releves.join(QStringLiteral(", ")) + (releves.size() == 1 ? QStringLiteral(",)") : QStringLiteral(")"));
}

void repolir_polices()
{
    // The cast gives null both without an application and with one that has no widgets, such as a
    // plain QCoreApplication.
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    const QString feuille = application->styleSheet();
    if (!feuille.isEmpty()) {
        // Emptying the sheet and setting it again makes Qt restyle the widgets, so the manual
        // route below is needed only without a sheet.
        application->setStyleSheet(QString());
        application->setStyleSheet(feuille);
        return;
    }
    QStyle *style = QApplication::style();
    // Guarded pointers, because polishing one widget can run code that deletes another in the
    // list.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *w : QApplication::allWidgets())
        widgets << w;
    for (const QPointer<QWidget> &w : widgets) {
        if (!_valide(w))
            continue;
        try {
            // Unpolish first, so the style withdraws its earlier settings before applying them
            // afresh.
            style->unpolish(w.data());
            style->polish(w.data());
        } catch (const std::exception &) {
        }
    }
}

void recaler_toutes_les_fenetres(bool ecran_change)
{
    // The list is fixed before any work, since recaling can hide, show or destroy windows along
    // the way.
    QList<QPointer<QWidget>> fenetres;
    for (QWidget *w : QApplication::topLevelWidgets())
        fenetres << w;
    for (const QPointer<QWidget> &fenetre : fenetres) {
        try {
            if (!_valide(fenetre) || !fenetre->isWindow() || !fenetre->isVisible())
                continue;
            recaler(fenetre.data(), ecran_change);
            // The two calls complement each other: recaler resizes full screen and maximised
            // windows, this one normal windows. The pointer is checked again because the first
            // call sends events.
            if (_valide(fenetre))
                ajuster_dans_l_ecran(fenetre.data());
        } catch (const std::exception &) {
            // Une fenêtre qui échoue n'empêche pas de recaler les autres.
        }
    }
}

bool _Ajusteur::eventFilter(QObject *objet, QEvent *evenement)
{
    // Installed on the application, the filter sees the events of its other objects too; QWindow
    // also receives Show, hence the widget test.
    if (evenement->type() != QEvent::Show || !objet->isWidgetType())
        return false;
    try {
        auto *widget = static_cast<QWidget *>(objet);
        if (widget->isWindow())
            _ajuster_plus_tard(widget);
    } catch (const std::exception &) {
    }
    return false;
}

void _ajuster_plus_tard(QWidget *fenetre)
{
    const QPointer<QWidget> garde(fenetre);
    // Qt sends Show before the native window is up, so the frame is measured on the next pass of
    // the event loop. If the window has been hidden by then, ajuster_dans_l_ecran leaves it alone.
    QTimer::singleShot(0, [garde] {
        if (!_valide(garde))
            return;
        try {
            ajuster_dans_l_ecran(garde.data());
        } catch (const std::exception &) {
        }
    });
}

QObject *ajuster_toutes_les_fenetres_a_l_ouverture(QApplication *application)
{
    // The pointer empties itself if the filter is destroyed, in which case a later call installs a
    // new one.
    if (g_ajusteur)
        return g_ajusteur;
    if (!application)
        application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    g_ajusteur = new _Ajusteur(application);
    application->installEventFilter(g_ajusteur);
    return g_ajusteur;
}

} // namespace app::ui::etat_fenetre

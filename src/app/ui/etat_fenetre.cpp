// État de fenêtre partagé, recalage d'une fenêtre sur son écran et lignes
// d'affichage du journal de traces.
#include "app/ui/etat_fenetre.h"
#include "app/ui/etat_fenetre_interne.h"

#include "app/depot.h"
#include "commun/dossiers.h"

#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <exception>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app::ui::etat_fenetre {

namespace {

// Copie en mémoire de l'état partagé : rien avant la première lecture
std::optional<QString> g_etat_memoire;

const QString FICHIER_TRACE = QStringLiteral("tavu_trace.log");

// Provisoire : ajout d'une ligne au journal de traces, en attendant l'écrivain
// commun des diagnostics. Dossier « Tavu » des données de la machine, créé au
// besoin ; un lien symbolique à la place du fichier n'est pas suivi.
void ajouter_au_journal_de_traces(const QByteArray &ligne)
{
    const QString dossier = commun::dossiers::dossier_commun_tavu();
    commun::dossiers::creer_dossier(dossier);
    const QString chemin = commun::dossiers::joindre(dossier, FICHIER_TRACE);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(chemin).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return;
    const char *p = ligne.constData();
    qsizetype reste = ligne.size();
    while (reste > 0) {
        const ssize_t ecrits = ::write(fd, p, size_t(reste));
        if (ecrits < 0 && errno == EINTR)
            continue;
        if (ecrits <= 0)
            break;
        p += ecrits;
        reste -= ecrits;
    }
    ::close(fd);
#else
    QFile fichier(chemin);
    if (fichier.open(QIODevice::WriteOnly | QIODevice::Append))
        fichier.write(ligne);
#endif
}

// Échelle en format général, six chiffres significatifs au plus : 1, 1.25, 1.33333
QString texte_echelle(double echelle) { return QString::number(echelle, 'g', 6); }

bool echelles_differentes(double a, double b) { return std::abs(a - b) > TOLERANCE_ECHELLE; }

} // namespace

// --- Petits services ---

bool _valide(const QPointer<QWidget> &fenetre) { return !fenetre.isNull(); }

void _tracer(const QString &message)
{
    const QByteArray ligne =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
         + QStringLiteral("  affichage : ") + message)
            .toUtf8()
        + "\r\n";
    try {
        ajouter_au_journal_de_traces(ligne);
    } catch (const std::exception &) {
        // Une ligne d'affichage perdue ne gêne personne.
    }
}

void relancer_mise_en_page(QWidget *fenetre)
{
    QList<QWidget *> widgets{fenetre};
    widgets += fenetre->findChildren<QWidget *>();
    for (QWidget *w : widgets)
        if (QLayout *disposition = w->layout())
            disposition->invalidate();
    for (QWidget *w : widgets) {
        if (QLayout *disposition = w->layout())
            disposition->activate();
        w->updateGeometry();
    }
    for (QWidget *w : widgets)
        w->update();
}

// --- Rattachement à l'écran réel ---

QScreen *_ecran_reel(QWidget *fenetre)
{
    if (QScreen *ecran = QGuiApplication::screenAt(fenetre->frameGeometry().center()))
        return ecran;
    if (QScreen *ecran = fenetre->screen())
        return ecran;
    return QGuiApplication::primaryScreen();
}

bool _rattacher_ecran(QWidget *fenetre, const LectureEchelle &echelle_fenetre)
{
    QWindow *natif = fenetre->windowHandle();
    if (!natif)
        return false;
    QScreen *reel = _ecran_reel(fenetre);
    if (!reel)
        return false;
    const QString titre = QStringLiteral("fenêtre « ") + fenetre->windowTitle() + QStringLiteral(" »");
    bool corrige = false;
    if (natif->screen() != reel) {
        _tracer(titre + QStringLiteral(" rattachée à l'écran ") + reel->name());
        natif->setScreen(reel);
        corrige = true;
    }
    const double attendue = reel->devicePixelRatio();
    const double actuelle = echelle_fenetre(fenetre);
    if (!echelles_differentes(attendue, actuelle))
        return corrige;
    _tracer(titre + QStringLiteral(" : échelle ") + texte_echelle(actuelle) + QStringLiteral(" au lieu de ")
            + texte_echelle(attendue) + QStringLiteral(", corrigée"));
    // Un aller-retour par un autre écran force le recalcul de l'échelle.
    for (QScreen *autre : QGuiApplication::screens()) {
        if (autre == reel)
            continue;
        natif->setScreen(autre);
        natif->setScreen(reel);
        break;
    }
    if (echelles_differentes(attendue, echelle_fenetre(fenetre)) && !qobject_cast<QDialog *>(fenetre)) {
        const Qt::WindowStates etat = fenetre->windowState();
        fenetre->hide();
        fenetre->setWindowState(etat);
        fenetre->show();
    }
    return true;
}

bool rattacher_ecran(QWidget *fenetre)
{
    return _rattacher_ecran(fenetre, [](QWidget *f) { return f->devicePixelRatioF(); });
}

// --- Recalage ---

Reprise _reprise(Qt::WindowStates etat, const QRect &geometrie, const QRect &cadre, const QRect &ecran,
                 const QRect &disponible, int debord)
{
    if (etat & Qt::WindowFullScreen)
        return geometrie == ecran ? Reprise::Aucune : Reprise::PleinEcran;
    if (etat & Qt::WindowMaximized) {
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
        const QPointer<QWidget> garde(fenetre);
        try {
            corrige = rattacher_ecran(fenetre);
        } catch (const std::exception &) {
            corrige = false;
        }
        if (!_valide(garde) || !fenetre->isVisible())
            return corrige;
        etat = fenetre->windowState();
    }
    if (QScreen *ecran = fenetre->screen()) {
        switch (_reprise(etat, fenetre->geometry(), fenetre->frameGeometry(), ecran->geometry(),
                         ecran->availableGeometry())) {
        case Reprise::PleinEcran:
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
    relancer_mise_en_page(fenetre);
    return corrige;
}

void recaler_plus_tard(QWidget *fenetre)
{
    const QPointer<QWidget> garde(fenetre);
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
            g_etat_memoire = lu.isEmpty() ? NORMAL : lu;
        } catch (const std::exception &) {
            g_etat_memoire = NORMAL;
        }
    }
    return *g_etat_memoire;
}

void _enregistrer(const QString &etat)
{
    if (g_etat_memoire == etat)
        return;
    g_etat_memoire = etat;
    try {
        depot::definir_parametre(_CLE, etat);
    } catch (const std::exception &) {
        // L'état reste changé en mémoire ; le prochain lancement reprend la valeur stockée.
    }
}

void _oublier_etat_memoire() { g_etat_memoire.reset(); }

void appliquer(QWidget *fenetre)
{
    const QString etat = etat_actuel();
    if (etat == PLEIN_ECRAN)
        fenetre->setWindowState(Qt::WindowFullScreen);
    else if (etat == AGRANDI)
        fenetre->setWindowState(Qt::WindowMaximized);
    else
        fenetre->setWindowState(fenetre->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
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
    if (fenetre->windowState() & Qt::WindowFullScreen)
        fenetre->showMaximized();
    else
        fenetre->showFullScreen();
}

} // namespace app::ui::etat_fenetre

/*
 * Keeps a window's data synchronised, either through a timer that starts passes on a separate
 * thread or through a manual command that blocks the interface thread. An automatic pass goes from
 * _lancer_sync_auto to the worker's run(), whose termine signal brings the summary or the error
 * back to the window before the thread is stopped and its objects released. On the main station no
 * pass is started; the tick watches the reception counter instead. Both kinds of pass go through
 * passer, so a replacement set by _definir_passe applies to both. demarrer_synchronisation has to
 * run first, since it stores the rules and creates the timers.
 */
#include "fenetre_synchronisee.h"

#include "app/depot_parametres.h"
#include "articles_communs.h"
#include "diagnostic.h"
#include "dialogue_choix_poste.h"
#include "dialogue_comptes.h"
#include "permissions_ecrans.h"
#include "serveur_reseau.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaType>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace fenetre_synchronisee {

namespace {

// Protects g_passe, which is read from pass threads as well as from the interface thread.
std::mutex g_verrou_passe;
PasseSynchronisation g_passe;

// The function is copied under the lock and called outside it, so a long pass does not hold up
// _definir_passe. A replacement made meanwhile applies from the next pass; an empty function means
// the normal synchronisation.
sync_moteur::ResumeSynchronisation passer(const std::shared_ptr<serveur_reseau::Session> &session)
{
    PasseSynchronisation passe;
    {
        const std::lock_guard<std::mutex> garde(g_verrou_passe);
        passe = g_passe;
    }
    return passe ? passe(session) : sync_moteur::synchroniser(session);
}

// Curseur d'attente sur la fenêtre, rendu au plus tard à la sortie du bloc.
class CurseurAttente {
public:
    explicit CurseurAttente(QWidget *fenetre) : fenetre_(fenetre) { fenetre_->setCursor(Qt::WaitCursor); }
    ~CurseurAttente() { rendre(); }
    CurseurAttente(const CurseurAttente &) = delete;
    CurseurAttente &operator=(const CurseurAttente &) = delete;
    // Can be called repeatedly: the first call clears the pointer, so the destructor then does
    // nothing. Error paths call it early so that the wait cursor is gone before a message box
    // opens. The QPointer also covers a window destroyed in the meantime.
    void rendre()
    {
        if (fenetre_)
            fenetre_->unsetCursor();
        fenetre_ = nullptr;
    }

private:
    QPointer<QWidget> fenetre_;
};

const QString NON_CONNECTE = QStringLiteral("Non connecté");
const QString CONNECTEZ_VOUS = QStringLiteral("Connectez-vous d'abord.");

// La session active, ou nulle après « Connectez-vous d'abord. ».
std::shared_ptr<serveur_reseau::Session> session_ou_avertir(QWidget *fenetre)
{
    std::shared_ptr<serveur_reseau::Session> session = serveur_reseau::session_active();
    if (!session)
        QMessageBox::information(fenetre, NON_CONNECTE, CONNECTEZ_VOUS);
    return session;
}

} // namespace

void _definir_passe(PasseSynchronisation passe)
{
    const std::lock_guard<std::mutex> garde(g_verrou_passe);
    g_passe = std::move(passe);
}

QString nom_du_genre(std::exception_ptr erreur) { return diagnostic::rapport_exception(erreur).type; }

// --- Travailleur ---

_WorkerSynchronisation::_WorkerSynchronisation(std::shared_ptr<serveur_reseau::Session> session)
    : session(std::move(session))
{
    // La fin de passe traverse les fils : ses deux types doivent être connus.
    qRegisterMetaType<std::shared_ptr<sync_moteur::ResumeSynchronisation>>();
    qRegisterMetaType<std::exception_ptr>();
}

// An exception must not leave a thread, so whatever is thrown is stored and travels with the
// signal. Exactly one of the two arguments is set: resume stays null if the pass throws, erreur
// stays null if it succeeds.
void _WorkerSynchronisation::run()
{
    std::shared_ptr<sync_moteur::ResumeSynchronisation> resume;
    std::exception_ptr erreur;
    try {
        resume = std::make_shared<sync_moteur::ResumeSynchronisation>(passer(session));
    } catch (...) {
        erreur = std::current_exception();
    }
    emit termine(resume, erreur);
    // Rendu au fil de l'interface : sa suppression différée y sera traitée,
    // alors que ce fil n'aura plus de boucle d'événements.
    if (QCoreApplication *application = QCoreApplication::instance())
        moveToThread(application->thread());
}

// --- Passe automatique ---

FenetreSynchronisee::FenetreSynchronisee(QWidget *parent) : FenetreGardee(parent) {}

FenetreSynchronisee::~FenetreSynchronisee()
{
    // The wait comes first because the worker may still be inside run(). Once the thread has
    // ended, the worker has moved itself to the interface thread and can be deleted directly.
    _attendre_passe_en_cours();
    // Le fil est un enfant de la fenêtre ; le travailleur n'a pas de parent.
    delete _worker_sync.data();
}

void FenetreSynchronisee::demarrer_synchronisation(ReglesSynchronisation regles)
{
    regles_ = std::move(regles);
    _thread_sync = nullptr;
    _worker_sync = nullptr;
    _timer_sync = new QTimer(this);
    _timer_sync->setInterval(serveur_reseau::INTERVALLE_SYNCHRO_SECONDES * 1000);
    connect(_timer_sync, &QTimer::timeout, this, diagnostic::garde([this] { _lancer_sync_auto(); }));
    _timer_sync->start();
    // The first tick waits for the event loop, so the caller can finish setting up the window
    // before a pass starts.
    QTimer::singleShot(0, this, diagnostic::garde([this] { _lancer_sync_auto(); }));

    _timer_articles = new QTimer(this);
    _timer_articles->setInterval(60000);
    // harmoniser is looked up at each tick and may be empty, as may the other functions in the
    // rules.
    connect(_timer_articles, &QTimer::timeout, this, diagnostic::garde([this] {
                if (regles_.harmoniser)
                    regles_.harmoniser();
            }));
    _timer_articles->start();
}

void FenetreSynchronisee::_lancer_sync_auto()
{
    // Un tick pendant une passe est perdu, pas mis en attente.
    if (_thread_sync && _thread_sync->isRunning())
        return;
    if (_en_pause)
        return;
    // The shared pointer is handed to the worker, which keeps the session alive for the whole pass
    // even if the active session changes.
    const std::shared_ptr<serveur_reseau::Session> session = serveur_reseau::session_active();
    if (!session)
        return;
    if (_poste_principal_a_jour())
        return;

    // The thread is a child of the window, but the worker must have no parent: Qt refuses to move
    // an object that has one to another thread.
    auto *fil = new QThread(this);
    auto *travailleur = new _WorkerSynchronisation(session);
    travailleur->moveToThread(fil);
    _thread_sync = fil;
    _worker_sync = travailleur;
    connect(fil, &QThread::started, travailleur, &_WorkerSynchronisation::run);
    // With the window as context, the result is queued to the interface thread, where widgets may
    // be touched. This connection is made before the one to quit, so the result is handled first.
    connect(travailleur, &_WorkerSynchronisation::termine, this,
            diagnostic::garde([this](std::shared_ptr<sync_moteur::ResumeSynchronisation> resume,
                                     std::exception_ptr erreur) { _sync_auto_termine(resume, erreur); }));
    connect(travailleur, &_WorkerSynchronisation::termine, fil, &QThread::quit);
    // Chaque fin ne libère que les objets de sa propre passe.
    connect(fil, &QThread::finished, this,
            diagnostic::garde([this, fil = QPointer<QThread>(fil),
                               travailleur = QPointer<_WorkerSynchronisation>(travailleur)] {
                _sync_auto_nettoyer(fil, travailleur);
            }));
    fil->start();
}

// Returning true tells _lancer_sync_auto not to start a pass. The first call also does what a
// first successful pass does elsewhere: it sets the flag, allows record creation and schedules the
// harmonisation.
bool FenetreSynchronisee::_poste_principal_a_jour()
{
    try {
        if (app::depot::mode_poste() != QStringLiteral("principal"))
            return false;
    } catch (...) {
        // Mode illisible : le poste fait comme un secondaire.
        return false;
    }
    if (!_premiere_sync_faite) {
        _premiere_sync_faite = true;
        articles_communs::autoriser_creation_fiches(true);
        harmoniser_au_tour_suivant();
    }
    const qint64 receptions = serveur_reseau::compteur_receptions();
    // The first reading only sets the reference. For example, 12 on the first tick refreshes
    // nothing, 12 again refreshes nothing, and 15 refreshes the pages and becomes the new
    // reference.
    if (_receptions_vues && *_receptions_vues != receptions && regles_.rafraichir_apres_passe)
        regles_.rafraichir_apres_passe();
    _receptions_vues = receptions;
    return true;
}

void FenetreSynchronisee::harmoniser_au_tour_suivant()
{
    QTimer::singleShot(0, this, diagnostic::garde([this] {
                           if (regles_.harmoniser)
                               regles_.harmoniser();
                       }));
}

// Handles the result from the gravest case to the mildest: lost session, different database, other
// error, then success. The first two return immediately because they have their own handling. The
// network state is updated beforehand in all cases, with a null error meaning success.
void FenetreSynchronisee::_sync_auto_termine(std::shared_ptr<sync_moteur::ResumeSynchronisation> resume,
                                             std::exception_ptr erreur)
{
    permissions::afficher_etat_reseau(this, erreur);
    if (permissions::session_perdue(erreur)) {
        permissions::fermer_session_perdue(this);
        return;
    }
    if (permissions::base_differente(erreur)) {
        permissions::traiter_base_differente(this, erreur, false);
        return;
    }
    // Principal injoignable, erreur du serveur, passe déjà en cours : le badge suffit.
    if (erreur || !resume)
        return;

    // Read before the flag is raised, otherwise the first pass could not be recognised. That pass
    // harmonises even if it changed nothing, while the pages are refreshed only on a real change.
    const bool premiere = !_premiere_sync_faite;
    _premiere_sync_faite = true;
    articles_communs::autoriser_creation_fiches(true);
    const bool change = resume->a_change();
    if (premiere || change) {
        if (regles_.harmonisation_differee)
            harmoniser_au_tour_suivant();
        else if (regles_.harmoniser)
            regles_.harmoniser();
    }
    if (change && regles_.rafraichir_apres_passe)
        regles_.rafraichir_apres_passe();

    // The clock warning takes precedence: anomalies are mentioned only when it is empty. With no
    // clock warning and 3 anomalies, the bar announces 3 records not applied, for 55 seconds.
    QString alerte = resume->alerte_horloge();
    if (alerte.isEmpty() && !resume->anomalies.isEmpty())
        alerte = QStringLiteral("Synchronisation : %1 enregistrement(s) non appliqué(s) — Outils > "
                                "Synchroniser maintenant pour le détail.")
                     .arg(resume->anomalies.size());
    if (!alerte.isEmpty())
        statusBar()->showMessage(QStringLiteral("⚠ ") + alerte, 55000);
}

// Receives the objects of the pass that ended rather than reading the members, which may already
// point to a newer one. The QPointers turn null if an object has already been destroyed.
void FenetreSynchronisee::_sync_auto_nettoyer(QPointer<QThread> fil, QPointer<_WorkerSynchronisation> travailleur)
{
    if (travailleur)
        travailleur->deleteLater();
    if (fil)
        fil->deleteLater();
    // Une passe plus récente a pu partir entre la fin du fil et ce nettoyage.
    if (_thread_sync == fil) {
        _thread_sync = nullptr;
        _worker_sync = nullptr;
    }
}

void FenetreSynchronisee::_attendre_passe_en_cours()
{
    if (!_thread_sync || !_thread_sync->isRunning())
        return;
    // La passe finit d'elle-même ; sa boucle d'événements n'a plus rien à faire.
    _thread_sync->quit();
    // The thread is told to quit directly because the quit linked to termine is queued to the
    // interface thread, which is blocked here and could not deliver it.
    _thread_sync->wait();
}

// --- Passe manuelle ---

void FenetreSynchronisee::synchroniser_maintenant(bool silencieux)
{
    // Blocks the interface until the pass ends. It leaves _premiere_sync_faite alone, so the first
    // successful automatic pass still harmonises afterwards.
    const std::shared_ptr<serveur_reseau::Session> session = session_ou_avertir(this);
    if (!session)
        return;
    CurseurAttente curseur(this);
    sync_moteur::ResumeSynchronisation resume;
    try {
        resume = passer(session);
    } catch (const serveur_reseau::ErreurConnexion &e) {
        curseur.rendre();
        // Captured inside the handler, where the current exception still exists, because the
        // permission functions expect an exception_ptr.
        const std::exception_ptr erreur = std::current_exception();
        permissions::afficher_etat_reseau(this, erreur);
        if (permissions::session_perdue(erreur)) {
            permissions::fermer_session_perdue(this);
            return;
        }
        if (!silencieux)
            QMessageBox::warning(this, QStringLiteral("Synchronisation impossible"), e.message());
        return;
    } catch (...) {
        curseur.rendre();
        const std::exception_ptr erreur = std::current_exception();
        if (permissions::base_differente(erreur)) {
            permissions::traiter_base_differente(this, erreur, true);
            return;
        }
        if (!silencieux)
            QMessageBox::warning(this, QStringLiteral("Synchronisation impossible (erreur inattendue)"),
                                 nom_du_genre(erreur) + QStringLiteral(" : ")
                                     + diagnostic::rapport_exception(erreur).message);
        return;
    }
    curseur.rendre();
    // Unlike the automatic path, this refreshes without asking whether anything changed, and does
    // so before the summary is shown.
    if (regles_.rafraichir_apres_commande)
        regles_.rafraichir_apres_commande();
    permissions::afficher_etat_reseau(this);
    if (!silencieux)
        QMessageBox::information(this, QStringLiteral("Synchronisation terminée"), resume.texte());
}

// --- Poste et comptes ---

void FenetreSynchronisee::modifier_adresse_poste()
{
    DialogueAdressePoste dialogue(this);
    if (dialogue.exec() != QDialog::Accepted)
        return;
    statusBar()->showMessage(QStringLiteral("Adresse du poste principal : ") + app::depot::adresse_poste_principal(),
                             5000);
}

void FenetreSynchronisee::ouvrir_postes_connectes()
{
    const std::shared_ptr<serveur_reseau::Session> session = session_ou_avertir(this);
    if (!session)
        return;
    // The dialog is built only to reach postes_connectes(); it is not run itself.
    DialogueGestionComptes dialogue(this, session);
    dialogue.postes_connectes();
}

void FenetreSynchronisee::ouvrir_gestion_comptes()
{
    const std::shared_ptr<serveur_reseau::Session> session = session_ou_avertir(this);
    if (!session)
        return;
    DialogueGestionComptes dialogue(this, session);
    dialogue.exec();
}

} // namespace fenetre_synchronisee

// Synchronisation de la fenêtre de TavuClient (passe automatique sur son fil,
// tick du poste principal, passe manuelle), et les actions du poste et des comptes.
#include "app/ui/fenetre_principale.h"

#include "app/depot.h"
#include "app/liaison_stock.h"
#include "articles_communs.h"
#include "dialogue_choix_poste.h"
#include "dialogue_comptes.h"
#include "diagnostic.h"
#include "permissions_ecrans.h"
#include "serveur_reseau.h"
#include "sync_moteur.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaType>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace app::ui::fenetre_principale {

namespace {

std::mutex g_verrou_passe;
PasseSynchronisation g_passe;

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

FenetrePrincipale::~FenetrePrincipale()
{
    // Un fil détruit en marche arrête le programme : on attend la fin de la passe.
    if (_thread_sync && _thread_sync->isRunning()) {
        _thread_sync->quit();
        _thread_sync->wait();
    }
    // Le fil est un enfant de la fenêtre ; le travailleur n'a pas de parent.
    delete _worker_sync.data();
}

void FenetrePrincipale::_lancer_sync_auto()
{
    if (_thread_sync && _thread_sync->isRunning())
        return;
    if (_en_pause)
        return;
    const std::shared_ptr<serveur_reseau::Session> session = serveur_reseau::session_active();
    if (!session)
        return;
    if (_poste_principal_a_jour())
        return;

    auto *fil = new QThread(this);
    auto *travailleur = new _WorkerSynchronisation(session);
    travailleur->moveToThread(fil);
    _thread_sync = fil;
    _worker_sync = travailleur;
    connect(fil, &QThread::started, travailleur, &_WorkerSynchronisation::run);
    connect(travailleur, &_WorkerSynchronisation::termine, this, &FenetrePrincipale::_sync_auto_termine);
    connect(travailleur, &_WorkerSynchronisation::termine, fil, &QThread::quit);
    // Chaque fin ne libère que les objets de sa propre passe.
    connect(fil, &QThread::finished, this,
            [this, fil = QPointer<QThread>(fil), travailleur = QPointer<_WorkerSynchronisation>(travailleur)] {
                _sync_auto_nettoyer(fil, travailleur);
            });
    fil->start();
}

bool FenetrePrincipale::_poste_principal_a_jour()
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
        QTimer::singleShot(0, this, [this] { _harmoniser_articles(); });
    }
    const qint64 receptions = serveur_reseau::compteur_receptions();
    if (_receptions_vues && *_receptions_vues != receptions)
        tout_rafraichir();
    _receptions_vues = receptions;
    return true;
}

void FenetrePrincipale::_sync_auto_termine(std::shared_ptr<sync_moteur::ResumeSynchronisation> resume,
                                           std::exception_ptr erreur)
{
    permissions::afficher_etat_reseau(this, erreur);
    if (permissions::session_perdue(erreur)) {
        permissions::fermer_session_perdue(this);
        return;
    }
    if (permissions::base_differente(erreur)) {
        permissions::traiter_base_differente(this, erreur);
        return;
    }
    if (erreur || !resume)
        return;

    const bool premiere = !_premiere_sync_faite;
    _premiere_sync_faite = true;
    articles_communs::autoriser_creation_fiches(true);
    const bool change = resume->a_change();
    if (premiere || change)
        _harmoniser_articles();
    if (change)
        tout_rafraichir();

    QString alerte = resume->alerte_horloge();
    if (alerte.isEmpty() && !resume->anomalies.isEmpty())
        alerte = QStringLiteral("Synchronisation : %1 enregistrement(s) non appliqué(s) — Outils > "
                                "Synchroniser maintenant pour le détail.")
                     .arg(resume->anomalies.size());
    if (!alerte.isEmpty())
        statusBar()->showMessage(QStringLiteral("⚠ ") + alerte, 55000);
}

void FenetrePrincipale::_sync_auto_nettoyer(QPointer<QThread> fil, QPointer<_WorkerSynchronisation> travailleur)
{
    if (travailleur)
        travailleur->deleteLater();
    if (fil)
        fil->deleteLater();
    // Une passe plus récente a pu partir entre la fin du fil et ce nettoyage.
    if (_worker_sync == travailleur)
        _worker_sync = nullptr;
    if (_thread_sync == fil)
        _thread_sync = nullptr;
}

void FenetrePrincipale::_harmoniser_articles()
{
    // Les deux passes avalent déjà leurs erreurs ; rien ne doit sortir d'une minuterie.
    try {
        articles_communs::harmoniser_sans_erreur(true);
    } catch (...) {
        diagnostic::_trace(QStringLiteral("harmonisation des articles : ") + diagnostic::rapport_exception(std::current_exception()).message);
    }
    try {
        app::liaison_stock::reconcilier_sans_erreur();
    } catch (...) {
        diagnostic::_trace(QStringLiteral("mise en accord du stock : ") + diagnostic::rapport_exception(std::current_exception()).message);
    }
}

// --- Passe manuelle ---

void FenetrePrincipale::synchroniser_maintenant()
{
    const std::shared_ptr<serveur_reseau::Session> session = serveur_reseau::session_active();
    if (!session) {
        QMessageBox::information(this, NON_CONNECTE, CONNECTEZ_VOUS);
        return;
    }
    CurseurAttente curseur(this);
    sync_moteur::ResumeSynchronisation resume;
    try {
        resume = passer(session);
    } catch (const serveur_reseau::ErreurConnexion &e) {
        curseur.rendre();
        const std::exception_ptr erreur = std::current_exception();
        permissions::afficher_etat_reseau(this, erreur);
        if (permissions::session_perdue(erreur)) {
            permissions::fermer_session_perdue(this);
            return;
        }
        QMessageBox::warning(this, QStringLiteral("Synchronisation impossible"), e.message());
        return;
    } catch (...) {
        curseur.rendre();
        const std::exception_ptr erreur = std::current_exception();
        if (permissions::base_differente(erreur)) {
            permissions::traiter_base_differente(this, erreur, true);
            return;
        }
        QMessageBox::warning(this, QStringLiteral("Synchronisation impossible (erreur inattendue)"),
                             nom_du_genre(erreur) + QStringLiteral(" : ")
                                 + diagnostic::rapport_exception(erreur).message);
        return;
    }
    curseur.rendre();
    tout_rafraichir();
    permissions::afficher_etat_reseau(this);
    QMessageBox::information(this, QStringLiteral("Synchronisation terminée"), resume.texte());
}

// --- Poste et comptes ---

void FenetrePrincipale::modifier_adresse_poste()
{
    DialogueAdressePoste dialogue(this);
    if (dialogue.exec() != QDialog::Accepted)
        return;
    statusBar()->showMessage(QStringLiteral("Adresse du poste principal : ") + app::depot::adresse_poste_principal(),
                             5000);
}

void FenetrePrincipale::ouvrir_postes_connectes()
{
    const std::shared_ptr<serveur_reseau::Session> session = serveur_reseau::session_active();
    if (!session) {
        QMessageBox::information(this, NON_CONNECTE, CONNECTEZ_VOUS);
        return;
    }
    DialogueGestionComptes dialogue(this, session);
    dialogue.postes_connectes();
}

void FenetrePrincipale::ouvrir_gestion_comptes()
{
    const std::shared_ptr<serveur_reseau::Session> session = serveur_reseau::session_active();
    if (!session) {
        QMessageBox::information(this, NON_CONNECTE, CONNECTEZ_VOUS);
        return;
    }
    DialogueGestionComptes dialogue(this, session);
    dialogue.exec();
}

} // namespace app::ui::fenetre_principale

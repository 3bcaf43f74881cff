// Lanceur de TavuGestion : du premier octet du processus à la session ouverte.
#include "main.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "app/liaison_stock.h"
#include "app/mise_a_jour.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/colonnes.h"
#include "app/ui/ecran_bienvenue.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/fenetre_principale.h"
#include "app/ui/icones.h"
#include "app/ui/theme.h"
#include "articles_communs.h"
#include "dialogue_choix_poste.h"
#include "dialogue_erreur.h"
#include "dialogue_login.h"
#include "instance_unique.h"
#include "permissions.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"
#include "taches_fond.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "tavustock/ui/fenetre_principale.h"

#include <QDir>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QTranslator>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace lanceur {

namespace sr = serveur_reseau;
namespace cfg = app::config;
using diagnostic::_trace;
using diagnostic::marquer_demarrage;

// Set by the first successful opening of the stock, so that _ouvrir_tavustock asks for the daily
// backup once per process; demarrer puts it back to false.
bool _tavustock_initialise = false;

namespace {

// QApplication keeps a reference to argc and the argv pointer for its whole life, so these are
// globals; the default pair serves when definir_arguments was not called.
int g_argc = 1;
char g_nom_programme[] = "TavuGestion";
char* g_argv_defaut[] = {g_nom_programme, nullptr};
char** g_argv = g_argv_defaut;
diagnostic::Origine g_origine;

// L'application vit jusqu'à la fin du processus (std::_Exit) : la sortie ne
// détruit aucune fenêtre pendant que les fils de fond tournent encore.
std::unique_ptr<QApplication>& application()
{
    static std::unique_ptr<QApplication> instance;
    return instance;
}

QString texte_erreur()
{
    // Reads the exception being handled, so it has meaning only when called from inside a catch
    // block.
    return diagnostic::rapport_exception(std::current_exception()).texte();
}

// Étape gardée : son échec est tracé après `prefixe`, et le démarrage continue.
template <class F>
void etape_tracee(const QString& prefixe, F&& etape)
{
    try {
        std::forward<F>(etape)();
    } catch (const DemandeSortie&) {
        // A requested exit is not a failure: swallowed here, the second launch in
        // instance_unique_ou_sortie would be traced as an error and carry on starting.
        throw;
    } catch (...) {
        _trace(prefixe + texte_erreur());
    }
}

// Guette la première fenêtre exposée à l'écran : son repère, puis le guet se
// retire et lance, au tour suivant de la boucle, ce qui pouvait l'attendre.
class GuetPremiereFenetre : public QObject {
public:
    GuetPremiereFenetre(QObject* parent, std::function<void()> ensuite) : QObject(parent), ensuite_(std::move(ensuite))
    {
    }
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        // Installed on the application, the filter sees events for objects of many kinds, hence
        // the type test before the cast. Expose is also sent when a window stops being exposed,
        // hence isExposed().
        if (evenement->type() == QEvent::Expose && objet->isWindowType() && static_cast<QWindow*>(objet)->isExposed()) {
            marquer_demarrage(diagnostic::ETAPE_PREMIERE_FENETRE);
            // Withdrawn first so that this runs once, which matters because ensuite_ is moved out
            // on the next line. The object frees itself with deleteLater because its own
            // eventFilter is still running.
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, QCoreApplication::instance(), diagnostic::garde(std::move(ensuite_)));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> ensuite_;
};

// L'icône des fenêtres, dessinée à sept tailles : posée après la première
// fenêtre, qui la reçoit alors comme les suivantes.
void poser_icone()
{
    try {
        QApplication::setWindowIcon(app::ui::icones::icone_tavu());
    } catch (...) {
        // Sans icône, la fenêtre garde celle du système.
    }
}

// --- Étapes du démarrage ---

void instance_unique_ou_sortie()
{
    etape_tracee(QStringLiteral("instance unique indisponible : "), [] {
        // The order matters: asking first spares a live copy, since devenir_instance may remove
        // the socket it finds. The status is 0 because handing over to the running copy is a
        // normal end.
        if (instance_unique::deja_ouvert()) {
            _trace(QStringLiteral("TavuGestion est deja ouvert : il est ramene devant, ce lancement s'arrete"));
            throw DemandeSortie{0};
        }
        if (!instance_unique::devenir_instance())
            _trace(QStringLiteral("instance unique : ecoute impossible (on continue)"));
    });
}

// Comment repartir d'une sauvegarde, en nommant la plus récente s'il y en a une.
QString conseil_restauration()
{
    const QStringList sauvegardes = sauvegarde_commune::lister();
    const QString dossier = QDir::toNativeSeparators(sauvegarde_commune::dossier());
    if (sauvegardes.isEmpty())
        return QStringLiteral("Aucune sauvegarde ne se trouve dans « %1 ». Si vous en avez une ailleurs (clé USB, "
                              "dossier de sauvegarde), mettez ce fichier de côté en le renommant, relancez "
                              "TavuGestion, puis restaurez-la.")
            .arg(dossier);
    // Names first() as the newest, so the text is right only while lister() returns the newest
    // backup first.
    return QStringLiteral("La sauvegarde la plus récente est « %1 », dans « %2 ». Pour repartir d'elle, mettez ce "
                          "fichier de côté en le renommant, relancez TavuGestion, puis restaurez cette sauvegarde.")
        .arg(QFileInfo(sauvegardes.first()).fileName(), dossier);
}

// Refus d'une base qui ne peut pas servir : le message pour l'utilisateur et
// le texte technique pour la trace.
struct RefusDeBase {
    QString message;
    QString technique;
};

// Ouvre et met à niveau une base (`application` : « TavuClient », « TavuStock »)
// sans jamais initialiser par-dessus un fichier vide quand des sauvegardes
// existent, ni par-dessus une base illisible ou plus récente : rend alors le refus.
std::optional<RefusDeBase> ouvrir_base(const QString& application, const QString& chemin,
                                       const std::function<void()>& initialiser, const std::function<void()>& fermer)
{
    const QString fichier = QDir::toNativeSeparators(QFileInfo(chemin).absoluteFilePath());
    const QFileInfo info(chemin);
    // Three cases: a missing file goes on to initialiser, so does an empty one when no backup
    // exists, and an empty one with backups is refused before anything is written to it.
    if (info.isFile() && info.size() == 0 && !sauvegarde_commune::lister().isEmpty())
        return RefusDeBase{QStringLiteral("Le fichier de la base %1 « %2 » est vide (0 octet) : une copie a pu "
                                          "échouer, ou le disque être plein. TavuGestion ne le remplace pas par une "
                                          "base neuve.\n\n")
                                   .arg(application, fichier)
                               + conseil_restauration(),
                           QStringLiteral("fichier de base vide : ") + fichier};
    try {
        initialiser();
    } catch (const commun::sqlite::ErreurSqlite& e) {
        // An SQLite error that does not mean an unreadable file goes up to the caller; rethrown
        // from a handler, it is not seen by the commun::Erreur handler of the same try.
        if (!e.base_illisible())
            throw;
        // Closed before the refusal is returned, since the message asks the user to rename this
        // very file.
        fermer();
        return RefusDeBase{QStringLiteral("Le fichier de la base %1 « %2 » ne peut pas être lu : ce n'est pas une "
                                          "base de données, ou elle est endommagée.\n\n")
                                   .arg(application, fichier)
                               + conseil_restauration(),
                           fichier + QStringLiteral(" : ") + e.message()};
    } catch (const commun::Erreur& e) {
        // These messages are shown to the user as they stand; only the trace text gets the file
        // path in front.
        return RefusDeBase{e.message(), fichier + QStringLiteral(" : ") + e.message()};
    }
    return std::nullopt;
}

// La base client ne peut pas servir : le texte technique à la trace et au
// journal de démarrage, le message en français à l'utilisateur, puis l'arrêt.
void ouvrir_base_client()
{
    const auto refus = ouvrir_base(QStringLiteral("TavuClient"), cfg::FICHIER_BASE(), app::base_donnees::initialiser,
                                   app::base_donnees::fermer);
    if (!refus)
        return;
    _trace(QStringLiteral("ERREUR : base TavuClient refusee : ") + refus->technique);
    diagnostic::ecrire_journal_demarrage(refus->technique);
    voisins().boite_critique(cfg::NOM_APPLICATION + QStringLiteral(" - base de données"), refus->message);
    throw DemandeSortie{1};
}

void ouvrir_base_et_theme()
{
    _trace(QStringLiteral("version %1, exe=%2, donnees=%3")
               .arg(cfg::VERSION, cfg::DANS_UN_EXE ? QStringLiteral("True") : QStringLiteral("False"),
                    QFileInfo(cfg::DOSSIER_DONNEES()).absoluteFilePath()));
    // Comes before the theme, whose text size and name are read from this database; a refused
    // database leaves by DemandeSortie{1} and nothing below runs.
    ouvrir_base_client();
    _trace(QStringLiteral("base TavuClient ouverte"));
    marquer_demarrage(QStringLiteral("base TavuClient"));
    voisins().activer_automatique(true);
    // L'échelle d'abord : la première application du thème la prend.
    app::ui::theme::preparer_echelle_texte(app::depot::parametre(QStringLiteral("taille_texte"), QStringLiteral("normal")));
    app::ui::theme::appliquer(app::depot::parametre(QStringLiteral("theme"), QStringLiteral("systeme")));
    marquer_demarrage(QStringLiteral("theme"));
    try {
        app::mise_a_jour::lancer_verification(cfg::VERSION);
    } catch (...) {
        // La recherche de mise à jour n'empêche jamais de démarrer.
    }
    _trace(QStringLiteral("theme applique"));
}

void choisir_poste_si_premiere_installation()
{
    if (app::depot::mode_poste_configure())
        return;
    _trace(QStringLiteral("premiere installation : choix principal / secondaire"));
    if (!voisins().choisir_poste()) {
        _trace(QStringLiteral("choix du poste annule : arret"));
        throw DemandeSortie{0};
    }
}

void demarrer_serveur_du_principal(const QString& mode)
{
    if (mode != QLatin1String("principal"))
        return;
    // Only std::system_error gets a message and status 1; another exception leaves corps and
    // reaches the guard set up in main.
    try {
        sr::demarrer_serveur();
        marquer_demarrage(QStringLiteral("serveur du principal"));
    } catch (const std::system_error& erreur) {
        voisins().boite_critique(cfg::NOM_APPLICATION + QStringLiteral(" - serveur local"),
                                 QStringLiteral("Impossible de démarrer le serveur local : ") +
                                     QString::fromStdString(erreur.code().message()));
        throw DemandeSortie{1};
    }
}

void ouvrir_session()
{
    if (sr::session_active())
        return;
    _trace(QStringLiteral("ecran de connexion"));
    if (!_se_connecter()) {
        _trace(QStringLiteral("connexion annulee : arret"));
        _deconnecter_avant_quitter();
        throw DemandeSortie{0};
    }
}

}  // namespace

bool _installer_traduction_qt()
{
    // installTranslator does not take ownership, so the application is the parent and must already
    // exist. corps ignores the result: without the translation file, Qt's own texts stay
    // untranslated.
    auto* traduction = new QTranslator(QCoreApplication::instance());
    if (!traduction->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traduction;
        return false;
    }
    return QCoreApplication::installTranslator(traduction);
}

namespace {

// Du début du lanceur à la session ouverte, puis la suite de la journée.
void corps()
{
    dialogue_erreur::installer();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    _trace(QStringLiteral("modules charges, creation de la fenetre Qt"));
    diagnostic::_fin_diagnostic(g_origine);

    application() = voisins().creer_application();
    QApplication* application_qt = application().get();
    // A QPointer because the watcher deletes itself after the first exposed window: it is then
    // null, and the scope guard's delete does nothing.
    QPointer<GuetPremiereFenetre> guet = new GuetPremiereFenetre(application_qt, poser_icone);
    application_qt->installEventFilter(guet);
    // Hors du lanceur, la boîte d'une erreur n'est pas la première fenêtre du démarrage.
    const auto retirer_guet = qScopeGuard([&guet] { delete guet.data(); });
    marquer_demarrage(QStringLiteral("application Qt creee"));
    QCoreApplication::setApplicationName(cfg::NOM_APPLICATION);
    _installer_traduction_qt();

    // Before the database, the server and the login, so a second launch stops without touching
    // them.
    instance_unique_ou_sortie();
    marquer_demarrage(QStringLiteral("instance unique"));
    etape_tracee(QStringLiteral("colonnes a la carte indisponibles : "), [] { voisins().installer_colonnes(); });
    QApplication::setStyle(QStringLiteral("Fusion"));
    etape_tracee(QStringLiteral("surveillance des ecrans indisponible : "), [application_qt] { voisins().surveiller_ecrans(application_qt); });
    marquer_demarrage(QStringLiteral("colonnes, style et ecrans"));

    ouvrir_base_et_theme();
    choisir_poste_si_premiere_installation();
    // Read after the choice screen, which may just have decided it. The mode then tells whether
    // this post starts the server, which comes before the login because the login needs a server
    // address.
    const QString mode = app::depot::mode_poste();
    _trace(QStringLiteral("poste ") + mode);
    demarrer_serveur_du_principal(mode);
    ouvrir_session();
    _trace(QStringLiteral("connecte"));

    _copie_cle_en_fond();
    _mettre_stock_en_accord();
    _boucle_accueil();
    // Throws DemandeSortie{0} when its work is done, so even a normal day ends through the catch
    // in main.
    _arreter();
}

// Filet de _executer_fenetre : la fenêtre cachée pour de bon (fermée sans
// `masquee` ni destruction) arrête aussi la boucle.
class FiletFermeture : public QObject {
public:
    FiletFermeture(QWidget* fenetre, QEventLoop* boucle) : fenetre_(fenetre), boucle_(boucle)
    {
        fenetre->installEventFilter(this);
    }
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        // A minimised window can receive a Hide event while isVisible() stays true; only a window
        // really hidden or closed may end the loop.
        if (objet == fenetre_ && evenement->type() == QEvent::Hide && !fenetre_->isVisible())
            boucle_->quit();
        return false;
    }

private:
    QPointer<QWidget> fenetre_;
    QEventLoop* boucle_;
};

// Le texte d'une clé de la fiche du compte, rien quand elle manque.
std::optional<QString> champ(const QJsonObject& fiche, const QString& cle)
{
    // A missing key and an empty text stay different, so _compte_actuel does not confuse them when
    // accounts are compared.
    if (!fiche.contains(cle))
        return std::nullopt;
    return fiche.value(cle).toVariant().toString();
}

}  // namespace

// --- Voisins ---

Voisins voisins_par_defaut()
{
    Voisins v;
    v.creer_application = [] { return std::make_unique<dialogue_erreur::ApplicationGardee>(g_argc, g_argv); };
    v.choisir_poste = [] {
        DialogueChoixPoste dialogue(nullptr);
        return dialogue_erreur::_devant(&dialogue, true)->exec() == QDialog::Accepted;
    };
    v.saisir_adresse_poste = [] {
        DialogueAdressePoste dialogue(nullptr);
        return dialogue.exec() == QDialog::Accepted;
    };
    v.se_connecter = [](const QString& url_serveur) {
        DialogueLogin dialogue(nullptr, url_serveur);
        const bool accepte = dialogue_erreur::_devant(&dialogue, true)->exec() == QDialog::Accepted;
        return ResultatConnexion{accepte, dialogue.redemarrer};
    };
    v.boite_critique = [](const QString& titre, const QString& texte) { QMessageBox::critical(nullptr, titre, texte); };
    v.installer_colonnes = [] { app::ui::colonnes::installer(); };
    v.surveiller_ecrans = [](QApplication* application_qt) { app::ui::etat_fenetre::surveiller_ecrans(application_qt); };
    v.activer_automatique = [](bool valeur) { articles_communs::activer_automatique(valeur); };
    v.executer_accueil = []() -> std::optional<QString> {
        // Un écran neuf à chaque passage : ses liaisons meurent avec lui.
        auto ecran = std::make_unique<app::ui::ecran_bienvenue::EcranBienvenue>();
        app::ui::etat_fenetre::appliquer(ecran.get());
        if (dialogue_erreur::_devant(ecran.get())->exec() != QDialog::Accepted)
            return std::nullopt;
        return ecran->choix;
    };
    v.creer_fenetre_client = []() -> fenetres_gardees::FenetreGardee* {
        return new app::ui::fenetre_principale::FenetrePrincipale();
    };
    v.creer_fenetre_stock = []() -> fenetres_gardees::FenetreGardee* {
        return new tavustock::ui::fenetre_principale::FenetrePrincipale();
    };
    v.dans_un_exe = [] { return cfg::DANS_UN_EXE; };
    v.relancer = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); };
    return v;
}

Voisins& voisins()
{
    // Filled at the first call and handed out by reference, so an entry can be replaced before the
    // launcher uses it; the steps look the table up again when they call.
    static Voisins table = voisins_par_defaut();
    return table;
}

void definir_arguments(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
}

void definir_origine(const diagnostic::Origine& origine) { g_origine = origine; }

// --- Connexion ---

std::optional<QString> _adresse_de_connexion()
{
    for (;;) {
        try {
            // Settings are read again on each turn, so an address typed in the dialog counts only
            // if the dialog has stored it. The loop ends with a usable address or a cancelled
            // dialog.
            return sr::adresse_serveur_pour_ce_poste(app::depot::mode_poste(), app::depot::adresse_poste_principal());
        } catch (const sr::ErreurConnexion&) {
            if (!voisins().saisir_adresse_poste())
                return std::nullopt;
        }
    }
}

bool _se_connecter()
{
    for (;;) {
        const std::optional<QString> adresse = _adresse_de_connexion();
        if (!adresse)
            return false;
        // Three outcomes: accepte ends the loop, redemarrer starts again from the address, which
        // may have changed, and neither of the two means the login was given up.
        const ResultatConnexion resultat = voisins().se_connecter(*adresse);
        if (resultat.accepte)
            return true;
        if (!resultat.redemarrer)
            return false;
    }
}

void _deconnecter_avant_quitter()
{
    try {
        // With no session there is nothing to close, so both the cancelled login and _arreter can
        // call this.
        if (const std::shared_ptr<sr::Session> session = sr::session_active())
            sr::deconnecter(*session);
    } catch (...) {
        // Le serveur injoignable n'empêche pas de quitter.
    }
}

// --- Fenêtres de module gardées ---

std::map<QString, QPointer<fenetres_gardees::FenetreGardee>> _fenetres;
// Empty until the first window is asked for. An empty optional differs from any account, so that
// first call passes through _oublier_fenetres with an empty map, which does nothing.
std::optional<IdentiteCompte> _compte_des_fenetres;

IdentiteCompte _compte_actuel()
{
    IdentiteCompte compte;
    if (const std::shared_ptr<sr::Session> session = sr::session_active()) {
        const QJsonObject fiche = session->utilisateur();
        if (!fiche.isEmpty()) {
            compte.nom_utilisateur = champ(fiche, QStringLiteral("nom_utilisateur"));
            compte.role = champ(fiche, QStringLiteral("role"));
            for (const QJsonValue& acces : fiche.value(QStringLiteral("acces_modules")).toArray())
                compte.acces_modules.append(acces.toVariant().toString());
            // Sorted so that order does not count: « tavustock, tavuclient » and « tavuclient,
            // tavustock » are the same account, and the kept windows survive.
            compte.acces_modules.sort();
        }
    }
    // The paths are part of the identity: when one changes, windows built on the old file must go.
    compte.base_client = cfg::FICHIER_BASE();
    compte.base_stock = tavustock::config::FICHIER_BASE();
    return compte;
}

QStringList _modules_autorises()
{
    QStringList modules;
    for (const QString& cle : {QStringLiteral("tavuclient"), QStringLiteral("tavustock")})
        if (permissions::est_admin() || permissions::a_acces_module(cle))
            modules.append(cle);
    return modules;
}

fenetres_gardees::FenetreGardee* _fenetre_module(const QString& nom)
{
    const IdentiteCompte compte = _compte_actuel();
    // Kept windows belong to one account: any difference in name, role, modules or paths discards
    // them all before the search below.
    if (_compte_des_fenetres != compte) {
        _oublier_fenetres();
        _compte_des_fenetres = compte;
    }
    // The entry can outlive its window: the QPointer is then null and the window is built again
    // under the same key.
    if (const auto trouve = _fenetres.find(nom); trouve != _fenetres.end() && trouve->second)
        return trouve->second;
    fenetres_gardees::FenetreGardee* fenetre = nullptr;
    if (nom == QLatin1String("tavuclient")) {
        app::base_donnees::initialiser();
        fenetre = voisins().creer_fenetre_client();
    } else {
        // Taken for any name other than « tavuclient », so callers must pass one of the two module
        // keys. The database is made ready before the window is built.
        tavustock::base_donnees::initialiser();
        fenetre = voisins().creer_fenetre_stock();
    }
    fenetre->_garder_en_memoire = true;
    // Paused from birth: its repeating timers stay stopped and the data signature is taken now, so
    // the first reprendre refreshes fully only if a database changed since.
    fenetres_gardees::mettre_en_pause(*fenetre);
    // Recorded last: when a step above throws, no entry is added and the next call tries again.
    _fenetres[nom] = fenetre;
    return fenetre;
}

void _precharger_modules()
{
    QStringList a_charger;
    // Only the key is tested, so a destroyed window with a null entry is not preloaded;
    // _fenetre_module rebuilds it when the module is opened.
    for (const QString& cle : _modules_autorises())
        if (!_fenetres.contains(cle))
            a_charger.append(cle);
    if (a_charger.isEmpty())
        return;

    auto* attente = new QLabel(QStringLiteral("  Chargement de TavuGestion…  "));
    attente->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    attente->setStyleSheet(QStringLiteral("font-size: 16px; padding: 24px 36px; border: 1px solid #2a9fb0; "
                                          "border-radius: 10px;"));
    attente->adjustSize();
    attente->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Curseur rendu et message retiré quoi qu'il arrive.
    struct FinAttente {
        QLabel* message;
        ~FinAttente()
        {
            QApplication::restoreOverrideCursor();
            message->close();
            message->deleteLater();
        }
    } fin{attente};
    // Le message est dessiné avant la première construction.
    QCoreApplication::processEvents();
    for (const QString& cle : a_charger) {
        // One module that fails does not stop the other; without an entry in _fenetres, it is
        // tried again on the next pass or when the user opens it.
        try {
            _fenetre_module(cle);
            _trace(QStringLiteral("module prechargé : ") + cle);
        } catch (...) {
            _trace(QStringLiteral("prechargement de ") + cle + QStringLiteral(" impossible : ") + texte_erreur());
        }
        QCoreApplication::processEvents();
    }
}

void _oublier_fenetres()
{
    for (auto& [cle, fenetre] : _fenetres) {
        if (!fenetre)
            continue;
        // Must be set before close(): a closing that is neither a return nor final counts as a
        // request to quit, and a window kept in memory would be hidden, not closed.
        fenetre->_fermeture_definitive = true;
        // With this attribute an accepted close schedules the deletion, so the pointers must not
        // be relied on afterwards; the map is emptied below.
        fenetre->setAttribute(Qt::WA_DeleteOnClose);
        fenetre->close();
    }
    _fenetres.clear();
}

// --- Boucle de l'accueil et arrêt ---

void _executer_fenetre(fenetres_gardees::FenetreGardee* fenetre)
{
    // Three things end this local loop: masquee when the window was hidden, its destruction, and
    // the Hide event seen by FiletFermeture. More than one may fire for the same closing, and a
    // repeated quit changes nothing.
    QEventLoop boucle;
    QPointer<fenetres_gardees::FenetreGardee> garde_fenetre(fenetre);
    const QMetaObject::Connection masquee =
        QObject::connect(fenetre, &fenetres_gardees::FenetreGardee::masquee, &boucle, &QEventLoop::quit);
    QObject::connect(fenetre, &QObject::destroyed, &boucle, &QEventLoop::quit);
    FiletFermeture filet(fenetre, &boucle);
    // Undoes the pause taken at creation or at the last hiding, before the window is shown.
    if (fenetre->_garder_en_memoire)
        fenetres_gardees::reprendre(*fenetre);
    app::ui::etat_fenetre::afficher(fenetre);
    fenetre->raise();
    fenetre->activateWindow();
    boucle.exec();
    QObject::disconnect(masquee);
    // The window may have been destroyed during the loop; garde_fenetre is then null and the raw
    // pointer must not be used.
    if (garde_fenetre)
        garde_fenetre->removeEventFilter(&filet);
}

void _ouvrir_tavuclient()
{
    app::base_donnees::initialiser();
    _sauvegarde_du_jour();
    _copie_cle_en_fond();
    _executer_fenetre(_fenetre_module(QStringLiteral("tavuclient")));
}

void _ouvrir_tavustock()
{
    // Une base de stock qui ne peut pas servir : le message, et retour à l'accueil.
    if (const auto refus = ouvrir_base(QStringLiteral("TavuStock"), tavustock::config::FICHIER_BASE(),
                                       tavustock::base_donnees::initialiser, tavustock::base_donnees::fermer)) {
        _trace(QStringLiteral("base TavuStock refusee : ") + refus->technique);
        voisins().boite_critique(cfg::NOM_APPLICATION + QStringLiteral(" - base de données"), refus->message);
        return;
    }
    // Reached only when the stock database opened, so a refused one does not use up the single
    // request.
    if (!_tavustock_initialise) {
        _sauvegarde_du_jour();
        _tavustock_initialise = true;
    }
    _copie_cle_en_fond();
    _executer_fenetre(_fenetre_module(QStringLiteral("tavustock")));
}

void _boucle_accueil()
{
    for (;;) {
        // The session can have ended since the last turn, so it is checked before each return to
        // the home screen; giving up the login ends the loop, and corps then calls _arreter.
        if (!sr::session_active() && !_se_connecter())
            return;
        _precharger_modules();
        _trace(QStringLiteral("ecran d'accueil"));
        const std::optional<QString> choix = voisins().executer_accueil();
        if (!choix) {
            _trace(QStringLiteral("ecran d'accueil ferme : arret"));
            return;
        }
        _trace(QStringLiteral("module choisi : ") + *choix);
        // Erases any earlier request, so quitter_demande() below tells only of closings noted from
        // here on. A return to the home screen asks for nothing and the loop goes round.
        fenetres_gardees::annuler_quitter();
        if (*choix == QLatin1String("tavuclient"))
            _ouvrir_tavuclient();
        else if (*choix == QLatin1String("tavustock"))
            _ouvrir_tavustock();
        if (fenetres_gardees::quitter_demande()) {
            _trace(QStringLiteral("module ferme (croix ou Quitter) : arret"));
            return;
        }
    }
}

namespace {

void installateur_demande()
{
    try {
        const std::optional<commun::Enregistrement> demande = app::mise_a_jour::demande_en_cours();
        if (!demande)
            return;
        _trace(QStringLiteral("lancement de l'installateur de mise a jour"));
        if (app::mise_a_jour::lancer_installation_demandee())
            return;
        _trace(QStringLiteral("installateur non lance (voir mises_a_jour.log)"));
        // A relaunch follows only when the update was asked for « maintenant » and the program
        // runs as an executable; otherwise the process just ends.
        if (commun::texte_valeur(demande->valeur(QStringLiteral("quand"))) != QLatin1String("maintenant") ||
            !voisins().dans_un_exe())
            return;
        try {
            // Otherwise the new copy could find this one still answering on the channel, ask it to
            // show itself and stop.
            instance_unique::liberer();
        } catch (...) {
            // Le nouvel exemplaire reprendra le canal quand celui-ci mourra.
        }
        voisins().relancer();
    } catch (...) {
        _trace(QStringLiteral("mise a jour automatique : ") + texte_erreur());
    }
}

}  // namespace

void _arreter()
{
    // The order counts: windows close while the session is still open, the wait for background
    // work comes after them, and the installer starts only once that work has ended or the wait
    // has failed.
    _oublier_fenetres();
    _deconnecter_avant_quitter();
    try {
        if (taches_fond::en_cours()) {
            _trace(QStringLiteral("attente de la fin des sauvegardes en arriere-plan"));
            taches_fond::attendre();
        }
    } catch (...) {
        // Les tâches encore en cours finissent avec le processus.
    }
    installateur_demande();
    // Carries status 0 up to main, which closes the databases before the process ends.
    throw DemandeSortie{0};
}

// --- Début de journée ---

void _sauvegarde_du_jour()
{
    try {
        sauvegarde_commune::automatique_en_fond();
    } catch (...) {
        // Les échecs de la tâche elle-même vont au journal du coureur de tâches.
    }
}

void _copie_cle_en_fond()
{
    try {
        app::sauvegarde_externe::copier_si_necessaire_en_fond();
    } catch (...) {
        // La barre d'état rappelle une copie en retard.
    }
}

void _mettre_stock_en_accord()
{
    try {
        // Without a stock file there is nothing to bring into line, and initialiser below could
        // create one, so the function stops here.
        if (!QFileInfo(tavustock::config::FICHIER_BASE()).isFile())
            return;
        tavustock::base_donnees::initialiser();
        if (const int n = app::liaison_stock::reconcilier(); n != 0)
            _trace(QStringLiteral("stock : %1 livraison(s) remise(s) en accord avec TavuClient").arg(n));
        if (app::depot::mode_poste() == QLatin1String("principal"))
            if (const int n = tavustock::depot::reprendre_stock_sans_mouvement(); n != 0)
                _trace(QStringLiteral("stock : %1 quantite(s) de stock initial reprise(s) en mouvements").arg(n));
    } catch (...) {
        _trace(QStringLiteral("mise en accord du stock impossible : ") + texte_erreur());
    }
}

// --- Garde du lanceur ---

void _fermer_les_bases()
{
    // Après la dernière écriture : chaque fichier .db tient seul ses données.
    try {
        app::base_donnees::fermer_tout();
        tavustock::base_donnees::fermer_tout();
    } catch (...) {
        _trace(QStringLiteral("fermeture des bases : ") + texte_erreur());
    }
}

int main()
{
    return dialogue_erreur::seconde_garde([] {
        int statut = 0;
        // Turns a requested exit into a status inside the guard, so it is not handled as an error;
        // any other exception goes on to seconde_garde.
        try {
            corps();
        } catch (const DemandeSortie& sortie) {
            statut = sortie.statut;
        }
        _fermer_les_bases();
        return statut;
    });
}

void demarrer(int argc, char** argv)
{
    definir_arguments(argc, argv);
    // Les diagnostics d'abord : un démarrage qui s'arrête sans un mot laisse sa trace.
    definir_origine(diagnostic::preparer_processus());
    marquer_demarrage(QStringLiteral("diagnostics prets"));
    const bool pret = dialogue_erreur::premiere_garde([] {
        // Les dossiers de données et les réglages sont fixés une fois pour le processus.
        diagnostic::tracer_chargement(QStringLiteral("app.config"));
        cfg::DOSSIER_RACINE();
        tavustock::config::DOSSIER_RACINE();
        voisins();
    });
    if (!pret)
        std::_Exit(1);
    _tavustock_initialise = false;
    const int statut = main();
    // std::_Exit is not bound to flush streams and runs no destructors, so pending output must be
    // written first.
    std::fflush(nullptr);
    std::_Exit(statut);
}

}  // namespace lanceur

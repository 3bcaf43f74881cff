// Lanceur de TavuGestion : du premier octet du processus à la session ouverte.
#include "main.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot.h"
#include "app/liaison_stock.h"
#include "app/mise_a_jour.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/colonnes.h"
#include "app/ui/etat_fenetre.h"
#include "app/ui/icones.h"
#include "app/ui/theme.h"
#include "dialogue_choix_poste.h"
#include "dialogue_erreur.h"
#include "dialogue_login.h"
#include "instance_unique.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace lanceur {

namespace sr = serveur_reseau;
namespace cfg = app::config;
using diagnostic::_trace;

bool _tavustock_initialise = false;

namespace {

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
    return diagnostic::rapport_exception(std::current_exception()).texte();
}

// Étape gardée : son échec est tracé après `prefixe`, et le démarrage continue.
template <class F>
void etape_tracee(const QString& prefixe, F&& etape)
{
    try {
        std::forward<F>(etape)();
    } catch (const DemandeSortie&) {
        throw;
    } catch (...) {
        _trace(prefixe + texte_erreur());
    }
}

// --- Étapes du démarrage ---

void instance_unique_ou_sortie()
{
    etape_tracee(QStringLiteral("instance unique indisponible : "), [] {
        if (instance_unique::deja_ouvert()) {
            _trace(QStringLiteral("TavuGestion est deja ouvert : il est ramene devant, ce lancement s'arrete"));
            throw DemandeSortie{0};
        }
        if (!instance_unique::devenir_instance())
            _trace(QStringLiteral("instance unique : ecoute impossible (on continue)"));
    });
}

void ouvrir_base_et_theme()
{
    _trace(QStringLiteral("version %1, exe=%2, donnees=%3")
               .arg(cfg::VERSION, cfg::DANS_UN_EXE ? QStringLiteral("True") : QStringLiteral("False"),
                    QFileInfo(cfg::DOSSIER_RACINE()).absoluteFilePath()));
    app::base_donnees::initialiser();
    _trace(QStringLiteral("base TavuClient ouverte"));
    voisins().activer_automatique(true);
    // L'échelle d'abord : la première application du thème la prend.
    app::ui::theme::preparer_echelle_texte(app::depot::parametre(QStringLiteral("taille_texte"), QStringLiteral("normal")));
    app::ui::theme::appliquer(app::depot::parametre(QStringLiteral("theme"), QStringLiteral("systeme")));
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
    try {
        sr::demarrer_serveur();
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

// Du début du lanceur à la session ouverte, puis la suite de la journée.
void corps()
{
    dialogue_erreur::installer();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    _trace(QStringLiteral("modules charges, creation de la fenetre Qt"));
    diagnostic::_fin_diagnostic(g_origine);

    application() = voisins().creer_application();
    QApplication* application_qt = application().get();
    QCoreApplication::setApplicationName(cfg::NOM_APPLICATION);

    instance_unique_ou_sortie();
    etape_tracee(QStringLiteral("colonnes a la carte indisponibles : "), [] { voisins().installer_colonnes(); });
    QApplication::setStyle(QStringLiteral("Fusion"));
    etape_tracee(QStringLiteral("surveillance des ecrans indisponible : "), [application_qt] { voisins().surveiller_ecrans(application_qt); });
    try {
        QApplication::setWindowIcon(app::ui::icones::icone_tavu());
    } catch (...) {
        // Sans icône, la fenêtre garde celle du système.
    }

    ouvrir_base_et_theme();
    choisir_poste_si_premiere_installation();
    const QString mode = app::depot::mode_poste();
    _trace(QStringLiteral("poste ") + mode);
    demarrer_serveur_du_principal(mode);
    ouvrir_session();
    _trace(QStringLiteral("connecte"));

    _copie_cle_en_fond();
    _mettre_stock_en_accord();
    // Provisoire : la boucle de l'écran d'accueil n'existe pas encore.
    throw DemandeSortie{0};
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
    // Provisoire : l'interrupteur de l'harmonisation automatique viendra avec
    // le catalogue d'articles commun.
    v.activer_automatique = [](bool) {};
    return v;
}

Voisins& voisins()
{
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
        if (const std::shared_ptr<sr::Session> session = sr::session_active())
            sr::deconnecter(*session);
    } catch (...) {
        // Le serveur injoignable n'empêche pas de quitter.
    }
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

int main()
{
    return dialogue_erreur::seconde_garde([] {
        try {
            corps();
        } catch (const DemandeSortie& sortie) {
            return sortie.statut;
        }
        return 0;
    });
}

void demarrer(int argc, char** argv)
{
    definir_arguments(argc, argv);
    // Les diagnostics d'abord : un démarrage qui s'arrête sans un mot laisse sa trace.
    definir_origine(diagnostic::preparer_processus());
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
    std::fflush(nullptr);
    std::_Exit(statut);
}

}  // namespace lanceur

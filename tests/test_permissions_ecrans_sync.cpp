// Issue d'une passe dans une fenêtre : classement des erreurs, badge du réseau,
// session perdue et poste principal qui tient une autre base.
#include "permissions_ecrans.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "sync_moteur.h"
#include "tavustock/base_donnees.h"
#include "support/principal_test.h"
#include "sauvegarde_commune.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using sync_moteur::ResumeSynchronisation;

// Checks how the outcome of a synchronisation pass reaches a window: error classification, network
// badge, closing on a lost session, and the choice offered when the principal holds another base.
// Errors travel as exception_ptr, built here without being thrown. A test sets the session,
// installs a modal responder, calls permissions, then compares what the responder noted with the
// window's state. The responder must exist before the call, since the call blocks while its box is
// open. Session and databases are shared by the whole process, so the fixture resets them around
// each test.
template <class E>
std::exception_ptr erreur(const E &e)
{
    // E is deduced from the argument, so the pointer keeps the concrete class, which the
    // classification depends on.
    return std::make_exception_ptr(e);
}

std::exception_ptr base_autre() { return erreur(sync_moteur::BaseDifferente("locale", "serveur")); }

// Installs a session on a local address where no principal answers; connecter_au_principal is the
// counterpart that gets replies. The hors_ligne flag lets a test start from a session already
// known to be offline.
void connecter(const QString &role = QStringLiteral("admin"), bool hors_ligne = false)
{
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:1"), QStringLiteral("jeton"),
        QJsonObject{{QStringLiteral("nom_utilisateur"), QStringLiteral("test")}, {QStringLiteral("role"), role}},
        hors_ligne));
}

class IssueSync : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // Closing before initialising means the test does not depend on the state in which an
        // earlier one left the databases.
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        tavustock::base_donnees::fermer();
        tavustock::base_donnees::initialiser();
        serveur_reseau::definir_session_active(nullptr);
    }
    void TearDown() override
    {
        // The session goes first, then the databases in the reverse of their opening order.
        serveur_reseau::definir_session_active(nullptr);
        tavustock::base_donnees::fermer();
        app::base_donnees::fermer();
    }
};

TEST_F(IssueSync, ClassementDesErreurs)
{
    struct Cas {
        const char *nom;
        std::exception_ptr e;
        bool perdue, autre_base;
    };
    // Status 401 alone means a lost session: 403 is a refusal to an account that is still
    // connected, and an ErreurConnexion without a status means no reply. The null pointer must be
    // recognised before any rethrow, since rethrowing it is undefined, and the int 7 shows that an
    // exception outside std::exception is tolerated too.
    const QList<Cas> cas{
        {"aucune", nullptr, false, false},
        {"401", erreur(serveur_reseau::ErreurConnexion("Session expirée", 401)), true, false},
        {"403", erreur(serveur_reseau::ErreurConnexion("Refusé", 403)), false, false},
        {"sans réponse", erreur(serveur_reseau::ErreurConnexion("Injoignable")), false, false},
        {"autre base", base_autre(), false, true},
        {"passe déjà en cours", erreur(commun::Erreur("Une synchronisation est déjà en cours.")), false, false},
        {"runtime_error", erreur(std::runtime_error("x")), false, false},
        {"pas une exception", std::make_exception_ptr(7), false, false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(permissions::session_perdue(c.e), c.perdue);
        EXPECT_EQ(permissions::base_differente(c.e), c.autre_base);
    }
}

TEST_F(IssueSync, BadgeDuReseau)
{
    // The three trailing spaces belong to the expected text, here and in the connected variants.
    const QString hors_ligne = "● Hors ligne — vos saisies seront envoyées au retour du poste principal   ";
    const QString bulle_hors_ligne = "Le poste principal ne répond pas (éteint, ou Tavu fermé dessus). Nouvel essai "
                                     "automatique toutes les 15 secondes.";
    const QString bulle_connecte =
        "Les saisies des autres postes arrivent ici automatiquement (vérification toutes les 15 secondes).";
    QMainWindow fenetre;
    // Looks the label up by object name at each use, so the test follows whatever badge the window
    // holds at that moment.
    const auto badge = [&] { return fenetre.findChild<QLabel *>("_etat_reseau"); };

    // Sans session, puis sur le principal : le badge existe, vide.
    permissions::afficher_etat_reseau(&fenetre);
    // Fatal on failure, because the next lines dereference the badge.
    ASSERT_NE(badge(), nullptr);
    EXPECT_TRUE(fenetre.statusBar()->isAncestorOf(badge()));
    EXPECT_EQ(badge()->text(), "");
    connecter();
    // Even an unreachable error leaves the badge empty while the post is not in secondary mode.
    permissions::afficher_etat_reseau(&fenetre, erreur(serveur_reseau::ErreurConnexion("Injoignable")));
    EXPECT_EQ(badge()->text(), "");
    // Repeated calls must reuse the one label instead of adding another to the status bar.
    EXPECT_EQ(fenetre.findChildren<QLabel *>("_etat_reseau").size(), 1);

    // From here the badge has something to say: its text depends on this stored mode as well as on
    // the session and the error.
    app::depot::definir_mode_poste(QStringLiteral("secondaire"));
    struct Cas {
        const char *nom;
        bool session_hors_ligne;
        std::exception_ptr e;
        QString texte, style, bulle;
    };
    const QString vert = "color: #2e7d32;";
    const QString rouge = "color: #c0392b; font-weight: 600;";
    // Aucune passe réussie encore : pas d'heure.
    for (const Cas &c : QList<Cas>{
             {"hors ligne sans erreur", true, nullptr, hors_ligne, rouge, bulle_hors_ligne},
             {"sans réponse", false, erreur(serveur_reseau::ErreurConnexion("Injoignable")), hors_ligne, rouge,
              bulle_hors_ligne},
             {"connecté sans passe", false, nullptr, "● Connecté au poste principal   ", vert, bulle_connecte},
         }) {
        SCOPED_TRACE(c.nom);
        // A fresh session for each case carries its own offline flag. That flag, or an error
        // without a status, is enough to turn the badge red.
        connecter("admin", c.session_hors_ligne);
        permissions::afficher_etat_reseau(&fenetre, c.e);
        EXPECT_EQ(badge()->text(), c.texte);
        EXPECT_EQ(badge()->styleSheet(), c.style);
        EXPECT_EQ(badge()->toolTip(), c.bulle);
    }

    // Toute autre erreur laisse « connecté », avec l'heure de la dernière passe réussie.
    serveur_reseau::definir_derniere_synchro(QDateTime(QDate(2026, 12, 21), QTime(9, 5, 7)));
    connecter();
    const QString a_jour = "● Connecté au poste principal — à jour (09:05:07)   ";
    // A status 500 is still a reply, so the principal counts as reachable and the badge stays
    // green. The other errors listed here say nothing about the network either.
    for (const Cas &c : QList<Cas>{
             {"réussite", false, nullptr, a_jour, vert, bulle_connecte},
             {"statut 500", false, erreur(serveur_reseau::ErreurConnexion("Erreur du serveur", 500)), a_jour, vert,
              bulle_connecte},
             {"autre base", false, base_autre(), a_jour, vert, bulle_connecte},
             {"passe en cours", false, erreur(commun::Erreur("Une synchronisation est déjà en cours.")), a_jour,
              vert, bulle_connecte},
         }) {
        SCOPED_TRACE(c.nom);
        permissions::afficher_etat_reseau(&fenetre, c.e);
        EXPECT_EQ(badge()->text(), c.texte);
        EXPECT_EQ(badge()->styleSheet(), c.style);
        EXPECT_EQ(badge()->toolTip(), c.bulle);
    }

    // Mode illisible : texte effacé, style et bulle laissés.
    app::base_donnees::connexion().executer("DROP TABLE parametres");
    permissions::afficher_etat_reseau(&fenetre);
    EXPECT_EQ(badge()->text(), "");
    EXPECT_EQ(badge()->styleSheet(), vert);
}

TEST_F(IssueSync, SessionPerdueUnAvertissementPuisFermeturePourDeBon)
{
    connecter();
    // The QPointer turns null when the window is destroyed, which is how the end of the test
    // observes the deletion. No delete appears here because fermer_session_perdue disposes of the
    // window.
    QPointer<QMainWindow> fenetre = new QMainWindow;
    fenetre->show();
    QStringList vues;
    // Called when a modal box appears. It notes the title and text, then accepts the box, without
    // which the call under test would not return.
    tests::RepondeurModal repondeur([&](QWidget *w) {
        auto *boite = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(boite, nullptr);
        vues << boite->windowTitle() + " | " + boite->text();
        EXPECT_EQ(boite->parentWidget(), fenetre.data());
        EXPECT_EQ(boite->icon(), QMessageBox::Warning);
        boite->accept();
    });
    // Un second rapport pendant que la boîte est ouverte ne donne rien de plus.
    QTimer::singleShot(0, fenetre, [&] { permissions::fermer_session_perdue(fenetre); });
    permissions::fermer_session_perdue(fenetre);
    // A single entry proves that the nested call opened no box of its own.
    EXPECT_EQ(vues, (QStringList{"Session fermée | Votre session a été fermée par le poste principal : compte "
                                 "supprimé, mot de passe changé, ou poste principal redémarré.\n\nReconnectez-vous "
                                 "pour continuer."}));
    EXPECT_EQ(serveur_reseau::session_active(), nullptr);
    // The window must still exist at this point, since its deletion is only queued; the property
    // checks below need it.
    ASSERT_TRUE(fenetre);
    EXPECT_TRUE(fenetre->property("_session_perdue_en_cours").toBool());
    EXPECT_TRUE(fenetre->property("_fermeture_definitive").toBool());
    EXPECT_FALSE(fenetre->isVisible());
    // A deferred deletion is not carried out by itself outside an event loop, so it is forced
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fenetre.isNull());  // détruite : jamais remontrée
}

// Ce qu'une boîte « Synchronisation arrêtée » a montré.
struct BoiteVue {
    QString titre, texte, info;
    QStringList boutons;  // « texte/rôle/actif »
};

// Adds to the clean databases a fake principal, a window and a responder that records the boxes it
// answers. The recording lists keep growing through a test, so tests with several cases clear
// those they count.
class AutreBase : public IssueSync {
protected:
    // Répond aux boîtes : clique le bouton `choix` de la boîte de la base (ou
    // Échap), tape `confirmation` dans la demande de fusion (rien : annule),
    // ferme les autres en notant titre et texte.
    void repondre(const QString &choix, std::optional<QString> confirmation = std::nullopt)
    {
        // Replaces the previous responder. The choice and the confirmation are captured by value
        // because the boxes open after repondre has returned.
        repondeur = std::make_unique<tests::RepondeurModal>([this, choix, confirmation](QWidget *w) {
            // Handled first: an input dialog is not a QMessageBox and would fail the assertion
            // below.
            if (auto *saisie = qobject_cast<QInputDialog *>(w)) {
                saisies << saisie->labelText();
                // No value cancels the dialog, whereas an empty string is typed and accepted. The
                // two are separate cases in the merge test.
                if (confirmation) {
                    saisie->setTextValue(*confirmation);
                    saisie->accept();
                } else {
                    saisie->reject();
                }
                return;
            }
            auto *boite = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(boite, nullptr);
            // Noted for each message box, the choice box included, to show whether a wait cursor
            // was still in force when the user had to answer.
            curseur_pendant_boite << (QApplication::overrideCursor() != nullptr);
            // The title separates the box that offers the choice from those announcing a result.
            if (boite->windowTitle() != "Synchronisation arrêtée") {
                autres << boite->windowTitle() + " | " + boite->text();
                boite->accept();
                return;
            }
            BoiteVue vue{boite->windowTitle(), boite->text(), boite->informativeText(), {}};
            QAbstractButton *clic = nullptr;
            for (QAbstractButton *b : boite->buttons()) {
                // An active merge button gives "Fusionner (même entreprise)/0/actif", 0 being the
                // value of AcceptRole.
                vue.boutons << b->text() + "/" + QString::number(boite->buttonRole(b)) + "/"
                                   + (b->isEnabled() ? "actif" : "inactif");
                if (b->text() == choix)
                    clic = b;
            }
            // Sorted so that the comparison does not depend on the order in which buttons()
            // returns them; tries does the same for the expected lists.
            vue.boutons.sort();
            boites << vue;
            // A choice that is absent or inactive ends as a rejection, so a test may ask for a
            // button that the box does not offer.
            if (clic && clic->isEnabled())
                clic->click();
            else
                boite->reject();
        });
    }

    // Session active sur le faux principal ; `plein` : il tient un client.
    void connecter_au_principal(bool plein, const QString &role = QStringLiteral("admin"))
    {
        // The uid is what ActionReussieOuEchouee later looks up locally to prove that the client
        // really arrived.
        QJsonObject client{{"uid", "c-principal"}, {"modifie_le", "2026-03-01 10:00:00"}};
        // Goes through the engine's own field list so that the record is complete: a text for the
        // name, true for actif, 0 for the two amounts, an empty string for the rest.
        for (const QString &champ : sync_moteur::CHAMPS_CLIENT)
            client.insert(champ, champ == "nom"                                                   ? QJsonValue("Client du principal")
                                 : champ == "actif"                                               ? QJsonValue(true)
                                 : champ == "solde_initial" || champ == "instance_initiale" ? QJsonValue(0)
                                                                                                  : QJsonValue(""));
        // An empty items list is what makes the principal pass for empty, and so changes the
        // choices offered.
        bouchon.repondre("GET", "/donnees/clients", 200, {{"items", plein ? QJsonArray{client} : QJsonArray{}}});
        serveur_reseau::definir_session_active(bouchon.session(
            {{"nom_utilisateur", "test"}, {"role", role}, {"acces_modules", QJsonArray{"tavuclient", "tavustock"}}}));
    }
    // Sauvegardes faites avant une reprise ou une fusion.
    static QStringList sauvegardes_avant()
    {
        // The pattern covers both the replacement and the merge backups. The order is by name, so
        // the last entry is not necessarily the newest when prefixes differ.
        return QDir(sauvegarde_commune::dossier()).entryList({"tavu_avant_*.zip"}, QDir::Files, QDir::Name);
    }

    tests::BouchonPrincipal bouchon;
    QMainWindow fenetre;
    std::unique_ptr<tests::RepondeurModal> repondeur;
    QList<BoiteVue> boites;
    QStringList autres;
    QStringList saisies;
    // One entry per message box, in order of appearance; input dialogs add none.
    QList<bool> curseur_pendant_boite;
};

// The labels serve twice: repondre finds the button by exact text, and the expected button lists
// are built from them.
const QString REMPLACER = "Reprendre les données du principal";
const QString FUSIONNER = "Fusionner (même entreprise)";
const QString ENVOYER = "Envoyer les données de ce poste au principal";
const QString RIEN = "Ne rien faire pour l'instant";
const QString INFO = "Cela arrive quand :\n• ce poste était un poste principal et se connecte maintenant à un "
                     "autre ;\n• l'adresse du poste principal a été changée vers une autre installation ;\n• le "
                     "poste principal a été restauré depuis une sauvegarde.\n\n« Reprendre les données du principal "
                     "» remplace les données de CE poste par celles du poste principal (une sauvegarde complète de "
                     "ce poste est faite avant). Si ce poste a des données à garder, choisissez « Ne rien faire » et "
                     "vérifiez d'abord l'adresse du poste principal.";
// Starts with a blank line because it is appended to INFO when merging is offered.
const QString FUSION = "\n\n« Fusionner (même entreprise) » : si ce poste a seulement été séparé un moment (passé en "
                       "poste principal par erreur, absence...), il envoie ses saisies au principal et reçoit les "
                       "siennes. RIEN n'est effacé (une sauvegarde est faite avant).";
// Takes the place of both INFO and FUSION when the principal is empty, since there is then nothing
// to take back or merge.
const QString VIDE = "Le poste principal est VIDE (nouvel ordinateur ou réinstallation ?).\n\n« Envoyer les données "
                     "de ce poste au principal » recopie toutes les données de CE poste sur le poste principal. "
                     "C'est le bon choix si l'ancien poste principal a été remplacé.";
const QString BARRE = "⚠ Synchronisation arrêtée : ce poste n'a pas les données du poste principal (Outils > "
                      "Synchroniser maintenant pour choisir quoi faire).";

// Must build exactly the same format as repondre, or no button list would match.
QString bouton(const QString &texte, QMessageBox::ButtonRole role, bool actif = true)
{
    return texte + "/" + QString::number(role) + "/" + (actif ? "actif" : "inactif");
}

// Takes the list by value, so the caller's copy is not reordered.
QStringList tries(QStringList l)
{
    l.sort();
    return l;
}

TEST_F(AutreBase, UneFoisHorsMenuToujoursDepuisLeMenu)
{
    // This principal does not answer, so it is taken to hold data and the box offers replacement
    // and merging.
    connecter();
    repondre(RIEN);
    permissions::traiter_base_differente(&fenetre, base_autre());
    ASSERT_EQ(boites.size(), 1);
    // The expected message is built from other identifiers than those in base_autre, so it must
    // not depend on them.
    EXPECT_EQ(boites[0].texte, sync_moteur::BaseDifferente("a", "b").message());
    EXPECT_EQ(boites[0].info, INFO + FUSION);
    EXPECT_EQ(boites[0].boutons, tries({bouton(REMPLACER, QMessageBox::DestructiveRole),
                                        bouton(FUSIONNER, QMessageBox::AcceptRole),
                                        bouton(RIEN, QMessageBox::RejectRole)}));
    EXPECT_EQ(fenetre.statusBar()->currentMessage(), BARRE);

    // Hors menu une seconde fois : rien, pas même le message de la barre.
    fenetre.statusBar()->clearMessage();
    // The first call left a mark on the window, which silences later reports that do not come from
    // the menu.
    permissions::traiter_base_differente(&fenetre, base_autre(), false);
    EXPECT_EQ(boites.size(), 1);
    EXPECT_EQ(fenetre.statusBar()->currentMessage(), "");
    // Depuis le menu : chaque fois.
    permissions::traiter_base_differente(&fenetre, base_autre(), true);
    permissions::traiter_base_differente(&fenetre, base_autre(), true);
    // One box from the first call plus two from the menu; the silent call added none.
    EXPECT_EQ(boites.size(), 3);
    EXPECT_TRUE(sauvegardes_avant().isEmpty());
}

TEST_F(AutreBase, BoutonsSelonLePrincipalEtLeCompte)
{
    struct Cas {
        const char *nom;
        std::optional<bool> plein;  // rien : principal injoignable
        QString role;
        QString info;
        QStringList boutons;
    };
    // The state of the principal decides which buttons exist, and the role decides whether they
    // are active. A read-only account still sees the choices, greyed out, and can always do
    // nothing.
    const QList<Cas> cas{
        {"principal vide", false, "admin", VIDE,
         tries({bouton(ENVOYER, QMessageBox::AcceptRole), bouton(RIEN, QMessageBox::RejectRole)})},
        {"principal muet : cru plein", std::nullopt, "admin", INFO + FUSION,
         tries({bouton(REMPLACER, QMessageBox::DestructiveRole), bouton(FUSIONNER, QMessageBox::AcceptRole),
                bouton(RIEN, QMessageBox::RejectRole)})},
        {"lecture seule", true, "lecture_seule", INFO + FUSION,
         tries({bouton(REMPLACER, QMessageBox::DestructiveRole, false),
                bouton(FUSIONNER, QMessageBox::AcceptRole, false), bouton(RIEN, QMessageBox::RejectRole)})},
        {"lecture seule, principal vide", false, "lecture_seule", VIDE,
         tries({bouton(ENVOYER, QMessageBox::AcceptRole, false), bouton(RIEN, QMessageBox::RejectRole)})},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.plein)
            connecter_au_principal(*c.plein, c.role);
        else
            connecter(c.role);
        boites.clear();
        // The first case alone really clicks: the button is absent from the second and third boxes
        // and inactive in the fourth.
        repondre(ENVOYER);  // inactif pour la lecture seule : la boîte est fermée par Échap
        permissions::traiter_base_differente(&fenetre, base_autre(), true);
        ASSERT_EQ(boites.size(), 1);
        EXPECT_EQ(boites[0].info, c.info);
        EXPECT_EQ(boites[0].boutons, c.boutons);
    }
}

// The fixture leaves no session active. The box still appears, but choosing an action must stop
// before any confirmation, backup, request or result box.
TEST_F(AutreBase, SansSessionAucunChoixNeFaitRien)
{
    for (const QString &choix : {REMPLACER, FUSIONNER}) {
        boites.clear();
        // A valid confirmation is supplied on purpose, so that a missing word cannot be what stops
        // the merge.
        repondre(choix, QStringLiteral("FUSIONNER"));
        permissions::traiter_base_differente(&fenetre, base_autre(), true);
        ASSERT_EQ(boites.size(), 1);
        EXPECT_EQ(boites[0].info, INFO + FUSION);
        EXPECT_TRUE(saisies.isEmpty());
    }
    EXPECT_TRUE(sauvegardes_avant().isEmpty());
    EXPECT_TRUE(bouchon.journal().isEmpty());
    EXPECT_TRUE(autres.isEmpty());
}

TEST_F(AutreBase, ConfirmationDeLaFusion)
{
    connecter_au_principal(true);
    struct Cas {
        const char *nom;
        std::optional<QString> tape;
        bool fusion;
    };
    // The typed word is compared without surrounding blanks or case, so "  fusionner \t" counts as
    // FUSIONNER. A shortened or different word is refused, as are empty input and cancelling.
    const QList<Cas> cas{
        {"minuscules et blancs", QStringLiteral("  fusionner \t"), true},
        {"mot raccourci", QStringLiteral("FUSION"), false},
        {"autre mot", QStringLiteral("OUI"), false},
        {"vide", QStringLiteral(""), false},
        {"annulé", std::nullopt, false},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // Backups pile up from one case to the next, so the difference is what counts: the first
        // case goes from 0 to 1, the following ones stay at 1 and give 0.
        const qsizetype avant = sauvegardes_avant().size();
        autres.clear();
        saisies.clear();
        repondre(FUSIONNER, c.tape);
        permissions::traiter_base_differente(&fenetre, base_autre(), true);
        ASSERT_EQ(saisies.size(), 1);
        EXPECT_TRUE(saisies[0].endsWith("Pour confirmer, tapez FUSIONNER :"));
        EXPECT_TRUE(saisies[0].startsWith("À faire SEULEMENT si ce poste et le poste principal sont la même "
                                          "entreprise\n(mêmes clients, mêmes articles), séparés un moment."));
        EXPECT_EQ(sauvegardes_avant().size() - avant, c.fusion ? 1 : 0);
        if (c.fusion) {
            EXPECT_TRUE(sauvegardes_avant().last().startsWith("tavu_avant_fusion_"));
        }
        // A refused confirmation ends silently, without a box to explain it.
        EXPECT_EQ(autres.size(), c.fusion ? 1 : 0);  // la seule boîte d'après : « Postes réunis »
    }
}

TEST_F(AutreBase, ActionReussieOuEchouee)
{
    struct Cas {
        QString choix;
        bool plein;
        QString sauvegarde, barre, boite;
    };
    // Sending is paired with an empty principal because its button exists only in that situation.
    // It expects no local backup, hence the empty prefix.
    const QList<Cas> cas{
        {REMPLACER, true, "tavu_avant_remplacement_", "Données du poste principal reprises.",
         "Données reprises | Ce poste a maintenant les données du poste principal.\n\n"},
        {FUSIONNER, true, "tavu_avant_fusion_", "Postes réunis : les saisies des deux côtés sont gardées.",
         "Postes réunis | Ce poste et le poste principal ont de nouveau les mêmes données (les saisies des deux "
         "côtés sont gardées).\n\n"},
        {ENVOYER, false, "", "Données envoyées au poste principal.",
         "Données envoyées | Le poste principal a maintenant les données de ce poste.\n\n"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.choix.toStdString());
        connecter_au_principal(c.plein);
        const QStringList avant = sauvegardes_avant();
        autres.clear();
        boites.clear();
        repondre(c.choix, QStringLiteral("FUSIONNER"));
        // Called as if outside the menu. The second and third cases get their box only because the
        // preceding success cleared the mark on the window.
        permissions::traiter_base_differente(&fenetre, base_autre());
        // New files are found by removing the earlier names. Taking the last one would fail in the
        // second case, where "tavu_avant_fusion_" sorts before the "tavu_avant_remplacement_" left
        // by the first.
        QStringList nouvelles = sauvegardes_avant();
        for (const QString &ancienne : avant)
            nouvelles.removeAll(ancienne);
        EXPECT_EQ(nouvelles.size(), c.sauvegarde.isEmpty() ? 0 : 1);
        if (!c.sauvegarde.isEmpty() && !nouvelles.isEmpty()) {
            EXPECT_TRUE(nouvelles[0].startsWith(c.sauvegarde)) << nouvelles.join(" ").toStdString();
        }
        // La boîte d'après : l'issue puis le résumé de la passe.
        ASSERT_EQ(autres.size(), 1);
        // A prefix is enough, since the summary of the pass follows and its figures are not what
        // is checked here.
        EXPECT_TRUE(autres[0].startsWith(c.boite)) << autres[0].toStdString();
        EXPECT_TRUE(autres[0].contains("Clients : ")) << autres[0].toStdString();
        EXPECT_EQ(fenetre.statusBar()->currentMessage(), c.barre);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Drapeau levé : une nouvelle base différente hors menu repose la question.
        EXPECT_FALSE(fenetre.property("_base_differente_signalee").toBool());
    }
    // Checks the effect itself, not just the messages: the principal's client is now in the local
    // database.
    EXPECT_TRUE(app::depot::client_par_uid("c-principal"));

    // Échec : « Reprise impossible » sous le nom court de la classe, drapeau gardé,
    // curseur rendu avant la boîte, rien d'effacé.
    connecter_au_principal(true);
    // The client list still answers, so the principal is seen as holding data and the replacement
    // is offered; the failure comes later, during the pass.
    bouchon.repondre("GET", "/donnees/suppressions", 500, {{"erreur", "Erreur interne du poste principal."}});
    autres.clear();
    curseur_pendant_boite.clear();
    repondre(REMPLACER);
    permissions::traiter_base_differente(&fenetre, base_autre());
    ASSERT_EQ(autres.size(), 1);
    EXPECT_TRUE(autres[0].startsWith("Reprise impossible | ErreurConnexion : ")) << autres[0].toStdString();
    // Two boxes, the choice and then the failure, both shown without a wait cursor.
    EXPECT_EQ(curseur_pendant_boite, (QList<bool>{false, false}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // After a failure the mark stays, so the automatic report below opens nothing; the menu
    // remains the way to try again.
    EXPECT_TRUE(fenetre.property("_base_differente_signalee").toBool());
    // The client received earlier must survive a replacement that failed.
    EXPECT_TRUE(app::depot::client_par_uid("c-principal"));
    boites.clear();
    permissions::traiter_base_differente(&fenetre, base_autre());
    EXPECT_TRUE(boites.isEmpty());
}

// Une fenêtre qui sait tout recharger.
class FenetreRafraichie : public QMainWindow {
    Q_OBJECT
public:
    // Invokable by name through Qt's meta-object system, which matters because this class is known
    // to this file alone. Q_OBJECT in a .cpp file also requires the .moc include at the end.
    Q_INVOKABLE void tout_rafraichir() { ++rafraichissements; }
    int rafraichissements = 0;
};

TEST_F(AutreBase, FenetreRafraichieUneFoisApresLeChoix)
{
    connecter_au_principal(true);
    // Used in place of the fixture's plain QMainWindow, which has no such method and with which
    // the other tests must work all the same.
    FenetreRafraichie rafraichie;
    repondre(REMPLACER);
    permissions::traiter_base_differente(&rafraichie, base_autre());
    EXPECT_EQ(rafraichie.rafraichissements, 1);

    // Un échec ne recharge rien.
    bouchon.repondre("GET", "/donnees/suppressions", 500, {{"erreur", "Erreur interne du poste principal."}});
    // Coming from the menu, the box is sure to open whatever mark the window carries, so the
    // unchanged count is due to the failure and not to a silenced report.
    permissions::traiter_base_differente(&rafraichie, base_autre(), true);
    EXPECT_EQ(rafraichie.rafraichissements, 1);
}

}  // namespace

#include "test_permissions_ecrans_sync.moc"

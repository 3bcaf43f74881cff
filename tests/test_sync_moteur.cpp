// Passe de synchronisation : verrou, reconnexion silencieuse, identité de la
// base et horloge, ordre des tables, primitives d'envoi et d'application, et
// échange des marques de suppression, contre un faux principal ou un vrai
// principal dans son processus.
#include "sync_moteur.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_journal.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_sync.h"
#include "app/ecritures_test.h"
#include "commun/sqlite.h"
#include "serveur_reseau.h"
#include "serveur_reseau_test.h"
#include "support/principal_test.h"
#include "sync_suppressions.h"
#include "tavustock/base_donnees.h"
#include "tavustock/depot.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <thread>

#include <sqlite3.h>

namespace {

namespace depot = app::depot;
namespace sr = serveur_reseau;
using sync_moteur::ResumeSynchronisation;

// Precision stops at the second, with no milliseconds and no time zone. A time written this way is
// 19 characters long, the length checked for _maintenant() further down.
const QString FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Builds one entry of the "items" array that a GET on /donnees/suppressions answers with.
QJsonObject marque(const QString& type_donnee, const QString& cle, const QString& supprime_le)
{
    return {{"type_donnee", type_donnee}, {"cle", cle}, {"supprime_le", supprime_le}};
}

// Fiche d'un compte non administrateur avec ces modules.
QJsonObject employe(const QStringList& modules)
{
    // An empty list gives an account without rights on any module, which the tests use to get a
    // pass that lists nothing but the deletion marks.
    return {{"nom_utilisateur", "employe"}, {"role", "employe"}, {"acces_modules", QJsonArray::fromStringList(modules)}};
}

// Fixture shared by the whole suite: the local client and stock bases come from its parents, and
// the fake principal plays the other end. Tests that need real server behaviour start a
// PrincipalDeTest of their own and leave the fake idle.
class Passe : public tests::AvecBaseStock<tests::BaseEcritures> {
protected:
    // Les GET de « /donnees/ » notés par le bouchon : le nom de leur table.
    QStringList tables_listees() const
    {
        // Keeps the order of the journal, so comparing the result checks the order of the requests
        // as well as their set. "GET /donnees/clients" gives "clients", while "GET /sante" and the
        // POST lines are skipped.
        QStringList tables;
        for (const QString& ligne : bouchon.journal())
            if (ligne.startsWith("GET /donnees/"))
                tables.append(ligne.mid(QStringLiteral("GET /donnees/").size()));
        return tables;
    }

    // Turns the exception thrown by the call into its text. An empty string means that nothing was
    // thrown, so a test comparing with a message also fails when the call succeeds.
    static QString texte_erreur(const std::function<void()>& appel)
    {
        try {
            appel();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Its journal grows from one pass to the next within a test, which is why several tests empty
    // it before counting requests again.
    tests::BouchonPrincipal bouchon;
};

// --- Identité de la base et horloge ---

TEST_F(Passe, PremierePasseRetientLaBaseDuPrincipal)
{
    // Both values must start empty, otherwise the checks after the pass could succeed on older
    // state.
    ASSERT_EQ(depot::base_connue(), "");
    ASSERT_FALSE(sr::derniere_synchro());
    // The one second of margin keeps the later comparison true even if the recorded instant has
    // lost its milliseconds.
    const QDateTime avant = QDateTime::currentDateTime().addSecs(-1);

    const ResumeSynchronisation resume = sync_moteur::synchroniser(bouchon.session());
    EXPECT_EQ(depot::base_connue(), "base-principal");
    // ASSERT stops the test here when the value is absent, because the next line dereferences the
    // optional.
    ASSERT_TRUE(sr::derniere_synchro());
    EXPECT_GE(*sr::derniere_synchro(), avant);
    ASSERT_TRUE(resume.ecart_horloge_secondes);
    EXPECT_LE(std::abs(*resume.ecart_horloge_secondes), 1);
}

TEST_F(Passe, AutreBaseArreteToutAvantLesDonnees)
{
    depot::definir_base_connue("base-X");
    bouchon.definir_base("base-Y");
    try {
        sync_moteur::synchroniser(bouchon.session());
        // FAIL() leaves the test at once, so the checks after the catch block run only when the
        // refusal was really thrown.
        FAIL() << "aucun refus";
    } catch (const sync_moteur::BaseDifferente& e) {
        EXPECT_EQ(e.base_locale(), "base-X");
        EXPECT_EQ(e.base_serveur(), "base-Y");
        EXPECT_EQ(e.message(), "Ce poste n'a pas les données du poste principal auquel il est relié (autre "
                               "installation, ou poste principal restauré depuis une sauvegarde). Par sécurité, "
                               "rien n'a été synchronisé.");
    }
    // The identity travels in the /sante answer, so a mismatch is found before a single table is
    // listed or sent.
    EXPECT_EQ(bouchon.journal(), QStringList({"GET /sante"}));
    EXPECT_FALSE(sr::derniere_synchro());
    // The refused identity must not replace the known one, or the next pass would accept the other
    // base without a word.
    EXPECT_EQ(depot::base_connue(), "base-X");

    // Calling the check directly gives access to the summary, which synchroniser() cannot return
    // when it throws. The empty clock gap shows that the identity is compared before the clock is
    // measured.
    ResumeSynchronisation resume;
    EXPECT_THROW(sync_moteur::_verifier_identite(bouchon.session(), resume), sync_moteur::BaseDifferente);
    EXPECT_FALSE(resume.ecart_horloge_secondes);

    // Un principal plus ancien n'annonce pas sa base : pas de contrôle.
    bouchon.definir_base("");
    EXPECT_NO_THROW(sync_moteur::synchroniser(bouchon.session()));
    // An empty announcement does not erase the identity already retained, so the check still
    // applies once a principal announces its base again.
    EXPECT_EQ(depot::base_connue(), "base-X");
}

// Attend le milieu d'une seconde : l'heure du principal, au format à la
// seconde, est alors une demi-seconde derrière l'heure de ce poste.
QDateTime milieu_de_seconde()
{
    // Returns the start of the current second, but only once the clock is between 450 and 599 ms
    // into it. The caller then has about 400 ms to measure before the second changes, which would
    // shift the expected gap by one.
    while (true) {
        const QDateTime maintenant = QDateTime::currentDateTime();
        const int ms = maintenant.time().msec();
        if (ms >= 450 && ms < 600)
            return maintenant.addMSecs(-ms);
        // Sleeps until the 450 ms point: at 200 ms it waits 250 ms, at 700 ms it waits 350 ms and
        // lands at 450 ms of the next second. The loop then reads the clock again, since a sleep
        // may last longer than asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms < 450 ? 450 - ms : 1050 - ms));
    }
}

TEST_F(Passe, EcartDHorlogeTronqueVersZero)
{
    // Décalage de l'heure du principal sur la seconde de ce poste, écart
    // attendu (ce poste a une demi-seconde d'avance en plus) et alerte.
    const struct {
        int decalage;
        // The gap is this post's time minus the principal's. With an offset of -121 the real gap
        // is about 121.5 s, truncated to 121; with 601 it is about -600.5 s, truncated to -600.
        int ecart;
        // An empty string means that no alert is expected. The cases at 121 and 120 sit on either
        // side of the limit: a gap of exactly 120 s, in either direction, stays silent.
        const char* alerte;
    } cas[] = {
        {-121, 121, "L'horloge de ce poste est en avance de 2 min sur le poste principal."},
        {601, -600, "L'horloge de ce poste est en retard de 10 min sur le poste principal."},
        {-120, 120, ""},
        {121, -120, ""},
        {-59, 59, ""},  // 59,5 s : tronqué, pas arrondi
        {60, -59, ""},  // -59,5 s : vers zéro, pas vers le bas
    };
    for (const auto& c : cas) {
        // Taken again for each case, because the time spent on the previous one may have moved the
        // clock out of the window.
        const QDateTime seconde = milieu_de_seconde();
        ResumeSynchronisation resume;
        // The principal's time is passed in directly, so the gap depends on the chosen offset and
        // not on when a reply arrives.
        sync_moteur::_mesurer_horloge(bouchon.session(), resume, seconde.addSecs(c.decalage).toString(FORMAT));
        ASSERT_TRUE(resume.ecart_horloge_secondes) << c.decalage;
        EXPECT_EQ(*resume.ecart_horloge_secondes, c.ecart) << c.decalage;
        if (*c.alerte)
            EXPECT_TRUE(resume.alerte_horloge().startsWith(QString::fromUtf8(c.alerte))) << resume.alerte_horloge().toStdString();
        else
            EXPECT_EQ(resume.alerte_horloge(), "") << c.decalage;
    }
    EXPECT_TRUE(bouchon.journal().isEmpty());  // l'heure donnée n'est pas redemandée
}

TEST_F(Passe, HeureIlliblePasDEcartEtLaPasseContinue)
{
    // Four values that do not match the expected format: a "T" separator, milliseconds, the day
    // first, and an empty text. Each one must give no gap at all instead of a wrong one.
    for (const QString heure : {"2025-03-07T10:00:00", "2025-03-07 10:00:00.250", "07/03/2025 10:00:00", ""}) {
        // The base stays the same in all the replies, so the identity check passes and the time is
        // the one thing that varies.
        bouchon.repondre("GET", "/sante", 200, {{"ok", true}, {"base", "base-principal"}, {"heure", heure}});
        const ResumeSynchronisation resume = sync_moteur::synchroniser(bouchon.session());
        EXPECT_FALSE(resume.ecart_horloge_secondes) << heure.toStdString();
    }
    // Sans « heure », elle est redemandée une fois ; toujours rien.
    bouchon.repondre("GET", "/sante", 200, {{"ok", true}, {"base", "base-principal"}});
    // Drops the requests of the four earlier passes, so that the comparison below starts at the
    // first request of this one.
    bouchon.vider_journal();
    const ResumeSynchronisation resume = sync_moteur::synchroniser(bouchon.session());
    EXPECT_FALSE(resume.ecart_horloge_secondes);
    // The first /sante serves the identity check and the second is the new request for the time.
    // The pass then goes on to the marks, so a missing time does not block it.
    EXPECT_EQ(bouchon.journal().mid(0, 3), QStringList({"GET /sante", "GET /sante", "GET /donnees/suppressions"}));
}

// --- Verrou et reconnexion ---

TEST_F(Passe, UneSecondePasseEchoueAussitot)
{
    // Filled in by the callback, while the first pass is still holding the lock.
    QString erreur;
    qint64 duree = 0;
    const bool premiere = tests::pendant_une_passe(
        bouchon,
        [&] {
            QElapsedTimer chrono;
            chrono.start();
            // The exception is turned into text here, so it does not escape through the helper
            // that is running the first pass.
            erreur = texte_erreur([&] { sync_moteur::synchroniser(bouchon.session()); });
            duree = chrono.elapsed();
        },
        2000);
    EXPECT_EQ(erreur, "Une synchronisation est déjà en cours.");
    // Shows that the second call gives up at once instead of waiting for the lock to be released.
    EXPECT_LT(duree, 500);
    EXPECT_TRUE(premiere);  // la première n'a pas été dérangée
    // Le verrou est rendu : une nouvelle passe part.
    EXPECT_NO_THROW(sync_moteur::synchroniser(bouchon.session()));
}

TEST_F(Passe, PrincipalRedemarreReconnexionSilencieuse)
{
    // Un compte sans module : la passe ne liste que les marques.
    tests::PrincipalDeTest principal({{"lecteur", "motdepasse1", "employe", {}}});
    principal.demarrer();
    auto session = principal.connecter("lecteur");
    EXPECT_NO_THROW(sync_moteur::synchroniser(session));
    // Kept to prove that the reconnection below happened: a new login replaces the token held by
    // the same session object.
    const QString premier_jeton = session->jeton();

    // The restarted principal no longer accepts the old token. The session still holds the
    // password, so the pass can log in again without involving the caller.
    principal.redemarrer();
    EXPECT_NO_THROW(sync_moteur::synchroniser(session));
    EXPECT_NE(session->jeton(), premier_jeton);

    // Sans mot de passe retenu, le 401 arrive à l'appelant.
    principal.redemarrer();
    // With no password the pass has nothing to log in with, so the 401 it would otherwise absorb
    // must come through with its code.
    session->_definir_mot_de_passe(std::nullopt);
    try {
        sync_moteur::synchroniser(session);
        FAIL() << "aucun refus";
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.code(), 401);
    }
}

TEST_F(Passe, UneSeuleReconnexionParPasse)
{
    // Le premier jeton est oublié : une reconnexion, une seconde passe.
    bouchon.script("GET", "/donnees/suppressions", [](const tests::RequeteRecue& r) {
        // The answer depends on the token: the first one is refused, and the one obtained by
        // logging in again gets an empty list, so the retry can succeed.
        if (r.jeton == "jeton-0")
            return tests::ReponseBouchon{401, {{"erreur", "Session expirée, reconnectez-vous."}}};
        return tests::ReponseBouchon{200, {{"items", QJsonArray()}}};
    });
    EXPECT_NO_THROW(sync_moteur::synchroniser(bouchon.session({}, "motdepasse1")));
    EXPECT_EQ(bouchon.journal().count("POST /connexion"), 1);

    // Un principal qui refuse tout jeton : pas de troisième essai.
    bouchon.repondre("GET", "/donnees/suppressions", 401, {{"erreur", "Session expirée, reconnectez-vous."}});
    bouchon.vider_journal();
    try {
        sync_moteur::synchroniser(bouchon.session());
        FAIL() << "aucun refus";
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.code(), 401);
    }
    // One login even though the second attempt fails too. Without this limit, a principal refusing
    // every token would keep the pass looping.
    EXPECT_EQ(bouchon.journal().count("POST /connexion"), 1);
    // The first attempt and the one made after the login, both answered with 401.
    EXPECT_EQ(bouchon.journal().count("GET /donnees/suppressions"), 2);
}

TEST_F(Passe, SessionHorsLigneSeReconnecteDAbord)
{
    // The last argument creates the session already offline, with a password to reconnect with.
    auto session = bouchon.session({}, "motdepasse1", true);
    EXPECT_NO_THROW(sync_moteur::synchroniser(session));
    EXPECT_FALSE(session->hors_ligne());
    // The login comes before even /sante: an offline session is reconnected first, without waiting
    // for a request to be refused.
    EXPECT_EQ(bouchon.journal().first(), "POST /connexion");

    // Principal toujours injoignable : l'erreur sans code, aucune table.
    auto loin = std::make_shared<sr::Session>(QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()),
                                              "jeton", QJsonObject{{"nom_utilisateur", "admin"}, {"role", "admin"}},
                                              true);
    // The password is set so that the pass does try to log in; the failure then comes from the
    // closed port and not from a missing password.
    loin->_definir_mot_de_passe("motdepasse1");
    try {
        sync_moteur::synchroniser(loin);
        FAIL() << "aucun refus";
    } catch (const sr::ErreurConnexion& e) {
        // An absent code marks a failure without any HTTP answer, which lets a caller tell it from
        // a refusal such as 401.
        EXPECT_FALSE(e.code());
    }
    // A failed reconnection leaves the session marked offline, so the next pass will again begin
    // with a login.
    EXPECT_TRUE(loin->hors_ligne());
}

// --- Ordre des tables ---

TEST_F(Passe, MarquesDAbordPuisLesTablesLisiblesDansLOrdre)
{
    // The marks come before the data tables, and clients come before operations. A table added to
    // the engine has to be placed in this expected list too.
    sync_moteur::synchroniser(bouchon.session());
    EXPECT_EQ(tables_listees(), QStringList({"suppressions", "clients", "depots", "articles", "operations",
                                             "mouvements", "fournisseurs", "achats", "paiements_fournisseurs",
                                             "tarifs_articles", "tarifs_clients", "pieces"}));

    bouchon.vider_journal();
    // This module alone leaves out fournisseurs, achats and paiements_fournisseurs; the remaining
    // tables keep their relative order.
    sync_moteur::synchroniser(bouchon.session(employe({"tavuclient"})));
    EXPECT_EQ(tables_listees(), QStringList({"suppressions", "clients", "depots", "articles", "operations",
                                             "mouvements", "tarifs_articles", "tarifs_clients", "pieces"}));

    // Les marques se listent même sans aucun droit.
    bouchon.vider_journal();
    sync_moteur::synchroniser(bouchon.session(employe({})));
    EXPECT_EQ(tables_listees(), QStringList({"suppressions"}));
}

TEST_F(Passe, PremiereErreurArreteLaPasse)
{
    bouchon.repondre("GET", "/donnees/articles", 500, {{"erreur", "Erreur interne du poste principal."}});
    try {
        sync_moteur::synchroniser(bouchon.session());
        FAIL() << "aucun refus";
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.code(), 500);
    }
    // The failing table is in the list because its request was made and noted. Nothing after it is
    // asked for.
    EXPECT_EQ(tables_listees(), QStringList({"suppressions", "clients", "depots", "articles"}));
    // An interrupted pass leaves no date of last synchronisation, so it cannot be taken for a
    // complete one.
    EXPECT_FALSE(sr::derniere_synchro());
}

// --- Primitives ---

TEST_F(Passe, EnvoiRefuseOuRejeteNArretePasLaPasse)
{
    const auto session = bouchon.session();
    // Mixes text, a boolean, a decimal number and a null value, so that the body compared further
    // down covers the conversion of each of these types to JSON.
    const commun::Enregistrement client{
        {"nom", "Atlas"}, {"actif", true}, {"solde_initial", 12.5}, {"ville", QVariant()}, {"uid", "c-1"}};

    const struct {
        int statut;
        const char* message;
        // Expected return value of _envoyer(): true only for the record that the principal
        // accepted.
        bool envoye;
        // A 403 is counted here and leaves no message, while 400 and 409 do the opposite: an
        // anomaly with the table name in front, and no refusal.
        int refus;
        const char* anomalie;
    } cas[] = {
        {200, "", true, 0, nullptr},
        {403, "Votre compte n'a pas l'autorisation de modifier ces données.", false, 1, nullptr},
        {400, "uid manquant.", false, 0, "clients : uid manquant."},
        {409, "Conflit avec une donnée déjà présente sur le poste principal (par exemple deux clients du même "
              "nom) : UNIQUE",
         false, 0,
         "clients : Conflit avec une donnée déjà présente sur le poste principal (par exemple deux clients du même "
         "nom) : UNIQUE"},
    };
    for (const auto& c : cas) {
        bouchon.repondre("POST", "/donnees/clients", c.statut,
                         c.statut == 200 ? QJsonObject{{"ok", true}} : QJsonObject{{"erreur", c.message}});
        // A new summary for each case, so that the counts and messages of one status do not add up
        // with those of the next.
        ResumeSynchronisation resume;
        EXPECT_EQ(sync_moteur::_envoyer(session, "clients", client, resume), c.envoye) << c.statut;
        EXPECT_EQ(resume.refus, c.refus) << c.statut;
        EXPECT_EQ(resume.anomalies, c.anomalie ? QStringList{QString::fromUtf8(c.anomalie)} : QStringList())
            << c.statut;
    }
    // The first request is the one from the 200 case. The null value must arrive as a JSON null:
    // if the key were dropped, the principal could not tell an emptied field from one that was not
    // sent.
    const QJsonObject recu = bouchon.requetes().first().corps;
    EXPECT_EQ(recu, QJsonObject({{"nom", "Atlas"}, {"actif", true}, {"solde_initial", 12.5},
                                 {"ville", QJsonValue::Null}, {"uid", "c-1"}}));

    // Erreur du serveur, jeton refusé, pas de réponse : la passe s'arrête.
    ResumeSynchronisation resume;
    // These statuses concern the server or the session and not this one record, so going on to the
    // next record would be pointless.
    for (const int statut : {500, 401}) {
        bouchon.repondre("POST", "/donnees/clients", statut, {{"erreur", "Non."}});
        try {
            sync_moteur::_envoyer(session, "clients", client, resume);
            // ADD_FAILURE() notes the failure without leaving the test, so the second status is
            // still tried.
            ADD_FAILURE() << statut;
        } catch (const sr::ErreurConnexion& e) {
            EXPECT_EQ(e.code(), statut);
        }
    }
    const auto loin = std::make_shared<sr::Session>(QStringLiteral("http://127.0.0.1:%1").arg(tests::port_ferme()),
                                                    "jeton", QJsonObject{{"role", "admin"}});
    EXPECT_THROW(sync_moteur::_envoyer(loin, "clients", client, resume), sr::ErreurConnexion);
    // The summary was shared by the three failed sends: errors that stop the pass are neither
    // counted as refusals nor listed as anomalies.
    EXPECT_EQ(resume.refus, 0);
    EXPECT_TRUE(resume.anomalies.isEmpty());
}

TEST_F(Passe, ApplicationEchoueeSurUnEnregistrementSeulement)
{
    // Takes the name first, so that the insertion of another uid under the same name breaks the
    // uniqueness constraint.
    ajouter_client("Atlas", {{"uid", "c-1"}});
    ResumeSynchronisation resume;
    // Fixes the summary and the label, so the anomalies below pile up in order and carry the same
    // prefix.
    const auto appliquer = [&](const std::function<void()>& action) {
        return sync_moteur::_appliquer(resume, "client « Atlas »", action);
    };

    EXPECT_TRUE(appliquer([] {}));
    // Contrainte de la base : un second client du même nom.
    EXPECT_FALSE(appliquer([] {
        depot::inserer_client_depuis_sync({{"nom", "Atlas"}, {"uid", "c-2"}, {"entreprise_id", "local"}});
    }));
    EXPECT_FALSE(appliquer([] { throw commun::ErreurValeur("Valeur refusée."); }));
    // _champ() throws when the key is absent, which makes an incomplete record an anomaly of that
    // record alone.
    EXPECT_FALSE(appliquer([] { sync_moteur::_champ(commun::Enregistrement{{"uid", "c-3"}}, "nom"); }));
    EXPECT_FALSE(appliquer([] { throw depot::PeriodeCloturee("Mois clôturé."); }));
    // Must hold before the list is indexed. Four actions failed; the empty one, which succeeded,
    // added nothing.
    ASSERT_EQ(resume.anomalies.size(), 4);
    EXPECT_TRUE(resume.anomalies[0].startsWith("client « Atlas » : ")) << resume.anomalies[0].toStdString();
    // This text comes from the database engine, so only the constraint keyword is looked for, not
    // the whole sentence.
    EXPECT_TRUE(resume.anomalies[0].contains("UNIQUE")) << resume.anomalies[0].toStdString();
    EXPECT_EQ(resume.anomalies.mid(1), QStringList({"client « Atlas » : Valeur refusée.",
                                                    "client « Atlas » : Champ manquant dans l'enregistrement reçu : nom",
                                                    "client « Atlas » : Mois clôturé."}));
    // The refused insertion left no row behind: Atlas is still alone in the table.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 1);

    // Toute autre erreur arrête la passe.
    EXPECT_THROW(appliquer([] { conn().executer("SELECT * FROM table_absente"); }), commun::sqlite::ErreurSqlite);
    EXPECT_THROW(appliquer([] { throw std::runtime_error("panne"); }), std::runtime_error);
    EXPECT_THROW(appliquer([] { throw sr::ErreurConnexion("Le serveur ne répond pas (délai dépassé)."); }),
                 sr::ErreurConnexion);
    // The three errors that went through added no anomaly on their way.
    EXPECT_EQ(resume.anomalies.size(), 4);
}

// --- Connexions du fil ---

TEST_F(Passe, PasseSurUnFilFermeSesConnexionsMemeEnEchec)
{
    // Runs one pass on a thread of its own and tells whether either of that thread's two
    // connections, client or stock, was still open afterwards.
    const auto passer_sur_un_fil = [&] {
        // Starts at true so that the expected false can only come from the check made inside the
        // thread.
        bool ouvertes_apres = true;
        std::thread fil([&] {
            // An exception leaving the function of a std::thread ends the whole program, so the
            // failure provoked in the second call has to be caught here.
            try {
                sync_moteur::synchroniser(bouchon.session());
            } catch (const sr::ErreurConnexion&) {
            }
            // Must be asked from inside the thread, because the connections belong to the thread
            // that opened them; the same question after join() would be about the main thread.
            ouvertes_apres = app::base_donnees::connexion_du_fil_ouverte()
                             || tavustock::base_donnees::connexion_du_fil_ouverte();
        });
        // join() also guarantees that the value written by the thread is visible before it is
        // read.
        fil.join();
        return ouvertes_apres;
    };
    // La passe ouvre bien les deux : les marques locales sont lues.
    EXPECT_FALSE(passer_sur_un_fil());
    bouchon.repondre("GET", "/donnees/clients", 500, {{"erreur", "Erreur interne du poste principal."}});
    EXPECT_FALSE(passer_sur_un_fil());

    // Sur le fil de l'interface, les connexions partagées restent ouvertes.
    sync_moteur::synchroniser(bouchon.session(employe({})));
    EXPECT_TRUE(app::base_donnees::connexion_du_fil_ouverte());
    EXPECT_TRUE(tavustock::base_donnees::connexion_du_fil_ouverte());
    // Same length as a time in the form "yyyy-MM-dd HH:mm:ss".
    EXPECT_EQ(sync_moteur::_maintenant().size(), 19);
}

// --- Marques de suppression ---

TEST_F(Passe, MarquesRecuesDuPrincipal)
{
    tests::PrincipalDeTest principal;
    principal.demarrer();
    // The marks cover a client present here, a client never seen here, and an operation already
    // marked here with another date.
    principal.executer("client", "INSERT INTO suppressions_sync (type_donnee, cle, supprime_le) VALUES "
                                 "('clients', 'c-1', '2026-03-05 10:00:00'), "
                                 "('clients', 'inconnu', '2026-03-05 11:00:00'), "
                                 "('operations', 'o-deja', '2026-03-06 10:00:00'), "
                                 "('tarifs_articles', 'Toile', '2026-03-06 10:00:00')");
    const qint64 atlas = ajouter_client("Atlas", {{"uid", "c-1"}});
    ajouter_operation(atlas, {{"uid", "o-1"}, {"date_operation", "2026-03-01"}});
    ajouter_operation(atlas, {{"uid", "o-2"}, {"date_operation", "2026-03-02"}});
    const qint64 beta = ajouter_client("Beta", {{"uid", "c-2"}});
    // The local date is deliberately different from the principal's (2026-03-06), so that the
    // check below can tell which of the two was kept.
    depot::noter_suppression("operations", "o-deja", "2026-02-01 08:00:00");
    conn().valider();

    const auto session = principal.connecter();
    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_suppressions(session, resume);
    // Le client et ses deux opérations sont partis ; la marque inconnue est notée.
    EXPECT_EQ(resume.suppressions_recues, 2);
    // The received count is not a number of erased rows: the client and its two operations make
    // three rows, yet it stays at 2.
    EXPECT_TRUE(resume.anomalies.isEmpty()) << resume.anomalies.join("\n").toStdString();
    EXPECT_EQ(depot::obtenir_client(atlas), std::nullopt);
    EXPECT_TRUE(depot::obtenir_client(beta).has_value());
    // No mark for o-1 or o-2 came from the principal: erasing the client took its operations with
    // it, and that created the local marks sent back in the same call.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
    EXPECT_EQ(sync_suppressions::date_suppression("clients", "inconnu"), "2026-03-05 11:00:00");
    // Connue des deux côtés : ni appliquée (date locale gardée) ni renvoyée.
    EXPECT_EQ(sync_suppressions::date_suppression("operations", "o-deja"), "2026-02-01 08:00:00");
    // Seules les marques des deux opérations effacées ici partent.
    EXPECT_EQ(resume.suppressions_envoyees, 2);
    QStringList chez_le_principal;
    for (const auto& m : principal.requete("client", "SELECT type_donnee, cle FROM suppressions_sync "
                                                     "WHERE type_donnee = 'operations' ORDER BY cle"))
        chez_le_principal.append(m.valeur("cle").toString());
    EXPECT_EQ(chez_le_principal, QStringList({"o-1", "o-2", "o-deja"}));
    // Counts what actually reached the principal: o-1 and o-2, without a useless resend of o-deja.
    EXPECT_EQ(principal.receptions(), 2);

    // Passe suivante : rien de neuf dans aucun sens.
    ResumeSynchronisation suivante;
    // Uses the same session and a fresh summary. If marks were sent back to where they came from,
    // the two posts would exchange them at every pass.
    sync_moteur::_synchroniser_suppressions(session, suivante);
    EXPECT_EQ(suivante.suppressions_recues, 0);
    EXPECT_EQ(suivante.suppressions_envoyees, 0);
    EXPECT_FALSE(suivante.a_change());
}

TEST_F(Passe, MarquesEnvoyeesSelonLesDroits)
{
    // Two accounts: the default one, used by connecter() without a name, and a seller who has both
    // modules but may not write purchases.
    tests::PrincipalDeTest principal({tests::CompteDeTest{}, {"vendeur", "motdepasse1", "employe", {"tavuclient", "tavustock"}}});
    principal.demarrer();
    depot::noter_suppression("clients", "c-9", "2026-03-05 10:00:00");
    conn().valider();
    auto& stock = tavustock::base_donnees::connexion();
    // This mark lives in the stock base, with its own connection and its own commit, and its date
    // has a "T" where the client base uses a space.
    tavustock::depot::noter_suppression("achats", "a-1", "2026-03-05T10:00:00", &stock);
    stock.valider();

    // Sans le droit d'écrire les achats : leur marque reste ici, sans refus.
    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_suppressions(principal.connecter("vendeur"), resume);
    EXPECT_EQ(resume.suppressions_envoyees, 1);
    // The right is checked before sending: a mark tried and turned down with a 403 would have been
    // counted here.
    EXPECT_EQ(resume.refus, 0);
    const auto marques = principal.requete("client", "SELECT type_donnee, cle, supprime_le FROM suppressions_sync");
    ASSERT_EQ(marques.size(), 1);
    EXPECT_EQ(marques[0].valeur("cle"), "c-9");
    EXPECT_EQ(marques[0].valeur("supprime_le"), "2026-03-05 10:00:00");
    EXPECT_TRUE(principal.requete("stock", "SELECT * FROM suppressions_sync").isEmpty());

    // L'administrateur l'envoie ; le principal la garde dans sa base de stock.
    ResumeSynchronisation admin;
    sync_moteur::_synchroniser_suppressions(principal.connecter(), admin);
    // One and not two: the principal already lists the mark of c-9 sent by the seller, so just the
    // purchase is left.
    EXPECT_EQ(admin.suppressions_envoyees, 1);
    // value(0) returns an empty row when the result is empty, so a missing mark fails the
    // comparison instead of reading outside the list.
    EXPECT_EQ(principal.requete("stock", "SELECT cle FROM suppressions_sync").value(0).valeur("cle"), "a-1");
}

TEST_F(Passe, MarqueRejeteeParLePrincipal)
{
    depot::noter_suppression("clients", "c-9", "2026-03-05 10:00:00");
    conn().valider();
    bouchon.repondre("POST", "/donnees/suppressions", 400, {{"erreur", "Suppression mal formée."}});
    ResumeSynchronisation resume;
    sync_moteur::_synchroniser_suppressions(bouchon.session(), resume);
    EXPECT_EQ(resume.suppressions_envoyees, 0);
    // The prefix is the name of the exchange, "suppressions", and not the type of the marked
    // record.
    EXPECT_EQ(resume.anomalies, QStringList({"suppressions : Suppression mal formée."}));

    // 403 : compté en refus, offert de nouveau à la passe suivante.
    bouchon.repondre("POST", "/donnees/suppressions", 403,
                     {{"erreur", "Votre compte n'a pas l'autorisation de supprimer ces données."}});
    ResumeSynchronisation suivante;
    sync_moteur::_synchroniser_suppressions(bouchon.session(), suivante);
    EXPECT_EQ(suivante.refus, 1);
    // One POST per pass for the same mark: the 400 did not remove it from what is offered, so the
    // second pass tried it again and met the 403.
    EXPECT_EQ(bouchon.journal().count("POST /donnees/suppressions"), 2);
}

TEST_F(Passe, MarqueRecuePourUnMoisClotureResteEnAnomalie)
{
    const qint64 client = ajouter_client("Atlas", {{"uid", "c-1"}});
    ajouter_operation(client, {{"uid", "o-1"}, {"date_operation", "2026-03-10"}});
    // Closes March 2026 after the operation of 10 March was entered; erasing it would now change a
    // closed month.
    depot::cloturer_mois(2026, 3);
    // This answer serves both passes, so the same three entries come back: one for the closed
    // month, one valid, and one without its date.
    bouchon.repondre("GET", "/donnees/suppressions", 200,
                     {{"items", QJsonArray{marque("operations", "o-1", "2026-04-05 10:00:00"),
                                           marque("clients", "c-autre", "2026-04-05 10:00:00"),
                                           QJsonObject{{"type_donnee", "clients"}, {"cle", "c-sans-date"}}}}});

    for (int passe = 0; passe < 2; ++passe) {
        const ResumeSynchronisation resume = sync_moteur::synchroniser(bouchon.session());
        // La marque de l'opération close est retentée à chaque passe ; les
        // autres arrivent la première fois.
        EXPECT_EQ(resume.suppressions_recues, passe == 0 ? 1 : 0);
        ASSERT_EQ(resume.anomalies.size(), 2) << resume.anomalies.join("\n").toStdString();
        EXPECT_TRUE(resume.anomalies[0].startsWith("suppression operations : "));
        EXPECT_EQ(resume.anomalies[1], "suppression clients : Champ manquant dans l'enregistrement reçu : supprime_le");
        EXPECT_TRUE(depot::operation_par_uid("o-1").has_value());
        // The mark is not noted when the deletion fails. If it were, the next pass would take it
        // as known on both sides and never try it again.
        EXPECT_EQ(sync_suppressions::date_suppression("operations", "o-1"), std::nullopt);
    }
    // The valid mark stood between two failing ones and was still noted: an anomaly does not stop
    // the entries that follow.
    EXPECT_EQ(sync_suppressions::date_suppression("clients", "c-autre"), "2026-04-05 10:00:00");
}

}  // namespace

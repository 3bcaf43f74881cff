// Serveur du poste principal sur la boucle locale : démarrage, comptes, jetons,
// limitation des essais, routes de synchronisation.
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_apparence.h"
#include "app/depot_cloture.h"
#include "app/depot_parametres.h"
#include "app/depot_utilisateurs.h"
#include "commun/sqlite.h"
#include "diagnostic.h"
#include "hors_ligne.h"
#include "serveur_reseau_test.h"
#include "support/ecriture_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <system_error>

namespace sr = serveur_reseau;
namespace depot = app::depot;
using tests::Reponse;

namespace {

const QString EXPIREE = "Session expirée, reconnectez-vous.";

class Serveur : public tests::ServeurLocal {};

// --- Démarrage ---

TEST_F(Serveur, SanteEtSecondDemarrage)
{
    const Reponse r = get("/sante");
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.json.value("ok"), true);
    // Anchored at both ends, the pattern demands exactly 19 characters: date, one space, time. It
    // checks the shape and not the ranges, so a month 13 would match.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(r.json.value("heure").toString())
                    .hasMatch());
    EXPECT_EQ(r.json.value("base").toString(), depot::identifiant_base());
    EXPECT_EQ(r.json.value("version").toString(), app::config::VERSION);

    // Starting while a server runs hands back the same one and ignores the requested port. After
    // arreter, the same call builds a new server. Tests that need a real start must therefore stop
    // the current one first.
    EXPECT_EQ(sr::_demarrer("127.0.0.1", 0), serveur);
    serveur->arreter();
    auto nouveau = sr::_demarrer("127.0.0.1", 0);
    EXPECT_NE(nouveau, serveur);
    serveur = nouveau;
    // Port 0 lets the system choose, so the new server may listen elsewhere and the address has to
    // be rebuilt from its port.
    adresse = QString("http://127.0.0.1:%1").arg(serveur->port());
    EXPECT_EQ(get("/sante").statut, 200);
}

TEST_F(Serveur, PortDejaPrisLeveLErreurDuSysteme)
{
    // Stopped first because _demarrer would otherwise return the running server without trying to
    // take the port.
    serveur->arreter();
    // Le détenteur accepte le partage du port (SO_REUSEPORT) : il ne doit pas y en avoir.
    const int prise = ::socket(AF_INET, SOCK_STREAM, 0);
    int oui = 1;
    ::setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    ::setsockopt(prise, SOL_SOCKET, SO_REUSEPORT, &oui, sizeof oui);
    // The port stays at 0, so the system assigns a free one at bind. getsockname then writes it
    // back into the structure, and that is the port the server is asked to take.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(prise, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(prise, 1), 0);
    socklen_t taille = sizeof a;
    ::getsockname(prise, reinterpret_cast<sockaddr*>(&a), &taille);
    try {
        sr::_demarrer("127.0.0.1", ntohs(a.sin_port));
        ADD_FAILURE() << "port pris deux fois";
    } catch (const std::system_error& e) {
        // The error keeps the system's own code, which lets a caller tell a port in use from other
        // start failures.
        EXPECT_EQ(e.code().value(), EADDRINUSE);
    }
    ::close(prise);
    // The fixture gets a running server back, as it had at the start of the test.
    serveur = sr::_demarrer("127.0.0.1", 0);
}

TEST_F(Serveur, RoutesInconnuesEtMethodes)
{
    EXPECT_EQ(get("/inconnue").statut, 404);
    EXPECT_EQ(get("/inconnue").erreur(), "Route inconnue.");
    // The prefix without a table name counts as an unknown route (404), not as a request for an
    // unknown table, which is answered with 400 in TableInconnueOuNonInscrite.
    EXPECT_EQ(get("/donnees/").statut, 404);
    // The path is known but the method is not accepted, hence 405 and not 404. The GET on
    // /connexion below follows the same rule.
    const Reponse mauvaise = brut("PUT", "/sante", "{}");
    EXPECT_EQ(mauvaise.statut, 405);
    EXPECT_EQ(mauvaise.erreur(), "Méthode non autorisée.");
    EXPECT_EQ(get("/connexion").statut, 405);
}

TEST_F(Serveur, CorpsTropGrosRefuseEnJson)
{
    // One byte above the limit is enough for a 413. The reply must still be JSON carrying an error
    // text, and the server must go on answering afterwards.
    const Reponse r = brut("POST", "/connexion", QByteArray(sr::TAILLE_MAX_REQUETE + 1, 'x'));
    EXPECT_EQ(r.statut, 413);
    EXPECT_FALSE(r.erreur().isEmpty());
    EXPECT_EQ(get("/sante").statut, 200);
}

// --- Premier compte ---

TEST_F(Serveur, PremierCompteRefusPuisCreationPuisInterdit)
{
    EXPECT_EQ(get("/premier-compte").json, (QJsonObject{{"aucun_compte", true}}));
    // The client function has to accept an address that ends with a slash.
    EXPECT_TRUE(sr::aucun_compte_existe(adresse + "/"));

    const QString numero_court = "Le numéro de secours est obligatoire et doit contenir au moins 6 chiffres.";
    // Lengths are counted in characters. The seven accented letters take 14 bytes in UTF-8, and
    // the four emoji take 8 UTF-16 units or 16 bytes, yet both are too short. For the number,
    // digits alone count: "12-34-5" and "+12345" each hold five.
    const struct {
        QString nom, mdp, numero, message;
    } refus[] = {
        {"  ", "motdepasse1", "0612345678", "Le nom d'utilisateur est obligatoire."},
        {"admin", "1234567", "0612345678", "Le mot de passe doit contenir au moins 8 caractères."},
        {"admin", "ééééééé", "0612345678", "Le mot de passe doit contenir au moins 8 caractères."},
        {"admin", "😀😀😀😀", "0612345678", "Le mot de passe doit contenir au moins 8 caractères."},
        {"admin", "motdepasse1", "12-34-5", numero_court},
        {"admin", "motdepasse1", "+12345", numero_court},
        {"admin", "motdepasse1", "", numero_court},
    };
    for (const auto& c : refus) {
        try {
            sr::creer_premier_compte(adresse, c.nom, c.mdp, c.numero);
            // Reached when no exception was thrown. gtest reports the failure and the loop goes on
            // with the next case.
            ADD_FAILURE() << "accepté : " << c.mdp.toStdString() << " " << c.numero.toStdString();
        } catch (const sr::ErreurConnexion& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), 400);
        }
    }
    // Checked after the whole series: a refusal must not leave a partly created account, which
    // would also close this route for the valid attempt below.
    EXPECT_TRUE(depot::aucun_utilisateur_existe());

    const auto session = sr::creer_premier_compte(adresse.mid(7), " Gérant ", "motdepasse1", "+212 6 12 34 56");
    const QJsonObject fiche = session->utilisateur();
    EXPECT_EQ(session->url_serveur(), adresse);
    EXPECT_EQ(session->jeton(), fiche.value("jeton").toString());
    EXPECT_EQ(session->jeton().size(), 43);
    // The session keeps the password it was opened with; retablir_session needs one to log in
    // again without asking the user.
    EXPECT_EQ(session->_mot_de_passe(), QString("motdepasse1"));
    const QStringList cles = fiche.keys();
    // Compared as sets, so the order of the keys is free but an extra field fails the test just as
    // a missing one does.
    EXPECT_EQ(QSet<QString>(cles.begin(), cles.end()),
              (QSet<QString>{"jeton", "id", "nom_utilisateur", "role", "acces_modules", "mot_de_passe_provisoire",
                             "numero_secours_configure", "entreprise_nom", "poste_nom", "adresse_ip", "connecte_le",
                             "derniere_activite"}));
    EXPECT_EQ(fiche.value("nom_utilisateur").toString(), "Gérant");
    EXPECT_EQ(fiche.value("role").toString(), "admin");
    EXPECT_EQ(fiche.value("acces_modules").toArray(), (QJsonArray{"tavuclient", "tavustock"}));
    EXPECT_EQ(fiche.value("mot_de_passe_provisoire"), false);
    EXPECT_EQ(fiche.value("numero_secours_configure"), true);
    EXPECT_EQ(fiche.value("entreprise_nom").toString(), "Entreprise non configurée");
    EXPECT_EQ(fiche.value("adresse_ip").toString(), "127.0.0.1");
    EXPECT_EQ(fiche.value("poste_nom").toString(), QSysInfo::machineHostName());

    // Found under a lower-case initial although it was stored with a capital.
    const auto compte = depot::utilisateur_par_nom("gérant").value();
    // The stored form is 32 hexadecimal digits, a dollar sign, then 64 more. The rescue number is
    // checked with the same function as the password, so it is not kept in clear either.
    const QRegularExpression forme("^[0-9a-f]{32}\\$[0-9a-f]{64}$");
    EXPECT_TRUE(forme.match(compte["mot_de_passe"].toString()).hasMatch());
    EXPECT_TRUE(sr::verifier_mot_de_passe("motdepasse1", compte["mot_de_passe"].toString()));
    EXPECT_TRUE(sr::verifier_mot_de_passe("+2126123456", compte["numero_secours"].toString()));

    EXPECT_EQ(get("/premier-compte").json, (QJsonObject{{"aucun_compte", false}}));
    // All three fields are valid here, so the 403 can come from nothing but the existing account.
    const Reponse second = post("/premier-compte", {{"nom_utilisateur", "autre"},
                                                    {"mot_de_passe", "motdepasse1"},
                                                    {"numero_secours", "0612345678"}});
    EXPECT_EQ(second.statut, 403);
    EXPECT_EQ(second.erreur(), "Un compte administrateur existe déjà. Connectez-vous, ou demandez à "
                               "l'administrateur de vous créer un compte.");
}

TEST_F(Serveur, NomDeLEntrepriseDansLaFiche)
{
    // The setting is stored with outer spaces and must come out trimmed in the record sent at
    // login.
    depot::definir_parametre("entreprise", " Tissus Atlas ");
    creer_admin();
    EXPECT_EQ(sr::se_connecter(adresse, "ADMIN", "motdepasse1")->utilisateur().value("entreprise_nom").toString(),
              "Tissus Atlas");
}

// --- Connexion et limitation des essais ---

TEST_F(Serveur, ConnexionParNomSansCasseEtRefus)
{
    creer_admin();
    const auto session = sr::se_connecter(adresse, " ADMIN ", "motdepasse1");
    EXPECT_EQ(session->utilisateur().value("nom_utilisateur").toString(), "admin");
    EXPECT_EQ(session->role(), "admin");
    // A wrong password, an unknown name and a password with a leading space get the same message
    // and code. The reply does not reveal whether a name exists, and the password, unlike the
    // name, is not trimmed.
    for (const auto& [nom, mdp] : {std::pair<QString, QString>{"admin", "motdepasse2"}, {"inconnu", "motdepasse1"},
                                   {"admin", " motdepasse1"}}) {
        try {
            sr::se_connecter(adresse, nom, mdp);
            ADD_FAILURE();
        } catch (const sr::ErreurConnexion& e) {
            EXPECT_EQ(e.message(), "Nom d'utilisateur ou mot de passe incorrect.");
            EXPECT_EQ(e.code(), 400);
        }
    }
}

// Runs the server on a clock held by the test: the five-minute windows are crossed by assigning
// instant instead of waiting. Each test starts with the admin account and an instant of 1000
// seconds, so a block placed at once ends at 1300.
class Limitation : public tests::ServeurLocal {
protected:
    void SetUp() override
    {
        ServeurLocal::SetUp();
        // The lambda reads instant at each call, so an assignment takes effect from the next
        // request. It is installed before the account is created, which keeps all recorded times
        // on the same clock. It captures this and is valid only as long as the fixture.
        sr::_definir_horloge([this] { return instant.load(); });
        creer_admin();
    }
    Reponse connexion(const QString& nom, const QString& mdp)
    {
        return post("/connexion", {{"nom_utilisateur", nom}, {"mot_de_passe", mdp}});
    }
    Reponse oubli(const QString& nom, const QString& numero)
    {
        return post("/mot-de-passe-oublie", {{"nom_utilisateur", nom}, {"numero_secours", numero}});
    }
    static QString attente(int minutes)
    {
        return QString("Trop d'essais incorrects. Réessayez dans %1 minute(s).").arg(minutes);
    }
    // In seconds. Atomic because the server reads it through the clock function while the test
    // changes it.
    std::atomic<double> instant{1000.0};
};

TEST_F(Limitation, ConnexionBloqueeCinqMinutesPourCeNomSeulement)
{
    for (int i = 0; i < sr::MAX_ECHECS; ++i)
        EXPECT_EQ(connexion("admin", "mauvais-mdp").statut, 400);
    // The right password is refused too: once the limit is reached, the block applies whatever the
    // password.
    Reponse r = connexion("admin", "motdepasse1");
    EXPECT_EQ(r.statut, 429);
    EXPECT_EQ(r.erreur(), attente(5));
    // Spaces and case are dropped before counting, so writing the name differently does not open a
    // fresh allowance.
    EXPECT_EQ(connexion(" ADMIN ", "motdepasse1").statut, 429);

    // Another name still gets the ordinary refusal. The rescue-number route keeps its own count,
    // so a name blocked for login can still attempt a reset.
    EXPECT_EQ(connexion("autre", "mauvais-mdp").erreur(), "Nom d'utilisateur ou mot de passe incorrect.");
    EXPECT_EQ(oubli("admin", "0000000000").erreur(), "Numéro de secours incorrect.");

    // 60 of the 300 seconds have passed, so 240 remain, which is 4 minutes. The loop makes another
    // full series of attempts and the wait must stay at 4, neither restarted nor extended.
    instant = 1060.0;
    for (int i = 0; i < sr::MAX_ECHECS; ++i) {  // refusés sans compter d'échec
        r = connexion("admin", "motdepasse1");
        EXPECT_EQ(r.erreur(), attente(4));
    }
    // Half a second remains and is rounded up to one minute, so the message does not announce
    // zero. At exactly 1300.0 the window is over and the login succeeds.
    instant = 1299.5;
    EXPECT_EQ(connexion("admin", "motdepasse1").erreur(), attente(1));
    instant = 1300.0;
    EXPECT_EQ(connexion("admin", "motdepasse1").statut, 200);
}

TEST_F(Limitation, SuccesEffaceLesEchecs)
{
    for (int i = 0; i < sr::MAX_ECHECS - 1; ++i)
        connexion("admin", "mauvais-mdp");
    // This success must clear the count. Otherwise the second series would bring the total to
    // twice MAX_ECHECS - 1, and the final login would get a 429.
    EXPECT_EQ(connexion("admin", "motdepasse1").statut, 200);
    for (int i = 0; i < sr::MAX_ECHECS - 1; ++i)
        connexion("admin", "mauvais-mdp");
    EXPECT_EQ(connexion("admin", "motdepasse1").statut, 200);
}

TEST_F(Limitation, MotDePasseOublieBloqueAussi)
{
    // This fixture creates no account named vendeur. The reply gives a general refusal without
    // saying that the name is unknown.
    EXPECT_EQ(oubli("vendeur", "0612345678").erreur(), "Impossible de réinitialiser ce compte avec cette procédure.");
    for (int i = 0; i < sr::MAX_ECHECS; ++i)
        EXPECT_EQ(oubli("admin", "0600000000").erreur(), "Numéro de secours incorrect.");
    // The number is right, and its dots are ignored as the success further down shows, but the
    // block comes first. The different capital in the name does not avoid it.
    Reponse r = oubli("Admin", "06.12.34.56.78");
    EXPECT_EQ(r.statut, 429);
    EXPECT_EQ(r.erreur(), attente(5));
    // The block on resets leaves login open, the mirror of the check in the first test of this
    // group.
    EXPECT_EQ(connexion("admin", "motdepasse1").statut, 200);

    instant = 1300.0;
    // The same request that was blocked now passes, which shows that the 429 came from the window
    // alone.
    r = oubli("Admin", "06.12.34.56.78");
    ASSERT_EQ(r.statut, 200) << r.erreur().toStdString();
    const QString temporaire = r.json.value("mot_de_passe_temporaire").toString();
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{12}$").match(temporaire).hasMatch()) << temporaire.toStdString();
    const auto compte = depot::utilisateur_par_nom("admin").value();
    // A reset marks the password as provisional and keeps the rescue number. Local unlocking,
    // tested further down, erases that number instead.
    EXPECT_EQ(compte["mot_de_passe_provisoire"].toLongLong(), 1);
    EXPECT_TRUE(sr::verifier_mot_de_passe("0612345678", compte["numero_secours"].toString()));
    // The old password stops working as soon as the reset succeeds. The temporary one opens a
    // session whose record tells the client that it must be changed.
    EXPECT_EQ(connexion("admin", "motdepasse1").statut, 400);
    EXPECT_EQ(connexion("admin", temporaire).json.value("mot_de_passe_provisoire"), true);
}

TEST_F(Limitation, MauvaisAncienMotDePasseCompteCommeUnEchec)
{
    const QString jeton = connecter("admin", "motdepasse1");
    for (int i = 0; i < sr::MAX_ECHECS; ++i)
        EXPECT_EQ(post("/changer-mot-de-passe", {{"ancien", "faux-faux"}, {"nouveau", "nouveau-mdp"}}, jeton).erreur(),
                  "Ancien mot de passe incorrect.");
    // The old password is correct this time, but earlier failures already block the request, even
    // with a valid token.
    EXPECT_EQ(post("/changer-mot-de-passe", {{"ancien", "motdepasse1"}, {"nouveau", "nouveau-mdp"}}, jeton).statut,
              429);
    // Failures on this route feed the same count as /connexion. A stolen open session therefore
    // gives no extra guesses at the password.
    EXPECT_EQ(connexion("admin", "motdepasse1").statut, 429);
}

TEST_F(Limitation, EchecsRepartisSurPlusieursAdressesBloquentLeNom)
{
    const std::string faux = R"({"nom_utilisateur":"admin","mot_de_passe":"mauvais-mdp"})";
    const std::string bon = R"({"nom_utilisateur":"admin","mot_de_passe":"motdepasse1"})";
    // Source addresses on the loopback network. With i % 6, the twelve attempts use each of them
    // twice, so the refusals can only come from a count kept for the name across addresses.
    const char* adresses[] = {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15", "127.0.0.16"};
    QList<int> statuts;
    for (int i = 0; i < 12; ++i)
        statuts.append(
            tests::lire_reponse_brute(tests::poster_brut(serveur->port(), "/connexion", faux, adresses[i % 6])).statut);
    // The first five failures are answered normally. From the sixth on, the name is blocked,
    // although that attempt comes from an address not used before.
    EXPECT_EQ(statuts, (QList<int>{400, 400, 400, 400, 400, 429, 429, 429, 429, 429, 429, 429}));
    // A seventh address with the right password is refused as well, since the block follows the
    // name.
    const Reponse r = tests::lire_reponse_brute(tests::poster_brut(serveur->port(), "/connexion", bon, "127.0.0.17"));
    EXPECT_EQ(r.statut, 429);
    EXPECT_EQ(r.erreur(), attente(5));
    // Les autres noms ne sont pas touchés, et le nom se libère avec la fenêtre.
    EXPECT_EQ(connexion("autre", "mauvais-mdp").statut, 400);
    instant = 1300.0;
    EXPECT_EQ(tests::lire_reponse_brute(tests::poster_brut(serveur->port(), "/connexion", bon, "127.0.0.17")).statut,
              200);
}

TEST_F(Limitation, NomInconnuCouteAutantQuUnNomConnu)
{
    // Chaque essai dans sa propre fenêtre : aucun refus 429 ne fausse les durées.
    qint64 inconnu = 0, connu = 0;
    for (int i = 0; i < 20; ++i) {
        // A step of 400 seconds passes the 300-second window, so the failure recorded for admin in
        // the previous round no longer counts.
        instant = instant + 400.0;
        QElapsedTimer minuteur;
        minuteur.start();
        EXPECT_EQ(connexion(QString("personne-%1").arg(i), "mauvais-mdp").statut, 400);
        // Durations are added over the 20 rounds before being compared, which softens the effect
        // of one slow request.
        inconnu += minuteur.nsecsElapsed();
        minuteur.restart();
        EXPECT_EQ(connexion("admin", "mauvais-mdp").statut, 400);
        connu += minuteur.nsecsElapsed();
    }
    // Dividing the larger by the smaller tests both directions at once. Totals of 1400 and 2000 ms
    // give about 1.43 and pass; 1000 and 2000 ms give 2 and fail. A quicker answer for unknown
    // names would reveal which accounts exist.
    EXPECT_LT(double(std::max(inconnu, connu)) / double(std::min(inconnu, connu)), 1.5)
        << "inconnu " << inconnu / 1000000 << " ms, connu " << connu / 1000000 << " ms";
}

TEST_F(Limitation, NumeroDeSecoursDemandeLeMotDePasseActuel)
{
    const QString jeton = connecter("admin", "motdepasse1");
    const QString avant = depot::utilisateur_par_nom("admin").value()["numero_secours"].toString();
    // A missing password and an explicit null get the same message, while a wrong one gets its
    // own.
    const struct {
        QJsonObject corps;
        QString erreur;
    } refus[] = {
        {{{"numero_secours", "0700000001"}},
         "Le mot de passe actuel est demandé pour changer le numéro de secours."},
        {{{"numero_secours", "0700000001"}, {"ancien_mot_de_passe", QJsonValue::Null}},
         "Le mot de passe actuel est demandé pour changer le numéro de secours."},
        {{{"numero_secours", "0700000001"}, {"ancien_mot_de_passe", "faux-faux"}}, "Mot de passe actuel incorrect."},
    };
    for (const auto& c : refus) {
        const Reponse r = post("/definir-numero-secours", c.corps, jeton);
        EXPECT_EQ(r.statut, 400);
        EXPECT_EQ(r.erreur(), c.erreur);
    }
    // The stored value is compared directly, so a refusal that rewrote the number, even with the
    // same digits, could be noticed.
    EXPECT_EQ(depot::utilisateur_par_nom("admin").value()["numero_secours"].toString(), avant);

    // Un mauvais mot de passe compte comme un échec de connexion.
    for (int i = 1; i < sr::MAX_ECHECS; ++i)
        post("/definir-numero-secours", {{"numero_secours", "0700000001"}, {"ancien_mot_de_passe", "faux-faux"}},
             jeton);
    // The wrong password in the table above already counted once. The loop starts at 1 and adds
    // MAX_ECHECS - 1 more, which reaches the limit exactly.
    EXPECT_EQ(connexion("admin", "motdepasse1").statut, 429);
    // The block also covers this route, even with the right password, until the window ends.
    EXPECT_EQ(post("/definir-numero-secours",
                   {{"numero_secours", "0700000001"}, {"ancien_mot_de_passe", "motdepasse1"}}, jeton)
                  .statut,
              429);
    instant = 1300.0;
    EXPECT_EQ(post("/definir-numero-secours",
                   {{"numero_secours", "0700000001"}, {"ancien_mot_de_passe", "motdepasse1"}}, jeton)
                  .statut,
              200);
    EXPECT_TRUE(sr::verifier_mot_de_passe("0700000001",
                                          depot::utilisateur_par_nom("admin").value()["numero_secours"].toString()));
}

// --- Corps des requêtes ---

TEST_F(Serveur, CorpsAcceptesEnJsonSeulement)
{
    const std::string corps = R"({"nom_utilisateur":"admin","mot_de_passe":"motdepasse1","numero_secours":"0612345678"})";
    // The accepted type has to stay last: it creates the account, after which /premier-compte
    // would answer 403. "application/jsonp" shows that a matching prefix is not enough, and the
    // final case that letter case and parameters are ignored.
    const struct {
        std::string type;
        int statut;
    } cas[] = {
        {"text/plain", 415},
        {"text/plain;charset=UTF-8", 415},
        {"application/x-www-form-urlencoded", 415},
        {"multipart/form-data; boundary=x", 415},
        {"application/jsonp", 415},
        {"", 415},
        {"Application/JSON; charset=utf-8", 200},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.type);
        const Reponse r = tests::lire_reponse_brute(
            tests::poster_brut(serveur->port(), "/premier-compte", corps, "127.0.0.1", c.type));
        EXPECT_EQ(r.statut, c.statut);
        if (c.statut == 415) {
            EXPECT_EQ(r.erreur(), "Type de contenu non pris en charge : le corps doit être du JSON (application/json).");
            // The body is valid in each case, so an account appearing here would mean that the
            // type was checked too late.
            EXPECT_TRUE(depot::aucun_utilisateur_existe());
        }
    }
    EXPECT_FALSE(depot::aucun_utilisateur_existe());
}

TEST_F(Serveur, NomsAvecCaracteresDeControleRefuses)
{
    const QString jeton = creer_admin();
    // One case per route, with a null character inside a name and an escape character at the end
    // of a workstation name. The error names the field at fault.
    const struct {
        QString chemin;
        QJsonObject corps;
        QString erreur;
    } cas[] = {
        {"/comptes",
         {{"nom_utilisateur", QString("vendeur") + QChar(0) + "cache"}, {"mot_de_passe", "provisoire1"},
          {"role", "employe"}},
         "Requête invalide : champ « nom_utilisateur » : caractère de contrôle interdit."},
        {"/connexion",
         {{"nom_utilisateur", "admin"}, {"mot_de_passe", "motdepasse1"}, {"poste_nom", QString("PC") + QChar(0x1b)}},
         "Requête invalide : champ « poste_nom » : caractère de contrôle interdit."},
    };
    for (const auto& c : cas) {
        const Reponse r = post(c.chemin, c.corps, jeton);
        EXPECT_EQ(r.statut, 400);
        EXPECT_EQ(r.erreur(), c.erreur);
    }
    // The administrator is still alone: the name with a null character was not stored, not even
    // cut short.
    EXPECT_EQ(depot::lister_utilisateurs().size(), 1);
    // Tabulation et saut de ligne restent permis.
    EXPECT_EQ(post("/connexion", {{"nom_utilisateur", "admin"}, {"mot_de_passe", "motdepasse1"},
                                  {"poste_nom", "PC\tbureau\n2"}}).statut,
              200);
}

// --- Jetons ---

TEST_F(Serveur, JetonsAbsentsInconnusOuRevoquesDonnent401)
{
    const QString jeton_admin = creer_admin();
    // The table is registered so that a valid token gets 200 from it further down. Without this,
    // the request would fail for a reason unrelated to the session.
    sr::inscrire_table_sync("clients", {[] { return QJsonArray(); }, [](const QJsonObject&) { return false; }, {}});
    // Each entry pairs the way a token became unusable with the token itself. The label appears in
    // the failure messages.
    std::map<QString, QString> jetons{{"sans en-tête", ""}, {"inconnu", "inconnu"}};

    QString j = connecter("admin", "motdepasse1");
    post("/deconnexion", {}, j);
    jetons["déconnexion"] = j;

    creer_employe(jeton_admin, "vendeur", "employe", {"tavuclient"});
    // Two sessions for one account: j1 changes the password and stays open, j2 must be closed by
    // that change.
    const QString j1 = connecter("vendeur", "definitif1");
    const QString j2 = connecter("vendeur", "definitif1");
    EXPECT_EQ(post("/changer-mot-de-passe", {{"ancien", "definitif1"}, {"nouveau", "definitif2"}}, j1).statut, 200);
    EXPECT_EQ(get("/donnees/clients", j1).statut, 200);  // la session qui a changé reste ouverte
    jetons["changement de mot de passe"] = j2;

    // Opened before the reset, like jeton_admin at the top of the test. Both must end with it,
    // since a reset closes the sessions already open for the account.
    j = connecter("admin", "motdepasse1");
    const QString temporaire =
        post("/mot-de-passe-oublie", {{"nom_utilisateur", "admin"}, {"numero_secours", "0612345678"}})
            .json.value("mot_de_passe_temporaire")
            .toString();
    jetons["réinitialisation"] = j;
    jetons["premier jeton après réinitialisation"] = jeton_admin;

    // A new session is needed here because the reset has just closed the earlier ones. The local
    // unlock must close this one in turn.
    j = connecter("admin", temporaire);
    sr::debloquer_admin_localement("admin");
    jetons["déblocage local"] = j;

    const std::pair<QString, QString> routes[] = {
        {"GET", "/donnees/clients"},     {"POST", "/donnees/clients"},      {"POST", "/deconnexion"},
        {"POST", "/changer-mot-de-passe"}, {"POST", "/definir-numero-secours"}, {"GET", "/comptes"},
        {"POST", "/comptes"},            {"POST", "/comptes/modifier"},     {"POST", "/comptes/mot-de-passe"},
        {"POST", "/comptes/supprimer"},  {"GET", "/postes-connectes"},
    };
    // Seven tokens on eleven routes make 77 requests. The POST bodies are empty objects, without
    // the fields some routes require, so a 401 also shows that the session is checked before the
    // content.
    for (const auto& [cas, jeton] : jetons)
        for (const auto& [methode, chemin] : routes) {
            const Reponse r = brut(methode, chemin, methode == "POST" ? "{}" : "", jeton);
            EXPECT_EQ(r.statut, 401) << cas.toStdString() << " " << chemin.toStdString();
            EXPECT_EQ(r.erreur(), EXPIREE) << cas.toStdString() << " " << chemin.toStdString();
        }
}

TEST_F(Serveur, JetonSansPrefixeAccepte)
{
    creer_admin();
    const QString jeton = connecter("admin", "motdepasse1");
    // The token stands alone in the Authorization header, with no scheme word in front.
    sr::EntetesHttp entetes{{"Authorization", jeton}};
    EXPECT_EQ(sr::_session_http().envoyer("GET", adresse + "/comptes", entetes).statut, 200);
}

TEST_F(Serveur, CompteRemplaceParUneRestaurationCoupeLaSession)
{
    creer_admin();
    const QString jeton = connecter("admin", "motdepasse1");
    EXPECT_EQ(get("/comptes", jeton).statut, 200);
    auto& conn = app::base_donnees::connexion();
    // There is one account in the table, so an UPDATE without a WHERE clause touches that row
    // alone. It goes straight to the database, as a restoration would, without passing through a
    // route that closes sessions.
    tests::ecrire(conn, "UPDATE utilisateurs SET nom_utilisateur = 'autre'");
    conn.valider();
    // The token itself has not changed. The request fails because the account it was issued for no
    // longer bears the same name.
    EXPECT_EQ(get("/comptes", jeton).statut, 401);
    tests::ecrire(conn, "UPDATE utilisateurs SET nom_utilisateur = 'admin'");
    conn.valider();
    EXPECT_EQ(get("/comptes", jeton).statut, 401);  // révoquée pour de bon
}

// --- Corps invalides ---

TEST_F(Serveur, CorpsInvalidesRefusesEt400)
{
    const QString jeton = creer_admin();
    // Without this registration, the route would answer that the table is unknown before the body
    // could be tested.
    sr::inscrire_table_sync("clients", {[] { return QJsonArray(); }, [](const QJsonObject&) { return false; }, {}});
    const struct {
        QString chemin;
        // False for the two routes that can accept an empty object; they receive only the bodies
        // that are not valid JSON objects.
        bool champs;  // la route attend des champs
    } routes[] = {
        {"/premier-compte", true},        {"/connexion", true},          {"/mot-de-passe-oublie", true},
        {"/changer-mot-de-passe", true},  {"/definir-numero-secours", true}, {"/comptes", true},
        {"/comptes/modifier", true},      {"/comptes/mot-de-passe", true}, {"/comptes/supprimer", true},
        {"/donnees/clients", false},      {"/deconnexion", false},
    };
    for (const auto& route : routes) {
        // Plain text, an array where an object is expected, and an object cut off in the middle.
        // Routes with fields also receive an empty object and one with wrong types.
        QList<QByteArray> corps = {"pas du json", "[1, 2]", "{\"a\": "};
        if (route.champs)
            corps << "{}" << R"({"nom_utilisateur": 5, "mot_de_passe": [], "numero_secours": 1, "ancien": 1,
                                 "id": "x", "role": 2})";
        for (const QByteArray& c : corps) {
            const Reponse r = brut("POST", route.chemin, c, jeton);
            // On /premier-compte this expects 400 although an account already exists, so the body
            // is checked before the 403 that a valid request would get.
            EXPECT_EQ(r.statut, 400) << route.chemin.toStdString() << " " << c.toStdString();
            EXPECT_TRUE(r.erreur().startsWith("Requête invalide : "))
                << route.chemin.toStdString() << " " << r.erreur().toStdString();
        }
    }
    EXPECT_EQ(get("/sante").statut, 200);
    // The token still works, so the malformed requests to /deconnexion did not close the session.
    EXPECT_EQ(get("/comptes", jeton).statut, 200);
}

// --- Numéro de secours et mot de passe du compte connecté ---

TEST_F(Serveur, ChangerMotDePasseEtNumeroDeSecours)
{
    creer_admin();
    auto session = sr::se_connecter(adresse, "admin", "motdepasse1");
    try {
        sr::changer_mot_de_passe(*session, "motdepasse1", "court");
        ADD_FAILURE();
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.message(), "Le mot de passe doit contenir au moins 8 caractères.");
        EXPECT_EQ(e.code(), 400);
    }
    sr::changer_mot_de_passe(*session, "motdepasse1", "nouveau-mdp");
    // After a successful change, the session must hold the new password; with the old one, a later
    // silent reconnection would be refused.
    EXPECT_EQ(session->_mot_de_passe(), QString("nouveau-mdp"));
    EXPECT_EQ(connecter("admin", "nouveau-mdp").size(), 43);

    // In the first case no current password is passed and the number is too short: the length is
    // what gets reported.
    const struct {
        QString numero;
        std::optional<QString> ancien;
        QString message;
    } refus[] = {
        {"12345", std::nullopt, "Le numéro de secours doit contenir au moins 6 chiffres."},
        {"0699999999", QString("faux"), "Mot de passe actuel incorrect."},
    };
    for (const auto& c : refus) {
        try {
            sr::definir_numero_secours(*session, c.numero, c.ancien);
            ADD_FAILURE();
        } catch (const sr::ErreurConnexion& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The spaces are removed before hashing, so the number can later be typed with or without
    // them.
    sr::definir_numero_secours(*session, "07 00 00 00 01", QString("nouveau-mdp"));
    EXPECT_TRUE(sr::verifier_mot_de_passe("0700000001",
                                          depot::utilisateur_par_nom("admin").value()["numero_secours"].toString()));
    // No password is passed here, yet the route demands one. The call succeeds because the client
    // function falls back on the one kept by the session, updated by the change above.
    sr::definir_numero_secours(*session, "+33 7 00 00 00 02");
    EXPECT_TRUE(sr::verifier_mot_de_passe("+33700000002",
                                          depot::utilisateur_par_nom("admin").value()["numero_secours"].toString()));
}

TEST_F(Serveur, MotDePasseProvisoireNOuvreQueSesRoutes)
{
    const QString jeton_admin = creer_admin();
    // Created through the route itself, so the account still has its provisional password. It is
    // an administrator, which means the refusals below cannot be blamed on its role.
    post("/comptes", {{"nom_utilisateur", "vendeur"}, {"mot_de_passe", "provisoire1"}, {"role", "admin"}},
         jeton_admin);
    const QString jeton = connecter("vendeur", "provisoire1");
    // The restriction comes before the table lookup: "clients" is not registered in this test, and
    // the reply is still the 403 about the password.
    for (const QString chemin : {"/comptes", "/postes-connectes", "/donnees/clients"}) {
        const Reponse r = get(chemin, jeton);
        EXPECT_EQ(r.statut, 403) << chemin.toStdString();
        EXPECT_EQ(r.erreur(), "Changez d'abord votre mot de passe provisoire.");
    }
    // Setting the rescue number and changing the password stay open, since the user needs them to
    // leave the provisional state.
    EXPECT_EQ(post("/definir-numero-secours", {{"numero_secours", "0611111111"}, {"ancien_mot_de_passe", "provisoire1"}},
                   jeton)
                  .statut,
              200);
    EXPECT_EQ(post("/changer-mot-de-passe", {{"ancien", "provisoire1"}, {"nouveau", "definitif1"}}, jeton).statut,
              200);
    // The same token now opens the route that refused it, so no new login is needed.
    EXPECT_EQ(get("/comptes", jeton).statut, 200);
}

// --- Gestion des comptes ---

TEST_F(Serveur, RoutesDesComptesReserveesAuxAdministrateurs)
{
    const QString jeton_admin = creer_admin();
    // Both modules are granted, which leaves the role as the sole reason for the refusals.
    const QString jeton = creer_employe(jeton_admin, "vendeur", "employe", {"tavuclient", "tavustock"});
    const std::pair<QString, QString> routes[] = {
        {"GET", "/comptes"},          {"POST", "/comptes"},          {"POST", "/comptes/modifier"},
        {"POST", "/comptes/mot-de-passe"}, {"POST", "/comptes/supprimer"}, {"GET", "/postes-connectes"},
    };
    for (const auto& [methode, chemin] : routes) {
        // The role is checked before the identifier is looked up, so the reply is the same whether
        // or not account 1 exists.
        const Reponse r = brut(methode, chemin, methode == "POST" ? R"({"id": 1})" : "", jeton);
        EXPECT_EQ(r.statut, 403) << chemin.toStdString();
        EXPECT_EQ(r.erreur(), "Action réservée à l'administrateur.");
    }
}

TEST_F(Serveur, CreerModifierReinitialiserSupprimer)
{
    const QString jeton_admin = creer_admin();
    const auto admin = sr::se_connecter(adresse, "admin", "motdepasse1");
    const qint64 id = sr::creer_compte(*admin, "vendeur", "provisoire1", "employe", {"tavuclient", ""});
    EXPECT_EQ(depot::obtenir_utilisateur(id).value()["mot_de_passe_provisoire"].toLongLong(), 1);

    // The third case shows that roles are compared with their exact case, while the second shows
    // that names are not: " VENDEUR " collides with "vendeur" once trimmed, and the message
    // repeats the spelling that was typed.
    const struct {
        QString nom, mdp, role, message;
    } refus[] = {
        {"autre", "court", "employe", "Le mot de passe doit contenir au moins 8 caractères."},
        {" VENDEUR ", "provisoire1", "employe", "Le nom d'utilisateur « VENDEUR » existe déjà."},
        {"autre", "provisoire1", "Admin", "Rôle inconnu : Admin"},
        {"  ", "provisoire1", "employe", "Le nom d'utilisateur est obligatoire."},
    };
    for (const auto& c : refus) {
        try {
            sr::creer_compte(*admin, c.nom, c.mdp, c.role, {});
            ADD_FAILURE() << c.message.toStdString();
        } catch (const sr::ErreurConnexion& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), 400);
        }
    }

    // Changer les droits coupe les sessions du compte, pas celle de l'administrateur.
    const QString jeton_vendeur = connecter("vendeur", "provisoire1");
    // The open session carries the old rights, so it is closed and the user must log in again. The
    // 401 below confirms it.
    sr::modifier_compte(*admin, id, "lecture_seule", {"tavustock"});
    EXPECT_EQ(get("/donnees/clients", jeton_vendeur).statut, 401);
    EXPECT_EQ(get("/comptes", jeton_admin).statut, 200);
    auto compte = depot::obtenir_utilisateur(id).value();
    EXPECT_EQ(compte["role"].toString(), "lecture_seule");
    EXPECT_EQ(compte["acces_modules"].toString(), "tavustock");

    // A password chosen by an administrator is provisional, so its owner will have to replace it
    // at the next login.
    sr::definir_mot_de_passe_compte(*admin, id, "reinitialise1");
    EXPECT_EQ(connecter("vendeur", "reinitialise1").size(), 43);
    EXPECT_EQ(depot::obtenir_utilisateur(id).value()["mot_de_passe_provisoire"].toLongLong(), 1);

    // Turns a call into a message and code that one line can compare. If nothing is thrown it
    // returns "(accepté)", which differs from every expected message and shows up clearly in the
    // failure. A missing code becomes 0.
    const auto erreur_de = [](const std::function<void()>& appel) -> std::pair<QString, int> {
        try {
            appel();
        } catch (const sr::ErreurConnexion& e) {
            return {e.message(), e.code().value_or(0)};
        }
        return {"(accepté)", 0};
    };
    const qint64 moi = admin->utilisateur().value("id").toInteger();
    EXPECT_EQ(erreur_de([&] { sr::supprimer_compte(*admin, moi); }),
              std::make_pair(QString("Vous ne pouvez pas supprimer votre propre compte."), 400));
    // Taking away one's own administrator role is refused, like deleting one's own account; either
    // could leave nobody able to manage accounts.
    EXPECT_EQ(erreur_de([&] { sr::modifier_compte(*admin, moi, "employe", {"tavuclient"}); }),
              std::make_pair(QString("Vous ne pouvez pas retirer votre propre rôle d'administrateur."), 400));
    // An identifier past the one just created, so no account carries it. The role given is valid,
    // which leaves the missing account as the reason for the 404.
    EXPECT_EQ(erreur_de([&] { sr::modifier_compte(*admin, id + 10, "employe", {}); }),
              std::make_pair(QString("Compte introuvable."), 404));
    EXPECT_EQ(erreur_de([&] { sr::modifier_compte(*admin, id, "chef", {}); }),
              std::make_pair(QString("Rôle inconnu : chef"), 400));
    // Confirms that the refused changes wrote nothing to the administrator's own account.
    EXPECT_EQ(depot::utilisateur_par_nom("admin").value()["role"].toString(), "admin");

    sr::supprimer_compte(*admin, id);
    EXPECT_FALSE(depot::obtenir_utilisateur(id));
    // Deleting the same account again is reported as not found instead of passing silently.
    EXPECT_EQ(erreur_de([&] { sr::supprimer_compte(*admin, id); }), std::make_pair(QString("Compte introuvable."), 404));
}

TEST_F(Serveur, ListesSansHacheNiJeton)
{
    const QString jeton_admin = creer_admin();
    const QString jeton_vendeur = creer_employe(jeton_admin, "vendeur", "employe", {"tavuclient"});
    const auto admin = sr::se_connecter(adresse, "admin", "motdepasse1");

    std::set<QString> secrets = {jeton_admin, jeton_vendeur, admin->jeton()};
    for (const auto& c : depot::lister_utilisateurs()) {
        secrets.insert(c["mot_de_passe"].toString());
        // A null number would become an empty string, which every text contains, and the search
        // below would then fail for no reason.
        if (!c["numero_secours"].isNull())
            secrets.insert(c["numero_secours"].toString());
    }
    // The list is searched as JSON text, so a token or a hash is found under any key and at any
    // depth, not just in the expected fields.
    const auto sans_secret = [&](const QJsonArray& liste) {
        const QString texte = QString::fromUtf8(QJsonDocument(liste).toJson());
        for (const QString& s : secrets)
            EXPECT_FALSE(texte.contains(s)) << s.toStdString();
    };

    const QJsonArray comptes = sr::lister_comptes(*admin);
    ASSERT_EQ(comptes.size(), 2);
    const QJsonObject premier = comptes[0].toObject();
    const QStringList cles = premier.keys();
    // An exact set of keys: adding a column to the reply breaks this test, which forces a decision
    // on whether it may be shown.
    EXPECT_EQ(QSet<QString>(cles.begin(), cles.end()),
              (QSet<QString>{"id", "nom_utilisateur", "role", "acces_modules", "cree_le", "mot_de_passe_provisoire",
                             "numero_secours_configure"}));
    EXPECT_EQ(premier.value("nom_utilisateur").toString(), "admin");
    EXPECT_EQ(comptes[1].toObject().value("acces_modules").toArray(), QJsonArray{"tavuclient"});
    EXPECT_EQ(comptes[1].toObject().value("numero_secours_configure"), false);
    sans_secret(comptes);

    const QJsonArray postes = sr::lister_postes_connectes(*admin);
    // Creating the employee leaves one open session, in addition to the two of the administrator.
    // A change in that helper would change this count.
    EXPECT_EQ(postes.size(), 3);  // premier compte, employé, nouvelle connexion de l'admin
    for (const QJsonValue& p : postes) {
        const QStringList c = p.toObject().keys();
        EXPECT_EQ(QSet<QString>(c.begin(), c.end()), (QSet<QString>{"poste_nom", "adresse_ip", "nom_utilisateur", "role",
                                                                    "entreprise_nom", "connecte_le",
                                                                    "derniere_activite"}));
    }
    sans_secret(postes);
}

// --- Déblocage local ---

TEST_F(Serveur, DeblocageLocalDUnAdministrateur)
{
    const QString jeton_admin = creer_admin();
    creer_employe(jeton_admin, "vendeur", "employe", {});
    // An unknown name and an employee get the same message. The exception is
    // ErreurAuthentification, not ErreurConnexion, because the function is called directly and no
    // request is sent.
    for (const QString nom : {"inconnu", "vendeur"}) {
        try {
            sr::debloquer_admin_localement(nom);
            ADD_FAILURE();
        } catch (const sr::ErreurAuthentification& e) {
            EXPECT_EQ(e.message(), "Compte administrateur introuvable.");
        }
    }
    for (int i = 0; i < sr::MAX_ECHECS; ++i)
        post("/connexion", {{"nom_utilisateur", "admin"}, {"mot_de_passe", "faux-faux"}});
    // Proves that the account really is blocked; without this, the success after unlocking would
    // say nothing about the counter.
    EXPECT_EQ(post("/connexion", {{"nom_utilisateur", "admin"}, {"mot_de_passe", "motdepasse1"}}).statut, 429);

    // Unlocking clears the failure count, as the login below succeeds at once without waiting. It
    // also closes the open sessions, and it accepts the name with spaces and another case.
    const QString temporaire = sr::debloquer_admin_localement(" ADMIN ");
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{12}$").match(temporaire).hasMatch());
    const auto compte = depot::utilisateur_par_nom("admin").value();
    // The number is erased, so it has to be configured again. Until then the account has no reset
    // by rescue number.
    EXPECT_TRUE(compte["numero_secours"].isNull());
    EXPECT_EQ(compte["mot_de_passe_provisoire"].toLongLong(), 1);
    EXPECT_EQ(get("/comptes", jeton_admin).statut, 401);
    const Reponse r = post("/connexion", {{"nom_utilisateur", "admin"}, {"mot_de_passe", temporaire}});
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.json.value("numero_secours_configure"), false);
    EXPECT_EQ(r.json.value("mot_de_passe_provisoire"), true);
}

TEST_F(Serveur, DeblocageLocalPendantDesRequetes)
{
    const QString jeton_admin = creer_admin();
    // A separate account, so unlocking admin does not close its sessions. It has the administrator
    // role because /postes-connectes requires it.
    creer_employe(jeton_admin, "second", "admin", {});
    std::atomic<bool> fini{false};
    std::thread requetes([&] {
        // Each round opens, uses and closes a session while the main thread rewrites another
        // account. A 401 or a 500 here would show that the two interfere.
        while (!fini) {
            const Reponse r = post("/connexion", {{"nom_utilisateur", "second"}, {"mot_de_passe", "definitif1"}});
            const QString jeton = r.json.value("jeton").toString();
            EXPECT_EQ(get("/postes-connectes", jeton).statut, 200);
            EXPECT_EQ(post("/deconnexion", {}, jeton).statut, 200);
        }
    });
    for (int i = 0; i < 5; ++i) {
        // Each round erases the number and sets it again with the temporary password just issued,
        // so both database writes and session removal overlap with the other thread's requests.
        const QString temporaire = sr::debloquer_admin_localement("admin");
        const QString jeton = connecter("admin", temporaire);
        EXPECT_EQ(
            post("/definir-numero-secours", {{"numero_secours", "0612345678"}, {"ancien_mot_de_passe", temporaire}}, jeton)
                .statut,
            200);
    }
    // The flag has to be set before the join, otherwise the loop would not end. The join comes
    // before the return because the lambda refers to local variables.
    fini = true;
    requetes.join();
}

// --- Reconnexion silencieuse ---

TEST_F(Serveur, RetablirSessionRenouvelleOuOublie)
{
    const QString jeton_admin = creer_admin();
    creer_employe(jeton_admin, "vendeur", "employe", {"tavuclient"});
    // Counts the saved offline record for this name. It is read again after each stage, since what
    // must happen to it depends on how the reconnection ended.
    const auto compte_hors_ligne = [] {
        return app::base_donnees::connexion()
            .valeur("SELECT COUNT(*) FROM comptes_hors_ligne WHERE nom_cle = 'vendeur'")
            .toLongLong();
    };

    // A session begun offline: no token, no password, and a name with a capital. Without a
    // password there is nothing to log in with, so the first attempt ends as an expired session.
    sr::Session session(adresse, "", {{"nom_utilisateur", "Vendeur"}}, true);
    try {
        sr::retablir_session(session);
        ADD_FAILURE();
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.message(), EXPIREE);
        EXPECT_EQ(e.code(), 401);
    }

    session._definir_mot_de_passe(QString("definitif1"));
    // The same object is brought up to date in place: token, role and user record come from the
    // server, and the name takes its stored spelling.
    sr::retablir_session(session);
    EXPECT_FALSE(session.hors_ligne());
    EXPECT_EQ(session.jeton().size(), 43);
    EXPECT_EQ(session.utilisateur().value("nom_utilisateur").toString(), "vendeur");
    EXPECT_EQ(session.role(), "employe");
    // The complaint is about the table, not about the session or the rights, so the new token has
    // been accepted.
    EXPECT_EQ(get("/donnees/clients", session.jeton()).erreur(), "Table inconnue : clients");
    EXPECT_EQ(compte_hors_ligne(), 1);

    // Le principal ne répond plus : l'erreur passe telle quelle, le compte reste.
    serveur->arreter();
    try {
        sr::retablir_session(session);
        ADD_FAILURE();
    } catch (const sr::ErreurConnexion& e) {
        // No code is set because no reply was received. This separates an unreachable server from
        // a refusal, and it is why the offline record stays.
        EXPECT_FALSE(e.code());
    }
    EXPECT_EQ(compte_hors_ligne(), 1);
    // Restarted on the same port, because the session still points to the old address.
    serveur = sr::_demarrer("127.0.0.1", serveur->port());

    // Mot de passe changé ailleurs : refus 400 devenu 401, compte oublié.
    const QString autre = connecter("vendeur", "definitif1");
    post("/changer-mot-de-passe", {{"ancien", "definitif1"}, {"nouveau", "definitif2"}}, autre);
    try {
        sr::retablir_session(session);
        ADD_FAILURE();
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.message(), "Nom d'utilisateur ou mot de passe incorrect.");
        // The login route answers this refusal with 400. Raising it as 401 lets the caller treat
        // it like an expired session, and the offline record is removed because its password is
        // out of date.
        EXPECT_EQ(e.code(), 401);
    }
    EXPECT_EQ(compte_hors_ligne(), 0);
}

// --- Synchronisation ---

class Synchro : public tests::ServeurLocal {
protected:
    // Stands in for the modules that own the tables. Reading returns one row bearing the table
    // name, which shows where a request ended up; writing records what arrived and then lets the
    // "cas" field choose the outcome.
    void SetUp() override
    {
        ServeurLocal::SetUp();
        jeton_admin = creer_admin();
        for (const QString table : {"clients", "depots", "fournisseurs", "tarifs_articles"})
            sr::inscrire_table_sync(table, {[this, table] { return QJsonArray{QJsonObject{{"table", table}}}; },
                                            [this, table](const QJsonObject& d) {
                                                // Recorded before the outcome is chosen, so a record
                                                // whose handling throws is in the list too.
                                                recus.append({table, d});
                                                return reponse_du_module(d);
                                            },
                                            {}});
    }
    void TearDown() override
    {
        // The handlers capture this, while the registrations live outside the fixture. They are
        // removed before it is destroyed, so no later request calls into a dead object. The whole
        // list is covered, registered or not.
        for (const QString& table : sr::TABLES_SYNC)
            sr::_desinscrire_table_sync(table);
        ServeurLocal::TearDown();
    }

    // Le module de la table réagit selon le champ « cas » de l'enregistrement.
    static bool reponse_du_module(const QJsonObject& d)
    {
        // A record without this field gives an empty string, matches no case and is accepted
        // normally.
        const QString cas = d.value("cas").toString();
        // True tells the server that the record was already marked as deleted; the reply then
        // carries "ignore" with the value "supprime".
        if (cas == "marque")
            return true;
        if (cas == "integrite")
            throw commun::sqlite::ErreurSqlite(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: clients.nom");
        if (cas == "valeur")
            throw commun::ErreurValeur("date illisible");
        if (cas == "obligatoire")
            throw commun::sqlite::ErreurSqlite(SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: clients.nom");
        // Messages of this type and of PeriodeCloturee are passed on to the user as written. The
        // general exception in the last case is replaced by a neutral text.
        if (cas == "parent")
            throw sr::ErreurAuthentification("Client inconnu localement (pas encore synchronisé).");
        if (cas == "cloture")
            throw depot::PeriodeCloturee("Mois clôturé : mars 2026.");
        if (cas == "panne")
            throw std::runtime_error("disque plein /chemin/secret");
        return false;
    }

    QString jeton_admin;
    QList<std::pair<QString, QJsonObject>> recus;
};

TEST_F(Synchro, TableInconnueOuNonInscrite)
{
    // Three different situations with one reply: a name that does not exist, one that is not
    // registered in this fixture, and the accounts table, which must not be reachable this way.
    for (const QString table : {"inconnue", "achats", "utilisateurs"}) {
        EXPECT_EQ(get("/donnees/" + table, jeton_admin).erreur(), "Table inconnue : " + table);
        const Reponse r = post("/donnees/" + table, {{"uid", "u"}}, jeton_admin);
        EXPECT_EQ(r.statut, 400);
        EXPECT_EQ(r.erreur(), "Table inconnue : " + table);
    }
    // The accounts table cannot even be registered by mistake: the name is refused at the call,
    // before any request.
    EXPECT_THROW(sr::inscrire_table_sync("utilisateurs", {}), commun::ErreurValeur);
}

TEST_F(Synchro, DroitsDeLectureEtDEcriture)
{
    const QString client = creer_employe(jeton_admin, "client", "employe", {"tavuclient"});
    const QString stock = creer_employe(jeton_admin, "stock", "employe", {"tavustock"});
    const QString lecteur = creer_employe(jeton_admin, "lecteur", "lecture_seule", {"tavuclient", "tavustock"});
    // Reading is wider than writing. "depots" can be read with either module but written with
    // tavustock alone; "fournisseurs" can be read with tavustock and written by neither employee.
    // The read-only account sees both of its tables and can write to none.
    const struct {
        QString jeton, table;
        int lecture, ecriture;
    } cas[] = {
        {client, "clients", 200, 200},   {client, "depots", 200, 403},       {client, "fournisseurs", 403, 403},
        {stock, "clients", 403, 403},    {stock, "depots", 200, 200},        {stock, "fournisseurs", 200, 403},
        {lecteur, "clients", 200, 403},  {lecteur, "fournisseurs", 200, 403}, {jeton_admin, "fournisseurs", 200, 200},
    };
    for (const auto& c : cas) {
        const Reponse l = get("/donnees/" + c.table, c.jeton);
        EXPECT_EQ(l.statut, c.lecture) << c.table.toStdString();
        if (c.lecture == 200)
            EXPECT_EQ(l.json.value("items").toArray(), (QJsonArray{QJsonObject{{"table", c.table}}}));
        else
            EXPECT_EQ(l.erreur(), "Votre compte n'a pas accès à ces données.");
        const Reponse e = post("/donnees/" + c.table, {{"uid", "u-1"}}, c.jeton);
        EXPECT_EQ(e.statut, c.ecriture) << c.table.toStdString();
    }
    // The read-only role has its own message, distinct from the one for an employee who lacks the
    // right on that table.
    EXPECT_EQ(post("/donnees/clients", {{"uid", "u-1"}}, lecteur).erreur(),
              "Compte en lecture seule : les écritures sont interdites.");
    EXPECT_EQ(post("/donnees/depots", {{"uid", "u-1"}}, client).erreur(),
              "Votre compte n'a pas l'autorisation de modifier ces données.");
}

TEST_F(Synchro, ReceptionEtErreursDuModule)
{
    // The counter is not reset for each test, so the checks use the difference from this value.
    const qint64 avant = sr::compteur_receptions();
    sr::Session admin(adresse, jeton_admin, {});
    // The server replaces entreprise_id with its own "local", whatever the workstation sent. The
    // other fields arrive unchanged.
    EXPECT_EQ(sr::envoyer_donnee(admin, "clients", {{"uid", "u-1"}, {"entreprise_id", "autre"}, {"nom", "Atlas"}}),
              (QJsonObject{{"ok", true}}));
    ASSERT_EQ(recus.size(), 1);
    EXPECT_EQ(recus[0].second,
              (QJsonObject{{"uid", "u-1"}, {"entreprise_id", "local"}, {"nom", "Atlas"}}));
    EXPECT_EQ(sr::envoyer_donnee(admin, "clients", {{"uid", "u-2"}, {"cas", "marque"}}),
              (QJsonObject{{"ok", true}, {"ignore", "supprime"}}));
    // This table is accepted without a uid, whereas "clients" refuses a record that lacks one.
    EXPECT_EQ(sr::envoyer_donnee(admin, "tarifs_articles", {{"article", "Coton"}}), (QJsonObject{{"ok", true}}));
    // All three count, including the one ignored because it was already deleted.
    EXPECT_EQ(sr::compteur_receptions(), avant + 3);

    // A blank uid and a numeric one are treated as missing. Afterwards the module's error decides
    // the status: 409 for a uniqueness conflict, 400 for data it refuses, 500 for an unexpected
    // failure, whose text stays on the server.
    const struct {
        QJsonObject donnees;
        int statut;
        QString message;
    } cas[] = {
        {{{"nom", "x"}}, 400, "uid manquant."},
        {{{"uid", " "}}, 400, "uid manquant."},
        {{{"uid", 12}}, 400, "uid manquant."},
        {{{"uid", "u"}, {"cas", "integrite"}},
         409,
         "Conflit avec une donnée déjà présente sur le poste principal (par exemple deux clients du même nom) : "
         "UNIQUE constraint failed: clients.nom"},
        {{{"uid", "u"}, {"cas", "valeur"}}, 400, "Requête invalide : date illisible"},
        {{{"uid", "u"}, {"cas", "parent"}}, 400, "Client inconnu localement (pas encore synchronisé)."},
        {{{"uid", "u"}, {"cas", "cloture"}}, 400, "Mois clôturé : mars 2026."},
        {{{"uid", "u"}, {"cas", "panne"}}, 500, "Erreur interne du poste principal."},
    };
    for (const auto& c : cas) {
        const Reponse r = post("/donnees/clients", c.donnees, jeton_admin);
        EXPECT_EQ(r.statut, c.statut) << c.message.toStdString();
        EXPECT_EQ(r.erreur(), c.message);
    }
    // Still three more than at the start: a record that reached the module but was refused does
    // not count as received.
    EXPECT_EQ(sr::compteur_receptions(), avant + 3);
    EXPECT_EQ(get("/sante").statut, 200);
}

TEST_F(Synchro, MarquesDeSuppression)
{
    QList<QJsonObject> appliquees;
    // The third element lists the types of data that a deletion mark may name. A type outside it
    // is malformed, whatever the rights of the account.
    sr::inscrire_table_sync("suppressions",
                            {[] {
                                 return QJsonArray{QJsonObject{{"type_donnee", "clients"}, {"cle", "c1"}},
                                                   QJsonObject{{"type_donnee", "achats"}, {"cle", "a1"}}};
                             },
                             [&](const QJsonObject& d) {
                                 appliquees.append(d);
                                 return false;
                             },
                             {"clients", "operations", "tarifs_clients", "achats", "paiements_fournisseurs"}});
    const QString client = creer_employe(jeton_admin, "client", "employe", {"tavuclient"});
    const QString sans_droit = creer_employe(jeton_admin, "rien", "employe", {});

    EXPECT_EQ(get("/donnees/suppressions", jeton_admin).json.value("items").toArray().size(), 2);
    // The two marks are filtered by the rights of the reader: the administrator receives both,
    // this employee the one for "clients", and an account without modules receives none.
    EXPECT_EQ(get("/donnees/suppressions", client).json.value("items").toArray(),
              (QJsonArray{QJsonObject{{"type_donnee", "clients"}, {"cle", "c1"}}}));
    EXPECT_EQ(get("/donnees/suppressions", sans_droit).json.value("items").toArray(), QJsonArray());

    // In order: a type outside the registered list, an empty key, no type, and no key. They are
    // refused before rights are considered.
    for (const QJsonObject& mal : {QJsonObject{{"type_donnee", "tarifs_articles"}, {"cle", "x"}},
                                   QJsonObject{{"type_donnee", "clients"}, {"cle", ""}},
                                   QJsonObject{{"cle", "x"}}, QJsonObject{{"type_donnee", "clients"}}}) {
        const Reponse r = post("/donnees/suppressions", mal, client);
        EXPECT_EQ(r.statut, 400);
        EXPECT_EQ(r.erreur(), "Suppression mal formée.");
    }
    // Well formed, so the refusal is about rights: this type is in the list, but the employee may
    // not delete such data.
    const Reponse interdit = post("/donnees/suppressions", {{"type_donnee", "achats"}, {"cle", "a1"}}, client);
    EXPECT_EQ(interdit.statut, 403);
    EXPECT_EQ(interdit.erreur(), "Votre compte n'a pas l'autorisation de supprimer ces données.");

    EXPECT_EQ(post("/donnees/suppressions",
                   {{"type_donnee", "clients"}, {"cle", "c9"}, {"supprime_le", "2026-03-01 10:00:00"}}, client)
                  .statut,
              200);
    EXPECT_EQ(post("/donnees/suppressions", {{"type_donnee", "operations"}, {"cle", "o9"}}, client).statut, 200);
    // The malformed and forbidden marks did not reach the handler; only the two accepted ones did.
    ASSERT_EQ(appliquees.size(), 2);
    EXPECT_EQ(appliquees[0], (QJsonObject{{"type_donnee", "clients"}, {"cle", "c9"}, {"supprime_le", "2026-03-01 10:00:00"}}));
    // No deletion time was sent with this one, so the server filled it in, with the same
    // 19-character length as the time kept from the first.
    EXPECT_EQ(appliquees[1].value("supprime_le").toString().size(), 19);
}

TEST_F(Synchro, ChampsMalFormesRefusesSansRienTransmettre)
{
    // An array, an object, and two texts with a control character. The message names the offending
    // field even when an earlier one is correct, as with "solde".
    const struct {
        QJsonObject corps;
        QString erreur;
    } cas[] = {
        {{{"uid", "u-1"}, {"nom", QJsonArray{"Atlas"}}}, "Requête invalide : champ « nom » : valeur simple attendue."},
        {{{"uid", "u-1"}, {"nom", "Atlas"}, {"solde", QJsonObject{{"x", 1}}}},
         "Requête invalide : champ « solde » : valeur simple attendue."},
        {{{"uid", "u-1"}, {"nom", QString("Atlas") + QChar(0) + "SARL"}},
         "Requête invalide : champ « nom » : caractère de contrôle interdit."},
        {{{"uid", "u-1"}, {"depot_nom", QString("Central") + QChar(0x07)}},
         "Requête invalide : champ « depot_nom » : caractère de contrôle interdit."},
    };
    for (const auto& c : cas) {
        const Reponse r = post("/donnees/clients", c.corps, jeton_admin);
        EXPECT_EQ(r.statut, 400);
        EXPECT_EQ(r.erreur(), c.erreur);
    }
    // The check comes before the module is called, so it does not have to defend itself against
    // nested values.
    EXPECT_TRUE(recus.isEmpty());
    // Une note peut porter tabulations et sauts de ligne, un nom aussi.
    EXPECT_EQ(post("/donnees/clients", {{"uid", "u-1"}, {"nom", "Atlas\tSARL"}, {"note", "a\r\nb"}}, jeton_admin).statut,
              200);
}

TEST_F(Synchro, ChampObligatoireManquantNomme)
{
    // SQLite reports "clients.nom"; the reply keeps the column name and drops the table. A missing
    // field is a mistake in the request, hence 400, while the uniqueness error above gives 409.
    const Reponse r = post("/donnees/clients", {{"uid", "u-1"}, {"cas", "obligatoire"}}, jeton_admin);
    EXPECT_EQ(r.statut, 400);
    EXPECT_EQ(r.erreur(), "Requête invalide : champ « nom » obligatoire manquant.");
}

TEST(DroitsSynchro, LectureEtEcritureParTable)
{
    // The rights are worked out from the user record alone, so these checks need neither a server
    // nor an account.
    const QJsonObject admin{{"role", "admin"}};
    const QJsonObject lecteur{{"role", "lecture_seule"}, {"acces_modules", QJsonArray{"tavuclient", "tavustock"}}};
    const QJsonObject fournisseurs{{"role", "employe"}, {"acces_modules", QJsonArray{"fournisseurs"}}};
    const QJsonObject sans_liste{{"role", "employe"}};
    // An administrator passes even for a table that does not exist; the unknown name is rejected
    // elsewhere.
    EXPECT_TRUE(sr::peut_lire(admin, "inconnue"));
    EXPECT_TRUE(sr::peut_ecrire(admin, "achats"));
    EXPECT_TRUE(sr::peut_lire(lecteur, "achats"));
    EXPECT_FALSE(sr::peut_ecrire(lecteur, "clients"));
    // This module allows writing payments without allowing purchases to be read: a right on one
    // table does not extend to its neighbours.
    EXPECT_FALSE(sr::peut_lire(fournisseurs, "achats"));
    EXPECT_TRUE(sr::peut_ecrire(fournisseurs, "paiements_fournisseurs"));
    EXPECT_FALSE(sr::peut_ecrire(fournisseurs, "mouvements"));
    for (const QString& table : sr::TABLES_SYNC) {
        // Without a list of modules the answer is no for each table; a missing field must not be
        // taken for full access.
        EXPECT_FALSE(sr::peut_lire(sans_liste, table));
        EXPECT_FALSE(sr::peut_ecrire(sans_liste, table));
    }
    // Holding both modules is not enough to read the deletion marks as if they were an ordinary
    // table.
    EXPECT_FALSE(sr::peut_lire(lecteur, "suppressions"));
}

// --- Journaux ---

QStringList messages_recus;

// Qt takes a plain function pointer as its message handler, so it cannot capture anything; that is
// why the list is a variable outside the test.
void capturer(QtMsgType, const QMessageLogContext&, const QString& message) { messages_recus.append(message); }

TEST_F(Synchro, AucunSecretDansLesMessages)
{
    messages_recus.clear();
    // Installed before the first login, so the messages produced while a token is created are
    // examined too.
    const QtMessageHandler avant = qInstallMessageHandler(capturer);
    const QString jeton = connecter("admin", "motdepasse1");
    post("/connexion", {{"nom_utilisateur", "admin"}, {"mot_de_passe", "essai-faux-1"}});
    // The module fails while the body holds an extra password field. This is the path most likely
    // to write a whole request to the log.
    post("/donnees/clients", {{"uid", "u"}, {"cas", "panne"}, {"mot_de_passe", "dans-le-corps"}}, jeton);
    post("/changer-mot-de-passe", {{"ancien", "motdepasse1"}, {"nouveau", "secret-neuf-2"}}, jeton);
    const QString temporaire =
        post("/mot-de-passe-oublie", {{"nom_utilisateur", "admin"}, {"numero_secours", "0612345678"}})
            .json.value("mot_de_passe_temporaire")
            .toString();
    const QString jeton2 = connecter("admin", temporaire);
    post("/changer-mot-de-passe", {{"ancien", temporaire}, {"nouveau", "secret-neuf-3"}}, jeton2);
    // Restored before the next ASSERT, which may leave the function early and would otherwise
    // leave this handler in place for later tests.
    qInstallMessageHandler(avant);

    QFile trace(diagnostic::dossier_diagnostic() + "/" + diagnostic::FICHIER_TRACE);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QString journal = QString::fromUtf8(trace.readAll());
    // Shows that the trace is really being written. Without it, an empty file would satisfy all
    // the searches that follow.
    EXPECT_TRUE(journal.contains("disque plein"));  // la panne est tracée
    messages_recus.append(journal);
    // Nine values are looked for in each message and in the whole trace. If a login or the reset
    // had failed, its value would be empty and found everywhere, so that failure shows up here
    // too.
    for (const QString& m : messages_recus)
        for (const QString& secret : {QString("motdepasse1"), QString("essai-faux-1"), QString("secret-neuf-2"),
                                      QString("secret-neuf-3"), temporaire, QString("0612345678"), jeton, jeton2,
                                      QString("dans-le-corps")})
            EXPECT_FALSE(m.contains(secret)) << m.toStdString();
}

}  // namespace

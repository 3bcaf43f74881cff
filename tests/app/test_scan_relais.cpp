// Scan : réglages du poste, secrets protégés et appels au relais.
#include "app/scan.h"
#include "app/scan_interne.h"

#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "depot_test.h"
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"
#include "support/ac_test.h"
#include "support/ecriture_test.h"
#include "support/relais_factice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace scan = app::scan;

namespace {

// The relay double is built with this key, and one test searches the settings table for the
// literal K-123, so both must change together.
const QString CLE = QStringLiteral("K-123");
// Stops at the opening parenthesis because what follows is a variable detail; tests compare with
// startsWith.
const QString SANS_REPONSE = QStringLiteral(
    "Le relais Tavu Scan ne répond pas. Vérifiez la connexion internet et l'adresse du relais.\n\n(");

class ReglagesScan : public tests::BaseClientPrete {
protected:
    static QList<commun::Enregistrement> parametres()
    {
        // Sorted by key, so two snapshots can be compared for equality whatever order the rows
        // were written in.
        return conn().enregistrements(QStringLiteral("SELECT cle, valeur FROM parametres ORDER BY cle"));
    }
    static QString brut(const QString& cle)
    {
        // Reads the stored text without going through the scan accessors, which shows whether a
        // value was really protected or cleared.
        return conn().valeur(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"), {cle}).toString();
    }
};

// Le message d'ErreurScan de `action`, "" sans erreur.
template <typename F>
QString message_de(F&& action)
{
    // Another exception type is not caught here and fails the test instead of passing for an
    // expected message.
    try {
        action();
    } catch (const scan::ErreurScan& e) {
        return e.message();
    }
    return QString();
}

class RelaisScan : public ReglagesScan {
protected:
    void SetUp() override
    {
        // The base class must prepare the database first, since definir_reglages writes to it. The
        // added slash makes these tests run with an address that needs trimming.
        ReglagesScan::SetUp();
        relais = std::make_unique<tests::RelaisFactice>(CLE);
        scan::definir_reglages(relais->adresse() + "/", CLE);
    }
    void TearDown() override
    {
        // Done here rather than at the end of a test, so a shortened delay does not outlive a test
        // that stops on a failed assertion.
        scan::_definir_delai_de_test(std::nullopt);
        relais.reset();
        ReglagesScan::TearDown();
    }
    QStringList appels() const
    {
        // Gives one line per request since the relay started, such as "GET /api/qr?jeton=jeton-1".
        // The list accumulates: a second check in the same test must repeat the earlier calls.
        QStringList liste;
        for (const auto& r : relais->requetes())
            liste << r.methode + " " + r.chemin + (r.parametres.isEmpty() ? "" : "?jeton=" + r.parametres.value("jeton"));
        return liste;
    }
    std::unique_ptr<tests::RelaisFactice> relais;
};

}  // namespace

TEST_F(ReglagesScan, AdresseBooleensEtInterrupteur)
{
    EXPECT_EQ(scan::relais(), scan::RELAIS_PAR_DEFAUT);
    EXPECT_TRUE(scan::RELAIS_PAR_DEFAUT.startsWith("https://"));
    app::depot::definir_parametre(scan::P_RELAIS, " https://r.test// ");
    EXPECT_EQ(scan::relais(), "https://r.test");
    app::depot::definir_parametre(scan::P_JETON, "J1");
    EXPECT_EQ(scan::adresse_ws(), "https://r.test/ws/pc?jeton=J1");
    // An empty address is stored and makes the default apply again, whereas std::nullopt, used
    // below, leaves the row untouched.
    scan::definir_reglages(QString(""));
    EXPECT_EQ(brut(scan::P_RELAIS), "");
    EXPECT_EQ(scan::relais(), scan::RELAIS_PAR_DEFAUT);

    const auto avant = parametres();
    scan::definir_reglages();
    EXPECT_EQ(parametres(), avant);
    scan::definir_reglages(std::nullopt, std::nullopt, false);
    // Exactly one row may appear, the third argument stored as "0". It is appended last, then
    // sorted to match the ORDER BY of parametres().
    auto attendu = avant;
    attendu.append({{"cle", scan::P_GARDER_IMAGES}, {"valeur", "0"}});
    std::sort(attendu.begin(), attendu.end(), [](const auto& a, const auto& b) {
        return a.valeur("cle").toString() < b.valeur("cle").toString();
    });
    EXPECT_EQ(parametres(), attendu);

    // With no row stored, the client list is on; once a row exists, just the exact text "1" keeps
    // it on among the values tried. " 1" counts as off, so this setting is not trimmed as the
    // address is.
    EXPECT_TRUE(scan::clients_sur_telephone());
    for (const auto& [stocke, lu] : {std::pair{"1", true}, {" 1", false}, {"true", false}, {"0", false}, {"", false}}) {
        app::depot::definir_parametre(scan::P_CLIENTS_TEL, stocke);
        EXPECT_EQ(scan::clients_sur_telephone(), lu) << stocke;
    }

    // Interrupteur absent, clé et jeton : en service ; sans l'un d'eux, non.
    scan::definir_reglages(std::nullopt, CLE);
    EXPECT_TRUE(scan::actif());
    app::depot::definir_parametre(scan::P_ACTIF, "0");
    EXPECT_FALSE(scan::actif());
    // Turns the switch back on, so the next refusal can come from nothing but the empty token. The
    // token is then restored before the key is blanked, for the same reason.
    scan::definir_reglages(std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
    app::depot::definir_parametre(scan::P_JETON, "");
    EXPECT_FALSE(scan::actif());
    app::depot::definir_parametre(scan::P_JETON, "J1");
    scan::definir_reglages(std::nullopt, QString("  "));
    EXPECT_FALSE(scan::actif());
}

TEST_F(ReglagesScan, CleEtJetonProtegesSurLePoste)
{
    // The key is trimmed before it is protected: the spaces are gone when it is read back.
    scan::definir_reglages(std::nullopt, "  " + CLE + " ");
    EXPECT_EQ(scan::cle(), CLE);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM parametres WHERE valeur LIKE '%K-123%'"), 0);
    EXPECT_TRUE(brut(scan::P_CLE).startsWith("protege:1:"));
    const QFile::Permissions droits = QFile(scan::_fichier_cle_poste()).permissions();
    EXPECT_TRUE(droits.testFlag(QFile::ReadOwner));
    EXPECT_FALSE(droits & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
    // The key file lies outside the client data folder, so that folder alone does not contain what
    // unprotects the secrets.
    EXPECT_FALSE(scan::_fichier_cle_poste().startsWith(donnees_client()));

    // Valeur en clair d'avant : lue telle quelle.
    app::depot::definir_parametre(scan::P_JETON, " ancien ");
    EXPECT_EQ(scan::jeton(), "ancien");

    // Protégée par un autre poste (autre clé) : illisible, donc vide.
    const QString protege = scan::_proteger("secret");
    // Three unreadable cases follow: no key file left, a key file remade by the next _proteger,
    // and a malformed body behind the right prefix. Each must give an empty text rather than an
    // exception or garbage.
    ASSERT_TRUE(QFile::remove(scan::_fichier_cle_poste()));
    EXPECT_EQ(scan::_deproteger(protege), "");
    scan::_proteger("autre");
    EXPECT_EQ(scan::_deproteger(protege), "");
    EXPECT_EQ(scan::_deproteger("protege:1:abc"), "");
}

TEST_F(RelaisScan, PremiereLiaisonPuisCodeDeLaMeme)
{
    // Without a token, qr_code() creates the link, and the reply to that POST already carries the
    // code, so no GET follows.
    const QJsonObject reponse = scan::qr_code();
    EXPECT_EQ(appels(), QStringList({"POST /api/liaisons"}));
    EXPECT_EQ(scan::jeton(), "jeton-1");
    EXPECT_EQ(scan::adresse_telephone(), "https://relais.test/t/jeton-1");
    EXPECT_EQ(reponse.value("qr").toArray().size(), 21);
    // The pattern has no closing %, so it matches a value that ends with the plain token; the
    // protected form must not.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM parametres WHERE valeur LIKE '%jeton-1' AND cle = 'scan_jeton'"), 0);

    // A token is now stored, so the second call asks for the code of the existing link and does
    // not create another.
    EXPECT_EQ(scan::qr_code().value("adresse_telephone").toString(), "https://relais.test/t/jeton-1");
    EXPECT_EQ(appels(), QStringList({"POST /api/liaisons", "GET /api/qr?jeton=jeton-1"}));
    for (const auto& r : relais->requetes()) {
        EXPECT_EQ(r.cle, CLE);
        EXPECT_TRUE(r.corps.isEmpty());
    }
    EXPECT_EQ(scan::adresse_ws(), relais->adresse() + "/ws/pc?jeton=jeton-1");
}

TEST_F(RelaisScan, LiaisonPerdueRecreeeEtAncienneSupprimee)
{
    // Protected by this workstation, hence readable, but unknown to the relay. The expected order
    // is a failed GET, then the creation, then the removal of the old link, so the replacement
    // exists before anything is deleted.
    app::depot::definir_parametre(scan::P_JETON, scan::_proteger("vieux"));
    const QJsonObject reponse = scan::qr_code();
    EXPECT_EQ(appels(), QStringList({"GET /api/qr?jeton=vieux", "POST /api/liaisons", "POST /api/supprimer?jeton=vieux"}));
    EXPECT_EQ(reponse.value("jeton").toString(), "jeton-1");
    EXPECT_EQ(scan::jeton(), "jeton-1");
    EXPECT_EQ(relais->liaisons(), QSet<QString>({"jeton-1"}));
}

TEST_F(RelaisScan, ErreursDuRelais)
{
    // Clé refusée : aucune liaison faite.
    app::depot::definir_parametre(scan::P_JETON, "J0");
    scan::definir_reglages(std::nullopt, QString("mauvaise"));
    EXPECT_EQ(message_de([] { scan::qr_code(); }),
              "La clé TavuGestion est refusée par le relais. Vérifiez qu'elle est recopiée en entier "
              "(fichier cle.txt du dossier Tavu Scan).");
    // A refused key stops after the GET. Unlike a lost link, it must not lead to a creation, and
    // the stored token stays.
    EXPECT_EQ(appels(), QStringList({"GET /api/qr?jeton=J0"}));
    EXPECT_EQ(scan::jeton(), "J0");
    scan::definir_reglages(std::nullopt, CLE);

    // The relay's own text is shown when its erreur member is filled. A body that is not JSON, or
    // an empty erreur, falls back to the status number; a 200 with the wrong shape has its own
    // message.
    const struct {
        int statut;
        QByteArray corps;
        const char* message;
    } cas[] = {
        {500, "<html>panne</html>", "Le relais a répondu une erreur (500)."},
        {403, R"({"erreur": ""})", "Le relais a répondu une erreur (403)."},
        {409, R"({"erreur": "Trop de liaisons"})", "Trop de liaisons"},
        {200, "[1, 2]", "Réponse du relais inattendue."},
        {200, R"({"jeton": "J9"})", "Réponse du relais inattendue."},
    };
    for (const auto& c : cas) {
        relais->imposer("/api/liaisons", {c.statut, c.corps});
        EXPECT_EQ(message_de([] { scan::creer_liaison(); }), QString::fromUtf8(c.message)) << c.statut;
        // Even the last case, whose body holds the token J9, must leave J0 in place: an incomplete
        // reply is not stored.
        EXPECT_EQ(scan::jeton(), "J0");
    }

    // The missing key is noticed before any network call, hence the unchanged request count.
    const qsizetype avant = relais->requetes().size();
    scan::definir_reglages(std::nullopt, QString(""));
    EXPECT_EQ(message_de([] { scan::creer_liaison(); }), "Indiquez d'abord la clé TavuGestion.");
    EXPECT_EQ(relais->requetes().size(), avant);
}

TEST_F(RelaisScan, RelaisMuetFermeOuHttpDistant)
{
    app::depot::definir_parametre(scan::P_JETON, scan::_proteger("J0"));
    scan::_definir_delai_de_test(1);
    // The third field makes the relay leave the request unanswered, so the call has to end by its
    // own delay.
    relais->imposer("/api/qr", {200, "{}", true});
    const QString muet = message_de([] { scan::qr_code(); });
    EXPECT_TRUE(muet.startsWith(SANS_REPONSE)) << muet.toStdString();
    EXPECT_TRUE(muet.endsWith(")"));
    // The token is part of the requested address and must not leak into the detail shown between
    // parentheses.
    EXPECT_FALSE(muet.contains("J0"));

    // Dissocier sans réponse du relais : le poste oublie tout de même la liaison.
    relais->imposer("/api/supprimer", {200, "{}", true});
    EXPECT_NO_THROW(scan::dissocier());
    EXPECT_EQ(scan::jeton(), "");
    EXPECT_EQ(scan::adresse_telephone(), "");
    // With no link left, a second call has nothing to delete and must not contact the relay.
    const qsizetype avant = relais->requetes().size();
    scan::dissocier();
    EXPECT_EQ(relais->requetes().size(), avant);

    // Listening and then closing yields a port number where nothing answers, so the connection is
    // refused at once.
    QTcpServer ferme;
    ASSERT_TRUE(ferme.listen(QHostAddress::LocalHost));
    const quint16 port = ferme.serverPort();
    ferme.close();
    scan::definir_reglages(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_TRUE(message_de([] { scan::creer_liaison(); }).startsWith(SANS_REPONSE));

    scan::definir_reglages(QString("http://relais.exemple.test"));
    EXPECT_EQ(message_de([] { scan::creer_liaison(); }), "L'adresse du relais doit commencer par https://.");
}

TEST_F(ReglagesScan, RelaisChiffreAutoriteDeConfianceSeulement)
{
    const auto ac = tests::creer_certificats_test(tests::racine_temporaire() + "/ac");
    const auto autre = tests::creer_certificats_test(tests::racine_temporaire() + "/autre", "autre");
    serveur_reseau::_definir_autorites_de_test(ac.autorite);
    {
        // Successful case first: it shows that the refusals below come from the certificate and
        // not from the set-up.
        tests::RelaisFactice sur(CLE, ac);
        scan::definir_reglages(sur.adresse(), CLE);
        EXPECT_EQ(scan::creer_liaison().value("jeton").toString(), "jeton-1");
    }
    {
        tests::RelaisFactice douteux(CLE, autre);
        scan::definir_reglages(douteux.adresse(), CLE);
        const QString message = message_de([] { scan::creer_liaison(); });
        EXPECT_TRUE(message.startsWith(SANS_REPONSE)) << message.toStdString();
        // The refusal comes before any request is sent, so the key never reaches this relay.
        EXPECT_TRUE(douteux.requetes().isEmpty());
    }
    {
        // Autorité reconnue, mais certificat d'un autre nom.
        const auto ailleurs = tests::creer_certificats_test(tests::racine_temporaire() + "/ac", "ailleurs",
                                                            "DNS:ailleurs.test");
        // The authority of this very certificate is trusted, which leaves the name mismatch as the
        // sole cause of failure.
        serveur_reseau::_definir_autorites_de_test(ailleurs.autorite);
        tests::RelaisFactice detourne(CLE, ailleurs);
        scan::definir_reglages(detourne.adresse(), CLE);
        EXPECT_TRUE(message_de([] { scan::creer_liaison(); }).startsWith(SANS_REPONSE));
        EXPECT_TRUE(detourne.requetes().isEmpty());
    }
    // The test authority is not tied to the fixture, so it is withdrawn here for the tests that
    // follow.
    serveur_reseau::_definir_autorites_de_test(QString());
}

TEST_F(ReglagesScan, ClientsPourLeTelephoneEtIndices)
{
    // Odd numbers get a capital C. An order that took case into account would separate the two
    // groups, whereas 000 and 001 are expected side by side.
    for (int i = 0; i < 250; ++i)
        app::depot::creer_client({{"nom", QStringLiteral("%1client %2").arg(i % 2 ? "C" : "c").arg(i, 3, 10, QChar('0'))}});
    const qint64 sans_uid = app::depot::creer_client({{"nom", "aaa sans uid"}});
    tests::ecrire(conn(), "UPDATE clients SET uid = '' WHERE id = ?", {sans_uid});
    const qint64 archive = app::depot::creer_client({{"nom", "aab archivé"}});
    tests::ecrire(conn(), "UPDATE clients SET actif = 0 WHERE id = ?", {archive});

    const auto liste = scan::liste_clients_pour_telephone();
    // 252 clients exist; the one without uid and the archived one are left out, since the phone
    // identifies a client by its uid.
    ASSERT_EQ(liste.size(), 250);
    EXPECT_EQ(liste[0].nom, "cclient 000");
    EXPECT_EQ(liste[1].nom, "Cclient 001");
    EXPECT_EQ(liste[0].id,
              conn().valeur("SELECT uid FROM clients WHERE nom = 'cclient 000'").toString());

    const scan::Indices ind = scan::indices();
    // Capped at 200 names: "aaa sans uid" comes first, as no uid is needed here, then clients 000
    // to 198 fill the other 199 places.
    ASSERT_EQ(ind.noms.size(), 200);
    EXPECT_EQ(ind.noms[0], "aaa sans uid");
    EXPECT_EQ(ind.noms[199], "cclient 198");
    EXPECT_FALSE(ind.noms.contains("aab archivé"));
    EXPECT_TRUE(ind.banques.isEmpty());

    // Bank i is confirmed i % 5 + 1 times: b0 once, b4 and b9 five times. The 70 distinct banks
    // exceed the limit of 60.
    for (int i = 0; i < 70; ++i)
        for (int n = 0; n <= i % 5; ++n)
            scan::_retenir("banque", QStringLiteral("b%1").arg(i), QStringLiteral("Banque %1").arg(i));
    const QStringList banques = scan::indices().banques;
    EXPECT_EQ(banques.size(), 60);
    // Les plus confirmées d'abord (cinq fois : numéros finissant par 4 ou 9).
    EXPECT_TRUE(banques.first().endsWith("4") || banques.first().endsWith("9")) << banques.first().toStdString();

    app::depot::definir_parametre(scan::P_CLIENTS_TEL, "0");
    EXPECT_TRUE(scan::liste_clients_pour_telephone().isEmpty());
}

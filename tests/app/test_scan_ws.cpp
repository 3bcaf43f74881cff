// Scan : connexion WebSocket au relais, et messages JSON du poste.
#include "app/scan_ws.h"

#include "serveur_reseau_interne.h"
#include "support/ac_test.h"
#include "support/donnees_test.h"
#include "support/relais_factice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace ws = app::scan_ws;
using tests::PasWs;
using tests::trame_ws;

namespace {

const QString CLE = QStringLiteral("K-123");

// Le texte de l'ErreurWs de `action` (et son statut), "" sans erreur.
template <typename F>
std::pair<QString, std::optional<int>> erreur_de(F&& action)
{
    // The status is handed back beside the text because it is set when the relay answered the
    // opening and absent for other failures; {"", nullopt} means that nothing was thrown.
    try {
        action();
    } catch (const ws::ErreurWs& e) {
        return {e.message(), e.statut};
    }
    return {};
}

class RelaisWs : public ::testing::Test {
protected:
    void SetUp() override
    {
        relais = std::make_unique<tests::RelaisFactice>(CLE);
        // The link j1 is registered beforehand, so the address used by connexion() is accepted as
        // long as the key is right.
        relais->ajouter_liaison(QStringLiteral("j1"));
    }
    std::unique_ptr<ws::ConnexionWs> connexion(const QString& cle = CLE)
    {
        // Nothing is opened yet: the caller decides when to call ouvrir(), which lets a test
        // impose a reply first or expect a failure.
        return std::make_unique<ws::ConnexionWs>(relais->adresse() + "/ws/pc?jeton=j1",
                                                 ws::Entetes{{QStringLiteral("X-Cle-Tavu"), cle}});
    }
    // Ouvre une connexion qui reçoit d'abord ce scénario.
    std::unique_ptr<ws::ConnexionWs> ouverte(const QList<PasWs>& scenario)
    {
        // Must come before ouvrir(), since the relay starts playing the scenario as soon as the
        // connection is made.
        relais->imposer_scenario(scenario);
        auto c = connexion();
        c->ouvrir();
        return c;
    }
    std::unique_ptr<tests::RelaisFactice> relais;
};

}  // namespace

TEST(AdresseWs, DecoupageDeLAdresse)
{
    struct Cas {
        QString adresse;
        bool securise;
        QString hote;
        int port;
        QString chemin;
    };
    // The scheme decides encryption and the default port, 443 or 80; https with port 80 stays
    // encrypted. The host is put in lower case, while credentials, the fragment and a bare "?" are
    // dropped. Port 0 counts as none, and a query without a path gets a "/" in front: 9000?x=1
    // becomes /?x=1.
    const QList<Cas> cas = {
        {"wss://H.test/ws/pc?jeton=a#f", true, "h.test", 443, "/ws/pc?jeton=a"},
        {"http://h", false, "h", 80, "/"},
        {"https://h:8443/x", true, "h", 8443, "/x"},
        {"HTTPS://h:80", true, "h", 80, "/"},
        {"http://u:p@h:0/a?", false, "h", 80, "/a"},
        {"ws://127.0.0.1:9000?x=1", false, "127.0.0.1", 9000, "/?x=1"},
    };
    for (const Cas& c : cas) {
        const ws::ConnexionWs connexion(c.adresse);
        EXPECT_EQ(connexion.securise(), c.securise) << c.adresse.toStdString();
        EXPECT_EQ(connexion.hote(), c.hote) << c.adresse.toStdString();
        EXPECT_EQ(connexion.port(), c.port) << c.adresse.toStdString();
        EXPECT_EQ(connexion.chemin(), c.chemin) << c.adresse.toStdString();
    }
    // A port above 65535 or with a letter in it is refused by the constructor, with
    // std::invalid_argument and not ErreurWs, so it shows before any opening.
    for (const QString& mauvais : {QStringLiteral("https://h:99999/"), QStringLiteral("https://h:8a/")})
        EXPECT_THROW(ws::ConnexionWs{mauvais}, std::invalid_argument) << mauvais.toStdString();
}

TEST_F(RelaisWs, PoigneeDeMainEtCleNeuveAChaqueOuverture)
{
    for (int i = 0; i < 2; ++i) {
        auto c = connexion();
        c->ouvrir();
        EXPECT_TRUE(c->ouverte());
    }
    const auto ouvertures = relais->ouvertures();
    ASSERT_EQ(ouvertures.size(), 2);
    const QStringList lignes = ouvertures[0].lignes;
    // The number and order of the header lines are fixed, with the caller's own header last.
    // ASSERT because the lines are indexed just below.
    ASSERT_EQ(lignes.size(), 8);
    const QString hote = relais->adresse().mid(7);
    EXPECT_EQ(lignes[0], "GET /ws/pc?jeton=j1 HTTP/1.1");
    EXPECT_EQ(lignes[1], "Host: " + hote);
    EXPECT_EQ(lignes[2], "Upgrade: websocket");
    EXPECT_EQ(lignes[3], "Connection: Upgrade");
    EXPECT_EQ(lignes[4], "Sec-WebSocket-Key: " + ouvertures[0].cle_ws);
    EXPECT_EQ(lignes[5], "Sec-WebSocket-Version: 13");
    EXPECT_EQ(lignes[6], "User-Agent: TavuGestion");
    EXPECT_EQ(lignes[7], "X-Cle-Tavu: K-123");
    // 16 bytes in base64 take 24 characters, padding included. The next checks confirm the decoded
    // size and that the second opening drew another key.
    EXPECT_EQ(ouvertures[0].cle_ws.size(), 24);
    EXPECT_EQ(QByteArray::fromBase64(ouvertures[0].cle_ws.toLatin1()).size(), 16);
    EXPECT_NE(ouvertures[0].cle_ws, ouvertures[1].cle_ws);
}

TEST_F(RelaisWs, OuverturesRefusees)
{
    // Clé et jeton vérifiés par le relais.
    auto mauvaise_cle = connexion(QStringLiteral("autre"));
    EXPECT_EQ(erreur_de([&] { mauvaise_cle->ouvrir(); }),
              std::pair(QString("Le relais a refusé la connexion (401)."), std::optional(401)));
    // Right key but unknown link: the status 404 lets a caller tell this from the 401 of a refused
    // key.
    ws::ConnexionWs sans_liaison(relais->adresse() + "/ws/pc?jeton=inconnu", {{"X-Cle-Tavu", CLE}});
    EXPECT_EQ(erreur_de([&] { sans_liaison.ouvrir(); }).second, std::optional(404));

    struct Cas {
        const char* nom;
        // Receives the key the client has just sent, so a case can compute a matching accept value
        // or spoil it on purpose.
        std::function<QByteArray(const QString&)> reponse;
        QString texte;
        std::optional<int> statut;
    };
    // Une réponse 101 dont l'en-tête, bourré, finit à l'octet `total`.
    auto bourree = [](qsizetype total) {
        return [total](const QString& cle) {
            QByteArray r = tests::reponse_101(cle);
            // Removes the blank line that ends the header, so one more field can be added before
            // closing it again.
            r.chop(2);
            const QByteArray ligne = "X-Bourre: ";
            // The 4 stands for the final "\r\n\r\n". If the shortened reply had 129 bytes, a total
            // of 65536 would need 65536 - 129 - 10 - 4 = 65393 filler bytes.
            const qsizetype manque = total - r.size() - ligne.size() - 4;
            return r + ligne + QByteArray(manque, 'a') + "\r\n\r\n";
        };
    };
    // A header of exactly 65536 bytes passes and one more byte is refused. A status line without a
    // number gives status 0, and a reply that is empty counts as a closed connection. A 101 with
    // an accept value computed from another key is unexpected and carries no status.
    const QList<Cas> cas = {
        {"403", [](const QString&) { return QByteArray("HTTP/1.1 403 Interdit\r\n\r\n"); },
         "Le relais a refusé la connexion (403).", 403},
        {"503", [](const QString&) { return QByteArray("HTTP/1.1 503 Occupe\r\nContent-Length: 0\r\n\r\n"); },
         "Le relais a refusé la connexion (503).", 503},
        {"un mot", [](const QString&) { return QByteArray("HTTP/1.1\r\n\r\n"); },
         "Le relais a refusé la connexion (0).", 0},
        {"accept faux",
         [](const QString&) { return tests::reponse_101(QStringLiteral("dGhlIHNhbXBsZSBub25jZQ==")); },
         "Réponse du relais inattendue.", std::nullopt},
        {"fin du flux", [](const QString&) { return QByteArray(); }, "Le relais a fermé la connexion.", std::nullopt},
        {"trop long", bourree(65537), "Réponse du relais illisible.", std::nullopt},
        {"accept recasé",
         [](const QString& cle) {
             QByteArray r = tests::reponse_101(cle);
             // 8 is the length of "Accept: ", so what follows the field name is put in lower case.
             // This case must open: the accept value is compared without regard to case.
             const qsizetype i = r.indexOf("Accept: ") + 8;
             return r.left(i) + r.mid(i).toLower();
         },
         "", std::nullopt},
        {"65536 tout juste", bourree(65536), "", std::nullopt},
    };
    for (const Cas& c : cas) {
        relais->imposer_ouverture(c.reponse);
        auto connexion_ = connexion();
        const auto [texte, statut] = erreur_de([&] { connexion_->ouvrir(); });
        EXPECT_EQ(texte, c.texte) << c.nom;
        EXPECT_EQ(statut, c.statut) << c.nom;
        EXPECT_EQ(connexion_->ouverte(), c.texte.isEmpty()) << c.nom;
        // After a failed opening, recevoir() must answer at once that the connection is closed
        // instead of waiting on a dead socket.
        if (!c.texte.isEmpty()) {
            EXPECT_EQ(erreur_de([&] { connexion_->recevoir(0.1); }).first, "Connexion fermée.") << c.nom;
        }
    }
}

TEST_F(RelaisWs, TrameColleeAuCentUnLueAussitot)
{
    // The frame is sent in one block with the 101, so reading the header may also take in bytes of
    // the frame. These must be kept for recevoir().
    relais->imposer_ouverture([](const QString& cle) { return tests::reponse_101(cle) + trame_ws(1, "premier"); });
    auto c = connexion();
    c->ouvrir();
    QElapsedTimer chrono;
    chrono.start();
    EXPECT_EQ(c->recevoir(5.0), std::optional<QString>("premier"));
    // Far below the 5 seconds allowed: the test also fails if the bytes are kept but recevoir()
    // first waits for new data.
    EXPECT_LT(chrono.elapsed(), 1000);
}

TEST_F(RelaisWs, TramesEnvoyeesMasqueesAvecLaBonneLongueur)
{
    auto c = ouverte({});
    // Expected first bytes on each side of the length limits. 81 is a final text frame, and the
    // high bit of the second byte announces a mask. Up to 125 the length fits in that byte (7d
    // gives fd); 126 to 65535 use code 126 and two bytes; from 65536 on, code 127 and eight bytes.
    const QList<std::pair<int, QByteArray>> cas = {
        {0, QByteArray::fromHex("8180")}, {125, QByteArray::fromHex("81fd")}, {126, QByteArray::fromHex("81fe007e")},
        {65535, QByteArray::fromHex("81feffff")}, {65536, QByteArray::fromHex("81ff0000000000010000")}};
    for (const auto& [n, tete] : cas)
        c->envoyer(QString(n, u'x'));
    // envoyer() can return before the relay has read the frame, hence the wait. ASSERT because the
    // frames are indexed below.
    ASSERT_TRUE(relais->attendre([&] { return relais->trames().size() == cas.size(); }));
    const auto trames = relais->trames();
    QSet<QByteArray> masques;
    for (int i = 0; i < cas.size(); ++i) {
        const auto& [n, tete] = cas[i];
        EXPECT_EQ(trames[i].brute.left(tete.size()), tete) << n;
        // The 4 bytes are the mask, placed between the length and the content.
        EXPECT_EQ(trames[i].brute.size(), tete.size() + 4 + n) << n;
        EXPECT_TRUE(trames[i].masquee);
        EXPECT_EQ(trames[i].contenu, QByteArray(n, 'x')) << n;
        masques.insert(trames[i].masque);
    }
    // Every frame must be sent with a fresh mask; a repeated one would shrink the set.
    EXPECT_EQ(masques.size(), cas.size());
}

TEST_F(RelaisWs, ReceptionDesTrames)
{
    // Each step feeds one recevoir() below. The second cuts a message in two with a ping in
    // between, which must neither break the text nor be lost. A masked frame and a binary one are
    // read as text too, and an invalid UTF-8 byte becomes U+FFFD. The fifth puts a pong before an
    // empty message, and the last one is a close frame.
    auto c = ouverte({
        {trame_ws(1, "masque", true, true)},
        {trame_ws(1, "bon", false) + trame_ws(9, "p1") + trame_ws(0, "jour", true)},
        {trame_ws(2, "\xc3\xa9t\xc3\xa9")},
        {trame_ws(1, "a\xff")},
        {trame_ws(10, "pong ignoré") + trame_ws(1, "")},
        {trame_ws(8, QByteArray::fromHex("03e8"))},
    });
    EXPECT_EQ(c->recevoir(5), std::optional<QString>("masque"));
    EXPECT_EQ(c->recevoir(5), std::optional<QString>("bonjour"));
    EXPECT_EQ(c->recevoir(5), std::optional<QString>(QStringLiteral("été")));
    EXPECT_EQ(c->recevoir(5), std::optional<QString>(QStringLiteral("a\uFFFD")));
    // An empty message is a message: it comes back as "" and not as std::nullopt, which means
    // silence.
    EXPECT_EQ(c->recevoir(5), std::optional<QString>(""));
    EXPECT_EQ(erreur_de([&] { c->recevoir(5); }).first, "Le relais a fermé la connexion.");
    ASSERT_TRUE(relais->attendre([&] { return !relais->trames().isEmpty(); }));
    // The first frame the client sent is the pong, code 10, repeating the content of the ping
    // received in mid-message.
    EXPECT_EQ(relais->trames()[0].code, 10);
    EXPECT_EQ(relais->trames()[0].contenu, "p1");
}

TEST_F(RelaisWs, SilenceFinDeFluxEtLenteur)
{
    {
        // Silence : absent après le délai ; un ping reçu entre-temps relance l'attente.
        auto c = ouverte({{QByteArray(), 150}, {trame_ws(9, "ici")}});
        QElapsedTimer chrono;
        chrono.start();
        EXPECT_EQ(c->recevoir(0.3), std::nullopt);
        EXPECT_GE(chrono.elapsed(), 400);
        EXPECT_LT(chrono.elapsed(), 1500);
        ASSERT_TRUE(relais->attendre([&] { return !relais->trames().isEmpty(); }));
        EXPECT_EQ(relais->trames()[0].code, 10);
        EXPECT_EQ(relais->trames()[0].contenu, "ici");
    }
    {
        // The third field cuts the stream without a close frame, which gives a different message
        // from a proper closing by the relay.
        auto c = ouverte({{QByteArray(), 0, true}});
        EXPECT_EQ(erreur_de([&] { c->recevoir(5); }).first, "Connexion coupée.");
    }
    {
        // Four bytes are the two of the header and two of the content. Once a frame has begun,
        // delai_suite governs the wait, not the 5 seconds given to recevoir().
        auto c = ouverte({{trame_ws(1, "sans la suite").left(4)}});
        c->delai_suite = 0.3;
        EXPECT_EQ(erreur_de([&] { c->recevoir(5); }).first, "Connexion coupée : délai d'attente dépassé");
    }
    {
        // Here the frame is whole but the message is not, as its final fragment never comes. The
        // same delay applies, with a separate error.
        auto c = ouverte({{trame_ws(1, "début", false)}});
        c->delai_suite = 0.3;
        EXPECT_EQ(erreur_de([&] { c->recevoir(5); }).first, "Connexion trop lente.");
    }
    {
        // 11 bytes against a limit of 10, the smallest overrun.
        auto c = ouverte({{trame_ws(1, QByteArray(11, 'x'))}});
        c->taille_max = 10;
        EXPECT_EQ(erreur_de([&] { c->recevoir(5); }).first, "Message du relais trop long.");
    }
}

TEST_F(RelaisWs, ApresFermeture)
{
    auto c = ouverte({});
    c->fermer();
    // Closing twice is allowed, and so is closing a connection that was never opened, further
    // down.
    c->fermer();
    EXPECT_EQ(erreur_de([&] { c->recevoir(0.1); }).first, "Connexion fermée.");
    // Sending after closing reports a cut connection with a detail, whereas receiving says
    // "Connexion fermée."; callers cannot rely on one text for both.
    EXPECT_TRUE(erreur_de([&] { c->envoyer("x"); }).first.startsWith("Connexion coupée : "));
    ws::ConnexionWs jamais(relais->adresse());
    jamais.fermer();
    EXPECT_EQ(erreur_de([&] { jamais.recevoir(0.1); }).first, "Connexion fermée.");
}

TEST_F(RelaisWs, EnteteAvecSautDeLigneEtAdresseEnClairRefuses)
{
    // The line break would slip a second header into the request, so the value is refused before
    // anything is sent.
    ws::ConnexionWs coupee(relais->adresse() + "/ws/pc?jeton=j1", {{"X-Cle-Tavu", "K-1\r\nX-Autre: 1"}});
    EXPECT_EQ(erreur_de([&] { coupee.ouvrir(); }).first, "Relais injoignable : en-tête invalide");
    // Plain http works for the local relay used elsewhere in this class; with a remote name it is
    // refused, as the key would travel unencrypted.
    ws::ConnexionWs en_clair("http://relais.exemple.test/ws/pc?jeton=j1", {{"X-Cle-Tavu", CLE}});
    EXPECT_EQ(erreur_de([&] { en_clair.ouvrir(); }).first, "Relais injoignable : adresse non chiffrée");
    EXPECT_TRUE(relais->ouvertures().isEmpty());
}

TEST(RelaisWsChiffre, AutoriteEtNomVerifies)
{
    const auto ac = tests::creer_certificats_test(tests::racine_temporaire() + "/ac");
    const auto autre = tests::creer_certificats_test(tests::racine_temporaire() + "/autre", "autre");
    const auto ailleurs =
        tests::creer_certificats_test(tests::racine_temporaire() + "/ailleurs", "ailleurs", "DNS:ailleurs.test");
    const ws::Entetes entetes = {{"X-Cle-Tavu", CLE}};
    {
        // The trusted authority must be set before the connection is opened, since it is used to
        // check the relay's certificate.
        serveur_reseau::_definir_autorites_de_test(ac.autorite);
        tests::RelaisFactice relais(CLE, ac);
        relais.ajouter_liaison("j1");
        relais.imposer_scenario({{trame_ws(1, "chiffré")}});
        ws::ConnexionWs c(relais.adresse() + "/ws/pc?jeton=j1", entetes);
        c.ouvrir();
        EXPECT_EQ(c.recevoir(5), std::optional<QString>(QStringLiteral("chiffré")));
        c.envoyer("retour");
        // The message arrives on the relay's side a little later, so the test waits for it instead
        // of reading at once.
        ASSERT_TRUE(relais.attendre([&] { return relais.messages() == QStringList{"retour"}; }));
        // The host name is announced during the TLS handshake; value(0) gives an empty opening
        // rather than a crash if none was recorded.
        EXPECT_EQ(relais.ouvertures().value(0).sni, "localhost");
    }
    for (const auto* certificats : {&autre, &ailleurs}) {
        // Each turn isolates one fault. For autre, the trusted authority is ac's, so the chain
        // fails. For ailleurs, its own authority is trusted and just the name, ailleurs.test, is
        // wrong.
        serveur_reseau::_definir_autorites_de_test(certificats == &autre ? ac.autorite : ailleurs.autorite);
        tests::RelaisFactice relais(CLE, *certificats);
        ws::ConnexionWs c(relais.adresse() + "/ws/pc?jeton=j1", entetes);
        EXPECT_TRUE(erreur_de([&] { c.ouvrir(); }).first.startsWith("Relais injoignable : "));
        // The handshake fails first, so the opening request, with its key and token, is not sent.
        EXPECT_TRUE(relais.ouvertures().isEmpty());
    }
    serveur_reseau::_definir_autorites_de_test(QString());
}

namespace {

// Un serveur WebSocket de Qt qui renvoie chaque texte reçu, préfixé, et envoie
// un ping après le premier.
struct ServeurQt {
    explicit ServeurQt(QWebSocketServer::SslMode mode) : serveur("test", mode)
    {
        QObject::connect(&serveur, &QWebSocketServer::newConnection, [this] {
            QWebSocket* s = serveur.nextPendingConnection();
            s->setParent(&serveur);  // détruite avec le serveur
            QObject::connect(s, &QWebSocket::textMessageReceived, s, [s](const QString& t) {
                s->sendTextMessage("écho:" + t);
                s->ping("vivant");
            });
            // Kept for echanger_avec, which waits for it as proof that the client answered the
            // ping.
            QObject::connect(s, &QWebSocket::pong, s, [this](quint64, const QByteArray& contenu) { pong = contenu; });
        });
    }
    QWebSocketServer serveur;
    QByteArray pong;
};

void echanger_avec(ServeurQt& qt, const QString& adresse)
{
    // Atomic because the main thread polls it while the other one writes. The two texts need no
    // such care, being read after join().
    std::atomic<bool> fini = false;
    QString recu, erreur;
    // The client's calls block, while the Qt server needs the event loop of the main thread. Run
    // in one thread, each would wait for the other.
    std::thread fil([&] {
        try {
            ws::ConnexionWs c(adresse, {{"X-Cle-Tavu", CLE}});
            c.ouvrir();
            c.envoyer(QStringLiteral("salut é"));
            // "absent" tells a silence from an empty echo if the comparison fails.
            recu = c.recevoir(5).value_or("absent");
            // Le ping du serveur est servi pendant cette attente.
            c.recevoir(0.5);
            c.fermer();
        } catch (const ws::ErreurWs& e) {
            erreur = e.message();
        }
        fini = true;
    });
    // qWaitFor runs the event loop while it waits, which is what lets the server accept, echo and
    // receive the pong.
    const bool a_temps = QTest::qWaitFor([&] { return fini.load() && !qt.pong.isEmpty(); }, 8000);
    // On a timeout the client may still be waiting for the server, so the loop runs again to let
    // it finish before join() blocks this thread.
    if (!a_temps)
        (void)QTest::qWaitFor([&] { return fini.load(); }, 8000);
    // Needed before the checks and before returning, as the thread writes to local variables by
    // reference.
    fil.join();
    EXPECT_TRUE(a_temps);
    EXPECT_EQ(erreur, "");
    EXPECT_EQ(recu, QStringLiteral("écho:salut é"));
    EXPECT_EQ(qt.pong, "vivant");
}

}  // namespace

TEST(RelaisWsQt, EchangeAvecLeServeurDeQtEnClairEtChiffre)
{
    {
        ServeurQt qt(QWebSocketServer::NonSecureMode);
        // Port 0 lets the system pick a free one, read back with serverPort().
        ASSERT_TRUE(qt.serveur.listen(QHostAddress::LocalHost, 0));
        echanger_avec(qt, QStringLiteral("ws://127.0.0.1:%1/ws").arg(qt.serveur.serverPort()));
    }
    const auto ac = tests::creer_certificats_test(tests::racine_temporaire() + "/ac");
    serveur_reseau::_definir_autorites_de_test(ac.autorite);
    ServeurQt qt(QWebSocketServer::SecureMode);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile certificat(ac.certificat), cle(ac.cle);
    ASSERT_TRUE(certificat.open(QIODevice::ReadOnly) && cle.open(QIODevice::ReadOnly));
    tls.setLocalCertificate(QSslCertificate(&certificat));
    // The algorithm has to be named to read the key: Ec must match the type of key made by
    // creer_certificats_test.
    tls.setPrivateKey(QSslKey(&cle, QSsl::Ec));
    qt.serveur.setSslConfiguration(tls);
    ASSERT_TRUE(qt.serveur.listen(QHostAddress::LocalHost, 0));
    echanger_avec(qt, QStringLiteral("wss://localhost:%1/ws").arg(qt.serveur.serverPort()));
    serveur_reseau::_definir_autorites_de_test(QString());
}

TEST(MessagesRelais, EcritureDuPoste)
{
    // A Message keeps its members in the order given, and valeur_objet wraps one so that it can be
    // nested in another.
    ws::Message indices{{"noms", QVariantList{QStringLiteral("Éric"), "Bob"}}, {"banques", QVariantList{}}};
    ws::Message attente{{"type", "attente"},      {"document", "cheque"},  {"client", QVariant()},
                        {"client_id", QVariant()}, {"reference", QVariant()}, {"indices", ws::valeur_objet(indices)}};
    EXPECT_EQ(ws::ecrire_message(attente),
              "{\"type\": \"attente\", \"document\": \"cheque\", \"client\": null, \"client_id\": null, "
              "\"reference\": null, \"indices\": {\"noms\": [\"\\u00c9ric\", \"Bob\"], \"banques\": []}}");
    const QList<std::pair<commun::Valeur, QString>> cas = {
        {QStringLiteral("é"), "\"\\u00e9\""},
        {QString::fromUcs4(U"\U0001F600"), "\"\\ud83d\\ude00\""},
        {QStringLiteral("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\""},
        {qint64(7), "7"},
        {2.5, "2.5"},
        {10.0, "10.0"},
        {true, "true"},
        {QVariantList{}, "[]"},
        {ws::valeur_objet({}), "{}"},
    };
    for (const auto& [valeur, attendu] : cas)
        EXPECT_EQ(ws::ecrire_json(valeur), attendu) << attendu.toStdString();
    // Unlike what ecrire_message produces, this constant has no spaces, hence the exact size
    // check.
    EXPECT_EQ(ws::PING, "{\"type\":\"ping\"}");
    EXPECT_EQ(ws::PING.size(), 15);
}

TEST(MessagesRelais, LectureGardeLOrdreEtLesMembresInconnus)
{
    const auto lu = ws::lire_json(QStringLiteral(
        "{\"type\":\"scan_lu\",\"zzz\":1,\"champs\":{\"b\":\"x\\u00e9\",\"a\":null,\"autres_lectures\":{\"z\":1,\"a\":2}},"
        "\"duree_ms\": 1234.5, \"lignes\": [ {\"q\": -2e1}, true, false ], \"texte\": \"\\ud83d\\ude00\\n\"}"));
    ASSERT_TRUE(lu.has_value());
    ASSERT_TRUE(ws::est_objet(*lu));
    const ws::Message m = ws::objet(*lu);
    // Members come back in the order of the text, not sorted, and the unknown "zzz" is kept with
    // them.
    EXPECT_EQ(m.cles(), QStringList({"type", "zzz", "champs", "duree_ms", "lignes", "texte"}));
    // A number without fraction or exponent is read as an integer, so it can be written again
    // without ".0".
    EXPECT_EQ(m.valeur("zzz").metaType(), QMetaType::fromType<qint64>());
    const ws::Message champs = ws::objet(m.valeur("champs"));
    EXPECT_EQ(champs.cles(), QStringList({"b", "a", "autres_lectures"}));
    EXPECT_EQ(champs.valeur("b").toString(), QStringLiteral("xé"));
    // A null member is present but has an invalid value, so contient() is needed to tell it from a
    // missing one.
    EXPECT_FALSE(champs.valeur("a").isValid());
    EXPECT_TRUE(champs.contient("a"));
    EXPECT_EQ(ws::objet(champs.valeur("autres_lectures")).cles(), QStringList({"z", "a"}));
    EXPECT_DOUBLE_EQ(m.valeur("duree_ms").toDouble(), 1234.5);
    const QVariantList lignes = m.valeur("lignes").toList();
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_DOUBLE_EQ(ws::objet(lignes[0]).valeur("q").toDouble(), -20.0);
    EXPECT_EQ(lignes[1].metaType(), QMetaType::fromType<bool>());
    EXPECT_EQ(m.valeur("texte").toString(), QString::fromUcs4(U"\U0001F600\n"));
    // Relire l'écrit redonne le même message.
    EXPECT_EQ(ws::objet(*ws::lire_json(ws::ecrire_message(m))), m);

    // Any JSON value can be read, not just objects, so est_objet must be asked before treating the
    // result as a message.
    EXPECT_FALSE(ws::est_objet(*ws::lire_json("[1, 2]")));
    EXPECT_EQ(ws::lire_json(" 3 ")->toLongLong(), 3);
    // Strict JSON: single quotes, a trailing comma, a leading zero, a raw line break in a string
    // or text after the value are all refused. The result is std::nullopt, not an exception.
    for (const char* mauvais : {"", "{", "{\"a\":}", "{'a':1}", "[1,]", "01", "1.", "\"a\nb\"", "{} x", "nul",
                                "\"\\x\"", "{\"a\" 1}"})
        EXPECT_FALSE(ws::lire_json(QString::fromUtf8(mauvais)).has_value()) << mauvais;
}

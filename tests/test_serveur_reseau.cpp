// Côté poste : hachage, numéros, adresses, session, client HTTP et appels au principal.
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "serveur_reseau_test.h"

#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sr = serveur_reseau;

namespace {

// --- Mots de passe ---

TEST(MotsDePasse, FormeStockeeEtSelNeufAChaqueFois)
{
    const QString a = sr::hacher_mot_de_passe("secret à retenir");
    const QString b = sr::hacher_mot_de_passe("secret à retenir");
    // Stored form: 32 hex digits of salt (16 bytes), a dollar sign, then 64 hex digits of hash (32
    // bytes).
    const QRegularExpression forme("^[0-9a-f]{32}\\$[0-9a-f]{64}$");
    EXPECT_TRUE(forme.match(a).hasMatch()) << a.toStdString();
    // The same password gives two different salts, yet both stored values verify below, so the
    // salt is read back from the stored text.
    EXPECT_NE(a.left(32), b.left(32));
    EXPECT_TRUE(sr::verifier_mot_de_passe("secret à retenir", a));
    EXPECT_TRUE(sr::verifier_mot_de_passe("secret à retenir", b));
    EXPECT_FALSE(sr::verifier_mot_de_passe("secret a retenir", a));
    EXPECT_FALSE(sr::verifier_mot_de_passe("", a));
}

// Pins the algorithm to a value computed elsewhere. Changing the digest, the 200000 rounds, the
// UTF-8 encoding or the salt handling would still pass a hash-then-verify test, but would lock out
// the accounts already stored.
TEST(MotsDePasse, VecteurCalculeParUnAutreOutil)
{
    // hashlib.pbkdf2_hmac('sha256', 'mot de passe é'.encode(), sel, 200000, 32)
    const QString stocke = "00112233445566778899aabbccddeeff$"
                           "25a47d8665714925e516b2dfd8ba477246d0d9f9db3fb357901dcf0968fd1c6e";
    EXPECT_TRUE(sr::verifier_mot_de_passe("mot de passe é", stocke));
    EXPECT_FALSE(sr::verifier_mot_de_passe("mot de passe e", stocke));
}

TEST(MotsDePasse, ValeursStockeesMalFormeesDonnentFaux)
{
    const QString sel = "00112233445566778899aabbccddeeff";
    const QString hache = "25a47d8665714925e516b2dfd8ba477246d0d9f9db3fb357901dcf0968fd1c6e";
    // Built from the valid salt and hash of the previous test with the right password, so the form
    // alone can cause the refusal: 31 or 33 salt digits, 63 or 65 hash digits, letters outside
    // hex, a missing or extra separator. The answer must be false, not an exception.
    for (const QString& stocke : {QString(), QString("$"), sel + hache, sel.left(31) + "$" + hache,
                                 sel + "0$" + hache, sel + "$" + hache.left(63), sel + "$" + hache + "0",
                                 "zz" + sel.mid(2) + "$" + hache, sel + "$" + hache.left(62) + "zz",
                                 sel + "$" + hache + "$", "$" + sel + "$" + hache})
        EXPECT_FALSE(sr::verifier_mot_de_passe("mot de passe é", stocke)) << stocke.toStdString();
}

TEST(NumerosDeSecours, Normalisation)
{
    // Digits are kept and everything else is dropped, except a plus sign placed before the first
    // digit: "+ 33 6 12" gives +33612 but "06+12" gives 0612. Non-breaking spaces vanish, and
    // Arabic-Indic digits become ASCII ones.
    const struct {
        QString saisi, attendu;
    } cas[] = {
        {" 06 12-34.56 (78) ", "0612345678"},
        {"+212 (6) 12.34.56", "+2126123456"},
        {"+ 33 6 12", "+33612"},
        {"06+12", "0612"},
        {"abc 12", "12"},
        {"", ""},
        {QString(), ""},
        {"\u00a006\u202f12\t34", "061234"},
        {"٠٦١٢٣٤", "061234"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(sr::normaliser_numero_secours(c.saisi), c.attendu) << c.saisi.toStdString();
}

// --- Adresses ---

TEST(Adresses, NormalisationIdempotente)
{
    // A missing scheme becomes http and a missing port 8091. The scheme is lowercased while the
    // host keeps its case; path, query and fragment are dropped, and port 08091 is rewritten 8091.
    // Blank input gives an empty string, not an error.
    const struct {
        QString saisie, attendue;
    } cas[] = {
        {"192.168.1.50", "http://192.168.1.50:8091"},
        {"  192.168.1.50:9000/ ", "http://192.168.1.50:9000"},
        {"http://poste-1", "http://poste-1:8091"},
        {"HTTPS://Poste.local:443/chemin?x=1#a", "https://Poste.local:443"},
        {"http://10.0.0.2:8091///", "http://10.0.0.2:8091"},
        {"10.0.0.2:08091", "http://10.0.0.2:8091"},
        {"[::1]:8091", "http://[::1]:8091"},
        {"[fe80::1]", "http://[fe80::1]:8091"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(sr::normaliser_adresse_serveur(c.saisie), c.attendue) << c.saisie.toStdString();
        // Normalising a result again must change nothing, since an address may pass through here
        // more than once.
        EXPECT_EQ(sr::normaliser_adresse_serveur(c.attendue), c.attendue);
    }
}

TEST(Adresses, RefusDesAdressesInutilisables)
{
    // Covers another scheme, an empty host, ports outside 1 to 65535 or not numeric, an inner
    // space, user information, an unclosed bracket and a single slash.
    for (const QString saisie : {"ftp://poste", "http://", "http://:8091", "poste:0", "poste:65536", "poste:80a",
                                 "poste:", "192.168.1.50 8091", "a@b:8091", "[::1", "http:/poste"}) {
        try {
            sr::normaliser_adresse_serveur(saisie);
            ADD_FAILURE() << "accepté : " << saisie.toStdString();
        } catch (const commun::ErreurValeur& e) {
            // The message quotes the input as typed, not a partly normalised form. Checking that
            // text is why a try block is used here.
            EXPECT_EQ(e.message(), "Adresse invalide : " + saisie);
        }
    }
}

TEST(Adresses, AdresseDuServeurSelonLeMode)
{
    // A principal talks to itself over loopback whatever address is given, and an empty mode is
    // treated the same way. The secondary mode uses the address, normalised.
    EXPECT_EQ(sr::adresse_serveur_pour_ce_poste("principal", "10.0.0.9"), "http://127.0.0.1:8091");
    EXPECT_EQ(sr::adresse_serveur_pour_ce_poste("", ""), "http://127.0.0.1:8091");
    EXPECT_EQ(sr::adresse_serveur_pour_ce_poste("secondaire", "10.0.0.9:9000/"), "http://10.0.0.9:9000");
    try {
        sr::adresse_serveur_pour_ce_poste("secondaire", "  ");
        ADD_FAILURE();
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.message(), "Aucune adresse de poste principal n'est configurée. Allez dans Outils > "
                               "Paramètres pour la renseigner.");
        // No request was sent, so there is no HTTP status to report.
        EXPECT_FALSE(e.code());
    }
}

TEST(Adresses, MessageDuPrincipalInjoignable)
{
    const QString m = sr::message_principal_injoignable("http://10.0.0.9:8091");
    EXPECT_TRUE(m.startsWith("Le poste principal ne répond pas à l'adresse http://10.0.0.9:8091.\n\nVérifiez, "
                             "dans l'ordre :\n1. Sur le poste principal, Tavu est OUVERT"));
    EXPECT_TRUE(m.contains("(ex. 192.168.1.50:8091).\n3. Les deux PC"));
    EXPECT_TRUE(m.endsWith("il le règle tout seul)."));
    // Pins the layout: two line breaks after the first sentence, one after the introduction of the
    // list, and three further on.
    EXPECT_EQ(m.count('\n'), 6);
}

// --- Session ---

TEST(Session, RoleEtAccesSelonLaFiche)
{
    // Trailing slashes are removed so that paths can be appended. An empty record must give no
    // role and no access rather than fail.
    sr::Session vide("http://p:8091///", "j", {});
    EXPECT_EQ(vide.url_serveur(), "http://p:8091");
    EXPECT_EQ(vide.role(), "");
    EXPECT_TRUE(vide.acces_modules().isEmpty());
    EXPECT_FALSE(vide.a_acces_a("tavuclient"));
    EXPECT_FALSE(vide.hors_ligne());
    EXPECT_FALSE(vide._mot_de_passe());

    sr::Session employe("http://p:8091", "j", {{"role", "employe"}, {"acces_modules", QJsonArray{"tavuclient", "Stock"}}});
    EXPECT_TRUE(employe.a_acces_a("tavuclient"));
    // Module names are compared with their case: "Stock" in the record does not open "stock".
    EXPECT_FALSE(employe.a_acces_a("stock"));
    EXPECT_FALSE(employe.a_acces_a("tavustock"));

    sr::Session admin("http://p:8091", "j", {{"role", "admin"}});
    // The admin role is enough by itself: the record lists no module, and an arbitrary name is
    // still accepted.
    EXPECT_TRUE(admin.a_acces_a("nimporte"));
}

TEST(Session, SessionActiveEffaceeParDeconnecterMemeSansReponse)
{
    auto session = std::make_shared<sr::Session>(QString("http://127.0.0.1:%1").arg(tests::port_ferme()), "j",
                                                 QJsonObject{});
    auto autre = std::make_shared<sr::Session>("http://127.0.0.1:1", "j", QJsonObject{});
    sr::definir_session_active(autre);
    EXPECT_THROW(sr::deconnecter(*session), sr::ErreurConnexion);
    // Logging out of one session must not clear another that has become active since; the
    // comparison is with the session passed in.
    EXPECT_EQ(sr::session_active(), autre);  // pas celle qui était donnée

    sr::definir_session_active(session);
    EXPECT_THROW(sr::deconnecter(*session), sr::ErreurConnexion);
    // The call still throws because the server is unreachable, but the local session is cleared
    // anyway, so a network failure cannot keep the user logged in here.
    EXPECT_EQ(sr::session_active(), nullptr);
}

// --- Erreurs des appels contre un serveur bouchon ---

struct Refus {
    QString message;
    // Empty when no HTTP response was received, for instance on a closed port or a timeout.
    std::optional<int> code;
};

// Runs the call and keeps what it reports. Another exception type is not caught and fails the
// test, and the "(aucune erreur)" text matches no expected message, so a call that succeeds is
// noticed too.
Refus refus_de(const std::function<void()>& appel)
{
    try {
        appel();
    } catch (const sr::ErreurConnexion& e) {
        return {e.message(), e.code()};
    }
    return {"(aucune erreur)", std::nullopt};
}

TEST(Appels, ReponsesDuServeurTraduitesEnErreurs)
{
    tests::Bouchon bouchon;
    // The stub chooses its answer from the user name in the body, so one route serves all the
    // cases.
    bouchon.http.Post("/connexion", [](const httplib::Request& req, httplib::Response& res) {
        const std::string nom = QJsonDocument::fromJson(QByteArray::fromStdString(req.body))
                                    .object()
                                    .value("nom_utilisateur")
                                    .toString()
                                    .toStdString();
        if (nom == "texte")
            res.set_content("bonjour", "text/plain");
        else if (nom == "panne")
            res.status = 502, res.set_content("<html>Bad gateway</html>", "text/html");
        else if (nom == "refus")
            res.status = 418, res.set_content(R"({"erreur": "Refus du test."})", "application/json");
        else if (nom == "muet")
            res.status = 500, res.set_content(R"({"detail": "x"})", "application/json");
        else if (nom == "tableau")
            res.set_content("[1, 2]", "application/json");
        else
            res.set_content(R"({"jeton": "abc", "nom_utilisateur": "ok"})", "application/json");
    });
    // A body that is not a JSON object is unexpected whatever the status, even 200. With an object
    // and an error status, the "erreur" text is shown as it is; without that key, a general
    // message gives the code.
    const struct {
        QString nom;
        Refus attendu;
    } cas[] = {
        {"texte", {"Réponse inattendue du serveur (code 200).", 200}},
        {"panne", {"Réponse inattendue du serveur (code 502).", 502}},
        {"refus", {"Refus du test.", 418}},
        {"muet", {"Erreur du serveur (code 500).", 500}},
        {"tableau", {"Réponse inattendue du serveur (code 200).", 200}},
    };
    for (const auto& c : cas) {
        const Refus r = refus_de([&] { sr::se_connecter(bouchon.adresse(), c.nom, "x"); });
        EXPECT_EQ(r.message, c.attendu.message) << c.nom.toStdString();
        EXPECT_EQ(r.code, c.attendu.code) << c.nom.toStdString();
    }
    const auto session = sr::se_connecter(bouchon.adresse() + "/", "ok", "mdp");
    EXPECT_EQ(session->jeton(), "abc");
    EXPECT_EQ(session->url_serveur(), bouchon.adresse());
    EXPECT_EQ(session->utilisateur().value("nom_utilisateur").toString(), "ok");
    // The session keeps the password typed at login, whereas one built directly from a token has
    // none.
    EXPECT_EQ(session->_mot_de_passe(), QString("mdp"));
}

TEST(Appels, PortFermeEtAdresseVide)
{
    const QString ferme = QString("http://127.0.0.1:%1").arg(tests::port_ferme());
    Refus r = refus_de([&] { sr::se_connecter(ferme, "a", "b"); });
    EXPECT_EQ(r.message, "Impossible de joindre le serveur. Vérifiez l'adresse et le réseau.");
    EXPECT_FALSE(r.code);

    // A blank address normalises to an empty string without an error, so the login has to refuse
    // it itself, with its own message.
    r = refus_de([&] { sr::se_connecter("  ", "a", "b"); });
    EXPECT_EQ(r.message, "Indiquez l'adresse du serveur.");
    EXPECT_FALSE(r.code);
    r = refus_de([&] { sr::mot_de_passe_oublie("ftp://x", "a", "b"); });
    EXPECT_EQ(r.message, "Adresse invalide : ftp://x");

    // These three calls absorb the connection failure and return false, an empty object or no
    // value, so their callers need no try block.
    EXPECT_FALSE(sr::aucun_compte_existe(ferme));
    sr::Session session(ferme, "j", {});
    EXPECT_TRUE(sr::identite_serveur(session).isEmpty());
    EXPECT_FALSE(sr::heure_serveur(session));
}

// Délai imposé court : le refus vient au bout du délai, pas de la réponse.
TEST(Appels, DelaiDepasse)
{
    std::mutex verrou;
    std::condition_variable fin;
    bool termine = false;
    // Declared after the mutex, the condition and the flag, so it is destroyed before them; its
    // handler uses all three by reference.
    tests::Bouchon bouchon;
    bouchon.http.Post("/connexion", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock v(verrou);
        // Holds the answer back for up to 5 seconds, well past the imposed delay, but lets go as
        // soon as the test sets termine, so the stub is not kept waiting.
        fin.wait_for(v, std::chrono::seconds(5), [&] { return termine; });
        res.set_content("{}", "application/json");
    });
    sr::_definir_delai_appels(300);
    const auto debut = std::chrono::steady_clock::now();
    const Refus r = refus_de([&] { sr::se_connecter(bouchon.adresse(), "a", "b"); });
    const auto duree = std::chrono::steady_clock::now() - debut;
    // The setting outlives the call, so it is reset before the checks and later tests do not
    // inherit the short delay.
    sr::_definir_delai_appels(0);
    {
        // The flag changes under the mutex; otherwise the handler could test it, miss the
        // notification and sleep until its own limit.
        std::lock_guard v(verrou);
        termine = true;
    }
    fin.notify_all();
    EXPECT_EQ(r.message, "Le serveur ne répond pas (délai dépassé).");
    EXPECT_FALSE(r.code);
    // The lower bound, a little under 300 ms to allow for timer precision, shows that the delay
    // was really waited for. The upper one shows that the 5-second answer was not.
    EXPECT_GE(duree, std::chrono::milliseconds(250));
    EXPECT_LT(duree, std::chrono::seconds(3));
}

TEST(Appels, ListesSansLeurClefSontInattendues)
{
    tests::Bouchon bouchon;
    bouchon.http.Get("/donnees/clients", [](const httplib::Request&, httplib::Response& res) {
        // Valid JSON with status 200 but no "items" key: it must be reported as an error, since an
        // empty list would look like a server without clients.
        res.set_content(R"({"ok": true})", "application/json");
    });
    bouchon.http.Get("/sante", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"ok": true, "heure": "2026-05-01 10:00:00", "base": "b-1", "version": "1.0", "x": 1})",
                        "application/json");
    });
    sr::Session session(bouchon.adresse(), "j", {});
    const Refus r = refus_de([&] { sr::lister_donnees(session, "clients"); });
    EXPECT_EQ(r.message, "Réponse inattendue du serveur (code 200).");
    EXPECT_EQ(r.code, 200);
    // Three fields are kept out of the answer; "ok" and the unknown "x" are left out, so the
    // server can add fields without changing the identity.
    EXPECT_EQ(sr::identite_serveur(session),
              (QJsonObject{{"heure", "2026-05-01 10:00:00"}, {"base", "b-1"}, {"version", "1.0"}}));
    EXPECT_EQ(sr::heure_serveur(session), QString("2026-05-01 10:00:00"));
}

TEST(Appels, JetonEnvoyeDansAuthorization)
{
    tests::Bouchon bouchon;
    std::string entete;
    bouchon.http.Get("/donnees/clients", [&](const httplib::Request& req, httplib::Response& res) {
        entete = req.get_header_value("Authorization");
        res.set_content(R"({"items": [{"uid": "u1"}]})", "application/json");
    });
    sr::Session session(bouchon.adresse(), "jeton-1", {});
    // The caller receives the array under "items", not the object around it.
    EXPECT_EQ(sr::lister_donnees(session, "clients"), (QJsonArray{QJsonObject{{"uid", "u1"}}}));
    EXPECT_EQ(entete, "Bearer jeton-1");
}

TEST(Appels, TesterAdresse)
{
    // Problems come back as false with a message to display, not as exceptions, unlike the login
    // calls.
    EXPECT_EQ(sr::tester_adresse("  "), std::make_pair(false, QString("Aucune adresse indiquée.")));
    EXPECT_EQ(sr::tester_adresse("ftp://x"), std::make_pair(false, QString("Adresse invalide : ftp://x")));

    tests::Bouchon bouchon;
    bool ok = true;
    bouchon.http.Get("/sante", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(ok ? R"({"ok": true})" : R"({"ok": false})", "application/json");
    });
    const QString saisie = bouchon.adresse().mid(7) + "/chemin";
    EXPECT_EQ(sr::tester_adresse(saisie),
              std::make_pair(true, "Le poste principal répond à l'adresse " + bouchon.adresse() + "."));
    ok = false;
    // An answer is not enough: with "ok" at false, the result is the same as for a principal that
    // cannot be reached.
    EXPECT_EQ(sr::tester_adresse(saisie), std::make_pair(false, sr::message_principal_injoignable(bouchon.adresse())));

    const QString ferme = QString("127.0.0.1:%1").arg(tests::port_ferme());
    EXPECT_EQ(sr::tester_adresse(ferme), std::make_pair(false, sr::message_principal_injoignable("http://" + ferme)));
}

// --- Client HTTP du fil ---

TEST(ClientHttp, UnClientParFilEtParametresDeRequete)
{
    sr::ClientHttp* ici = &sr::_session_http();
    EXPECT_EQ(&sr::_session_http(), ici);
    sr::ClientHttp* ailleurs = nullptr;
    // The thread is joined before the comparison. The pointer is compared but not dereferenced,
    // because that client may have ended with its thread.
    std::thread([&] { ailleurs = &sr::_session_http(); }).join();
    EXPECT_NE(ailleurs, ici);

    tests::Bouchon bouchon;
    bouchon.http.Get("/api/qr", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(QJsonDocument(QJsonObject{{"cle", QString::fromStdString(req.get_header_value("X-Cle-Tavu"))},
                                                  {"id", QString::fromStdString(req.get_param_value("id"))}})
                            .toJson()
                            .toStdString(),
                        "application/json");
    });
    // The value "a b&c" checks the encoding: sent raw, the ampersand would end the parameter and
    // the server would read "a b".
    const sr::ReponseHttp r = ici->envoyer("GET", bouchon.adresse() + "/api/qr", {{"X-Cle-Tavu", "k"}},
                                           sr::EntetesHttp{{"id", "a b&c"}}, 5);
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.json().object(), (QJsonObject{{"cle", "k"}, {"id", "a b&c"}}));
    EXPECT_THROW(sr::ReponseHttp({200, "pas du json"}).json(), commun::ErreurValeur);

    try {
        ici->envoyer("GET", "pas une adresse");
        ADD_FAILURE();
    } catch (const sr::ErreurTransport& e) {
        // The kind of error tells an unusable address apart from a network failure.
        EXPECT_EQ(e.genre(), sr::ErreurTransport::Genre::AdresseInvalide);
    }
}

// Certificat auto-signé : un client qui vérifie les certificats doit le refuser.
void ecrire_certificat(const std::string& cle_pem, const std::string& cert_pem)
{
    // Creates the key pair whose public half goes into the certificate and whose private half
    // signs it.
    EVP_PKEY* cle = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // Valid for 3600 seconds from now, so an expired date is not what gets it refused.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, cle);
    X509_NAME* nom = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(nom, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as issuer, together with signing by its own key, makes it self-signed. The
    // signature comes last because it covers the fields set above.
    X509_set_issuer_name(cert, nom);
    X509_sign(cert, cle, EVP_sha256());
    FILE* f = fopen(cle_pem.c_str(), "wb");
    // With no cipher the key is written unencrypted, so the test server can load it without a
    // passphrase.
    PEM_write_PrivateKey(f, cle, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(f);
    f = fopen(cert_pem.c_str(), "wb");
    PEM_write_X509(f, cert);
    fclose(f);
    // The certificate holds its own reference to the key, so both objects are released here.
    X509_free(cert);
    EVP_PKEY_free(cle);
}

TEST(ClientHttp, CertificatNonReconnuRefuse)
{
    const std::string dossier = tests::dossier_tmp().toStdString();
    ecrire_certificat(dossier + "/cle.pem", dossier + "/cert.pem");
    httplib::SSLServer https((dossier + "/cert.pem").c_str(), (dossier + "/cle.pem").c_str());
    // Atomic because the handler writes it on a server thread while the test reads it.
    std::atomic<bool> atteint{false};
    https.Get("/sante", [&](const httplib::Request&, httplib::Response& res) {
        atteint = true;
        res.set_content("{}", "application/json");
    });
    // Binding before the thread starts gives the port at once; the loop below then waits until the
    // server is accepting requests.
    const int port = https.bind_to_any_port("127.0.0.1");
    std::thread fil([&] { https.listen_after_bind(); });
    while (!https.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    try {
        sr::_session_http().envoyer("GET", QString("https://127.0.0.1:%1/sante").arg(port), {}, std::nullopt, 5);
        ADD_FAILURE() << "certificat accepté";
    } catch (const sr::ErreurTransport& e) {
        EXPECT_TRUE(e.message().contains("SSL")) << e.message().toStdString();
    }
    // The refusal happens during the handshake, so the request, with any token it might carry, did
    // not reach the handler.
    EXPECT_FALSE(atteint);

    // Témoin : sans vérification, le même serveur répond.
    httplib::Client temoin(QString("https://127.0.0.1:%1").arg(port).toStdString());
    // Turning off verification is limited to this control client. Its success shows that the
    // server works and that the certificate caused the refusal above.
    temoin.enable_server_certificate_verification(false);
    EXPECT_EQ(temoin.Get("/sante")->status, 200);
    EXPECT_TRUE(atteint);
    https.stop();
    // The thread must be joined before it is destroyed, or the program would terminate; stop() is
    // what makes the listening call return.
    fil.join();
}

}  // namespace

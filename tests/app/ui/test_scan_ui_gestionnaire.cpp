// Scan : le gestionnaire de la connexion au relais, face au relais de test.
#include "app/ui/scan_ui.h"

#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/scan.h"
#include "support/relais_factice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace scan = app::scan;
namespace ws = app::scan_ws;
using app::ui::scan_ui::GestionnaireScan;
using app::ui::scan_ui::ReglagesFilScan;

namespace {

// Given both to the fake relay and to the settings; the refusal test swaps the saved one to
// provoke an error.
const QString CLE = QStringLiteral("K-123");

// Runs a GestionnaireScan of its own against the fake relay. The clock and the waits between
// attempts are supplied by the fixture, so the tests can check delays of up to 30 s within
// milliseconds. State changes are gathered in etats, in the order they are signalled, and most
// tests clear that list before the step they examine.
class Gestionnaire : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        relais = std::make_unique<tests::RelaisFactice>(CLE);
        relais->ajouter_liaison(QStringLiteral("j1"));
        scan::definir_reglages(relais->adresse(), CLE);
        app::depot::definir_parametre(scan::P_JETON, QStringLiteral("j1"));
        ReglagesFilScan r;
        // The manager's time is whatever the test last stored, so it stands still until a test
        // moves it.
        r.horloge = [this] { return horloge.load(); };
        // Receives the wait the manager asks for, notes it and returns the one really to be
        // observed: a request for 30 s is recorded as 30 but lasts 0.02 s.
        r.attente = [this](double s) {
            // The hook can run on the manager's thread while the test reads the list, hence the
            // lock.
            const std::lock_guard v(verrou);
            attentes.append(s);
            return attente_reelle.load();
        };
        r.ecoute = 0.05;
        app::ui::scan_ui::_definir_reglages_fil_de_test(r);
        g = std::make_unique<GestionnaireScan>();
        // Records "code message", or the code alone when the message is empty. It also checks that
        // the etat field already holds the new code when the signal arrives.
        QObject::connect(g.get(), &GestionnaireScan::etat_change, [this](const QString& code, const QString& m) {
            etats << code + (m.isEmpty() ? QString() : " " + m);
            EXPECT_EQ(g->etat, code);
        });
    }
    void TearDown() override
    {
        // The manager goes first, since its hooks use the clock, the lock and the list of this
        // fixture. The hooks are then withdrawn so that they do not outlive it.
        g.reset();
        relais.reset();
        app::ui::scan_ui::_definir_reglages_fil_de_test(std::nullopt);
        BaseClientPrete::TearDown();
    }
    bool attendre(const std::function<bool()>& condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }
    // The state alone is not enough: the two opening messages may reach the relay a little later,
    // and the tests count from them.
    bool connecte() { return attendre([&] { return g->etat == "connecte" && relais->messages().size() >= 2; }); }
    // Returns a copy taken under the lock, so the caller can go through it while new waits are
    // being added.
    QList<double> attentes_vues()
    {
        const std::lock_guard v(verrou);
        return attentes;
    }
    std::unique_ptr<tests::RelaisFactice> relais;
    std::unique_ptr<GestionnaireScan> g;
    QStringList etats;
    std::atomic<double> horloge{0.0};
    // Real duration of a wait, in seconds. A test raises it to 20 to catch the manager in the
    // middle of one.
    std::atomic<double> attente_reelle{0.02};
    std::mutex verrou;
    QList<double> attentes;
};

}  // namespace

TEST_F(Gestionnaire, HorsServiceRienNeDemarre)
{
    // One row spoils one setting. The loop first puts the three back to working values, so that
    // the refusal can only come from that row.
    const QList<std::pair<QString, QString>> cas = {
        {scan::P_ACTIF, "0"}, {scan::P_CLE, ""}, {scan::P_JETON, ""}};
    for (const auto& [cle, valeur] : cas) {
        app::depot::definir_parametre(scan::P_ACTIF, "1");
        app::depot::definir_parametre(scan::P_CLE, CLE);
        app::depot::definir_parametre(scan::P_JETON, "j1");
        app::depot::definir_parametre(cle, valeur);
        etats.clear();
        g->demarrer();
        EXPECT_EQ(etats, QStringList{"arrete"}) << cle.toStdString();
        EXPECT_FALSE(g->_fil_actif());
    }
    // Leaves time for a connection started by mistake to reach the relay.
    QTest::qWait(100);
    EXPECT_TRUE(relais->ouvertures().isEmpty());
}

TEST_F(Gestionnaire, ConnexionPuisClientsEtAttente)
{
    g->demarrer();
    // The second call must change nothing: one opening and one "connexion" state are expected
    // below.
    g->demarrer();
    ASSERT_TRUE(connecte());
    EXPECT_EQ(etats, QStringList({"connexion Connexion au relais…", "connecte"}));
    // With no client and no wait pending, the opening messages are an empty list and
    // "fin_attente".
    EXPECT_EQ(relais->messages(), QStringList({"{\"type\": \"clients\", \"liste\": []}", "{\"type\": \"fin_attente\"}"}));
    EXPECT_EQ(relais->ouvertures().size(), 1);
    // The key travels in a header of the opening request, expected as its eighth line. value()
    // gives an empty text if the request is shorter, so the check fails without crashing.
    EXPECT_EQ(relais->ouvertures()[0].lignes.value(7), "X-Cle-Tavu: " + CLE);
}

TEST_F(Gestionnaire, RefusDefinitifsEtRefusPassager)
{
    struct Cas {
        std::function<void()> preparer;
        QString texte;
    };
    // A status 400 forced by the relay must give the same text as an unknown token.
    const QList<Cas> cas = {
        {[] { app::depot::definir_parametre(scan::P_CLE, "autre"); }, "erreur Clé TavuGestion refusée par le relais."},
        {[] { app::depot::definir_parametre(scan::P_JETON, "perdu"); },
         "erreur Liaison inconnue du relais : refaites un QR code."},
        {[this] { relais->imposer_statut_ws(400); }, "erreur Liaison inconnue du relais : refaites un QR code."},
    };
    int ouvertures = 0;
    for (const Cas& c : cas) {
        c.preparer();
        etats.clear();
        g->demarrer();
        // A final refusal ends the thread by itself: one more opening, no wait recorded and no
        // second attempt during the pause.
        ASSERT_TRUE(attendre([&] { return !g->_fil_actif(); })) << c.texte.toStdString();
        QTest::qWait(100);
        EXPECT_EQ(etats, QStringList({"connexion Connexion au relais…", c.texte}));
        EXPECT_EQ(relais->ouvertures().size(), ++ouvertures);
        EXPECT_TRUE(attentes_vues().isEmpty());
        // Puts the good settings back and lifts the forced status, so the next case starts from a
        // working connection.
        app::depot::definir_parametre(scan::P_CLE, CLE);
        app::depot::definir_parametre(scan::P_JETON, "j1");
        relais->imposer_statut_ws(0);
    }
    // A 503 is treated as passing: the manager tries again without a new call to demarrer().
    relais->imposer_statut_ws(503);
    etats.clear();
    g->demarrer();
    ASSERT_TRUE(attendre([&] { return relais->ouvertures().size() >= ouvertures + 2; }));
    ASSERT_TRUE(attendre([&] { return etats.size() >= 3; }));
    // Attempts go on while the test looks, so the comparison stops at the first three states.
    EXPECT_EQ(etats.mid(0, 3), QStringList({"connexion Connexion au relais…",
                                            "erreur Pas de connexion au relais (nouvel essai automatique).",
                                            "connexion Connexion au relais…"}));
}

TEST_F(Gestionnaire, AttentesEntreEssaisEtPing)
{
    relais->imposer_statut_ws(503);
    g->demarrer();
    ASSERT_TRUE(attendre([&] { return attentes_vues().size() >= 6; }));
    // The wait doubles from 2 s and is capped at 30: after 16 would come 32, which becomes 30 and
    // stays there.
    EXPECT_EQ(attentes_vues().mid(0, 6), QList<double>({2, 4, 8, 16, 30, 30}));

    relais->imposer_statut_ws(0);
    ASSERT_TRUE(connecte());
    // Une connexion ouverte remet l'attente à 2 s après la coupure suivante.
    const qsizetype avant = attentes_vues().size();
    etats.clear();
    relais->couper();
    ASSERT_TRUE(attendre([&] { return attentes_vues().size() > avant; }));
    EXPECT_EQ(attentes_vues().value(avant), 2.0);
    // etats was cleared before the cut, so "connecte" in it can only come from the new connection.
    ASSERT_TRUE(attendre([&] { return etats.contains("connecte") && relais->connecte(); }));
    QTest::qWait(100);

    // Ping : plus de 25 s après la connexion (25 tout juste ne suffit pas).
    auto pings = [&] { return relais->messages().count(ws::PING); };
    // The connection was made at clock 0. At 25.0 exactly 25 s have gone by, which is not enough;
    // 25.1 is.
    horloge = 25.0;
    QTest::qWait(300);
    EXPECT_EQ(pings(), 0);
    horloge = 25.1;
    ASSERT_TRUE(attendre([&] { return pings() == 1; }));
    g->fin_attente();
    // Counted from the ping at 25.1: at 50.0 the gap is 24.9 s, so nothing is sent; at 50.2 it is
    // 25.1 s and the second ping leaves.
    horloge = 50.0;
    QTest::qWait(300);
    EXPECT_EQ(pings(), 1);
    horloge = 50.2;
    ASSERT_TRUE(attendre([&] { return pings() == 2; }));
}

TEST_F(Gestionnaire, MessagesDuRelaisEnSignaux)
{
    QList<std::pair<QString, ws::Message>> recus;
    QList<int> telephones;
    QObject::connect(g.get(), &GestionnaireScan::telephones_change, [&](int n) {
        telephones << n;
        EXPECT_EQ(g->telephones, n);
    });
    // The four signals share one signature, so one loop connects them. The name stored with the
    // message shows which signal carried it and in what order.
    for (auto [signal, nom] : {std::pair{&GestionnaireScan::scan_recu, "recu"}, {&GestionnaireScan::scan_lu, "lu"},
                               {&GestionnaireScan::scan_precise, "precise"}, {&GestionnaireScan::scan_erreur, "erreur"}})
        QObject::connect(g.get(), signal, [&recus, nom](const ws::Message& m) { recus.append({nom, m}); });
    g->demarrer();
    ASSERT_TRUE(connecte());
    relais->pousser(R"({"type": "telephones", "nombre": 2})");
    // Without "nombre" the count is taken as 0, hence the 2 followed by 0 below.
    relais->pousser(R"({"type": "telephones"})");
    relais->pousser(R"({"type": "scan_recu", "id": "s1", "image": "", "en_plus": [1]})");
    // Text that is not JSON, an unknown type and a missing type are passed over: no signal, and
    // the connection stays open.
    relais->pousser("pas du json");
    relais->pousser(R"({"type": "inconnu"})");
    relais->pousser(R"({"id": "sans type"})");
    relais->pousser(R"({"type": "scan_lu", "id": "s1", "champs": {"b": 1, "a": 2}})");
    relais->pousser(R"({"type": "scan_precise", "id": "s1"})");
    relais->pousser(R"({"type": "scan_erreur", "id": "s1"})");
    // Goes out through the same signal as "scan_erreur", which is why "erreur" is expected twice.
    relais->pousser(R"({"type": "scan_precise_erreur", "id": "s1", "message": "flou"})");
    ASSERT_TRUE(attendre([&] { return recus.size() == 5; }));
    EXPECT_EQ(telephones, QList<int>({2, 0}));
    EXPECT_EQ(g->telephones, 0);
    QStringList noms;
    for (const auto& [nom, m] : recus)
        noms << nom;
    EXPECT_EQ(noms, QStringList({"recu", "lu", "precise", "erreur", "erreur"}));
    // Unknown keys are kept and the order of arrival is respected: "b" stays before "a" in the
    // nested object too.
    EXPECT_EQ(recus[0].second.cles(), QStringList({"type", "id", "image", "en_plus"}));
    EXPECT_EQ(ws::objet(recus[1].second.valeur("champs")).cles(), QStringList({"b", "a"}));
    EXPECT_EQ(recus[4].second.valeur("message").toString(), "flou");
    EXPECT_EQ(relais->ouvertures().size(), 1);
    EXPECT_EQ(g->etat, "connecte");

    // Un JSON qui n'est pas un objet, ou un nombre illisible : nouvelle connexion.
    etats.clear();
    // Unlike plain text, this is valid JSON of the wrong shape: the manager reports ErreurFormat
    // and opens a second connection.
    relais->pousser("[1, 2]");
    ASSERT_TRUE(attendre([&] { return relais->ouvertures().size() == 2 && etats.size() >= 3; }));
    EXPECT_EQ(etats.mid(0, 2), QStringList({"erreur Scan : ErreurFormat", "connexion Connexion au relais…"}));
    ASSERT_TRUE(attendre([&] { return g->etat == "connecte"; }));
    etats.clear();
    // A missing count is accepted as 0, but one that cannot be read as a number is an error.
    relais->pousser(R"({"type": "telephones", "nombre": "beaucoup"})");
    ASSERT_TRUE(attendre([&] { return !etats.isEmpty(); }));
    EXPECT_EQ(etats.value(0), "erreur Scan : ErreurNombre");
}

TEST_F(Gestionnaire, AttenteAnnonceeEtRenvoyeeALaConnexion)
{
    const qint64 id = app::depot::creer_client({{"nom", QStringLiteral("Dupont é")}});
    const QString uid = app::depot::obtenir_client(id)->valeur("uid").toString();
    // Hors connexion : rien ne part, l'attente suit la prochaine connexion.
    g->attendre("effet", id);
    EXPECT_EQ(g->client_attendu(), std::optional<qint64>(id));
    g->demarrer();
    ASSERT_TRUE(connecte());
    QStringList messages = relais->messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(R"({"type": "clients", "liste": [{"id": ")" + uid + R"(", "nom": "Dupont \u00e9"}]})"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith(R"({"type": "attente", "document": "effet", "client": "Dupont \u00e9", "client_id": ")"
                                       + uid + "\", \"reference\": \"" + QString::number(id)
                                       + R"(", "indices": {"noms": ["Dupont \u00e9"], "banques": []}})"))
        << messages[1].toStdString();

    // An unknown client does not cancel the wait: it is announced with null in the three client
    // fields.
    g->attendre("cheque", 999);
    EXPECT_EQ(g->client_attendu(), std::nullopt);
    g->fin_attente();
    ASSERT_TRUE(relais->attendre([&] { return relais->messages().size() == 4; }));
    messages = relais->messages();
    EXPECT_TRUE(messages[2].startsWith(
        R"({"type": "attente", "document": "cheque", "client": null, "client_id": null, "reference": null, "indices": )"));
    EXPECT_EQ(messages[3], R"({"type": "fin_attente"})");
    EXPECT_EQ(g->client_attendu(), std::nullopt);

    // Une connexion perdue : ce qui restait à envoyer ne part pas sur la suivante.
    relais->couper();
    ASSERT_TRUE(relais->attendre([&] { return !relais->connecte(); }));
    // Handed over just after the relay sees the cut, when the manager may not have noticed yet. It
    // must be lost, not sent on the next connection.
    g->_envoyer({{"type", "perdu"}});
    ASSERT_TRUE(attendre([&] { return relais->ouvertures().size() == 2 && relais->messages().size() == 6; }));
    QTest::qWait(200);
    // The new connection brings messages 5 and 6, the client list again and "fin_attente", and
    // nothing else.
    EXPECT_EQ(relais->messages().mid(4), QStringList({relais->messages()[0], R"({"type": "fin_attente"})"}));
    // Hors connexion, _envoyer ne garde rien.
    g->arreter();
    g->_envoyer({{"type", "jamais"}});
    QTest::qWait(100);
    EXPECT_FALSE(relais->messages().join(" ").contains("jamais"));
}

TEST_F(Gestionnaire, ArretImmediatEtRapportsTardifsIgnores)
{
    g->demarrer();
    ASSERT_TRUE(connecte());
    relais->pousser(R"({"type": "telephones", "nombre": 3})");
    ASSERT_TRUE(attendre([&] { return g->telephones == 3; }));
    int scans = 0;
    QObject::connect(g.get(), &GestionnaireScan::scan_recu, [&] { ++scans; });
    // Pushed just before the stop, so that its report may still be on the way when arreter() is
    // called.
    relais->pousser(R"({"type": "scan_recu", "id": "tard"})");
    ASSERT_TRUE(relais->attendre([&] { return relais->connecte(); }));
    QTest::qWait(0);
    etats.clear();
    g->arreter();
    EXPECT_EQ(g->etat, "arrete");
    EXPECT_EQ(g->telephones, 0);
    // Leaves time for late reports: none may change the state again or raise a scan signal after
    // "arrete".
    QTest::qWait(400);
    EXPECT_EQ(etats, QStringList{"arrete"});
    EXPECT_EQ(scans, 0);

    // Pendant l'attente entre deux essais, l'arrêt finit le fil aussitôt.
    attente_reelle = 20.0;
    relais->imposer_statut_ws(503);
    g->demarrer();
    // The first connection succeeded, so no wait has been recorded until now; the first one shows
    // that the manager is between two attempts.
    ASSERT_TRUE(attendre([&] { return !attentes_vues().isEmpty(); }));
    const qsizetype ouvertures = relais->ouvertures().size();
    QElapsedTimer chrono;
    chrono.start();
    g->arreter(true);
    EXPECT_LT(chrono.elapsed(), 1000);
    QTest::qWait(200);
    EXPECT_EQ(relais->ouvertures().size(), ouvertures);
}

TEST_F(Gestionnaire, UniqueEtArreteALaSortie)
{
    auto* unique = app::ui::scan_ui::gestionnaire();
    EXPECT_EQ(unique, app::ui::scan_ui::gestionnaire());
    unique->demarrer();
    ASSERT_TRUE(attendre([&] { return unique->etat == "connecte"; }));
    QElapsedTimer chrono;
    chrono.start();
    // aboutToQuit is a private signal and cannot be emitted from here, so it is invoked through
    // its meta-method, without ending the application. The direct call returns once directly
    // connected slots have run, so the time measured includes the stop.
    QMetaMethod::fromSignal(&QCoreApplication::aboutToQuit).invoke(QCoreApplication::instance(), Qt::DirectConnection);
    EXPECT_LT(chrono.elapsed(), 1500);
    EXPECT_EQ(unique->etat, "arrete");
    EXPECT_FALSE(unique->_fil_actif());
}

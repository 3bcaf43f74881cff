// Connexions du serveur des postes face à des postes lents, muets ou trop
// bavards : la taille et le délai d'une requête sont bornés, personne n'en bloque d'autres.
#include "serveur_reseau_test.h"

#include <QElapsedTimer>

#include <atomic>
#include <fstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Fourni par la bibliothèque d'AddressSanitizer (GCC n'en livre pas l'en-tête).
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {

namespace sr = serveur_reseau;
using tests::Reponse;

// Mémoire résidente du processus, en octets. Sous AddressSanitizer, la
// quarantaine des blocs libérés est vidée d'abord : seul compte ce qui est gardé.
qint64 memoire_residente()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0, residentes = 0;
    // The first two fields of statm are the total and resident sizes, both counted in pages, hence
    // the multiplication by the page size. If the file cannot be read the result is 0.
    statm >> pages >> residentes;
    return residentes * ::sysconf(_SC_PAGESIZE);
}

class Connexions : public tests::ServeurLocal {
protected:
    void TearDown() override
    {
        // The delay is set through a free function, not on the server object, so the 300 ms chosen
        // by one test is replaced here before the next test starts.
        sr::_definir_delai_requete(0);
        ServeurLocal::TearDown();
    }
    int port() const { return serveur->port(); }
    // Durée d'un « /sante », en millisecondes.
    qint64 duree_sante() const
    {
        QElapsedTimer minuteur;
        minuteur.start();
        // EXPECT is required here: ASSERT expands to a bare return, which does not compile in a
        // function that returns a value.
        EXPECT_EQ(get("/sante").statut, 200);
        return minuteur.elapsed();
    }
};

TEST_F(Connexions, RequeteTropGrosseRefuseeQuelQueSoitLeTransfert)
{
    // 64 * 1024 is 65536, or 10000 in hexadecimal, the chunk size announced in the first case
    // below. Changing one without the other breaks the chunked framing.
    const std::string morceau(64 * 1024, 'x');
    // Ends without the blank line that closes the headers. The first case adds it after
    // Transfer-Encoding; the second leaves its last header open and keeps lengthening it.
    const std::string debut = "POST /connexion HTTP/1.1\r\nHost: local\r\nContent-Type: application/json\r\n";
    const struct {
        const char* cas;
        std::string en_tetes;
        std::string motif;  // répété jusqu'à 20 Mio
    } cas[] = {
        {"corps en morceaux", debut + "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + morceau + "\r\n"},
        {"en-tête sans fin", debut + "X-Bourrage: ", morceau},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // Taken again for each case, so growth caused by the previous one is not charged to this
        // one.
        const qint64 avant = memoire_residente();
        const int prise = tests::connexion_brute(port());
        ASSERT_GE(prise, 0);
        bool tout_envoye = tests::envoyer_brut(prise, c.en_tetes);
        // Stops at the first failed send, since the server may refuse and close before the 20 MiB
        // have gone out. With blocks of about 64 KiB, a full run is 320 sends.
        for (int envoye = 0; tout_envoye && envoye < 20 * 1024 * 1024; envoye += int(c.motif.size()))
            tout_envoye = tests::envoyer_brut(prise, c.motif);
        // Read even when sending failed, because the refusal may already be waiting on the socket.
        const Reponse r = tests::lire_reponse_brute(tests::lire_brut(prise));
        ::close(prise);
        EXPECT_EQ(r.statut, 413);
        EXPECT_EQ(r.erreur(), "Requête trop volumineuse.");
        EXPECT_LT(memoire_residente() - avant, 64 * 1024 * 1024);
        EXPECT_EQ(get("/sante").statut, 200);
    }
}

TEST_F(Connexions, UnPosteLentNeRetardePasLesAutres)
{
    const int lente = tests::connexion_brute(port());
    ASSERT_GE(lente, 0);
    std::atomic<bool> fin{false};
    std::thread goutte_a_goutte([&] {
        const std::string requete = "POST /connexion HTTP/1.1\r\nHost: local\r\n";
        // The text is 39 bytes long, so a full run takes about 9.75 s. The four measures below,
        // each expected under one second, finish while this request is still arriving.
        for (size_t i = 0; i < requete.size() && !fin; ++i) {
            tests::envoyer_brut(lente, requete.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(duree_sante(), 1000);
    // Without this flag, join would wait for the remaining bytes. Joining before the close also
    // keeps the thread from writing to a closed descriptor.
    fin = true;
    goutte_a_goutte.join();
    ::close(lente);
}

TEST_F(Connexions, CinquanteConnexionsMuettesNEmpechentPasDeSeConnecter)
{
    creer_admin();
    std::vector<int> muettes;
    // These sockets send nothing and stay open until both measures are done.
    for (int i = 0; i < 50; ++i) {
        muettes.push_back(tests::connexion_brute(port()));
        ASSERT_GE(muettes.back(), 0);
    }
    QElapsedTimer minuteur;
    minuteur.start();
    EXPECT_FALSE(connecter("admin", "motdepasse1").isEmpty());
    EXPECT_LT(minuteur.elapsed(), 3000);
    EXPECT_LT(duree_sante(), 1000);
    for (int prise : muettes)
        ::close(prise);
}

TEST_F(Connexions, RequeteInacheveeOuMuetteFermeeAuDelai)
{
    sr::_definir_delai_requete(300);
    const struct {
        const char* cas;
        std::string envoye;
        int statut;  // 0 : fermée sans réponse
    } cas[] = {
        {"muette", "", 0},
        {"en-têtes inachevés", "POST /connexion HTTP/1.1\r\nHost: local\r\n", 0},
        {"corps inachevé",
         "POST /connexion HTTP/1.1\r\nHost: local\r\nContent-Type: application/json\r\nContent-Length: 50\r\n\r\n{",
         408},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        const int prise = tests::connexion_brute(port());
        ASSERT_GE(prise, 0);
        tests::envoyer_brut(prise, c.envoye);
        QElapsedTimer minuteur;
        minuteur.start();
        // The 3000 given to the read exceeds the 2000 ms accepted just after, so a connection left
        // open by the server does not pass for one closed in time.
        const std::string recu = tests::lire_brut(prise, 3000);
        EXPECT_LT(minuteur.elapsed(), 2000);
        ::close(prise);
        const Reponse r = tests::lire_reponse_brute(recu);
        if (c.statut == 0) {
            // Before the headers are complete, a plain close and a 408 are both accepted. The case
            // with complete headers but one body byte out of 50 must receive the 408 and its
            // message.
            EXPECT_TRUE(r.statut == 0 || r.statut == 408) << recu;
        } else {
            EXPECT_EQ(r.statut, c.statut) << recu;
            EXPECT_EQ(r.erreur(), "Requête trop lente : délai dépassé.");
        }
    }
    EXPECT_EQ(get("/sante").statut, 200);
}

TEST_F(Connexions, ConnexionsSimultaneesToutesServies)
{
    creer_admin();
    constexpr int NOMBRE = 60;
    std::atomic<int> reussies{0};
    std::vector<std::thread> postes;
    for (int i = 0; i < NOMBRE; ++i)
        postes.emplace_back([&] {
            const Reponse r = tests::lire_reponse_brute(tests::poster_brut(
                port(), "/connexion", R"({"nom_utilisateur":"admin","mot_de_passe":"motdepasse1"})"));
            // The comparison adds 1 or 0. The counter is atomic because 60 threads update it.
            reussies += r.statut == 200;
        });
    for (std::thread& poste : postes)
        poste.join();
    EXPECT_EQ(reussies.load(), NOMBRE);
}

TEST_F(Connexions, AucunEnTeteDOrigineCroisee)
{
    // One preflight and one ordinary GET, both with an Origin header, cover the two moments when a
    // browser looks for cross-origin permissions.
    for (const std::string& requete :
         {std::string("OPTIONS /connexion HTTP/1.1\r\nHost: local\r\nOrigin: http://page.lan\r\n"
                      "Access-Control-Request-Method: POST\r\n\r\n"),
          std::string("GET /sante HTTP/1.1\r\nHost: local\r\nOrigin: http://page.lan\r\n\r\n")}) {
        const int prise = tests::connexion_brute(port());
        ASSERT_GE(prise, 0);
        tests::envoyer_brut(prise, requete);
        const std::string recu = tests::lire_brut(prise);
        ::close(prise);
        // A status of 0 means no reply was received; without this check, an empty answer would
        // satisfy the next line.
        EXPECT_NE(tests::lire_reponse_brute(recu).statut, 0);
        EXPECT_EQ(QString::fromStdString(recu).indexOf("Access-Control-", 0, Qt::CaseInsensitive), -1) << recu;
    }
}

}  // namespace

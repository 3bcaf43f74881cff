// Serveur des postes sur la boucle locale, base client neuve, et petits outils.
#pragma once

#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "support/donnees_test.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace tests {

namespace sr = serveur_reseau;

// Une réponse brute du serveur : statut et corps JSON (objet vide s'il n'en est pas un).
struct Reponse {
    int statut = 0;
    QJsonObject json;
    QString erreur() const { return json.value(QStringLiteral("erreur")).toString(); }
};

class ServeurLocal : public TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        serveur = sr::_demarrer(QStringLiteral("127.0.0.1"), 0);
        adresse = QStringLiteral("http://127.0.0.1:%1").arg(serveur->port());
    }
    void TearDown() override
    {
        sr::_definir_horloge({});
        serveur->arreter();
        app::base_donnees::fermer();
    }

    // Requête brute : le corps part tel quel, le jeton en « Bearer ».
    Reponse brut(const QString& methode, const QString& chemin, const QByteArray& corps = {},
                 const QString& jeton = {}) const
    {
        sr::EntetesHttp entetes;
        if (!jeton.isEmpty())
            entetes.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + jeton});
        const sr::ReponseHttp r = sr::_session_http().envoyer(methode, adresse + chemin, entetes, std::nullopt,
                                                              sr::TIMEOUT_SECONDES, corps);
        return {r.statut, QJsonDocument::fromJson(r.corps).object()};
    }
    Reponse get(const QString& chemin, const QString& jeton = {}) const
    {
        return brut(QStringLiteral("GET"), chemin, {}, jeton);
    }
    Reponse post(const QString& chemin, const QJsonObject& corps, const QString& jeton = {}) const
    {
        return brut(QStringLiteral("POST"), chemin, QJsonDocument(corps).toJson(QJsonDocument::Compact), jeton);
    }

    // Premier compte « admin » (mot de passe « motdepasse1 », numéro 0612345678).
    QString creer_admin()
    {
        const Reponse r = post("/premier-compte", {{"nom_utilisateur", "admin"},
                                                   {"mot_de_passe", "motdepasse1"},
                                                   {"numero_secours", "06 12 34 56 78"},
                                                   {"poste_nom", "PC-1"}});
        EXPECT_EQ(r.statut, 200) << r.erreur().toStdString();
        return r.json.value("jeton").toString();
    }
    QString connecter(const QString& nom, const QString& mot_de_passe)
    {
        const Reponse r = post("/connexion", {{"nom_utilisateur", nom}, {"mot_de_passe", mot_de_passe}});
        EXPECT_EQ(r.statut, 200) << r.erreur().toStdString();
        return r.json.value("jeton").toString();
    }
    // Compte créé par l'administrateur puis mot de passe définitif choisi ; rend son jeton.
    QString creer_employe(const QString& jeton_admin, const QString& nom, const QString& role,
                          const QStringList& acces)
    {
        const Reponse r = post("/comptes", {{"nom_utilisateur", nom}, {"mot_de_passe", "provisoire1"},
                                            {"role", role}, {"acces_modules", QJsonArray::fromStringList(acces)}},
                               jeton_admin);
        EXPECT_EQ(r.statut, 200) << r.erreur().toStdString();
        const QString jeton = connecter(nom, "provisoire1");
        EXPECT_EQ(post("/changer-mot-de-passe", {{"ancien", "provisoire1"}, {"nouveau", "definitif1"}}, jeton).statut,
                  200);
        return jeton;
    }

    std::shared_ptr<sr::Serveur> serveur;
    QString adresse;
};

// Petit serveur HTTP de test sur la boucle locale, aux réponses choisies.
class Bouchon {
public:
    Bouchon()
    {
        http.set_keep_alive_max_count(1);
        port_ = http.bind_to_any_port("127.0.0.1");
        fil_ = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Bouchon()
    {
        http.stop();
        fil_.join();
    }
    QString adresse() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    httplib::Server http;

private:
    int port_ = 0;
    std::thread fil_;
};

// Connexion TCP brute au serveur de la boucle locale, depuis l'adresse source
// choisie (toute la plage 127.0.0.0/8 est locale) ; -1 en cas d'échec.
inline int connexion_brute(int port, const char* source = "127.0.0.1")
{
    const int prise = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in locale{};
    locale.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &locale.sin_addr);
    sockaddr_in distante{};
    distante.sin_family = AF_INET;
    distante.sin_port = htons(uint16_t(port));
    distante.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(prise, reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0
        || ::connect(prise, reinterpret_cast<sockaddr*>(&distante), sizeof distante) != 0) {
        ::close(prise);
        return -1;
    }
    return prise;
}

// Faux dès que le serveur n'accepte plus d'octets.
inline bool envoyer_brut(int prise, const std::string& octets)
{
    size_t envoye = 0;
    while (envoye < octets.size()) {
        const ssize_t n = ::send(prise, octets.data() + envoye, octets.size() - envoye, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        envoye += size_t(n);
    }
    return true;
}

// Tout ce que le serveur renvoie jusqu'à la fermeture, ou jusqu'au délai.
inline std::string lire_brut(int prise, int delai_ms = 10000)
{
    timeval tv{delai_ms / 1000, (delai_ms % 1000) * 1000};
    ::setsockopt(prise, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string recu;
    char tampon[4096];
    for (;;) {
        const ssize_t n = ::recv(prise, tampon, sizeof tampon, 0);
        if (n <= 0)
            break;
        recu.append(tampon, size_t(n));
    }
    return recu;
}

// Statut et corps JSON d'une réponse brute ; statut 0 quand rien n'est venu.
inline Reponse lire_reponse_brute(const std::string& texte)
{
    Reponse r;
    if (texte.rfind("HTTP/1.1 ", 0) == 0)
        r.statut = std::atoi(texte.c_str() + 9);
    const size_t corps = texte.find("\r\n\r\n");
    if (corps != std::string::npos)
        r.json = QJsonDocument::fromJson(QByteArray::fromStdString(texte.substr(corps + 4))).object();
    return r;
}

// Requête POST JSON brute envoyée depuis `source`, réponse lue jusqu'à la fermeture.
inline std::string poster_brut(int port, const std::string& chemin, const std::string& corps,
                               const char* source = "127.0.0.1",
                               const std::string& type = "application/json")
{
    const int prise = connexion_brute(port, source);
    if (prise < 0)
        return {};
    envoyer_brut(prise, "POST " + chemin + " HTTP/1.1\r\nHost: local\r\nContent-Type: " + type
                            + "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps);
    std::string reponse = lire_brut(prise);
    ::close(prise);
    return reponse;
}

// Un port de la boucle locale où personne n'écoute.
inline int port_ferme()
{
    const int prise = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(prise, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t taille = sizeof a;
    ::getsockname(prise, reinterpret_cast<sockaddr*>(&a), &taille);
    ::close(prise);
    return ntohs(a.sin_port);
}

}  // namespace tests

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

#include <memory>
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

// Faux site du fabricant pour les tests de mise à jour : un serveur HTTP (ou
// HTTPS sur « localhost » avec une autorité de test) sur un port libre de la
// boucle locale, aux routes posées par chaque test, qui compte ses requêtes.
#pragma once

#include "ac_test.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tests {

class SiteFactice {
public:
    using Route = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Sans certificats : HTTP sur `hote` (127.0.0.1 par défaut).
    explicit SiteFactice(const QString& hote = QStringLiteral("127.0.0.1"));
    // HTTPS sur « localhost » avec ces certificats.
    explicit SiteFactice(const CertificatsTest& certificats);
    ~SiteFactice();
    SiteFactice(const SiteFactice&) = delete;
    SiteFactice& operator=(const SiteFactice&) = delete;

    // Pose (ou remplace) la réponse d'un chemin ; les autres répondent 404.
    void route(const QString& chemin, Route reponse);
    // « http://127.0.0.1:port » ou « https://localhost:port ».
    QString adresse() const;
    int port() const { return port_; }
    int requetes() const { return requetes_.load(); }

private:
    void demarrer(const QString& hote);

    std::unique_ptr<httplib::Server> serveur_;
    QString schema_;
    QString hote_;
    int port_ = 0;
    std::atomic<int> requetes_{0};
    std::mutex verrou_;
    std::map<std::string, Route> routes_;
    std::thread fil_;
};

}  // namespace tests

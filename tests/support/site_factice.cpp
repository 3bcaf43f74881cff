/*
 * Runs an httplib server on its own thread and answers GET requests from a table of handlers keyed
 * by path, which a test can change while the server is running. Both constructors choose the
 * server and the scheme, then call demarrer, which installs the handlers, binds a port and starts
 * the thread; the destructor stops the server and joins that thread. The table is shared with the
 * server's threads, hence verrou_ around each access.
 */
#include "site_factice.h"

#include <httplib.h>

#include <stdexcept>

namespace tests {

SiteFactice::SiteFactice(const QString& hote) : serveur_(std::make_unique<httplib::Server>()), schema_("http")
{
    demarrer(hote);
}

SiteFactice::SiteFactice(const CertificatsTest& certificats)
    : serveur_(std::make_unique<httplib::SSLServer>(certificats.certificat.toStdString().c_str(),
                                                    certificats.cle.toStdString().c_str())),
      schema_("https")
{
    if (!serveur_->is_valid())
        throw std::runtime_error("serveur HTTPS de test invalide");
    demarrer(QStringLiteral("localhost"));
}

void SiteFactice::demarrer(const QString& hote)
{
    hote_ = hote;
    serveur_->set_keep_alive_max_count(1);
    serveur_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        // Counted before routing, so a request that ends in 404 counts too; Unhandled lets the
        // normal routing continue.
        ++requetes_;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    serveur_->Get(".*", [this](const httplib::Request& requete, httplib::Response& reponse) {
        Route route;
        {
            // The handler is copied under the lock and run after its release, so it may call
            // route() itself without deadlock.
            const std::lock_guard verrou(verrou_);
            const auto trouvee = routes_.find(requete.path);
            if (trouvee != routes_.end())
                route = trouvee->second;
        }
        if (route)
            route(requete, reponse);
        else
            reponse.status = 404;
    });
    port_ = serveur_->bind_to_any_port(hote == QLatin1String("localhost") ? "127.0.0.1" : hote.toStdString());
    if (port_ <= 0)
        throw std::runtime_error("port de test introuvable");
    fil_ = std::thread([this] { serveur_->listen_after_bind(); });
    // Waiting here means the destructor's stop() finds a server that is already running, and fil_
    // can be joined.
    while (!serveur_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SiteFactice::~SiteFactice()
{
    serveur_->stop();
    if (fil_.joinable())
        fil_.join();
}

void SiteFactice::route(const QString& chemin, Route reponse)
{
    const std::lock_guard verrou(verrou_);
    routes_[chemin.toStdString()] = std::move(reponse);
}

QString SiteFactice::adresse() const
{
    return schema_ + QStringLiteral("://") + hote_ + QLatin1Char(':') + QString::number(port_);
}

}  // namespace tests

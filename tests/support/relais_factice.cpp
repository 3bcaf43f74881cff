#include "relais_factice.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace tests {

namespace {

QByteArray json(const QJsonObject& objet)
{
    return QJsonDocument(objet).toJson(QJsonDocument::Compact);
}

QJsonArray qr_de(const QString& jeton)
{
    QJsonArray lignes;
    for (int i = 0; i < 21; ++i) {
        QString ligne;
        for (int j = 0; j < 21; ++j)
            ligne += ((i * 7 + j * 3 + jeton.size()) % 2) ? u'1' : u'0';
        lignes.append(ligne);
    }
    return lignes;
}

}  // namespace

RelaisFactice::RelaisFactice(const QString& cle_attendue)
    : cle_(cle_attendue), serveur_(std::make_unique<httplib::Server>()), schema_("http")
{
    demarrer(QStringLiteral("127.0.0.1"));
}

RelaisFactice::RelaisFactice(const QString& cle_attendue, const CertificatsTest& certificats)
    : cle_(cle_attendue),
      serveur_(std::make_unique<httplib::SSLServer>(certificats.certificat.toStdString().c_str(),
                                                    certificats.cle.toStdString().c_str())),
      schema_("https")
{
    if (!serveur_->is_valid())
        throw std::runtime_error("relais HTTPS de test invalide");
    demarrer(QStringLiteral("localhost"));
}

void RelaisFactice::demarrer(const QString& hote)
{
    hote_ = hote;
    auto traiter = [this](const httplib::Request& r, httplib::Response& reponse) {
        RequeteRelais requete{QString::fromStdString(r.method), QString::fromStdString(r.path), {},
                              QString::fromStdString(r.get_header_value("X-Cle-Tavu")),
                              QByteArray::fromStdString(r.body)};
        for (const auto& [nom, valeur] : r.params)
            requete.parametres.insert(QString::fromStdString(nom), QString::fromStdString(valeur));
        int statut = 200;
        QByteArray corps;
        repondre(requete, statut, corps);
        reponse.status = statut;
        reponse.set_content(corps.toStdString(), "application/json");
    };
    serveur_->Get(".*", traiter);
    serveur_->Post(".*", traiter);
    port_ = serveur_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("port de test introuvable");
    fil_ = std::thread([this] { serveur_->listen_after_bind(); });
    while (!serveur_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RelaisFactice::~RelaisFactice()
{
    arret_ = true;
    serveur_->stop();
    if (fil_.joinable())
        fil_.join();
}

void RelaisFactice::repondre(const RequeteRelais& requete, int& statut, QByteArray& corps)
{
    std::optional<ReponseImposee> imposee;
    {
        const std::lock_guard verrou(verrou_);
        requetes_.append(requete);
        if (imposees_.contains(requete.chemin))
            imposee = imposees_.value(requete.chemin);
    }
    if (imposee) {
        // Muet : attend l'arrêt, par pas courts, sans répondre à temps.
        while (imposee->muet && !arret_)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        statut = imposee->statut;
        corps = imposee->corps;
        return;
    }
    const std::lock_guard verrou(verrou_);
    if (requete.cle != cle_) {
        statut = 401;
        corps = json({{"erreur", "Clé refusée"}});
        return;
    }
    const QString jeton = requete.parametres.value(QStringLiteral("jeton"));
    if (requete.methode == u"POST" && requete.chemin == u"/api/liaisons") {
        const QString nouveau = QStringLiteral("jeton-%1").arg(++compteur_);
        liaisons_.insert(nouveau);
        corps = json({{"jeton", nouveau},
                      {"adresse_telephone", "https://relais.test/t/" + nouveau},
                      {"qr", qr_de(nouveau)}});
    } else if (requete.methode == u"GET" && requete.chemin == u"/api/qr") {
        if (!liaisons_.contains(jeton)) {
            statut = 404;
            corps = json({{"erreur", "Liaison inconnue"}});
            return;
        }
        corps = json({{"adresse_telephone", "https://relais.test/t/" + jeton}, {"qr", qr_de(jeton)}});
    } else if (requete.methode == u"POST" && requete.chemin == u"/api/supprimer") {
        liaisons_.remove(jeton);
        corps = json({{"ok", true}});
    } else {
        statut = 404;
        corps = json({{"erreur", "Route inconnue"}});
    }
}

QString RelaisFactice::adresse() const
{
    return schema_ + QStringLiteral("://") + hote_ + QLatin1Char(':') + QString::number(port_);
}

void RelaisFactice::imposer(const QString& chemin, const ReponseImposee& reponse)
{
    const std::lock_guard verrou(verrou_);
    imposees_.insert(chemin, reponse);
}

QList<RequeteRelais> RelaisFactice::requetes() const
{
    const std::lock_guard verrou(verrou_);
    return requetes_;
}

QSet<QString> RelaisFactice::liaisons() const
{
    const std::lock_guard verrou(verrou_);
    return liaisons_;
}

}  // namespace tests

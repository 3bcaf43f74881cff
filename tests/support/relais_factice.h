// Relais du scan par téléphone pour les tests : ses trois routes HTTP, sur la
// boucle locale (HTTP, ou HTTPS sur « localhost »), port libre. Il note chaque
// requête reçue et répond ce que le test lui impose.
#pragma once

#include "ac_test.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
}

namespace tests {

struct RequeteRelais {
    QString methode;
    QString chemin;
    QMap<QString, QString> parametres;
    QString cle;  // X-Cle-Tavu
    QByteArray corps;
};

struct ReponseImposee {
    int statut = 200;
    QByteArray corps;
    bool muet = false;  // ne répond pas avant l'arrêt du relais
};

class RelaisFactice {
public:
    explicit RelaisFactice(const QString& cle_attendue);
    RelaisFactice(const QString& cle_attendue, const CertificatsTest& certificats);
    ~RelaisFactice();
    RelaisFactice(const RelaisFactice&) = delete;
    RelaisFactice& operator=(const RelaisFactice&) = delete;

    QString adresse() const;
    // Les réponses suivantes de ce chemin, imposées au lieu du comportement normal.
    void imposer(const QString& chemin, const ReponseImposee& reponse);
    QList<RequeteRelais> requetes() const;
    // Jetons des liaisons créées et non supprimées.
    QSet<QString> liaisons() const;

private:
    void demarrer(const QString& hote);
    void repondre(const RequeteRelais& requete, int& statut, QByteArray& corps);

    QString cle_;
    std::unique_ptr<httplib::Server> serveur_;
    QString schema_;
    QString hote_;
    int port_ = 0;
    mutable std::mutex verrou_;
    QList<RequeteRelais> requetes_;
    QMap<QString, ReponseImposee> imposees_;
    QSet<QString> liaisons_;
    int compteur_ = 0;
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

}  // namespace tests

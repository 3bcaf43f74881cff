// Relais du scan par téléphone pour les tests : ses trois routes HTTP et sa
// WebSocket « /ws/pc?jeton= », sur la boucle locale (en clair, ou TLS sur
// « localhost »), port libre. Il note chaque requête, chaque ouverture et
// chaque trame reçue, et répond ce que le test lui impose.
#pragma once

#include "ac_test.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// Une ouverture de WebSocket vue par le relais.
struct OuvertureWs {
    QStringList lignes;  // lignes de la requête, sans la ligne vide finale
    QString sni;         // nom demandé dans la négociation TLS
    QString cle_ws;      // Sec-WebSocket-Key
};

// Une trame reçue du poste, démasquée.
struct TrameRecue {
    QByteArray brute;  // l'en-tête et le contenu masqué, tels que reçus
    int code = 0;
    bool fin = false;
    bool masquee = false;
    QByteArray masque;
    QByteArray contenu;
};

// Un pas du scénario joué juste après la réponse d'ouverture.
struct PasWs {
    QByteArray octets;     // envoyés tels quels
    int pause_ms = 0;      // puis attendre
    bool fermer = false;   // puis couper la connexion
};

// Une trame du relais (non masquée par défaut).
QByteArray trame_ws(int code, const QByteArray& contenu, bool fin = true, bool masquer = false);
// La réponse 101 attendue pour cette clé.
QByteArray reponse_101(const QString& cle_ws);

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
    // Une liaison connue, sans passer par « /api/liaisons ».
    void ajouter_liaison(const QString& jeton);

    // --- WebSocket ---
    // Réponse d'ouverture faite de ces octets (vide : le relais coupe sans
    // répondre), au lieu des contrôles de clé et de jeton.
    void imposer_ouverture(std::function<QByteArray(const QString& cle_ws)> reponse);
    // Ouverture refusée avec ce statut ; 0 : comportement normal.
    void imposer_statut_ws(int statut);
    // Joué après l'ouverture acceptée des connexions suivantes.
    void imposer_scenario(const QList<PasWs>& pas);
    // Message texte envoyé au poste connecté (ou au prochain).
    void pousser(const QString& texte);
    // Coupe la connexion WebSocket en cours.
    void couper();
    QList<OuvertureWs> ouvertures() const;
    QList<TrameRecue> trames() const;
    // Textes reçus du poste (trames texte), dans l'ordre.
    QStringList messages() const;
    bool connecte() const;
    // Attend au plus `ms` qu'une condition sur le relais soit vraie.
    bool attendre(const std::function<bool()>& condition, int ms = 5000) const;

private:
    struct Flux;
    void demarrer(const QString& hote);
    void accepter();
    void servir(int fd);
    void servir_http(Flux& flux, const QByteArray& entete, const QByteArray& reste);
    void servir_ws(Flux& flux, const QStringList& lignes, const QString& cle_poste, const QString& jeton,
                   const QString& cle_ws);
    void repondre(const RequeteRelais& requete, int& statut, QByteArray& corps);

    QString cle_;
    bool tls_ = false;
    std::shared_ptr<void> contexte_;
    QString hote_;
    int ecoute_ = -1;
    int port_ = 0;
    mutable std::mutex verrou_;
    mutable std::condition_variable changement_;
    QList<RequeteRelais> requetes_;
    QMap<QString, ReponseImposee> imposees_;
    QSet<QString> liaisons_;
    std::function<QByteArray(const QString&)> ouverture_imposee_;
    int statut_ws_ = 0;
    QList<PasWs> scenario_;
    std::deque<QString> a_pousser_;
    bool couper_ = false;
    int connectes_ = 0;
    QList<OuvertureWs> ouvertures_;
    QList<TrameRecue> trames_;
    int compteur_ = 0;
    std::atomic<bool> arret_{false};
    std::thread fil_;
    std::vector<std::thread> connexions_;
};

}  // namespace tests

// Liaison WebSocket avec le relais du scan par téléphone, et les messages JSON
// qui y passent (écriture du poste, lecture de ce que le relais envoie).
#pragma once

#include "commun/enregistrement.h"
#include "commun/erreurs.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

typedef struct ssl_ctx_st SSL_CTX;

namespace app::scan_ws {

// Échec de la liaison ; `statut` : code HTTP d'une ouverture refusée par le
// relais (0 pour une ligne d'état illisible), absent sinon.
class ErreurWs : public commun::Erreur {
public:
    explicit ErreurWs(const QString& message, std::optional<int> statut_ = std::nullopt)
        : commun::Erreur(message), statut(statut_)
    {
    }
    std::optional<int> statut;
};

using Entetes = QList<std::pair<QString, QString>>;

// Nouveau contexte TLS client : chaîne et nom d'hôte vérifiés, racines du
// système puis celles livrées avec le programme.
std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> _contexte_ssl();

// Une connexion au relais, ouverte une fois, utilisée et fermée sur un seul fil.
class ConnexionWs {
public:
    // std::invalid_argument pour un port qui n'en est pas un.
    explicit ConnexionWs(const QString& adresse, const Entetes& entetes = {}, double delai_connexion = 12.0);
    ~ConnexionWs();
    ConnexionWs(const ConnexionWs&) = delete;
    ConnexionWs& operator=(const ConnexionWs&) = delete;

    void ouvrir();
    // Un message texte, en une seule trame.
    void envoyer(const QString& texte);
    // Le message suivant, ou absent quand aucune trame n'a commencé d'arriver
    // dans `delai` secondes alors que rien n'était en cours.
    std::optional<QString> recevoir(double delai = 30.0);
    // Ferme la prise, sans trame de fermeture ; sans effet la seconde fois.
    void fermer();

    bool securise() const { return _securise; }
    const QString& hote() const { return _hote; }
    int port() const { return _port; }
    const QString& chemin() const { return _chemin; }
    bool ouverte() const;

    // Attente de la suite d'une trame ou d'un message commencé (30 s), réduite par les tests.
    double delai_suite = 30.0;
    // Plus long message accepté (32 Mio).
    qint64 taille_max = qint64(32) * 1024 * 1024;

private:
    QByteArray _lire(qint64 nombre);
    void _trame(int code, const QByteArray& contenu);
    std::optional<QString> _recevoir(double delai);

    bool _securise = false;
    QString _hote;
    int _port = 0;
    QString _chemin;
    Entetes _entetes;
    double _delai_connexion = 12.0;
    struct Prise;
    std::unique_ptr<Prise> _sock;
    QByteArray _tampon;
};

// --- Messages JSON du relais ---

// Un message : membres dans leur ordre. Un objet imbriqué est une valeur qui
// porte un commun::Enregistrement, une liste une QVariantList ; null est la
// valeur nulle, un nombre entier un qint64, un autre nombre un double.
using Message = commun::Enregistrement;

// Le texte JSON lu, ou absent quand ce n'est pas du JSON valide.
std::optional<commun::Valeur> lire_json(const QString& texte);
// L'objet imbriqué porté par une valeur (vide si elle n'en porte pas).
Message objet(const commun::Valeur& valeur);
bool est_objet(const commun::Valeur& valeur);
commun::Valeur valeur_objet(const Message& message);

// Forme du poste : ", " entre membres, ": " après chaque clé, tout caractère
// hors ASCII en \uXXXX minuscule, absent et nul écrits null.
QString ecrire_json(const commun::Valeur& valeur);
QString ecrire_message(const Message& message);

// Le ping, texte fixe compact.
inline const QString PING = QStringLiteral("{\"type\":\"ping\"}");

}  // namespace app::scan_ws

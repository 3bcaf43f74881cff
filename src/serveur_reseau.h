#pragma once

#include "commun/erreurs.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Le réseau des postes : le serveur HTTP/JSON du poste principal (comptes,
// sessions à jeton, limitation des essais, routes de synchronisation) et les
// appels que les autres postes lui font.
namespace serveur_reseau {

// --- Constantes ---

inline constexpr int PORT_DEFAUT = 8091;
// Délai de toute requête au poste principal.
inline constexpr int TIMEOUT_SECONDES = 10;
// Délai du test d'une adresse saisie.
inline constexpr int TIMEOUT_TEST_ADRESSE_SECONDES = 4;
inline constexpr int INTERVALLE_SYNCHRO_SECONDES = 15;
inline constexpr int ITERATIONS_PBKDF2 = 200000;
// Échecs tolérés par clé (genre, adresse, nom) dans la fenêtre glissante.
inline constexpr int MAX_ECHECS = 5;
inline constexpr int FENETRE_ECHECS_SECONDES = 300;
// Corps de requête le plus gros que le serveur accepte.
inline constexpr qint64 TAILLE_MAX_REQUETE = 8 * 1024 * 1024;

// Les tables que servent les routes « /donnees/<table> ».
inline const QStringList TABLES_SYNC = {
    QStringLiteral("clients"),        QStringLiteral("operations"),
    QStringLiteral("depots"),         QStringLiteral("articles"),
    QStringLiteral("mouvements"),     QStringLiteral("fournisseurs"),
    QStringLiteral("achats"),         QStringLiteral("paiements_fournisseurs"),
    QStringLiteral("tarifs_articles"), QStringLiteral("tarifs_clients"),
    QStringLiteral("pieces"),         QStringLiteral("suppressions")};

// --- Erreurs ---

// Échec d'un appel au poste principal ; le texte est prêt à montrer. `code` est
// le statut HTTP de la réponse, rien quand aucune réponse utilisable n'est venue.
class ErreurConnexion : public commun::Erreur {
public:
    explicit ErreurConnexion(const QString& message, std::optional<int> code = std::nullopt);
    std::optional<int> code() const { return code_; }

private:
    std::optional<int> code_;
};

// Refus du serveur (compte, droits, requête) : son texte part au poste dans
// {"erreur": ...} avec le statut.
class ErreurAuthentification : public commun::Erreur {
public:
    explicit ErreurAuthentification(const QString& message, int statut = 400);
    int statut() const { return statut_; }

private:
    int statut_;
};

// Échec du transport HTTP (rien n'est revenu du serveur distant).
class ErreurTransport : public commun::Erreur {
public:
    enum class Genre { Delai, Injoignable, AdresseInvalide, Autre };
    ErreurTransport(Genre genre, const QString& detail);
    Genre genre() const { return genre_; }
    // Nom du genre d'échec, pour un message (« délai dépassé »...).
    QString nom_du_genre() const;

private:
    Genre genre_;
};

// --- Session d'un poste ---

// La connexion d'un compte au poste principal, ou hors ligne. La resynchro
// silencieuse la renouvelle depuis le fil de synchronisation pendant que
// l'interface la lit : chaque lecture rend une copie prise sous verrou.
class Session {
public:
    Session(const QString& url_serveur, const QString& jeton, const QJsonObject& utilisateur,
            bool hors_ligne = false);

    QString url_serveur() const;
    QString jeton() const;
    QJsonObject utilisateur() const;
    bool hors_ligne() const;
    // Mot de passe gardé en mémoire pour la reconnexion silencieuse.
    std::optional<QString> _mot_de_passe() const;
    void _definir_mot_de_passe(const std::optional<QString>& mot_de_passe);
    // Nouveau jeton et nouvelle fiche après une reconnexion ; repasse en ligne.
    void renouveler(const QString& jeton, const QJsonObject& utilisateur);
    // Remplace une valeur de la fiche (drapeaux mis à jour par l'écran de connexion).
    void modifier_utilisateur(const QString& cle, const QJsonValue& valeur);

    // `role` de la fiche, vide s'il manque.
    QString role() const;
    // Liste `acces_modules` de la fiche, vide si elle manque.
    QStringList acces_modules() const;
    // Vrai pour un administrateur, sinon quand la clé est dans acces_modules.
    bool a_acces_a(const QString& cle) const;

private:
    mutable std::mutex verrou_;
    QString url_serveur_;
    QString jeton_;
    QJsonObject utilisateur_;
    bool hors_ligne_;
    std::optional<QString> mot_de_passe_;
};

// Session courante du programme, rien quand personne n'est connecté.
std::shared_ptr<Session> session_active();
// Rien efface la session courante.
void definir_session_active(std::shared_ptr<Session> session);

// Moment de la dernière synchronisation réussie de ce poste, rien avant.
std::optional<QDateTime> derniere_synchro();
void definir_derniere_synchro(const QDateTime& moment);

// Enregistrements reçus des autres postes depuis le démarrage.
qint64 compteur_receptions();

// Fiche de compte (rôle, acces_modules) et droits sur une table de synchronisation.
bool peut_lire(const QJsonObject& utilisateur, const QString& table);
bool peut_ecrire(const QJsonObject& utilisateur, const QString& table);

// --- Mots de passe et numéros de secours ---

// Sel hexadécimal de 32 caractères, « $ », PBKDF2-HMAC-SHA256 hexadécimal.
QString hacher_mot_de_passe(const QString& mot_de_passe);
// Faux pour toute valeur stockée mal formée ; ne lève jamais.
bool verifier_mot_de_passe(const QString& mot_de_passe, const QString& stocke);
// Sans blancs ni « - . ( ) » : « + » puis les chiffres, ou les chiffres seuls.
QString normaliser_numero_secours(const QString& texte);

// --- Adresses ---

// « 192.168.1.50 » -> « http://192.168.1.50:8091 » ; idempotente. Un texte vide
// donne le texte vide ; refuse (ErreurValeur) un schéma autre que http(s), un
// hôte vide ou un port hors de 1 à 65535.
QString normaliser_adresse_serveur(const QString& texte);
// Adresse du serveur contre lequel ce poste se connecte, sans toucher au réseau.
QString adresse_serveur_pour_ce_poste(const QString& mode_poste, const QString& adresse_principal);
// Aide à montrer quand le poste principal ne répond pas à `adresse`.
QString message_principal_injoignable(const QString& adresse);
// Essaie « /sante » à l'adresse saisie (4 s au plus) : succès et message.
std::pair<bool, QString> tester_adresse(const QString& texte);

// --- Client HTTP de chaque fil ---

struct ReponseHttp {
    int statut = 0;
    QByteArray corps;
    // Corps lu comme JSON (objet ou tableau) ; lève commun::ErreurValeur sinon.
    QJsonDocument json() const;
};

using EntetesHttp = QList<std::pair<QString, QString>>;

// Client HTTP(S) d'un fil : garde ses connexions ouvertes d'un appel à l'autre,
// ignore les mandataires du système, vérifie les certificats.
class ClientHttp {
public:
    ClientHttp();
    ~ClientHttp();
    ClientHttp(const ClientHttp&) = delete;
    ClientHttp& operator=(const ClientHttp&) = delete;

    // Envoie la requête à l'adresse complète ; lève ErreurTransport quand elle
    // ne part pas ou qu'aucune réponse ne vient dans le délai.
    ReponseHttp envoyer(const QString& methode, const QString& adresse, const EntetesHttp& entetes = {},
                        const std::optional<EntetesHttp>& parametres = std::nullopt,
                        int delai_secondes = TIMEOUT_SECONDES, const QByteArray& corps = {},
                        const QString& type_contenu = QStringLiteral("application/json"));

private:
    struct Prive;
    std::unique_ptr<Prive> d_;
};

// Le client HTTP du fil appelant, créé au premier usage et gardé sa vie durant.
ClientHttp& _session_http();

// --- Appels au poste principal ---

bool aucun_compte_existe(const QString& adresse);
std::shared_ptr<Session> creer_premier_compte(const QString& adresse, const QString& nom_utilisateur,
                                              const QString& mot_de_passe, const QString& numero_secours);
std::shared_ptr<Session> se_connecter(const QString& adresse, const QString& nom_utilisateur,
                                      const QString& mot_de_passe);
// La session courante est effacée quand c'est celle-ci, même si l'appel échoue.
void deconnecter(Session& session);
void changer_mot_de_passe(Session& session, const QString& ancien, const QString& nouveau);
// Le principal demande le mot de passe actuel : sans `ancien_mot_de_passe`, celui de la session.
void definir_numero_secours(Session& session, const QString& numero_secours,
                            const std::optional<QString>& ancien_mot_de_passe = std::nullopt);
// Rend le mot de passe temporaire.
QString mot_de_passe_oublie(const QString& adresse, const QString& nom_utilisateur,
                            const QString& numero_secours);
// Reconnexion silencieuse avec le mot de passe gardé en mémoire.
void retablir_session(Session& session);
// « heure », « base » et « version » du principal ; vide s'il ne répond pas.
QJsonObject identite_serveur(const Session& session);
std::optional<QString> heure_serveur(const Session& session);
QJsonArray lister_donnees(const Session& session, const QString& table);
// Lignes d'une table changées au principal depuis le rang donné (toutes sans
// rang), et le rang à redemander ; `depuis` reste vide quand le principal ne
// tient pas de rangs pour cette table, et la liste est alors complète.
struct ListeDepuis {
    QJsonArray items;
    std::optional<qint64> depuis;
};
ListeDepuis lister_donnees_depuis(const Session& session, const QString& table, std::optional<qint64> depuis);
QJsonObject envoyer_donnee(const Session& session, const QString& table, const QJsonObject& donnees);

// Gestion des comptes, réservée aux administrateurs.
QJsonArray lister_comptes(const Session& session);
qint64 creer_compte(const Session& session, const QString& nom_utilisateur, const QString& mot_de_passe,
                    const QString& role, const QStringList& acces_modules);
void modifier_compte(const Session& session, qint64 id, const QString& role, const QStringList& acces_modules);
void definir_mot_de_passe_compte(const Session& session, qint64 id, const QString& mot_de_passe);
void supprimer_compte(const Session& session, qint64 id);
QJsonArray lister_postes_connectes(const Session& session);

// --- Serveur du poste principal ---

// Ce que le serveur fait d'une table de synchronisation ; le module qui possède
// la table l'inscrit. Une table non inscrite répond « Table inconnue ».
struct TableSync {
    // Tous les enregistrements servis au GET.
    std::function<QJsonArray()> lister;
    // Reçoit un enregistrement déjà vérifié ; vrai quand il est ignoré parce
    // qu'une marque de suppression le bloque. Les refus sont des exceptions :
    // ErreurAuthentification (statut et texte), ErreurValeur (400), contrainte
    // SQLite (409), PeriodeCloturee (400).
    std::function<bool(const QJsonObject& donnees)> recevoir;
    // Table « suppressions » seulement : les genres de marque acceptés.
    QStringList genres_suppression;
    // Facultatif : la réponse du GET quand la table tient des rangs de
    // changement, « items » (les lignes de rang supérieur à `depuis`, toutes
    // sans lui) et « depuis » (le rang à redemander la fois suivante).
    std::function<QJsonObject(std::optional<qint64> depuis)> lister_depuis = nullptr;
};

// Inscrit (ou remplace) la table ; refuse (ErreurValeur) un nom hors de TABLES_SYNC.
void inscrire_table_sync(const QString& table, TableSync gestion);

// --- Tables servies par le poste principal ---

// Inscrit les tables de synchronisation que ce poste sait servir ; sans effet
// de plus la seconde fois. Appelé par demarrer_serveur.
void inscrire_tables_sync();

class Serveur {
public:
    ~Serveur();
    Serveur(const Serveur&) = delete;
    Serveur& operator=(const Serveur&) = delete;

    // Port d'écoute (utile quand le port 0 en a choisi un libre).
    int port() const;
    // Arrête l'écoute et attend la fin du fil ; sans effet la seconde fois.
    void arreter();

private:
    friend std::shared_ptr<Serveur> _demarrer(const QString& hote, int port);
    Serveur();
    struct Prive;
    std::unique_ptr<Prive> d_;
};

// Écoute sur toutes les interfaces dans un fil à part ; lève std::system_error
// quand le port ne peut pas être pris. Un second appel rend le serveur en marche.
std::shared_ptr<Serveur> demarrer_serveur(int port = PORT_DEFAUT);

// Sur le poste principal : nouveau mot de passe temporaire d'un administrateur,
// numéro de secours effacé, sessions du compte coupées. Lève
// ErreurAuthentification « Compte administrateur introuvable. ».
QString debloquer_admin_localement(const QString& nom_utilisateur);

}  // namespace serveur_reseau

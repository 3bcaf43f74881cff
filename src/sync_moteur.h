#pragma once

#include "commun/enregistrement.h"
#include "commun/erreurs.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace serveur_reseau {
class Session;
class ErreurConnexion;
}

// Synchronisation d'un poste secondaire avec le poste principal.
namespace sync_moteur {

// --- Enregistrements de synchronisation et droits par table ---

using commun::Enregistrement;

// Champs synchronisés de chaque table, dans l'ordre des enregistrements ; le
// serveur du poste principal envoie les mêmes.
inline const QStringList CHAMPS_CLIENT = {
    QStringLiteral("nom"),        QStringLiteral("code_client"),   QStringLiteral("ville"),
    QStringLiteral("telephone"),  QStringLiteral("adresse"),       QStringLiteral("notes"),
    QStringLiteral("commercial"), QStringLiteral("solde_initial"), QStringLiteral("instance_initiale"),
    QStringLiteral("actif"),      QStringLiteral("ice"),           QStringLiteral("identifiant_fiscal")};
// Les 20 colonnes d'une opération puis les deux du lien d'un impayé.
extern const QStringList CHAMPS_OPERATION;
inline const QStringList CHAMPS_DEPOT = {QStringLiteral("nom"), QStringLiteral("actif")};
inline const QStringList CHAMPS_ARTICLE = {QStringLiteral("nom"),   QStringLiteral("unite"),
                                           QStringLiteral("seuil_reappro"), QStringLiteral("prix_revient"),
                                           QStringLiteral("notes"), QStringLiteral("actif"),
                                           QStringLiteral("code_barres")};
inline const QStringList CHAMPS_MOUVEMENT = {QStringLiteral("date_mouvement"), QStringLiteral("type_mouvement"),
                                             QStringLiteral("quantite"),       QStringLiteral("notes"),
                                             QStringLiteral("motif"),          QStringLiteral("modifie_le"),
                                             QStringLiteral("supprime_le")};
inline const QStringList CHAMPS_FOURNISSEUR = {
    QStringLiteral("nom"),   QStringLiteral("telephone"),     QStringLiteral("email"),
    QStringLiteral("adresse"), QStringLiteral("notes"),       QStringLiteral("actif"),
    QStringLiteral("solde_initial"), QStringLiteral("ice"), QStringLiteral("identifiant_fiscal")};
inline const QStringList CHAMPS_PAIEMENT_FOURNISSEUR = {
    QStringLiteral("date_paiement"), QStringLiteral("montant"),  QStringLiteral("mode"),
    QStringLiteral("numero"),        QStringLiteral("date_echeance"), QStringLiteral("date_debit"),
    QStringLiteral("reference"),     QStringLiteral("notes")};
inline const QStringList CHAMPS_ACHAT = {QStringLiteral("date_achat"), QStringLiteral("quantite"),
                                         QStringLiteral("prix_unitaire"), QStringLiteral("reference"),
                                         QStringLiteral("notes")};
inline const QStringList CHAMPS_TARIF_ARTICLE = {QStringLiteral("article"), QStringLiteral("prix_base")};
inline const QStringList CHAMPS_TARIF_CLIENT = {QStringLiteral("article"), QStringLiteral("prix_special")};

// Copie de `valeurs`, clés dans le même ordre, où chaque champ de
// `champs_bool` devient vrai ou faux (faux pour 0, vide ou nul).
Enregistrement _lignes_vers_json(const Enregistrement& valeurs,
                                 const QSet<QString>& champs_bool = {QStringLiteral("actif")});

// Enregistrement qu'un secondaire envoie pour une ligne locale de `table`
// (nom de la route) ; `liens` porte les uid des lignes visées (client_uid,
// article_uid, depot_uid, fournisseur_uid) que la table envoie. Refuse
// (ErreurValeur) une table inconnue.
Enregistrement _enregistrement_pousse(const QString& table, const Enregistrement& ligne,
                                      const Enregistrement& liens = {});

// Valeurs données à l'écrivain local pour un enregistrement reçu ; rien pour
// les tarifs, que leur échange écrit lui-même. Un champ absent devient nul ;
// entreprise_id vaut « local ». Refuse (ErreurValeur) une table inconnue.
std::optional<Enregistrement> _enregistrement_upsert(const QString& table, const Enregistrement& recu);

// Vrai quand l'enregistrement reçu doit remplacer la ligne locale de `table`
// (« clients » ou « operations ») : plus récent, ou de même date avec un contenu
// qui passe devant dans un ordre que chaque poste calcule pareil, pour que tous
// gardent la même version.
bool _l_emporte(const QString& table, const Enregistrement& recu, const Enregistrement& local);

// Détail de la ligne de journal d'une modification locale écrasée.
QString _detail_conflit(const QString& locale, const QString& recue);

// Valeurs comparées d'une ligne de « clients » ou « operations », dans l'ordre
// des champs, sous une forme que chaque poste écrit pareil.
QStringList _valeurs_comparees(const QString& table, const Enregistrement& ligne);

// Dernière version d'une ligne (table, uid) écrite ici depuis le réseau, notée
// à chaque réception appliquée, par un secondaire comme par le principal.
struct VersionRecue {
    QString modifie_le;
    QStringList valeurs;  // _valeurs_comparees
};
void _noter_version_recue(const QString& table, const Enregistrement& recu);
std::optional<VersionRecue> _version_recue(const QString& table, const QString& uid);
// Toutes les versions reçues de la table, par uid, en une requête.
std::map<QString, VersionRecue> _versions_recues(const QString& table);
// Vrai quand `ligne` est exactement la version notée : même date, mêmes valeurs.
bool _meme_version(const QString& table, const Enregistrement& ligne, const VersionRecue& version);
// Vrai quand remplacer `local` par `recu` perd une modification faite sur ce
// poste : un champ changé ici depuis la dernière version reçue, que `recu` ne
// porte pas. Sans version notée : vrai quand la ligne est plus récente que
// `repere`, ou qu'il n'y a pas de repère.
bool _perd_une_modification_locale(const QString& table, const Enregistrement& local, const Enregistrement& recu,
                                   const std::optional<QString>& repere);

// Droits du compte de la session sur une table de synchronisation, selon les
// règles du serveur ; sans session ou sans fiche : aucun droit.
bool _lisible(const std::shared_ptr<serveur_reseau::Session>& session, const QString& table);
bool _modifiable(const std::shared_ptr<serveur_reseau::Session>& session, const QString& table);

// --- Résumé d'une passe ---

// Ce qu'une passe a envoyé et reçu table par table, les conflits résolus, les
// refus faute de droits, les enregistrements non appliqués et l'écart
// d'horloge avec le poste principal. Simple valeur.
struct ResumeSynchronisation {
    static constexpr int ECART_HORLOGE_MAX_SECONDES = 120;

    int clients_envoyes = 0;
    int clients_recus = 0;
    int operations_envoyees = 0;
    int operations_recues = 0;
    int depots_envoyes = 0;
    int depots_recus = 0;
    int articles_envoyes = 0;
    int articles_recus = 0;
    int mouvements_envoyes = 0;
    int mouvements_recus = 0;
    int fournisseurs_envoyes = 0;
    int fournisseurs_recus = 0;
    int achats_envoyes = 0;
    int achats_recus = 0;
    int paiements_fournisseurs_envoyes = 0;
    int paiements_fournisseurs_recus = 0;
    int tarifs_envoyes = 0;
    int tarifs_recus = 0;
    int pieces_envoyees = 0;
    int pieces_recues = 0;
    int suppressions_envoyees = 0;
    int suppressions_recues = 0;
    int conflits = 0;
    int refus = 0;
    QStringList anomalies;
    // Secondes de ce poste moins celles du principal (positif : ce poste avance).
    std::optional<int> ecart_horloge_secondes;

    // Vrai quand un enregistrement est parti ou arrivé ; conflits, refus,
    // anomalies et horloge n'y comptent pas.
    bool a_change() const;
    // Avertissement d'un écart d'horloge de plus de deux minutes, sinon "".
    QString alerte_horloge() const;
    // Texte montré après une passe : les onze lignes de comptes, puis les
    // avertissements (conflits, refus, anomalies, horloge).
    QString texte() const;
    // « ResumeSynchronisation(clients: 3/0, ..., conflits: 1) ».
    QString texte_court() const;
};

// --- Passe de synchronisation ---

using SessionPartagee = std::shared_ptr<serveur_reseau::Session>;

// Le poste principal tient une autre base que celle avec laquelle ce poste
// s'est synchronisé : rien n'est échangé.
class BaseDifferente : public commun::Erreur {
public:
    BaseDifferente(const QString& base_locale, const QString& base_serveur);
    const QString& base_locale() const { return base_locale_; }
    const QString& base_serveur() const { return base_serveur_; }

private:
    QString base_locale_;
    QString base_serveur_;
};

// Champ absent d'un enregistrement reçu.
class ErreurCle : public commun::Erreur {
public:
    explicit ErreurCle(const QString& champ);
};

// Repères de fin du dernier tirage complet de chaque table, dans les
// paramètres de la base qui la tient ; tous commencent par « sync_pull_ ».
inline const QString CLE_SYNC_PULL_CLIENTS = QStringLiteral("sync_pull_clients");
inline const QString CLE_SYNC_PULL_OPERATIONS = QStringLiteral("sync_pull_operations");
inline const QString CLE_SYNC_PULL_DEPOTS = QStringLiteral("sync_pull_depots");
inline const QString CLE_SYNC_PULL_ARTICLES = QStringLiteral("sync_pull_articles");
inline const QString CLE_SYNC_PULL_FOURNISSEURS = QStringLiteral("sync_pull_fournisseurs");
inline const QString CLE_SYNC_PULL_ACHATS = QStringLiteral("sync_pull_achats");
inline const QString CLE_SYNC_PULL_TARIFS_ARTICLES = QStringLiteral("sync_pull_tarifs_articles");
inline const QString CLE_SYNC_PULL_TARIFS_CLIENTS = QStringLiteral("sync_pull_tarifs_clients");
// Rang de changement du principal à redemander (« depuis= ») pour les clients
// et les opérations ; vide tant que le principal n'en a pas servi.
inline const QString CLE_SYNC_PULL_RANG_CLIENTS = QStringLiteral("sync_pull_rang_clients");
inline const QString CLE_SYNC_PULL_RANG_OPERATIONS = QStringLiteral("sync_pull_rang_operations");
// Signature de ce poste (_signature_locale) à la dernière passe dont tous les
// envois de clients ou d'opérations ont réussi.
inline const QString CLE_SYNC_PULL_ENVOI_CLIENTS = QStringLiteral("sync_pull_envoi_clients");
inline const QString CLE_SYNC_PULL_ENVOI_OPERATIONS = QStringLiteral("sync_pull_envoi_operations");

// Une passe avec le poste principal, une seule à la fois dans le programme :
// une seconde lève aussitôt « Une synchronisation est déjà en cours. ». Une
// session hors ligne se reconnecte d'abord ; un 401 en cours de passe donne une
// reconnexion silencieuse et une nouvelle passe. Les connexions propres au fil
// appelant sont fermées à la fin, même en cas d'échec.
ResumeSynchronisation synchroniser(const SessionPartagee& session);

// Contrôles d'identité et d'horloge, puis les marques de suppression et les
// tables lisibles dans leur ordre ; la première erreur arrête la passe.
ResumeSynchronisation _synchroniser_tout(const SessionPartagee& session);
// Lève BaseDifferente quand le principal annonce une autre base que celle
// retenue ; retient la sienne à la première passe ; puis mesure l'horloge.
void _verifier_identite(const SessionPartagee& session, ResumeSynchronisation& resume);
// Écart entre l'horloge de ce poste et `heure` (redemandée au principal quand
// elle manque) ; rien quand elle manque ou ne se lit pas.
void _mesurer_horloge(const SessionPartagee& session, ResumeSynchronisation& resume,
                      const std::optional<QString>& heure = std::nullopt);

// Envoie un enregistrement ; faux quand le principal le refuse (403 compté en
// refus, 400 et 409 notés en anomalie « table : message »). Les autres échecs
// remontent.
bool _envoyer(const SessionPartagee& session, const QString& table, const Enregistrement& donnees,
              ResumeSynchronisation& resume);
// Écrit un enregistrement reçu ; faux quand l'écriture échoue d'elle-même
// (contrainte de la base, valeur refusée, champ manquant, mois clôturé), noté
// en anomalie « description : message ». Les autres erreurs remontent.
bool _appliquer(ResumeSynchronisation& resume, const QString& description, const std::function<void()>& action);

// Ferme les connexions propres au fil appelant ; rien sur le fil principal.
void _fermer_connexions_du_fil();
// Heure locale « AAAA-MM-JJ HH:MM:SS ».
QString _maintenant();

// Enregistrement reçu du principal, et l'inverse pour l'envoi.
Enregistrement _depuis_json(const QJsonObject& objet);
QJsonObject _vers_json(const Enregistrement& enregistrement);
// Valeur d'un champ d'un enregistrement reçu ; ErreurCle s'il manque.
commun::Valeur _champ(const Enregistrement& recu, const QString& champ);

// Échange des marques de suppression : les marques du principal d'abord, puis
// les marques locales qu'il n'a pas.
void _synchroniser_suppressions(const SessionPartagee& session, ResumeSynchronisation& resume);

// Ce qu'une étape a demandé au principal, par table : le rang servi (rien
// quand il n'en sert pas) et la signature de ce poste au début de l'étape.
struct EtapeSuivie {
    struct Table {
        std::optional<qint64> rang;
        QString locale;
    };
    std::map<QString, Table> tables;
};
// Ce qui doit être pareil d'une passe à l'autre pour que « rien de changé »
// vaille ici : le compteur de la table sur ce poste, les droits du compte, le
// principal.
QString _signature_locale(const SessionPartagee& session, const QString& table);
// Demande les listes de l'étape avec les rangs retenus ; vrai quand rien n'a
// changé ni au principal ni ici depuis la dernière réussite de l'étape. Sinon
// les listes complètes reçues attendent _lister.
bool _etape_inchangee(const SessionPartagee& session, const QStringList& tables, EtapeSuivie& suivi);
// Retient les rangs de l'étape quand elle a tout réussi, les oublie sinon.
void _retenir_etape(const EtapeSuivie& suivi, bool reussie);
// La liste reçue pour l'étape en cours, sinon toute la table du principal.
QJsonArray _lister_json(const SessionPartagee& session, const QString& table);
// Tous les enregistrements d'une table du principal.
QList<Enregistrement> _lister(const SessionPartagee& session, const QString& table);
// Vrai pour un échec de liste qui termine l'étape sans erreur : 400, 401, 403
// ou 404, ou un message qui dit la table « inconnue » (casse ignorée).
bool _liste_non_servie(const serveur_reseau::ErreurConnexion& e);

// Prix reçu écrit sur la connexion du fil, sans valider : ajouté (daté de
// maintenant quand il arrive sans date), ou remplacé quand sa date est
// strictement plus récente ; l'article stocké garde son orthographe. Vrai
// quand la base change. Servent aussi au poste principal.
bool _ecrire_prix_base(const QString& article, const commun::Valeur& prix, const QString& modifie_le);
bool _ecrire_prix_special(qint64 client_id, const QString& article, const commun::Valeur& prix,
                          const QString& modifie_le);

// Échanges des tables, dans l'ordre de la passe.
void _synchroniser_clients(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_depots(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_articles(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_operations(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_mouvements(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_fournisseurs(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_achats(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_paiements_fournisseurs(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_tarifs(const SessionPartagee& session, ResumeSynchronisation& resume);
void _synchroniser_pieces(const SessionPartagee& session, ResumeSynchronisation& resume);

// --- Reprise, fusion et envoi vers un principal vide ---

// Vrai quand le principal ne tient aucun client, opération, article ni
// mouvement que le compte peut lire (une table illisible compte pour vide).
bool principal_vide(const SessionPartagee& session);
// Sauvegarde « tavu_avant_remplacement_… », vérifie que le principal répond,
// vide les tables synchronisées des deux bases (comptes, réglages, listes et
// journaux restent), retient l'identité du principal puis fait une passe.
ResumeSynchronisation remplacer_par_principal(const SessionPartagee& session);
// Sauvegarde « tavu_avant_fusion_… », retient l'identité du principal puis fait
// une passe ordinaire : rien n'est effacé, la version la plus récente l'emporte.
ResumeSynchronisation fusionner_avec_principal(const SessionPartagee& session);
// Refuse (ErreurValeur) un principal qui n'est pas vide ; sinon retient son
// identité et fait une passe qui lui envoie toutes les données de ce poste.
ResumeSynchronisation envoyer_au_principal(const SessionPartagee& session);

}  // namespace sync_moteur

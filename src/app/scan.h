// Scan par téléphone : règles de texte appliquées à ce qui a été lu sur un
// document, et mémoire apprise des validations du poste.
#pragma once

#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"
#include "commun/table_ordonnee.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace app::scan {

// --- Réglages et appels au relais ---

// Erreur du scan : son texte est montré tel quel à l'utilisateur.
class ErreurScan : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// Genres de documents scannés et leurs libellés, dans l'ordre.
extern const commun::TableOrdonnee<QString> DOCUMENTS;

inline const QString P_RELAIS = QStringLiteral("scan_relais");
inline const QString P_CLE = QStringLiteral("scan_cle");
inline const QString P_JETON = QStringLiteral("scan_jeton");
inline const QString P_ADRESSE_TEL = QStringLiteral("scan_adresse_telephone");
inline const QString P_GARDER_IMAGES = QStringLiteral("scan_garder_images");
inline const QString P_CLIENTS_TEL = QStringLiteral("scan_clients_telephone");
inline const QString P_ACTIF = QStringLiteral("scan_actif");

// Adresse du relais du fabricant (réglage de la construction).
extern const QString RELAIS_PAR_DEFAUT;

QString relais();
QString cle();
QString jeton();
QString adresse_telephone();
bool garder_images();
bool clients_sur_telephone();
// Scan en service : interrupteur, clé et jeton.
bool actif();

// Un argument absent laisse son réglage tel quel.
void definir_reglages(const std::optional<QString>& relais_ = std::nullopt,
                      const std::optional<QString>& cle_ = std::nullopt,
                      std::optional<bool> garder_images_ = std::nullopt,
                      std::optional<bool> clients_tel = std::nullopt, std::optional<bool> actif_ = std::nullopt);

using ParametresRelais = QList<std::pair<QString, QString>>;

// Un appel au relais ; rend l'objet JSON de la réponse (vide s'il n'y en a pas).
QJsonObject _appel(const QString& methode, const QString& chemin, const ParametresRelais& parametres = {});
// Nouvelle liaison, gardée ; l'ancienne est supprimée au relais.
QJsonObject creer_liaison();
// Code QR de la liaison en cours, créée (ou recréée) au besoin.
QJsonObject qr_code();
// Oublie la liaison ; le relais est prié de la supprimer.
void dissocier();

// Adresse WebSocket de la liaison en cours.
QString adresse_ws();

struct ClientTelephone {
    QString id;  // uid du client
    QString nom;
    friend bool operator==(const ClientTelephone&, const ClientTelephone&) = default;
};
QList<ClientTelephone> liste_clients_pour_telephone();

struct Indices {
    QStringList noms;
    QStringList banques;
};
// Aides à la lecture envoyées au relais.
Indices indices();

// --- Règles de texte et mémoire apprise ---

// Champs lus sur un document, dans leur ordre : textes ou nombres.
using Champs = commun::Enregistrement;

// Mots retirés d'un nom normalisé pour en garder le cœur.
extern const QSet<QString> _MOTS_VIDES;

// Vrai pour une valeur absente, nulle, un texte vide ou le nombre zéro.
bool compte_pour_vide(const commun::Valeur& valeur);
// Forme texte d'une valeur lue ("" quand elle compte pour vide).
QString texte_lu(const commun::Valeur& valeur);

// Forme de comparaison : sans accents, en minuscules, mots a-z0-9 séparés
// d'une seule espace.
QString normaliser(const commun::Valeur& texte);
// Le nom normalisé sans ses mots vides ; le nom entier s'il n'en reste rien.
QString _coeur(const QString& nom_normalise);
// Les chiffres décimaux du texte (de toute écriture), dans leur ordre.
QString chiffres(const commun::Valeur& texte);
// "AAAA-MM-JJ" d'une date écrite jour, mois, année ; "" sinon.
QString date_iso(const commun::Valeur& texte);
// Les chiffres du compte bancaire du document (8 au moins) ; "" sinon.
QString cle_compte(const Champs& champs);
// Le nom écrit sur le document selon son genre, sans blancs aux bouts.
QString nom_sur_document(const QString& document, const Champs& champs);

// Crée au besoin les tables locales du scan ; rend la connexion du fil.
commun::sqlite::Connexion& _tables();
// Retient une validation : la dernière valeur l'emporte, `nombre` compte ses
// confirmations d'affilée.
void _retenir(const QString& genre, const QString& cle_, const QString& valeur);
// La valeur retenue pour ce genre et cette clé, ou "".
QString _rappel(const QString& genre, const QString& cle_);

// Après la validation d'un document scanné pour ce client.
void memoriser_client(qint64 client_id, const QString& document, const Champs& champs);
// Après l'enregistrement d'un bon scanné : la désignation lue désigne cet article.
void memoriser_article(const QString& designation, const QString& article);

// Objet lu dans un message du relais (table ordonnée ou objet JSON de Qt) ; rien sinon.
std::optional<commun::Enregistrement> table_lue(const commun::Valeur& v);
// Liste lue dans un message du relais ; vide pour toute autre valeur.
QVariantList liste_lue(const commun::Valeur& v);

// --- Client derrière un document ---

struct PropositionClient {
    std::optional<qint64> client_id;  // rien : le client se choisit à la main
    QString raison;
    bool sur = false;  // désigné par l'utilisateur lui-même
};
// Le client qui a remis le document, selon la première règle qui décide.
PropositionClient proposer_client(const QString& document, const Champs& champs,
                                  std::optional<qint64> attente_client_id = std::nullopt,
                                  const QString& client_tel_uid = QString());
// Client actif de cet uid, ou rien.
std::optional<commun::Enregistrement> _client_actif_par_uid(const QString& uid);
struct MontantClient {
    qint64 client_id = 0;
    QString libelle;  // « BL n° … » ou « son solde »
    double montant = 0.0;
};
// Totaux des bons des clients actifs, puis soldes positifs de tous les clients.
QList<MontantClient> _montants_des_clients();

// --- Lignes d'un bon scanné ---

// Articles du poste, puis ceux du stock qu'il n'a pas (casse ignorée).
QStringList noms_articles();
// L'article de la liste que désigne la ligne lue, ou "". Sans liste donnée,
// noms_articles().
QString proposer_article(const QString& designation, const QString& reference = QString(),
                         const std::optional<QStringList>& noms = std::nullopt);
// Lignes lues prêtes pour le bon : designation, article, metrage, prix.
QList<commun::Enregistrement> lignes_pour_bl(const Champs& champs);

// --- Paiement scanné ---

struct PropositionPaiement {
    QString mode;
    QString numero;
    QString echeance;  // ISO ou ""
    double montant = 0.0;
    QString statut;
    friend bool operator==(const PropositionPaiement&, const PropositionPaiement&) = default;
};
// Paiement proposé d'après les champs lus ; `aujourdhui` (ISO) vide : la date du jour.
PropositionPaiement proposer_paiement(const QString& document, const Champs& champs,
                                      const QString& aujourdhui = QString());
// Vérifie puis crée l'opération « Paiement » ; rend son id. ErreurScan pour une
// règle non respectée ; PeriodeCloturee passe telle quelle.
qint64 enregistrer_paiement(qint64 client_id, const QString& date_remise, const QString& mode, const QString& numero,
                            const QString& echeance, double montant, const QString& statut,
                            const QString& notes = QString());

// --- Images gardées ---

// Dossier des images gardées (« scans » du dossier de données) ; non créé.
QString dossier_images();
// Écrit l'image reçue dans le dossier du mois et la lie au client ; rend le
// chemin du fichier, ou rien pour un client inconnu, une image vide ou un autre
// genre. Un base64 mal complété lève ErreurScan avant tout fichier.
std::optional<QString> enregistrer_image(qint64 client_id, const QString& document, const QString& image_base64,
                                         const QString& resume = QString());
// Images gardées du client, des plus récentes aux plus anciennes : id, document,
// chemin, resume, cree_le (le fichier peut manquer).
QList<commun::Enregistrement> images_du_client(qint64 client_id);
// Retire l'image (fichier et ligne) ; un fichier déjà parti n'est pas une erreur.
void supprimer_image(qint64 image_id);

// --- Coût des lectures ---

inline const QString P_TAUX_DH = QStringLiteral("scan_taux_dh");
inline const QString P_PLAFOND_DH = QStringLiteral("scan_plafond_dh");
inline const QString P_PLAFOND_PREVENU = QStringLiteral("scan_plafond_prevenu");
inline constexpr double TAUX_DH_PAR_DEFAUT = 10.0;

// Prix en dollars par million de jetons.
struct Prix {
    double entree = 0.0;
    double sortie = 0.0;
};
struct PrixLong {
    qint64 seuil = 0;  // au-delà de ce nombre de jetons d'entrée
    Prix prix;
};
extern const QMap<QString, Prix> TARIFS;
extern const QMap<QString, PrixLong> TARIFS_LONGS;
extern const commun::TableOrdonnee<Prix> TARIFS_FAMILLES;
extern const Prix TARIF_INCONNU;

struct TarifTrouve {
    double entree = 0.0;
    double sortie = 0.0;
    bool connu = false;  // identifiant exact d'un modèle des tables
    friend bool operator==(const TarifTrouve&, const TarifTrouve&) = default;
};

struct CoutLecture {
    QString modele;
    qint64 jetons_entree = 0;  // jetons du cache compris
    qint64 jetons_sortie = 0;
    double cout_usd = 0.0;
    bool tarif_connu = false;
};
struct LectureComptee : CoutLecture {
    QString scan_id;
    QString etape;
};
struct Bilan {
    qint64 scans = 0;  // identifiants de scan distincts
    qint64 lectures = 0;
    qint64 relectures = 0;
    double usd = 0.0;
    double dh = 0.0;
    double moyen_usd = 0.0;
    qint64 jetons_entree = 0;
    qint64 jetons_sortie = 0;
};
struct CoutDocument {
    qint64 scans = 0;
    double usd = 0.0;
};
struct ResumeCouts {
    Bilan aujourdhui;
    Bilan mois;
    Bilan mois_dernier;
    Bilan total;
    QMap<QString, CoutDocument> par_document;  // mois en cours ; "?" sans genre
};
struct DernierCout {
    QString cree_le;
    QString scan_id;
    QString document;
    QString etape;
    QString modele;
    qint64 jetons_entree = 0;
    qint64 jetons_sortie = 0;
    double cout_usd = 0.0;
};

// Dirhams pour un dollar ; 10.0 quand le réglage ne donne pas un nombre positif.
double taux_dh();
// Plafond du mois en dirhams, 0 pour aucun.
double plafond_dh();
// Le taux d'abord, puis le plafond ; un argument absent laisse son réglage.
// Une valeur qui n'est pas un nombre lève ErreurScan.
void definir_reglages_cout(const std::optional<commun::Valeur>& taux = std::nullopt,
                           const std::optional<commun::Valeur>& plafond = std::nullopt);

// Prix d'un modèle pour ce nombre de jetons d'entrée.
TarifTrouve tarif(const commun::Valeur& modele, qint64 jetons_entree = 0);
// Coût estimé d'une lecture ; rien pour un usage simulé, nul ou qui n'est pas une table.
std::optional<CoutLecture> cout_usage(const commun::Valeur& modele, const commun::Valeur& usage);

// La connexion du fil, la table scan_couts présente.
commun::sqlite::Connexion& _table_couts();
// Compte une lecture reçue du relais une seule fois par scan et par étape ;
// rien pour une lecture déjà comptée ou sans coût.
std::optional<LectureComptee> enregistrer_cout(const commun::Enregistrement& message,
                                               const QString& etape = QStringLiteral("lecture"),
                                               const std::optional<QDateTime>& maintenant = std::nullopt);
// Lecture et relecture du scan, en dollars.
double cout_du_scan(const commun::Valeur& scan_id);
// Totaux des lectures comptées entre deux jours ("AAAA-MM-JJ", début compris,
// fin exclue ; vide : sans borne).
Bilan _bilan(commun::sqlite::Connexion& conn, const QString& debut = QString(), const QString& fin = QString());
// Premier jour du mois de `jour` décalé de `decalage` mois.
QDate _debut_mois(const QDate& jour, int decalage = 0);
ResumeCouts resume_couts(const std::optional<QDate>& aujourdhui = std::nullopt);
// Les dernières lectures comptées, des plus récentes aux plus anciennes.
QList<DernierCout> derniers_couts(int limite = 300);
// Avertissement, une fois par mois, quand le coût du mois atteint le plafond ; "" sinon.
QString alerte_plafond(const std::optional<QDate>& aujourdhui = std::nullopt);

// "0,0042 $", "1 234,50 $".
QString formater_usd(double usd);
// "0,004 DH", "1 234,50 DH".
QString formater_dh(double dh);

}  // namespace app::scan

// Scan par téléphone : règles de texte appliquées à ce qui a été lu sur un
// document, et mémoire apprise des validations du poste.
#pragma once

#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"
#include "commun/table_ordonnee.h"

#include <QJsonObject>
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

}  // namespace app::scan

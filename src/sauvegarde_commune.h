#pragma once

#include "commun/erreurs.h"
#include "commun/table_ordonnee.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Archive de sauvegarde des deux bases prises au même moment : écriture,
// liste des archives du dossier des sauvegardes et vérification d'une archive
// sans toucher aux bases vivantes.
namespace sauvegarde_commune {

inline const QString NOM_CLIENTS = QStringLiteral("ferolan.db");
inline const QString NOM_STOCK = QStringLiteral("tavustock.db");
inline const QString NOM_CONTENU = QStringLiteral("contenu.json");
// Préfixe des archives du jour.
inline const QString PREFIXE_AUTO = QStringLiteral("tavu_auto_");

// Fichier qui n'est pas une sauvegarde combinée utilisable ; son texte est le
// message montré à l'utilisateur.
class SauvegardeInvalide : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// Ce que vérifier rapporte d'une sauvegarde.
struct Verification {
    qint64 clients = 0;
    qint64 operations = 0;
    int version = 1;               // version du schéma de la base client archivée
    bool tavustock = false;        // l'archive tient une base de stock, vérifiée aussi
    bool ancien_format = false;    // ancienne sauvegarde « .db » de la seule base client
    QString date;                  // « date » du résumé, "" sans résumé lisible
    std::optional<qint64> articles;    // seulement avec tavustock
    std::optional<qint64> mouvements;  // du résumé, seulement avec tavustock
};

// Dossier des sauvegardes (celui de la base client) ; rien n'est créé ici.
QString dossier();

// Vrai quand le fichier de la base de stock existe sur ce poste.
bool _stock_utilise();

// Première colonne de la première ligne de chaque requête, lue par une
// connexion en lecture seule sur `fichier` ; 0 pour une requête en échec.
commun::TableOrdonnee<qint64> _compter(const QString& fichier, const commun::TableOrdonnee<QString>& requetes);

// Écrit l'archive (sans destination : « tavu_AAAA-MM-JJ_HHhMMSS.zip » dans le
// dossier des sauvegardes, créé au besoin) sous un nom « .partiel » renommé à
// la fin ; rend son chemin. Toute erreur remonte telle quelle, et une archive
// de même nom reste intacte.
QString creer(const QString& destination = QString());

// Archives « tavu_*.zip » du dossier des sauvegardes, les plus récentes d'abord.
QStringList lister();

// Extrait de l'archive, dans `cible`, les seuls membres connus ; rend le résumé
// lu de « contenu.json », vide sans résumé lisible. Lève SauvegardeInvalide.
QJsonObject _extraire(const QString& fichier, const QString& cible);

// Vérifie une archive (ou une ancienne sauvegarde « .db ») dans un dossier
// temporaire ; lève SauvegardeInvalide avec le message à montrer.
Verification verifier(const QString& fichier);

// --- Sauvegardes du jour et de fermeture ---

// Valide les écritures en attente des connexions du fil graphique (erreurs ignorées).
void _valider_ecritures_en_cours();
// Provisoire : valide les écritures puis confie la tâche « sauvegarde-du-jour »
// au coureur de tâches, qui ne fait encore rien ; rend la main aussitôt.
void automatique_en_fond();
// Provisoire : nombre d'appels de automatique_en_fond.
int _sauvegardes_du_jour_provisoires();
// Provisoire : valide les écritures puis confie la tâche « sauvegarde-fermeture »
// (qui ne sauvegarde encore rien) ; rend la main aussitôt.
void fermeture_en_fond();
// Provisoire : nombre d'appels de fermeture_en_fond, et geste joué au début de
// chaque appel (un test peut y lever une erreur ; rien l'enlève).
int _sauvegardes_fermeture_provisoires();
void _definir_geste_fermeture_provisoire(std::function<void()> geste);

}  // namespace sauvegarde_commune

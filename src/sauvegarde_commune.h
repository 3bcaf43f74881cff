#pragma once

#include "app/config.h"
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

// Nom de l'archive de fermeture, remplacée à chaque fermeture d'une fenêtre.
inline const QString NOM_FERMETURE = QStringLiteral("tavu_derniere_fermeture.zip");

// Vrai quand la base client (connexion du fil) a des clients, ou quand le
// stock est utilisé sur ce poste ; faux sans table des clients.
bool _a_sauvegarder();
// Archive du jour « tavu_auto_AAAA-MM-JJ.zip », écrite seulement si elle
// n'existe pas encore, puis rotation par nom qui garde les `jours_conserves`
// dernières ; rien quand il n'y a rien à sauvegarder.
std::optional<QString> automatique(int jours_conserves = app::config::JOURS_SAUVEGARDES_AUTO);
// Archive de fermeture, remplacée d'un bloc ; rien quand il n'y a rien à sauvegarder.
std::optional<QString> fermeture();
// Valide les écritures en attente des connexions du fil graphique (erreurs ignorées).
void _valider_ecritures_en_cours();
// Valide les écritures puis confie la tâche « sauvegarde-du-jour » ; rend la
// main aussitôt. Fil graphique seulement.
void automatique_en_fond();
// Valide les écritures puis confie la tâche « sauvegarde-fermeture » : archive
// de fermeture, puis copies dues sur la clé et sur Google Drive. Fil graphique
// seulement.
void fermeture_en_fond();
// Corps de la tâche « sauvegarde-fermeture ».
void _travail_de_fermeture();

// --- Restauration des deux bases ---

// Remet les deux bases dans l'état de la sauvegarde (archive combinée, ou
// ancienne « .db » de la seule base client) après une archive de sécurité de
// l'état actuel, dont le chemin est rendu. Sur le poste principal, la base
// client reçoit une nouvelle identité. Lève SauvegardeInvalide pour un fichier
// refusé ; les autres erreurs remontent telles quelles.
QString restaurer(const QString& fichier, bool garder_comptes = false);
// Test : appelé avec le chemin provisoire de la base de stock copiée quand ce
// poste n'en avait pas, avant sa mise en place.
void _definir_crochet_copie_stock_de_test(std::function<void(const QString& provisoire)> crochet);

}  // namespace sauvegarde_commune

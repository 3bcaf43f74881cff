#pragma once

#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QString>

#include <memory>
#include <optional>

// Le fichier de la base de stock : connexions de chaque fil, création et mise
// à niveau du schéma, copie du fichier, vérification et restauration.
//
// Règle des transactions (celle de l'enveloppe SQLite) : toute modification de
// lignes dans une TransactionEcriture ; schéma, PRAGMA et lectures hors
// transaction prennent effet aussitôt.
namespace tavustock::base_donnees {

using commun::sqlite::Connexion;
using commun::sqlite::ErreurSqlite;

// Fichier qui n'est pas une base TavuStock exploitable ; le texte est le
// message montré à l'utilisateur.
class SauvegardeInvalide : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// Version du schéma que ce programme crée et vers laquelle il met à niveau.
inline constexpr int VERSION_SCHEMA = 10;

// Script de création : tables et index de la version 10, chacun avec IF NOT EXISTS.
extern const QString SCHEMA;

// --- Connexions -----------------------------------------------------------------

// La connexion du fil appelant, ouverte à la première demande : une seule,
// partagée, pour le fil principal ; une à lui pour chaque autre fil.
Connexion& connexion();

// Nouvelle connexion réglée (dossiers créés, clés étrangères, WAL, synchronous
// FULL, attente de 5000 ms) ; en cas d'échec rien n'est gardé.
std::unique_ptr<Connexion> _ouvrir_connexion();

// La connexion partagée du fil principal si elle est ouverte, sinon nulle :
// dit si l'application de stock sert déjà sur ce poste.
Connexion* _connexion();

// Identité de la connexion partagée ouverte : son numéro d'ouverture, rien
// quand elle est fermée. Change à chaque réouverture.
std::optional<quint64> _identite_connexion();

// Empreinte de la connexion partagée, rien quand elle est fermée ; n'en ouvre
// aucune. Lève quand elle ne se lit pas.
std::optional<commun::sqlite::EmpreinteConnexion> empreinte_connexion_principale();

// Ferme la connexion propre au fil appelant (fil de synchronisation, tâche de
// fond) et libère sa place ; les erreurs de fermeture sont ignorées.
void fermer_connexion_du_fil();
// Vrai quand le fil appelant a sa connexion à cette base ouverte.
bool connexion_du_fil_ouverte();

// Valide, vide le journal WAL et ferme la connexion partagée du fil principal ;
// la prochaine demande la rouvre. Sans effet si elle n'est pas ouverte.
void fermer();
// Fin du programme : ferme les connexions de tous les fils, puis la partagée
// comme fermer() ; le fichier de la base tient alors seul toutes les données.
void fermer_tout();

// --- Schéma -----------------------------------------------------------------------

// Vrai quand une table porte exactement ce nom (casse comprise).
bool _table_existe(Connexion& conn, const QString& nom);

// Version du schéma stockée : 0 sans table parametres, 1 sans version lisible.
int version_base();

// Crée les tables d'une base neuve, ou met une base plus ancienne à la version
// courante après une copie « avant_migration_vN.db » ; puis index, identifiant
// de l'installation et version, validés ensemble. N'annule rien en cas d'échec :
// le prochain appel reprend les migrations.
void initialiser();

// --- Copie, vérification et restauration -------------------------------------------

// Copie la base vivante, ouverte et en service, dans un fichier autonome
// (mode DELETE, sans fichier annexe) qui remplace celui de `destination` ;
// dossiers créés au besoin. Sans destination : « sauvegarde_<date>_<HH>h<mm>.db »
// dans le dossier des sauvegardes. Rend le chemin écrit.
QString sauvegarder(const QString& destination = QString());

// Résumé d'une base de stock vérifiée.
struct ResumeSauvegarde {
    qint64 articles = 0;
    qint64 depots = 0;
    int version = 1;  // 1 sans version lisible
};

// Vérifie, sans le modifier, qu'un fichier est une base de stock saine ;
// lève SauvegardeInvalide sinon.
ResumeSauvegarde verifier_sauvegarde(const QString& fichier_source);

// Remet le contenu d'une base de stock dans la base ouverte, après une copie de
// sûreté « avant_restauration_<horodatage>.db », puis la met à niveau. Les
// connexions des autres fils restent ouvertes et voient le contenu restauré.
// Rend le chemin de la copie de sûreté.
QString restaurer(const QString& fichier_source);

}  // namespace tavustock::base_donnees

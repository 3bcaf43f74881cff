#pragma once

#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/schema.h"
#include "commun/sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

// Le fichier de la base client, les connexions de chaque fil et le schéma.
namespace app::base_donnees {

using commun::ErreurValeur;
using commun::sqlite::Connexion;
using commun::sqlite::ErreurSqlite;

// Fichier qui n'est pas une base client utilisable ; message pour l'utilisateur.
class SauvegardeInvalide : public commun::Erreur {
public:
    using commun::Erreur::Erreur;
};

// Version du schéma que ce programme crée et vers laquelle il met à niveau.
inline constexpr int VERSION_SCHEMA = 15;

// Date d'opération ni vide ni un jour AAAA-MM-JJ : la condition de l'index
// partiel idx_operations_dates_irregulieres, qu'une requête reprend mot pour
// mot pour que SQLite s'en serve.
inline const QString DATE_IRREGULIERE =
    QStringLiteral("date_operation <> '' AND date_operation NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'");

// Numéro de chèque qui commence ou finit par autre chose qu'une lettre ou un
// chiffre ASCII (un blanc autour, par exemple) : la condition de l'index
// partiel idx_operations_numeros_bordes, reprise mot pour mot par la requête.
inline const QString NUMERO_BORDE =
    QStringLiteral("(numero_cheque GLOB '[^0-9A-Za-z]*' OR numero_cheque GLOB '*[^0-9A-Za-z]')");

// Script de création : tables et index du schéma, chacun avec IF NOT EXISTS.
extern const QString SCHEMA;

// Une étape de mise à niveau (instruction SQL, ou opération qui fait ses
// propres instructions) ; aucune ne valide.
using EtapeMigration = commun::schema::EtapeMigration;

// Étapes par version cible, appliquées dans l'ordre croissant au-dessus de la
// version stockée ; chacune est sans effet sur une base qui a déjà son changement.
extern const std::map<int, QList<EtapeMigration>> MIGRATIONS;

// La connexion du fil appelant, ouverte à la première demande : une seule,
// partagée, pour le fil principal ; une à lui pour chaque autre fil.
Connexion& connexion();

// Nouvelle connexion réglée (dossiers créés, WAL, clés étrangères, synchronous
// FULL, attente de 5000 ms) ; rien n'est gardé.
std::unique_ptr<Connexion> _ouvrir_connexion();

// Vrai quand une table porte exactement ce nom (casse comprise).
bool _table_existe(Connexion& conn, const QString& nom);

// Version du schéma stockée : 0 sans table parametres, 1 sans version lisible.
int version_base();

// Valide, vide le journal WAL et ferme la connexion partagée du fil principal ;
// la prochaine demande la rouvre. Sans effet si elle n'est pas ouverte.
void fermer();
// Fin du programme : ferme les connexions de tous les fils, puis la partagée
// comme fermer() ; le fichier de la base tient alors seul toutes les données.
void fermer_tout();

// Vrai quand la connexion partagée du fil principal est ouverte.
bool connexion_principale_ouverte();

// La connexion partagée du fil principal si elle est ouverte, sinon nulle ;
// ne l'ouvre jamais.
Connexion* _connexion();

// Identité de la connexion partagée ouverte : son numéro d'ouverture, rien
// quand elle est fermée. Change à chaque réouverture.
std::optional<quint64> _identite_connexion();

// Empreinte de la connexion partagée, rien quand elle est fermée ; n'en ouvre
// aucune. Lève quand elle ne se lit pas.
std::optional<commun::sqlite::EmpreinteConnexion> empreinte_connexion_principale();

// Nombre de changements vus par la connexion partagée, rien si elle est fermée.
std::optional<qint64> changements_connexion_principale();

// Ferme la connexion propre au fil appelant (fil de synchronisation, tâche de
// fond) et libère sa place ; la prochaine demande en rouvre une.
void fermer_connexion_du_fil();
// Vrai quand le fil appelant a sa connexion à cette base ouverte.
bool connexion_du_fil_ouverte();

// --- Schéma et copies de la base ---

// Crée ou met à niveau la base du fil appelant jusqu'à VERSION_SCHEMA, après une
// copie de sûreté « avant_migration_vN.db » d'une base plus ancienne, puis
// valide. Une erreur annule la transaction ouverte et remonte telle quelle.
void initialiser();

// Donne une fois le droit « articles » aux comptes qui ont « tarifs » ou
// « stock » ; ne valide pas.
void _donner_acces_articles_une_fois(Connexion& conn);

// Étapes des migrations (colonnes ajoutées seulement quand elles manquent).
void _migration_3(Connexion& conn);
void _migration_4(Connexion& conn);
void _migration_5(Connexion& conn);
void _migration_6(Connexion& conn);
void _migration_7(Connexion& conn);
void _migration_8(Connexion& conn);
void _migration_9(Connexion& conn);
void _migration_10(Connexion& conn);
void _migration_11(Connexion& conn);
void _migration_13(Connexion& conn);
void _migration_14(Connexion& conn);
void _migration_15(Connexion& conn);

// Copie la base (ce qui est validé, après validation de ce fil) dans un fichier
// SQLite autonome, en journal DELETE et sans fichier annexe ; crée les dossiers
// manquants et remplace une copie précédente. Rend le chemin écrit. Les erreurs
// SQLite et de fichiers remontent telles quelles.
QString sauvegarder(const QString& destination);

// --- Vérification et restauration des sauvegardes ---

// Réglages propres au poste, gardés par une restauration qui garde les comptes.
inline const QStringList PARAMETRES_DU_POSTE = {QStringLiteral("mode_poste"),
                                                QStringLiteral("adresse_poste_principal")};

// Ce que contient une sauvegarde vérifiée.
struct ResumeSauvegarde {
    qint64 clients = 0;
    qint64 operations = 0;
    int version = 1;  // « version_schema » stockée, 1 sans version lisible
};

// Vérifie, sans le modifier et par une connexion en lecture seule à lui, qu'un
// fichier est une base client saine ; lève SauvegardeInvalide sinon.
ResumeSauvegarde verifier_sauvegarde(const QString& fichier_source);

// Remet le contenu d'une sauvegarde dans la base ouverte, après une copie de
// sûreté « avant_restauration_<horodatage>.db », puis la met à niveau ; avec
// `garder_comptes`, les comptes du poste et ses PARAMETRES_DU_POSTE sont remis
// (s'il avait au moins un compte). Les connexions des autres fils restent
// ouvertes et lisent le contenu restauré. Rend le chemin de la copie de sûreté.
QString restaurer(const QString& fichier_source, bool garder_comptes = false);

// Comptes et réglages du poste lus avant la restauration.
struct CeQuiReste {
    QList<commun::Enregistrement> comptes;  // lignes de `utilisateurs`, toutes colonnes
    commun::Enregistrement reglages;        // clé -> valeur, clés absentes omises
};

// Étapes de restaurer.
void _copier_dans_la_base(const QString& fichier_source);
CeQuiReste _lire_ce_qui_reste(Connexion& conn);
// Remplace les comptes et écrit les réglages, en une transaction validée.
void _remettre_ce_qui_reste(Connexion& conn, const CeQuiReste& garde);
// Premier nom libre de copie de sûreté pour cet horodatage :
// « avant_restauration_<h>.db », puis « …_2.db »...
QString _chemin_avant_restauration(const QString& horodatage);

}  // namespace app::base_donnees

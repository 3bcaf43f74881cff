#pragma once

#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QString>

#include <memory>
#include <optional>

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

// Script de création : tables et index du schéma, chacun avec IF NOT EXISTS.
extern const QString SCHEMA;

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

// Vrai quand la connexion partagée du fil principal est ouverte.
bool connexion_principale_ouverte();

// Nombre de changements vus par la connexion partagée, rien si elle est fermée.
std::optional<qint64> changements_connexion_principale();

// Ferme la connexion propre au fil appelant (fil de synchronisation, tâche de
// fond) et libère sa place ; la prochaine demande en rouvre une.
void fermer_connexion_du_fil();

// --- Copie de la base ---

// Copie la base (ce qui est validé, après validation de ce fil) dans un fichier
// SQLite autonome, en journal DELETE et sans fichier annexe ; crée les dossiers
// manquants et remplace une copie précédente. Rend le chemin écrit. Les erreurs
// SQLite et de fichiers remontent telles quelles.
QString sauvegarder(const QString& destination);

}  // namespace app::base_donnees

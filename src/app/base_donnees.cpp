/*
 * Holds the SQL schema of the client base and gives the rest of the program its connections to it.
 * Nearly all functions go through one shared ConnexionsParFil, created on first use with
 * _ouvrir_connexion() as its opener. The main connection can be closed and inspected separately
 * from that of the calling thread. The change count and the identity come back empty when there is
 * no main connection, so callers must handle that case.
 */
#include "app/base_donnees.h"

#include "app/config.h"
#include "commun/dossiers.h"
#include "commun/nombres.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace app::base_donnees {

using commun::sqlite::ConnexionsParFil;

// Every statement carries IF NOT EXISTS, so the text can run again on an existing base; for the
// same reason, a column added here does not reach a table that already exists. Operations, special
// prices and documents refer to their client with a cascading delete, which SQLite applies only
// when foreign keys are enabled. The journal has no such reference, so its lines outlive the
// client. NOCASE folds ASCII letters only: "Dupont" and "DUPONT" collide as client names, "Élan"
// and "élan" do not. An empty uid is the default, and no index makes uids unique.
const QString SCHEMA = QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS clients (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nom TEXT NOT NULL,
    code_client TEXT NOT NULL DEFAULT '',
    ville TEXT NOT NULL DEFAULT '',
    telephone TEXT NOT NULL DEFAULT '',
    adresse TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    commercial TEXT NOT NULL DEFAULT '',
    solde_initial REAL NOT NULL DEFAULT 0,
    instance_initiale REAL NOT NULL DEFAULT 0,
    actif INTEGER NOT NULL DEFAULT 1,
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT '',
    ice TEXT NOT NULL DEFAULT '',
    identifiant_fiscal TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_nom ON clients (nom COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_clients_ville ON clients (ville COLLATE NOCASE);

CREATE TABLE IF NOT EXISTS operations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    date_operation TEXT NOT NULL DEFAULT '',
    numero_bl TEXT NOT NULL DEFAULT '',
    type_operation TEXT NOT NULL,
    type_livraison TEXT NOT NULL DEFAULT '',
    activite TEXT NOT NULL DEFAULT '',
    article TEXT NOT NULL DEFAULT '',
    metrage REAL,
    prix_unitaire REAL,
    type_remise TEXT NOT NULL DEFAULT '',
    remise REAL,
    notes TEXT NOT NULL DEFAULT '',
    montant_livraison REAL,
    mode_paiement TEXT NOT NULL DEFAULT '',
    numero_cheque TEXT NOT NULL DEFAULT '',
    date_echeance TEXT NOT NULL DEFAULT '',
    date_impaye TEXT NOT NULL DEFAULT '',
    date_encaissement TEXT NOT NULL DEFAULT '',
    montant_paye REAL,
    statut_paiement TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL DEFAULT '',
    instance REAL NOT NULL DEFAULT 0,
    solde_client REAL NOT NULL DEFAULT 0,
    regle_autrement INTEGER NOT NULL DEFAULT 0,
    impaye_uid TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_operations_client ON operations (client_id, date_operation);
CREATE INDEX IF NOT EXISTS idx_operations_cheque ON operations (client_id, numero_cheque);

CREATE TABLE IF NOT EXISTS listes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    categorie TEXT NOT NULL,
    valeur TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_listes_valeur ON listes (categorie, valeur COLLATE NOCASE);

CREATE TABLE IF NOT EXISTS parametres (
    cle TEXT PRIMARY KEY,
    valeur TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS correspondance_articles (
    article TEXT PRIMARY KEY COLLATE NOCASE,
    activite TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS tarifs_articles (
    article TEXT PRIMARY KEY COLLATE NOCASE,
    prix_base REAL,
    modifie_le TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS tarifs_clients (
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    article TEXT NOT NULL COLLATE NOCASE,
    prix_special REAL NOT NULL,
    modifie_le TEXT NOT NULL,
    PRIMARY KEY (client_id, article)
);
CREATE INDEX IF NOT EXISTS idx_tarifs_clients_client ON tarifs_clients (client_id);

CREATE TABLE IF NOT EXISTS utilisateurs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nom_utilisateur TEXT NOT NULL,
    mot_de_passe TEXT NOT NULL,
    role TEXT NOT NULL,
    acces_modules TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL,
    mot_de_passe_provisoire INTEGER NOT NULL DEFAULT 0,
    numero_secours TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_utilisateurs_nom ON utilisateurs (nom_utilisateur COLLATE NOCASE);

CREATE TABLE IF NOT EXISTS journal (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    horodatage TEXT NOT NULL,
    action TEXT NOT NULL,
    entite TEXT NOT NULL,
    entite_id INTEGER,
    client_id INTEGER,
    client_nom TEXT NOT NULL DEFAULT '',
    detail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_journal_client ON journal (client_id, id);

CREATE TABLE IF NOT EXISTS pieces (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    genre TEXT NOT NULL,
    numero TEXT NOT NULL DEFAULT '',
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    date_piece TEXT NOT NULL DEFAULT '',
    date_limite TEXT NOT NULL DEFAULT '',
    statut TEXT NOT NULL DEFAULT '',
    lignes TEXT NOT NULL DEFAULT '[]',
    notes TEXT NOT NULL DEFAULT '',
    reference TEXT NOT NULL DEFAULT '',
    numero_bl TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    supprime_le TEXT NOT NULL DEFAULT '',
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_pieces_client ON pieces (client_id, date_piece);
CREATE INDEX IF NOT EXISTS idx_pieces_uid ON pieces (uid);
)SQL");

namespace {

ConnexionsParFil& connexions()
{
    // A local static rather than a global: nothing is built before the first call, and C++
    // guarantees a single construction even if several threads arrive together.
    static ConnexionsParFil instance(_ouvrir_connexion);
    return instance;
}

}  // namespace

// Ownership passes to the caller. The paths are asked from config at each opening, not kept here.
std::unique_ptr<Connexion> _ouvrir_connexion()
{
    // SQLite can create a missing file but not its folder, so the folders come before the opening.
    commun::dossiers::creer_dossier(config::DOSSIER_DONNEES());
    commun::dossiers::creer_dossier(config::DOSSIER_SAUVEGARDES());
    return commun::sqlite::ouvrir_base_reglee(config::FICHIER_BASE());
}

// The connection stays owned by the shared object: callers must neither delete it nor keep the
// reference past a closing.
Connexion& connexion() { return connexions().connexion(); }

// Works on the connection it is given, without going through the shared object, so it also suits a
// connection opened elsewhere.
bool _table_existe(Connexion& conn, const QString& nom) { return commun::sqlite::table_existe(conn, nom); }

// Needs a live connection and so goes through connexion(), unlike the state queries below.
int version_base() { return commun::sqlite::version_du_schema(connexion()); }

// Hands preparer_fermeture to the shared object for the main connection alone; fermer_tout() does
// the same for all of them.
void fermer() { connexions().fermer_principale(commun::sqlite::preparer_fermeture); }

void fermer_tout() { connexions().fermer_tout(commun::sqlite::preparer_fermeture); }

bool connexion_principale_ouverte() { return connexions().principale_ouverte(); }

// May be null, unlike the reference from connexion(); the pointer gives no ownership.
Connexion* _connexion() { return connexions().principale(); }

std::optional<commun::sqlite::EmpreinteConnexion> empreinte_connexion_principale()
{
    return connexions().empreinte_principale();
}

// Identifies the connection by its count of openings, not by its address, since a reopened
// connection may land at the same address. Empty when closed, so an old number is not taken for a
// live connection.
std::optional<quint64> _identite_connexion()
{
    if (!connexions().principale_ouverte())
        return std::nullopt;
    return connexions().ouvertures_principale();
}

// Zero and empty differ: zero is an open connection that has changed nothing, empty means no main
// connection. The count is read from the connection itself, so two readings compare only while
// _identite_connexion() stays the same.
std::optional<qint64> changements_connexion_principale()
{
    const Connexion* conn = connexions().principale();
    if (conn == nullptr)
        return std::nullopt;
    return conn->changements_totaux();
}

// Passes no preparer_fermeture, unlike the two closings above, and leaves the connections of other
// threads alone.
void fermer_connexion_du_fil() { connexions().fermer_ce_fil(); }

bool connexion_du_fil_ouverte() { return connexions().ouverte_pour_ce_fil(); }

QString sauvegarder(const QString& destination)
{
    // Copies through the open connection, not from the file's path: a plain file copy could miss
    // pages still in the write-ahead log.
    return commun::sqlite::copier_dans_fichier(connexion(), destination);
}

}  // namespace app::base_donnees

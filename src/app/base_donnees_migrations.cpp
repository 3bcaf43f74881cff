// Création et mise à niveau du schéma de la base client.
#include "app/base_donnees.h"

#include "app/config.h"
#include "commun/dossiers.h"
#include "commun/schema.h"

#include <QSet>
#include <QUuid>

namespace app::base_donnees {

namespace {

QString nouvel_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QSet<QString> colonnes(Connexion& conn, const QString& table)
{
    QSet<QString> noms;
    for (const auto& ligne : conn.lignes(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        noms.insert(ligne[QStringLiteral("name")].toString());
    return noms;
}

// A column to add: `nom` serves the presence test, `definition` is the text put after ADD COLUMN
// and must begin with the same name. SQLite refuses to add a NOT NULL column without a non-null
// default, hence the DEFAULT that goes with each NOT NULL here.
struct Colonne {
    QString nom;
    QString definition;
};

// Ajoute les colonnes absentes, d'après une seule lecture des colonnes.
void ajouter_colonnes(Connexion& conn, const QString& table, const QList<Colonne>& a_ajouter)
{
    // Read once, before the first ALTER: a list naming the same column twice would try to add it
    // twice and fail on the second.
    const QSet<QString> presentes = colonnes(conn, table);
    for (const Colonne& c : a_ajouter)
        if (!presentes.contains(c.nom))
            conn.executer(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, c.definition));
}

const QString CLIENTS = QStringLiteral("clients");
const QString OPERATIONS = QStringLiteral("operations");
const QString UTILISATEURS = QStringLiteral("utilisateurs");

// Shared by clients and operations in _migration_11. The default '' means « not assigned yet »: it
// is the value that migration looks for when it fills the rows, and the one the unique uid indexes
// leave out.
const Colonne UID{QStringLiteral("uid"), QStringLiteral("uid TEXT NOT NULL DEFAULT ''")};
const Colonne ENTREPRISE_ID{QStringLiteral("entreprise_id"), QStringLiteral("entreprise_id TEXT NOT NULL DEFAULT ''")};

// TRIM comes before DISTINCT, so « Lin » and « Lin  » give a single list entry, and an article
// made only of spaces gives none.
const QString MIGRATION_2 = QStringLiteral(
    "INSERT OR IGNORE INTO listes (categorie, valeur)\n"
    "SELECT DISTINCT 'article', TRIM(article)\n"
    "FROM operations\n"
    "WHERE TRIM(article) <> ''");

// `nom_cle` identifies the account here, where `utilisateurs` uses `id`;
// _donner_acces_articles_une_fois relies on that difference when it writes rights back.
const QString TABLE_COMPTES_HORS_LIGNE = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS comptes_hors_ligne (\n"
    "    nom_cle TEXT PRIMARY KEY,\n"
    "    nom_utilisateur TEXT NOT NULL,\n"
    "    mot_de_passe_hache TEXT NOT NULL,\n"
    "    role TEXT NOT NULL,\n"
    "    acces_modules TEXT NOT NULL DEFAULT '',\n"
    "    derniere_connexion TEXT NOT NULL\n"
    ")");

// The pair (type_donnee, cle) is the key, so a given item has at most one deletion row; recording
// it again must replace or ignore the first.
const QString TABLE_SUPPRESSIONS_SYNC = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS suppressions_sync (\n"
    "    type_donnee TEXT NOT NULL,\n"
    "    cle TEXT NOT NULL,\n"
    "    supprime_le TEXT NOT NULL,\n"
    "    PRIMARY KEY (type_donnee, cle)\n"
    ")");

// Index d'identité synchronisée : après les migrations, qui apportent `uid`.
const QStringList INDEX_UID = {
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_uid ON clients(uid) WHERE uid != ''"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_operations_uid ON operations(uid) WHERE uid != ''"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clients_uid_recherche ON clients(uid)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_operations_uid_recherche ON operations(uid)"),
};

// Les rares dates irrégulières d'un client, trouvées sans parcourir son historique.
const QString INDEX_DATES_IRREGULIERES =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_operations_dates_irregulieres ON operations (client_id, date_operation) WHERE ") +
    DATE_IRREGULIERE;

// Les rares numéros de chèque à blancs autour d'un client, trouvés sans parcourir son historique.
const QString INDEX_NUMEROS_BORDES =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_operations_numeros_bordes ON operations (client_id, numero_cheque) "
                   "WHERE ") +
    NUMERO_BORDE;

// OR REPLACE overwrites a key already stored, so the same statement serves for the first write and
// for the later ones.
const QString ECRIRE_PARAMETRE = QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES (?, ?)");

// Après les migrations, à chaque ouverture : ce que toute base doit tenir.
void apres_migrations(Connexion& conn)
{
    // Creating a unique index fails when two rows already share a non-empty uid, and the error
    // stops the upgrade. Rows still at '' are outside the index condition and may be numerous.
    for (const QString& sql : INDEX_UID)
        conn.executer(sql);
    conn.executer(INDEX_DATES_IRREGULIERES);
    conn.executer(INDEX_NUMEROS_BORDES);
    // Must exist before the last call of this function, which reads the accounts of this table as
    // well as those of `utilisateurs`.
    conn.executer(TABLE_COMPTES_HORS_LIGNE);
    conn.executer(TABLE_SUPPRESSIONS_SYNC);

    // Run again each time, so a configured delivery type that was removed from `listes` comes
    // back.
    for (const QString& type : config::TYPES_LIVRAISON)
        conn.executer(QStringLiteral("INSERT OR IGNORE INTO listes (categorie, valeur) VALUES (?, ?)"),
                      {QStringLiteral("type_livraison"), type});
    // Written once the migration steps have run: a version stored earlier could announce columns
    // the tables do not have yet.
    conn.executer(ECRIRE_PARAMETRE, {QStringLiteral("version_schema"), QString::number(VERSION_SCHEMA)});
    // Created only when missing. _migration_11 copies this identifier into the rows of clients and
    // operations, so drawing a new one over an existing value would separate the base from its own
    // rows.
    if (!conn.premiere_ligne(QStringLiteral("SELECT 1 FROM parametres WHERE cle = 'entreprise_id'")))
        conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('entreprise_id', ?)"),
                      {nouvel_uuid()});
    _donner_acces_articles_une_fois(conn);
}

}  // namespace

void _migration_3(Connexion& conn)
{
    // Existing rows take the default at once, so code reading them meets '' and never NULL. The
    // other added text columns follow the same rule.
    ajouter_colonnes(conn, CLIENTS, {{QStringLiteral("commercial"), QStringLiteral("commercial TEXT NOT NULL DEFAULT ''")}});
}

void _migration_4(Connexion& conn)
{
    ajouter_colonnes(conn, OPERATIONS, {{QStringLiteral("activite"), QStringLiteral("activite TEXT NOT NULL DEFAULT ''")}});
}

void _migration_5(Connexion& conn)
{
    // Operations entered before this version read 0.
    ajouter_colonnes(conn, OPERATIONS,
                     {{QStringLiteral("regle_autrement"), QStringLiteral("regle_autrement INTEGER NOT NULL DEFAULT 0")}});
}

void _migration_6(Connexion& conn)
{
    // Both columns go in one call, so the table's columns are read once; existing clients start at
    // 0 for each.
    ajouter_colonnes(conn, CLIENTS,
                     {{QStringLiteral("solde_initial"), QStringLiteral("solde_initial REAL NOT NULL DEFAULT 0")},
                      {QStringLiteral("instance_initiale"), QStringLiteral("instance_initiale REAL NOT NULL DEFAULT 0")}});
}

void _migration_7(Connexion& conn)
{
    // NOCASE on the key makes « Coton » and « COTON » one article, so a second spelling conflicts
    // instead of adding a row. SQLite folds only ASCII letters: « É » and « é » stay different.
    conn.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS correspondance_articles (\n"
                                 "    article TEXT PRIMARY KEY COLLATE NOCASE,\n"
                                 "    activite TEXT NOT NULL\n"
                                 ")"));
}

void _migration_8(Connexion& conn)
{
    ajouter_colonnes(conn, OPERATIONS, {{QStringLiteral("source"), QStringLiteral("source TEXT NOT NULL DEFAULT ''")}});
}

void _migration_9(Connexion& conn)
{
    // `prix_base` accepts NULL, so an article can have its row without a base price, whereas
    // `prix_special` in the next table is mandatory.
    conn.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS tarifs_articles (\n"
                                 "    article TEXT PRIMARY KEY COLLATE NOCASE,\n"
                                 "    prix_base REAL,\n"
                                 "    modifie_le TEXT NOT NULL\n"
                                 ")"));
    // One special price per client and article, case ignored for ASCII letters. Deleting a client
    // removes its prices through CASCADE, which SQLite applies only on a connection where foreign
    // keys are switched on.
    conn.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS tarifs_clients (\n"
                                 "    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,\n"
                                 "    article TEXT NOT NULL COLLATE NOCASE,\n"
                                 "    prix_special REAL NOT NULL,\n"
                                 "    modifie_le TEXT NOT NULL,\n"
                                 "    PRIMARY KEY (client_id, article)\n"
                                 ")"));
    conn.executer(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tarifs_clients_client ON tarifs_clients (client_id)"));
}

void _migration_10(Connexion& conn)
{
    ajouter_colonnes(conn, CLIENTS,
                     {{QStringLiteral("code_client"), QStringLiteral("code_client TEXT NOT NULL DEFAULT ''")}});
}

// Gives the base its identifier, then each client and operation an `entreprise_id` and a `uid`.
// The order matters: the identifier must be known before the rows are stamped, and the columns
// must exist before they are filled. The updates touch only rows still at '', so a second run
// changes no identity already given.
void _migration_11(Connexion& conn)
{
    const auto ligne = conn.premiere_ligne(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'entreprise_id'"));
    // An identifier already stored is kept; a new one is drawn only when the parameter has no row.
    const QString entreprise = ligne ? ligne->valeur(0).toString() : nouvel_uuid();
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('entreprise_id', ?)"),
                  {entreprise});
    for (const QString& table : {CLIENTS, OPERATIONS}) {
        ajouter_colonnes(conn, table, {UID, ENTREPRISE_ID});
        conn.executer(QStringLiteral("UPDATE %1 SET entreprise_id = ? WHERE entreprise_id = ''").arg(table),
                      {entreprise});
        // Each row needs its own UUID, hence one UPDATE per row, where `entreprise_id`, the same
        // for all, is filled by a single statement.
        const QString donner_uid = QStringLiteral("UPDATE %1 SET uid = ? WHERE id = ?").arg(table);
        for (const auto& sans_uid : conn.lignes(QStringLiteral("SELECT id FROM %1 WHERE uid = ''").arg(table)))
            conn.executer(donner_uid, {nouvel_uuid(), sans_uid[0]});
    }
}

void _migration_13(Connexion& conn)
{
    ajouter_colonnes(conn, CLIENTS,
                     {{QStringLiteral("ice"), QStringLiteral("ice TEXT NOT NULL DEFAULT ''")},
                      {QStringLiteral("identifiant_fiscal"), QStringLiteral("identifiant_fiscal TEXT NOT NULL DEFAULT ''")}});
}

void _migration_14(Connexion& conn)
{
    // _migration_15 filters on this column, so this step has to run before it.
    ajouter_colonnes(conn, OPERATIONS,
                     {{QStringLiteral("impaye_uid"), QStringLiteral("impaye_uid TEXT NOT NULL DEFAULT ''")}});
}

// Règlements d'impayés saisis en « Paiement » direct : ce sont des encaissements.
// Aucun montant ne change, les soldes non plus. Les textes sont ceux stockés
// (types, statut, marque « paiement saisi à part », modes directs).
void _migration_15(Connexion& conn)
{
    // A « Paiement » by « Virement » with a filled `impaye_uid` and a blank cheque number becomes
    // an « Encaissement » marked « Encaissé ». The same row with a cheque number, or marked «
    // paiement saisi à part », stays as it is. Rows once changed no longer match the type
    // condition, so running it again does nothing.
    conn.executer(QStringLiteral(
        "UPDATE operations SET type_operation = 'Encaissement', statut_paiement = 'Encaissé' "
        "WHERE type_operation = 'Paiement' AND impaye_uid <> '' AND impaye_uid <> 'paiement saisi à part' "
        "AND TRIM(numero_cheque) = '' AND mode_paiement IN ('Espèce', 'Virement', 'Versement espèce')"));
}

// The key is the version reached once the steps of its list are done; std::map keeps the keys
// sorted, whatever the order written here. Version 12 has an empty list: it counts as a version
// but asks for no step. A new step needs its entry here and VERSION_SCHEMA raised to match.
const std::map<int, QList<EtapeMigration>> MIGRATIONS = {
    {2, {MIGRATION_2}},
    {3, {_migration_3}},
    {4, {_migration_4}},
    {5, {_migration_5}},
    {6, {_migration_6}},
    {7, {_migration_7}},
    {8, {_migration_8}},
    {9, {_migration_9}},
    {10, {_migration_10}},
    {11, {_migration_11}},
    {12, {}},
    {13, {_migration_13}},
    {14, {_migration_14}},
    {15, {_migration_15}},
};

// Goes through both account tables, then leaves a mark in `parametres`. The mark is what makes it
// happen once: without it, an « articles » right withdrawn later would be given back at the next
// run to anyone holding « tarifs » or « stock ».
void _donner_acces_articles_une_fois(Connexion& conn)
{
    if (conn.premiere_ligne(QStringLiteral("SELECT 1 FROM parametres WHERE cle = 'acces_articles_1_18_3'")))
        return;
    const QString articles = QStringLiteral("articles");
    // Each table comes with the name of its key column, which the SELECT renames `cle` so that one
    // loop serves both.
    for (const auto& [table, cle] : {std::pair{UTILISATEURS, QStringLiteral("id")},
                                     std::pair{QStringLiteral("comptes_hors_ligne"), QStringLiteral("nom_cle")}}) {
        const QString ecrire = QStringLiteral("UPDATE %1 SET acces_modules = ? WHERE %2 = ?").arg(table, cle);
        for (const auto& compte :
             conn.lignes(QStringLiteral("SELECT %1 AS cle, acces_modules FROM %2").arg(cle, table))) {
            // Rights are a comma-separated list: « clients,stock » becomes «
            // clients,stock,articles », while « clients » and « stock,articles » are left alone.
            // An empty text gives an empty list and is skipped. Entries are compared exactly,
            // without trimming.
            QStringList droits = compte[QStringLiteral("acces_modules")].toString().split(u',', Qt::SkipEmptyParts);
            if (droits.contains(articles)
                || !(droits.contains(QStringLiteral("tarifs")) || droits.contains(QStringLiteral("stock"))))
                continue;
            droits.append(articles);
            conn.executer(ecrire, {droits.join(u','), compte[QStringLiteral("cle")]});
        }
    }
    // Written even when no account changed. As nothing is committed here, the mark and the rights
    // are committed or cancelled together by the caller.
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('acces_articles_1_18_3', '1')"));
}

// Describes this base to commun::schema::initialiser, which runs the work on the calling thread's
// connection. The three functions handed over are hooks: the safety copy, what precedes the
// migrations and what follows them.
void initialiser()
{
    commun::schema::DefinitionSchema definition;
    definition.version = VERSION_SCHEMA;
    definition.table_temoin = CLIENTS;
    definition.script = SCHEMA;
    definition.migrations = &MIGRATIONS;
    // The name carries the version received: a base at version 9 gives « avant_migration_v9.db ».
    // A later copy from the same version replaces that file.
    definition.copie_de_surete = [](int version) {
        sauvegarder(commun::dossiers::joindre(config::DOSSIER_SAUVEGARDES(),
                                              QStringLiteral("avant_migration_v%1.db").arg(version)));
    };
    // These two account columns belong to no step of MIGRATIONS, so they are added here whenever
    // they are missing, whatever the stored version. `numero_secours` has no default: existing
    // accounts hold NULL there.
    definition.avant_migrations = [](Connexion& conn) {
        ajouter_colonnes(conn, UTILISATEURS,
                         {{QStringLiteral("mot_de_passe_provisoire"),
                           QStringLiteral("mot_de_passe_provisoire INTEGER NOT NULL DEFAULT 0")},
                          {QStringLiteral("numero_secours"), QStringLiteral("numero_secours TEXT")}});
    };
    definition.apres_migrations = apres_migrations;
    commun::schema::initialiser(connexion(), definition);
}

}  // namespace app::base_donnees

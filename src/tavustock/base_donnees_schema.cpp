// Schéma de la base de stock (version 10) et migrations depuis les versions
// antérieures.
#include "tavustock/base_donnees.h"
#include "tavustock/base_donnees_interne.h"

#include <QUuid>

namespace tavustock::base_donnees {

// Builds the stock database: a script creates the tables in their version 10 form, and a set of
// steps brings older databases to the same form. IF NOT EXISTS leaves a table that is already
// there untouched, so a column added to the script reaches existing databases only through a
// migration. The steps ask _colonnes what a table holds before adding to it, and steps 5 and 6
// also fill identity columns from the entreprise_id kept in parametres.
// _creer_index_et_suppressions names columns that older databases gain by migration, so it must
// run after the steps.
const QString SCHEMA = QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS depots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nom TEXT NOT NULL UNIQUE,
    actif INTEGER NOT NULL DEFAULT 1,
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS articles (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nom TEXT NOT NULL UNIQUE,
    unite TEXT NOT NULL DEFAULT 'Quantité',
    seuil_reappro REAL NOT NULL DEFAULT 0,
    prix_revient REAL NOT NULL DEFAULT 0,
    notes TEXT NOT NULL DEFAULT '',
    code_barres TEXT NOT NULL DEFAULT '',
    actif INTEGER NOT NULL DEFAULT 1,
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS stock (
    article_id INTEGER NOT NULL REFERENCES articles (id) ON DELETE CASCADE,
    depot_id INTEGER NOT NULL REFERENCES depots (id) ON DELETE CASCADE,
    quantite REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (article_id, depot_id)
);

CREATE TABLE IF NOT EXISTS mouvements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date_mouvement TEXT NOT NULL,
    article_id INTEGER NOT NULL REFERENCES articles (id),
    depot_id INTEGER NOT NULL REFERENCES depots (id),
    type_mouvement TEXT NOT NULL,
    quantite REAL NOT NULL,
    notes TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL,
    ref_externe TEXT NOT NULL DEFAULT '',
    motif TEXT NOT NULL DEFAULT '',
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT '',
    modifie_le TEXT NOT NULL DEFAULT '',
    supprime_le TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS fournisseurs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nom TEXT NOT NULL UNIQUE,
    telephone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    adresse TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    actif INTEGER NOT NULL DEFAULT 1,
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT '',
    solde_initial REAL NOT NULL DEFAULT 0,
    ice TEXT NOT NULL DEFAULT '',
    identifiant_fiscal TEXT NOT NULL DEFAULT ''
);

CREATE TABLE IF NOT EXISTS paiements_fournisseurs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fournisseur_id INTEGER NOT NULL REFERENCES fournisseurs (id),
    date_paiement TEXT NOT NULL,
    montant REAL NOT NULL,
    mode TEXT NOT NULL DEFAULT '',
    numero TEXT NOT NULL DEFAULT '',
    date_echeance TEXT NOT NULL DEFAULT '',
    date_debit TEXT NOT NULL DEFAULT '',
    reference TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_paiements_fournisseurs_f ON paiements_fournisseurs (fournisseur_id, date_paiement);

CREATE TABLE IF NOT EXISTS achats (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fournisseur_id INTEGER NOT NULL REFERENCES fournisseurs (id),
    article_id INTEGER NOT NULL REFERENCES articles (id),
    depot_id INTEGER NOT NULL REFERENCES depots (id),
    date_achat TEXT NOT NULL,
    quantite REAL NOT NULL,
    prix_unitaire REAL NOT NULL DEFAULT 0,
    reference TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_achats_date ON achats (date_achat);
CREATE INDEX IF NOT EXISTS idx_achats_fournisseur ON achats (fournisseur_id);
CREATE INDEX IF NOT EXISTS idx_achats_article ON achats (article_id);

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

CREATE TABLE IF NOT EXISTS journal (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    horodatage TEXT NOT NULL,
    action TEXT NOT NULL,
    entite TEXT NOT NULL,
    entite_id INTEGER,
    detail TEXT NOT NULL DEFAULT ''
);
)SQL");

namespace {

QString nouvel_uid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Ajoute la colonne quand la table ne l'a pas ; rend vrai quand elle a été ajoutée.
bool ajouter_colonne(Connexion& conn, const QString& table, const QString& colonne, const QString& definition)
{
    // SQLite has no IF NOT EXISTS for ADD COLUMN and refuses a duplicate name, so this test is
    // what lets a step run again on a table that already has the column.
    if (_colonnes(conn, table).contains(colonne))
        return false;
    // Names and definitions cannot be bound as parameters, so they are pasted into the text and
    // must stay literals from the code. A NOT NULL column also needs a non-null default, or SQLite
    // refuses to add it.
    conn.executer(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, colonne, definition));
    return true;
}

// Ids des lignes sans uid, lus en entier avant toute mise à jour.
QVariantList ids_sans_uid(Connexion& conn, const QString& table)
{
    QVariantList ids;
    for (const auto& ligne : conn.lignes(QStringLiteral("SELECT id FROM %1 WHERE uid = ''").arg(table)))
        ids.append(ligne.valeur(0));
    return ids;
}

// Empty text, not NULL, means not set in these columns, which is why the steps test for '' and use
// NULLIF.
const QString TEXTE_VIDE = QStringLiteral("TEXT NOT NULL DEFAULT ''");

// Colonne modifie_le des mouvements, remplie depuis cree_le.
void ajouter_modifie_le_mouvements(Connexion& conn)
{
    conn.executer(QStringLiteral("ALTER TABLE mouvements ADD COLUMN modifie_le TEXT NOT NULL DEFAULT ''"));
    // The default leaves old rows at ''; copying cree_le dates them as if last changed on
    // creation.
    conn.executer(QStringLiteral("UPDATE mouvements SET modifie_le = cree_le WHERE modifie_le = ''"));
}

}  // namespace

QSet<QString> _colonnes(Connexion& conn, const QString& table)
{
    QSet<QString> noms;
    // table_info gives one row per column, and none for an unknown table. The set is then empty,
    // so a caller takes the column for missing and its ALTER TABLE fails instead of passing
    // silently.
    for (const auto& ligne : conn.lignes(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        noms.insert(ligne.valeur(QStringLiteral("name")).toString());
    return noms;
}

// Lien d'une sortie vers la livraison client qui l'a causée.
void _migration_2(Connexion& conn)
{
    ajouter_colonne(conn, QStringLiteral("mouvements"), QStringLiteral("ref_externe"), TEXTE_VIDE);
}

// Prix de revient, pour valoriser l'inventaire.
void _migration_3(Connexion& conn)
{
    ajouter_colonne(conn, QStringLiteral("articles"), QStringLiteral("prix_revient"),
                    QStringLiteral("REAL NOT NULL DEFAULT 0"));
}

// Motif d'une casse ou d'une perte.
void _migration_4(Connexion& conn)
{
    ajouter_colonne(conn, QStringLiteral("mouvements"), QStringLiteral("motif"), TEXTE_VIDE);
}

// Identité des lignes pour la synchronisation.
void _migration_5(Connexion& conn)
{
    const QVariant existant = conn.valeur(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'entreprise_id'"));
    // An identity already stored is kept, since rows may already carry it; a new one is drawn only
    // when the key is missing.
    const QString entreprise = existant.isNull() ? nouvel_uid() : existant.toString();
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('entreprise_id', ?)"),
                  {entreprise});
    for (const QString& table : {QStringLiteral("depots"), QStringLiteral("articles"), QStringLiteral("mouvements")}) {
        const QSet<QString> colonnes = _colonnes(conn, table);
        if (!colonnes.contains(QStringLiteral("uid")))
            conn.executer(QStringLiteral("ALTER TABLE %1 ADD COLUMN uid TEXT NOT NULL DEFAULT ''").arg(table));
        if (!colonnes.contains(QStringLiteral("entreprise_id")))
            conn.executer(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN entreprise_id TEXT NOT NULL DEFAULT ''").arg(table));
        conn.executer(QStringLiteral("UPDATE %1 SET entreprise_id = ? WHERE entreprise_id = ''").arg(table),
                      {entreprise});
        // One update per row, because each needs its own uid: three blank rows take three calls to
        // nouvel_uid. A single UPDATE with one bound value would give all three the same uid, and
        // the unique index made later on these tables would be refused.
        for (const QVariant& id : ids_sans_uid(conn, table))
            conn.executer(QStringLiteral("UPDATE %1 SET uid = ? WHERE id = ?").arg(table), {nouvel_uid(), id});
    }
}

// Fournisseurs, achats, et heure de modification des mouvements.
void _migration_6(Connexion& conn)
{
    if (!_colonnes(conn, QStringLiteral("mouvements")).contains(QStringLiteral("modifie_le")))
        ajouter_modifie_le_mouvements(conn);
    // The version 6 form of the table: solde_initial comes with step 9, ice and identifiant_fiscal
    // with step 10. If the script has already created the full table, this does nothing and those
    // steps find their columns in place.
    conn.executer(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS fournisseurs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nom TEXT NOT NULL UNIQUE,
    telephone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    adresse TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    actif INTEGER NOT NULL DEFAULT 1,
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
))SQL"));
    conn.executer(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS achats (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fournisseur_id INTEGER NOT NULL REFERENCES fournisseurs (id),
    article_id INTEGER NOT NULL REFERENCES articles (id),
    depot_id INTEGER NOT NULL REFERENCES depots (id),
    date_achat TEXT NOT NULL,
    quantite REAL NOT NULL,
    prix_unitaire REAL NOT NULL DEFAULT 0,
    reference TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    cree_le TEXT NOT NULL,
    modifie_le TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    entreprise_id TEXT NOT NULL DEFAULT ''
))SQL"));
    for (const QString& table : {QStringLiteral("fournisseurs"), QStringLiteral("achats")}) {
        for (const QVariant& id : ids_sans_uid(conn, table)) {
            // Relies on step 5 having stored the key. Without it the value would be null, and a
            // row with a blank entreprise_id would break its NOT NULL rule.
            const QVariant entreprise =
                conn.valeur(QStringLiteral("SELECT valeur FROM parametres WHERE cle='entreprise_id'"));
            // NULLIF turns '' into NULL and COALESCE then takes the bound identity: '' becomes the
            // stored entreprise_id, while 'abc' stays 'abc'.
            conn.executer(QStringLiteral("UPDATE %1 SET uid = ?, entreprise_id = COALESCE(NULLIF(entreprise_id,''), ?) "
                                         "WHERE id = ?")
                              .arg(table),
                          {nouvel_uid(), entreprise, id});
        }
    }
}

// Suppression des mouvements par marque.
void _migration_7(Connexion& conn)
{
    const QSet<QString> colonnes = _colonnes(conn, QStringLiteral("mouvements"));
    if (!colonnes.contains(QStringLiteral("modifie_le")))
        ajouter_modifie_le_mouvements(conn);
    // Also covers a modifie_le column that was already there but blank on some rows: '' takes
    // cree_le, a filled date is rewritten unchanged.
    conn.executer(QStringLiteral("UPDATE mouvements SET modifie_le = COALESCE(NULLIF(modifie_le, ''), cree_le)"));
    // The default '' keeps every existing movement live; a date in this column is what marks one
    // as deleted.
    if (!colonnes.contains(QStringLiteral("supprime_le")))
        conn.executer(QStringLiteral("ALTER TABLE mouvements ADD COLUMN supprime_le TEXT NOT NULL DEFAULT ''"));
}

// Codes-barres des articles.
void _migration_8(Connexion& conn)
{
    ajouter_colonne(conn, QStringLiteral("articles"), QStringLiteral("code_barres"), TEXTE_VIDE);
    // Must follow the column it names. _creer_index_et_suppressions asks for the same index under
    // the same name, and whichever runs second does nothing.
    conn.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_articles_code_barres ON articles(code_barres)"));
}

// Suivi des fournisseurs ; la table des paiements vient du script.
void _migration_9(Connexion& conn)
{
    // Needs fournisseurs to exist, from the script or step 6. A default of 0 leaves existing
    // balances unchanged, since a balance is this amount plus purchases minus payments.
    ajouter_colonne(conn, QStringLiteral("fournisseurs"), QStringLiteral("solde_initial"),
                    QStringLiteral("REAL NOT NULL DEFAULT 0"));
}

// Identifiants des fournisseurs pour l'export comptable.
void _migration_10(Connexion& conn)
{
    const QSet<QString> colonnes = _colonnes(conn, QStringLiteral("fournisseurs"));
    if (!colonnes.contains(QStringLiteral("ice")))
        conn.executer(QStringLiteral("ALTER TABLE fournisseurs ADD COLUMN ice TEXT NOT NULL DEFAULT ''"));
    if (!colonnes.contains(QStringLiteral("identifiant_fiscal")))
        conn.executer(QStringLiteral("ALTER TABLE fournisseurs ADD COLUMN identifiant_fiscal TEXT NOT NULL DEFAULT ''"));
}

// Each key is the version reached once its steps have run, and std::map walks its keys in
// ascending order: a database at version 4 needs entries 5 to 10. The order matters, as step 6
// reads the identity stored by step 5, and steps 9 and 10 alter the table that step 6 creates. A
// new column needs both an entry here and its place in the script.
const std::map<int, QList<EtapeMigration>> MIGRATIONS = {
    {2, {_migration_2}}, {3, {_migration_3}}, {4, {_migration_4}}, {5, {_migration_5}},  {6, {_migration_6}},
    {7, {_migration_7}}, {8, {_migration_8}}, {9, {_migration_9}}, {10, {_migration_10}},
};

void _creer_index_et_suppressions(Connexion& conn)
{
    // Partial index: a filled uid is unique in its table, while any number of rows may keep ''. %1
    // is replaced at each occurrence, giving idx_depots_uid ON depots(uid).
    for (const QString& table : {QStringLiteral("depots"), QStringLiteral("articles"), QStringLiteral("mouvements")})
        conn.executer(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_%1_uid ON %1(uid) WHERE uid != ''").arg(table));
    // A plain second index, because SQLite uses a partial one only when the query itself implies
    // its WHERE condition, which uid = ? does not show. It also serves the three tables that have
    // no unique index on uid.
    for (const QString& table : {QStringLiteral("depots"), QStringLiteral("articles"), QStringLiteral("mouvements"),
                                QStringLiteral("fournisseurs"), QStringLiteral("achats"),
                                QStringLiteral("paiements_fournisseurs")})
        conn.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_uid_recherche ON %1(uid)").arg(table));
    conn.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_mouvements_ref_externe ON mouvements(ref_externe)"));
    conn.executer(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_mouvements_article_depot ON mouvements(article_id, depot_id)"));
    conn.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_articles_code_barres ON articles(code_barres)"));
    // Purchases and payments are removed for good, so unlike movements they have no row left to
    // carry a deletion date; the mark lives here instead. The primary key keeps one mark per kind
    // and key, the key being the uid of the deleted row.
    conn.executer(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS suppressions_sync (
    type_donnee TEXT NOT NULL,
    cle TEXT NOT NULL,
    supprime_le TEXT NOT NULL,
    PRIMARY KEY (type_donnee, cle)
))SQL"));
}

}  // namespace tavustock::base_donnees

/*
 * Opens, closes, builds and copies the stock database. Access goes through a single
 * ConnexionsParFil, which uses _ouvrir_connexion to make connections and which the closing
 * functions also act on. initialiser describes the schema to the shared engine, with one callback
 * for the copy taken before migrations and one for the work that follows them. sauvegarder serves
 * both that copy and ordinary backups.
 */
#include "tavustock/base_donnees.h"

#include "commun/dossiers.h"
#include "commun/nombres.h"
#include "tavustock/base_donnees_interne.h"
#include "tavustock/config.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <climits>

namespace tavustock::base_donnees {

using commun::sqlite::ConnexionsParFil;

namespace {

ConnexionsParFil& connexions()
{
    // Built on the first call, and the language guarantees a single construction even if several
    // threads arrive together.
    static ConnexionsParFil instance(_ouvrir_connexion);
    return instance;
}

}  // namespace

// --- Connexions -----------------------------------------------------------------

std::unique_ptr<Connexion> _ouvrir_connexion()
{
    // The folders come first because SQLite can create a missing database file but not a missing
    // directory.
    commun::dossiers::creer_dossier(config::DOSSIER_DONNEES());
    commun::dossiers::creer_dossier(config::DOSSIER_SAUVEGARDES());
    return commun::sqlite::ouvrir_base_reglee(config::FICHIER_BASE());
}

Connexion& connexion() { return connexions().connexion(); }

Connexion* _connexion() { return connexions().principale(); }

std::optional<commun::sqlite::EmpreinteConnexion> empreinte_connexion_principale()
{
    return connexions().empreinte_principale();
}

std::optional<quint64> _identite_connexion()
{
    if (!connexions().principale_ouverte())
        return std::nullopt;
    return connexions().ouvertures_principale();
}

void fermer_connexion_du_fil() { connexions().fermer_ce_fil(); }

bool connexion_du_fil_ouverte() { return connexions().ouverte_pour_ce_fil(); }

void fermer() { connexions().fermer_principale(commun::sqlite::preparer_fermeture); }

void fermer_tout() { connexions().fermer_tout(commun::sqlite::preparer_fermeture); }

// --- Schéma -----------------------------------------------------------------------

bool _table_existe(Connexion& conn, const QString& nom) { return commun::sqlite::table_existe(conn, nom); }

int version_base() { return commun::sqlite::version_du_schema(connexion()); }

void initialiser()
{
    commun::schema::DefinitionSchema definition;
    definition.version = VERSION_SCHEMA;
    definition.table_temoin = QStringLiteral("articles");
    definition.script = SCHEMA;
    definition.migrations = &MIGRATIONS;
    // Starting from version 7, the copy is avant_migration_v7.db. The name depends on the version
    // alone, so a new attempt from the same version replaces the earlier copy.
    definition.copie_de_surete = [](int version) {
        sauvegarder(commun::dossiers::joindre(config::DOSSIER_SAUVEGARDES(),
                                              QStringLiteral("avant_migration_v%1.db").arg(version)));
    };
    definition.apres_migrations = [](Connexion& conn) {
        _creer_index_et_suppressions(conn);
        // Inserted only when absent, so the identifier stays the same from one start to the next,
        // and a restored database that already has one keeps it.
        if (!conn.premiere_ligne(QStringLiteral("SELECT 1 FROM parametres WHERE cle = 'entreprise_id'")))
            conn.executer(QStringLiteral("INSERT INTO parametres (cle, valeur) VALUES ('entreprise_id', ?)"),
                          {QUuid::createUuid().toString(QUuid::WithoutBraces)});
        // Unlike the identifier, the version is rewritten on each run. It comes last, once the
        // indexes and the suppressions table have been created.
        conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('version_schema', ?)"),
                      {QString::number(VERSION_SCHEMA)});
    };
    commun::schema::initialiser(connexion(), definition);
}

// --- Copie de la base vivante ---------------------------------------------------------

QString sauvegarder(const QString& destination)
{
    // The default name stops at the minute, so a second copy within the same minute replaces the
    // first. The quoted h is literal text; unquoted, Qt would read it as an hour field.
    const QString chemin = destination.isEmpty()
                               ? commun::dossiers::joindre(
                                     config::DOSSIER_SAUVEGARDES(),
                                     QStringLiteral("sauvegarde_%1.db")
                                         .arg(QDateTime::currentDateTime().toString(
                                             QStringLiteral("yyyy-MM-dd_HH'h'mm"))))
                               : destination;
    // Une copie de la base de stock attend sans fin une base occupée.
    return commun::sqlite::copier_dans_fichier(connexion(), chemin, commun::sqlite::SANS_LIMITE);
}

}  // namespace tavustock::base_donnees

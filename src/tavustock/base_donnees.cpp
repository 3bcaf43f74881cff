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
    static ConnexionsParFil instance(_ouvrir_connexion);
    return instance;
}

}  // namespace

// --- Connexions -----------------------------------------------------------------

std::unique_ptr<Connexion> _ouvrir_connexion()
{
    commun::dossiers::creer_dossier(config::DOSSIER_DONNEES());
    commun::dossiers::creer_dossier(config::DOSSIER_SAUVEGARDES());
    return commun::sqlite::ouvrir_base_reglee(config::FICHIER_BASE());
}

Connexion& connexion() { return connexions().connexion(); }

Connexion* _connexion() { return connexions().principale(); }

std::optional<quint64> _identite_connexion()
{
    if (!connexions().principale_ouverte())
        return std::nullopt;
    return connexions().ouvertures_principale();
}

void fermer_connexion_du_fil() { connexions().fermer_ce_fil(); }

bool connexion_du_fil_ouverte() { return connexions().ouverte_pour_ce_fil(); }

void fermer()
{
    // Valider puis vider le journal WAL ; un échec de l'un ou de l'autre
    // n'empêche pas la fermeture.
    connexions().fermer_principale([](Connexion& conn) {
        try {
            conn.valider();
        } catch (const ErreurSqlite&) {
        }
        try {
            conn.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } catch (const ErreurSqlite&) {
        }
    });
}

// --- Schéma -----------------------------------------------------------------------

bool _table_existe(Connexion& conn, const QString& nom) { return commun::sqlite::table_existe(conn, nom); }

int version_base() { return commun::sqlite::version_du_schema(connexion()); }

void initialiser()
{
    Connexion& conn = connexion();
    const bool existante = _table_existe(conn, QStringLiteral("articles"));
    const int depart = existante ? version_base() : VERSION_SCHEMA;
    if (existante && depart < VERSION_SCHEMA)
        sauvegarder(commun::dossiers::joindre(config::DOSSIER_SAUVEGARDES(),
                                              QStringLiteral("avant_migration_v%1.db").arg(depart)));

    conn.executer_script(SCHEMA);
    // Une base neuve a déjà sa forme finale : pas de migration.
    if (existante) {
        for (const auto& [version, etapes] : MIGRATIONS) {
            if (version <= depart)
                continue;
            for (const EtapeMigration& etape : etapes) {
                if (const auto* operation = std::get_if<std::function<void(Connexion&)>>(&etape))
                    (*operation)(conn);
                else
                    conn.executer(std::get<QString>(etape));
            }
        }
    }
    _creer_index_et_suppressions(conn);

    if (!conn.premiere_ligne(QStringLiteral("SELECT 1 FROM parametres WHERE cle = 'entreprise_id'")))
        conn.executer(QStringLiteral("INSERT INTO parametres (cle, valeur) VALUES ('entreprise_id', ?)"),
                      {QUuid::createUuid().toString(QUuid::WithoutBraces)});
    conn.executer(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur) VALUES ('version_schema', ?)"),
                  {QString::number(VERSION_SCHEMA)});
    conn.valider();
}

// --- Copie de la base vivante ---------------------------------------------------------

QString sauvegarder(const QString& destination)
{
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

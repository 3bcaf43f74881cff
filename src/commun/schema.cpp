#include "commun/schema.h"

#include "commun/erreurs.h"

namespace commun::schema {

const QString MESSAGE_BASE_PLUS_RECENTE = QStringLiteral(
    "Cette base a été créée par une version plus récente de TavuGestion. Mettez le programme à jour avant de "
    "l'ouvrir.");

void refuser_si_plus_recente(int version_stockee, int version_programme)
{
    if (version_stockee > version_programme)
        throw commun::Erreur(MESSAGE_BASE_PLUS_RECENTE);
}

void executer_etape(Connexion& conn, const EtapeMigration& etape)
{
    if (const QString* sql = std::get_if<QString>(&etape))
        conn.executer(*sql);
    else
        std::get<std::function<void(Connexion&)>>(etape)(conn);
}

void initialiser(Connexion& conn, const DefinitionSchema& definition)
{
    const bool existante = commun::sqlite::table_existe(conn, definition.table_temoin);
    const int depart = existante ? commun::sqlite::version_du_schema(conn) : definition.version;
    // Réécrire la version d'une base plus récente la ferait passer pour la nôtre.
    refuser_si_plus_recente(depart, definition.version);
    // La copie se fait hors transaction : elle doit tenir la base telle quelle.
    if (existante && depart < definition.version && definition.copie_de_surete)
        definition.copie_de_surete(depart);

    commun::sqlite::TransactionEcriture transaction(conn);
    conn.executer_script(definition.script);
    if (definition.avant_migrations)
        definition.avant_migrations(conn);
    // Une base neuve a déjà sa forme finale : pas de migration.
    if (existante && definition.migrations)
        for (auto it = definition.migrations->upper_bound(depart); it != definition.migrations->end(); ++it)
            for (const EtapeMigration& etape : it->second)
                executer_etape(conn, etape);
    if (definition.apres_migrations)
        definition.apres_migrations(conn);
    transaction.valider();
}

}  // namespace commun::schema

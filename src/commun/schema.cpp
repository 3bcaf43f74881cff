#include "commun/schema.h"

namespace commun::schema {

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

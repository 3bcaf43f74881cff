/*
 * Counts changes to the synchronised tables with SQLite triggers, so that two equal readings mean
 * no counted change happened in between. The public function maps a served table name to the
 * tables it depends on in one or both databases, makes sure the triggers exist there, then adds up
 * the matching counters. The counters live in the database they describe, so a write made through
 * any connection moves them, and rolling back that write rolls back its count too.
 */
#include "sync_compteurs.h"

#include "app/base_donnees.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"
#include "sync_moteur.h"
#include "tavustock/base_donnees.h"

#include <utility>

namespace sync_compteurs {

namespace {

enum class Base { Client, Stock };

// Tables comptées de chaque base ; les colonnes vides : toute mise à jour compte.
struct TableComptee {
    QString nom;
    QStringList colonnes;
};

// The deletion marks table must stay last in both lists: base_preparee takes the presence of its
// delete trigger as proof that the whole set is installed. A database that already has that
// trigger is not touched again, whatever the lists say.
QList<TableComptee> tables_de(Base base)
{
    const QStringList identite = {QStringLiteral("uid"), QStringLiteral("modifie_le")};
    const QString marques = QStringLiteral("suppressions_sync");
    if (base == Base::Client)
        // Les soldes recalculés des opérations ne comptent pas.
        return {{QStringLiteral("clients"), sync_moteur::CHAMPS_CLIENT + identite},
                {QStringLiteral("operations"),
                 sync_moteur::CHAMPS_OPERATION + identite + QStringList{QStringLiteral("client_id")}},
                {QStringLiteral("tarifs_articles"), {}},
                {QStringLiteral("tarifs_clients"), {}},
                {QStringLiteral("pieces"), {}},
                {marques, {}}};
    return {{QStringLiteral("depots"), {}},        {QStringLiteral("articles"), {}},
            {QStringLiteral("mouvements"), {}},    {QStringLiteral("fournisseurs"), {}},
            {QStringLiteral("achats"), {}},        {QStringLiteral("paiements_fournisseurs"), {}},
            {marques, {}}};
}

commun::sqlite::Connexion& connexion(Base base)
{
    return base == Base::Client ? app::base_donnees::connexion() : tavustock::base_donnees::connexion();
}

QString declencheurs(const TableComptee& t)
{
    // The first change inserts the row with 1, and each later one takes the conflict branch: 1,
    // then 2, then 3. No counter row has to be created beforehand.
    const QString compter = QStringLiteral("INSERT INTO sync_compteurs (table_sync, rang) VALUES ('%1', 1) "
                                           "ON CONFLICT (table_sync) DO UPDATE SET rang = rang + 1;")
                                .arg(t.nom);
    // SQLite fires UPDATE OF when a listed column appears in the SET clause, even if its value
    // stays the same. An update that sets only unlisted columns leaves the counter alone.
    const QString colonnes = t.colonnes.isEmpty() ? QString() : QStringLiteral(" OF ") + t.colonnes.join(QStringLiteral(", "));
    QString script;
    // Triggers run once per row, so deleting three rows adds 3. Dropping each trigger first lets
    // the script run again over an existing set.
    for (const auto& [suffixe, evenement] : {std::pair{QStringLiteral("ajout"), QStringLiteral("INSERT")},
                                             std::pair{QStringLiteral("maj"), QStringLiteral("UPDATE") + colonnes},
                                             std::pair{QStringLiteral("suppr"), QStringLiteral("DELETE")}})
        script += QStringLiteral("DROP TRIGGER IF EXISTS sync_compteur_%1_%2;"
                                 "CREATE TRIGGER sync_compteur_%1_%2 AFTER %3 ON %1 BEGIN %4 END;")
                      .arg(t.nom, suffixe, evenement, compter);
    return script;
}

// Crée la table des compteurs et les déclencheurs quand le dernier manque.
commun::sqlite::Connexion& base_preparee(Base base)
{
    auto& conn = connexion(base);
    const QList<TableComptee> tables = tables_de(base);
    if (conn.premiere_ligne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                            {QStringLiteral("sync_compteur_%1_suppr").arg(tables.back().nom)}))
        return conn;
    QString script = QStringLiteral("CREATE TABLE IF NOT EXISTS sync_compteurs (table_sync TEXT PRIMARY KEY, "
                                    "rang INTEGER NOT NULL);");
    for (const TableComptee& t : tables)
        script += declencheurs(t);
    // The triggers are created in one transaction, so the last one cannot be seen without the
    // others. The script keeps an existing counter table, so its values are not reset.
    commun::sqlite::TransactionEcriture tx(conn);
    conn.executer_script(script);
    tx.valider();
    return conn;
}

// Tables comptées dont dépend ce qui est servi d'une table, base par base.
QList<std::pair<Base, QStringList>> dependances(const QString& table)
{
    const QString marques = QStringLiteral("suppressions_sync");
    const auto client = [](QStringList t) { return std::pair{Base::Client, std::move(t)}; };
    const auto stock = [](QStringList t) { return std::pair{Base::Stock, std::move(t)}; };
    if (table == QStringLiteral("clients") || table == QStringLiteral("operations"))
        return {client({table})};
    if (table == QStringLiteral("depots") || table == QStringLiteral("articles")
        || table == QStringLiteral("fournisseurs"))
        return {stock({table})};
    if (table == QStringLiteral("mouvements"))
        // Les mouvements liés suivent les opérations.
        return {stock({table, QStringLiteral("articles"), QStringLiteral("depots")}),
                client({QStringLiteral("operations")})};
    if (table == QStringLiteral("achats"))
        return {stock({table, QStringLiteral("fournisseurs"), QStringLiteral("articles"), QStringLiteral("depots"),
                       marques})};
    if (table == QStringLiteral("paiements_fournisseurs"))
        return {stock({table, QStringLiteral("fournisseurs"), marques})};
    if (table == QStringLiteral("tarifs_articles"))
        return {client({table})};
    if (table == QStringLiteral("tarifs_clients"))
        return {client({table, QStringLiteral("clients"), marques})};
    if (table == QStringLiteral("pieces"))
        return {client({table, QStringLiteral("clients")})};
    // Each database has its own marks table, so this name adds two counters: 3 on one side and 4
    // on the other give 7.
    if (table == QStringLiteral("suppressions"))
        return {client({marques}), stock({marques})};
    // Thrown before either database is opened or prepared.
    throw commun::ErreurValeur(QStringLiteral("Table sans compteur de changements : ") + table);
}

}  // namespace

// Each name here needs a branch in dependances, otherwise rang throws for it.
const QStringList TABLES_SUIVIES = {
    QStringLiteral("depots"),          QStringLiteral("articles"),       QStringLiteral("mouvements"),
    QStringLiteral("fournisseurs"),    QStringLiteral("achats"),         QStringLiteral("paiements_fournisseurs"),
    QStringLiteral("tarifs_articles"), QStringLiteral("tarifs_clients"), QStringLiteral("pieces"),
    QStringLiteral("suppressions")};

qint64 rang(const QString& table)
{
    // The triggers only ever add, so a change in one table cannot be cancelled out by another in
    // the sum.
    qint64 somme = 0;
    for (const auto& [base, tables] : dependances(table)) {
        auto& conn = base_preparee(base);
        // Three tables give "?, ?, ?, ", and dropping the last two characters leaves "?, ?, ?".
        const QString marques = QStringLiteral("?, ").repeated(tables.size()).chopped(2);
        QVariantList parametres;
        for (const QString& t : tables)
            parametres.append(t);
        // A table that has not changed since the triggers were installed has no row yet; coalesce
        // turns the empty sum into 0.
        somme += conn.valeur(QStringLiteral("SELECT coalesce(sum(rang), 0) FROM sync_compteurs WHERE table_sync IN (")
                                 + marques + QStringLiteral(")"),
                             parametres)
                     .toLongLong();
    }
    return somme;
}

}  // namespace sync_compteurs

// Rangs de changement du poste principal : chaque écriture d'un client ou d'une
// opération, sur ce poste ou reçue d'un autre, donne à sa ligne un rang plus
// grand que tous ceux déjà donnés (des déclencheurs de la base les tiennent).
// Un secondaire qui envoie « depuis=<rang> » ne reçoit que les lignes de rang
// supérieur, avec le rang à redemander la fois suivante.
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "app/depot.h"
#include "commun/sqlite.h"
#include "sync_compteurs.h"
#include "sync_moteur.h"

#include <QJsonArray>

namespace serveur_reseau {

namespace {

// Colonnes dont le changement change ce qui est servi ; les soldes recalculés
// n'en sont pas.
QStringList colonnes_suivies(const QString& table)
{
    const QStringList identite = {QStringLiteral("uid"), QStringLiteral("modifie_le")};
    if (table == QStringLiteral("clients"))
        return sync_moteur::CHAMPS_CLIENT + identite;
    return sync_moteur::CHAMPS_OPERATION + identite + QStringList{QStringLiteral("client_id")};
}

QString declencheurs(const QString& table)
{
    const QString noter =
        QStringLiteral("INSERT INTO sync_rangs (table_sync, uid, rang) VALUES ('%1', NEW.uid, "
                       "(SELECT coalesce(max(rang), 0) + 1 FROM sync_rangs)) "
                       "ON CONFLICT (table_sync, uid) DO UPDATE SET rang = excluded.rang;")
            .arg(table);
    return QStringLiteral("CREATE TRIGGER sync_rang_%1_ajout AFTER INSERT ON %1 WHEN NEW.uid <> '' "
                          "BEGIN %2 END;"
                          "CREATE TRIGGER sync_rang_%1_maj AFTER UPDATE OF %3 ON %1 WHEN NEW.uid <> '' "
                          "BEGIN %2 END;")
        .arg(table, noter, colonnes_suivies(table).join(QStringLiteral(", ")));
}

// Crée les rangs à la première demande, les lignes déjà là au rang suivant.
commun::sqlite::Connexion& base_des_rangs()
{
    auto& conn = app::base_donnees::connexion();
    if (conn.premiere_ligne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' "
                                           "AND name = 'sync_rang_operations_maj'")))
        return conn;
    commun::sqlite::TransactionEcriture tx(conn);
    conn.executer_script(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_rangs (table_sync TEXT NOT NULL, "
                                        "uid TEXT NOT NULL, rang INTEGER NOT NULL, PRIMARY KEY (table_sync, uid));"
                                        "CREATE INDEX IF NOT EXISTS idx_sync_rangs_rang ON sync_rangs (rang);"
                                        "DROP TRIGGER IF EXISTS sync_rang_clients_ajout;"
                                        "DROP TRIGGER IF EXISTS sync_rang_clients_maj;"
                                        "DROP TRIGGER IF EXISTS sync_rang_operations_ajout;")
                          + declencheurs(QStringLiteral("clients")) + declencheurs(QStringLiteral("operations")));
    const qint64 suivant =
        conn.valeur(QStringLiteral("SELECT coalesce(max(rang), 0) + 1 FROM sync_rangs")).toLongLong();
    for (const QString& table : {QStringLiteral("clients"), QStringLiteral("operations")})
        conn.executer(QStringLiteral("INSERT OR IGNORE INTO sync_rangs (table_sync, uid, rang) "
                                     "SELECT '%1', uid, ? FROM %1 WHERE uid <> ''")
                          .arg(table),
                      {suivant});
    tx.valider();
    return conn;
}

QJsonObject liste_suivie(const std::optional<qint64>& depuis, const std::function<QJsonArray()>& toutes,
                         const std::function<QJsonArray(qint64)>& changees)
{
    auto& conn = base_des_rangs();
    // Le rang d'abord : une écriture arrivée entre les deux revient la fois suivante.
    const qint64 rang = conn.valeur(QStringLiteral("SELECT coalesce(max(rang), 0) FROM sync_rangs")).toLongLong();
    // Aucun rang au-delà du plus grand : rien à chercher.
    const QJsonArray items = !depuis ? toutes() : *depuis >= rang ? QJsonArray() : changees(*depuis);
    return {{"items", items}, {"depuis", rang}};
}

const QString CHANGEES = QStringLiteral("(SELECT uid FROM sync_rangs WHERE table_sync = '%1' AND rang > ?)");

}  // namespace

QJsonObject _lister_clients_depuis(const std::optional<qint64>& depuis, const std::function<QJsonArray()>& toutes)
{
    return liste_suivie(depuis, toutes, [](qint64 rang) {
        QJsonArray clients;
        for (const commun::Enregistrement& client : app::base_donnees::connexion().enregistrements(
                 QStringLiteral("SELECT * FROM clients WHERE uid IN ") + CHANGEES.arg(QStringLiteral("clients"))
                     + QStringLiteral(" ORDER BY id"),
                 {rang}))
            clients.append(_servi(QStringLiteral("clients"), client));
        return clients;
    });
}

QJsonObject _lister_operations_depuis(const std::optional<qint64>& depuis, const std::function<QJsonArray()>& toutes)
{
    return liste_suivie(depuis, toutes, [](qint64 rang) {
        QJsonArray operations;
        for (const commun::Enregistrement& operation : app::base_donnees::connexion().enregistrements(
                 QStringLiteral("SELECT o.*, c.uid AS uid_du_client FROM operations o JOIN clients c "
                                "ON c.id = o.client_id WHERE o.uid IN ")
                     + CHANGEES.arg(QStringLiteral("operations"))
                     + QStringLiteral(" ORDER BY o.client_id, (o.date_operation = ''), o.date_operation, o.id"),
                 {rang}))
            operations.append(_servi(QStringLiteral("operations"), operation,
                                     {{QStringLiteral("client_uid"), operation.valeur(QStringLiteral("uid_du_client"))}}));
        return operations;
    });
}

void _toucher_rang(const QString& table, const QString& uid)
{
    auto& conn = base_des_rangs();
    commun::sqlite::TransactionEcriture tx(conn);
    conn.executer(QStringLiteral("INSERT INTO sync_rangs (table_sync, uid, rang) VALUES (?, ?, "
                                 "(SELECT coalesce(max(rang), 0) + 1 FROM sync_rangs)) "
                                 "ON CONFLICT (table_sync, uid) DO UPDATE SET rang = excluded.rang"),
                  {table, uid});
    tx.valider();
}

std::function<QJsonObject(std::optional<qint64>)> _liste_par_compteur(const QString& table,
                                                                      std::function<QJsonArray()> toutes)
{
    return [table, toutes = std::move(toutes)](std::optional<qint64> depuis) {
        // Le rang d'abord : une écriture arrivée pendant la liste revient la fois suivante.
        const qint64 rang = sync_compteurs::rang(table);
        return QJsonObject{{"items", depuis && *depuis == rang ? QJsonArray() : toutes()}, {"depuis", rang}};
    };
}

}  // namespace serveur_reseau

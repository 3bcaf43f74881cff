// Lecture des opérations : historique d'un client, lignes d'un BL, saisies du
// jour, recherche par id ou uid, doublon d'un chèque et lecture groupée.
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"
#include "commun/texte.h"

#include <QSet>

namespace app::depot {

namespace {

// Ordre chronologique d'un client : datées d'abord, puis date, puis saisie.
const QString ORDRE_CHRONOLOGIQUE = QStringLiteral(" ORDER BY (date_operation = ''), date_operation, id");

std::optional<Enregistrement> premiere_operation(const QString& sql, const QVariant& parametre)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(sql, {parametre});
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

}  // namespace

QList<Enregistrement> lister_operations(qint64 client_id)
{
    // Deux lectures dans l'ordre de l'index (client, jour, id), sans tri :
    // les datées (tout texte non vide passe après '') puis les non datées.
    // date_operation n'est jamais nulle (NOT NULL au schéma).
    auto& conn = base_donnees::connexion();
    QList<Enregistrement> operations = conn.enregistrements(
        QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND date_operation > '' "
                       "ORDER BY date_operation, id"),
        {client_id});
    operations += conn.enregistrements(
        QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND date_operation = '' ORDER BY id"),
        {client_id});
    return operations;
}

QList<Enregistrement> operations_du_bl(qint64 client_id, const QString& numero_bl, const QString& type_operation)
{
    const QString numero = commun::texte::nettoyer(numero_bl);
    if (numero.isEmpty())
        return {};
    // TRIM de SQLite ne retire que les espaces : une tabulation stockée compte.
    return base_donnees::connexion().enregistrements(
        QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND type_operation = ? "
                       "AND TRIM(numero_bl) = ? COLLATE NOCASE") +
            ORDRE_CHRONOLOGIQUE,
        {client_id, type_operation, numero});
}

QList<Enregistrement> operations_par_date(const QString& date_iso, bool actifs_seuls)
{
    QString sql = QStringLiteral("SELECT o.*, c.nom AS client_nom, c.actif AS client_actif "
                                 "FROM operations o JOIN clients c ON c.id = o.client_id "
                                 "WHERE o.date_operation = ?");
    if (actifs_seuls)
        sql += QStringLiteral(" AND c.actif = 1");
    sql += QStringLiteral(" ORDER BY o.id DESC");
    return base_donnees::connexion().enregistrements(sql, {date_iso});
}

std::optional<Enregistrement> obtenir_operation(qint64 operation_id)
{
    return premiere_operation(QStringLiteral("SELECT * FROM operations WHERE id = ?"), operation_id);
}

std::optional<Enregistrement> operation_par_uid(const QString& uid)
{
    return premiere_operation(QStringLiteral("SELECT * FROM operations WHERE uid = ?"), uid);
}

bool operation_existe(qint64 client_id, const QString& type_operation, const QString& mode_paiement,
                      const QString& numero_cheque, std::optional<double> montant_paye,
                      const QString& date_echeance)
{
    // Un montant nul (stocké ou donné) rend ABS(...) nul : jamais égal.
    const QVariant montant = montant_paye ? QVariant(*montant_paye) : QVariant();
    return base_donnees::connexion()
        .premiere_ligne(QStringLiteral("SELECT 1 FROM operations "
                                       "WHERE client_id = ? AND type_operation = ? AND mode_paiement = ? "
                                       "AND numero_cheque = ? COLLATE NOCASE "
                                       "AND ABS(montant_paye - ?) < 0.005 AND date_echeance = ? LIMIT 1"),
                        {client_id, type_operation, mode_paiement, numero_cheque, montant, date_echeance})
        .has_value();
}

OperationsGroupees operations_groupees(const std::optional<QList<qint64>>& client_ids)
{
    auto& conn = base_donnees::connexion();
    OperationsGroupees resultat;
    if (client_ids) {
        for (const qint64 id : *client_ids)
            resultat.try_emplace(id);
    } else {
        auto curseur = conn.executer(QStringLiteral("SELECT id FROM clients"));
        while (const auto ligne = curseur.suivante())
            resultat.try_emplace(ligne->valeur(0).toLongLong());
    }
    if (resultat.empty())
        return resultat;

    // Une seule lecture de toute la table, répartie ensuite par client.
    auto curseur = conn.executer(QStringLiteral("SELECT * FROM operations ORDER BY client_id, "
                                                "(date_operation = ''), date_operation, id"));
    while (const auto ligne = curseur.suivante()) {
        const auto place = resultat.find(ligne->valeur(QStringLiteral("client_id")).toLongLong());
        if (place != resultat.end())
            place->second.append(ligne->enregistrement());
    }
    return resultat;
}

}  // namespace app::depot

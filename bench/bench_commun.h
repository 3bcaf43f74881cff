// Ce que partagent les mesures : le mode rapide, l'horodatage des données
// générées, les clients d'historique donné et le retrait hors mesure.
#pragma once

#include "app/base_donnees.h"
#include "app/depot_soldes.h"
#include "commun/sqlite.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace bench_commun {

// TAVU_BENCH_RAPIDE=1 : petites données, une seule répétition (intégration).
inline bool rapide() { return qEnvironmentVariableIntValue("TAVU_BENCH_RAPIDE") == 1; }

inline const QString HORODATAGE = QStringLiteral("2026-01-01 10:00:00");

// Tailles d'historique des lignes qui en dépendent.
inline void tailles(benchmark::internal::Benchmark* b)
{
    if (rapide()) {
        b->Arg(100);
        return;
    }
    b->Arg(1000)->Arg(10000)->Arg(50000);
}

// Un client « <nom> » de `n` opérations écrites en SQL selon le schéma, soldes
// recalculés : des livraisons, et si `cheques`, une ligne sur trois est un
// paiement par chèque en attente (numéros tous différents).
inline qint64 client_genere(int n, const QString& nom, bool cheques)
{
    commun::sqlite::Connexion& conn = app::base_donnees::connexion();
    qint64 client = 0;
    {
        commun::sqlite::TransactionEcriture transaction(conn);
        client = conn.executer(QStringLiteral("INSERT INTO clients (nom, cree_le, modifie_le) VALUES (?, ?, ?)"),
                               {nom, HORODATAGE, HORODATAGE})
                     .dernier_id();
        commun::sqlite::RequetePreparee livraison(
            conn, QStringLiteral("INSERT INTO operations (client_id, date_operation, type_operation, metrage, "
                                 "prix_unitaire, montant_livraison, cree_le, modifie_le) "
                                 "VALUES (?, ?, 'Livraison', 1, 100, 100, ?, ?)"));
        commun::sqlite::RequetePreparee cheque(
            conn, QStringLiteral("INSERT INTO operations (client_id, date_operation, type_operation, mode_paiement, "
                                 "numero_cheque, montant_paye, statut_paiement, cree_le, modifie_le) "
                                 "VALUES (?, ?, 'Paiement', 'Chèque à vue', ?, 100, 'En attente', ?, ?)"));
        for (int i = 0; i < n; ++i) {
            const QString date = QStringLiteral("2025-%1-%2")
                                     .arg(1 + i % 12, 2, 10, QChar('0'))
                                     .arg(1 + i % 28, 2, 10, QChar('0'));
            if (cheques && i % 3 == 2)
                cheque.executer({client, date, QStringLiteral("C%1").arg(i / 3), HORODATAGE, HORODATAGE});
            else
                livraison.executer({client, date, HORODATAGE, HORODATAGE});
        }
        transaction.valider();
    }
    app::depot::recalculer_client(client);
    return client;
}

// Retire hors mesure la ligne ajoutée (la dernière du client : les soldes des
// autres n'en dépendent pas), pour que l'historique garde sa taille d'une
// itération à l'autre et d'une ligne du banc à l'autre.
inline void retirer(benchmark::State& etat, qint64 operation_id)
{
    etat.PauseTiming();
    commun::sqlite::Connexion& conn = app::base_donnees::connexion();
    commun::sqlite::TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("DELETE FROM operations WHERE id = ?"), {operation_id});
    transaction.valider();
    etat.ResumeTiming();
}

}  // namespace bench_commun

// Un encaissement de chèque ajouté à la fin d'un historique où un tiers des
// lignes sont des chèques : le recalcul reprend l'état passé de ce seul
// chèque. Face à son plancher, sur les mêmes données.
#include "app/base_donnees.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "commun/sqlite.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using commun::Enregistrement;
using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;

const QString HORODATAGE = QStringLiteral("2026-01-01 10:00:00");
const QString NUMERO = QStringLiteral("C7");

// Un client de `n` opérations : deux livraisons puis un paiement par chèque
// en attente (numéros tous différents), soldes recalculés.
qint64 client_a_cheques(int n)
{
    static std::map<int, qint64> faits;
    if (const auto trouve = faits.find(n); trouve != faits.end())
        return trouve->second;
    Connexion& conn = app::base_donnees::connexion();
    qint64 client = 0;
    {
        TransactionEcriture transaction(conn);
        client = conn.executer(QStringLiteral("INSERT INTO clients (nom, cree_le, modifie_le) VALUES (?, ?, ?)"),
                               {QStringLiteral("Client à chèques de %1").arg(n), HORODATAGE, HORODATAGE})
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
            if (i % 3 == 2)
                cheque.executer({client, date, QStringLiteral("C%1").arg(i / 3), HORODATAGE, HORODATAGE});
            else
                livraison.executer({client, date, HORODATAGE, HORODATAGE});
        }
        transaction.valider();
    }
    app::depot::recalculer_client(client);
    faits[n] = client;
    return client;
}

// Retire hors mesure la ligne ajoutée, la dernière du client.
void retirer(benchmark::State& etat, qint64 operation_id)
{
    etat.PauseTiming();
    Connexion& conn = app::base_donnees::connexion();
    TransactionEcriture transaction(conn);
    conn.executer(QStringLiteral("DELETE FROM operations WHERE id = ?"), {operation_id});
    transaction.valider();
    etat.ResumeTiming();
}

void BM_encaisser_cheque(benchmark::State& etat)
{
    const qint64 client = client_a_cheques(static_cast<int>(etat.range(0)));
    const Enregistrement encaissement{{QStringLiteral("date_operation"), QStringLiteral("2026-02-01")},
                                      {QStringLiteral("type_operation"), QStringLiteral("Encaissement")},
                                      {QStringLiteral("mode_paiement"), QStringLiteral("Chèque à vue")},
                                      {QStringLiteral("numero_cheque"), NUMERO},
                                      {QStringLiteral("montant_paye"), 100.0}};
    for (auto _ : etat)
        retirer(etat, app::depot::creer_operation(client, encaissement));
}

// Plancher : la lecture de l'état passé du chèque par l'index (client,
// numéro), une insertion, la ligne de solde, la ligne du journal, une
// transaction.
void BM_plancher_encaisser_cheque(benchmark::State& etat)
{
    const qint64 client = client_a_cheques(static_cast<int>(etat.range(0)));
    Connexion& conn = app::base_donnees::connexion();
    for (auto _ : etat) {
        TransactionEcriture transaction(conn);
        benchmark::DoNotOptimize(
            conn.lignes(QStringLiteral("SELECT * FROM operations WHERE client_id = ? AND numero_cheque = ?"),
                        {client, NUMERO}));
        const qint64 id = conn.executer(QStringLiteral("INSERT INTO operations (client_id, date_operation, "
                                                       "type_operation, mode_paiement, numero_cheque, montant_paye, "
                                                       "statut_paiement, cree_le, modifie_le) VALUES (?, '2026-02-01', "
                                                       "'Encaissement', 'Chèque à vue', ?, 100, 'Encaissé', ?, ?)"),
                                        {client, NUMERO, HORODATAGE, HORODATAGE})
                              .dernier_id();
        conn.executer(QStringLiteral("UPDATE operations SET solde_client = 1, instance = 0 WHERE id = ?"), {id});
        conn.executer(QStringLiteral("INSERT INTO journal (horodatage, action, entite, entite_id, client_id) "
                                     "VALUES (?, 'Création', 'opération', ?, ?)"),
                      {HORODATAGE, id, client});
        transaction.valider();
        retirer(etat, id);
    }
}

void tailles(benchmark::internal::Benchmark* b)
{
    if (qEnvironmentVariableIntValue("TAVU_BENCH_RAPIDE") == 1) {
        b->Arg(100);
        return;
    }
    b->Arg(1000)->Arg(10000)->Arg(50000);
}

BENCHMARK(BM_encaisser_cheque)->Apply(tailles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_encaisser_cheque)->Apply(tailles)->Unit(benchmark::kMillisecond);

}  // namespace

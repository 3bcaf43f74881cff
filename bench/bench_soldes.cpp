// Un encaissement de chèque ajouté à la fin d'un historique où un tiers des
// lignes sont des chèques : le recalcul reprend l'état passé de ce seul
// chèque. Face à son plancher, sur les mêmes données.
#include "app/base_donnees.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "bench_commun.h"
#include "commun/sqlite.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using commun::Enregistrement;
using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;

using bench_commun::HORODATAGE;
using bench_commun::retirer;
using bench_commun::tailles;

const QString NUMERO = QStringLiteral("C7");

// Un client de `n` opérations, un tiers de chèques en attente.
qint64 client_a_cheques(int n)
{
    static std::map<int, qint64> faits;
    if (const auto trouve = faits.find(n); trouve != faits.end())
        return trouve->second;
    return faits[n] = bench_commun::client_genere(n, QStringLiteral("Client à chèques de %1").arg(n), true);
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

BENCHMARK(BM_encaisser_cheque)->Apply(tailles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_encaisser_cheque)->Apply(tailles)->Unit(benchmark::kMillisecond);

}  // namespace

// L'alerte des chèques en retard à chaque changement d'onglet : avant, tout
// l'échéancier relu ; maintenant, le jeton des données comparé au dernier
// compte. Chacun face au plancher (la version des données et les changements
// lus directement sur la poignée SQLite), sur la même base générée.
#include "app/base_donnees.h"
#include "app/depot_echeancier.h"
#include "app/depot_jeton.h"
#include "bench_commun.h"
#include "commun/sqlite.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace {

using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;

using bench_commun::HORODATAGE;

int taille() { return bench_commun::rapide() ? 1000 : 100000; }

// Cent clients et `taille()` opérations : des livraisons et, une ligne sur
// trois, un chèque à échéance en attente (passée pour la moitié).
void preparer()
{
    static bool fait = false;
    if (fait)
        return;
    fait = true;
    Connexion& conn = app::base_donnees::connexion();
    TransactionEcriture transaction(conn);
    QList<qint64> clients;
    for (int c = 0; c < 100; ++c)
        clients.append(conn.executer(QStringLiteral("INSERT INTO clients (nom, cree_le, modifie_le) VALUES (?, ?, ?)"),
                                     {QStringLiteral("Alerte %1").arg(c), HORODATAGE, HORODATAGE})
                           .dernier_id());
    commun::sqlite::RequetePreparee livraison(
        conn, QStringLiteral("INSERT INTO operations (client_id, date_operation, type_operation, metrage, "
                             "prix_unitaire, montant_livraison, cree_le, modifie_le) "
                             "VALUES (?, '2025-06-01', 'Livraison', 1, 100, 100, ?, ?)"));
    commun::sqlite::RequetePreparee cheque(
        conn, QStringLiteral("INSERT INTO operations (client_id, date_operation, type_operation, mode_paiement, "
                             "numero_cheque, montant_paye, statut_paiement, date_echeance, cree_le, modifie_le) "
                             "VALUES (?, '2025-06-01', 'Paiement', 'Chèque à échéance', ?, 50, 'En attente', ?, ?, ?)"));
    for (int i = 0; i < taille(); ++i) {
        const qint64 client = clients.at(i % clients.size());
        if (i % 3 == 2)
            cheque.executer({client, QStringLiteral("A%1").arg(i),
                             i % 2 ? QStringLiteral("2025-07-01") : QStringLiteral("2099-01-01"), HORODATAGE,
                             HORODATAGE});
        else
            livraison.executer({client, HORODATAGE, HORODATAGE});
    }
    transaction.valider();
}

void plancher(benchmark::State& etat)
{
    preparer();
    Connexion& conn = app::base_donnees::connexion();
    sqlite3_stmt* requete = nullptr;
    sqlite3_prepare_v2(conn.poignee(), "PRAGMA data_version", -1, &requete, nullptr);
    for (auto _ : etat) {
        sqlite3_step(requete);
        benchmark::DoNotOptimize(sqlite3_column_int64(requete, 0));
        sqlite3_reset(requete);
        benchmark::DoNotOptimize(sqlite3_total_changes64(conn.poignee()));
    }
    sqlite3_finalize(requete);
}

// Avant : tout l'échéancier à chaque changement d'onglet.
void BM_alerte_avant(benchmark::State& etat)
{
    preparer();
    for (auto _ : etat)
        benchmark::DoNotOptimize(app::depot::echeancier(false));
}
void BM_plancher_alerte_avant(benchmark::State& etat) { plancher(etat); }

// Maintenant, rien n'ayant été écrit : le jeton seul.
void BM_alerte_apres(benchmark::State& etat)
{
    preparer();
    for (auto _ : etat)
        benchmark::DoNotOptimize(app::depot::jeton_donnees());
}
void BM_plancher_alerte_apres(benchmark::State& etat) { plancher(etat); }

}  // namespace

BENCHMARK(BM_alerte_avant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_alerte_avant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_alerte_apres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_alerte_apres)->Unit(benchmark::kMillisecond);

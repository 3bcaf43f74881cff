// Une petite requête répétée par la connexion du programme, face à SQLite nu
// avec une seule instruction préparée (liée, menée, remise à zéro) : ce que
// coûte l'enveloppe autour de chaque requête. Un tour = REQUETES requêtes.
#include "app/base_donnees.h"
#include "commun/sqlite.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace {

using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;

// Each wrapper benchmark runs the same SQL text over the same keys as its bare SQLite counterpart,
// on the program's own connection, so the gap between the two times comes from the layer around
// the statement. Both sides take their first key from one shared set of clients, created on first
// use. The write pair keeps its updates inside a transaction that is never committed, which leaves
// the clients' notes unchanged for later runs.
constexpr int CLIENTS = 500;
// With 1000 queries per round, a time in milliseconds reads directly as microseconds per query:
// 1.5 ms means 1.5 µs each. It is also twice CLIENTS, so a round visits each key exactly twice.
constexpr int REQUETES = 1000;

// Des clients écrits en SQL selon le schéma ; rend le premier id.
qint64 clients_requetes()
{
    // Zero means not created yet; later calls return the stored id without inserting again.
    static qint64 premier = 0;
    if (premier != 0)
        return premier;
    Connexion& conn = app::base_donnees::connexion();
    TransactionEcriture transaction(conn);
    const QString maintenant = QStringLiteral("2026-01-01 10:00:00");
    for (int i = 0; i < CLIENTS; ++i) {
        const qint64 id =
            conn.executer(QStringLiteral("INSERT INTO clients (nom, ville, cree_le, modifie_le) VALUES (?, ?, ?, ?)"),
                          {QStringLiteral("Requêtes %1").arg(i), QStringLiteral("Ville %1").arg(i % 20), maintenant,
                           maintenant})
                .dernier_id();
        // Callers reach the other clients by adding 0 to 499 to this id, so the inserted ids must
        // be consecutive.
        if (i == 0)
            premier = id;
    }
    transaction.valider();
    return premier;
}

const QString LECTURE = QStringLiteral("SELECT nom, ville, solde_initial FROM clients WHERE id = ?");
const QString ECRITURE = QStringLiteral("UPDATE clients SET notes = ? WHERE id = ?");

// --- Une lecture par clé ---

void BM_requete_lecture(benchmark::State& etat)
{
    const qint64 premier = clients_requetes();
    Connexion& conn = app::base_donnees::connexion();
    qint64 i = 0;
    for (auto _ : etat) {
        for (int n = 0; n < REQUETES; ++n) {
            // The counter runs on across rounds and the modulo wraps it: i = 503 reads premier +
            // 3. The row is dereferenced unchecked, so the key has to exist.
            const auto ligne = conn.premiere_ligne(LECTURE, {premier + i++ % CLIENTS});
            benchmark::DoNotOptimize(ligne->valeur(0).toString());
            benchmark::DoNotOptimize(ligne->valeur(2).toDouble());
        }
    }
}

void BM_plancher_requete_lecture(benchmark::State& etat)
{
    const qint64 premier = clients_requetes();
    sqlite3* base = app::base_donnees::connexion().poignee();
    sqlite3_stmt* requete = nullptr;
    const QByteArray sql = LECTURE.toUtf8();
    sqlite3_prepare_v2(base, sql.constData(), static_cast<int>(sql.size()), &requete, nullptr);
    qint64 i = 0;
    for (auto _ : etat) {
        for (int n = 0; n < REQUETES; ++n) {
            sqlite3_bind_int64(requete, 1, premier + i++ % CLIENTS);
            if (sqlite3_step(requete) == SQLITE_ROW) {
                const auto* nom = reinterpret_cast<const char*>(sqlite3_column_text(requete, 0));
                // The QString copies the bytes now, because SQLite's text pointer does not outlive
                // the reset below.
                benchmark::DoNotOptimize(QString::fromUtf8(nom, sqlite3_column_bytes(requete, 0)));
                benchmark::DoNotOptimize(sqlite3_column_double(requete, 2));
            }
            // Without the reset, SQLite would refuse the next bind on a statement already stepped.
            sqlite3_reset(requete);
        }
    }
    sqlite3_finalize(requete);
}

// --- Une écriture par clé, dans une transaction ouverte ---

void BM_requete_ecriture(benchmark::State& etat)
{
    const qint64 premier = clients_requetes();
    Connexion& conn = app::base_donnees::connexion();
    TransactionEcriture transaction(conn);  // annulée à la sortie
    qint64 i = 0;
    for (auto _ : etat) {
        for (int n = 0; n < REQUETES; ++n, ++i)
            benchmark::DoNotOptimize(
                conn.executer(ECRITURE, {QStringLiteral("note %1").arg(i), premier + i % CLIENTS}).lignes_modifiees());
    }
}

void BM_plancher_requete_ecriture(benchmark::State& etat)
{
    // Fetched before the transaction below opens, since the first call opens and commits one of
    // its own.
    const qint64 premier = clients_requetes();
    Connexion& conn = app::base_donnees::connexion();
    TransactionEcriture transaction(conn);
    sqlite3* base = conn.poignee();
    sqlite3_stmt* requete = nullptr;
    const QByteArray sql = ECRITURE.toUtf8();
    sqlite3_prepare_v2(base, sql.constData(), static_cast<int>(sql.size()), &requete, nullptr);
    qint64 i = 0;
    for (auto _ : etat) {
        for (int n = 0; n < REQUETES; ++n, ++i) {
            const QByteArray note = QStringLiteral("note %1").arg(i).toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy: note dies at the end of each turn,
            // while the binding survives the reset.
            sqlite3_bind_text(requete, 1, note.constData(), static_cast<int>(note.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(requete, 2, premier + i % CLIENTS);
            sqlite3_step(requete);
            benchmark::DoNotOptimize(sqlite3_changes64(base));
            sqlite3_reset(requete);
        }
    }
    // Finalized before the transaction leaves scope and rolls back.
    sqlite3_finalize(requete);
}

// The report in bench_main.cpp pairs names by prefix, BM_x with BM_plancher_x; a name without its
// partner gets no ratio.
BENCHMARK(BM_requete_lecture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_requete_lecture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_requete_ecriture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_requete_ecriture)->Unit(benchmark::kMillisecond);

}  // namespace

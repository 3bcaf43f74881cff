// Mesures des chemins chauds face à leur plancher (le moins de travail qui
// donne le même résultat), sur les mêmes données générées dans un dossier
// temporaire : chaque paire imprime ses deux temps puis leur rapport.
// TAVU_BENCH_RAPIDE=1 : petites données, une seule répétition (intégration).
#include "app/base_donnees.h"
#include "app/calculs.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "bench_commun.h"
#include "commun/sqlite.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using commun::Enregistrement;
using commun::sqlite::Connexion;
using commun::sqlite::TransactionEcriture;

using bench_commun::HORODATAGE;
using bench_commun::retirer;
using bench_commun::tailles;

// Un client de `n` livraisons.
qint64 client_de(int n)
{
    static std::map<int, qint64> faits;
    if (const auto trouve = faits.find(n); trouve != faits.end())
        return trouve->second;
    return faits[n] = bench_commun::client_genere(n, QStringLiteral("Client de %1").arg(n), false);
}

Enregistrement livraison()
{
    return {{QStringLiteral("date_operation"), QStringLiteral("2026-02-01")},
            {QStringLiteral("type_operation"), QStringLiteral("Livraison")},
            {QStringLiteral("metrage"), 2.0},
            {QStringLiteral("prix_unitaire"), 50.0}};
}

// --- Une opération ajoutée ---

void BM_creer_operation(benchmark::State& etat)
{
    const qint64 client = client_de(static_cast<int>(etat.range(0)));
    for (auto _ : etat)
        retirer(etat, app::depot::creer_operation(client, livraison()));
}

// Plancher : une insertion, la ligne de solde qui change, la ligne du journal,
// une transaction.
void BM_plancher_creer_operation(benchmark::State& etat)
{
    const qint64 client = client_de(static_cast<int>(etat.range(0)));
    Connexion& conn = app::base_donnees::connexion();
    for (auto _ : etat) {
        TransactionEcriture transaction(conn);
        const qint64 id =
            conn.executer(QStringLiteral("INSERT INTO operations (client_id, date_operation, type_operation, metrage, "
                                         "prix_unitaire, montant_livraison, cree_le, modifie_le) "
                                         "VALUES (?, '2026-02-01', 'Livraison', 2, 50, 100, ?, ?)"),
                          {client, HORODATAGE, HORODATAGE})
                .dernier_id();
        conn.executer(QStringLiteral("UPDATE operations SET solde_client = 1, instance = 0 WHERE id = ?"), {id});
        conn.executer(QStringLiteral("INSERT INTO journal (horodatage, action, entite, entite_id, client_id) "
                                     "VALUES (?, 'Création', 'opération', ?, ?)"),
                      {HORODATAGE, id, client});
        transaction.valider();
        retirer(etat, id);
    }
}

// --- La lecture de l'historique d'un client ---

void BM_lister_operations(benchmark::State& etat)
{
    const qint64 client = client_de(static_cast<int>(etat.range(0)));
    for (auto _ : etat)
        benchmark::DoNotOptimize(app::depot::lister_operations(client));
}

void BM_plancher_lister_operations(benchmark::State& etat)
{
    const qint64 client = client_de(static_cast<int>(etat.range(0)));
    Connexion& conn = app::base_donnees::connexion();
    for (auto _ : etat)
        benchmark::DoNotOptimize(conn.lignes(
            QStringLiteral("SELECT * FROM operations WHERE client_id = ? ORDER BY date_operation, id"), {client}));
}

// --- La fiche d'un client : ce qu'un rafraîchissement de la page calcule ---

// Un seul historique lu, puis la fiche de toute la période et l'état des titres.
void BM_charger_fiche(benchmark::State& etat)
{
    const qint64 client = client_de(static_cast<int>(etat.range(0)));
    for (auto _ : etat) {
        const QList<Enregistrement> operations = app::depot::lister_operations(client);
        benchmark::DoNotOptimize(app::calculs::preparer_fiche(operations));
        benchmark::DoNotOptimize(app::calculs::etat_instruments(operations));
    }
}

// Plancher : la lecture brute des mêmes lignes et un passage en C++ qui cumule
// les deux soldes.
void BM_plancher_charger_fiche(benchmark::State& etat)
{
    const qint64 client = client_de(static_cast<int>(etat.range(0)));
    Connexion& conn = app::base_donnees::connexion();
    for (auto _ : etat) {
        double solde = 0.0;
        double instance = 0.0;
        auto curseur = conn.executer(QStringLiteral("SELECT * FROM operations WHERE client_id = ? "
                                                    "ORDER BY date_operation, id"),
                                     {client});
        while (const auto ligne = curseur.suivante()) {
            const double livre = ligne->valeur(QStringLiteral("montant_livraison")).toDouble();
            solde += livre;
            instance += livre;
        }
        benchmark::DoNotOptimize(solde);
        benchmark::DoNotOptimize(instance);
    }
}

BENCHMARK(BM_creer_operation)->Apply(tailles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_creer_operation)->Apply(tailles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lister_operations)->Apply(tailles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_lister_operations)->Apply(tailles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_charger_fiche)->Apply(tailles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_charger_fiche)->Apply(tailles)->Unit(benchmark::kMillisecond);

// Affichage habituel, puis le rapport de chaque chemin à son plancher.
class Rapports : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            temps_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void imprimer() const
    {
        std::printf("\nRapports au plancher :\n");
        for (const auto& [nom, temps] : temps_) {
            const std::string prefixe = "BM_";
            if (nom.rfind(prefixe, 0) != 0 || nom.rfind("BM_plancher_", 0) == 0)
                continue;
            const auto plancher = temps_.find("BM_plancher_" + nom.substr(prefixe.size()));
            if (plancher == temps_.end() || plancher->second <= 0.0)
                continue;
            std::printf("  %-40s %10.3f ms / %10.3f ms = %6.1f\n", nom.c_str(), temps, plancher->second,
                        temps / plancher->second);
        }
    }

private:
    std::map<std::string, double> temps_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Les dossiers de données avant toute lecture de la configuration.
    QTemporaryDir dossier;
    if (!dossier.isValid())
        return 1;
    qputenv("FEROLAN_DONNEES", QFile::encodeName(dossier.filePath(QStringLiteral("donnees"))));
    qputenv("TAVUSTOCK_DONNEES", QFile::encodeName(dossier.filePath(QStringLiteral("stock"))));
    qputenv("TAVU_DOSSIER_MAJ", QFile::encodeName(dossier.filePath(QStringLiteral("maj"))));
    qputenv("PROGRAMDATA", QFile::encodeName(dossier.filePath(QStringLiteral("programdata"))));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    app::base_donnees::initialiser();
    Rapports rapports;
    benchmark::RunSpecifiedBenchmarks(&rapports);
    rapports.imprimer();
    benchmark::Shutdown();
    app::base_donnees::fermer_tout();
    return 0;
}

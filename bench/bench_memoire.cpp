// Pic de mémoire (RSS maximal) d'un processus qui ouvre la fenêtre de
// TavuClient puis la fiche du plus gros client, sur une base de 100 000
// opérations ; plancher : les mêmes lignes seules dans un tableau. Chaque
// mesure tourne dans un processus neuf (bench_memoire_enfant.cpp).
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

bool rapide() { return qEnvironmentVariableIntValue("TAVU_BENCH_RAPIDE") == 1; }

// Un enfant lancé sur le dossier de données de la mesure ; sa sortie, rien en cas d'échec.
std::optional<QByteArray> enfant(const QString& dossier_donnees, const QStringList& arguments)
{
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("FEROLAN_DONNEES"), dossier_donnees);
    environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess processus;
    processus.setProcessEnvironment(environnement);
    processus.setStandardErrorFile(QProcess::nullDevice());
    processus.start(QStringLiteral(TAVU_EXE_ENFANT_MEMOIRE), arguments);
    if (!processus.waitForFinished(-1) || processus.exitStatus() != QProcess::NormalExit || processus.exitCode() != 0)
        return std::nullopt;
    return processus.readAllStandardOutput();
}

// Dossier de données des 100 000 opérations, écrit une fois par processus.
const QString& donnees()
{
    static QTemporaryDir dossier;
    static const QString chemin = [] {
        const QString d = dossier.filePath(QStringLiteral("donnees"));
        QDir().mkpath(d);
        if (!enfant(d, {QStringLiteral("preparer"), QString::number(rapide() ? 1000 : 100000)}))
            return QString();
        return d;
    }();
    return chemin;
}

// Pic de mémoire de l'enfant en Mo, rien en cas d'échec.
std::optional<double> pic(const QString& mode)
{
    const std::optional<QByteArray> sortie = enfant(donnees(), {mode});
    if (!sortie)
        return std::nullopt;
    const qsizetype debut = sortie->indexOf("rss_max_ko ");
    if (debut < 0)
        return std::nullopt;
    return sortie->mid(debut + 11).trimmed().toDouble() / 1024.0;
}

void BM_memoire_fiche(benchmark::State& etat)
{
    if (donnees().isEmpty()) {
        etat.SkipWithError("préparation des données impossible");
        return;
    }
    std::optional<double> projet;
    std::optional<double> plancher;
    for (auto _ : etat) {
        projet = pic(QStringLiteral("fiche"));
        plancher = pic(QStringLiteral("plancher"));
    }
    if (!projet || !plancher) {
        etat.SkipWithError("l'enfant n'a pas rendu son pic de mémoire");
        return;
    }
    etat.counters["pic_Mo"] = *projet;
    etat.counters["plancher_Mo"] = *plancher;
    etat.counters["rapport"] = *projet / *plancher;
}

BENCHMARK(BM_memoire_fiche)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

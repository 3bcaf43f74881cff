// Pic de mémoire (RSS maximal) d'un processus qui ouvre la fenêtre de
// TavuClient puis la fiche du plus gros client, sur une base de 100 000
// opérations ; plancher : les mêmes lignes seules dans un tableau. Chaque
// mesure tourne dans un processus neuf (bench_memoire_enfant.cpp).
#include "bench_commun.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

using bench_commun::rapide;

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

// Valeur de la ligne « cle N » de la sortie d'un enfant, rien sans elle.
std::optional<double> valeur(const QByteArray& sortie, const QByteArray& cle)
{
    for (const QByteArray& ligne : sortie.split('\n'))
        if (ligne.startsWith(cle + ' '))
            return ligne.mid(cle.size() + 1).trimmed().toDouble();
    return std::nullopt;
}

void BM_memoire_fiche(benchmark::State& etat)
{
    if (donnees().isEmpty()) {
        etat.SkipWithError("préparation des données impossible");
        return;
    }
    std::optional<QByteArray> projet;
    std::optional<QByteArray> plancher;
    for (auto _ : etat) {
        projet = enfant(donnees(), {QStringLiteral("fiche")});
        plancher = enfant(donnees(), {QStringLiteral("plancher")});
    }
    const double pic = projet ? valeur(*projet, "rss_max_ko").value_or(0.0) : 0.0;
    const double pic_plancher = plancher ? valeur(*plancher, "rss_max_ko").value_or(0.0) : 0.0;
    if (pic <= 0.0 || pic_plancher <= 0.0) {
        etat.SkipWithError("l'enfant n'a pas rendu son pic de mémoire");
        return;
    }
    etat.counters["pic_Mo"] = pic / 1024.0;
    etat.counters["plancher_Mo"] = pic_plancher / 1024.0;
    etat.counters["rapport"] = pic / pic_plancher;
    // Temps de l'enfant : la fenêtre prête, puis la fiche ouverte.
    etat.counters["fenetre_ms"] = valeur(*projet, "fenetre_ms").value_or(-1.0);
    etat.counters["fiche_ms"] = valeur(*projet, "fiche_ms").value_or(-1.0);
}

BENCHMARK(BM_memoire_fiche)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

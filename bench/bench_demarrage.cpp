// Démarrage jusqu'à la première fenêtre, sur un dossier de données vide, face
// au plus petit programme Qt Widgets qui montre un dialogue. Chaque lancement
// part d'un processus neuf (plateforme offscreen) ; le temps court du lancement
// à la ligne « premiere fenetre affichee » que le programme écrit sur sa sortie.
#include "diagnostic.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool rapide() { return qEnvironmentVariableIntValue("TAVU_BENCH_RAPIDE") == 1; }

// Lancements par mesure : la médiane résiste mieux à une machine chargée.
int lancements() { return rapide() ? 1 : 9; }

struct Lancement {
    double secondes = 0.0;
    // Le repère de la première fenêtre compté par le programme lui-même, depuis
    // son initialisation (sans le chargement des bibliothèques) ; rien pour le plancher.
    std::optional<double> depuis_initialisation_ms;
};

// Un lancement de `programme` dans ses propres dossiers vides, arrêté dès sa
// première fenêtre ; rien s'il ne l'a pas montrée dans les 30 secondes.
std::optional<Lancement> lancer(const QString& programme)
{
    QTemporaryDir dossier;
    if (!dossier.isValid())
        return std::nullopt;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, sous_dossier] :
         {std::pair{"FEROLAN_DONNEES", "donnees"}, {"TAVUSTOCK_DONNEES", "stock"}, {"TAVU_DOSSIER_MAJ", "maj"},
          {"PROGRAMDATA", "programdata"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "execution"}}) {
        const QString chemin = dossier.filePath(QString::fromLatin1(sous_dossier));
        QDir().mkpath(chemin);
        environnement.insert(QString::fromLatin1(variable), chemin);
    }
    // Le canal de l'exemplaire unique dans un dossier privé, à part de tout autre lancement.
    ::chmod(QFile::encodeName(dossier.filePath(QStringLiteral("execution"))).constData(), 0700);
    environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess processus;
    processus.setProcessEnvironment(environnement);
    processus.setProcessChannelMode(QProcess::SeparateChannels);
    processus.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer minuterie;
    minuterie.start();
    processus.start(programme, {});
    QByteArray sortie;
    std::optional<Lancement> resultat;
    while (!resultat && minuterie.elapsed() < 30000 && processus.state() != QProcess::NotRunning) {
        processus.waitForReadyRead(100);
        sortie += processus.readAllStandardOutput();
        const qsizetype fin = sortie.indexOf(diagnostic::ETAPE_PREMIERE_FENETRE.toUtf8());
        if (fin < 0)
            continue;
        resultat = Lancement{minuterie.nsecsElapsed() / 1e9, std::nullopt};
        // « demarrage +N ms : premiere fenetre affichee »
        const qsizetype debut = sortie.lastIndexOf("demarrage +", fin);
        if (debut >= 0)
            resultat->depuis_initialisation_ms = sortie.mid(debut + 11, fin - debut - 11).split(' ').first().toDouble();
    }
    processus.kill();
    processus.waitForFinished(10000);
    return resultat;
}

void mesurer(benchmark::State& etat, const QString& programme)
{
    for (auto _ : etat) {
        std::vector<double> temps;
        std::vector<double> internes;
        for (int i = 0; i < lancements(); ++i) {
            const std::optional<Lancement> lancement = lancer(programme);
            if (!lancement) {
                etat.SkipWithError("le programme n'a montré aucune fenêtre");
                return;
            }
            temps.push_back(lancement->secondes);
            if (lancement->depuis_initialisation_ms)
                internes.push_back(*lancement->depuis_initialisation_ms);
        }
        std::sort(temps.begin(), temps.end());
        etat.SetIterationTime(temps[temps.size() / 2]);
        if (!internes.empty()) {
            std::sort(internes.begin(), internes.end());
            etat.counters["depuis_init_ms"] = internes[internes.size() / 2];
        }
    }
}

void BM_demarrage(benchmark::State& etat) { mesurer(etat, QStringLiteral(TAVU_EXE_TAVUGESTION)); }

// Plancher : QApplication et un dialogue de deux widgets, rien d'autre.
void BM_plancher_demarrage(benchmark::State& etat) { mesurer(etat, QStringLiteral(TAVU_EXE_PLANCHER_DEMARRAGE)); }

BENCHMARK(BM_demarrage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_demarrage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

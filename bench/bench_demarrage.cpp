// Démarrage jusqu'à la première fenêtre, sur un dossier de données vide, face
// au plus petit programme Qt Widgets qui montre un dialogue. Chaque lancement
// part d'un processus neuf (plateforme offscreen) ; le temps court du lancement
// à la ligne « premiere fenetre affichee » que le programme écrit sur sa sortie.
#include "bench_commun.h"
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

using bench_commun::rapide;

// Lancements de chacun : la médiane résiste mieux à une machine chargée.
int lancements() { return rapide() ? 1 : 11; }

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

// Médianes des lancements du programme et du plancher, faits en alternance
// pour qu'une charge passagère de la machine pèse autant sur les deux.
struct Medianes {
    double programme = 0.0;
    double plancher = 0.0;
    std::optional<double> depuis_initialisation_ms;
    bool valides = false;
};

double mediane(std::vector<double> valeurs)
{
    std::sort(valeurs.begin(), valeurs.end());
    return valeurs[valeurs.size() / 2];
}

const Medianes& medianes()
{
    static const Medianes resultat = [] {
        Medianes m;
        std::vector<double> programme, plancher, internes;
        for (int i = 0; i < lancements(); ++i) {
            const std::optional<Lancement> a = lancer(QStringLiteral(TAVU_EXE_TAVUGESTION));
            const std::optional<Lancement> b = lancer(QStringLiteral(TAVU_EXE_PLANCHER_DEMARRAGE));
            if (!a || !b)
                return m;
            programme.push_back(a->secondes);
            plancher.push_back(b->secondes);
            if (a->depuis_initialisation_ms)
                internes.push_back(*a->depuis_initialisation_ms);
        }
        m.programme = mediane(programme);
        m.plancher = mediane(plancher);
        if (!internes.empty())
            m.depuis_initialisation_ms = mediane(internes);
        m.valides = true;
        return m;
    }();
    return resultat;
}

void BM_demarrage(benchmark::State& etat)
{
    const Medianes& m = medianes();
    for (auto _ : etat) {
        if (!m.valides) {
            etat.SkipWithError("un programme n'a montré aucune fenêtre");
            return;
        }
        etat.SetIterationTime(m.programme);
    }
    if (m.depuis_initialisation_ms)
        etat.counters["depuis_init_ms"] = *m.depuis_initialisation_ms;
}

// Plancher : QApplication et un dialogue de deux widgets, rien d'autre.
void BM_plancher_demarrage(benchmark::State& etat)
{
    const Medianes& m = medianes();
    for (auto _ : etat) {
        if (!m.valides) {
            etat.SkipWithError("un programme n'a montré aucune fenêtre");
            return;
        }
        etat.SetIterationTime(m.plancher);
    }
}

BENCHMARK(BM_demarrage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_demarrage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

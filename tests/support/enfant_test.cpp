/*
 * Runs named scenarios in a separate process by starting the test executable again with the
 * scenario's name in an environment variable. Scenarios register themselves during static
 * initialization, so the child's main can find the requested one and return its result as exit
 * code. The parent collects that code and both output streams.
 */
#include "enfant_test.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <map>
#include <string>

namespace tests {

namespace {

constexpr char VARIABLE_ENFANT[] = "TAVU_TEST_ENFANT";

// A function-local static is built on first use, so registrations from other source files work
// whatever the order of static initialization.
std::map<std::string, Scenario>& scenarios()
{
    static std::map<std::string, Scenario> inscrits;
    return inscrits;
}

QString executable_courant() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

}  // namespace

bool inscrire_scenario(const char* nom, Scenario scenario)
{
    scenarios()[nom] = scenario;
    return true;
}

ResultatEnfant lancer_enfant(const char* nom, const std::function<void()>& dans_l_enfant)
{
    QProcess enfant;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QString::fromLatin1(VARIABLE_ENFANT), QString::fromLatin1(nom));
    enfant.setProcessEnvironment(environnement);
    if (dans_l_enfant)
        enfant.setChildProcessModifier(dans_l_enfant);
    enfant.start(executable_courant(), {});
    ResultatEnfant resultat;
    // A child that cannot start leaves the defaults: not finished, code -1.
    if (!enfant.waitForStarted(10000))
        return resultat;
    resultat.fini = enfant.waitForFinished(60000);
    if (!resultat.fini) {
        enfant.kill();
        enfant.waitForFinished(5000);
    }
    // A child killed after the 60-second limit also counts as crashed, so check fini first to tell
    // a timeout from a real crash.
    resultat.plante = enfant.exitStatus() == QProcess::CrashExit;
    resultat.code = enfant.exitCode();
    resultat.sortie = enfant.readAllStandardOutput();
    resultat.erreurs = enfant.readAllStandardError();
    return resultat;
}

std::optional<int> jouer_scenario_demande()
{
    const QByteArray nom = qgetenv(VARIABLE_ENFANT);
    if (nom.isEmpty())
        return std::nullopt;
    const auto trouve = scenarios().find(nom.toStdString());
    if (trouve == scenarios().end()) {
        std::fprintf(stderr, "scénario inconnu : %s\n", nom.constData());
        return 99;
    }
    return trouve->second();
}

}  // namespace tests

#include "donnees_test.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace tests {

namespace {
std::unique_ptr<QTemporaryDir> g_racine;

void poser(const char *variable, const QString &valeur)
{
    qputenv(variable, QFile::encodeName(valeur));
}
} // namespace

QString racine_temporaire() { return g_racine ? g_racine->path() : QString(); }
QString dossier_donnees_client() { return racine_temporaire() + "/donnees"; }
QString dossier_donnees_stock() { return racine_temporaire() + "/donnees_tavustock"; }
QString dossier_mises_a_jour() { return racine_temporaire() + "/mises_a_jour"; }

void preparer_dossiers_temporaires()
{
    g_racine = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tavu-test-XXXXXX");
    g_racine->setAutoRemove(true);
    // Les dossiers eux-mêmes n'existent pas : le code doit savoir les créer
    poser("FEROLAN_DONNEES", dossier_donnees_client());
    poser("TAVUSTOCK_DONNEES", dossier_donnees_stock());
    poser("TAVU_DOSSIER_MAJ", dossier_mises_a_jour());
}

void supprimer_dossiers_temporaires() { g_racine.reset(); }

} // namespace tests

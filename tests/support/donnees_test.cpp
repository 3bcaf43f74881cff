#include "donnees_test.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace tests {

namespace {
std::unique_ptr<QTemporaryDir> g_racine;
QByteArray g_tmpdir_d_origine;
bool g_tmpdir_pose = false;

void restaurer_tmpdir()
{
    if (g_tmpdir_d_origine.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", g_tmpdir_d_origine);
    g_tmpdir_pose = false;
}

void poser(const char *variable, const QString &valeur)
{
    qputenv(variable, QFile::encodeName(valeur));
}
} // namespace

QString racine_temporaire() { return g_racine ? g_racine->path() : QString(); }
QString dossier_donnees_client() { return racine_temporaire() + "/donnees"; }
QString dossier_donnees_stock() { return racine_temporaire() + "/donnees_tavustock"; }
QString dossier_mises_a_jour() { return racine_temporaire() + "/mises_a_jour"; }
QString dossier_programdata() { return racine_temporaire() + "/programdata"; }
QString dossier_tmp() { return racine_temporaire() + "/tmp"; }

void preparer_dossiers_temporaires()
{
    if (!g_tmpdir_pose)
        g_tmpdir_d_origine = qgetenv("TMPDIR");
    if (g_tmpdir_pose)
        restaurer_tmpdir();
    g_racine = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tavu-test-XXXXXX");
    g_racine->setAutoRemove(true);
    // Les dossiers eux-mêmes n'existent pas : le code doit savoir les créer
    poser("FEROLAN_DONNEES", dossier_donnees_client());
    poser("TAVUSTOCK_DONNEES", dossier_donnees_stock());
    poser("TAVU_DOSSIER_MAJ", dossier_mises_a_jour());
    // Dossier commun de la machine et dossier temporaire, eux aussi propres au test
    poser("PROGRAMDATA", dossier_programdata());
    // Réglages propres à l'utilisateur (clé de protection du poste...)
    poser("XDG_CONFIG_HOME", racine_temporaire() + "/config");
    QDir().mkpath(dossier_tmp());
    poser("TMPDIR", dossier_tmp());
    g_tmpdir_pose = true;
}

void supprimer_dossiers_temporaires()
{
    restaurer_tmpdir();
    g_racine.reset();
}

} // namespace tests

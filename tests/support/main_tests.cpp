// Main commun des exécutables de test : dossiers temporaires posés avant toute lecture
// de la configuration, puis l'application Qt qui convient à la couche testée.
#include "donnees_test.h"
#include "enfant_test.h"

#include "commun/sqlite.h"

#include <QLocale>
#include <gmock/gmock.h>

#ifdef TAVU_TESTS_ECRANS
#include <QApplication>
using ApplicationTests = QApplication;
#else
#include <QCoreApplication>
using ApplicationTests = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Une écriture hors transaction est une faute, jusque dans les scénarios enfants.
    commun::sqlite::exiger_portees(true);
    // Processus enfant d'un test : il joue son scénario dans les dossiers du parent.
    if (const auto code = tests::jouer_scenario_demande())
        return *code;
    tests::preparer_dossiers_temporaires();
#ifdef TAVU_TESTS_ECRANS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    ::testing::InitGoogleMock(&argc, argv);
    int resultat = 0;
    {
        ApplicationTests application(argc, argv);
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        resultat = RUN_ALL_TESTS();
    }
    tests::supprimer_dossiers_temporaires();
    return resultat;
}

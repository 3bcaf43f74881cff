// Lanceur de TavuGestion
#include "dialogue_erreur.h"
#include "diagnostic.h"

#include <QMainWindow>

int main(int argc, char **argv)
{
    // Les diagnostics d'abord : un démarrage qui s'arrête sans un mot laisse sa trace.
    const diagnostic::Origine origine = diagnostic::preparer_processus();
    return dialogue_erreur::seconde_garde([&] {
        dialogue_erreur::installer();
        diagnostic::_trace(QStringLiteral("modules charges, creation de la fenetre Qt"));
        diagnostic::_fin_diagnostic(origine);
        dialogue_erreur::ApplicationGardee application(argc, argv);
        QMainWindow fenetre;
        fenetre.setWindowTitle(QStringLiteral("TavuGestion"));
        fenetre.resize(1024, 700);
        fenetre.show();
        return application.exec();
    });
}

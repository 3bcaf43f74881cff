// Repères du démarrage : le temps écoulé depuis le début du processus à chaque
// étape, pour voir ce que la première fenêtre attend.
#include "diagnostic.h"

#include <QElapsedTimer>

namespace diagnostic {

namespace {

// Lancée pendant l'initialisation du programme, juste avant main.
const QElapsedTimer g_depart = [] {
    QElapsedTimer minuterie;
    minuterie.start();
    return minuterie;
}();

}  // namespace

void marquer_demarrage(const QString& etape)
{
    try {
        _trace(QStringLiteral("demarrage +%1 ms : %2").arg(g_depart.elapsed()).arg(etape));
    } catch (...) {
        // Un repère perdu ne gêne jamais le démarrage.
    }
}

}  // namespace diagnostic

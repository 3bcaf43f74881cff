// Provisoire : sauvegarde de fermeture, en attendant la file des travaux de fond.
#include "sauvegarde_commune.h"

namespace sauvegarde_commune {

namespace {

std::function<void()> g_geste;
int g_appels = 0;

}  // namespace

void fermeture_en_fond()
{
    ++g_appels;
    if (g_geste)
        g_geste();
}

void _definir_fermeture_provisoire(std::function<void()> geste) { g_geste = std::move(geste); }

int _appels_fermeture_provisoires() { return g_appels; }

}  // namespace sauvegarde_commune

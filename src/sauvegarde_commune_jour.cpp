// Sauvegardes automatiques demandées en arrière-plan.
#include "sauvegarde_commune.h"

#include "app/base_donnees.h"
#include "commun/sqlite.h"
#include "taches_fond.h"
#include "tavustock/base_donnees.h"

#include <atomic>

namespace sauvegarde_commune {

namespace {

std::atomic<int> g_sauvegardes_du_jour{0};
std::atomic<int> g_sauvegardes_fermeture{0};
std::function<void()> g_geste_fermeture;

}  // namespace

void _valider_ecritures_en_cours()
{
    for (commun::sqlite::Connexion* connexion : {app::base_donnees::_connexion(), tavustock::base_donnees::_connexion()}) {
        if (!connexion)
            continue;
        try {
            connexion->valider();
        } catch (...) {
            // La sauvegarde prendra ce qui était déjà validé.
        }
    }
}

void automatique_en_fond()
{
    ++g_sauvegardes_du_jour;
    _valider_ecritures_en_cours();
    // Provisoire : l'archive du jour n'est pas encore écrite par la tâche.
    taches_fond::lancer(QStringLiteral("sauvegarde-du-jour"), [] {});
}

int _sauvegardes_du_jour_provisoires() { return g_sauvegardes_du_jour.load(); }

void fermeture_en_fond()
{
    ++g_sauvegardes_fermeture;
    if (g_geste_fermeture)
        g_geste_fermeture();
    _valider_ecritures_en_cours();
    // Provisoire : ni archive de fermeture ni copies dues pour l'instant.
    taches_fond::lancer(QStringLiteral("sauvegarde-fermeture"), [] {});
}

int _sauvegardes_fermeture_provisoires() { return g_sauvegardes_fermeture.load(); }

void _definir_geste_fermeture_provisoire(std::function<void()> geste) { g_geste_fermeture = std::move(geste); }

}  // namespace sauvegarde_commune

#include "sync_moteur.h"

#include <atomic>
#include <mutex>

namespace sync_moteur {

namespace {

std::mutex g_verrou_passe;
Passe g_passe;
std::atomic<int> g_appels{0};

}  // namespace

// Provisoire : rejoue la passe définie, sans toucher au réseau.
ResumeSynchronisation synchroniser(const std::shared_ptr<serveur_reseau::Session>& session)
{
    ++g_appels;
    Passe passe;
    {
        const std::lock_guard verrou(g_verrou_passe);
        passe = g_passe;
    }
    return passe ? passe(session) : ResumeSynchronisation{};
}

void _definir_passe_provisoire(Passe passe)
{
    const std::lock_guard verrou(g_verrou_passe);
    g_passe = std::move(passe);
}

int _appels_provisoires() { return g_appels.load(); }

}  // namespace sync_moteur

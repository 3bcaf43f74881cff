// Provisoire : reprise, fusion et envoi vers un principal vide, en attendant
// leur écriture ; rien ne touche au réseau ni aux bases.
#include "sync_moteur.h"

#include <mutex>

namespace sync_moteur {

namespace {

// Guards the two functions and the call list below; each access to them takes it.
std::mutex g_verrou;
std::function<bool()> g_vide;
std::function<ResumeSynchronisation(const QString&)> g_action;
QStringList g_appels;

// The call is recorded even when no action is installed, in which case an empty summary is
// returned. The action is copied under the lock and run after its release: std::mutex is not
// recursive, so an action that reads the call list or installs another would otherwise block.
ResumeSynchronisation jouer(const QString& operation)
{
    std::function<ResumeSynchronisation(const QString&)> action;
    {
        const std::lock_guard verrou(g_verrou);
        g_appels << operation;
        action = g_action;
    }
    return action ? action(operation) : ResumeSynchronisation{};
}

}  // namespace

bool principal_vide(const SessionPartagee&)
{
    std::function<bool()> vide;
    {
        const std::lock_guard verrou(g_verrou);
        g_appels << QStringLiteral("principal_vide");
        vide = g_vide;
    }
    // Without an installed function the principal counts as not empty.
    return vide ? vide() : false;
}

ResumeSynchronisation remplacer_par_principal(const SessionPartagee&)
{
    return jouer(QStringLiteral("remplacer_par_principal"));
}

ResumeSynchronisation fusionner_avec_principal(const SessionPartagee&)
{
    return jouer(QStringLiteral("fusionner_avec_principal"));
}

ResumeSynchronisation envoyer_au_principal(const SessionPartagee&)
{
    return jouer(QStringLiteral("envoyer_au_principal"));
}

// Passing an empty function restores the default answer.
void _definir_principal_vide_provisoire(std::function<bool()> geste)
{
    const std::lock_guard verrou(g_verrou);
    g_vide = std::move(geste);
}

void _definir_reprise_provisoire(std::function<ResumeSynchronisation(const QString&)> geste)
{
    const std::lock_guard verrou(g_verrou);
    g_action = std::move(geste);
}

// Returns a copy, in call order; nothing here empties the list.
QStringList _appels_reprise_provisoires()
{
    const std::lock_guard verrou(g_verrou);
    return g_appels;
}

}  // namespace sync_moteur

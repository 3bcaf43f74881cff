// Provisoire : état de la mise à jour posé en mémoire.
#include "app/mise_a_jour.h"

#include <atomic>

namespace app::mise_a_jour {

namespace {

std::atomic<int> g_verifications{0};
std::optional<commun::Enregistrement> g_demande;
bool g_installation_lancee = false;

}  // namespace

void lancer_verification(const QString&) { ++g_verifications; }

int _verifications_provisoires() { return g_verifications.load(); }

std::optional<commun::Enregistrement> demande_en_cours() { return g_demande; }

void _definir_demande_provisoire(const std::optional<commun::Enregistrement>& demande) { g_demande = demande; }

bool lancer_installation_demandee() { return g_installation_lancee; }

void _definir_installation_provisoire(bool lancee) { g_installation_lancee = lancee; }

}  // namespace app::mise_a_jour

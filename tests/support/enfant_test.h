// Scénarios joués dans un processus enfant : plantage, sortie du processus,
// démarrage sans application Qt.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tests {

// Un scénario rend le code de sortie de l'enfant. L'enfant n'a ni application
// Qt ni dossiers à lui : il hérite des variables et des dossiers du test parent.
using Scenario = int (*)();
bool inscrire_scenario(const char* nom, Scenario scenario);

#define TAVU_SCENARIO_ENFANT(nom)                                                  \
    static int nom();                                                              \
    [[maybe_unused]] static const bool inscription_##nom = ::tests::inscrire_scenario(#nom, nom); \
    static int nom()

struct ResultatEnfant {
    bool fini = false;   // l'enfant s'est arrêté avant le délai
    bool plante = false; // arrêté par un signal
    int code = -1;       // code de sortie ou numéro du signal
    QByteArray sortie;
    QByteArray erreurs;
};

// Relance l'exécutable de test sur le scénario `nom`. `dans_l_enfant` s'exécute
// dans l'enfant juste avant le lancement du programme (fermer un descripteur...).
ResultatEnfant lancer_enfant(const char* nom, const std::function<void()>& dans_l_enfant = {});

// Main des tests : joue le scénario que demande TAVU_TEST_ENFANT, s'il y en a un.
std::optional<int> jouer_scenario_demande();

}  // namespace tests

// Provisoire : mise à jour automatique réduite à ce que le lanceur appelle, en
// attendant le module complet (vérification, téléchargement vérifié, installation).
#pragma once

#include "commun/enregistrement.h"

#include <QString>

#include <optional>

namespace app::mise_a_jour {

// Provisoire : ne cherche rien ; compte les appels.
void lancer_verification(const QString& version_installee);
int _verifications_provisoires();

// Demande d'installation en attente (« quand », « chemin », « version »,
// « sha256 ») ; rien quand aucune n'a été faite.
std::optional<commun::Enregistrement> demande_en_cours();
// Provisoire : demande rendue par demande_en_cours.
void _definir_demande_provisoire(const std::optional<commun::Enregistrement>& demande);

// Vrai quand l'installateur demandé a été lancé. Provisoire : aucun
// installateur n'existe sur ce système, la réponse est celle qu'un test pose
// (faux par défaut).
bool lancer_installation_demandee();
void _definir_installation_provisoire(bool lancee);

}  // namespace app::mise_a_jour

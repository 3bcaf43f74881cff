// Formulaire d'une opération : contrôles de l'enregistrement et opération rendue.
#include "app/ui/onglet_fiche_client.h"

namespace app::ui::onglet_fiche_client {

void DialogueOperation::enregistrer() {}
void DialogueOperation::_refuser(const QString &, const QString &, const QString &) {}
bool DialogueOperation::_confirmer_stock(const commun::Enregistrement &) { return true; }
bool DialogueOperation::_confirmer_titre_coherent(commun::Enregistrement &) { return true; }
bool DialogueOperation::_valider_dates(commun::Enregistrement &) { return true; }
bool DialogueOperation::_valider_paiement(commun::Enregistrement &, const QString &) { return true; }

} // namespace app::ui::onglet_fiche_client

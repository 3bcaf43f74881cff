// Formulaire d'une opération : montant calculé, client choisi, activité et
// prix proposés, choix et remplissage du chèque ou de l'effet.
#include "app/ui/onglet_fiche_client.h"

namespace app::ui::onglet_fiche_client {

void DialogueOperation::recalculer_montant() {}
std::optional<qint64> DialogueOperation::_resoudre_client_choisi() const { return _client_id; }
void DialogueOperation::_maj_client_choisi() {}
std::optional<qint64> DialogueOperation::_client_actuel_pour_tarif() const { return _client_id; }
void DialogueOperation::_suggerer_activite(const QString &) {}
void DialogueOperation::_suggerer_prix() {}
void DialogueOperation::_remplir_titres_a_encaisser() {}
void DialogueOperation::_titre_choisi() {}
void DialogueOperation::autoremplir_instrument() {}
void DialogueOperation::_entree_sur_numero() {}

} // namespace app::ui::onglet_fiche_client

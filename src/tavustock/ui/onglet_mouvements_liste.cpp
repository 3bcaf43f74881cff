// Page « Mouvements » : liste des mouvements, filtres, correction et suppression.
#include "tavustock/ui/onglet_mouvements.h"

namespace tavustock::ui::onglet_mouvements {

// Provisoire : la liste n'est pas encore remplie.
void OngletMouvements::rafraichir() {}
void OngletMouvements::effacer_filtres() {}
void OngletMouvements::modifier_selection() {}
void OngletMouvements::supprimer_selection() {}
void OngletMouvements::_enregistrer_modification(const std::optional<QString>&) {}
void OngletMouvements::_annuler_edition() {}

}  // namespace tavustock::ui::onglet_mouvements

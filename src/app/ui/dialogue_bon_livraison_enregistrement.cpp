// Éditeur de BL : enregistrement du bon et résultats lus par l'appelant.
#include "app/ui/dialogue_bon_livraison.h"

#include "app/ui/widgets.h"

#include <QLineEdit>

namespace app::ui::dialogue_bon_livraison {

QString DialogueBonLivraison::_messages_stock(const QList<liaison_stock::ProblemeStock> &) const { return {}; }
void DialogueBonLivraison::enregistrer() {}
LivraisonsParOrigine DialogueBonLivraison::livraisons_par_origine() const { return {}; }
std::optional<QString> DialogueBonLivraison::date_iso() const { return date->valeur_iso(); }
QString DialogueBonLivraison::numero() const { return numero_bl->text().trimmed(); }

} // namespace app::ui::dialogue_bon_livraison

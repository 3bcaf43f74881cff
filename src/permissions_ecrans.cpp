// Verrou de lecture seule sur les commandes d'un écran.
#include "permissions_ecrans.h"

#include <QAction>
#include <QWidget>

namespace permissions {

// Returns at once unless the account is read-only; otherwise one generic lambda serves both
// variant types, since QWidget and QAction share setEnabled and setToolTip. Pointers must be
// non-null, and a missing or empty message leaves existing tooltips alone.
void verrouiller_pour_lecture_seule(const QList<CommandeVerrouillable>& widgets_a_desactiver,
                                    const std::optional<QString>& message_si_clic)
{
    if (peut_modifier())
        return;
    const bool avec_message = message_si_clic && !message_si_clic->isEmpty();
    for (const CommandeVerrouillable& commande : widgets_a_desactiver)
        std::visit(
            [&](auto* element) {
                element->setEnabled(false);
                if (avec_message)
                    element->setToolTip(*message_si_clic);
            },
            commande);
}

}  // namespace permissions

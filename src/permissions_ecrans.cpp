// Provisoire : verrou des écrans pour un compte en lecture seule.
#include "permissions_ecrans.h"

#include "permissions.h"

#include <QObject>
#include <QVariant>

namespace permissions {

void verrouiller_pour_lecture_seule(const QList<QObject *> &widgets_a_desactiver,
                                    const std::optional<QString> &message_si_clic)
{
    if (peut_modifier())
        return;
    // Widgets et actions ont tous deux les propriétés « enabled » et « toolTip »
    for (QObject* element : widgets_a_desactiver) {
        if (!element)
            continue;
        element->setProperty("enabled", false);
        if (message_si_clic)
            element->setProperty("toolTip", *message_si_clic);
    }
}

}  // namespace permissions

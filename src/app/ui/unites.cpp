/*
 * Appends each configured unit to a combo box without clearing earlier entries.
 */
#include "app/ui/unites.h"

#include "tavustock/config.h"

#include <QComboBox>

namespace app::ui::unites {

void remplir(QComboBox *boite)
{
    for (const QString &unite : tavustock::config::UNITES)
        boite->addItem(unite, unite);
}

} // namespace app::ui::unites

// Provisoire : les images gardées d'un client sont notées, sans fenêtre.
#include "app/ui/scan_ui.h"

namespace app::ui::scan_ui {

QStringList &_demandes_provisoires()
{
    static QStringList demandes;
    return demandes;
}

void voir_images(QWidget *, qint64 client_id)
{
    _demandes_provisoires() << QStringLiteral("voir_images %1").arg(client_id);
}

} // namespace app::ui::scan_ui

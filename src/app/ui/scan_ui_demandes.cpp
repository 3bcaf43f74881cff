// Provisoire : demandes de scan notées, sans relais ni fenêtre d'attente.
#include "app/ui/scan_ui.h"

namespace app::ui::scan_ui {

QStringList &_demandes_provisoires()
{
    static QStringList demandes;
    return demandes;
}

void scanner(QWidget *, const QString &document, qint64 client_id)
{
    _demandes_provisoires() << QStringLiteral("scanner %1 %2").arg(document).arg(client_id);
}

void voir_images(QWidget *, qint64 client_id)
{
    _demandes_provisoires() << QStringLiteral("voir_images %1").arg(client_id);
}

void ouvrir_reglages(QMainWindow *) { _demandes_provisoires() << QStringLiteral("ouvrir_reglages"); }

} // namespace app::ui::scan_ui

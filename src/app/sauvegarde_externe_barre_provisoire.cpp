// Provisoire : rappel de la barre d'état, en attendant le module complet des copies externes.
#include "app/sauvegarde_externe.h"

namespace app::sauvegarde_externe {

QString message_barre(const EtatCopie& e)
{
    if (!e.configure || !e.due)
        return QString();
    if (!e.derniere || !e.jours)
        return QStringLiteral("⚠ Aucune copie sur clé");
    return QStringLiteral("⚠ Copie sur clé en retard (%1 j)").arg(*e.jours);
}

}  // namespace app::sauvegarde_externe

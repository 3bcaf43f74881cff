#include "app/ui/dialogue_reglement_impaye.h"

namespace app::ui::dialogue_reglement_impaye {

ProvisoireReglement &_provisoire()
{
    static ProvisoireReglement etat;
    return etat;
}

bool regler(QWidget *, qint64 operation_id, bool correction)
{
    _provisoire().appels << QString::number(operation_id) + (correction ? QStringLiteral(" correction") : QString());
    return _provisoire().resultat;
}

} // namespace app::ui::dialogue_reglement_impaye

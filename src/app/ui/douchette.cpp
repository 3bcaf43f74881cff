// Provisoire : douchette sans effet, en attendant la lecture des codes-barres.
#include "app/ui/douchette.h"

namespace app::ui::douchette {

std::optional<QString> chercher_nom_article(const QString&)
{
    return std::nullopt;
}

Remplacement brancher(QWidget*, Recherche, Suite)
{
    return {};
}

}  // namespace app::ui::douchette

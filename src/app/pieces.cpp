#include "app/pieces.h"

namespace app::pieces {

// Provisoire : l'enregistrement de synchronisation seul.
Enregistrement vers_sync(const Enregistrement& piece)
{
    Enregistrement enregistrement;
    for (const QString& champ : CHAMPS + QStringList{QStringLiteral("uid"), QStringLiteral("modifie_le"),
                                                      QStringLiteral("cree_le")})
        enregistrement.definir(champ, piece.valeur(champ));
    return enregistrement;
}

}  // namespace app::pieces

#include "app/pieces.h"

#include "app/base_donnees.h"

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

std::optional<Enregistrement> obtenir(qint64 piece_id)
{
    const auto ligne = base_donnees::connexion().premiere_ligne(QStringLiteral("SELECT * FROM pieces WHERE id = ?"),
                                                                {piece_id});
    if (!ligne)
        return std::nullopt;
    return ligne->enregistrement();
}

}  // namespace app::pieces

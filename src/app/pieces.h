#pragma once

#include "commun/enregistrement.h"

#include <QStringList>

// Devis et bons de commande.
namespace app::pieces {

using commun::Enregistrement;

// Provisoire : seuls les champs synchronisés et l'enregistrement de
// synchronisation d'une pièce existent pour l'instant.

// Les dix champs synchronisés d'une pièce, dans leur ordre.
inline const QStringList CHAMPS = {
    QStringLiteral("genre"),    QStringLiteral("numero"), QStringLiteral("date_piece"),
    QStringLiteral("date_limite"), QStringLiteral("statut"), QStringLiteral("lignes"),
    QStringLiteral("notes"),    QStringLiteral("reference"), QStringLiteral("numero_bl"),
    QStringLiteral("supprime_le")};

// Les CHAMPS de la ligne, puis uid, modifie_le et cree_le, valeurs telles que
// stockées ; sans client_uid.
Enregistrement vers_sync(const Enregistrement& piece);

}  // namespace app::pieces

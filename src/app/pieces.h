#pragma once

#include "commun/enregistrement.h"

#include <QStringList>

#include <map>
#include <optional>
#include <utility>

// Devis et bons de commande.
namespace app::pieces {

using commun::Enregistrement;

// Provisoire : seuls les champs synchronisés, l'enregistrement de
// synchronisation, la lecture d'une pièce par id et les types des lignes
// pré-remplies d'un BL existent pour l'instant.

// Les dix champs synchronisés d'une pièce, dans leur ordre.
inline const QStringList CHAMPS = {
    QStringLiteral("genre"),    QStringLiteral("numero"), QStringLiteral("date_piece"),
    QStringLiteral("date_limite"), QStringLiteral("statut"), QStringLiteral("lignes"),
    QStringLiteral("notes"),    QStringLiteral("reference"), QStringLiteral("numero_bl"),
    QStringLiteral("supprime_le")};

// Les CHAMPS de la ligne, puis uid, modifie_le et cree_le, valeurs telles que
// stockées ; sans client_uid.
Enregistrement vers_sync(const Enregistrement& piece);

// --- Lecture ---

// La pièce de cet id, marquée supprimée ou non ; rien sans ligne.
std::optional<Enregistrement> obtenir(qint64 piece_id);

// --- Livraisons ---

// Ligne livrée d'une pièce : (id de la pièce, rang de la ligne depuis 0).
using Origine = std::pair<qint64, int>;

// Ligne pré-remplie d'un nouveau BL ; chaque champ est facultatif, l'éditeur
// complète ce qui manque. `source` absente : la source par défaut du BL.
struct LigneBonPreremplie {
    std::optional<QString> article;
    std::optional<QString> activite;
    std::optional<QString> source;
    std::optional<double> metrage;
    std::optional<double> prix;
    std::optional<QString> type_remise;
    std::optional<double> remise;
    std::optional<qint64> operation_id;
    std::optional<Origine> origine;
    std::optional<QString> origine_article;
};

// Quantité livrée par un BL sur chaque ligne d'une pièce (rang -> quantité).
using QuantitesLivrees = std::map<int, double>;

}  // namespace app::pieces

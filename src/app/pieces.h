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

// --- Pièces et bons de livraison ---

// Genre d'un bon de commande ; un devis est du genre « devis ».
inline const QString COMMANDE = QStringLiteral("commande");

// Provisoire : les quatre lectures et suites ci-dessous ne lisent ni n'écrivent
// rien ; elles notent leur appel et rendent ce que _provisoire_bl() porte.
struct ProvisoireBl {
    QList<Enregistrement> a_livrer;        // rendu par a_livrer
    QList<Enregistrement> documents_du_bl; // rendu par documents_du_bl
    QStringList touches;                   // rendu par apres_annulation_bl
    QStringList rouverts;                  // rendu par apres_suppression_operation
    QStringList appels;                    // « nom arguments… », dans l'ordre
};
ProvisoireBl& _provisoire_bl();

// Devis et bons de commande du client encore ouverts avec quelque chose à livrer.
QList<Enregistrement> a_livrer(qint64 client_id);
// Devis et bons de commande dont une livraison porte ce numéro de BL ; aucun pour un numéro vide.
QList<Enregistrement> documents_du_bl(qint64 client_id, const QString& numero_bl);
// Après l'annulation d'un BL : ce qu'il livrait redevient à livrer ; avec
// `annuler_documents`, les pièces passent « Refusé » / « Annulée ». Rend leurs numéros.
QStringList apres_annulation_bl(qint64 client_id, const QString& numero_bl, bool annuler_documents);
// Après la suppression d'une opération : rouvre les pièces d'un BL qui n'a plus
// de ligne « Livraison ». Rend les numéros des pièces rouvertes.
QStringList apres_suppression_operation(qint64 client_id, const QString& numero_bl, const QString& type_operation);

}  // namespace app::pieces

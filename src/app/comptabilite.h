#pragma once

#include "commun/enregistrement.h"

#include <QString>

// Mode comptable du poste et numéro de départ des BL choisi pour une année.
// Provisoire : seules les deux lectures dont la numérotation des BL a besoin.
namespace app::comptabilite {

// Réglages du poste (jamais synchronisés).
inline const QString CLE_MODE = QStringLiteral("compta_mode");
inline const QString CLE_BL_DEPART = QStringLiteral("compta_bl_depart");

// Vrai quand « compta_mode » vaut exactement « 1 » ; absent compte « 0 ».
bool mode_actif();

// Compteur du numéro de départ choisi (2600351 -> 351) quand il commence par
// `prefixe` suivi d'au moins trois chiffres 0 à 9, sinon 0. Ne regarde pas si
// le mode est actif et n'écrit rien.
qint64 compteur_minimum(const QString& prefixe);

// --- suppression des lignes de BL ---

// Vrai quand le mode comptable est actif et que l'opération est une ligne de
// BL (« Livraison » ou « BL annulé ») qui porte un numéro.
bool suppression_interdite(const commun::Enregistrement& operation);

// Texte du refus de supprimer une ligne de BL en mode comptable.
inline const QString MESSAGE_SUPPRESSION_BL = QStringLiteral(
    "Le mode comptable est activé : un bon de livraison ne se supprime pas, pour que la suite des "
    "numéros de factures reste complète.\n\n"
    "• Pour retirer une ligne : « Modifier le BL ».\n"
    "• Pour annuler tout le BL : « Annuler ce BL » dans la fiche du client (il garde son numéro, avec "
    "la mention « annulé »).");

// Provisoire : vrai quand le client a une ligne « Livraison » ou « BL annulé »
// dont le numéro de BL n'est pas blanc.
bool client_a_des_bl(qint64 client_id);

}  // namespace app::comptabilite

// Opérations : colonnes, lectures de l'historique, écritures et bons de livraison annulés.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Opérations : enregistrement ---

// Les 20 colonnes d'une opération, dans l'ordre des requêtes, du journal et
// de la synchronisation.
inline const QStringList COLONNES_OPERATION = {
    config::CHAMP_DATE,          config::CHAMP_NUMERO_BL,         config::CHAMP_TYPE_OPERATION,
    config::CHAMP_TYPE_LIVRAISON, config::CHAMP_ACTIVITE,         config::CHAMP_ARTICLE,
    config::CHAMP_METRAGE,       config::CHAMP_PRIX_UNITAIRE,     config::CHAMP_TYPE_REMISE,
    config::CHAMP_REMISE,        config::CHAMP_NOTES,             config::CHAMP_MONTANT_LIVRAISON,
    config::CHAMP_MODE_PAIEMENT, config::CHAMP_NUMERO_CHEQUE,     config::CHAMP_DATE_ECHEANCE,
    config::CHAMP_DATE_IMPAYE,   config::CHAMP_DATE_ENCAISSEMENT, config::CHAMP_MONTANT_PAYE,
    config::CHAMP_STATUT_PAIEMENT, config::CHAMP_SOURCE,
};

// Les 15 colonnes texte de COLONNES_OPERATION (toutes sauf les cinq montants).
inline const QSet<QString> COLONNES_TEXTE = [] {
    QSet<QString> textes(COLONNES_OPERATION.cbegin(), COLONNES_OPERATION.cend());
    for (const QString& c : {config::CHAMP_METRAGE, config::CHAMP_PRIX_UNITAIRE, config::CHAMP_REMISE,
                             config::CHAMP_MONTANT_LIVRAISON, config::CHAMP_MONTANT_PAYE})
        textes.remove(c);
    return textes;
}();

// Lien d'un impayé et de ses règlements : hors de l'enregistrement d'opération,
// transmis en plus par la synchronisation.
inline const QStringList COLONNES_LIEN_IMPAYE = {QStringLiteral("impaye_uid"), QStringLiteral("regle_autrement")};

// --- Opérations : requêtes ---

// Opérations par id de client, chaque liste dans l'ordre chronologique.
using OperationsGroupees = std::map<qint64, QList<Enregistrement>>;

// Tout l'historique du client, BL annulés compris : datées d'abord, par date
// puis par id, les non datées ensuite par id.
QList<Enregistrement> lister_operations(qint64 client_id);
// Lignes d'un BL du type donné : numéro comparé sans les espaces des bouts et
// sans égard à la casse ASCII ; [] sans requête pour un numéro vide.
QList<Enregistrement> operations_du_bl(qint64 client_id, const QString& numero_bl,
                                       const QString& type_operation = config::TYPE_LIVRAISON);
// Opérations du jour (date exacte), les dernières saisies d'abord, avec
// `client_nom` et `client_actif` ; sans les clients archivés par défaut.
QList<Enregistrement> operations_par_date(const QString& date_iso, bool actifs_seuls = true);
std::optional<Enregistrement> obtenir_operation(qint64 operation_id);
std::optional<Enregistrement> operation_par_uid(const QString& uid);
// Vrai quand le client a déjà ce chèque ou cet effet : type, mode et échéance
// égaux, numéro à la casse ASCII près, montant à moins d'un demi-centime.
bool operation_existe(qint64 client_id, const QString& type_operation, const QString& mode_paiement,
                      const QString& numero_cheque, std::optional<double> montant_paye,
                      const QString& date_echeance);
// Opérations de ces clients (sans liste : tous, archivés compris), lues en une
// requête ; chaque client demandé a sa clé, même sans opération.
OperationsGroupees operations_groupees(const std::optional<QList<qint64>>& client_ids = std::nullopt);

// --- Opérations : écritures ---

// Chaque écriture refuse d'abord un mois clôturé (PeriodeCloturee), puis fait
// en une transaction la ligne, l'article dans la liste, la ligne du journal,
// l'alignement des lignes `propager_a` du même chèque ou effet et le recalcul
// des soldes ; le stock suit après la validation, sans jamais la défaire.

// Chaque écriture se joint à la transaction de l'appelant quand il en a une
// ouverte ; le stock suit alors après la validation de celle-ci.

// Crée l'opération du client et rend son id.
qint64 creer_operation(qint64 client_id, const Enregistrement& donnees, const QList<qint64>& propager_a = {});
// Crée les opérations du client (plusieurs règlements saisis ensemble) en une
// transaction : toutes ou aucune. Rend leurs ids dans l'ordre.
QList<qint64> creer_operations(qint64 client_id, const QList<Enregistrement>& lignes);
// Réécrit les 20 colonnes (une clé absente est vidée, sauf `source` qui reste
// celle stockée) ; rien pour un id inconnu.
void modifier_operation(qint64 operation_id, const Enregistrement& donnees, const QList<qint64>& propager_a = {});
// Supprime l'opération et marque sa suppression pour les autres postes ; rien
// pour un id inconnu.
void supprimer_operation(qint64 operation_id);

// --- Bons de livraison annulés ---

// {date « JJ/MM/AAAA », motif} lus dans le préfixe d'annulation des notes ;
// vide sans préfixe.
Enregistrement infos_annulation(const Valeur& notes);
// Passe les lignes de livraison du BL en « BL annulé », préfixe de date et de
// motif en tête des notes ; `date_annulation` ISO, vide pour aujourd'hui.
// Rend le nombre de lignes (0 quand le BL n'a pas de livraison).
int annuler_bl(qint64 client_id, const QString& numero_bl, const QString& motif = QString(),
               const QString& date_annulation = QString());
// Rend les lignes annulées du BL à la livraison, notes sans le préfixe.
int retablir_bl(qint64 client_id, const QString& numero_bl);
// Un enregistrement par BL annulé (client_id, client, numero_bl, date_bl,
// montant, lignes, annule_le, motif, operation_id), le plus récent d'abord.
QList<Enregistrement> bl_annules(std::optional<qint64> client_id = std::nullopt);

}  // namespace app::depot

// Chèques et effets d'un client : recherche, titres en attente et encaissements.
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

// --- Chèques et effets : recherche ---

// Un chèque ou un effet est l'ensemble des lignes du client de même mode et de
// même numéro (sans les blancs des bouts) ; sa dernière ligne dit son état.

// Dernière ligne (date puis id décroissants) d'un chèque ou d'un effet du
// client qui porte ce numéro, de tout type ; avec un mode, de ce mode
// seulement. Rien pour un numéro vide.
std::optional<Enregistrement> trouver_instrument(qint64 client_id, const Valeur& numero,
                                                 const Valeur& mode = QString());
// Chèques et effets du client encore en attente, par échéance effective puis
// numéro, comparés comme textes.
QList<calculs::EtatInstrument> titres_en_attente(qint64 client_id);
// La ligne qui a encaissé ce chèque ou cet effet (son dernier état), calculée
// sans la ligne `sauf_operation_id` ; rien s'il n'est pas encaissé.
std::optional<Enregistrement> encaissement_existant(qint64 client_id, const QString& mode, const Valeur& numero,
                                                    std::optional<qint64> sauf_operation_id = std::nullopt);
// id d'une remise en attente -> la ligne de `operations` qui l'a encaissée
// ensuite (un impayé entre les deux défait l'attente). Sans base.
std::map<qint64, Enregistrement> titres_encaisses_depuis(const QList<Enregistrement>& operations);
// Les paiements, encaissements et impayés de même mode et même numéro dont le
// montant (à un demi-centime près) ou l'échéance diffèrent de ceux saisis.
QList<Enregistrement> titres_identiques_differents(qint64 client_id, const QString& mode, const Valeur& numero,
                                                   const Valeur& montant, const Valeur& echeance_iso,
                                                   std::optional<qint64> sauf_operation_id = std::nullopt);

}  // namespace app::depot

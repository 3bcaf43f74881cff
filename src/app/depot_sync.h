// Réception de la synchronisation : clients et opérations reçus d'un autre poste.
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
#include <memory>
#include <optional>
#include <utility>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Réception de la synchronisation ---

// Lignes reçues d'un autre poste : uid, modifie_le et entreprise_id reçus
// gardés, valeurs écrites telles quelles (une clé absente prend sa valeur par
// défaut, une valeur nulle présente reste nulle), ni mois clôturé ni journal ;
// les soldes sont recalculés ici. Une clé obligatoire absente lève
// ErreurValeur avant toute écriture ; un nom de client déjà pris ou un uid
// déjà connu lèvent l'erreur de contrainte de la base, sans rien laisser.
// À n'exposer qu'aux routes authentifiées et au fil de synchronisation.

// Recalculs des soldes d'un lot d'écritures reçues : les écrivains qui en
// reçoivent un y notent ce qu'ils ont changé au lieu de recalculer ; puis
// recalculer() fait un seul recalcul par client touché, depuis la plus
// ancienne position changée, dans la transaction de l'appelant.
class SoldesDifferes {
public:
    SoldesDifferes();
    ~SoldesDifferes();
    SoldesDifferes(const SoldesDifferes&) = delete;
    SoldesDifferes& operator=(const SoldesDifferes&) = delete;

    void recalculer();

    struct Prive;
    Prive& prive() { return *d_; }

private:
    std::unique_ptr<Prive> d_;
};

// Crée le client reçu (nom, uid et entreprise_id obligatoires) et rend son id.
qint64 inserer_client_depuis_sync(const Enregistrement& enregistrement);
// Remplace la fiche du client local (nom obligatoire) ; uid, entreprise_id et
// cree_le restent.
void ecraser_client_depuis_sync(qint64 client_id, const Enregistrement& enregistrement,
                                SoldesDifferes* differes = nullptr);
// Crée l'opération reçue (uid et entreprise_id obligatoires) pour le client
// local et rend son id ; le stock suit après la validation.
qint64 inserer_operation_depuis_sync(qint64 client_id, const Enregistrement& enregistrement,
                                     SoldesDifferes* differes = nullptr);
// Remplace l'opération locale ; rien pour un id inconnu. Sans impaye_uid ni
// regle_autrement reçus (ou nuls), le lien local reste.
void ecraser_operation_depuis_sync(qint64 operation_id, const Enregistrement& enregistrement,
                                   SoldesDifferes* differes = nullptr);

}  // namespace app::depot

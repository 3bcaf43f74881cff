// Provisoire : achats et règlements fournisseurs cherchés par uid, en
// attendant le registre des fournisseurs ; rien n'est jamais trouvé.
#include "tavustock/depot.h"

#include "commun/erreurs.h"

namespace tavustock::depot {

std::optional<Enregistrement> achat_par_uid(const QString& uid)
{
    Q_UNUSED(uid);
    return std::nullopt;
}

void supprimer_achat(qint64 achat_id)
{
    Q_UNUSED(achat_id);
    throw commun::ErreurValeur(QStringLiteral("Achat introuvable."));
}

std::optional<Enregistrement> paiement_fournisseur_par_uid(const QString& uid)
{
    Q_UNUSED(uid);
    return std::nullopt;
}

void supprimer_paiement_fournisseur(qint64 paiement_id)
{
    Q_UNUSED(paiement_id);
    throw commun::ErreurValeur(QStringLiteral("Règlement introuvable."));
}

}  // namespace tavustock::depot

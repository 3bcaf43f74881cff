#pragma once

#include "app/config.h"

#include <QString>

#include <functional>
#include <optional>

// Lien vers l'application de stock : le mouvement de stock qui suit une
// opération client (référence « tavuclient: » + id de l'opération).
namespace app::liaison_stock {

// Met le mouvement lié à l'opération dans l'état voulu : sortie pour une
// livraison, entrée pour un avoir marchandise, retiré (et son effet défait)
// sans dépôt, sans quantité ou quand l'article ou le dépôt est inconnu.
// `nouveau` : l'opération vient d'être créée. Faux sans rien faire quand le
// stock n'est pas utilisé ; les échecs du côté stock remontent.
bool synchroniser_livraison(qint64 operation_id, const QString& article, const QString& source, double quantite,
                            const QString& date_iso = QString(), const QString& client_nom = QString(),
                            const QString& numero_bl = QString(), bool nouveau = false,
                            const QString& type_operation = config::TYPE_LIVRAISON);

// L'opération n'existe plus : son mouvement lié est retiré et le stock rendu.
// Faux sans rien faire quand le stock n'est pas utilisé ; les échecs remontent.
bool retirer_livraison(qint64 operation_id);

// Remplaçant du lien posé par les tests (qui enregistre les appels ou lève) ;
// sans remplaçant, le vrai lien répond.
struct Remplacant {
    std::function<bool(qint64 operation_id, const QString& article, const QString& source, double quantite,
                       const QString& date_iso, const QString& client_nom, const QString& numero_bl, bool nouveau,
                       const QString& type_operation)>
        synchroniser;
    std::function<bool(qint64 operation_id)> retirer;
};
void _installer_remplacant(std::optional<Remplacant> remplacant);

}  // namespace app::liaison_stock

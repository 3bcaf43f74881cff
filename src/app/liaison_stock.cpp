// Lien des opérations client vers le stock.
#include "app/liaison_stock.h"

namespace app::liaison_stock {

namespace {

std::optional<Remplacant>& remplacant()
{
    static std::optional<Remplacant> r;
    return r;
}

}  // namespace

void _installer_remplacant(std::optional<Remplacant> r)
{
    remplacant() = std::move(r);
}

bool synchroniser_livraison(qint64 operation_id, const QString& article, const QString& source, double quantite,
                            const QString& date_iso, const QString& client_nom, const QString& numero_bl,
                            bool nouveau, const QString& type_operation)
{
    if (remplacant() && remplacant()->synchroniser)
        return remplacant()->synchroniser(operation_id, article, source, quantite, date_iso, client_nom, numero_bl,
                                          nouveau, type_operation);
    // Provisoire : tant que le dépôt de stock n'est pas relié, le stock compte
    // comme non utilisé.
    return false;
}

bool retirer_livraison(qint64 operation_id)
{
    if (remplacant() && remplacant()->retirer)
        return remplacant()->retirer(operation_id);
    // Provisoire : stock non utilisé, rien à retirer.
    return false;
}

}  // namespace app::liaison_stock

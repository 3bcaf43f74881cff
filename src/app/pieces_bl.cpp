// Provisoire : suites des bons de livraison sur les devis et bons de commande,
// sans effet en attendant les pièces.
#include "app/pieces.h"

namespace app::pieces {

// The static is built at the first call and lives until the program ends. The functions below all
// share it through this reference: they append to `appels` and return the lists it holds.
ProvisoireBl& _provisoire_bl()
{
    static ProvisoireBl etat;
    return etat;
}

QList<Enregistrement> a_livrer(qint64 client_id)
{
    _provisoire_bl().appels << QStringLiteral("a_livrer %1").arg(client_id);
    return _provisoire_bl().a_livrer;
}

// The call is noted before the blank check, so a blank number leaves a trace too.
QList<Enregistrement> documents_du_bl(qint64 client_id, const QString& numero_bl)
{
    _provisoire_bl().appels << QStringLiteral("documents_du_bl %1 %2").arg(client_id).arg(numero_bl);
    if (numero_bl.trimmed().isEmpty())
        return {};
    return _provisoire_bl().documents_du_bl;
}

QStringList apres_annulation_bl(qint64 client_id, const QString& numero_bl, bool annuler_documents)
{
    // Both texts go into a single arg call, so a BL number containing a mark such as %3 is not
    // expanded.
    _provisoire_bl().appels << QStringLiteral("apres_annulation_bl %1 %2 %3")
                                   .arg(client_id)
                                   .arg(numero_bl, annuler_documents ? QStringLiteral("oui") : QStringLiteral("non"));
    return _provisoire_bl().touches;
}

// The type is only noted; it does not filter the result.
QStringList apres_suppression_operation(qint64 client_id, const QString& numero_bl, const QString& type_operation)
{
    _provisoire_bl().appels << QStringLiteral("apres_suppression_operation %1 %2 %3")
                                   .arg(client_id)
                                   .arg(numero_bl, type_operation);
    return _provisoire_bl().rouverts;
}

}  // namespace app::pieces

#include "app/export_complet.h"

#include "app/base_donnees.h"
#include "app/depot_echeancier.h"
#include "commun/erreurs.h"

#include <QFile>

namespace app::export_complet {

commun::TableOrdonnee<qint64> exporter(const QString& chemin, bool inclure_archives)
{
    auto& conn = base_donnees::connexion();
    const auto compter = [&](const QString& sql) { return conn.valeur(sql).toLongLong(); };
    const QString archives = inclure_archives ? QString() : QStringLiteral(" WHERE actif = 1");
    commun::TableOrdonnee<qint64> nombres{
        {QStringLiteral("clients"), compter(QStringLiteral("SELECT COUNT(*) FROM clients") + archives)},
        {QStringLiteral("operations"), compter(QStringLiteral("SELECT COUNT(*) FROM operations"))},
        {QStringLiteral("echeances"), depot::echeancier(inclure_archives).size()},
        {QStringLiteral("prix_base"), compter(QStringLiteral("SELECT COUNT(*) FROM tarifs_articles"))},
        {QStringLiteral("prix_speciaux"), compter(QStringLiteral("SELECT COUNT(*) FROM tarifs_clients"))},
    };
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw commun::ErreurFichier(
            QStringLiteral("Impossible d'écrire le fichier %1 : %2").arg(chemin, fichier.errorString()), chemin);
    return nombres;
}

}  // namespace app::export_complet

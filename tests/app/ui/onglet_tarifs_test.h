// Page des tarifs vue par les tests de fenêtres : combien de fois sa liste de
// clients a été reconstruite.
#pragma once

#include "app/ui/onglet_tarifs.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QVariant>

namespace tests {

// Reconstructions de la liste des clients (recharger_clients vide la liste)
// vues depuis le premier appel sur cette page ; le premier appel rend 0.
inline int rechargements_clients(const app::ui::onglet_tarifs::OngletTarifs &page)
{
    QAbstractItemModel *modele = page.client->model();
    static const char *const CLE = "tests_rechargements";
    if (!modele->property(CLE).isValid()) {
        modele->setProperty(CLE, 0);
        const auto compter = [modele] { modele->setProperty(CLE, modele->property(CLE).toInt() + 1); };
        QObject::connect(modele, &QAbstractItemModel::modelReset, modele, compter);
        QObject::connect(modele, &QAbstractItemModel::rowsRemoved, modele,
                         [compter](const QModelIndex &, int premiere, int) {
                             if (premiere == 0)
                                 compter();
                         });
    }
    return modele->property(CLE).toInt();
}

// Remet le compte à zéro (et commence à compter).
inline void oublier_rechargements(const app::ui::onglet_tarifs::OngletTarifs &page)
{
    rechargements_clients(page);
    page.client->model()->setProperty("tests_rechargements", 0);
}

} // namespace tests

// Livraison des devis et bons de commande d'un client
#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace app::ui::dialogue_livrer_commandes {

// Choix des pièces et des quantités, puis le BL pré-rempli ; rend le résumé
// (`numero_bl`, `documents`), rien quand l'utilisateur renonce ou que rien n'est à livrer.
// Provisoire : ne montre rien, note la présélection reçue et rend le résumé posé.
std::optional<commun::Enregistrement> livrer(QWidget *parent, qint64 client_id, const QList<qint64> &preselection);

// « Bon de livraison n° … enregistré. », une puce par pièce touchée, puis l'état à jour.
// Provisoire : `documents` lu comme une liste de textes.
QString message_resume(const commun::Enregistrement &resume);

// Provisoire : résumé que rend livrer, et présélections reçues dans l'ordre.
struct ProvisoireLivraison {
    std::optional<commun::Enregistrement> resume;
    QList<QList<qint64>> preselections;
};
ProvisoireLivraison &_provisoire();

} // namespace app::ui::dialogue_livrer_commandes

// Réglages d'affichage propres au poste : effacement d'une ligne de réglage.
#include "app/depot_parametres.h"

#include "app/base_donnees.h"

namespace app::depot {

void supprimer_parametre(const QString& cle)
{
    auto& conn = base_donnees::connexion();
    commun::sqlite::TransactionEcriture portee(conn);
    conn.executer(QStringLiteral("DELETE FROM parametres WHERE cle = ?"), {cle});
    portee.valider();
}

}  // namespace app::depot

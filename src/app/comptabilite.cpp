#include "app/comptabilite.h"

#include "app/config.h"
#include "app/depot.h"
#include "commun/texte.h"

#include <limits>

namespace app::comptabilite {

bool mode_actif()
{
    return depot::parametre(CLE_MODE, QStringLiteral("0")) == QLatin1String("1");
}

qint64 compteur_minimum(const QString& prefixe)
{
    const QString depart = commun::texte::nettoyer(depot::parametre(CLE_BL_DEPART));
    if (!depart.startsWith(prefixe))
        return 0;
    const QStringView chiffres = QStringView(depart).mid(prefixe.size());
    if (chiffres.size() < 3)
        return 0;
    qint64 compteur = 0;
    for (const QChar c : chiffres) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        // Un nombre démesuré reste au plus grand compteur représentable.
        const int chiffre = c.unicode() - '0';
        if (compteur > (std::numeric_limits<qint64>::max() - chiffre) / 10)
            return std::numeric_limits<qint64>::max();
        compteur = compteur * 10 + chiffre;
    }
    return compteur;
}

bool suppression_interdite(const commun::Enregistrement& operation)
{
    if (!mode_actif())
        return false;
    const QString type = commun::texte::nettoyer(commun::texte_valeur(operation.valeur(config::CHAMP_TYPE_OPERATION)));
    return config::TYPES_NUMERO_BL.contains(type) &&
           !commun::texte::nettoyer(commun::texte_valeur(operation.valeur(config::CHAMP_NUMERO_BL))).isEmpty();
}

bool client_a_des_bl(qint64 client_id)
{
    for (const commun::Enregistrement& op : depot::lister_operations(client_id))
        if (config::TYPES_NUMERO_BL.contains(op.valeur(QStringLiteral("type_operation")).toString()) &&
            !commun::texte::nettoyer(op.valeur(QStringLiteral("numero_bl")).toString()).isEmpty())
            return true;
    return false;
}

}  // namespace app::comptabilite

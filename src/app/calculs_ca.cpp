// Chiffre d'affaires : livraisons moins avoirs, par période, activité et client.
#include "app/calculs.h"

#include "commun/texte.h"

#include <QHash>

namespace app::calculs {

// Reduces operations to signed movements: a delivery keeps its amount, a credit note is negated,
// and other types are dropped, so callers only have to add up. Both bounds are inclusive and
// compared as text, which relies on year-month-day dates. With no bound, undated operations are
// kept; as soon as one bound is set they are left out, since they cannot be placed in the period.
QList<MouvementCA> _mouvements_ca(const QList<Enregistrement>& operations, const Valeur& date_debut,
                                  const Valeur& date_fin)
{
    using namespace config;
    const QString debut = _date_ca_iso(date_debut);
    const QString fin = _date_ca_iso(date_fin);
    QList<MouvementCA> mouvements;
    for (const Enregistrement& op : operations) {
        const QString date = _date_ca_iso(op.valeur(CHAMP_DATE));
        if (!debut.isEmpty() || !fin.isEmpty()) {
            if (date.isEmpty() || (!debut.isEmpty() && date < debut) || (!fin.isEmpty() && date > fin))
                continue;
        }
        const QString type = texte(op.valeur(CHAMP_TYPE_OPERATION));
        const double montant = nombre(op.valeur(CHAMP_MONTANT_LIVRAISON));
        const QString activite = texte(op.valeur(CHAMP_ACTIVITE));
        if (type == TYPE_LIVRAISON)
            mouvements.append({activite, montant});
        else if (TYPES_AVOIR.contains(type))
            mouvements.append({activite, -montant});
    }
    return mouvements;
}

bool activite_correspond(const Valeur& activite_operation, const QString& choix)
{
    const QString activite = texte(activite_operation);
    if (choix.isEmpty())
        return true;
    // The marker for "no activity" is tested before the comparison by name, so it is not taken for
    // an activity called that. An empty choice has already accepted everything, including
    // operations without an activity.
    if (choix == config::FILTRE_SANS_ACTIVITE)
        return activite.isEmpty();
    return commun::texte::replier_casse(activite) == commun::texte::replier_casse(texte(choix));
}

double calculer_chiffre_affaires(const QList<Enregistrement>& operations, const Valeur& date_debut,
                                 const Valeur& date_fin, const QString& activite)
{
    double total = 0.0;
    for (const MouvementCA& m : _mouvements_ca(operations, date_debut, date_fin))
        if (activite_correspond(m.activite, activite))
            total += m.montant;
    return total;
}

// Starts each listed activity and the empty key at 0.0, so these rows exist even when nothing was
// sold in the period. A delivery of 100 and a credit note of 30 on the same activity leave 70 in
// its row.
commun::TableOrdonnee<double> ca_par_activite(const QList<Enregistrement>& operations, const Valeur& date_debut,
                                              const Valeur& date_fin, const std::optional<QStringList>& activites)
{
    const QStringList listees = activites.value_or(config::ACTIVITES_PAR_DEFAUT);
    // Forme repliée -> orthographe de la liste ; la dernière l'emporte.
    QHash<QString, QString> connues;
    commun::TableOrdonnee<double> resultat;
    for (const QString& activite : listees) {
        connues.insert(commun::texte::replier_casse(activite), activite);
        resultat.definir(activite, 0.0);
    }
    resultat.definir(QString(), 0.0);

    for (const MouvementCA& m : _mouvements_ca(operations, date_debut, date_fin)) {
        // Variants that fold to the same text are added to the listed spelling. An activity absent
        // from the list falls back to its own spelling and opens a new row, so its amount is not
        // lost.
        const QString cle =
            m.activite.isEmpty() ? QString() : connues.value(commun::texte::replier_casse(m.activite), m.activite);
        resultat.definir(cle, resultat.valeur(cle, 0.0) + m.montant);
    }
    return resultat;
}

ChiffreAffairesClients calculer_chiffre_affaires_clients(const OperationsParClient& operations_par_client,
                                                         const Valeur& date_debut, const Valeur& date_fin,
                                                         const QString& activite)
{
    ChiffreAffairesClients resultat;
    for (const auto& [client_id, operations] : operations_par_client) {
        const double ca = calculer_chiffre_affaires(operations, date_debut, date_fin, activite);
        resultat.par_client.append({client_id, ca});
        // The total is the sum of the client figures under the same activity filter, so the two
        // agree. A client without any movement is still listed, with 0.
        resultat.total += ca;
    }
    return resultat;
}

}  // namespace app::calculs

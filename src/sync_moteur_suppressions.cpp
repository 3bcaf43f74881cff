// Échange des marques de suppression avec le poste principal : d'abord celles
// qu'il connaît et pas ce poste, puis celles de ce poste qu'il n'a pas.
#include "sync_moteur.h"

#include "serveur_reseau.h"
#include "sync_suppressions.h"

#include <QJsonArray>

#include <set>
#include <utility>

namespace sync_moteur {

namespace {

// Exchanges deletion marks in two steps: received marks that this post lacks are applied, then
// local marks that the main post lacks are sent. A mark is identified by its data type and key,
// without its date. The set of remote keys, filled before the first step, decides the second, so
// marks just received do not go back.
const QString TYPE_DONNEE = QStringLiteral("type_donnee");
const QString CLE = QStringLiteral("cle");
const QString SUPPRIME_LE = QStringLiteral("supprime_le");

using Cle = std::pair<QString, QString>;

Cle cle_de(const Enregistrement& marque)
{
    return {commun::texte_valeur(marque.valeur(TYPE_DONNEE)), commun::texte_valeur(marque.valeur(CLE))};
}

}  // namespace

void _synchroniser_suppressions(const SessionPartagee& session, ResumeSynchronisation& resume)
{
    const QJsonArray liste = _lister_json(session, QStringLiteral("suppressions"));
    QList<Enregistrement> distantes;
    std::set<Cle> cles_distantes;
    for (const QJsonValue& valeur : liste) {
        distantes.append(_depuis_json(valeur.toObject()));
        // Filled before the type filter below, so a mark whose type is skipped here still counts
        // as known to the main post.
        cles_distantes.insert(cle_de(distantes.back()));
    }

    // Une marque connue des deux côtés n'est ni appliquée ni renvoyée, quelles
    // que soient ses dates.
    for (const Enregistrement& marque : distantes) {
        const commun::Valeur genre = marque.valeur(TYPE_DONNEE);
        if (genre.typeId() != QMetaType::QString || !sync_suppressions::TYPES.contains(genre.toString()))
            continue;
        const QString type_donnee = genre.toString();
        // A date already recorded here means the mark is known, so it is not applied twice.
        if (sync_suppressions::date_suppression(type_donnee, commun::texte_valeur(marque.valeur(CLE))))
            continue;
        QStringList perdues;
        const bool appliquee = _appliquer(resume, QStringLiteral("suppression ") + type_donnee, [&] {
            sync_suppressions::appliquer(type_donnee, commun::texte_valeur(_champ(marque, CLE)),
                                         commun::texte_valeur(_champ(marque, SUPPRIME_LE)), &perdues);
        });
        if (appliquee)
            ++resume.suppressions_recues;
        // Outside the success test: whatever the call noted as lost is reported even if it then
        // failed.
        for (const QString& perdue : perdues)
            resume.anomalies.append(QStringLiteral("suppression ") + type_donnee + QStringLiteral(" : ") + perdue
                                    + QStringLiteral(" (son contenu est au journal)"));
    }

    for (const Enregistrement& marque : sync_suppressions::lister_toutes()) {
        if (cles_distantes.count(cle_de(marque)))
            continue;
        // The right is asked for the type of data deleted, not for the suppressions table.
        if (!_modifiable(session, commun::texte_valeur(marque.valeur(TYPE_DONNEE))))
            continue;
        if (_envoyer(session, QStringLiteral("suppressions"), _enregistrement_pousse(QStringLiteral("suppressions"), marque),
                     resume))
            ++resume.suppressions_envoyees;
    }
}

}  // namespace sync_moteur

// Statistiques des clients sur une période : chiffre d'affaires, délai de
// paiement, encaissements, impayés et note relative.
#include "app/depot_clients.h"
#include "app/depot_echeancier.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parcours.h"

#include "app/calculs.h"

#include <map>

namespace app::depot {

namespace {

struct Impayes {
    qint64 nombre = 0;
    double montant = 0.0;
};

// Titres dont le dernier état est impayé, comptés pour leur montant entier ;
// avec une borne, daté par leur dernier mouvement.
Impayes impayes_de(const QList<Enregistrement>& operations, const QString& debut, const QString& fin)
{
    const bool borne = !debut.isEmpty() || !fin.isEmpty();
    Impayes total;
    for (const calculs::EtatInstrument& etat : calculs::etat_instruments(operations)) {
        if (etat.genre != calculs::GENRE_INSTRUMENT || etat.etat != config::ETAT_IMPAYE)
            continue;
        if (borne && !calculs::dans_periode(etat.date_dernier_mouvement, debut, fin))
            continue;
        ++total.nombre;
        total.montant += etat.montant;
    }
    return total;
}

Valeur ou_nulle(const std::optional<double>& v)
{
    return v ? Valeur(*v) : Valeur();
}

}  // namespace

QList<Enregistrement> statistiques_clients(const QString& date_debut, const QString& date_fin, const QString& ville,
                                           const QString& commercial, bool actifs_seuls)
{
    QList<Enregistrement> clients;
    QList<qint64> ids;
    for (const Enregistrement& client : lister_clients(QString(), ville, actifs_seuls)) {
        if (!commercial.isEmpty() && !commercial_correspond(client.valeur(QStringLiteral("commercial")), commercial))
            continue;
        clients.append(client);
        ids.append(client.valeur(QStringLiteral("id")).toLongLong());
    }
    // Un client de l'historique en mémoire à la fois ; les lignes suivent
    // ensuite l'ordre des clients.
    std::map<qint64, Enregistrement> par_client;
    for (const Enregistrement& client : clients)
        par_client.emplace(client.valeur(QStringLiteral("id")).toLongLong(), client);
    parcourir_operations_par_client(ids, [&](qint64 id, const QList<Enregistrement>& operations) {
        Enregistrement& ligne = par_client[id];
        const calculs::DelaiPaiement delai = calculs::delai_paiement(
            operations, calculs::nombre(ligne.valeur(QStringLiteral("instance_initiale"))), date_debut, date_fin);
        const Impayes impayes = impayes_de(operations, date_debut, date_fin);
        ligne = Enregistrement{
            {QStringLiteral("client_id"), id},
            {QStringLiteral("client_nom"), ligne.valeur(QStringLiteral("nom"))},
            {QStringLiteral("ville"), ligne.valeur(QStringLiteral("ville"))},
            {QStringLiteral("commercial"), ligne.valeur(QStringLiteral("commercial"))},
            {QStringLiteral("ca"), calculs::calculer_chiffre_affaires(operations, date_debut, date_fin)},
            {QStringLiteral("delai_moyen"), ou_nulle(delai.delai_moyen)},
            {QStringLiteral("nb_encaisses"), qint64(delai.nb_encaisses)},
            {QStringLiteral("montant_encaisse"), delai.montant_encaisse},
            {QStringLiteral("nb_impayes"), impayes.nombre},
            {QStringLiteral("montant_impaye"), impayes.montant},
        };
    });
    QList<Enregistrement> lignes;
    for (const Enregistrement& client : clients)
        lignes.append(par_client[client.valeur(QStringLiteral("id")).toLongLong()]);
    // La note compare chaque ligne aux autres lignes du résultat.
    return calculs::noter_clients(lignes);
}

}  // namespace app::depot

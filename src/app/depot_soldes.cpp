// Soldes enregistrés sur chaque ligne (instance, solde_client) : recalcul dans
// la transaction de l'écriture, et soldes actuels calculés à la demande.
#include "app/depot.h"
#include "app/depot_interne.h"

#include "app/base_donnees.h"

#include <stdexcept>

namespace app::depot {

namespace {

using calculs::PaireSoldes;

// Soldes de départ du client ; (0, 0) quand il n'existe pas.
PaireSoldes soldes_de_depart(const std::optional<Enregistrement>& client)
{
    if (!client)
        return {};
    return {.instance = calculs::nombre(client->valeur(QStringLiteral("instance_initiale"))),
            .solde_client = calculs::nombre(client->valeur(QStringLiteral("solde_initial")))};
}

PaireSoldes finaux(const QList<Enregistrement>& operations, const PaireSoldes& depart)
{
    return calculs::soldes_finaux(operations, depart.solde_client, depart.instance);
}

// Soldes de départ par id, lus par lots pour rester sous la limite de paramètres.
std::map<qint64, PaireSoldes> departs_par_client(const OperationsGroupees& groupes)
{
    std::map<qint64, PaireSoldes> departs;
    QVariantList lot;
    auto lire_lot = [&] {
        const QString marques = QStringLiteral("?,").repeated(lot.size()).chopped(1);
        auto curseur = base_donnees::connexion().executer(
            QStringLiteral("SELECT id, solde_initial, instance_initiale FROM clients WHERE id IN (") + marques +
                QStringLiteral(")"),
            lot);
        while (const auto ligne = curseur.suivante())
            departs[ligne->valeur(0).toLongLong()] = {.instance = calculs::nombre(ligne->valeur(2)),
                                                      .solde_client = calculs::nombre(ligne->valeur(1))};
        lot.clear();
    };
    for (const auto& [id, operations] : groupes) {
        lot.append(id);
        if (lot.size() == interne::TAILLE_LOT_IDS)
            lire_lot();
    }
    if (!lot.isEmpty())
        lire_lot();
    return departs;
}

}  // namespace

namespace interne {

void _exiger_transaction(const Connexion& conn, const char* qui)
{
    if (conn.portees_ouvertes() == 0)
        throw std::logic_error(std::string(qui) + " : appelé hors d'une portée de transaction");
}

void _recalculer(qint64 client_id)
{
    auto& conn = base_donnees::connexion();
    _exiger_transaction(conn, "_recalculer");
    const PaireSoldes depart = soldes_de_depart(obtenir_client(client_id));
    const QList<Enregistrement> operations =
        conn.enregistrements(QStringLiteral("SELECT * FROM operations WHERE client_id = ?"), {client_id});
    if (operations.isEmpty())
        return;
    const calculs::SoldesParOperation soldes =
        calculs::recalculer_soldes(operations, depart.solde_client, depart.instance);

    // Soldes stockés par ligne, pour n'écrire que ceux qui changent.
    std::map<qint64, PaireSoldes> stockes;
    for (const Enregistrement& op : operations)
        stockes[op.valeur(QStringLiteral("id")).toLongLong()] = {
            .instance = op.valeur(QStringLiteral("instance")).toDouble(),
            .solde_client = op.valeur(QStringLiteral("solde_client")).toDouble()};

    // Valeurs stockées telles que calculées ; modifie_le n'est pas touché.
    std::optional<commun::sqlite::RequetePreparee> ecriture;
    for (const auto& [id, paire] : soldes) {
        if (!id)
            continue;
        if (const auto stocke = stockes.find(*id); stocke != stockes.end() && stocke->second == paire)
            continue;
        if (!ecriture)
            ecriture.emplace(conn, QStringLiteral("UPDATE operations SET instance = ?, solde_client = ? WHERE id = ?"));
        ecriture->executer({paire.instance, paire.solde_client, *id});
    }
}

}  // namespace interne

void recalculer_client(qint64 client_id)
{
    auto& conn = base_donnees::connexion();
    // Écriture immédiate dès la lecture : les soldes écrits viennent des
    // lignes lues dans la même transaction.
    commun::sqlite::TransactionEcriture portee(conn);
    interne::_recalculer(client_id);
    portee.valider();
}

void recalculer_tout()
{
    auto& conn = base_donnees::connexion();
    // Écriture immédiate dès la lecture : les soldes écrits viennent des
    // lignes lues dans la même transaction.
    commun::sqlite::TransactionEcriture portee(conn);
    QList<qint64> ids;
    auto curseur = conn.executer(QStringLiteral("SELECT id FROM clients"));
    while (const auto ligne = curseur.suivante())
        ids.append(ligne->valeur(0).toLongLong());
    for (const qint64 id : ids)
        interne::_recalculer(id);
    portee.valider();
}

calculs::PaireSoldes soldes_client(qint64 client_id)
{
    return finaux(lister_operations(client_id), soldes_de_depart(obtenir_client(client_id)));
}

std::map<qint64, ResumeClient> resume_clients(const std::optional<QList<qint64>>& client_ids)
{
    const OperationsGroupees groupes = operations_groupees(client_ids);
    std::map<qint64, ResumeClient> resultat;
    if (groupes.empty())
        return resultat;
    const std::map<qint64, PaireSoldes> departs = departs_par_client(groupes);
    for (const auto& [id, operations] : groupes) {
        const auto depart = departs.find(id);
        const PaireSoldes soldes = finaux(operations, depart == departs.end() ? PaireSoldes{} : depart->second);
        resultat[id] = {soldes.solde_client, soldes.instance, operations.size()};
    }
    return resultat;
}

}  // namespace app::depot

// Parcours des opérations client par client : les mêmes listes que la lecture
// groupée, et les résumés et l'échéancier qui en sont tirés inchangés.
#include "app/depot_clients.h"
#include "app/depot_echeancier.h"
#include "app/depot_operations.h"
#include "app/depot_parcours.h"
#include "app/depot_soldes.h"

#include "operations_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace depot = app::depot;
namespace calculs = app::calculs;
using commun::Enregistrement;

namespace {

// Checks that walking operations one client at a time gives the same lists as the grouped read,
// then that the summaries and the due-date schedule agree with a calculation made on that grouped
// read. The fixture mixes clients, dates and ids on purpose, so that a wrong grouping or sort
// order shows up. The grouped read serves as the reference throughout, and a few fixed values
// anchor the results: the date order of one client and the balances of a client without
// operations.
class Parcours : public tests::BaseOperations {
protected:
    // Trois clients garnis dont les lignes se croisent dans l'ordre des ids
    // (lignes sans date, même jour, chèques en attente, encaissé, impayé),
    // un client sans opération et un archivé.
    void SetUp() override
    {
        // The base fixture goes first, since the clients and operations below are written to the
        // database it prepares.
        tests::BaseOperations::SetUp();
        a = ajouter_client("Alpha", {{"solde_initial", 120.0}, {"instance_initiale", 30.0}});
        b = ajouter_client("Beta", {{"solde_initial", -40.5}});
        vide = ajouter_client("Vide", {{"solde_initial", 7.0}, {"instance_initiale", 3.0}});
        archive = ajouter_client("Gamma", {{"actif", 0}});
        // Template for a pending cheque; each use replaces only the fields that differ.
        const Enregistrement cheque{{"type_operation", "Paiement"},
                                    {"mode_paiement", "Chèque à échéance"},
                                    {"montant_paye", 300.0},
                                    {"date_echeance", "2026-03-01"},
                                    {"statut_paiement", "En attente"}};
        // Each garnished client first receives an undated row and then a dated one. The undated
        // row has the smaller id but must sort last, which a sort on id alone would get wrong.
        for (const qint64 c : {a, b, archive}) {
            ajouter_operation(c, {{"type_operation", "Livraison"}, {"montant_livraison", 15.0}});
            ajouter_operation(c, {{"date_operation", "2026-02-10"}, {"montant_livraison", 1000.0}});
        }
        // Cheque 845 belongs to Beta and comes back unpaid below, while cheque 12 belongs to Alpha
        // and is cashed. Alpha's cheque of 20 January is also inserted before its delivery of 5
        // January, so insertion order and date order differ.
        ajouter_operation(b, avec(cheque, {{"date_operation", "2026-02-12"}, {"numero_cheque", "845"}}));
        ajouter_operation(a, avec(cheque, {{"date_operation", "2026-01-20"}, {"numero_cheque", "12"}}));
        ajouter_operation(a, {{"date_operation", "2026-01-05"}, {"montant_livraison", 250.0}});
        ajouter_operation(b, {{"type_operation", "Impayé"},
                              {"date_operation", "2026-02-20"},
                              {"mode_paiement", "Chèque à échéance"},
                              {"numero_cheque", "845"},
                              {"montant_paye", 300.0},
                              {"date_echeance", "2026-03-01"},
                              {"statut_paiement", "Impayé"}});
        // Cashing falls on 10 February, the same day as Alpha's delivery of 1000, so only the id
        // can decide between the two rows.
        ajouter_operation(a, avec(cheque, {{"type_operation", "Encaissement"},
                                           {"date_operation", "2026-02-10"},
                                           {"numero_cheque", "12"},
                                           {"statut_paiement", "Encaissé"}}));
        // This pending cheque gives the archived client a title of its own, so the schedule with
        // archives can be told from the one without.
        ajouter_operation(archive, avec(cheque, {{"date_operation", "2026-02-01"}, {"numero_cheque", "7"}}));
        ajouter_operation(a, {{"type_operation", "Encaissement"}, {"mode_paiement", "Espèce"}, {"montant_paye", 60.25}});
        ajouter_operation(b, {{"date_operation", "2026-02-10"}, {"montant_livraison", 80.0}});
        conn().valider();
    }

    // Collects what the walk hands out and checks its own promises on the way: each client comes
    // once, in ascending id order.
    static std::map<qint64, QList<Enregistrement>> parcourus(const std::optional<QList<qint64>>& ids)
    {
        std::map<qint64, QList<Enregistrement>> vus;
        // Ids are kept in arrival order as well, because the map sorts its keys and would hide a
        // walk out of order.
        QList<qint64> ordre;
        depot::parcourir_operations_par_client(ids, [&](qint64 id, const QList<Enregistrement>& operations) {
            EXPECT_FALSE(vus.contains(id)) << "client rendu deux fois : " << id;
            vus[id] = operations;
            ordre.append(id);
        });
        EXPECT_TRUE(std::is_sorted(ordre.cbegin(), ordre.cend()));
        return vus;
    }

    qint64 a = 0;
    qint64 b = 0;
    qint64 vide = 0;
    qint64 archive = 0;
};

TEST_F(Parcours, MemesListesQueLaLectureGroupee)
{
    // Covers no filter, an empty list, a list out of order with a duplicate and an unknown id, a
    // client without operations, and an archived client. No filter and an empty list are distinct
    // requests.
    const QList<std::optional<QList<qint64>>> demandes = {
        std::nullopt, QList<qint64>{}, QList<qint64>{b, 999, a, b}, QList<qint64>{vide}, QList<qint64>{archive, a}};
    for (const auto& ids : demandes) {
        // -1 marks the request without a filter, so that it differs from the empty list in the
        // trace.
        SCOPED_TRACE(ids ? QList<qint64>(*ids).size() : -1);
        const auto groupes = depot::operations_groupees(ids);
        const auto vus = parcourus(ids);
        // With equal sizes, finding each grouped client in the walk also rules out an extra one.
        ASSERT_EQ(vus.size(), groupes.size());
        for (const auto& [id, operations] : groupes) {
            ASSERT_TRUE(vus.contains(id)) << id;
            EXPECT_EQ(vus.at(id), operations) << "client " << id;
        }
    }
    // Les lignes sans date en dernier, chacun des autres jours par id.
    const QList<Enregistrement> de_a = parcourus(QList<qint64>{a}).at(a);
    QStringList jours;
    for (const Enregistrement& op : de_a)
        jours.append(op.valeur("date_operation").toString());
    // Alpha's six rows: the January ones by date despite their ids, the two of 10 February, then
    // the two undated ones at the end instead of the front, where an empty string would normally
    // sort.
    EXPECT_EQ(jours, (QStringList{"2026-01-05", "2026-01-20", "2026-02-10", "2026-02-10", "", ""}));
}

// Le résumé et l'échéancier, calculés un client à la fois, sont ceux que
// donnait le calcul sur toute la lecture groupée.
TEST_F(Parcours, ResumeEtEcheancierCommeSurLaLectureGroupee)
{
    const auto groupes = depot::operations_groupees();
    const auto resumes = depot::resume_clients();
    // Equal sizes mean that a client without operations must have a summary too.
    ASSERT_EQ(resumes.size(), groupes.size());
    for (const auto& [id, operations] : groupes) {
        const auto client = depot::obtenir_client(id);
        ASSERT_TRUE(client);
        // The expected balances start from the client's initial amounts and run through its
        // operations in the order of the grouped read.
        const calculs::PaireSoldes attendu = calculs::soldes_finaux(operations, client->valeur("solde_initial"),
                                                                    client->valeur("instance_initiale"));
        EXPECT_EQ(resumes.at(id).solde_client, attendu.solde_client) << id;
        EXPECT_EQ(resumes.at(id).instance, attendu.instance) << id;
        EXPECT_EQ(resumes.at(id).nb_operations, operations.size()) << id;
    }
    // With no operations to add, the initial amounts come through untouched.
    EXPECT_EQ(resumes.at(vide).solde_client, 7.0);
    EXPECT_EQ(resumes.at(vide).instance, 3.0);
    // A partial request must give Beta the same balance as the full one. The unknown id 999 still
    // gets an entry, with zero balance and zero operations, so callers cannot use presence in the
    // result as proof that the client exists.
    const auto choisis = depot::resume_clients(QList<qint64>{b, 999});
    ASSERT_EQ(choisis.size(), 2u);
    EXPECT_EQ(choisis.at(b).solde_client, resumes.at(b).solde_client);
    EXPECT_EQ(choisis.at(999).nb_operations, 0);
    EXPECT_EQ(choisis.at(999).solde_client, 0.0);

    // The schedule is compared as ordered pairs of client and operation, so the order of the lines
    // counts as well as their content.
    for (const bool archives : {false, true}) {
        QList<std::pair<qint64, std::optional<qint64>>> attendu;
        for (const auto& [id, operations] : groupes) {
            // Only the archived client depends on the flag; the other clients appear in both
            // schedules.
            if (id == archive && !archives)
                continue;
            for (const calculs::EtatInstrument& etat : calculs::etat_instruments(operations))
                attendu.append({id, etat.operation_id});
        }
        QList<std::pair<qint64, std::optional<qint64>>> obtenu;
        for (const depot::LigneEcheancier& ligne : depot::echeancier(archives))
            obtenu.append({ligne.client_id, ligne.operation_id});
        EXPECT_EQ(obtenu, attendu) << archives;
        // Two empty lists would be equal, so this makes sure the comparison had something to
        // compare.
        EXPECT_FALSE(attendu.isEmpty());
    }
}

}  // namespace

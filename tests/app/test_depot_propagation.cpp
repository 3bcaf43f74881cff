// Alignement des autres lignes d'un même chèque ou effet, dans la transaction
// de la ligne enregistrée.
#include "app/depot_operations.h"
#include "app/depot_interne.h"

#include "ecritures_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace depot = app::depot;
namespace interne = app::depot::interne;
using commun::Enregistrement;
using commun::sqlite::TransactionEcriture;

namespace {

// Checks how saving one row of a cheque carries its amount and due date to the other rows named by
// the caller. Creation and modification go through the same alignment, inside the transaction of
// the saved row, so balances, journal and rows succeed or fail together. The fixture gives one
// client a pending deposit and an unpaid row for the same cheque 845, both at 900 and due on 1
// March. Some tests call _propager_titre directly, which requires an open transaction.
class Propagation : public tests::BaseEcritures {
protected:
    void SetUp() override
    {
        BaseEcritures::SetUp();
        client = ajouter_client("Alpha");
        remise = ajouter_operation(client, cheque({{"date_operation", "2026-01-10"}, {"statut_paiement", "En attente"}}));
        impaye = ajouter_operation(client, cheque({{"date_operation", "2026-02-10"},
                                                   {"type_operation", "Impayé"},
                                                   {"date_impaye", "2026-02-10"}}));
    }

    // Fields passed in replace the defaults, so rows built here describe the same cheque unless a
    // test says otherwise.
    static Enregistrement cheque(const Enregistrement& champs = {})
    {
        return avec({{"type_operation", "Paiement"},
                     {"mode_paiement", "Chèque à échéance"},
                     {"numero_cheque", "845"},
                     {"montant_paye", 900.0},
                     {"date_echeance", "2026-03-01"}},
                    champs);
    }

    qint64 client = 0;
    qint64 remise = 0;
    qint64 impaye = 0;
};

TEST_F(Propagation, MontantEtEcheanceCopiesAvantLeRecalcul)
{
    const qint64 livraison = ajouter_operation(client, {{"montant_livraison", 50.0}});
    const qint64 autre_client = ajouter_operation(ajouter_client("Beta"), cheque());
    // This row already holds the target values in other forms, the integer 1000 and a date written
    // day first. The comparison must go by meaning, or the row would be rewritten and journalled
    // for nothing.
    const qint64 deja_pareille =
        ajouter_operation(client, cheque({{"montant_paye", qint64(1000)}, {"date_echeance", "01/04/2026"}}));
    // Moves the test clock forward a minute, so rows touched by the save carry 09:01:00 and can be
    // told from the others.
    instant = instant.addSecs(60);

    // The list mixes the two rows to align with ones to pass over: a delivery, a row of another
    // client, an unknown id and a row already equal. None of these may raise an error.
    const qint64 id = depot::creer_operation(
        client,
        cheque({{"date_operation", "2026-03-20"}, {"type_operation", "Encaissement"}, {"montant_paye", 1000.0},
                {"date_echeance", "2026-04-01"}}),
        {remise, livraison, autre_client, 9999, deja_pareille, impaye});

    for (const qint64 aligne : {remise, impaye}) {
        const Enregistrement l = ligne(aligne);
        EXPECT_EQ(l.valeur("montant_paye").toDouble(), 1000.0);
        EXPECT_EQ(l.valeur("date_echeance").toString(), "2026-04-01");
        EXPECT_EQ(l.valeur("modifie_le").toString(), "2026-03-20 09:01:00");
    }
    // Statut et date d'opération gardent l'histoire du chèque.
    EXPECT_EQ(ligne(remise).valeur("statut_paiement").toString(), "En attente");
    EXPECT_EQ(ligne(impaye).valeur("date_operation").toString(), "2026-02-10");
    // An unchanged modification time shows that these rows were not written at all, not merely
    // rewritten with the same values.
    for (const qint64 passee : {livraison, autre_client, deja_pareille})
        EXPECT_EQ(ligne(passee).valeur("modifie_le").toString(), "2026-01-01 10:00:00");
    EXPECT_EQ(ligne(autre_client).valeur("montant_paye").toDouble(), 900.0);

    // Les soldes enregistrés voient déjà les lignes alignées.
    const QList<Enregistrement> operations = depot::lister_operations(client);
    // Recalculating from the rows as they now stand must give the stored balances. Balances
    // computed before the alignment would still count the cheque at 900.
    const auto attendus = app::calculs::recalculer_soldes(operations);
    for (const Enregistrement& op : operations) {
        const qint64 op_id = op.valeur("id").toLongLong();
        EXPECT_EQ(op.valeur("solde_client").toDouble(), attendus.at(op_id).solde_client) << op_id;
        EXPECT_EQ(op.valeur("instance").toDouble(), attendus.at(op_id).instance) << op_id;
    }
    EXPECT_EQ(ligne(id).valeur("type_operation").toString(), "Encaissement");

    const auto lignes = journal();
    // One line for the creation and one for each aligned row, in that order; the rows passed over
    // leave no trace.
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_EQ(lignes[0].valeur("action").toString(), "Création");
    const QString suite = " (mis en cohérence avec le même chèque à échéance n° 845)";
    EXPECT_EQ(lignes[1].valeur("entite_id").toLongLong(), remise);
    EXPECT_EQ(lignes[1].valeur("action").toString(), "Modification");
    EXPECT_EQ(lignes[1].valeur("client_nom").toString(), "Alpha");
    // The detail lists only the two copied fields, old value then new, and ends with the reason so
    // that a reader does not take it for a manual edit.
    EXPECT_EQ(lignes[1].valeur("detail").toString(),
              "Montant payé : 900,00 → 1 000,00 ; Échéance : 01/03/2026 → 01/04/2026" + suite);
    EXPECT_EQ(lignes[2].valeur("entite_id").toLongLong(), impaye);
    EXPECT_TRUE(lignes[2].valeur("detail").toString().endsWith(suite));
}

TEST_F(Propagation, LigneSansMontantNiEcheance)
{
    {
        TransactionEcriture portee(conn());
        // The source has a null amount and no due date key at all. Both count as empty and erase
        // the old values; they do not mean "leave unchanged".
        interne::_propager_titre(client, {remise}, {{"montant_paye", QVariant()}});
        portee.valider();
    }
    EXPECT_TRUE(ligne(remise).valeur("montant_paye").isNull());
    EXPECT_EQ(ligne(remise).valeur("date_echeance").toString(), "");
    // The source names no cheque, so the mode and number 845 in this text come from the aligned
    // row.
    EXPECT_EQ(journal().last().valeur("detail").toString(),
              "Montant payé : 900,00 → (vide) ; Échéance : 01/03/2026 → (vide) "
              "(mis en cohérence avec le même chèque à échéance n° 845)");
}

TEST_F(Propagation, SansIdsRienNEstLu)
{
    {
        TransactionEcriture portee(conn());
        // The counter starts once the transaction is open and is read before it is committed, so
        // it sees only the queries of the call between.
        tests::CompteurRequetes compteur(conn());
        interne::_propager_titre(client, {}, cheque());
        EXPECT_TRUE(compteur.requetes().isEmpty());
        portee.valider();
    }
    // The transaction has closed by now. With a row to align, the call must refuse to write
    // outside one, since its updates could then survive a failure of the main save.
    EXPECT_THROW(interne::_propager_titre(client, {remise}, cheque()), std::logic_error);
}

TEST_F(Propagation, EchecSurLaSecondeLigneAnnuleTout)
{
    // Only the unpaid row refuses a change of amount, so the failure comes from one aligned row
    // and not from the save itself. The trigger stays active for the modification tested below.
    conn().executer(QStringLiteral("CREATE TEMP TRIGGER refus BEFORE UPDATE OF montant_paye ON operations "
                                   "WHEN OLD.id = %1 BEGIN SELECT RAISE(ABORT, 'refusé'); END")
                        .arg(impaye));
    EXPECT_THROW(depot::creer_operation(client, cheque({{"montant_paye", 1000.0}}), {remise, impaye}),
                 commun::sqlite::ErreurSqlite);
    // The two rows are those of the fixture: the new operation went away with the failed
    // alignment.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 2);
    EXPECT_EQ(ligne(remise).valeur("montant_paye").toDouble(), 900.0);
    EXPECT_TRUE(journal().isEmpty());

    // Même chose pour une modification : la ligne enregistrée ne change pas non plus.
    const qint64 nouvelle = ajouter_operation(client, cheque({{"notes", "avant"}}));
    EXPECT_THROW(depot::modifier_operation(nouvelle, cheque({{"montant_paye", 1000.0}, {"notes", "après"}}),
                                           {remise, impaye}),
                 commun::sqlite::ErreurSqlite);
    // The modified row was valid by itself, yet its notes go back to "avant" because it shares the
    // transaction of the alignment.
    EXPECT_EQ(ligne(nouvelle).valeur("notes").toString(), "avant");
    EXPECT_EQ(ligne(remise).valeur("montant_paye").toDouble(), 900.0);
    EXPECT_TRUE(journal().isEmpty());
    // Neither failed save may reach the stock, whose calls a database rollback would not undo.
    EXPECT_TRUE(stock.appels.isEmpty());
}

}  // namespace

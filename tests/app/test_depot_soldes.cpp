// Soldes enregistrés : recalcul dans la transaction de l'appelant, recalcul de
// tous les clients, soldes actuels et résumé de nombreux clients.
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "app/depot_interne.h"

#include "operations_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace depot = app::depot;
namespace interne = app::depot::interne;
using commun::Enregistrement;
using commun::sqlite::TransactionEcriture;

namespace {

// Fixture for the balances stored on each operation row. client_garni inserts rows whose balances
// stay at zero until a recalculation; recalculer runs one in its own transaction; stockes_derniere
// and lignes_de then read back what was written, for comparison with the in-memory results of
// app::calculs.
class Soldes : public tests::BaseOperations {
protected:
    // Un client avec une livraison, un paiement par chèque en attente, un
    // encaissement et une ligne sans date.
    static qint64 client_garni(const QString& nom, double solde_initial = 0.0, double instance_initiale = 0.0)
    {
        const qint64 c = ajouter_client(nom, {{"solde_initial", solde_initial}, {"instance_initiale", instance_initiale}});
        ajouter_operation(c, {{"date_operation", "2026-01-10"}, {"montant_livraison", 1000.0}});
        ajouter_operation(c, {{"date_operation", "2026-01-20"},
                              {"type_operation", "Paiement"},
                              {"mode_paiement", "Chèque à échéance"},
                              {"numero_cheque", "845"},
                              {"montant_paye", 400.0},
                              {"date_echeance", "2026-03-01"},
                              {"statut_paiement", "En attente"}});
        // Cash already collected, as opposed to the pending cheque above, so the two balances do
        // not move together.
        ajouter_operation(c, {{"date_operation", "2026-01-25"},
                              {"type_operation", "Encaissement"},
                              {"mode_paiement", "Espèce"},
                              {"montant_paye", 150.5},
                              {"statut_paiement", "Encaissé"}});
        // Inserted without a date, so it is the last row in chronological order and the one
        // stockes_derniere reads.
        ajouter_operation(c, {{"type_operation", "Livraison"}, {"montant_livraison", 20.0}});
        return c;
    }

    // _recalculer refuses to run without an open write scope, so one is opened here. If it throws,
    // valider is not reached and the scope undoes the writes.
    static void recalculer(qint64 client_id)
    {
        TransactionEcriture portee(conn());
        interne::_recalculer(client_id);
        portee.valider();
    }

    // Soldes enregistrés de la dernière ligne chronologique.
    static app::calculs::PaireSoldes stockes_derniere(qint64 client_id)
    {
        // Exact reverse of the order of lister_operations: undated rows first, then latest date,
        // then highest id, so LIMIT 1 gives the chronological last row. The result is dereferenced
        // unchecked: the client must have at least one operation.
        const auto l = conn().premiere_ligne(
            "SELECT instance, solde_client FROM operations WHERE client_id = ? "
            "ORDER BY (date_operation = '') DESC, date_operation DESC, id DESC LIMIT 1",
            {client_id});
        return {.instance = l->valeur(0).toDouble(), .solde_client = l->valeur(1).toDouble()};
    }

    // Ordered by id, which a recalculation does not change, so two snapshots can be compared index
    // by index.
    static QList<Enregistrement> lignes_de(qint64 client_id)
    {
        return conn().enregistrements("SELECT * FROM operations WHERE client_id = ? ORDER BY id", {client_id});
    }
};

TEST_F(Soldes, RecalculEcritCeQueDonneLeCalculSansToucherModifieLe)
{
    const qint64 c = client_garni("Alpha", 50.25, 10.0);
    // Not recalculated: its balances must still be zero at the end, which shows that the writes
    // are limited to one client.
    const qint64 autre = client_garni("Beta");
    recalculer(c);

    // The reference is computed in memory from the same rows, with the client's starting values
    // passed by hand; they must stay equal to those given to client_garni above.
    const auto attendus = app::calculs::recalculer_soldes(depot::lister_operations(c), 50.25, 10.0);
    for (const Enregistrement& l : lignes_de(c)) {
        const auto paire = attendus.at(l.valeur("id").toLongLong());
        EXPECT_EQ(l.valeur("instance").toDouble(), paire.instance);  // non arrondis
        EXPECT_EQ(l.valeur("solde_client").toDouble(), paire.solde_client);
        // The date set at insertion must survive: rewriting balances does not count as a
        // modification of the operation.
        EXPECT_EQ(l.valeur("modifie_le").toString(), "2026-01-01 10:00:00");
    }
    // Without this check, the comparisons could succeed with zeros on both sides.
    EXPECT_NE(stockes_derniere(c).solde_client, 0.0);
    EXPECT_EQ(depot::soldes_client(c), stockes_derniere(c));
    // L'autre client n'a pas bougé.
    for (const Enregistrement& l : lignes_de(autre))
        EXPECT_EQ(l.valeur("solde_client").toDouble(), 0.0);
}

TEST_F(Soldes, SoldeInitialReleveToutesLesLignesDuMontant)
{
    const qint64 c = client_garni("Alpha", 100.0, 30.0);
    recalculer(c);
    const QList<Enregistrement> avant = lignes_de(c);

    // Changes both starting values behind the repository's back. SQLite keeps the unreadable text
    // as it is, so the recalculation has to cope with it.
    tests::ecrire(conn(), "UPDATE clients SET solde_initial = 175.5, instance_initiale = 'illisible' WHERE id = ?", {c});
    recalculer(c);
    const QList<Enregistrement> apres = lignes_de(c);
    ASSERT_EQ(avant.size(), apres.size());
    for (qsizetype i = 0; i < avant.size(); ++i) {
        // Every row moves by the same amount: 175.5 - 100 = 75.5. The instance is subtracted the
        // other way round because it goes down, from a start of 30 to a start of 0.
        EXPECT_DOUBLE_EQ(apres[i].valeur("solde_client").toDouble() - avant[i].valeur("solde_client").toDouble(), 75.5);
        // Un départ illisible compte comme zéro.
        EXPECT_DOUBLE_EQ(avant[i].valeur("instance").toDouble() - apres[i].valeur("instance").toDouble(), 30.0);
    }
}

TEST_F(Soldes, RecalculSuitLeSortDeLaTransactionDeLAppelant)
{
    const qint64 c = client_garni("Alpha");
    // The refusal must come before any write, as the count on the next line confirms.
    EXPECT_THROW(interne::_recalculer(c), std::logic_error);  // hors portée : refusé
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE solde_client <> 0"), 0);

    // The exception leaves the block before any call to valider, so destroying the scope rolls
    // back balances that were visible a moment earlier.
    EXPECT_THROW(
        {
            TransactionEcriture portee(conn());
            interne::_recalculer(c);
            EXPECT_NE(stockes_derniere(c).solde_client, 0.0);  // visible dans la transaction
            throw std::runtime_error("échec plus loin");
        },
        std::runtime_error);
    // Both columns are checked, since they are written together and must be undone together.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE solde_client <> 0 OR instance <> 0"), 0);
}

TEST_F(Soldes, UneSeuleRequeteDEcriturePrepareePourToutesLesLignes)
{
    const qint64 c = client_garni("Alpha");
    tests::CompteurRequetes compteur(conn());
    recalculer(c);
    // La même instruction resservie pour chacune des quatre lignes.
    EXPECT_EQ(compteur.nombre("UPDATE operations SET instance"), 4);

    // With no rows to update, not a single UPDATE may be sent.
    const qint64 vide = ajouter_client("Vide");
    tests::CompteurRequetes apres(conn());
    recalculer(vide);
    EXPECT_EQ(apres.nombre("UPDATE"), 0);
}

TEST_F(Soldes, ClientInconnuPartDeZero)
{
    // The 500 matters: once the client's row is gone, this starting balance must no longer be
    // found in the results.
    const qint64 c = client_garni("Alpha", 500.0);
    conn().executer("PRAGMA foreign_keys = OFF");
    tests::ecrire(conn(), "DELETE FROM clients WHERE id = ?", {c});
    conn().valider();
    recalculer(c);
    // The expected values start from 0 and not from 500; the stored balances and soldes_client
    // must both agree with that.
    const auto attendus = app::calculs::soldes_finaux(depot::lister_operations(c), 0.0, 0.0);
    EXPECT_EQ(stockes_derniere(c), attendus);
    EXPECT_EQ(depot::soldes_client(c), attendus);
    conn().executer("PRAGMA foreign_keys = ON");
}

TEST_F(Soldes, RecalculerClientEtToutValidentEnUneFois)
{
    const qint64 a = client_garni("Alpha", 10.0);
    const qint64 b = client_garni("Beta", 20.0, 5.0);
    const qint64 archive = client_garni("Gamma", 30.0);
    // Archived so that the end of the test shows that recalculer_tout does not skip inactive
    // clients.
    tests::ecrire(conn(), "UPDATE clients SET actif = 0 WHERE id = ?", {archive});
    conn().valider();

    // Unlike _recalculer, this opens and commits its own transaction, so the connection must be
    // free again on return.
    depot::recalculer_client(a);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(stockes_derniere(a), depot::soldes_client(a));
    EXPECT_EQ(stockes_derniere(b).solde_client, 0.0);

    // Une erreur sur le dernier client annule aussi les autres.
    conn().executer(QStringLiteral("CREATE TEMP TRIGGER refus BEFORE UPDATE OF solde_client ON operations "
                                   "WHEN NEW.client_id = %1 BEGIN SELECT RAISE(ABORT, 'refusé'); END")
                        .arg(archive));
    // The trigger rejects balance updates for the archived client only. The whole pass is one
    // transaction, so Beta, still at zero before the call, must be at zero after it, whether or
    // not it had already been processed.
    EXPECT_THROW(depot::recalculer_tout(), commun::sqlite::ErreurSqlite);
    EXPECT_FALSE(conn().en_transaction());
    EXPECT_EQ(stockes_derniere(b).solde_client, 0.0);

    conn().executer("DROP TRIGGER refus");
    // With the trigger gone the same call succeeds: the failed attempt left neither an open
    // transaction nor a half-done state.
    depot::recalculer_tout();
    for (const qint64 id : {a, b, archive})
        EXPECT_EQ(stockes_derniere(id), depot::soldes_client(id));
}

TEST_F(Soldes, SoldesActuelsSansOperation)
{
    // Without operations, the current balances are the client's starting values; for an unknown
    // client they are zero.
    const qint64 c = ajouter_client("Alpha", {{"solde_initial", 120.5}, {"instance_initiale", 40.0}});
    EXPECT_EQ(depot::soldes_client(c), (app::calculs::PaireSoldes{.instance = 40.0, .solde_client = 120.5}));
    EXPECT_EQ(depot::soldes_client(999), (app::calculs::PaireSoldes{}));
}

TEST_F(Soldes, ResumeDesClients)
{
    const qint64 a = client_garni("Alpha", 10.0, 2.0);
    // Has no operations: its summary must come from the starting values (7 and 3) with a count of
    // 0.
    const qint64 vide = ajouter_client("Vide", {{"solde_initial", 7.0}, {"instance_initiale", 3.0}});
    const qint64 archive = client_garni("Gamma");
    tests::ecrire(conn(), "UPDATE clients SET actif = 0 WHERE id = ?", {archive});
    conn().valider();

    // As with operations_groupees, an empty selection gives an empty result, while the call
    // without an argument covers all clients.
    EXPECT_TRUE(depot::resume_clients(QList<qint64>{}).empty());

    const auto tous = depot::resume_clients();
    ASSERT_EQ(tous.size(), 3u);
    // The grouped summary and the single-client reading must give exactly the same figures.
    const auto soldes_a = depot::soldes_client(a);
    EXPECT_EQ(tous.at(a).solde_client, soldes_a.solde_client);
    EXPECT_EQ(tous.at(a).instance, soldes_a.instance);
    EXPECT_EQ(tous.at(a).nb_operations, 4);
    EXPECT_EQ(tous.at(vide).solde_client, 7.0);
    EXPECT_EQ(tous.at(vide).instance, 3.0);
    EXPECT_EQ(tous.at(vide).nb_operations, 0);
    EXPECT_EQ(tous.at(archive).nb_operations, 4);

    // The repeated id counts once and the unknown one gets a zeroed entry, so callers can look up
    // any id they asked for.
    const auto choisis = depot::resume_clients(QList<qint64>{a, a, 999});
    ASSERT_EQ(choisis.size(), 2u);
    EXPECT_EQ(choisis.at(a).solde_client, soldes_a.solde_client);
    EXPECT_EQ(choisis.at(999).solde_client, 0.0);
    EXPECT_EQ(choisis.at(999).instance, 0.0);
    EXPECT_EQ(choisis.at(999).nb_operations, 0);
}

TEST_F(Soldes, ResumeAuDelaDeLaLimiteDeParametres)
{
    const qint64 a = client_garni("Alpha", 10.0, 2.0);
    const qint64 b = ajouter_client("Beta", {{"solde_initial", 7.0}});
    // Plus d'ids que SQLite n'accepte de paramètres dans une requête.
    const int limite = sqlite3_limit(conn().poignee(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    QList<qint64> demandes;
    // These ids exceed the limit by ten on their own. They start at 1000, well above the ids of
    // the two clients created here, so they stand for unknown clients.
    for (qint64 id = 1000; demandes.size() < limite + 10; ++id)
        demandes.append(id);
    // The two real clients come last, beyond the limit, so a request cut short at that point would
    // lose them.
    demandes.append(b);
    demandes.append(a);

    tests::CompteurRequetes compteur(conn());
    const auto resume = depot::resume_clients(demandes);
    // Les soldes de départ en une lecture, sans paramètre par id.
    EXPECT_EQ(compteur.nombre("SELECT id, solde_initial"), 1);
    // One entry per id asked for, unknown ones included: limite + 12 in all.
    ASSERT_EQ(resume.size(), static_cast<size_t>(demandes.size()));
    // A request small enough for any limit serves as reference for the large one.
    const auto petit = depot::resume_clients(QList<qint64>{a, b});
    EXPECT_EQ(resume.at(a).solde_client, petit.at(a).solde_client);
    EXPECT_EQ(resume.at(a).instance, petit.at(a).instance);
    EXPECT_EQ(resume.at(b).solde_client, 7.0);
    EXPECT_EQ(resume.at(1000).nb_operations, 0);
}


// Après chaque écriture d'une suite tirée au hasard (graines fixes) : créations,
// modifications, déplacements de date, suppressions, les soldes enregistrés de
// chaque ligne sont ceux d'un recalcul complet.
TEST_F(Soldes, SoldesEnregistresEgauxAUnRecalculCompletApresChaqueEcriture)
{
    // A fixed seed replays the same sequence with a given standard library. The distribution's
    // algorithm is left to the implementation, so another library may draw a different sequence.
    for (const unsigned graine : {1u, 7u, 2026u}) {
        SCOPED_TRACE(graine);
        std::mt19937 tirage(graine);
        // Both bounds are included. The generator is captured by reference, so each call moves it
        // on; adding or removing a draw changes everything that follows.
        const auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(tirage); };
        // A new client per seed keeps the histories apart. The starting balance of 100 is repeated
        // by hand in the reference calculation below.
        const qint64 c = ajouter_client(QString("Hasard %1").arg(graine), {{"solde_initial", 100.0}});
        // Ids of the operations still present; modifications and deletions draw from it.
        QList<qint64> ids;
        for (int pas = 0; pas < 120; ++pas) {
            // Une ligne sur quinze sans date ; les chèques reprennent trois numéros,
            // chacun de montant fixe : leurs lignes se remplacent l'une l'autre.
            const QString date = entre(0, 14) == 0 ? QString()
                                                   : QString("2026-%1-%2")
                                                         .arg(entre(1, 12), 2, 10, QChar('0'))
                                                         .arg(entre(1, 28), 2, 10, QChar('0'));
            // Out of ten draws, 0 to 5 create, 6 to 8 modify and 9 deletes, so the history tends
            // to grow. With no operation left, creation is forced, since the other two need an id.
            const int geste = ids.isEmpty() ? 0 : entre(0, 9);
            if (geste <= 5) {
                // 0 gives a cash payment, 1 a cheque, and 2 to 5 a delivery, so four creations in
                // six are deliveries on average.
                const int genre = entre(0, 5);
                const int numero = entre(1, 3);
                // Built whatever the kind drawn, so its random draws are consumed even when it is
                // not used. The amount follows from the number: C2 is worth 200 each time.
                const Enregistrement cheque{{"date_operation", date},
                                            {"type_operation", QStringList{"Paiement", "Encaissement", "Impayé"}[entre(0, 2)]},
                                            {"mode_paiement", "Chèque à vue"},
                                            {"numero_cheque", QString("C%1").arg(numero)},
                                            {"montant_paye", 100.0 * numero},
                                            {"statut_paiement", entre(0, 1) ? "En attente" : "Encaissé"}};
                ids.append(depot::creer_operation(
                    c, genre == 0   ? Enregistrement{{"date_operation", date}, {"type_operation", "Paiement"},
                                                     {"mode_paiement", "Espèce"}, {"montant_paye", double(entre(1, 500))},
                                                     {"statut_paiement", "Encaissé"}}
                       : genre == 1 ? cheque
                                    : Enregistrement{{"date_operation", date}, {"type_operation", "Livraison"},
                                                     {"metrage", double(entre(1, 20))}, {"prix_unitaire", 10.0}}));
            } else if (geste <= 8) {
                const qint64 id = ids[entre(0, int(ids.size()) - 1)];
                // Starts from the full stored row, so the modification changes the date, and the
                // quantity for a delivery, while keeping the other fields. The new date may be
                // earlier, later or empty.
                Enregistrement op = ligne(id);
                op.definir("date_operation", date);
                if (op.valeur("type_operation").toString() == "Livraison")
                    op.definir("metrage", double(entre(1, 20)));
                depot::modifier_operation(id, op);
            } else {
                // takeAt removes the id from the list as it hands it over, so a later step cannot
                // pick a deleted operation.
                depot::supprimer_operation(ids.takeAt(entre(0, int(ids.size()) - 1)));
            }
            // Read after every step, not just at the end, so an error is caught at the write that
            // caused it, before later writes can cover it up.
            const QList<Enregistrement> operations =
                conn().enregistrements("SELECT * FROM operations WHERE client_id = ?", {c});
            const auto attendus = app::calculs::recalculer_soldes(operations, 100.0, 0.0);
            for (const Enregistrement& op : operations) {
                const auto attendu = attendus.at(op.valeur("id").toLongLong());
                // Stops at the first difference, whose step is printed along with the seed. Exact
                // equality is reasonable here because the quantities and amounts drawn are whole
                // numbers, which doubles add without rounding.
                ASSERT_EQ(op.valeur("solde_client").toDouble(), attendu.solde_client) << "pas " << pas;
                ASSERT_EQ(op.valeur("instance").toDouble(), attendu.instance) << "pas " << pas;
            }
        }
    }
}

// Une date stockée sous une autre forme que AAAA-MM-JJ (l'ordre SQL n'est plus
// celui des calculs) : le recalcul repart du début, les soldes restent justes.
TEST_F(Soldes, DateIrreguliereRecalculDepuisLeDebut)
{
    const qint64 c = ajouter_client("Ancien");
    // As text, "02/01/2026" sorts before any date starting with "2026", since '0' comes before
    // '2'. It is inserted directly and its balances are not computed at this point.
    const qint64 ancienne = ajouter_operation(c, {{"date_operation", "02/01/2026"}, {"montant_livraison", 10.0}});
    depot::creer_operation(c, {{"date_operation", "2026-01-10"}, {"type_operation", "Livraison"},
                               {"metrage", 1.0}, {"prix_unitaire", 5.0}});
    // Dated before the row just created, so that row's balances must be redone as well.
    depot::creer_operation(c, {{"date_operation", "2026-01-01"}, {"type_operation", "Livraison"},
                               {"metrage", 1.0}, {"prix_unitaire", 1.0}});
    const QList<Enregistrement> operations = conn().enregistrements("SELECT * FROM operations WHERE client_id = ?", {c});
    // The starting values are left at their defaults, as the client was created without any.
    const auto attendus = app::calculs::recalculer_soldes(operations);
    for (const Enregistrement& op : operations)
        EXPECT_EQ(op.valeur("solde_client").toDouble(), attendus.at(op.valeur("id").toLongLong()).solde_client)
            << op.valeur("date_operation").toString().toStdString();
    EXPECT_EQ(ligne(ancienne).valeur("date_operation").toString(), "02/01/2026");  // laissée telle quelle
}

// Un chèque dont le numéro est stocké avec des blancs autour (écrit par une
// autre voie que la saisie) reste le même titre que sa forme nettoyée : son
// encaissement ajouté à la fin reprend bien son état passé.
TEST_F(Soldes, NumeroStockeAvecBlancsRepriseDuMemeTitre)
{
    int n = 0;
    // The clean form, then a leading space, a trailing no-break space, and a tab with a trailing
    // space: all four must lead to the same balances.
    for (const char* stocke : {"C1", " C1", "C1\u00A0", "\tC1 "}) {
        SCOPED_TRACE(stocke);
        // Each form gets its own client; otherwise the cheques C1 of successive rounds would be
        // taken for one another.
        const qint64 c = ajouter_client(QString("Titres %1").arg(++n));
        ajouter_operation(c, {{"date_operation", "2026-01-05"}, {"montant_livraison", 500.0}});
        ajouter_operation(c, {{"date_operation", "2026-01-06"}, {"type_operation", "Paiement"},
                              {"mode_paiement", "Chèque à vue"}, {"numero_cheque", QString::fromUtf8(stocke)},
                              {"montant_paye", 100.0}, {"statut_paiement", "En attente"}});
        // Same amount and same state as the first cheque, so only the number can tell which of the
        // two is collected later.
        ajouter_operation(c, {{"date_operation", "2026-01-07"}, {"type_operation", "Paiement"},
                              {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "C2"},
                              {"montant_paye", 100.0}, {"statut_paiement", "En attente"}});
        // Puts correct balances in place first, so the creation that follows is a plain addition
        // at the end of an up-to-date history.
        depot::recalculer_client(c);
        depot::creer_operation(c, {{"date_operation", "2026-02-01"}, {"type_operation", "Encaissement"},
                                   {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "C1"},
                                   {"montant_paye", 100.0}});
        const QList<Enregistrement> operations =
            conn().enregistrements("SELECT * FROM operations WHERE client_id = ?", {c});
        const auto attendus = app::calculs::recalculer_soldes(operations);
        for (const Enregistrement& op : operations) {
            const auto attendu = attendus.at(op.valeur("id").toLongLong());
            EXPECT_EQ(op.valeur("solde_client").toDouble(), attendu.solde_client) << op.valeur("id").toLongLong();
            EXPECT_EQ(op.valeur("instance").toDouble(), attendu.instance) << op.valeur("id").toLongLong();
        }
        // Worked through: 500 delivered less the two cheques gives a balance of 300, and
        // collecting C1 must not deduct it again, which would give 200. The instance drops only by
        // the collected cheque, 500 - 100 = 400, as C2 is still pending.
        EXPECT_EQ(depot::soldes_client(c), (app::calculs::PaireSoldes{.instance = 400.0, .solde_client = 300.0}));
    }
}

// Une livraison ajoutée à la fin d'un long historique ne réécrit que ce qui change.
TEST_F(Soldes, UneLigneAjouteeNeReecritPasLesSoldesInchanges)
{
    const qint64 c = ajouter_client("Long");
    // All on one date, so the ids alone decide the order of the 200 rows.
    for (int i = 0; i < 200; ++i)
        ajouter_operation(c, {{"date_operation", "2025-06-01"}, {"montant_livraison", 10.0}});
    // The first pass fills in the balances; the measurement starts after it.
    depot::recalculer_client(c);
    // A running total for the connection, so only differences between two readings mean anything.
    const qint64 avant = conn().changements_totaux();
    depot::recalculer_client(c);
    EXPECT_EQ(conn().changements_totaux(), avant);  // rien ne change : rien n'est écrit
    // Dated after all the others, so no earlier balance can change.
    depot::creer_operation(c, {{"date_operation", "2026-02-01"}, {"type_operation", "Livraison"},
                               {"metrage", 1.0}, {"prix_unitaire", 5.0}});
    // The bound leaves room for the insertion and the new row's own balances, but is far below the
    // 200 changes that rewriting the history would cost.
    EXPECT_LT(conn().changements_totaux() - avant, 10);
}

}  // namespace

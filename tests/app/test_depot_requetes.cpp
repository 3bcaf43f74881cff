// Lecture des opérations : ordre chronologique, lignes d'un BL, saisies du jour,
// doublon d'un chèque et lecture groupée de tous les clients.
#include "app/depot_operations.h"

#include "operations_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Adds nothing to its base: it gives the tests below their suite name, while the connection and
// the helpers that insert clients and operations come from BaseOperations.
class Requetes : public tests::BaseOperations {};

TEST_F(Requetes, HistoireDansLOrdreChronologique)
{
    const qint64 a = ajouter_client("Alpha");
    const qint64 b = ajouter_client("Beta");
    // One undated row gives an empty date and the other (sans_date_2) omits the field; both must
    // be treated alike.
    const qint64 sans_date = ajouter_operation(a, {{"date_operation", ""}});
    const qint64 lointaine = ajouter_operation(a, {{"date_operation", "2031-06-01"}});
    const qint64 premier_jour = ajouter_operation(a, {{"date_operation", "2026-01-01"}});
    const qint64 veille = ajouter_operation(a, {{"date_operation", "2025-12-31"}});
    const qint64 meme_jour = ajouter_operation(a, {{"date_operation", "2026-01-01"}, {"type_operation", "BL annulé"}});
    const qint64 sans_date_2 = ajouter_operation(a);
    // Same date as two of Alpha's rows, so a listing that forgot to filter on the client would
    // show it.
    ajouter_operation(b, {{"date_operation", "2026-01-01"}});

    // Dates ascend, equal dates fall back on the id (premier_jour before meme_jour), and undated
    // rows come last, even after 2031. A plain text sort would put the empty dates first.
    EXPECT_EQ(ids(depot::lister_operations(a)),
              (QList<qint64>{veille, premier_jour, meme_jour, lointaine, sans_date, sans_date_2}));
    // A client without operations and an unknown client both give an empty list; the caller cannot
    // tell them apart from the result.
    EXPECT_TRUE(depot::lister_operations(ajouter_client("Vide")).isEmpty());
    EXPECT_TRUE(depot::lister_operations(9999).isEmpty());
}

TEST_F(Requetes, LignesDUnBlParNumeroNettoyeEtType)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 autre = ajouter_client("Beta");
    const qint64 exacte = ajouter_operation(c, {{"numero_bl", "BL-12"}, {"date_operation", "2026-02-02"}});
    const qint64 espace = ajouter_operation(c, {{"numero_bl", "BL-12 "}, {"date_operation", "2026-02-01"}});
    // A stored trailing tab keeps this row out of the result, whereas the stored trailing space of
    // the row above does not.
    ajouter_operation(c, {{"numero_bl", "BL-12\t"}});
    ajouter_operation(c, {{"numero_bl", "BL-12"}, {"type_operation", "Avoir marchandise"}});
    ajouter_operation(c, {{"numero_bl", "BL-12"}, {"type_operation", "Paiement"}});
    // Differs from the searched number by case and from the default search by type, so it must
    // appear only when "BL annulé" is asked for.
    const qint64 annulee = ajouter_operation(c, {{"numero_bl", "bl-12"}, {"type_operation", "BL annulé"}});
    ajouter_operation(autre, {{"numero_bl", "BL-12"}});

    // The searched number loses its outer blanks and case is ignored. The result follows the
    // dates, not the insertions: espace (1 February) precedes exacte (2 February) although it was
    // added later.
    EXPECT_EQ(ids(depot::operations_du_bl(c, " bl-12 ")), (QList<qint64>{espace, exacte}));
    EXPECT_EQ(ids(depot::operations_du_bl(c, "BL-12", "BL annulé")), QList<qint64>{annulee});

    // Un numéro vide ne groupe rien, et ne coûte aucune requête.
    tests::CompteurRequetes compteur(conn());
    // Null, empty and blank-only numbers are equivalent, the no-break space counting as a blank.
    for (const QString& vide : {QString(), QString(""), QString(" \t\u00a0")})
        EXPECT_TRUE(depot::operations_du_bl(c, vide).isEmpty());
    EXPECT_TRUE(compteur.requetes().isEmpty());
}

TEST_F(Requetes, SaisiesDuJourLesDernieresDAbord)
{
    const qint64 actif = ajouter_client("Alpha");
    const qint64 archive = ajouter_client("Beta", {{"actif", 0}});
    const qint64 un = ajouter_operation(actif, {{"date_operation", "2026-03-05"}});
    const qint64 deux = ajouter_operation(archive, {{"date_operation", "2026-03-05"}});
    const qint64 trois = ajouter_operation(actif, {{"date_operation", "2026-03-05"}, {"type_operation", "Paiement"}});
    ajouter_operation(actif, {{"date_operation", "2026-03-06"}});
    // The date is compared exactly: this trailing space is enough to keep the row out of the
    // entries for 2026-03-05.
    ajouter_operation(actif, {{"date_operation", "2026-03-05 "}});

    const QList<Enregistrement> actifs = depot::operations_par_date("2026-03-05");
    // By default the archived client's row is left out. The rest come in descending id, so the
    // last entry is first.
    EXPECT_EQ(ids(actifs), (QList<qint64>{trois, un}));
    EXPECT_EQ(actifs[0].valeur("client_nom").toString(), "Alpha");
    EXPECT_EQ(actifs[0].valeur("client_actif").toLongLong(), 1);
    EXPECT_EQ(actifs[0].valeur("type_operation").toString(), "Paiement");

    // Passing false lifts the filter on active clients; deux then takes its place by id between
    // trois and un.
    const QList<Enregistrement> tous = depot::operations_par_date("2026-03-05", false);
    ASSERT_EQ(ids(tous), (QList<qint64>{trois, deux, un}));
    EXPECT_EQ(tous[1].valeur("client_nom").toString(), "Beta");
    EXPECT_EQ(tous[1].valeur("client_actif").toLongLong(), 0);
}

TEST_F(Requetes, UneOperationParIdOuParUid)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 id = ajouter_operation(c, {{"uid", "u-1"}, {"notes", "x"}});
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(depot::obtenir_operation(id));
    EXPECT_EQ(depot::obtenir_operation(id)->valeur("notes").toString(), "x");
    EXPECT_EQ(depot::operation_par_uid("u-1")->valeur("id").toLongLong(), id);
    EXPECT_FALSE(depot::obtenir_operation(id + 1));
    EXPECT_FALSE(depot::operation_par_uid("u-2"));
    EXPECT_FALSE(depot::operation_par_uid(""));
}

TEST_F(Requetes, DoublonDUnChequeOuDUnEffet)
{
    // The client is archived on purpose: the duplicate check must still answer for it.
    const qint64 c = ajouter_client("Alpha", {{"actif", 0}});
    ajouter_operation(c, {{"type_operation", "Paiement"},
                          {"mode_paiement", "Chèque à échéance"},
                          {"numero_cheque", "CH12"},
                          {"montant_paye", 250.0},
                          {"date_echeance", "2026-04-30"}});
    // Gives the last two cases of the table a stored row that matches on everything but a usable
    // amount.
    ajouter_operation(c, {{"type_operation", "Paiement"},
                          {"mode_paiement", "Effet"},
                          {"numero_cheque", "E1"},
                          {"date_echeance", "2026-04-30"}});  // montant nul

    // Each case changes one criterion of a stored row. Amounts agree to the cent: 250.004 and
    // 249.996 both match 250.00, while 250.006 rounds to 250.01 and does not. The number ignores
    // case, but a leading space in the argument is significant, unlike in operations_du_bl.
    const struct {
        QString type, mode, numero;
        // An absent amount and a zero amount both mean no duplicate, even facing the stored row E1
        // whose amount is zero.
        std::optional<double> montant;
        QString echeance;
        bool attendu;
    } cas[] = {
        {"Paiement", "Chèque à échéance", "CH12", 250.0, "2026-04-30", true},
        {"Paiement", "Chèque à échéance", "ch12", 250.004, "2026-04-30", true},
        {"Paiement", "Chèque à échéance", "CH12", 249.996, "2026-04-30", true},
        {"Paiement", "Chèque à échéance", "CH12", 250.006, "2026-04-30", false},
        {"Paiement", "Chèque à échéance", " CH12", 250.0, "2026-04-30", false},
        {"Paiement", "Chèque à échéance", "CH12", 250.0, "2026-05-01", false},
        {"Paiement", "Chèque à vue", "CH12", 250.0, "2026-04-30", false},
        {"Encaissement", "Chèque à échéance", "CH12", 250.0, "2026-04-30", false},
        {"Paiement", "Chèque à échéance", "CH12", std::nullopt, "2026-04-30", false},
        {"Paiement", "Effet", "E1", 0.0, "2026-04-30", false},
        {"Paiement", "Effet", "E1", std::nullopt, "2026-04-30", false},
    };
    for (const auto& k : cas)
        EXPECT_EQ(depot::operation_existe(c, k.type, k.mode, k.numero, k.montant, k.echeance), k.attendu)
            << k.numero.toStdString() << " " << k.montant.value_or(-1);
    // Same cheque under another client id: the search is confined to one client.
    EXPECT_FALSE(depot::operation_existe(c + 1, "Paiement", "Chèque à échéance", "CH12", 250.0, "2026-04-30"));
}

TEST_F(Requetes, OperationsGroupeesEnUneLecture)
{
    const qint64 a = ajouter_client("Alpha");
    const qint64 archive = ajouter_client("Beta", {{"actif", 0}});
    const qint64 vide = ajouter_client("Gamma");
    // Alpha's rows are inserted out of date order, with the archived client's row in between, so
    // grouping has to restore the chronology of each client.
    const qint64 a2 = ajouter_operation(a, {{"date_operation", "2026-02-01"}});
    const qint64 b1 = ajouter_operation(archive, {{"date_operation", "2026-01-01"}});
    const qint64 a1 = ajouter_operation(a, {{"date_operation", "2026-01-15"}});
    const qint64 a3 = ajouter_operation(a);

    // Declared outside the block so that the result outlives the counter, which must see just this
    // one call.
    depot::OperationsGroupees tous;
    {
        tests::CompteurRequetes compteur(conn());
        tous = depot::operations_groupees();
        EXPECT_EQ(compteur.nombre("SELECT * FROM operations"), 1);
        EXPECT_EQ(compteur.requetes().size(), 2);  // les ids des clients, puis toutes les opérations
    }
    // Archived clients and clients without operations have their entry too.
    ASSERT_EQ(tous.size(), 3u);
    EXPECT_EQ(ids(tous[a]), (QList<qint64>{a1, a2, a3}));
    EXPECT_EQ(ids(tous[archive]), QList<qint64>{b1});
    EXPECT_TRUE(tous[vide].isEmpty());

    // La liste rendue est une copie que l'appelant peut changer.
    tous[a][0].definir("notes", "changé");
    EXPECT_EQ(depot::obtenir_operation(a1)->valeur("notes").toString(), "");

    // A repeated id gives one entry, and an unknown id gives an entry with an empty list, hence
    // two entries for three ids.
    const depot::OperationsGroupees choisis = depot::operations_groupees(QList<qint64>{archive, archive, 999});
    ASSERT_EQ(choisis.size(), 2u);
    EXPECT_EQ(ids(choisis.at(archive)), QList<qint64>{b1});
    EXPECT_TRUE(choisis.at(999).isEmpty());
    // An empty selection yields nothing; it is not a shorthand for all clients, which is what the
    // call without an argument means.
    EXPECT_TRUE(depot::operations_groupees(QList<qint64>{}).empty());
}

}  // namespace

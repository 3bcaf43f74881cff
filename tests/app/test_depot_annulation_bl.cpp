// Annulation et rétablissement d'un bon de livraison, et liste des BL annulés.
#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "app/depot_interne.h"

#include "app/dates.h"
#include "ecritures_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Follows a delivery note through cancellation, restoration and listing. The fixture creates one
// note of three lines with mixed spellings and dates, plus a payment bearing the same number that
// must stay untouched. Cancelling changes each line's type and puts a dated prefix in its notes;
// restoring undoes both, and each step recalculates balances, writes one journal entry and
// notifies stock. The base fixture supplies the adjustable clock `instant` and the `stock`
// recorder, whose calls the tests compare with the lines that have a depot.
class AnnulationBl : public tests::BaseEcritures {
protected:
    void SetUp() override
    {
        BaseEcritures::SetUp();
        client = ajouter_client("Alpha");
        // "BL-7" and "bl-7 " are the same note, even across two dates: 100 + 200 + 50 = 350. The
        // first and third lines have a source and the second has none, which decides the stock
        // calls expected later.
        lignes = {
            ajouter_operation(client, {{"date_operation", "2025-03-01"}, {"numero_bl", "BL-7"},
                                       {"montant_livraison", 100.0}, {"notes", "urgent  "}, {"source", "Dépôt A"},
                                       {"article", "Toile"}, {"metrage", 10.0}}),
            ajouter_operation(client, {{"date_operation", "2025-03-01"}, {"numero_bl", "bl-7 "},
                                       {"montant_livraison", 200.0}}),
            ajouter_operation(client, {{"date_operation", "2025-03-02"}, {"numero_bl", "BL-7"},
                                       {"montant_livraison", 50.0}, {"source", "Dépôt B"}, {"article", "Fil"}}),
        };
        // Shares the number but is a payment, so cancelling the note must leave its type alone.
        paiement = ajouter_operation(client, {{"date_operation", "2025-03-03"}, {"numero_bl", "BL-7"},
                                              {"type_operation", "Paiement"}, {"montant_paye", 30.0}});
        // The rows were inserted directly, so stored balances must be computed once before any
        // before-and-after comparison makes sense.
        depot::recalculer_client(client);
    }

    // Values come back in the order of `lignes`, so index 0 is the line noted "urgent" and index 1
    // the line without a depot.
    QStringList notes() const
    {
        QStringList n;
        for (const qint64 id : lignes)
            n.append(ligne(id).valeur("notes").toString());
        return n;
    }
    QStringList types() const
    {
        QStringList t;
        for (const qint64 id : lignes)
            t.append(ligne(id).valeur("type_operation").toString());
        return t;
    }

    qint64 client = 0;
    QList<qint64> lignes;
    qint64 paiement = 0;
};

TEST_F(AnnulationBl, AnnulationPuisRetablissement)
{
    const auto soldes_avant = depot::soldes_client(client);
    // Moving the clock by 30 seconds ties the 09:00:30 stamp checked below to the cancellation
    // itself.
    instant = instant.addSecs(30);

    // The number is matched without blanks or case. In the reason, runs of blanks are reduced and
    // square brackets become round ones, because square brackets delimit the prefix.
    EXPECT_EQ(depot::annuler_bl(client, " bl-7", "erreur  [client]\n", "2025-03-05"), 3);
    const QString prefixe = "[Annulé le 05/03/2025 : erreur (client)]";
    // The existing note is kept after the prefix without its trailing blanks; a line with no note
    // gets the prefix alone, with no space after it.
    EXPECT_EQ(notes(), (QStringList{prefixe + " urgent", prefixe, prefixe}));
    EXPECT_EQ(types(), (QStringList(3, "BL annulé")));
    EXPECT_EQ(ligne(paiement).valeur("type_operation").toString(), "Paiement");
    EXPECT_EQ(ligne(lignes[0]).valeur("modifie_le").toString(), "2026-03-20 09:00:30");
    // The amount stays on the line. Only the type takes it out of the balance, which is what makes
    // restoration possible.
    EXPECT_EQ(ligne(lignes[0]).valeur("montant_livraison").toDouble(), 100.0);

    const auto soldes_apres = depot::soldes_client(client);
    EXPECT_DOUBLE_EQ(soldes_avant.solde_client - soldes_apres.solde_client, 350.0);
    // The payment is the client's last operation, so its running balance must equal the new total
    // once the earlier lines stop counting.
    EXPECT_EQ(ligne(paiement).valeur("solde_client").toDouble(), soldes_apres.solde_client);

    auto j = journal("bon de livraison");
    ASSERT_EQ(j.size(), 1);
    EXPECT_EQ(j[0].valeur("action").toString(), "Annulation");
    // One entry for the whole note, attached to its first line. The detail quotes the number as
    // typed, only trimmed.
    EXPECT_EQ(j[0].valeur("entite_id").toLongLong(), lignes[0]);
    EXPECT_EQ(j[0].valeur("client_nom").toString(), "Alpha");
    EXPECT_EQ(j[0].valeur("detail").toString(),
              "BL n° bl-7 annulé (3 ligne(s), 350,00 DH) — motif : erreur (client)");

    // Le stock rend ce qui était sorti des lignes avec dépôt.
    ASSERT_EQ(stock.appels.size(), 2);
    // Two calls for three lines, as the second line has no depot. An empty source and a zero
    // quantity tell the stock that nothing leaves any more.
    EXPECT_EQ(stock.appels[0].operation_id, lignes[0]);
    EXPECT_EQ(stock.appels[0].source, "");
    EXPECT_EQ(stock.appels[0].quantite, 0.0);
    EXPECT_EQ(stock.appels[0].type_operation, "BL annulé");
    // Stock is notified once the transaction has ended, not from inside it.
    EXPECT_FALSE(stock.appels[0].en_transaction);
    EXPECT_EQ(stock.appels[1].operation_id, lignes[2]);

    EXPECT_EQ(depot::annuler_bl(client, "BL-7"), 0);  // déjà annulé
    // Emptied so that the next two calls can only come from the restoration.
    stock.appels.clear();

    EXPECT_EQ(depot::retablir_bl(client, "BL-7"), 3);
    EXPECT_EQ(notes(), (QStringList{"urgent", "", ""}));
    EXPECT_EQ(types(), (QStringList(3, "Livraison")));
    // All the balances must return to their starting values, not just the total.
    EXPECT_EQ(depot::soldes_client(client), soldes_avant);
    j = journal("bon de livraison");
    ASSERT_EQ(j.size(), 2);
    EXPECT_EQ(j[1].valeur("action").toString(), "Rétablissement");
    EXPECT_EQ(j[1].valeur("detail").toString(), "BL n° BL-7 rétabli (3 ligne(s))");
    ASSERT_EQ(stock.appels.size(), 2);
    // Restoring sends the line's own source and quantity again, the reverse of the empty values
    // sent on cancellation.
    EXPECT_EQ(stock.appels[0].source, "Dépôt A");
    EXPECT_EQ(stock.appels[0].quantite, 10.0);
    EXPECT_EQ(stock.appels[1].source, "Dépôt B");
    // Nothing is cancelled any more, so a second restoration finds no line and returns 0.
    EXPECT_EQ(depot::retablir_bl(client, "BL-7"), 0);
}

TEST_F(AnnulationBl, NouvelleAnnulationRemplaceLePrefixe)
{
    depot::annuler_bl(client, "BL-7", "premier", "2025-03-05");
    depot::retablir_bl(client, "BL-7");
    depot::annuler_bl(client, "BL-7", " \t ", "2025-04-01");  // motif blanc : pas de motif
    EXPECT_EQ(notes()[0], "[Annulé le 01/04/2025] urgent");
    EXPECT_EQ(journal("bon de livraison").last().valeur("detail").toString(),
              "BL n° BL-7 annulé (3 ligne(s), 350,00 DH)");

    // Un préfixe resté sur une livraison est remplacé, pas empilé.
    depot::retablir_bl(client, "BL-7");
    // Restoring strips the prefix, so this state has to be written directly: a live delivery that
    // still carries an old one.
    tests::ecrire(conn(), "UPDATE operations SET notes = '[Annulé le 01/01/2020 : vieux] urgent' WHERE id = ?",
                    {lignes[0]});
    // Ends the direct write before annuler_bl starts its own transaction.
    conn().valider();
    depot::annuler_bl(client, "BL-7", "neuf", "2025-05-02");
    EXPECT_EQ(notes()[0], "[Annulé le 02/05/2025 : neuf] urgent");
}

TEST_F(AnnulationBl, SansDateLaDateDuJour)
{
    depot::annuler_bl(client, "BL-7");
    // The date is read back in display form, and the expected value uses the same date functions,
    // so the test holds on any day.
    EXPECT_EQ(depot::infos_annulation(notes()[1]).valeur("date").toString(),
              app::dates::vers_affichage(app::dates::aujourdhui_iso()));
    EXPECT_EQ(notes()[1], "[Annulé le " + app::dates::vers_affichage(app::dates::aujourdhui_iso()) + "]");
}

TEST_F(AnnulationBl, DateDAnnulationImpossibleRefusee)
{
    // 30 February has the right format but does not exist; it is refused before any line or
    // journal entry is written.
    EXPECT_THROW(depot::annuler_bl(client, "BL-7", "", "2025-02-30"), commun::ErreurValeur);
    EXPECT_EQ(types(), (QStringList(3, "Livraison")));
    EXPECT_TRUE(journal("bon de livraison").isEmpty());
}

TEST_F(AnnulationBl, UneLigneDUnMoisClotureBloqueTout)
{
    depot::cloturer_mois(2025, 3);
    try {
        // The cancellation date lies in April, which is open. The lines' own dates in March are
        // what block the operation.
        depot::annuler_bl(client, "BL-7", "", "2025-04-01");
        FAIL() << "annulation acceptée";
    } catch (const depot::PeriodeCloturee& e) {
        EXPECT_TRUE(e.message().contains("Impossible d'annuler une opération datée du 01/03/2025")) << e.what();
    }
    EXPECT_EQ(types(), (QStringList(3, "Livraison")));
    EXPECT_TRUE(journal("bon de livraison").isEmpty());
    // Neither lines nor stock may change when even one line falls in a closed month.
    EXPECT_TRUE(stock.appels.isEmpty());

    depot::rouvrir_mois("2025-03");
    depot::annuler_bl(client, "BL-7", "", "2025-04-01");
    // Closed again after a successful cancellation, to show that restoring obeys the same rule as
    // cancelling.
    depot::cloturer_mois(2025, 3);
    EXPECT_THROW(depot::retablir_bl(client, "BL-7"), depot::PeriodeCloturee);
    EXPECT_EQ(types(), (QStringList(3, "BL annulé")));
}

TEST_F(AnnulationBl, ListeDesBlAnnules)
{
    const qint64 autre = ajouter_client("Beta");
    ajouter_operation(autre, {{"date_operation", "2025-03-01"}, {"numero_bl", "BL-7"}, {"montant_livraison", 5.0}});
    ajouter_operation(client, {{"date_operation", "2025-03-01"}, {"numero_bl", "BL-9"}, {"montant_livraison", 1.5}});
    ajouter_operation(client, {{"date_operation", "2025-06-01"}, {"numero_bl", "BL-10"}, {"montant_livraison", 2.0}});
    ajouter_operation(client, {{"numero_bl", "BL-11"}, {"montant_livraison", 4.0}});
    // Beta is cancelled before Alpha but listed after it, so the order of cancellation plays no
    // part in the sort.
    depot::annuler_bl(autre, "BL-7", "double", "2025-03-05");
    depot::annuler_bl(client, "BL-7", "erreur", "2025-03-05");
    depot::annuler_bl(client, "BL-9", "", "2025-03-06");
    depot::annuler_bl(client, "BL-10", "", "2025-06-02");
    depot::annuler_bl(client, "BL-11", "", "2025-06-02");

    const QList<Enregistrement> tous = depot::bl_annules();
    QStringList vus;
    for (const auto& b : tous)
        vus.append(b.valeur("numero_bl").toString() + "/" + b.valeur("client").toString());
    // Date puis numéro décroissants ; même numéro et même date : l'ordre de lecture.
    EXPECT_EQ(vus, (QStringList{"BL-10/Alpha", "BL-9/Alpha", "BL-7/Alpha", "BL-7/Beta", "BL-11/Alpha"}));

    const QList<Enregistrement> du_client = depot::bl_annules(client);
    // Beta's note has the same number and date but must not be merged with Alpha's or appear under
    // this client.
    ASSERT_EQ(du_client.size(), 4);
    const Enregistrement& bl7 = du_client[2];
    EXPECT_EQ(bl7.cles(), (QStringList{"client_id", "client", "numero_bl", "date_bl", "montant", "lignes", "annule_le",
                                       "motif", "operation_id"}));
    EXPECT_EQ(bl7.valeur("client_id").toLongLong(), client);
    EXPECT_EQ(bl7.valeur("numero_bl").toString(), "BL-7");
    // The lines are dated 1, 1 and 2 March; the note shows the 1st, and its amount and line count
    // still include the line of the 2nd.
    EXPECT_EQ(bl7.valeur("date_bl").toString(), "2025-03-01");
    EXPECT_EQ(bl7.valeur("montant").toDouble(), 350.0);
    EXPECT_EQ(bl7.valeur("lignes").toLongLong(), 3);
    EXPECT_EQ(bl7.valeur("annule_le").toString(), "05/03/2025");
    EXPECT_EQ(bl7.valeur("motif").toString(), "erreur");
    EXPECT_EQ(bl7.valeur("operation_id").toLongLong(), lignes[0]);
    // BL-11 was entered without a date: it gives an empty text and sorts last.
    EXPECT_EQ(du_client[3].valeur("date_bl").toString(), "");
    EXPECT_EQ(du_client[3].valeur("motif").toString(), "");
}

// The prefix is recognised only at the very start of the notes. When present, both keys are
// returned, with an empty reason if none was given.
TEST(InfosAnnulation, DateEtMotifDuPrefixe)
{
    const struct {
        QVariant notes;
        QString date;
        QString motif;
    } cas[] = {
        {"[Annulé le 05/03/2025] remarque", "05/03/2025", ""},
        {"[Annulé le 05/03/2025 :  client absent ] reste", "05/03/2025", "client absent"},
    };
    for (const auto& k : cas) {
        const Enregistrement infos = depot::infos_annulation(k.notes);
        EXPECT_EQ(infos.cles(), (QStringList{"date", "motif"}));
        EXPECT_EQ(infos.valeur("date").toString(), k.date);
        EXPECT_EQ(infos.valeur("motif").toString(), k.motif);
    }
    // Null notes, a prefix in mid-text and a one-digit day all give an empty record, which differs
    // from a record whose reason is empty.
    for (const QVariant& sans : {QVariant(), QVariant("remarque [Annulé le 05/03/2025]"),
                                 QVariant("[Annulé le 5/03/2025] x")})
        EXPECT_TRUE(depot::infos_annulation(sans).vide()) << sans.toString().toStdString();
}

}  // namespace

// Création, modification et suppression d'une opération : mois clôturés,
// journal, liste des articles, soldes recalculés et stock après validation.
#include "app/depot_cloture.h"
#include "app/depot_journal.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_soldes.h"
#include "app/depot_interne.h"

#include "app/liaison_stock.h"
#include "ecritures_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace interne = app::depot::interne;
using commun::Enregistrement;

namespace {

// Fixture for the write operations. The tests below rely on a fake stock that records its calls in
// stock.appels and on a clock, instant, that they move by hand.
class Ecritures : public tests::BaseEcritures {
protected:
    // A complete delivery whose figures agree: 12.5 × 40 = 500. The blanks around the article let
    // a test see the trimming, and the zero discount and empty notes let it see what the journal
    // leaves out.
    static Enregistrement livraison(const Enregistrement& champs = {})
    {
        return avec({{"date_operation", "2026-03-05"},
                     {"numero_bl", "BL-7"},
                     {"type_operation", "Livraison"},
                     {"article", " Toile "},
                     {"metrage", 12.5},
                     {"prix_unitaire", qint64(40)},
                     {"remise", 0.0},
                     {"notes", ""},
                     {"montant_livraison", 500.0},
                     {"source", "Dépôt A"}},
                    champs);
    }

    // Reads the two balances stored on the row itself, so that they can be compared with what
    // soldes_client computes for the client.
    static app::calculs::PaireSoldes stockes(qint64 operation_id)
    {
        const Enregistrement l = ligne(operation_id);
        return {.instance = l.valeur("instance").toDouble(), .solde_client = l.valeur("solde_client").toDouble()};
    }
};

// Follows one creation through all its effects: the row, the balances, the article list, the
// journal, and then the stock call once the transaction is closed.
TEST_F(Ecritures, CreationCompleteEtStockApresValidation)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 id = depot::creer_operation(c, livraison());

    const Enregistrement l = ligne(id);
    EXPECT_EQ(l.valeur("client_id").toLongLong(), c);
    EXPECT_EQ(l.valeur("article").toString(), "Toile");
    EXPECT_EQ(l.valeur("cree_le").toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(l.valeur("modifie_le").toString(), "2026-03-20 09:00:00");
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(l.valeur("uid").toString().size(), 36);
    EXPECT_EQ(l.valeur("entreprise_id").toString(), depot::entreprise_id());
    EXPECT_FALSE(l.valeur("entreprise_id").toString().isEmpty());
    // The balances are written on the row during creation, so the stored pair must equal the
    // computed one without any further call.
    EXPECT_EQ(stockes(id), depot::soldes_client(c));
    EXPECT_EQ(stockes(id).solde_client, 500.0);
    EXPECT_TRUE(depot::valeurs_liste("article").contains("Toile"));
    // creer_operation commits by itself; the caller has nothing to validate.
    EXPECT_FALSE(conn().en_transaction());

    const auto lignes = journal();
    // Adding Toile to the article list leaves no journal line of its own, so the creation is alone
    // here.
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes[0].valeur("action").toString(), "Création");
    EXPECT_EQ(lignes[0].valeur("entite_id").toLongLong(), id);
    EXPECT_EQ(lignes[0].valeur("client_id").toLongLong(), c);
    EXPECT_EQ(lignes[0].valeur("client_nom").toString(), "Alpha");
    // Zéros et textes vides laissés de côté.
    EXPECT_EQ(lignes[0].valeur("detail").toString(),
              "Date : 05/03/2026 ; N° BL : BL-7 ; Type : Livraison ; Article : Toile ; Métrage : 12,50 ; "
              "Prix unitaire : 40,00 ; Montant : 500,00 ; Source : Dépôt A");

    // One call per creation, carrying the cleaned values: the article arrives as "Toile", without
    // the blanks passed in.
    ASSERT_EQ(stock.appels.size(), 1);
    const tests::AppelStock& a = stock.appels[0];
    EXPECT_EQ(a.genre, "synchroniser");
    EXPECT_EQ(a.operation_id, id);
    EXPECT_TRUE(a.nouveau);
    EXPECT_FALSE(a.en_transaction);  // après la validation
    EXPECT_EQ(a.article, "Toile");
    EXPECT_EQ(a.source, "Dépôt A");
    EXPECT_EQ(a.quantite, 12.5);
    EXPECT_EQ(a.date_iso, "2026-03-05");
    EXPECT_EQ(a.client_nom, "Alpha");
    EXPECT_EQ(a.numero_bl, "BL-7");
    EXPECT_EQ(a.type_operation, "Livraison");

    // Deux créations ont deux uid.
    const qint64 autre = depot::creer_operation(c, livraison());
    EXPECT_NE(ligne(autre).valeur("uid"), l.valeur("uid"));
}

// The type is trimmed before it is compared, and an Encaissement is stored as Encaissé even when
// the caller asks for En attente.
TEST_F(Ecritures, EncaissementToujoursEncaisseEtPaiementSansStock)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 id = depot::creer_operation(
        c, {{"type_operation", " Encaissement "}, {"montant_paye", 250.0}, {"statut_paiement", "En attente"}});
    EXPECT_EQ(ligne(id).valeur("statut_paiement").toString(), "Encaissé");
    // The caller gave no date; none is invented from the clock.
    EXPECT_EQ(ligne(id).valeur("date_operation").toString(), "");
    EXPECT_TRUE(stock.appels.isEmpty());  // ni dépôt avant ni après
}

// No client check comes first: the database rejects the row and its error reaches the caller. The
// article must be missing from the list too, which shows that nothing of the attempt is kept.
TEST_F(Ecritures, ClientInconnuRefuseParLaBase)
{
    EXPECT_THROW(depot::creer_operation(999, livraison()), commun::sqlite::ErreurSqlite);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_FALSE(depot::valeurs_liste("article").contains("Toile"));
    EXPECT_TRUE(stock.appels.isEmpty());
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Ecritures, MoisClotureRefuseAvantToutEcrit)
{
    const qint64 c = ajouter_client("Alpha");
    // Both rows have to exist before March is closed, since the March one could not be created
    // afterwards.
    const qint64 ouverte = depot::creer_operation(c, livraison({{"date_operation", "2026-02-10"}}));
    const qint64 fermee = depot::creer_operation(c, livraison({{"date_operation", "2026-03-02"}}));
    depot::cloturer_mois(2026, 3);
    // Counted after the closing, so that anything the closing itself logs does not disturb the
    // comparison.
    const qsizetype journal_avant = journal().size();
    stock.appels.clear();

    // try and catch instead of EXPECT_THROW, because the text shown to the user is checked as
    // well: the closed month first, then the refused action with its date.
    try {
        depot::creer_operation(c, livraison({{"article", "Velours"}}));
        FAIL() << "création acceptée dans un mois clôturé";
    } catch (const depot::PeriodeCloturee& e) {
        EXPECT_TRUE(e.message().contains("Impossible de créer une opération datée du 05/03/2026")) << e.what();
        EXPECT_TRUE(e.message().startsWith("Le mois de Mars 2026 est clôturé.")) << e.what();
    }
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 2);
    EXPECT_EQ(journal().size(), journal_avant);
    // Velours appears nowhere else in this test, so its absence proves that the refusal comes
    // before the list is fed.
    EXPECT_FALSE(depot::valeurs_liste("article").contains("Velours"));
    EXPECT_TRUE(stock.appels.isEmpty());

    // Sans date, jamais refusée.
    EXPECT_NO_THROW(depot::creer_operation(c, livraison({{"date_operation", ""}})));

    // Modification : la date stockée d'abord, puis la nouvelle.
    const struct {
        // Each case gives the row, the new date asked for and the date the message must quote. In
        // the second case both dates fall in March and the message quotes 02/03, the stored one,
        // which fixes the order of the two checks. In the third the stored date is open, so the
        // new date is the one refused.
        qint64 id;
        QString nouvelle;
        QString date_du_message;
    } cas[] = {
        {fermee, "2026-02-20", "02/03/2026"},
        {fermee, "2026-03-25", "02/03/2026"},
        {ouverte, "2026-03-25", "25/03/2026"},
    };
    for (const auto& k : cas) {
        try {
            depot::modifier_operation(k.id, livraison({{"date_operation", k.nouvelle}}));
            ADD_FAILURE() << "modification acceptée vers " << k.nouvelle.toStdString();
        } catch (const depot::PeriodeCloturee& e) {
            EXPECT_TRUE(e.message().contains("Impossible de modifier une opération datée du " + k.date_du_message))
                << e.what();
        }
    }
    // The refused move to March must leave the open row at its February date.
    EXPECT_EQ(ligne(ouverte).valeur("date_operation").toString(), "2026-02-10");
    EXPECT_THROW(depot::supprimer_operation(fermee), depot::PeriodeCloturee);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {fermee}), 1);
}

// Saving a row with identical values still refreshes modifie_le, the balances and the stock, but
// adds no journal line.
TEST_F(Ecritures, ModificationSansChangementBougeQuandMemeLaLigne)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 id = depot::creer_operation(c, livraison());
    // Puts false balances on the row behind the depot's back; they can be right again later only
    // if the modification recomputes them.
    tests::ecrire(conn(), "UPDATE operations SET solde_client = 999, instance = 999 WHERE id = ?", {id});
    conn().valider();
    stock.appels.clear();
    // 65 seconds after 09:00:00 gives the 09:01:05 expected in modifie_le, while cree_le must stay
    // put.
    instant = instant.addSecs(65);

    depot::modifier_operation(id, livraison());
    EXPECT_EQ(ligne(id).valeur("modifie_le").toString(), "2026-03-20 09:01:05");
    EXPECT_EQ(ligne(id).valeur("cree_le").toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(stockes(id), depot::soldes_client(c));  // recalculé
    EXPECT_EQ(journal().size(), 1);                    // la seule création
    ASSERT_EQ(stock.appels.size(), 1);
    // The stock is told that this is an existing operation, and again after the commit.
    EXPECT_FALSE(stock.appels[0].nouveau);
    EXPECT_FALSE(stock.appels[0].en_transaction);
    EXPECT_EQ(stock.appels[0].source, "Dépôt A");
}

// Covers the difference between a key that is absent and a key that is present but empty, which
// matters above all for the source.
TEST_F(Ecritures, ModificationJournaliseSeulementCeQuiChange)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 id = depot::creer_operation(c, livraison({{"montant_paye", 5.0}}));
    const QString uid = ligne(id).valeur("uid").toString();

    // Sans clé `source`, la source stockée reste ; les clés absentes sont vidées.
    Enregistrement sans_source = livraison({{"notes", "Livré le matin"}, {"montant_livraison", 1000.0}});
    // Removing the key is not the same as passing an empty text: without it the stored source
    // survives, whereas an empty source clears it, as shown further down.
    sans_source.retirer("source");
    sans_source.retirer("metrage");
    depot::modifier_operation(id, sans_source);

    const Enregistrement l = ligne(id);
    EXPECT_EQ(l.valeur("source").toString(), "Dépôt A");
    EXPECT_EQ(l.valeur("notes").toString(), "Livré le matin");
    // Unlike source, metrage and montant_paye become null when their keys are missing, so a caller
    // has to pass the full set of fields it wants to keep.
    EXPECT_TRUE(l.valeur("metrage").isNull());
    EXPECT_TRUE(l.valeur("montant_paye").isNull());
    EXPECT_EQ(l.valeur("uid").toString(), uid);
    EXPECT_EQ(l.valeur("client_id").toLongLong(), c);
    // The balance is what was delivered less what was paid. It was 500 − 5 = 495 at creation; with
    // the payment cleared and the amount raised it becomes 1000.
    EXPECT_EQ(stockes(id).solde_client, 1000.0);

    const auto lignes = journal();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[1].valeur("action").toString(), "Modification");
    EXPECT_EQ(lignes[1].valeur("entite_id").toLongLong(), id);
    // Each changed field is written as old → new, with (vide) standing for null or empty text. The
    // recomputed balances and modifie_le are not mentioned.
    EXPECT_EQ(lignes[1].valeur("detail").toString(),
              "Métrage : 12,50 → (vide) ; Notes : (vide) → Livré le matin ; Montant : 500,00 → 1 000,00 ; "
              "Montant payé : 5,00 → (vide)");
    ASSERT_EQ(stock.appels.size(), 2);
    // The stock receives the source read back from the row, since the caller did not pass one. The
    // quantity is 0 because the length was cleared.
    EXPECT_EQ(stock.appels[1].source, "Dépôt A");
    EXPECT_EQ(stock.appels[1].quantite, 0.0);

    // `source` vide : le lien retire le mouvement.
    depot::modifier_operation(id, livraison({{"source", ""}}));
    EXPECT_EQ(ligne(id).valeur("source").toString(), "");
    ASSERT_EQ(stock.appels.size(), 3);
    EXPECT_EQ(stock.appels[2].source, "");
    EXPECT_EQ(stock.appels[2].quantite, 0.0);

    // Ni avant ni après sur un dépôt : le stock n'est plus appelé.
    depot::modifier_operation(id, livraison({{"source", ""}, {"metrage", 3.0}}));
    // The count stays at 3 although the length changed: with no depot before or after, there is no
    // movement to correct.
    EXPECT_EQ(stock.appels.size(), 3);
}

// Modifying or deleting an unknown id is a silent no-op: no exception, no journal line, no stock
// call and no transaction left open.
TEST_F(Ecritures, IdInconnuSansEffet)
{
    ajouter_client("Alpha");
    depot::modifier_operation(4242, livraison());
    depot::supprimer_operation(4242);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_TRUE(stock.appels.isEmpty());
    EXPECT_FALSE(conn().en_transaction());
}

TEST_F(Ecritures, SuppressionJournaliseeMarqueeEtRetireeDuStock)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 livree = depot::creer_operation(c, livraison());
    // This payment has no source and stays after the delivery is deleted, so it shows both the
    // recomputed balances and the absence of a stock call.
    const qint64 payee = depot::creer_operation(c, {{"date_operation", "2026-03-06"},
                                                    {"type_operation", "Paiement"},
                                                    {"mode_paiement", "Espèce"},
                                                    {"montant_paye", 200.0}});
    // The uid has to be read before the deletion, as the row will no longer be there to give it.
    const QString uid = ligne(livree).valeur("uid").toString();
    stock.appels.clear();
    // Moves the clock to the 21st so that the date of the deletion mark can be told from the
    // creation date.
    instant = instant.addDays(1);

    depot::supprimer_operation(livree);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {livree}), 0);
    // The mark is found by table and uid, not by row id, and carries the time of the deletion.
    EXPECT_EQ(depot::suppression_connue("operations", uid), QString("2026-03-21 09:00:00"));
    EXPECT_EQ(stockes(payee), depot::soldes_client(c));
    // With the delivery of 500 gone, the remaining row goes from 500 − 200 = 300 to −200; a
    // deletion must therefore rewrite the balances of the rows that stay.
    EXPECT_EQ(stockes(payee).solde_client, -200.0);
    const auto lignes = journal();
    EXPECT_EQ(lignes.last().valeur("action").toString(), "Suppression");
    EXPECT_EQ(lignes.last().valeur("entite_id").toLongLong(), livree);
    // The detail describes the row as it was, which means it is read before being deleted.
    EXPECT_TRUE(lignes.last().valeur("detail").toString().startsWith("Date : 05/03/2026 ; N° BL : BL-7"));
    ASSERT_EQ(stock.appels.size(), 1);
    EXPECT_EQ(stock.appels[0].genre, "retirer");
    EXPECT_EQ(stock.appels[0].operation_id, livree);
    EXPECT_FALSE(stock.appels[0].en_transaction);

    // Sans source : le stock n'est pas demandé.
    depot::supprimer_operation(payee);
    EXPECT_EQ(stock.appels.size(), 1);

    // Une ligne sans uid (données anciennes) ne laisse pas de marque.
    const qint64 ancienne = ajouter_operation(c, {{"uid", ""}});
    // Counted after the two earlier deletions, so that their marks are already included.
    const qsizetype marques = depot::lister_suppressions().size();
    depot::supprimer_operation(ancienne);
    EXPECT_EQ(depot::lister_suppressions().size(), marques);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
}

// Calls the internal function directly, with the values and the previous source as arguments, to
// cover every combination without going through a creation each time.
TEST_F(Ecritures, TableDesAppelsAuStock)
{
    const qint64 c = ajouter_client("Alpha");
    const qint64 id = ajouter_operation(c);
    // For each case: the new values, the source before the change, whether a call is expected and
    // what it must contain. An empty source with quantity 0 is how the stock is told to drop a
    // movement.
    const struct {
        const char* nom;
        Enregistrement valeurs;
        QString source_precedente;
        bool appel;
        QString source;
        double quantite;
        QString type;
    } cas[] = {
        {"livraison", {{"type_operation", "Livraison"}, {"source", "A"}, {"article", "Toile"}, {"metrage", 12.5}},
         "", true, "A", 12.5, "Livraison"},
        {"métrage négatif", {{"type_operation", "Livraison"}, {"source", "A"}, {"article", "Toile"}, {"metrage", -12.5}},
         "", true, "A", 12.5, "Livraison"},
        {"sans métrage", {{"type_operation", "Livraison"}, {"source", "A"}, {"article", "Toile"}}, "", true, "A", 0.0,
         "Livraison"},
        {"métrage en texte", {{"type_operation", "Livraison"}, {"source", "A"}, {"article", "Toile"}, {"metrage", " 7,25 "}},
         "", true, "A", 7.25, "Livraison"},
        {"retour", {{"type_operation", "Avoir marchandise"}, {"source", "A"}, {"article", "Toile"}, {"metrage", 3.0}},
         "B", true, "A", 3.0, "Avoir marchandise"},
        {"sans article", {{"type_operation", "Livraison"}, {"source", "A"}, {"metrage", 3.0}}, "", true, "", 0.0,
         "Livraison"},
        {"paiement", {{"type_operation", "Paiement"}, {"source", "A"}, {"article", "Toile"}, {"metrage", 3.0}}, "A",
         true, "", 0.0, "Paiement"},
        {"avoir financier", {{"type_operation", "Avoir financier"}, {"source", "A"}, {"article", "Toile"}}, "", true, "",
         0.0, "Avoir financier"},
        {"BL annulé", {{"type_operation", "BL annulé"}, {"source", "A"}, {"article", "Toile"}, {"metrage", 3.0}}, "A",
         true, "", 0.0, "BL annulé"},
        {"sans type", {{"source", "A"}, {"article", "Toile"}, {"metrage", 3.0}}, "", true, "", 0.0, "Livraison"},
        {"source retirée", {{"type_operation", "Livraison"}, {"source", ""}, {"article", "Toile"}, {"metrage", 3.0}}, "A",
         true, "", 0.0, "Livraison"},
        {"jamais de source", {{"type_operation", "Livraison"}, {"article", "Toile"}, {"metrage", 3.0}}, "", false, "",
         0.0, ""},
    };
    // The table fixes these rules. A call is made when there is a source before or after, whatever
    // the type. The quantity loses its sign, so −12.5 gives 12.5, and the text " 7,25 " is read as
    // 7.25. Without an article, or with a type other than Livraison or Avoir marchandise, source
    // and quantity are emptied. A missing type is announced as Livraison but emptied all the same.
    for (const auto& k : cas) {
        stock.appels.clear();
        interne::_repercuter_sur_stock(id, c, k.valeurs, k.source_precedente, false);
        if (!k.appel) {
            EXPECT_TRUE(stock.appels.isEmpty()) << k.nom;
            continue;
        }
        // One call even when the depot changes from B to A: only the new source is passed on.
        ASSERT_EQ(stock.appels.size(), 1) << k.nom;
        EXPECT_EQ(stock.appels[0].source, k.source) << k.nom;
        EXPECT_EQ(stock.appels[0].quantite, k.quantite) << k.nom;
        EXPECT_EQ(stock.appels[0].type_operation, k.type) << k.nom;
        EXPECT_EQ(stock.appels[0].client_nom, "Alpha") << k.nom;
    }
    // An error met on the way would have been journaled, so an empty journal confirms that all the
    // cases ran without one.
    EXPECT_TRUE(journal().isEmpty());
}

// The stock is updated after the commit, so its failure can no longer undo the operation; it is
// caught and becomes a journal line.
TEST_F(Ecritures, EchecDuStockJournaliseSansDefaireLOperation)
{
    const qint64 c = ajouter_client("Alpha");
    // From here on the fake stock fails with this message, until the reset below.
    stock.erreur = "Dépôt verrouillé";
    qint64 id = 0;
    ASSERT_NO_THROW(id = depot::creer_operation(c, livraison()));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE id = ?", {id}), 1);
    EXPECT_FALSE(conn().en_transaction());  // la ligne d'erreur est validée
    auto lignes = journal();
    // The creation line comes first and the error line second, with the operation and the client
    // attached so that the user can find the row concerned.
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[1].valeur("action").toString(), "Erreur liaison stock");
    EXPECT_EQ(lignes[1].valeur("detail").toString(), "Dépôt verrouillé");
    EXPECT_EQ(lignes[1].valeur("entite_id").toLongLong(), id);
    EXPECT_EQ(lignes[1].valeur("client_nom").toString(), "Alpha");

    // Same rule for a deletion: the row is gone even though the stock could not withdraw its
    // movement.
    ASSERT_NO_THROW(depot::supprimer_operation(id));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 0);
    lignes = journal();
    EXPECT_EQ(lignes.last().valeur("action").toString(), "Erreur liaison stock");
    EXPECT_EQ(lignes.last().valeur("detail").toString(), "Dépôt verrouillé");

    // Un métrage illisible est lu dans la partie gardée : journalisé, jamais levé.
    stock.erreur.reset();
    stock.appels.clear();
    ASSERT_NO_THROW(id = depot::creer_operation(c, livraison({{"metrage", "douze"}})));
    // Reading "douze" fails before the stock is reached, hence no call, yet the operation is
    // created.
    EXPECT_TRUE(stock.appels.isEmpty());
    EXPECT_EQ(journal().last().valeur("action").toString(), "Erreur liaison stock");
    EXPECT_TRUE(journal().last().valeur("detail").toString().contains("douze"));
}

// With no stock connected, both functions answer false instead of throwing.
TEST(LiaisonStock, SansStockRienNEstFait)
{
    EXPECT_FALSE(app::liaison_stock::synchroniser_livraison(1, "Toile", "Dépôt A", 2.0));
    EXPECT_FALSE(app::liaison_stock::retirer_livraison(1));
}

// The prefix is removed only at the very start of the text and with its exact capital. A single
// blank after the bracket goes with it: two blanks leave one. Trailing blanks are kept, and a null
// note gives an empty text.
TEST(NotesSansAnnulation, SeulLePrefixeDeTeteEstRetire)
{
    const struct {
        QVariant notes;
        QString attendu;
    } cas[] = {
        {QVariant(), ""},
        {"[Annulé le 05/03/2026 : client absent] reste  ", "reste  "},
        {"[Annulé le 05/03/2026]  deux blancs", " deux blancs"},
        {"[Annulé le 05/03/2026]", ""},
        {"note [Annulé le 05/03/2026] ", "note [Annulé le 05/03/2026] "},
        {"[annulé le 05/03/2026] x", "[annulé le 05/03/2026] x"},
    };
    for (const auto& k : cas)
        EXPECT_EQ(interne::_notes_sans_annulation(k.notes), k.attendu) << k.notes.toString().toStdString();
}

}  // namespace

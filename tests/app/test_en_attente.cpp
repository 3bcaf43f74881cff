// Pièces en attente et sans suite, BL annulés, et les chiffres de l'accueil.
#include "app/en_attente.h"

#include "app/pieces.h"
#include "operations_test.h"

#include <gtest/gtest.h>

namespace ea = app::en_attente;
namespace pieces = app::pieces;
using commun::Enregistrement;

namespace {

// A fixed reference day is passed to the calls below, so the expected ages do not depend on the
// clock: 2026-03-01 is 10 days before it and 2025-12-20 is 81 days before (11 + 31 + 28 + 11).
const QDate JOUR(2026, 3, 11);

// Each test starts with one client, Alpha. Pieces go in as raw rows so that a test can store
// states at will, even ones the reader rejects, then compare what the lists and the summary say
// about the same rows.
class EnAttente : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        client = ajouter_client("Alpha");
    }

    // Pièce posée en SQL direct : une ligne de 10 à 100 DH, dont `livre` livré.
    qint64 piece(const QString& genre, const QString& numero, const QString& date, const QString& statut,
                 double livre = 0, const Enregistrement& champs = {})
    {
        // The fragment starts with a comma because it is spliced in right after the unit price,
        // inside the same JSON object. With `livre` at 5, the line has 10 ordered and 5 delivered,
        // so 5 remain.
        const QString livraisons =
            livre > 0 ? QString(R"(, "livraisons": [{"bl": "1", "quantite": %1, "date": ""}])").arg(livre) : "";
        // `champs` goes in last and lets a test add a column such as `supprime_le` or replace one
        // set here, as with an empty `lignes` array.
        return inserer("pieces",
                       {{"genre", genre}, {"numero", numero}, {"client_id", client}, {"date_piece", date},
                        {"statut", statut},
                        {"lignes", QString(R"([{"article": "A", "quantite": 10, "prix_unitaire": 100%1}])").arg(livraisons)},
                        {"cree_le", "2026-01-01 10:00:00"}, {"modifie_le", "2026-01-01 10:00:00"}},
                       champs);
    }
    // Cancelled delivery notes are rows of the operations, not pieces, so they need their own
    // helper.
    void bl_annule(const QString& numero, const QString& date)
    {
        ajouter_operation(client, {{"type_operation", "BL annulé"}, {"numero_bl", numero}, {"date_operation", date},
                                   {"montant_livraison", 10.0}});
    }
    // Keeps the order of the rows, so comparing the result checks the sort as well as the content.
    static QStringList numeros(const QList<Enregistrement>& lignes)
    {
        QStringList n;
        for (const Enregistrement& l : lignes)
            n << l["numero"].toString();
        return n;
    }

    qint64 client = 0;
};

TEST_F(EnAttente, DocumentsEnAttente)
{
    piece("commande", "BC-2025-0009", "2025-12-20", "En cours");
    piece("devis", "D-2026-0001", "2026-03-01", "En attente");
    piece("commande", "BC-2026-0004", "2026-03-01", "Partiellement livrée", 5, {{"numero_bl", "2600001"}});
    // Left out because of its status: 5 of the 10 units are still undelivered, so the remainder
    // alone would have kept it.
    piece("devis", "D-2026-0002", "2026-01-05", "Transformé en BL", 5);
    piece("commande", "BC-2026-0005", "2026-01-05", "En cours", 0, {{"supprime_le", "2026-02-01 10:00:00"}});
    // An empty line array leaves nothing to deliver, and the piece is left out despite its waiting
    // status.
    piece("devis", "D-2026-0003", "2026-01-05", "En attente", 0, {{"lignes", "[]"}});
    piece("devis", "D-2026-0009", "", "En attente");

    const QList<Enregistrement> lignes = ea::documents_en_attente(std::nullopt, JOUR);
    // Oldest first, with the undated piece ahead of the dated ones. The two pieces of 2026-03-01
    // come out order before quote, although the quote was inserted first.
    EXPECT_EQ(numeros(lignes), (QStringList{"D-2026-0009", "BC-2025-0009", "BC-2026-0004", "D-2026-0001"}));
    const Enregistrement& partielle = lignes[2];
    // The list comparison is sensitive to order, so adding, renaming or moving a column breaks
    // this check.
    EXPECT_EQ(partielle.cles(), (QStringList{"piece_id", "client_id", "client", "genre", "type", "numero", "date",
                                             "date_limite", "statut", "montant", "reste", "depuis", "bl_lies"}));
    EXPECT_EQ(partielle["client"].toString(), "Alpha");
    EXPECT_EQ(partielle["type"].toString(), "Bon de commande");
    // The amount is that of the whole piece, 10 × 100, and is not reduced by the 5 units
    // delivered; only `reste` takes them into account.
    EXPECT_DOUBLE_EQ(partielle["montant"].toDouble(), 1000);
    EXPECT_DOUBLE_EQ(partielle["reste"].toDouble(), 5);
    EXPECT_EQ(partielle["depuis"].toLongLong(), 10);
    EXPECT_EQ(partielle["bl_lies"].toString(), "2600001");
    // No date gives a null age, not 0, which would mean a piece of the same day.
    EXPECT_TRUE(lignes[0]["depuis"].isNull());
    EXPECT_EQ(lignes[1]["depuis"].toLongLong(), 81);
    EXPECT_TRUE(ea::documents_en_attente(ajouter_client("Beta"), JOUR).isEmpty());

    const Enregistrement r = ea::resume(JOUR);
    EXPECT_EQ(r["nb_attente"].toLongLong(), 4);
    // Four pieces at 1000 each: the partly delivered one counts in full here too.
    EXPECT_DOUBLE_EQ(r["montant_attente"].toDouble(), 4000);
    // The undated piece sorts first but has no age, so the oldest comes from the order of
    // 2025-12-20.
    EXPECT_EQ(r["plus_ancien_jours"].toLongLong(), 81);
}

TEST_F(EnAttente, SansSuiteEtBlAnnules)
{
    // Three units were delivered before the refusal. The remainder is still expected to be 0
    // below, not 7, since nothing more is due on a refused piece.
    piece("devis", "D-2025-0001", "2025-12-20", "Refusé", 3);
    piece("devis", "D-2026-0001", "2026-01-02", "Refusé");
    piece("devis", "D-2026-0002", "2026-02-02", "Refusé");
    // Cancelled but also deleted: the deletion wins and the order appears in neither list.
    piece("commande", "BC-2026-0001", "2026-02-02", "Annulée", 0, {{"supprime_le", "2026-02-03 10:00:00"}});
    piece("commande", "BC-2026-0002", "2026-02-02", "En cours");
    bl_annule("2600001", "2026-01-01");
    bl_annule("2600002", "2026-02-01");
    bl_annule("2600003", "2026-03-01");
    bl_annule("2500009", "");

    const auto tous = ea::documents_sans_suite(std::nullopt, "", JOUR);
    // Most recent first, the reverse of the waiting list.
    EXPECT_EQ(numeros(tous), (QStringList{"D-2026-0002", "D-2026-0001", "D-2025-0001"}));
    EXPECT_DOUBLE_EQ(tous[2]["reste"].toDouble(), 0);
    EXPECT_EQ(numeros(ea::documents_sans_suite(std::nullopt, "2026-01-01", JOUR)),
              (QStringList{"D-2026-0002", "D-2026-0001"}));

    QStringList bl;
    for (const Enregistrement& b : ea::bl_annules(std::nullopt, ""))
        bl << b["numero_bl"].toString();
    EXPECT_EQ(bl, (QStringList{"2600003", "2600002", "2600001", "2500009"}));
    // The start date is included: the note dated 2026-01-01 itself is one of the three.
    EXPECT_EQ(ea::bl_annules(client, "2026-01-01").size(), 3);

    const Enregistrement r = ea::resume(JOUR);
    EXPECT_EQ(r.cles(), (QStringList{"nb_attente", "montant_attente", "plus_ancien_jours", "nb_sans_suite",
                                     "nb_documents_sans_suite", "nb_bl_annules"}));
    // 2 documents + 3 cancelled notes. The quote of 2025-12-20 is not counted while the note of
    // 2026-01-01 is, so the summary starts its count between those two dates, unlike the unbounded
    // lists above.
    EXPECT_EQ(r["nb_sans_suite"].toLongLong(), 5);
    EXPECT_EQ(r["nb_documents_sans_suite"].toLongLong(), 2);
    EXPECT_EQ(r["nb_bl_annules"].toLongLong(), 3);
    EXPECT_EQ(r["nb_attente"].toLongLong(), 1);
}

TEST_F(EnAttente, ResumeSansRienEtDocumentFutur)
{
    Enregistrement r = ea::resume(JOUR);
    EXPECT_EQ(r["nb_attente"].toLongLong(), 0);
    EXPECT_DOUBLE_EQ(r["montant_attente"].toDouble(), 0);
    EXPECT_TRUE(r["plus_ancien_jours"].isNull());

    // Dated four days after the reference day: the age goes negative and is not brought back to 0.
    piece("devis", "D-2026-0009", "2026-03-15", "En attente");
    r = ea::resume(JOUR);
    EXPECT_EQ(r["plus_ancien_jours"].toLongLong(), -4);

    // A genre the list does not accept makes the whole read fail instead of being skipped. This
    // step comes last because the row would disturb later reads in the same test.
    piece("facture", "F-1", "2026-03-01", "En attente");
    EXPECT_THROW(ea::documents_en_attente(std::nullopt, JOUR), commun::ErreurValeur);
}

TEST_F(EnAttente, JoursDepuis)
{
    // The time of day does not count: 10:15 on 1 March is still 10 whole days before 11 March.
    EXPECT_EQ(ea::interne::_jours_depuis("2026-03-01 10:15:00", JOUR), 10);
    EXPECT_EQ(ea::interne::_jours_depuis("2026-03-11", JOUR), 0);
    EXPECT_FALSE(ea::interne::_jours_depuis("", JOUR));
    EXPECT_FALSE(ea::interne::_jours_depuis("01/03/2026", JOUR));
    // The format is right but the day does not exist; it must not slide to 2 March.
    EXPECT_FALSE(ea::interne::_jours_depuis("2026-02-30", JOUR));
}

}  // namespace

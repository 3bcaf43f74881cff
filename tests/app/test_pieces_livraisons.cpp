// Livraisons des devis et bons de commande : lignes pré-remplies, ce qu'un BL
// a livré, et ce qui revient aux pièces quand le BL disparaît.
#include "app/pieces.h"

#include "app/depot_operations.h"
#include "app/depot_interne.h"
#include "operations_test.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace pieces = app::pieces;
namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Fixture with one client and a clock that tests move by hand, so that modification times can be
// compared with exact text.
class LivraisonsPieces : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        depot::interne::_definir_horloge([this] { return instant; });
        client = ajouter_client("Alpha");
    }
    void TearDown() override
    {
        // The clock lambda holds `this`; it is removed before the fixture goes away so that no
        // later call reads a destroyed `instant`.
        depot::interne::_definir_horloge({});
        BaseOperations::TearDown();
    }

    // Pièce de trois lignes (10 de A, 4 de B, 6 de C), datée.
    qint64 piece(const QString& genre, const QString& numero, const QString& date = "2026-01-10")
    {
        // The three lines add up to 20 units, the figure from which the remainders expected below
        // are worked out.
        return pieces::creer(genre, client,
                             {.numero = numero,
                              .date_piece = date,
                              .lignes = QList<Enregistrement>{
                                  {{"article", "A"}, {"activite", "Tissage"}, {"quantite", 10}, {"prix_unitaire", 2}},
                                  {{"article", "B"}, {"quantite", 4}, {"prix_unitaire", 5}},
                                  {{"article", "C"}, {"quantite", 6}, {"prix_unitaire", 1.5}}}});
    }

    // Dereferences without checking, so the id must exist. Deleted pieces are still returned,
    // which the tests use to compare them before and after.
    static Enregistrement lue(qint64 id) { return *pieces::obtenir(id); }
    static QString statut(qint64 id) { return lue(id).valeur("statut").toString(); }
    static QList<double> livre(qint64 id)
    {
        QList<double> l;
        for (const Enregistrement& ligne : pieces::lignes_de(lue(id)))
            l.append(ligne["livre"].toDouble());
        return l;
    }
    static QList<Enregistrement> journal()
    {
        return conn().enregistrements("SELECT * FROM journal WHERE entite = 'piece' ORDER BY id");
    }

    // Une ligne de livraison enregistrée par la couche de données.
    qint64 livraison(const QString& numero)
    {
        // Goes straight to the data layer: the operation exists under this delivery number, but no
        // piece is told about it. Tests must call `enregistrer_livraison` themselves to link the
        // two.
        return depot::creer_operation(client, {{"date_operation", "2026-02-01"},
                                               {"type_operation", "Livraison"},
                                               {"numero_bl", numero},
                                               {"article", "A"},
                                               {"metrage", 1.0},
                                               {"prix_unitaire", 2.0}});
    }

    QDateTime instant{QDate(2026, 3, 20), QTime(9, 0, 0)};
    qint64 client = 0;
};

TEST_F(LivraisonsPieces, AjouterNumeroBl)
{
    using pieces::interne::_ajouter_numero_bl;
    // The stored text is split at commas, trimmed and rid of empty parts before the number is
    // added, so a badly spaced list comes out tidy. A number already present is not added twice.
    EXPECT_EQ(_ajouter_numero_bl(" 2600001 ,, 2600002 ", "2600003 "), "2600001, 2600002, 2600003");
    EXPECT_EQ(_ajouter_numero_bl(" 2600001 ,, 2600002 ", " 2600001"), "2600001, 2600002");
    EXPECT_EQ(_ajouter_numero_bl("2600001", "bl-1"), "2600001, bl-1");
    EXPECT_EQ(_ajouter_numero_bl(QString(), ""), "");
    EXPECT_EQ(_ajouter_numero_bl(QString(), QString()), "");
}

TEST_F(LivraisonsPieces, PiecesALivrer)
{
    const qint64 ouverte = piece("commande", "BC-1");
    const qint64 devis = piece("devis", "D-1", "2026-01-12");
    // The most recent piece comes first: the 12th before the 10th, although it was not the first
    // one created.
    EXPECT_EQ(ids(pieces::a_livrer(client)), (QList<qint64>{devis, ouverte}));

    // From here each step removes or withholds a piece for a different reason: all delivered,
    // quote refused, order cancelled, piece deleted, other client. One of them left in the list
    // would make the last check fail.
    pieces::enregistrer_livraison(ouverte, pieces::QuantitesLivrees{{0, 10}, {1, 4}, {2, 6}}, "1");
    pieces::changer_statut(devis, "Refusé");
    const qint64 annulee = piece("commande", "BC-2");
    pieces::changer_statut(annulee, "Annulée");
    pieces::supprimer(piece("commande", "BC-3"));
    pieces::creer("devis", ajouter_client("Beta"), {.lignes = QList<Enregistrement>{{{"article", "X"}, {"quantite", 1}}}});
    EXPECT_TRUE(pieces::a_livrer(client).isEmpty());
}

TEST_F(LivraisonsPieces, LignesPourLivraison)
{
    const qint64 id = piece("commande", "BC-1");
    const qint64 autre = piece("devis", "D-1");
    const QList<pieces::LigneBonPreremplie> l = pieces::lignes_pour_livraison(
        {{lue(id), {{"1", "2,5"}, {0, 0}, {2, -1}, {9, 3}, {-1, 1}, {"x", 1}, {0.5, 1}, {0, 50}}},
         {lue(autre), {{2.0, 1}}}});
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].article, "B");
    EXPECT_EQ(l[0].activite, "");
    EXPECT_EQ(l[0].metrage, 2.5);
    EXPECT_EQ(l[0].prix, 5.0);
    EXPECT_EQ(l[0].type_remise, "");
    EXPECT_EQ(l[0].remise, 0.0);
    // Each prefilled line remembers its piece and its index there, so that the delivery can later
    // be recorded on the right line.
    EXPECT_EQ(l[0].origine, (pieces::Origine{id, 1}));
    EXPECT_EQ(l[0].origine_article, "B");
    EXPECT_FALSE(l[0].source);
    EXPECT_FALSE(l[0].operation_id);
    // Pas de plafond au reste de la ligne.
    EXPECT_EQ(l[1].article, "A");
    EXPECT_EQ(l[1].activite, "Tissage");
    EXPECT_EQ(l[1].metrage, 50.0);
    EXPECT_EQ(l[2].origine, (pieces::Origine{autre, 2}));
}

TEST_F(LivraisonsPieces, EnregistrerLivraisonSuitLeStatut)
{
    const qint64 id = piece("commande", "BC-2026-0001");
    auto r = pieces::enregistrer_livraison(id, pieces::QuantitesParLigne{{0, 5}, {1, "2"}, {2, "3"}}, "2600001",
                                           "2026-02-01");
    EXPECT_EQ(r.statut, "Partiellement livrée");
    // 5 + 2 + 3 = 10 delivered out of 20. Quantities given as text count like numbers.
    EXPECT_DOUBLE_EQ(r.reste, 10);
    EXPECT_EQ(statut(id), "Partiellement livrée");
    const Enregistrement l0 = pieces::lignes_de(lue(id)).at(0);
    EXPECT_EQ(pieces::livraisons_de(l0),
              (QList<Enregistrement>{{{"bl", "2600001"}, {"quantite", 5.0}, {"date", "2026-02-01"}}}));

    // No date is passed, so the delivery takes today's date from the system. The modification time
    // follows the fixture's clock instead, hence the two different sources in the checks below.
    r = pieces::enregistrer_livraison(id, pieces::QuantitesParLigne{{0, 5}, {1, 2}, {2, 3}}, "2600002");
    EXPECT_EQ(r.statut, "Livrée");
    EXPECT_DOUBLE_EQ(r.reste, 0);
    EXPECT_EQ(lue(id).valeur("numero_bl").toString(), "2600001, 2600002");
    EXPECT_EQ(lue(id).valeur("modifie_le").toString(), "2026-03-20 09:00:00");
    EXPECT_EQ(pieces::livraisons_de(pieces::lignes_de(lue(id)).at(0)).last()["date"].toString(),
              QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(journal().last()["detail"].toString(), "Bon de commande n° BC-2026-0001 : BL n° 2600002 — Livrée");
}

TEST_F(LivraisonsPieces, EnregistrerLivraisonCasLimites)
{
    const qint64 id = piece("commande", "BC-2026-0001");
    // Rien de livré, mais le numéro lié, le statut écrit et le journal tenu.
    auto r = pieces::enregistrer_livraison(id, pieces::QuantitesParLigne{{0, 0}, {3, 1}, {-1, 1}}, "2600003");
    EXPECT_EQ(r.statut, "En cours");
    EXPECT_DOUBLE_EQ(r.reste, 20);
    EXPECT_EQ(livre(id), (QList<double>{0, 0, 0}));
    EXPECT_EQ(lue(id).valeur("numero_bl").toString(), "2600003");
    EXPECT_EQ(journal().last()["detail"].toString(), "Bon de commande n° BC-2026-0001 : BL n° 2600003 — En cours");

    // Un même BL deux fois sur une ligne : deux livraisons, le numéro une fois.
    pieces::enregistrer_livraison(id, pieces::QuantitesParLigne{{"0", "2,5"}}, "2600004");
    pieces::enregistrer_livraison(id, pieces::QuantitesParLigne{{0, 1}}, "2600004");
    // 2.5 + 1 = 3.5: a second delivery under the same number is added and does not replace the
    // first.
    EXPECT_EQ(livre(id), (QList<double>{3.5, 0, 0}));
    EXPECT_EQ(pieces::livraisons_de(pieces::lignes_de(lue(id)).at(0)).size(), 2);
    EXPECT_EQ(lue(id).valeur("numero_bl").toString(), "2600003, 2600004");
    // Forgetting a number removes all its deliveries from the line at once, here both of them, and
    // takes it out of the linked list. The result names the pieces that were changed.
    EXPECT_EQ(pieces::oublier_bl(client, " 2600004 "), QStringList{"BC-2026-0001"});
    EXPECT_EQ(livre(id), (QList<double>{0, 0, 0}));
    EXPECT_FALSE(pieces::lignes_de(lue(id)).at(0).contient("livraisons"));
    EXPECT_EQ(lue(id).valeur("numero_bl").toString(), "2600003");

    const qint64 avant = journal().size();
    try {
        pieces::enregistrer_livraison(999, pieces::QuantitesParLigne{{0, 1}}, "1");
        FAIL();
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Document introuvable.");
    }
    // The unknown piece is refused before anything is written to the log.
    EXPECT_EQ(journal().size(), avant);
}

TEST_F(LivraisonsPieces, SuppressionDeLaDerniereLigneRouvreLesPieces)
{
    const qint64 ancienne = piece("commande", "BC-1", "2026-01-05");
    const qint64 recente = piece("commande", "BC-2", "2026-01-20");
    const qint64 supprimee = piece("commande", "BC-3");
    const qint64 casse = piece("devis", "D-1");
    const qint64 op1 = livraison("BL7");
    // Same number in other letter case. For operations the case does not count: once `op1` is
    // gone, this line is enough for "BL7" to be considered still in use.
    const qint64 op2 = livraison("bl7");
    for (const qint64 id : {ancienne, recente, supprimee})
        pieces::enregistrer_livraison(id, pieces::QuantitesParLigne{{0, 10}, {1, 4}, {2, 6}}, "BL7");
    pieces::enregistrer_livraison(recente, pieces::QuantitesParLigne{{0, 1}}, "BL8");
    pieces::enregistrer_livraison(casse, pieces::QuantitesParLigne{{0, 1}}, "bl7");
    pieces::supprimer(supprimee);
    const Enregistrement supprimee_avant = lue(supprimee);
    EXPECT_EQ(ids(pieces::documents_du_bl(client, " BL7 ")), (QList<qint64>{recente, ancienne}));
    EXPECT_TRUE(pieces::documents_du_bl(client, "  ").isEmpty());

    // Ni un avoir, ni un BL qui garde une ligne, ni un numéro blanc ne touchent rien.
    const Enregistrement ancienne_avant = lue(ancienne);
    // A credit note is ruled out by its type, so its deletion never gives goods back to the
    // pieces.
    EXPECT_TRUE(pieces::apres_suppression_operation(client, "BL7", "Avoir marchandise").isEmpty());
    depot::supprimer_operation(op1);
    EXPECT_TRUE(pieces::apres_suppression_operation(client, "BL7").isEmpty());
    EXPECT_TRUE(pieces::apres_suppression_operation(client, "  ").isEmpty());
    EXPECT_EQ(lue(ancienne), ancienne_avant);

    depot::supprimer_operation(op2);
    // One hour later, so that a modification time of 10:00 proves the pieces were rewritten by the
    // call below and not earlier.
    instant = instant.addSecs(3600);
    // Pieces are handled from the most recent date to the oldest. BC-1 is therefore the last one,
    // and the last log line concerns it.
    EXPECT_EQ(pieces::apres_suppression_operation(client, "BL7"), (QStringList{"BC-2", "BC-1"}));
    EXPECT_EQ(statut(ancienne), "En cours");
    EXPECT_EQ(livre(ancienne), (QList<double>{0, 0, 0}));
    EXPECT_EQ(lue(ancienne).valeur("numero_bl").toString(), "");
    EXPECT_EQ(lue(ancienne).valeur("modifie_le").toString(), "2026-03-20 10:00:00");
    EXPECT_EQ(statut(recente), "Partiellement livrée");
    EXPECT_EQ(livre(recente), (QList<double>{1, 0, 0}));
    EXPECT_EQ(lue(recente).valeur("numero_bl").toString(), "BL8");
    EXPECT_EQ(journal().last()["detail"].toString(), "Bon de commande n° BC-1 : BL n° BL7 supprimé — En cours");
    // La casse compte pour les livraisons ; une pièce supprimée n'est pas visitée.
    EXPECT_EQ(livre(casse), (QList<double>{1, 0, 0}));
    EXPECT_EQ(lue(supprimee), supprimee_avant);
}

TEST_F(LivraisonsPieces, AnnulationDuBlFermeOuRouvre)
{
    for (const bool fermer : {true, false}) {
        SCOPED_TRACE(fermer);
        // Both rounds use the same piece numbers, so the first round's pieces are cleared before
        // the second.
        tests::ecrire(conn(), "DELETE FROM pieces");
        const qint64 devis = piece("devis", "D-1", "2026-01-05");
        const qint64 commande = piece("commande", "BC-1", "2026-01-06");
        // The quote is delivered in full by BL9 alone, while the order also receives 3 units from
        // BL10, which the cancellation must leave in place.
        pieces::enregistrer_livraison(devis, pieces::QuantitesParLigne{{0, 10}, {1, 4}, {2, 6}}, "BL9");
        pieces::enregistrer_livraison(commande, pieces::QuantitesParLigne{{0, 2}}, "BL9");
        pieces::enregistrer_livraison(commande, pieces::QuantitesParLigne{{0, 3}}, "BL10");
        EXPECT_EQ(ids(pieces::documents_du_bl(client, "BL9")), (QList<qint64>{commande, devis}));
        EXPECT_EQ(pieces::apres_annulation_bl(client, "BL9", fermer), (QStringList{"BC-1", "D-1"}));
        EXPECT_EQ(statut(devis), fermer ? "Refusé" : "Accepté");
        // Closing wins over the remaining deliveries: the order becomes "Annulée" although 3 units
        // from BL10 stay recorded. Without closing, the status is worked out again from those 3
        // units.
        EXPECT_EQ(statut(commande), fermer ? "Annulée" : "Partiellement livrée");
        EXPECT_EQ(lue(commande).valeur("numero_bl").toString(), "BL10");
        EXPECT_EQ(livre(commande), (QList<double>{3, 0, 0}));
    }
}

TEST_F(LivraisonsPieces, PanneSurLaSecondePieceGardeLaPremiere)
{
    // The later date makes this piece the first one handled, so its change is already done when
    // the other one fails.
    const qint64 premiere = piece("commande", "BC-1", "2026-01-20");
    const qint64 seconde = piece("commande", "BC-2", "2026-01-05");
    for (const qint64 id : {premiere, seconde})
        pieces::enregistrer_livraison(id, pieces::QuantitesParLigne{{0, 1}}, "BL5");
    const Enregistrement seconde_avant = lue(seconde);
    // The temporary trigger blocks updates of the second piece alone, which causes a database
    // failure in the middle of the run.
    conn().executer_script(QString("CREATE TEMP TRIGGER panne BEFORE UPDATE ON pieces WHEN OLD.id = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'panne'); END;")
                               .arg(seconde));
    const qint64 lignes_journal = journal().size();
    EXPECT_ANY_THROW(pieces::oublier_bl(client, "BL5"));
    EXPECT_EQ(livre(premiere), (QList<double>{0, 0, 0}));
    EXPECT_EQ(lue(seconde), seconde_avant);
    // Each piece is saved on its own with its log line: the first keeps its change and adds one
    // line, while the failed one leaves neither a change nor a line. The whole run is not undone.
    EXPECT_EQ(journal().size(), lignes_journal + 1);
}

}  // namespace

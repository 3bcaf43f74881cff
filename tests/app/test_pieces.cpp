// Lignes des devis et bons de commande : mise en forme, lecture du JSON
// stocké, restes à livrer et statuts qui suivent les livraisons.
#include "app/pieces.h"

#include <gtest/gtest.h>

namespace pieces = app::pieces;
using commun::Enregistrement;

namespace {

// Wraps a record in a QVariant so that it can stand in a QVariantList next to plain text or
// numbers, as deliveries do.
QVariant enr(const Enregistrement& e) { return QVariant::fromValue(e); }

// `lignes` is a QVariant rather than a string so that a null column can be tested as well as JSON
// text.
Enregistrement piece_json(const QVariant& lignes, const QString& statut = "En cours", const QString& supprime_le = "")
{
    return {{"genre", "commande"}, {"statut", statut}, {"lignes", lignes}, {"supprime_le", supprime_le}};
}

TEST(LignesPiece, MiseEnFormeDesLignesSaisies)
{
    struct Cas {
        Enregistrement saisie;
        QString article;
        double quantite, prix, montant;
    };
    // Amounts are rounded to two decimals from the real binary value. 0.5 × 0.25 is exactly 0.125,
    // a tie that goes to the even digit, 0.12; 2.675 is stored slightly below its written value
    // and gives 2.67. Adding half a cent and truncating would break the first of these.
    const QList<Cas> cas = {
        {{{"article", " Tube "}, {"quantite", "2,5"}, {"prix_unitaire", 10}}, "Tube", 2.5, 10, 25},
        {{{"article", "Seul"}}, "Seul", 0, 0, 0},
        {{{"prix_unitaire", 7}}, "", 0, 7, 0},
        {{{"article", "A"}, {"quantite", 3}, {"prix_unitaire", 19.99}}, "A", 3, 19.99, 59.97},
        {{{"article", "A"}, {"quantite", 0.5}, {"prix_unitaire", 0.25}}, "A", 0.5, 0.25, 0.12},
        {{{"article", "A"}, {"quantite", 1}, {"prix_unitaire", 2.675}}, "A", 1, 2.675, 2.67},
    };
    for (const Cas& c : cas) {
        const QList<Enregistrement> l = pieces::normaliser_lignes(QList<Enregistrement>{c.saisie});
        ASSERT_EQ(l.size(), 1) << c.article.toStdString();
        // Both the set of keys and their order are fixed, since the JSON is written in that order.
        // A line without deliveries has no "livraisons" key at all.
        EXPECT_EQ(l[0].cles(), (QStringList{"article", "activite", "quantite", "prix_unitaire", "montant", "livre"}));
        EXPECT_EQ(l[0]["article"].toString(), c.article);
        EXPECT_EQ(l[0]["activite"].toString(), "");
        EXPECT_DOUBLE_EQ(l[0]["quantite"].toDouble(), c.quantite);
        EXPECT_DOUBLE_EQ(l[0]["prix_unitaire"].toDouble(), c.prix);
        EXPECT_DOUBLE_EQ(l[0]["montant"].toDouble(), c.montant) << c.article.toStdString();
        EXPECT_DOUBLE_EQ(l[0]["livre"].toDouble(), 0);
    }
    // Ligne blanche : ni article, ni quantité, ni prix.
    EXPECT_TRUE(pieces::normaliser_lignes(
                    QList<Enregistrement>{{{"article", "  "}, {"quantite", ""}, {"prix_unitaire", "0"}, {"x", 1}}})
                    .isEmpty());
}

TEST(LignesPiece, LivraisonsPropresEtLivre)
{
    // Two of the four entries survive: the zero quantity and the bare text are dropped, whereas -1
    // is kept because a negative delivery takes back goods.
    const QVariantList livraisons = {enr({{"bl", " 2600012 "}, {"quantite", "4"}}),
                                     enr({{"bl", "2600013"}, {"quantite", 0}, {"date", "2025-01-02"}}),
                                     "texte seul",
                                     enr({{"bl", 2600014}, {"quantite", "-1"}, {"date", QVariant()}, {"autre", 1}})};
    const QList<Enregistrement> l = pieces::normaliser_lignes(QList<Enregistrement>{
        {{"article", "Tube"}, {"quantite", 5}, {"livraisons", livraisons}, {"livre", 99}, {"montant", 1234}}});
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].cles(),
              (QStringList{"article", "activite", "quantite", "prix_unitaire", "montant", "livraisons", "livre"}));
    const QList<Enregistrement> propres = pieces::livraisons_de(l[0]);
    ASSERT_EQ(propres.size(), 2);
    // Kept deliveries are brought to one form: number trimmed and turned into text, quantity as a
    // double, date as an empty string when missing or null, other keys removed.
    EXPECT_EQ(propres[0], (Enregistrement{{"bl", "2600012"}, {"quantite", 4.0}, {"date", ""}}));
    EXPECT_EQ(propres[1], (Enregistrement{{"bl", "2600014"}, {"quantite", -1.0}, {"date", ""}}));
    // 4 - 1 = 3: the delivered quantity comes from the deliveries and the typed 99 is ignored. The
    // amount is likewise recomputed as 5 × 0, not taken from the typed 1234.
    EXPECT_DOUBLE_EQ(l[0]["livre"].toDouble(), 3);
    EXPECT_DOUBLE_EQ(l[0]["montant"].toDouble(), 0);

    // Un livré stocké sans livraison se relit 0.
    const auto relu = pieces::lignes_de(piece_json(R"([{"article": "T", "quantite": 2, "livre": 99}])"));
    ASSERT_EQ(relu.size(), 1);
    EXPECT_DOUBLE_EQ(relu[0]["livre"].toDouble(), 0);
}

// Three outcomes are told apart. Unreadable text, empty values and bare numbers or booleans give
// no lines. A list, object or string whose elements are not records raises `ErreurLignes`.
// Deliveries given as a number or boolean empty the whole piece, even when another line is valid,
// while deliveries given as text or an object are dropped from their line alone.
TEST(LignesPiece, LectureDesFormesJson)
{
    // Formes lues comme « aucune ligne ».
    for (const QVariant& texte : QVariantList{"", QVariant(), "x{", "0", "false", "{}", "[]", "null", "\"\"", "7",
                                              "true", R"([{"article": "A", "quantite": 1, "livraisons": 7}])",
                                              R"([{"article": "A"}, {"article": "B", "livraisons": true}])"})
        EXPECT_TRUE(pieces::lignes_de(piece_json(texte)).isEmpty()) << texte.toString().toStdString();

    // Forme mal faite : l'erreur remonte.
    for (const QString& texte : QStringList{"[1]", "[\"a\"]", "{\"a\": 1}", "\"abc\"", "[null]"})
        EXPECT_THROW(pieces::lignes_de(piece_json(texte)), pieces::ErreurLignes) << texte.toStdString();

    // Des livraisons qui sont un texte ou un objet sont ignorées, la ligne reste.
    for (const QString& livraisons : QStringList{"\"abc\"", "{\"bl\": \"1\", \"quantite\": 2}", "[3, \"x\"]"}) {
        const auto l = pieces::lignes_de(
            piece_json(QString(R"([{"article": "A", "quantite": 1, "livraisons": %1}])").arg(livraisons)));
        ASSERT_EQ(l.size(), 1) << livraisons.toStdString();
        EXPECT_FALSE(l[0].contient("livraisons"));
    }
}

TEST(LignesPiece, JsonEcritEtRelu)
{
    // The values are chosen to strain the writing: quotes, accents, a line break inside a number,
    // a very small quantity and a large price.
    const QList<Enregistrement> lignes = pieces::normaliser_lignes(QList<Enregistrement>{
        {{"article", "Câble \"fin\""}, {"activite", "Électricité"}, {"quantite", 5}, {"prix_unitaire", 0.1},
         {"livraisons", QVariantList{enr({{"bl", "26\n01"}, {"quantite", 1.5}, {"date", "2025-03-01"}})}}},
        {{"article", "Tube"}, {"quantite", 1e-7}, {"prix_unitaire", 12345678.9}}});
    const QString json = pieces::lignes_en_json(lignes);
    // The exact text matters: a space after colons and commas, accents left unescaped, and a whole
    // quantity written as 5 and not 5.0.
    EXPECT_TRUE(json.startsWith(R"([{"article": "Câble \"fin\"", "activite": "Électricité", "quantite": 5)"))
        << json.toStdString();
    EXPECT_TRUE(json.contains(R"("livraisons": [{"bl": "26\n01", "quantite": 1.5, "date": "2025-03-01"}], )"));
    EXPECT_TRUE(json.contains(R"(}, {"article": "Tube")"));
    // Reading back must give equal records, key order and types included, so that a piece saved
    // without changes stays the same.
    EXPECT_EQ(pieces::lignes_de({{"lignes", json}}), lignes);
}

TEST(LignesPiece, TotauxEtRestes)
{
    // A is delivered beyond its quantity, 12 for 10; B lacks 0.00006, below the fourth decimal; C
    // has a quantity that is not a number and counts as 0.
    const QList<Enregistrement> lignes = pieces::normaliser_lignes(QList<Enregistrement>{
        {{"article", "A"}, {"quantite", 10}, {"prix_unitaire", 0.333},
         {"livraisons", QVariantList{enr({{"quantite", 12}})}}},
        {{"article", "B"}, {"quantite", 10}, {"prix_unitaire", 1.25},
         {"livraisons", QVariantList{enr({{"quantite", 9.99994}})}}},
        {{"article", "C"}, {"quantite", "x"}}});
    EXPECT_DOUBLE_EQ(pieces::reste_ligne(lignes[0]), 0);
    // 10 - 9.99994 = 0.00006, which rounds to 0.0001 at four decimals.
    EXPECT_DOUBLE_EQ(pieces::reste_ligne(lignes[1]), 0.0001);
    EXPECT_DOUBLE_EQ(pieces::reste_ligne(lignes[2]), 0);
    // Remainders are floored at 0 line by line before being added, so the 2 extra units of A do
    // not hide what B still lacks.
    EXPECT_DOUBLE_EQ(pieces::reste_a_livrer(lignes), 0.0001);
    // What is delivered is not capped by the order: 12 + 9.99994 = 21.99994, rounded to 21.9999.
    EXPECT_DOUBLE_EQ(pieces::deja_livre(lignes), 21.9999);
    // 10 × 0.333 gives 3.33 and 10 × 1.25 gives 12.50, hence 15.83.
    EXPECT_DOUBLE_EQ(pieces::total(lignes), 15.83);
    EXPECT_DOUBLE_EQ(pieces::total(QList<Enregistrement>{}), 0);
    // Le montant stocké est recalculé.
    EXPECT_DOUBLE_EQ(
        pieces::total(piece_json(R"([{"article": "A", "quantite": 3, "prix_unitaire": 19.99, "montant": 1}])")), 59.97);
}

// One row of the table: the kind of piece, its current status, then the status expected when
// nothing, half or all of a line of 2 is delivered.
struct CasStatut {
    QString genre, actuel, rien, partie, tout;
};

class StatutSelonLivraisons : public ::testing::TestWithParam<CasStatut> {};

TEST_P(StatutSelonLivraisons, SuitLaTable)
{
    const CasStatut& c = GetParam();
    const auto lignes = [](double livre) {
        QVariantList livraisons;
        if (livre > 0)
            livraisons << enr({{"bl", "1"}, {"quantite", livre}});
        return pieces::normaliser_lignes(
            QList<Enregistrement>{{{"article", "A"}, {"quantite", 2}, {"livraisons", livraisons}}});
    };
    EXPECT_EQ(pieces::statut_selon_livraisons(c.genre, lignes(0), c.actuel), c.rien);
    EXPECT_EQ(pieces::statut_selon_livraisons(c.genre, lignes(1), c.actuel), c.partie);
    EXPECT_EQ(pieces::statut_selon_livraisons(c.genre, lignes(2), c.actuel), c.tout);
    // A piece without lines has nothing left to deliver, yet it must be treated as not delivered
    // rather than as complete.
    EXPECT_EQ(pieces::statut_selon_livraisons(c.genre, {}, c.actuel), c.rien);
}

// "Refusé" and "Annulée" are final for the cases listed, whatever is delivered. The delivery
// statuses can be undone: with nothing delivered, a quote goes back to "Accepté" and an order to
// "En cours". A status unknown to the table, even an empty one, is kept until a first delivery.
INSTANTIATE_TEST_SUITE_P(
    Table, StatutSelonLivraisons,
    ::testing::Values(
        CasStatut{"devis", "En attente", "En attente", "Partiellement livré", "Transformé en BL"},
        CasStatut{"devis", "Accepté", "Accepté", "Partiellement livré", "Transformé en BL"},
        CasStatut{"devis", "Partiellement livré", "Accepté", "Partiellement livré", "Transformé en BL"},
        CasStatut{"devis", "Transformé en BL", "Accepté", "Partiellement livré", "Transformé en BL"},
        CasStatut{"devis", "Refusé", "Refusé", "Refusé", "Refusé"},
        CasStatut{"devis", "Autre", "Autre", "Partiellement livré", "Transformé en BL"},
        CasStatut{"commande", "En cours", "En cours", "Partiellement livrée", "Livrée"},
        CasStatut{"commande", "Partiellement livrée", "En cours", "Partiellement livrée", "Livrée"},
        CasStatut{"commande", "Livrée", "En cours", "Partiellement livrée", "Livrée"},
        CasStatut{"commande", "Annulée", "Annulée", "Annulée", "Annulée"},
        CasStatut{"commande", "Refusé", "Refusé", "Refusé", "Refusé"},
        CasStatut{"commande", "", "", "Partiellement livrée", "Livrée"}),
    [](const ::testing::TestParamInfo<CasStatut>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, which the
        // statuses would break with their spaces and accents. The index keeps the names unique.
        return info.param.genre.toStdString() + "_" + std::to_string(info.index);
    });

TEST(LignesPiece, PieceOuverte)
{
    // Half of the single unit is delivered, so this piece does have something left. The refusals
    // that use it are due to the deletion date or the status.
    const QString demi = R"([{"article": "A", "quantite": 1, "livraisons": [{"bl": "1", "quantite": 0.5}]}])";
    EXPECT_FALSE(pieces::est_ouverte(std::nullopt));
    EXPECT_FALSE(pieces::est_ouverte(piece_json(demi, "En cours", "2025-01-01 10:00:00")));
    EXPECT_FALSE(pieces::est_ouverte(piece_json(demi, "Livrée")));
    EXPECT_FALSE(pieces::est_ouverte(piece_json("[]", "En attente")));
    // The stored status still says "En cours", but the deliveries cover the whole line: the
    // quantities are checked, not just the status.
    EXPECT_FALSE(pieces::est_ouverte(
        piece_json(R"([{"article": "A", "quantite": 1, "livraisons": [{"quantite": 1}]}])", "En cours")));
    EXPECT_TRUE(pieces::est_ouverte(piece_json(demi, "Partiellement livrée")));
    EXPECT_THROW(pieces::statut_selon_livraisons("facture", {}, "En cours"), commun::ErreurValeur);
    // A final status is returned before the kind of piece is examined, which is why "facture"
    // raises an error on the line above and not here.
    EXPECT_EQ(pieces::statut_selon_livraisons("facture", {}, "Annulée"), "Annulée");
}

}  // namespace

// Pages du devis, du bon de commande et du bon de retour, relevé de compte,
// libellé d'une opération et page de tableau imprimable.
#include "app/export.h"

#include "app/calculs.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "depot_test.h"

#include <QDate>

#include <gtest/gtest.h>

namespace ex = app::export_;
using commun::Enregistrement;
using commun::Valeur;

namespace {

// Builds the printable HTML pages of app::export_ and searches them for expected fragments instead
// of comparing whole pages, so layout can change without breaking the tests. Quotes, orders,
// returns, statements and plain tables are built from records written in the tests. One test goes
// through the database instead: operations stored by the depot are listed, turned into a
// FicheClient by preparer_fiche and handed to lignes_releve and html_releve. Expected texts kept
// as plain char literals pass through u8(), so that accents are compared as characters.
QString u8(const char* texte) { return QString::fromUtf8(texte); }

// Shared by the page tests and never modified; the statement test also relies on the town and
// telephone being joined as one text.
const Enregistrement CLIENT{{"nom", "Alpha"}, {"code_client", "C-12"}, {"ville", "Fès"}, {"telephone", "0600"}};

qsizetype occurrences(const QString& page, const QString& motif) { return page.count(motif); }

// --- Devis, bon de commande et bon de retour ---

TEST(PagesPieces, SelonLeGenre)
{
    const struct {
        const char *genre, *titre, *phrase, *delai, *final_, *signature;
    } cas[] = {
        {"devis", "DEVIS", "Arrêté le présent devis à la somme de", "Valable jusqu'au", "Total TTC",
         "Bon pour accord (date, signature et cachet du client)"},
        {"commande", "BON DE COMMANDE", "Arrêté le présent bon de commande à la somme de", "Livraison prévue",
         "Total TTC", "Signature et cachet du client"},
        {"retour", "BON DE RETOUR", "Arrêté le présent bon de retour à la somme de", nullptr, "Montant de l'avoir",
         "Marchandise rendue par (nom et signature)"},
    };
    // The amount does not match the unit price on purpose: 60 × 17.5 is 1050, but 1080 is
    // recorded. The page must show 18,00, which is 1080 / 60, so the printed price follows from
    // the amount.
    const QList<Enregistrement> lignes = {{{"article", "Popeline"}, {"quantite", 60}, {"prix_unitaire", 17.5}, {"montant", 1080}}};
    for (const auto& c : cas) {
        const QString page = ex::html_piece(c.genre, CLIENT, lignes, "N-1", "2026-03-01", "Tissus", "", 20.0,
                                            "Métrage", "2026-03-15", "", "", QString());
        SCOPED_TRACE(c.genre);
        for (const char* attendu : {c.titre, c.phrase, c.final_, c.signature, "Signature et cachet de l'entreprise",
                                    "CLIENT", "C-12", "18,00", "1 080,00"})
            EXPECT_TRUE(page.contains(u8(attendu))) << attendu;
        // The return slip has no such label. Without this guard the null pointer would become an
        // empty text, which contains() finds in any page, so the check would prove nothing.
        if (c.delai) {
            EXPECT_TRUE(page.contains(u8(c.delai)));
        }
        // The date itself is expected for all three kinds, the return slip included.
        EXPECT_TRUE(page.contains("15/03/2026"));
        EXPECT_FALSE(page.contains(u8("Nombre de pièces")));
    }
    // An unknown kind must be refused rather than printed with the layout of another one.
    EXPECT_THROW(ex::html_piece("facture", CLIENT, lignes), commun::ErreurValeur);
}

TEST(PagesPieces, EnTeteTotauxEtLignesVides)
{
    // No rows, no dates and a text made of spaces: the page must still be complete, with its
    // totals and the zero amount in words, but without the label of a blank field.
    QString page = ex::html_piece("devis", CLIENT, {}, "", "", "", "", 20.0, u8("Quantité"), "", "  ", "A&B",
                                  QString());
    EXPECT_TRUE(page.contains("A&amp;B"));
    EXPECT_FALSE(page.contains(u8("Valable jusqu'au")));
    EXPECT_TRUE(page.contains(u8("Total quantité")));
    EXPECT_TRUE(page.contains(u8(">Quantité<")) || page.contains(u8("Quantité</")));
    EXPECT_TRUE(page.contains(u8("Zéro dirham")));
    EXPECT_FALSE(page.contains("Notes"));
    // Each total must appear exactly once, so a second totals block would be caught too.
    for (const char* total : {"Total HT", "TVA 20,00 %", "Total TTC"})
        EXPECT_EQ(occurrences(page, u8(total)), 1) << total;

    // The same rule for an order: a field left empty removes its label as well, rather than
    // leaving it with nothing beside it.
    page = ex::html_piece("commande", CLIENT, {}, "", "", "", "", 20.0, "Métrage", "", "", "", QString());
    EXPECT_FALSE(page.contains(u8("Référence")));
    EXPECT_FALSE(page.contains(u8("Livraison prévue")));
}

TEST(PagesPieces, BonDeRetour)
{
    // Both rows carry one slip number but differ in date and note, to show which row feeds the
    // heading: the first one does. The date and note of the second must not appear, while its
    // article and quantity must.
    const QList<Enregistrement> retours = {
        {{"article", "Toile"}, {"metrage", 3.0}, {"prix_unitaire", 10.0}, {"montant_livraison", 30.0},
         {"numero_bl", "R-2026-0004"}, {"date_operation", "2026-02-10"}, {"notes", "Tache"}},
        {{"article", "Drap"}, {"metrage", 2.5}, {"prix_unitaire", 4.0}, {"montant_livraison", 10.0},
         {"numero_bl", "R-2026-0004"}, {"date_operation", "2026-02-11"}, {"notes", "Autre"}}};
    const QString page = ex::html_bon_retour(CLIENT, retours, "", "", 20.0, "Métrage", QString());
    for (const char* attendu : {"BON DE RETOUR", "R-2026-0004", "10/02/2026", "Tache", "3,00", "2,50", "Toile", "Drap"})
        EXPECT_TRUE(page.contains(u8(attendu))) << attendu;
    EXPECT_FALSE(page.contains("11/02/2026"));
    EXPECT_FALSE(page.contains("Autre"));

    // Changes a copy, since the original rows are shared. A note of spaces counts as no note, so
    // the heading goes too.
    Enregistrement sans_note = retours[0];
    sans_note.definir("notes", "   ");
    EXPECT_FALSE(ex::html_bon_retour(CLIENT, {sans_note}, "", "", 20.0, "Métrage", QString()).contains("Notes"));
}

// --- Libellé d'opération et relevé ---

TEST(Releve, LibelleOperation)
{
    // A label joins the parts it has with a middle dot. The article is trimmed, the payment mode
    // loses its capital and a cheque number keeps its leading zeros. Missing and zero are
    // different: a quantity without a price drops the whole part, but 0 with 0 prints 0,00 m ×
    // 0,00. A discount type without a value adds nothing, and an empty record gives an empty text
    // without separators.
    const struct {
        Enregistrement operation;
        const char* libelle;
    } cas[] = {
        {{{"type_operation", "Livraison"}, {"article", " Popeline "}, {"metrage", 60.0}, {"prix_unitaire", 18.0},
          {"type_remise", "Prix/m"}, {"remise", 16.5}, {"montant_livraison", 990.0}},
         "Livraison · Popeline · 60,00 m × 18,00 · remise prix/m 16,50"},
        {{{"type_operation", "Paiement"}, {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "4521"},
          {"date_echeance", "2025-03-15"}, {"montant_paye", 400.0}},
         "Paiement · chèque à échéance · n° 4521 · éch. 15/03/2025"},
        {{{"type_operation", "Paiement"}, {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "0012"}},
         "Paiement · chèque à vue · n° 0012"},
        {{{"type_operation", "Avoir financier"}, {"montant_paye", 5.0}}, "Avoir financier"},
        {{}, ""},
        {{{"type_operation", "Livraison"}, {"article", "A"}, {"metrage", 2.0}, {"type_remise", "Montant"}},
         "Livraison · A"},
        {{{"type_operation", "Avoir marchandise"}, {"metrage", 0.0}, {"prix_unitaire", 0.0}},
         "Avoir marchandise · 0,00 m × 0,00"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(ex::libelle_operation(c.operation), u8(c.libelle));
}

// Builds an account sheet directly from chosen balances, without going through preparer_fiche, so
// a test can use gaps smaller than a centime. Nothing is made consistent: the closing figures are
// independent of the rows, and the caller chooses them.
app::calculs::FicheClient fiche(double ouverture, const QList<double>& soldes, double cloture, double instance)
{
    app::calculs::FicheClient f;
    f.ouverture.solde_client = ouverture;
    // One row per balance, with the same value in both running figures. The spaces around 7 are
    // there to check that the slip number is trimmed.
    for (const double s : soldes)
        f.lignes.append({{{"type_operation", "Livraison"}, {"date_operation", "2026-01-05"}, {"numero_bl", " 7 "}}, s, s});
    f.cloture.solde_client = cloture;
    f.cloture.instance = instance;
    return f;
}

TEST(Releve, DebitsEtCreditsSuiventLeSolde)
{
    // Each row is judged by its gap from the balance before it. Starting at 100, the gaps are
    // 0.0039, -0.0039, 0.01 and -250: the first two count as no movement, the third is a debit of
    // 0.01 and the last a credit of 250, given as a positive amount.
    const QList<ex::LigneReleve> l = ex::lignes_releve(fiche(100, {100.0039, 100.0, 100.01, -149.99}, 0, 0));
    ASSERT_EQ(l.size(), 4);
    EXPECT_FALSE(l[0].debit || l[0].credit);
    EXPECT_FALSE(l[1].debit || l[1].credit);
    // The optional must hold a value before it is dereferenced on the next line.
    ASSERT_TRUE(l[2].debit);
    EXPECT_NEAR(*l[2].debit, 0.01, 1e-9);
    ASSERT_TRUE(l[3].credit);
    EXPECT_NEAR(*l[3].credit, 250, 1e-9);
    EXPECT_EQ(l[0].date, "05/01/2026");
    EXPECT_EQ(l[0].bl, "7");
}

TEST(Releve, Page)
{
    // Rounding residue must not print as a debt. The closing balance of 0.004 gets no mention of
    // an amount due, and the gap of 0.004 between 0.008 and 0.004 gets no line starting with Dont.
    // An opening balance of 12 does get its own row, ahead of the message for an empty period.
    QString page = ex::html_releve(CLIENT, fiche(12, {}, 0.004, 0.008), "", "2026-01-01", "", "01/02/2026");
    EXPECT_TRUE(page.contains(u8("<i>Report à l'ouverture</i>")));
    EXPECT_TRUE(page.contains("<b>12,00</b>"));
    EXPECT_TRUE(page.contains(u8("Aucune opération sur cette période.")));
    EXPECT_TRUE(page.contains("colspan='7'"));
    EXPECT_TRUE(page.contains(u8("Du 01/01/2026 au ce jour — édité le 01/02/2026")));
    EXPECT_TRUE(page.contains(u8("<i>Report à l'ouverture</i>")));
    EXPECT_FALSE(page.contains(u8("(à régler)")));
    EXPECT_FALSE(page.contains("Dont "));
    EXPECT_LT(page.indexOf(u8("Report à l'ouverture")), page.indexOf(u8("Aucune opération")));

    // The other side of the limit: 0.0041 is already marked as due, and 1500.0041 - 0.0041 gives
    // the 1 500,00 of the Dont line. An opening balance of 0 has no row.
    page = ex::html_releve(Enregistrement{{"nom", "A&<b>"}}, fiche(0, {10}, 0.0041, 1500.0041), "Tissus", "",
                           "2025-12-31");
    // The sentence about the period is escaped as a whole, hence the entity in place of the
    // apostrophe, unlike the fixed title of the opening row.
    EXPECT_TRUE(page.contains(u8("Du l&#x27;origine au 31/12/2025")));
    EXPECT_FALSE(page.contains(u8("Report à l'ouverture")));
    EXPECT_TRUE(page.contains(" (à régler)"));
    EXPECT_TRUE(page.contains("A&amp;&lt;b&gt;"));
    EXPECT_TRUE(page.contains("Dont 1&nbsp;500,00&nbsp;DH de"));
    // Without an edition date the page takes today's.
    EXPECT_TRUE(page.contains(u8("édité le ") + QDate::currentDate().toString("dd/MM/yyyy")));
    EXPECT_TRUE(page.contains("<p style='font-size:11pt;'><b>Tissus</b></p>"));

    // A negative balance keeps its sign and is marked as in the client's favour. With neither
    // bound given, the period becomes a fixed sentence.
    page = ex::html_releve(CLIENT, fiche(0, {-25}, -25, -25));
    EXPECT_TRUE(page.contains(u8("Toutes les opérations")));
    EXPECT_TRUE(page.contains("-25,00&nbsp;DH (en votre faveur)"));
    EXPECT_TRUE(page.contains(u8("Fès · 0600")));
}

using ReleveEnBase = tests::BaseClientPrete;

// Follows one cheque from receipt to collection. The delivery of 1000 less the cheque of 400
// leaves a balance of 600, and the 400 not yet collected is what the Dont line shows.
TEST_F(ReleveEnBase, ChequeEncaisseNiDebitNiCredit)
{
    const qint64 client = app::depot::creer_client({{"nom", "Alpha"}});
    app::depot::creer_operation(client, {{"date_operation", "2026-01-05"}, {"type_operation", "Livraison"},
                                         {"numero_bl", "2600001"}, {"article", "Toile"}, {"metrage", 10.0},
                                         {"prix_unitaire", 100.0}, {"montant_livraison", 1000.0}});
    app::depot::creer_operation(client, {{"date_operation", "2026-01-06"}, {"type_operation", "Paiement"},
                                         {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "77"},
                                         {"date_echeance", "2026-03-01"}, {"montant_paye", 400.0},
                                         {"statut_paiement", "En attente"}});
    const app::calculs::FicheClient avant = app::calculs::preparer_fiche(app::depot::lister_operations(client));
    const QString page_avant = ex::html_releve(*app::depot::obtenir_client(client), avant);
    EXPECT_TRUE(page_avant.contains("Dont 400,00&nbsp;DH")) << page_avant.toStdString();

    // Collection is a separate operation with the same cheque number; the payment row stays as it
    // was.
    app::depot::creer_operation(client, {{"date_operation", "2026-03-01"}, {"type_operation", "Encaissement"},
                                         {"mode_paiement", "Chèque à échéance"}, {"numero_cheque", "77"},
                                         {"date_echeance", "2026-03-01"}, {"montant_paye", 400.0}});
    const app::calculs::FicheClient apres = app::calculs::preparer_fiche(app::depot::lister_operations(client));
    const QList<ex::LigneReleve> lignes = ex::lignes_releve(apres);
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_TRUE(lignes[2].libelle.startsWith("Encaissement"));
    // The payment row already lowered the balance by 400. Counting the collection as a credit
    // would deduct the cheque twice.
    EXPECT_FALSE(lignes[2].debit || lignes[2].credit);
    ASSERT_TRUE(lignes[1].credit);
    EXPECT_NEAR(*lignes[1].credit, 400, 1e-9);
}

// --- Page de tableau ---

TEST(PageTableau, AlignementsEtCellules)
{
    const QString gauche = " text-align:left;'>";
    const QString droite = " text-align:right;'>";
    QString page = ex::html_tableau("T", {"A", "B"}, {{"x", qint64(12)}, {"y", 2.5}});
    // Two headers and four cells. Numbers are not aligned to the right by themselves, and 2.5 is
    // printed as it is, without being turned into 2,50.
    EXPECT_EQ(page.count(gauche), 6);
    EXPECT_TRUE(page.contains(">12<"));
    EXPECT_TRUE(page.contains(">2.5<"));

    // One header and one cell move to the right; an empty entry means left. The word is matched
    // with its case, so Droite below has no effect.
    page = ex::html_tableau("T", {"A", "B"}, {{"x", "1"}}, "", "", "", QStringList{"", "droite"});
    EXPECT_EQ(page.count(droite), 2);
    page = ex::html_tableau("T", {"A", "B"}, {{"x", "1"}}, "", "", "", QStringList{"", "Droite"});
    EXPECT_EQ(page.count(droite), 0);

    // Les rangées et les en-têtes sont coupés à la plus courte liste ; rien n'est ajouté.
    page = ex::html_tableau("T", {"A", "B", "C"}, {{"1", "2", "3", "4"}, {"5"}}, "", "", "", QStringList{"", "droite"});
    EXPECT_EQ(page.count("<th "), 2);
    EXPECT_EQ(page.count("<td "), 3);
    EXPECT_FALSE(page.contains(">3<"));
}

TEST(PageTableau, VideNoteEtEchappement)
{
    // The message takes one cell across all the columns, so the span follows the number of
    // headers, down to 0 when there are none.
    QString page = ex::html_tableau("T", {"A", "B", "C"}, {});
    EXPECT_TRUE(page.contains(u8("colspan='3' style='padding:10px; text-align:center;'><i>Aucune ligne à afficher.</i>")));
    EXPECT_TRUE(ex::html_tableau("T", {}, {}).contains("colspan='0'"));
    EXPECT_TRUE(page.contains(u8("Édité le ") + QDate::currentDate().toString("dd/MM/yyyy")));
    EXPECT_EQ(page.count("<p"), 1);

    // The same text is passed twice on purpose. One paragraph keeps its line-break tag as markup
    // and the other escapes it, so a caller must itself escape outside text meant for the first.
    page = ex::html_tableau("T", {"A"}, {{"a<b>&'"}}, "x<br>y", "Tissus & Co", "x<br>y", std::nullopt, "01/01/2026");
    EXPECT_TRUE(page.contains("<p style='font-size:9pt; color:#444;'>x<br>y</p>"));
    EXPECT_TRUE(page.contains("<p style='color:#444;'>x&lt;br&gt;y</p>"));
    EXPECT_TRUE(page.contains("a&lt;b&gt;&amp;&#x27;"));
    EXPECT_TRUE(page.contains("<b>Tissus &amp; Co</b>"));
    EXPECT_TRUE(page.contains(u8("Édité le 01/01/2026")));
}

}  // namespace

// Export comptable : classeur du mois (feuilles, styles, formules, remarques), relu dans son XML.
#include "app/comptabilite.h"

#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "classeur_lu_test.h"
#include "commun/erreurs.h"
#include "liaison_test.h"

#include "support/ecriture_test.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace compta = app::comptabilite;
namespace ci = app::comptabilite::interne;
namespace sd = tavustock::depot;
using tests::ClasseurLu;
using tests::FeuilleLue;

namespace {

// The three sections cover positive, negative and zero amounts. The empty third section makes a
// zero show as a blank cell, which is why counts such as the number of invoices must not use this
// format.
const QString MONTANT = "#,##0.00;-#,##0.00;\"\"";

// The tests enter operations through the real repositories, export a month to a temporary file,
// then reopen that file with ClasseurLu and check cells by address. Expected rows follow from the
// number of lines: headings on row 4, data from row 5, then the total.
class ClasseurComptable : public tests::BaseLiaison {
protected:
    static qint64 client(const QString& nom, const QString& ice = {})
    {
        return app::depot::creer_client({{"nom", nom}, {"ice", ice}});
    }
    // The amount includes tax. The type can be replaced to enter a cancelled delivery note, which
    // goes through the same fields with a zero amount.
    static void livraison(qint64 client, const QString& date, double montant, const QString& numero,
                          const QString& type = "Livraison")
    {
        app::depot::creer_operation(client, {{"date_operation", date},
                                             {"type_operation", type},
                                             {"numero_bl", numero},
                                             {"montant_livraison", montant}});
    }
    // The default status means the money has come in. Pass "En attente" for a payment that must
    // stay out of the totals.
    static void reglement(qint64 client, const QString& type, const QString& date, const QString& mode, double montant,
                          const QString& statut = "Encaissé")
    {
        app::depot::creer_operation(client, {{"date_operation", date},
                                             {"type_operation", type},
                                             {"mode_paiement", mode},
                                             {"montant_paye", montant},
                                             {"statut_paiement", statut}});
    }
    // Writing and reading use the same default name. A test that exports a second month passes
    // another name, so the first workbook is not overwritten.
    static QString chemin(const QString& nom = "mois.xlsx") { return tests::chemin_tmp(nom); }
};

TEST_F(ClasseurComptable, NomDeFichierEtTaux)
{
    struct Cas {
        QString entreprise;
        int mois;
        QString attendu;
    };
    // Forbidden characters become "_", and two spaces become one in a single pass: three spaces
    // give two, because the replaced pair is not examined again. A name with nothing usable left,
    // such as "...", falls back to "client", while an empty name adds no suffix.
    for (const Cas& c : {Cas{"", 1, "Export comptable 2026-01.xlsx"},
                         Cas{"Sté A/B", 3, "Export comptable 2026-03 Sté A_B.xlsx"},
                         Cas{"A  B", 3, "Export comptable 2026-03 A B.xlsx"},
                         Cas{"A   B", 3, "Export comptable 2026-03 A  B.xlsx"},
                         Cas{"...", 3, "Export comptable 2026-03 client.xlsx"},
                         Cas{"Tavu", 12, "Export comptable 2026-12 Tavu.xlsx"}}) {
        // nom_fichier takes just the year and month, so the company name has to be in the settings
        // before the call.
        app::depot::definir_parametre("entreprise", c.entreprise);
        EXPECT_EQ(compta::nom_fichier(2026, c.mois), c.attendu);
    }
    // Rates print with a decimal comma and no trailing zeros. Six significant digits are kept, so
    // 1234567 turns into 1,23457e+06.
    const std::vector<std::pair<double, QString>> taux{{20, "20"}, {5.5, "5,5"}, {14.25, "14,25"}, {0, "0"},
                                                       {1234567, "1,23457e+06"}};
    for (const auto& [valeur, attendu] : taux) EXPECT_EQ(ci::_taux(valeur), attendu);
}

// Un mois sans rien : les cinq feuilles, leurs lignes fixes et les formules sans résultat.
TEST_F(ClasseurComptable, MoisVide)
{
    const compta::DonneesMois d = compta::exporter(chemin(), 2026, 3);
    EXPECT_EQ(d.resume.factures, 0);
    const ClasseurLu lu(chemin());
    EXPECT_EQ(lu.noms, (QStringList{"Récap", "Ventes", "Encaissements", "Achats et fournisseurs", "Stock fin de mois"}));
    // Formulas are written without a result, so this flag is needed to make the spreadsheet
    // program compute them on opening.
    EXPECT_TRUE(lu.classeur.contains("fullCalcOnLoad=\"1\""));
    // Without activeTab the first sheet opens, and the tabSelected mark below has to agree with
    // that.
    EXPECT_FALSE(lu.classeur.contains("activeTab"));
    EXPECT_TRUE(lu.feuille("Récap").xml.contains("tabSelected=\"1\""));
    EXPECT_FALSE(lu.feuille("Ventes").xml.contains("tabSelected"));

    // These three journals share one layout, so an empty month must give identical rows in each:
    // title, period, headings on row 4, a message on row 5, total on row 6, balance check on row
    // 7.
    for (const QString nom : {"Ventes", "Encaissements", "Achats et fournisseurs"}) {
        SCOPED_TRACE(nom.toStdString());
        const FeuilleLue f = lu.feuille(nom);
        EXPECT_EQ(f["A2"].valeur, "Période : Mars 2026 — du 01/03/2026 au 31/03/2026");
        EXPECT_TRUE(f["A2"].style.italique);
        EXPECT_EQ(f["A2"].style.couleur, "808080");
        EXPECT_EQ(f["A1"].style.taille, 12);
        EXPECT_TRUE(f["A1"].style.gras);
        const QStringList colonnes = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
        for (int i = 0; i < 10; ++i) {
            const tests::CaseLue e = f[colonnes[i] + "4"];
            EXPECT_EQ(e.valeur, compta::ENTETES[i]);
            EXPECT_TRUE(e.style.gras);
            EXPECT_EQ(e.style.couleur, "FFFFFF");
            EXPECT_EQ(e.style.fond, "2F5F8F");
            EXPECT_EQ(e.style.alignement, "center");
            EXPECT_EQ(e.style.police, "Arial");
            EXPECT_EQ(e.style.taille, 10);
            // The total row is filled across the ten columns, including the ones that hold no
            // text.
            EXPECT_EQ(f[colonnes[i] + "6"].style.fond, "DCE6F1");
        }
        // The pane is split under row 4, so the headings stay visible and scrolling starts at the
        // first data row.
        EXPECT_TRUE(f.xml.contains("ySplit=\"4\" topLeftCell=\"A5\""));
        EXPECT_TRUE(f.xml.contains("state=\"frozen\""));
        // The message takes the place of a data line. That keeps SUM(I5:I5) a valid range that
        // does not include the total row itself.
        EXPECT_EQ(f["H5"].valeur, "Aucune écriture ce mois-ci.");
        EXPECT_TRUE(f["H5"].style.italique);
        EXPECT_EQ(f["H6"].valeur, "TOTAL");
        EXPECT_TRUE(f["H6"].style.gras);
        EXPECT_EQ(f["I6"].formule, "SUM(I5:I5)");
        EXPECT_EQ(f["J6"].formule, "SUM(J5:J5)");
        EXPECT_EQ(f["I6"].style.format, MONTANT);
        // The value element exists but is empty: the formula has no stored result until the
        // workbook is recalculated.
        EXPECT_TRUE(f["I6"].a_valeur);
        EXPECT_EQ(f["I6"].valeur, "");
        EXPECT_EQ(f["H7"].valeur, "Équilibré (Débit = Crédit) ?");
        // Rounding the difference to two decimals keeps tiny floating-point leftovers in the sums
        // from turning a balanced journal into "NON".
        EXPECT_EQ(f["I7"].formule, "IF(ROUND(I6-J6,2)=0,\"OUI\",\"NON\")");
        EXPECT_TRUE(f["I7"].style.gras);
        EXPECT_EQ(f["I7"].style.format, "");
        // The filter range ends on the last data row, so sorting or filtering leaves the total and
        // the balance check where they are.
        EXPECT_TRUE(f.xml.contains("<autoFilter ref=\"A4:J5\"/>"));
    }
    // The workbook part repeats the filter range with absolute references, and it has to match the
    // one in the sheet.
    EXPECT_TRUE(lu.classeur.contains("'Ventes'!$A$4:$J$5"));

    const FeuilleLue stock = lu.feuille("Stock fin de mois");
    EXPECT_EQ(stock["A1"].valeur, "Valeur du stock au 31/03/2026");
    // No stock database has been created in this test. The message differs from the one for a
    // stock that is in use but empty, checked in StockDeFinDeMois.
    EXPECT_EQ(stock["A5"].valeur, "TavuStock n'est pas utilisé sur ce poste.");
    EXPECT_EQ(stock["A6"].valeur, "TOTAL");
    EXPECT_EQ(stock["E6"].formule, "SUM(E5:E5)");
    EXPECT_EQ(stock["A4"].style.alignement, "");
    EXPECT_FALSE(stock.xml.contains("autoFilter"));

    const FeuilleLue r = lu.feuille("Récap");
    EXPECT_EQ(r["A1"].valeur, "Export comptable — TavuGestion");
    EXPECT_EQ(r["A1"].style.taille, 14);
    EXPECT_EQ(r["A2"].valeur, "Période : Mars 2026");
    // The company name is not set, yet its cell is still written, empty.
    EXPECT_TRUE(r["B4"].presente);
    EXPECT_EQ(r["B4"].valeur, "");
    // Identifiers are stored as text, otherwise a leading zero would be lost.
    EXPECT_EQ(r["B5"].style.format, "@");
    EXPECT_EQ(r["A8"].valeur, "VENTES");
    EXPECT_EQ(r["A8"].style.couleur, "2F5F8F");
    // Sales are credits, so the net figure is credits minus debits on the account.
    EXPECT_EQ(r["B9"].formule, "SUMIFS(Ventes!J:J,Ventes!D:D,\"7111\")-SUMIFS(Ventes!I:I,Ventes!D:D,\"7111\")");
    // A purchase account works the other way round: debits minus credits. The sheet name contains
    // spaces and therefore needs quotes in the formula.
    EXPECT_EQ(r["B22"].formule, "SUMIFS('Achats et fournisseurs'!I:I,'Achats et fournisseurs'!D:D,\"6111\")-"
                                "SUMIFS('Achats et fournisseurs'!J:J,'Achats et fournisseurs'!D:D,\"6111\")");
    // Only the debit side is summed here, because debits on the supplier account are payments
    // while its credits are purchase invoices.
    EXPECT_EQ(r["B24"].formule, "SUMIFS('Achats et fournisseurs'!I:I,'Achats et fournisseurs'!D:D,\"4411\")");
    // This points at the total cell of the stock sheet, whose row moves with the number of
    // articles: E6 here, E8 with three articles.
    EXPECT_EQ(r["B27"].formule, "'Stock fin de mois'!E6");
    // A count keeps the general format so that zero is displayed as 0 instead of a blank.
    EXPECT_EQ(r["B12"].valeur, "0");
    EXPECT_EQ(r["B12"].style.format, "");
    EXPECT_EQ(r["B19"].style.format, MONTANT);
    EXPECT_EQ(r["A29"].valeur, "TVA DU MOIS (collectée − récupérable)");
    EXPECT_TRUE(r["A29"].style.gras);
    EXPECT_EQ(r["B29"].formule, "B11-B23");
    EXPECT_TRUE(r["B29"].style.gras);
    EXPECT_EQ(r["B29"].style.format, MONTANT);
    // Separator rows have no cells at all, unlike B4, which is present but empty.
    for (const QString vide : {"A3", "A7", "A14", "A20", "A25", "A28", "A30"}) EXPECT_FALSE(r[vide].presente) << vide.toStdString();
    EXPECT_EQ(r["A31"].valeur, "REMARQUES");
    // These two remarks appear even in an empty month. Remarks that depend on the data are placed
    // before them and push them down.
    EXPECT_EQ(r["A32"].valeur, "• Prix de vente saisis TTC, TVA 20 %. Prix d'achat considérés TTC, TVA 20 %.");
    EXPECT_EQ(r["A33"].valeur, "• N° de facture = N° de BL. Numéros de comptes : " + compta::PLAN_COMPTABLE
                                   + ", modifiables dans Outils > Mode comptable.");
    EXPECT_FALSE(r["A34"].presente);

    // Un mois refusé par le calcul n'écrit rien
    EXPECT_THROW(compta::exporter(chemin("refus.xlsx"), 2026, 13), commun::ErreurValeur);
    EXPECT_FALSE(QFile::exists(chemin("refus.xlsx")));
}

TEST_F(ClasseurComptable, LignesDesJournaux)
{
    const qint64 a = client("Atlas", "001234567000089");
    // Four deliveries from 11 to 14 March, of 120, 240, 360 and 480, numbered 2600001 to 2600004.
    // Each one gives three lines (client, sales, tax), hence the 12 expected below.
    for (int i = 1; i <= 4; ++i)
        livraison(a, QStringLiteral("2026-03-%1").arg(i + 10), 120.0 * i, QStringLiteral("260000%1").arg(i));
    const compta::DonneesMois mars = compta::exporter(chemin(), 2026, 3);
    ASSERT_EQ(mars.ventes.size(), 12);
    const FeuilleLue v = ClasseurLu(chemin()).feuille("Ventes");
    // Dates are stored as the number of days since 30 December 1899, so 11 March 2026 is 46092,
    // and the cell format turns it back into a date.
    EXPECT_EQ(v["A5"].valeur, QString::number(QDate(1899, 12, 30).daysTo(mars.ventes[0].date)));
    EXPECT_EQ(v["A5"].style.format, "DD/MM/YYYY");
    // Delivery number, account and ICE are identifiers, not quantities. Stored as numbers, the ICE
    // below would lose its two leading zeros.
    for (const QString texte : {"C5", "D5", "G5"}) EXPECT_EQ(v[texte].style.format, "@") << texte.toStdString();
    EXPECT_EQ(v["C5"].valeur, "2600001");
    EXPECT_EQ(v["C5"].type, "inlineStr");
    EXPECT_EQ(v["G5"].valeur, "001234567000089");
    EXPECT_EQ(v["F5"].valeur, "Atlas");
    EXPECT_EQ(v["I5"].style.format, MONTANT);
    EXPECT_EQ(v["I5"].valeur, "120");
    // The first line is a debit, so its credit cell carries a style but no value.
    EXPECT_FALSE(v["J5"].a_valeur);
    EXPECT_TRUE(v["J5"].presente);
    EXPECT_FALSE(v["H5"].style.italique);
    // Twelve lines fill rows 5 to 16, which puts the total on row 17 and the balance check on row
    // 18.
    EXPECT_EQ(v["H17"].valeur, "TOTAL");
    EXPECT_EQ(v["I17"].formule, "SUM(I5:I16)");
    EXPECT_EQ(v["I18"].formule, "IF(ROUND(I17-J17,2)=0,\"OUI\",\"NON\")");
    EXPECT_TRUE(v.xml.contains("<autoFilter ref=\"A4:J16\"/>"));

    // Un BL annulé, chez un client sans ICE dont le nom ressemble à une formule
    const qint64 piege = client("=HYPERLINK(\"x\")");
    livraison(piege, "2026-04-02", 0.0, "2600009", "BL annulé");
    const compta::DonneesMois avril = compta::exporter(chemin("avril.xlsx"), 2026, 4);
    // A cancelled note gives a single line with no amounts to balance, kept so that its number
    // still appears in the journal.
    ASSERT_EQ(avril.ventes.size(), 1);
    ASSERT_TRUE(avril.ventes[0].annule);
    const FeuilleLue n = ClasseurLu(chemin("avril.xlsx")).feuille("Ventes");
    // The grey italic style must cover the whole row, including cells that are empty.
    for (const QString col : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) {
        EXPECT_TRUE(n[col + "5"].style.italique) << col.toStdString();
        EXPECT_EQ(n[col + "5"].style.couleur, "808080") << col.toStdString();
    }
    EXPECT_EQ(n["I5"].style.format, MONTANT);
    EXPECT_EQ(n["I5"].valeur.toDouble(), 0.0);
    // Text starting with "=" has to be written as an inline string without a formula element, or
    // the spreadsheet program would run it.
    EXPECT_EQ(n["F5"].valeur, "=HYPERLINK(\"x\")");
    EXPECT_EQ(n["F5"].type, "inlineStr");
    EXPECT_EQ(n["F5"].formule, "");
    EXPECT_EQ(n["I6"].formule, "SUM(I5:I5)");
    EXPECT_TRUE(n.xml.contains("<autoFilter ref=\"A4:J5\"/>"));
}

TEST_F(ClasseurComptable, StockDeFinDeMois)
{
    creer_base_stock();
    const qint64 nord = sd::creer_depot("Nord");
    // Stock enters on 10 March, so the same data gives an empty stock at the end of February.
    const auto article = [&](const QString& nom, double prix, double quantite) {
        const qint64 id = sd::creer_article({{"nom", nom}, {"prix_revient", prix}, {"unite", "m"}});
        sd::creer_mouvement(id, nord, "Entrée", quantite, "2026-03-10");
    };
    article("Bouton", 2.5, 4);
    article("Fil", 0.0, 2);
    // Four decimals are entered on purpose: the quantity is written rounded to three, 12.3456
    // becoming 12.346.
    article("Toile", 10.0, 12.3456);

    const compta::DonneesMois mars = compta::exporter(chemin(), 2026, 3);
    ASSERT_EQ(mars.stock.size(), 3);
    ASSERT_EQ(mars.stock_totaux.nb_sans_prix, 1);
    const ClasseurLu lu(chemin());
    const FeuilleLue s = lu.feuille("Stock fin de mois");
    // Rows are looked up by article name, so the checks below do not depend on the order of the
    // sheet. QMap sorts its keys, which makes the next assertion a test of presence, not of order.
    QMap<QString, int> lignes;
    for (int l = 5; l <= 7; ++l) lignes.insert(s[QStringLiteral("A%1").arg(l)].valeur, l);
    ASSERT_EQ(lignes.keys(), (QStringList{"Bouton", "Fil", "Toile"}));
    const auto c = [&](const QString& col, const QString& article) {
        return s[col + QString::number(lignes.value(article))];
    };
    EXPECT_EQ(c("D", "Fil").valeur, "sans prix");
    EXPECT_TRUE(c("D", "Fil").style.italique);
    // With no cost price, the value cell is there but has neither formula nor value, so SUM skips
    // it.
    EXPECT_TRUE(c("E", "Fil").presente);
    EXPECT_EQ(c("E", "Fil").formule, "");
    EXPECT_FALSE(c("E", "Fil").a_valeur);
    EXPECT_EQ(c("C", "Toile").valeur, "12.346");
    EXPECT_EQ(c("C", "Toile").style.format, "#,##0.###");
    EXPECT_EQ(c("D", "Toile").style.format, MONTANT);
    EXPECT_EQ(c("E", "Toile").formule, QStringLiteral("C%1*D%1").arg(lignes.value("Toile")));
    EXPECT_EQ(c("B", "Toile").valeur, "m");
    EXPECT_EQ(s["A8"].valeur, "TOTAL");
    EXPECT_EQ(s["E8"].formule, "SUM(E5:E7)");
    // The note comes after the total, outside the summed range E5:E7.
    EXPECT_EQ(s["A9"].valeur, "1 article(s) en stock sans prix de revient : non comptés dans le total.");
    const FeuilleLue r = lu.feuille("Récap");
    EXPECT_EQ(r["B27"].formule, "'Stock fin de mois'!E8");
    EXPECT_EQ(r["A32"].valeur, "• 1 article(s) en stock sans prix de revient.");

    // Stock utilisé mais vide à la fin du mois
    compta::exporter(chemin("fevrier.xlsx"), 2026, 2);
    const FeuilleLue vide = ClasseurLu(chemin("fevrier.xlsx")).feuille("Stock fin de mois");
    EXPECT_EQ(vide["A5"].valeur, "Aucun stock (ou TavuStock n'est pas utilisé).");
    EXPECT_EQ(vide["E6"].formule, "SUM(E5:E5)");
}

TEST_F(ClasseurComptable, RecapEtRemarques)
{
    app::depot::definir_parametre("entreprise", "Tavu SARL");
    compta::definir_identifiants_entreprise("001122334455667", "0042");
    compta::definir_compte("ventes", "7000");
    compta::definir_achats(true, 5.5);
    // Mixed upper and lower case shows that the remark sorts names without regard to case: Atlas,
    // bois, CUIR. With the 13 numbered names that makes 16 clients without an ICE.
    QStringList noms = {"bois", "Atlas", "CUIR"};
    for (int i = 1; i <= 13; ++i) noms << QStringLiteral("Zeta %1").arg(i, 2, 10, QLatin1Char('0'));
    int numero = 1;
    for (const QString& nom : noms) livraison(client(nom), "2026-03-05", 60.0, QStringLiteral("26000%1").arg(numero++, 2, 10, QLatin1Char('0')));
    const qint64 payeur = client("Payeur", "009988776655443");
    // This client has an ICE, so it stays out of the 16. Its delivery without a number and its two
    // payments feed the other remarks.
    livraison(payeur, "2026-03-06", 30.0, "");
    reglement(payeur, "Impayé", "2026-03-10", "Espèce", 1.5);
    reglement(payeur, "Paiement", "2026-03-11", "Espèce", 9.0, "En attente");

    const compta::DonneesMois d = compta::exporter(chemin(), 2026, 3);
    ASSERT_EQ(d.resume.clients_sans_ice.size(), 16);
    const FeuilleLue r = ClasseurLu(chemin()).feuille("Récap");
    EXPECT_EQ(r["B4"].valeur, "Tavu SARL");
    EXPECT_EQ(r["B5"].valeur, "001122334455667");
    EXPECT_EQ(r["B6"].valeur, "0042");
    EXPECT_EQ(r["B6"].style.format, "@");
    EXPECT_TRUE(r["A6"].style.gras);
    EXPECT_FALSE(r["A9"].style.gras);
    EXPECT_EQ(r["B9"].formule, "SUMIFS(Ventes!J:J,Ventes!D:D,\"7000\")-SUMIFS(Ventes!I:I,Ventes!D:D,\"7000\")");
    EXPECT_EQ(r["B12"].valeur, QString::number(d.resume.factures));
    EXPECT_EQ(r["B19"].valeur, "1.5");
    EXPECT_EQ(r["B19"].style.format, MONTANT);

    // Fifteen names are listed and then cut with "…", so "Zeta 13" is counted in the 16 but not
    // named.
    QStringList premiers = {"Atlas", "bois", "CUIR"};
    for (int i = 1; i <= 12; ++i) premiers << QStringLiteral("Zeta %1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(r["A32"].valeur, "• 16 client(s) facturé(s) sans ICE : " + premiers.join(", ")
                                   + " … (à compléter dans la fiche client).");
    EXPECT_EQ(r["A33"].valeur, "• 1 livraison(s) sans numéro de BL.");
    EXPECT_EQ(r["A34"].valeur, "• 1 paiement(s) en espèces / virement encore « En attente » : non comptés.");
    EXPECT_EQ(r["A35"].valeur, "• Prix de vente saisis TTC, TVA 20 %. Prix d'achat considérés TTC, TVA 5,5 %.");
    EXPECT_TRUE(r["A36"].valeur.startsWith("• N° de facture = N° de BL."));
    // Three remarks drawn from the data plus the two fixed ones fill rows 32 to 36.
    EXPECT_FALSE(r["A37"].presente);

    // Un guillemet gardé dans un numéro de compte reste dans le critère, sans casser la formule
    compta::definir_compte("ventes", "70\"1");
    compta::exporter(chemin("guillemet.xlsx"), 2026, 3);
    EXPECT_EQ(ClasseurLu(chemin("guillemet.xlsx")).feuille("Récap")["B9"].formule,
              "SUMIFS(Ventes!J:J,Ventes!D:D,\"70\"\"1\")-SUMIFS(Ventes!I:I,Ventes!D:D,\"70\"\"1\")");
}

}  // namespace

namespace {

// Cases d'un CSV de LibreOffice (virgules, guillemets doublés)
QList<QStringList> lire_csv(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString texte = QString::fromUtf8(f.readAll());
    QList<QStringList> lignes{{}};
    QString champ;
    bool guillemets = false;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        if (guillemets) {
            // A doubled quote inside a quoted field stands for one quote. The extra increment
            // skips the second, which would otherwise close the field.
            if (c == u'"' && i + 1 < texte.size() && texte[i + 1] == u'"') champ += c, ++i;
            else if (c == u'"') guillemets = false;
            else champ += c;
        } else if (c == u'"') {
            guillemets = true;
        } else if (c == u',') {
            lignes.last() << champ;
            champ.clear();
        } else if (c == u'\n') {
            lignes.last() << champ;
            champ.clear();
            lignes << QStringList{};
        } else if (c != u'\r') {
            champ += c;
        }
    }
    return lignes;
}

// Row and column count from 1, as in the spreadsheet, so F5 is (5, 6). A position outside the data
// gives an empty string instead of a crash.
QString case_csv(const QList<QStringList>& lignes, int ligne, int colonne)
{
    return lignes.value(ligne - 1).value(colonne - 1);
}

}  // namespace

// LibreOffice recalcule le classeur à l'ouverture : équilibre, Récap et textes en « = ».
TEST_F(ClasseurComptable, RecalculParLibreOffice)
{
    const qint64 a = client("=HYPERLINK(\"x\")");
    const qint64 b = client("Beta", "001234567000089");
    livraison(a, "2026-03-05", 1200.0, "2600001");
    livraison(b, "2026-03-06", 333.33, "2600002");
    reglement(b, "Paiement", "2026-03-08", "Espèce", 50.0);
    const QString classeur = chemin("recalcul.xlsx");
    const compta::DonneesMois d = compta::exporter(classeur, 2026, 3);
    ASSERT_GT(d.totaux.ventes_ht, 0.0);
    // Avec TAVU_CAPTURES, le classeur est gardé pour être regardé
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        // QFile::copy does not overwrite an existing file, so the copy from an earlier run has to
        // be removed first.
        QFile::remove(QDir(dossier).filePath("export_comptable.xlsx"));
        QFile::copy(classeur, QDir(dossier).filePath("export_comptable.xlsx"));
    }

    const QString sortie = tests::chemin_tmp("csv");
    QDir().mkpath(sortie);
    QProcess soffice;
    // A private profile directory keeps this run apart from a LibreOffice already open on the
    // machine. 44 and 34 are the character codes of the comma and the double quote, the two that
    // lire_csv expects.
    soffice.start("soffice", {"--headless", "--norestore",
                              "-env:UserInstallation=file://" + tests::chemin_tmp("profil_libreoffice"),
                              "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                              "--outdir", sortie, classeur});
    // waitForFinished also returns false when the program could not start, so a machine without
    // soffice fails here too.
    ASSERT_TRUE(soffice.waitForFinished(180000)) << "LibreOffice ne répond pas";
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAllStandardError().toStdString();

    // The conversion leaves one file per sheet, named after the workbook and the sheet:
    // recalcul-Ventes.csv.
    const auto feuille = [&](const QString& nom) { return lire_csv(sortie + "/recalcul-" + nom + ".csv"); };
    const auto ventes = feuille("Ventes");
    // Data starts on row 5, so the total is on row 5 + n. Two deliveries give six lines: total on
    // row 11, balance check on row 12.
    const int total = 5 + static_cast<int>(d.ventes.size());
    ASSERT_EQ(case_csv(ventes, total, 8), "TOTAL");
    EXPECT_EQ(case_csv(ventes, total + 1, 9), "OUI");
    EXPECT_NEAR(case_csv(ventes, total, 9).toDouble(), case_csv(ventes, total, 10).toDouble(), 0.005);
    // The client name comes back as text after a real recalculation, which shows that it was not
    // taken for a formula.
    EXPECT_EQ(case_csv(ventes, 5, 6), "=HYPERLINK(\"x\")");
    EXPECT_EQ(case_csv(feuille("Encaissements"), 6 + static_cast<int>(d.encaissements.size()), 9), "OUI");

    const auto recap = feuille("Récap");
    EXPECT_NEAR(case_csv(recap, 9, 2).toDouble(), d.totaux.ventes_ht, 0.005);
    EXPECT_NEAR(case_csv(recap, 11, 2).toDouble(), d.totaux.tva_collectee, 0.005);
    EXPECT_NEAR(case_csv(recap, 17, 2).toDouble(), 50.0, 0.005);
    // The tax due is recomputed from the two cells it depends on, which tests the formula and not
    // just the exported data.
    EXPECT_NEAR(case_csv(recap, 29, 2).toDouble(),
                case_csv(recap, 11, 2).toDouble() - case_csv(recap, 23, 2).toDouble(), 0.005);
    EXPECT_EQ(case_csv(recap, 27, 2).toDouble(), 0.0);
}

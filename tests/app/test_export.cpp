// Chiffres des documents (TVA, totaux, prix unitaires, lettres), logo des
// réglages, pages du bon de livraison et de la facture.
#include "app/export.h"

#include "app/depot_apparence.h"
#include "app/depot_parametres.h"
#include "depot_test.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <limits>

namespace ex = app::export_;
using commun::Enregistrement;
using commun::Valeur;

namespace {

// Decodes the literals as UTF-8, so accents and the no-break space reach the code as the intended
// characters.
QString u8(const char* texte) { return QString::fromUtf8(texte); }

// --- Chiffres ---

TEST(ChiffresDocuments, TauxDeTvaDuReglage)
{
    // A setting that cannot be read falls back to 20, while a negative one becomes 0. Decimal
    // commas, percent signs and ordinary or no-break spaces are accepted. Infinity, NaN,
    // hexadecimal, an overflowing exponent and non-Latin digits count as unreadable, although some
    // number parsers would take them.
    const struct {
        Valeur stocke;
        double taux;
    } cas[] = {
        {u8("20"), 20.0},      {u8("20,5"), 20.5},         {u8("20 %"), 20.0},       {u8("20\u00a0%"), 20.0},
        {u8("1 000"), 1000.0}, {u8("7,"), 7.0},            {u8("-5"), 0.0},          {u8("abc"), 20.0},
        {u8("20.5.1"), 20.0},  {u8(""), 20.0},             {u8("  "), 20.0},         {Valeur(), 20.0},
        {u8("inf"), 20.0},     {u8("nan"), 20.0},          {u8("0x14"), 20.0},       {u8("1e999"), 20.0},
        {u8(" 5.5e1 "), 55.0}, {u8(".5"), 0.5},            {u8("٢٠"), 20.0},          {14.0, 14.0},
        {qint64(10), 10.0},
    };
    for (const auto& c : cas)
        EXPECT_DOUBLE_EQ(ex::tva_depuis_parametre(c.stocke), c.taux) << c.stocke.toString().toStdString();
    // The second argument replaces 20 as the fallback rate.
    EXPECT_DOUBLE_EQ(ex::tva_depuis_parametre(u8("x"), 7.0), 7.0);

    // Taux d'un document : un texte illisible ou un nombre négatif valent 0.
    EXPECT_DOUBLE_EQ(ex::_tva_valeur(u8("abc")), 0.0);
    // On a document the fallback differs from that of the setting: unreadable or absent gives 0,
    // not 20, so no tax is made up for an existing document.
    EXPECT_DOUBLE_EQ(ex::_tva_valeur(u8("14 %")), 14.0);
    EXPECT_DOUBLE_EQ(ex::_tva_valeur(Valeur()), 0.0);
    EXPECT_DOUBLE_EQ(ex::_tva_valeur(-3.0), 0.0);
    // Infinity is refused here as well; it would otherwise spread to every total computed with the
    // rate.
    EXPECT_DOUBLE_EQ(ex::_tva_valeur(std::numeric_limits<double>::infinity()), 0.0);
}

// Builds lines holding nothing but their amount, the one field these totals need.
QList<Enregistrement> lignes_de(std::initializer_list<Valeur> montants)
{
    QList<Enregistrement> lignes;
    for (const Valeur& m : montants)
        lignes.append({{"montant_livraison", m}});
    return lignes;
}

TEST(ChiffresDocuments, TotauxEnCentimes)
{
    // Amounts include tax, and the net is worked back from them: 150 at 20 gives 150 / 1.2 = 125.
    // The tax is the difference, not a second rounding, so net + tax equals the total: 0.05 at 100
    // gives 0.025, rounded to the even cent 0.02, and leaves 0.03 of tax. Unreadable, absent or
    // infinite amounts count as 0.
    const struct {
        const char* cas;
        QList<Enregistrement> lignes;
        Valeur tva;
        // In order: net, tax, total with tax, rate used. The rate is kept even when there are no
        // lines.
        ex::Totaux attendu;
    } cas[] = {
        {"100 + 50 à 20", lignes_de({100.0, 50.0}), 20.0, {125.0, 25.0, 150.0, 20.0}},
        {"10 à 7", lignes_de({10.0}), 7.0, {9.35, 0.65, 10.0, 7.0}},
        {"0,05 à 100 : 2,5 au pair", lignes_de({0.05}), 100.0, {0.02, 0.03, 0.05, 100.0}},
        {"0,03 à 100 : 1,5 au pair", lignes_de({0.03}), 100.0, {0.02, 0.01, 0.03, 100.0}},
        {"0,125 et 0,135", lignes_de({0.125, 0.135}), 0.0, {0.26, 0.0, 0.26, 0.0}},
        {"aucune ligne", {}, u8("20"), {0.0, 0.0, 0.0, 20.0}},
        {"taux nul", lignes_de({99.99}), 0.0, {99.99, 0.0, 99.99, 0.0}},
        {"taux illisible", lignes_de({99.99}), u8("abc"), {99.99, 0.0, 99.99, 0.0}},
        {"montants en texte ou absents", {{{"montant_livraison", u8("12,5")}}, {}, {{"montant_livraison", u8("x")}}},
         0.0, {12.5, 0.0, 12.5, 0.0}},
        {"montant infini", lignes_de({std::numeric_limits<double>::infinity(), 1.0}), 0.0, {1.0, 0.0, 1.0, 0.0}},
    };
    for (const auto& c : cas) {
        const ex::Totaux t = ex::_totaux_ttc(c.lignes, c.tva);
        // The four fields are compared together, so the message prints each one to show which is
        // off.
        EXPECT_EQ(t, c.attendu) << c.cas << " : " << t.ht << " " << t.montant_tva << " " << t.ttc << " " << t.taux;
    }
    // 0,125 et 0,135 comptent chacun à part : 12 et 14 centimes.
    EXPECT_DOUBLE_EQ(ex::_totaux_ttc(lignes_de({0.125}), 0.0).ttc, 0.12);
    EXPECT_DOUBLE_EQ(ex::_totaux_ttc(lignes_de({0.135}), 0.0).ttc, 0.14);
    // Une règle pour l'écran et le papier : les lignes arrondies, puis la somme.
    const double ligne = 2.5 * 10.05;
    // Each line is worth 25.125 and rounds to the even cent, 25.12, hence 50.24. Adding first and
    // rounding after would give 50.25, and the printed lines would no longer add up to the total.
    EXPECT_DOUBLE_EQ(ex::total_des_lignes({ligne, ligne}), 50.24);
    EXPECT_DOUBLE_EQ(ex::_totaux_ttc(lignes_de({ligne, ligne}), 0.0).ttc, ex::total_des_lignes({ligne, ligne}));
    EXPECT_DOUBLE_EQ(ex::total_des_lignes({}), 0.0);
}

TEST(ChiffresDocuments, PrixUnitaireQuiRedonneLeMontant)
{
    // The price is the amount divided by the quantity, with decimals added until price × quantity
    // rounds back to the amount: 33.33 × 3 = 99.99 is not enough, 33.333 × 3 = 99.999 gives
    // 100.00. It stops at four decimals, as with 1000 / 3000. A zero or negative quantity, or a
    // zero amount, falls back on the stored price, and NaN prints as 0.
    const struct {
        double quantite, montant, prix_unitaire;
        const char* imprime;
    } cas[] = {
        {60, 1080, 25, "18,00"},     {3, 100, 0, "33,333"},     {7, 100, 0, "14,286"},
        {3000, 1000, 0, "0,3333"},   {0.3, 1, 0, "3,33"},       {1, 1234.5, 0, "1 234,50"},
        {0, 100, 12.5, "12,50"},     {5, 0, 12.345, "12,35"},   {-2, 100, 9, "9,00"},
        {0, 0, std::numeric_limits<double>::quiet_NaN(), "0,00"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(ex::_prix_unitaire_facture(c.quantite, c.montant, c.prix_unitaire), u8(c.imprime))
            << c.quantite << " " << c.montant;
    // The number of decimals is imposed here, so zeros are added up to it; the sign stays ahead of
    // the thousands grouping.
    EXPECT_EQ(ex::_format_prix_unitaire(-1234.5, 3), "-1 234,500");
    EXPECT_EQ(ex::_format_prix_unitaire(2.675, 2), "2,67");  // valeur binaire exacte
    EXPECT_EQ(ex::_fmt(12345.6), "12 345,60");
    // A missing value prints as nothing, not as 0,00, which would read as a real amount.
    EXPECT_EQ(ex::_fmt(Valeur()), "");
    EXPECT_EQ(ex::_fmt(u8("")), "");
}

TEST(ChiffresDocuments, NombresEnLettres)
{
    // The cases sit where French spelling changes. "Et" appears in 21 to 71 but not in 81 or 91.
    // "Vingt" and "cent" take an s only when they end the number or come before millions:
    // quatre-vingts millions, but quatre-vingt mille. "Mille" takes neither "un" nor an s. Past
    // 999 milliards, the count of milliards is itself spelled out, hence "mille milliards".
    const struct {
        qint64 n;
        const char* mots;
    } cas[] = {
        {0, "zéro"},
        {17, "dix-sept"}, {19, "dix-neuf"},
        {21, "vingt et un"}, {31, "trente et un"}, {61, "soixante et un"},
        {22, "vingt-deux"},
        {70, "soixante-dix"}, {71, "soixante et onze"}, {72, "soixante-douze"}, {77, "soixante-dix-sept"},
        {80, "quatre-vingts"}, {81, "quatre-vingt-un"}, {89, "quatre-vingt-neuf"},
        {90, "quatre-vingt-dix"}, {91, "quatre-vingt-onze"}, {99, "quatre-vingt-dix-neuf"},
        {100, "cent"}, {101, "cent un"}, {180, "cent quatre-vingts"},
        {200, "deux cents"}, {201, "deux cent un"}, {280, "deux cent quatre-vingts"},
        {1000, "mille"}, {1001, "mille un"}, {1080, "mille quatre-vingts"}, {1200, "mille deux cents"},
        {2000, "deux mille"}, {21000, "vingt et un mille"},
        {80000, "quatre-vingt mille"}, {180000, "cent quatre-vingt mille"}, {200000, "deux cent mille"},
        {1000000, "un million"}, {1000001, "un million un"}, {1500000, "un million cinq cent mille"},
        {2000000, "deux millions"}, {80000000, "quatre-vingts millions"}, {200000000, "deux cents millions"},
        {1000000000, "un milliard"}, {2000000000, "deux milliards"}, {1001000000, "un milliard un million"},
        {1000000000000, "mille milliards"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(ex::_entier_en_lettres(c.n), u8(c.mots)) << c.n;
}

TEST(ChiffresDocuments, MontantsEnLettres)
{
    // Zero, negative, infinite or unreadable amounts all read "Zéro dirham", and so does 0.004,
    // which rounds to no centime. Below one dirham only the centimes are written. "De" is inserted
    // when the number ends on million or milliard: un million de dirhams, but un million cinq cent
    // mille dirhams. Halves round as in the totals: 0.125 gives 12 centimes and 0.135 gives 14.
    const struct {
        Valeur montant;
        const char* texte;
    } cas[] = {
        {0.0, "Zéro dirham"}, {0.004, "Zéro dirham"}, {-5.0, "Zéro dirham"}, {u8("abc"), "Zéro dirham"},
        {std::numeric_limits<double>::infinity(), "Zéro dirham"},
        {0.01, "Un centime"}, {0.5, "Cinquante centimes"}, {0.8, "Quatre-vingts centimes"},
        {1.0, "Un dirham"}, {1.01, "Un dirham et un centime"}, {2.0, "Deux dirhams"},
        {21.21, "Vingt et un dirhams et vingt et un centimes"},
        {71.71, "Soixante et onze dirhams et soixante et onze centimes"},
        {80.0, "Quatre-vingts dirhams"}, {200.0, "Deux cents dirhams"},
        {1200.5, "Mille deux cents dirhams et cinquante centimes"},
        {1000000.0, "Un million de dirhams"}, {1000000.5, "Un million de dirhams et cinquante centimes"},
        {1500000.0, "Un million cinq cent mille dirhams"}, {2000000000.0, "Deux milliards de dirhams"},
        {0.125, "Douze centimes"}, {0.135, "Quatorze centimes"}, {u8("12,5"), "Douze dirhams et cinquante centimes"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(ex::montant_en_lettres(c.montant), u8(c.texte)) << c.montant.toString().toStdString();
}

TEST(ChiffresDocuments, NomDeFichierSur)
{
    // A run of forbidden characters becomes a single underscore: the two in "a<>b" give "a_b".
    // Spaces and dots are trimmed at both ends, but double spaces inside stay. When nothing is
    // left, as with ". .", the name is "client", so there is always something to save under.
    const struct {
        const char* donne;
        const char* sur;
    } cas[] = {{"A/B:C", "A_B_C"}, {"a<>b", "a_b"}, {" .x. ", "x"}, {". .", "client"}, {"", "client"},
               {"S\\A*R?L\"|", "S_A_R_L_"}, {"Société  Nord", "Société  Nord"}};
    for (const auto& c : cas)
        EXPECT_EQ(ex::nom_fichier_sur(u8(c.donne)), u8(c.sur)) << c.donne;
}

// --- Logo des réglages ---

class LogoDocuments : public tests::BaseClientPrete {
protected:
    // Returns the path given back by definir_logo, which the tests expect to find again in the
    // pages. The file contains just three letters, not a real image: only its presence matters
    // here.
    QString choisir_logo()
    {
        const QString source = QDir(tests::dossier_tmp()).filePath("logo.png");
        QFile f(source);
        // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
        // Closed first, so the content is on disk when definir_logo receives the path.
        f.close();
        return app::depot::definir_logo(source);
    }
};

TEST_F(LogoDocuments, SelonLeReglageEtLeFichier)
{
    EXPECT_EQ(ex::_parametres_documents(), "");  // aucun logo choisi
    const QString logo = choisir_logo();
    EXPECT_EQ(ex::_parametres_documents(), logo);
    // The switch hides the logo without forgetting it: setting it back to 1 below brings back the
    // same path, with no new choice.
    app::depot::definir_parametre("documents_logo", "0");
    EXPECT_EQ(ex::_parametres_documents(), "");
    app::depot::definir_parametre("documents_logo", "1");
    EXPECT_EQ(ex::_parametres_documents(), logo);
    // The setting still points to the file, but the file is gone. The path must not be returned,
    // or the page would carry a broken image.
    QFile::remove(logo);
    EXPECT_EQ(ex::_parametres_documents(), "");
}

TEST_F(LogoDocuments, ErreurDeBaseSansLogo)
{
    choisir_logo();
    // Makes reading the settings fail. A document must still come out, without a logo, so the
    // error is not passed on to the caller.
    conn().executer("DROP TABLE parametres");
    EXPECT_NO_THROW(EXPECT_EQ(ex::_parametres_documents(), ""));
}

TEST_F(LogoDocuments, LeBonPrendLeLogoDesReglagesSaufMasqueOuVide)
{
    const QString logo = choisir_logo();
    const QList<Enregistrement> ops{{{"article", "A"}}};
    // No logo argument is given, so both documents look it up in the settings.
    EXPECT_TRUE(ex::html_bon_livraison({}, ops).contains("<img src='" + logo + "'"));
    EXPECT_TRUE(ex::html_facture({}, ops).contains("<img src='" + logo + "'"));
    // A logo passed explicitly takes precedence over the settings, even when it is empty.
    EXPECT_FALSE(ex::html_bon_livraison({}, ops, "", "", 20.0, u8("Métrage"), QString("")).contains("<img"));
    // `nullopt` asks for the logo of the settings, but hiding the "logo" part still removes it.
    EXPECT_FALSE(ex::html_bon_livraison({}, ops, "", "", 20.0, u8("Métrage"), std::nullopt, {"logo"}).contains("<img"));
}

// --- Bon de livraison et facture ---

const Enregistrement CLIENT{{"nom", "Ali & Fils"}, {"ville", u8("Fès")}, {"code_client", "C-7"}};

// The figures are chosen to be easy to follow: 600 + 300 + 300 = 1200 with tax, and 10 + 2.5 +
// 1234 = 1246.5 metres. Some are stored as text, one with a decimal comma, to check that they are
// added up like the rest. Only the first line carries the date and the delivery type.
QList<Enregistrement> bon_de_trois()
{
    return {
        {{"numero_bl", "BL-42"}, {"date_operation", "2026-01-05"}, {"type_livraison", "Camion"},
         {"article", "Tube <b>"}, {"metrage", 10.0}, {"montant_livraison", 600.0}, {"prix_unitaire", 60.0}},
        {{"numero_bl", "BL-42"}, {"article", "Câble"}, {"metrage", u8("2,5")}, {"montant_livraison", 300.0}},
        {{"numero_bl", "BL-42"}, {"article", "Vis"}, {"metrage", 1234.0}, {"montant_livraison", u8("300")}},
    };
}

// The logo is passed explicitly, so the settings are not consulted and these tests can do without
// a database fixture.
QString bon(const QSet<QString>& masquer = {}, const QString& unite = u8("Métrage"))
{
    return ex::html_bon_livraison(CLIENT, bon_de_trois(), "Ferolan", "Tel 05\nRC 12", 20.0, unite, QString(""),
                                  masquer);
}

// Counts the rows from the table heading to its closing tag, blank filler rows included, then
// takes off the heading row. The search text is tied to the page's styling: if that margin
// changes, this helper must follow.
int lignes_du_corps(const QString& page)
{
    // Le tableau des articles est le seul à bordures fusionnées avec marge de 16 px.
    const qsizetype debut = page.indexOf("margin-top:16px;'><tr><th");
    const qsizetype fin = page.indexOf("</table>", debut);
    return page.mid(debut, fin - debut).count("<tr") - 1;
}

// Rebuilds the exact markup of an ordinary total row, so that label and value are checked as
// neighbours and not merely as present somewhere on the page. A change of style in the page has to
// be copied here.
QString ligne_total(const QString& libelle, const QString& valeur)
{
    return "border-bottom:1px solid #d5dfe2;'>" + libelle
         + "</td><td align='right' style='padding:5px 10px;border-bottom:1px solid #d5dfe2;'>" + valeur + "</td></tr>";
}

// Same principle for the highlighted row, the one that carries the amount to pay.
QString ligne_en_avant(const QString& libelle, const QString& valeur)
{
    return "font-weight:bold;'>" + libelle + "</td><td bgcolor='#0b5f78' align='right' style='padding:8px 10px;"
           "color:#ffffff;font-weight:bold;font-size:11pt;'>" + valeur + "</td></tr>";
}

TEST(BonLivraison, TroisLignes)
{
    const QString page = bon();
    EXPECT_TRUE(page.startsWith("<html><body"));
    EXPECT_TRUE(page.contains(">BON DE LIVRAISON</div>"));
    // Each label is checked together with its value. The stored date 2026-01-05 must come out as
    // 05/01/2026.
    for (const char* info : {">N°</td><td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>BL-42<",
                             ">Date</td><td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>05/01/2026<",
                             ">Code client</td><td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>C-7<",
                             ">Livraison</td><td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>Camion<"})
        EXPECT_TRUE(page.contains(u8(info))) << info;
    EXPECT_TRUE(page.contains(u8(">LIVRÉ À</div>")));
    EXPECT_TRUE(page.contains(">Ali &amp; Fils</div>"));
    for (const char* colonne : {">N°</th>", ">Désignation</th>", ">NbPcs</th>", ">Métrage</th>"})
        EXPECT_TRUE(page.contains(u8(colonne))) << colonne;
    // Numéros 1 à 3, une pièce par ligne, article échappé, quantité à la française.
    const QString c = "<td style='padding:7px 8px;text-align:";
    const QString b = ";border-bottom:1px solid #d5dfe2;'>";
    EXPECT_TRUE(page.contains("<tr>" + c + "center" + b + "1</td>" + c + "left" + b + "Tube &lt;b&gt;</td>" + c
                              + "right" + b + "1</td>" + c + "right" + b + "10,00</td></tr>"));
    // The second row has a tinted background and the first has none, hence the different opening
    // tag.
    EXPECT_TRUE(page.contains("<tr bgcolor='#f6f9fa'>" + c + "center" + b + "2</td>" + c + "left" + b + u8("Câble</td>")
                              + c + "right" + b + "1</td>" + c + "right" + b + "2,50</td></tr>"));
    EXPECT_TRUE(page.contains(c + "center" + b + "3</td>" + c + "left" + b + "Vis</td>" + c + "right" + b + "1</td>" + c
                              + "right" + b + "1 234,00</td></tr>"));
    // Three articles plus five blank rows: a short note is filled up to eight.
    EXPECT_EQ(lignes_du_corps(page), 8);
    EXPECT_TRUE(page.contains(ligne_total(u8("Total métrage"), "1 246,50")));
    EXPECT_TRUE(page.contains(ligne_total(u8("Nombre de pièces"), "3")));
    // 1200 with tax at 20 % gives 1200 / 1.2 = 1000 net and 200 of tax.
    EXPECT_TRUE(page.contains(ligne_total("Base HT", "1 000,00")));
    EXPECT_TRUE(page.contains(ligne_total("TVA 20,00 %", "200,00")));
    EXPECT_TRUE(page.contains(ligne_en_avant(u8("Net à payer"), "1 200,00")));
    EXPECT_TRUE(page.contains(u8("Arrêté le présent bon à la somme de : <b>Mille deux cents dirhams</b>")));
    EXPECT_TRUE(page.contains(u8("Reçu par le client (nom et signature)")));
    // The line break in the footer text becomes a <br/>, since a plain newline would not show in
    // HTML.
    EXPECT_TRUE(page.contains("color:#0b5f78;'>Ferolan</div><div style='font-size:7.5pt;color:#4a5e65;margin-top:2px;'>"
                              "Tel 05<br/>RC 12</div>"));
}

TEST(BonLivraison, HuitLignesOuPlusSansLigneVide)
{
    QList<Enregistrement> ops;
    for (int i = 0; i < 9; ++i)
        ops.append({{"article", QString("A%1").arg(i)}, {"metrage", 1.0}});
    const QString page = ex::html_bon_livraison({}, ops, "", "", 20.0, u8("Métrage"), QString(""));
    // Nine articles exceed the eight-row minimum, so no filler is added and none of the articles
    // is cut.
    EXPECT_EQ(lignes_du_corps(page), 9);
    EXPECT_FALSE(page.contains("&nbsp;"));
}

TEST(BonLivraison, PartiesMasquees)
{
    const QString complet = bon();
    // Each case lists what must vanish and also what must remain, so that hiding too much fails as
    // well. Hiding the tax leaves the amount to pay at 1 200,00, tax included. Hiding the company
    // removes its name but not its contact lines, and hiding the footer does the opposite.
    const struct {
        const char* cas;
        QSet<QString> masquer;
        QStringList absents, presents;
    } cas[] = {
        {"prix", {"prix"}, {"Base HT", "TVA 20,00 %", u8("Net à payer"), u8("Arrêté le présent bon")},
         {u8("Total métrage"), u8("Nombre de pièces"), u8("Reçu par le client")}},
        {"tva", {"tva"}, {"Base HT", "TVA 20,00 %"},
         {ligne_en_avant(u8("Net à payer"), "1 200,00"), u8("Mille deux cents dirhams")}},
        {"entreprise", {"entreprise"}, {"Ferolan"}, {"Tel 05<br/>RC 12"}},
        {"pied", {"pied"}, {"Tel 05", "border-top:2px solid"}, {"Ferolan"}},
    };
    for (const auto& c : cas) {
        const QString page = bon(c.masquer);
        for (const QString& a : c.absents)
            EXPECT_FALSE(page.contains(a)) << c.cas << " : " << a.toStdString();
        for (const QString& p : c.presents)
            EXPECT_TRUE(page.contains(p)) << c.cas << " : " << p.toStdString();
    }
    // Deux lignes de totaux quand les prix sont masqués, avec ou sans la TVA.
    EXPECT_EQ(bon({"prix"}).count("<tr><td style='padding:5px 10px;"), 2);
    EXPECT_FALSE(bon({"prix"}).contains("bgcolor='#0b5f78' style='padding:8px"));
    // Hiding the prices already covers the tax rows, so adding "tva" must not change a single
    // character.
    EXPECT_EQ(bon({"prix", "tva"}), bon({"prix"}));
    // An unknown part name is ignored and the full page comes out.
    EXPECT_EQ(bon({"inconnue"}), complet);
    EXPECT_FALSE(bon({"entreprise", "pied"}).contains("border-top:2px solid"));
}

TEST(BonLivraison, UniteEnQuantite)
{
    // The unit name feeds both the column heading and, in lower case, the label of the total; the
    // figures stay the same.
    const QString page = bon({}, u8("Quantité"));
    EXPECT_TRUE(page.contains(u8(">Quantité</th>")));
    EXPECT_TRUE(page.contains(ligne_total(u8("Total quantité"), "1 246,50")));
}

TEST(BonLivraison, SansLigne)
{
    const QString page = ex::html_bon_livraison({}, {}, "", "", 20.0, u8("Métrage"), QString(""));
    // The number and the date come from the lines, so without lines their rows are dropped instead
    // of being printed empty.
    EXPECT_FALSE(page.contains(u8(">N°</td>")));
    EXPECT_FALSE(page.contains(">Date</td>"));
    EXPECT_EQ(lignes_du_corps(page), 8);
    // Eight filler rows of four cells, one no-break space in each.
    EXPECT_EQ(page.count("&nbsp;"), 32);
    EXPECT_TRUE(page.contains(ligne_en_avant(u8("Net à payer"), "0,00")));
    EXPECT_TRUE(page.contains(u8("<b>Zéro dirham</b>")));
}

TEST(BonLivraison, TexteEnrichiLuParQt)
{
    const QList<Enregistrement> ops{{{"article", "<b>X</b>"}, {"metrage", 1.0}}};
    QTextDocument document;
    // Goes through Qt's own HTML reader, which interprets the markup. An unescaped article would
    // lose its tags and show as a bold X, whereas the text must keep them as typed.
    document.setHtml(ex::html_bon_livraison({}, ops, "", "", 20.0, u8("Métrage"), QString("")));
    const QString texte = document.toPlainText();
    EXPECT_TRUE(texte.contains("<b>X</b>")) << texte.toStdString();
    EXPECT_TRUE(texte.contains("BON DE LIVRAISON"));
}

// Same lines and same client as the delivery note, so the totals of the two documents can be
// compared directly.
QString facture(const QString& numero_facture, const QString& numero_bc = QString(),
                const Enregistrement& client = CLIENT)
{
    return ex::html_facture(client, bon_de_trois(), "Ferolan", "", 20.0, numero_facture, numero_bc, u8("Métrage"),
                            QString(""));
}

// The label is given with its leading ">" by the caller, which ties the match to the start of the
// cell.
QString info(const QString& libelle, const QString& valeur)
{
    return libelle + "</td><td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>" + valeur
         + "</td>";
}

TEST(Facture, NumerosEtTotaux)
{
    // A number made of spaces counts as absent: the delivery note number takes its place, and the
    // separate "N° BL" row is then left out so as not to repeat it.
    const QString sans_numero = facture("  ");
    EXPECT_TRUE(sans_numero.contains(">FACTURE</div>"));
    EXPECT_TRUE(sans_numero.contains(info(u8(">N°"), "BL-42")));
    EXPECT_FALSE(sans_numero.contains(u8("N° BL")));
    EXPECT_FALSE(sans_numero.contains(u8("N° BC")));

    // With a real number, trimmed of its spaces, the delivery note number moves to a row of its
    // own.
    const QString numerote = facture(" F-12 ", "BC 9");
    EXPECT_TRUE(numerote.contains(info(u8(">N°"), "F-12")));
    EXPECT_TRUE(numerote.contains(info(u8(">N° BL"), "BL-42")));
    EXPECT_TRUE(numerote.contains(info(u8(">N° BC"), "BC 9")));

    for (const char* colonne : {">Désignation</th>", ">Métrage</th>", ">Prix unitaire</th>", ">Montant TTC</th>"})
        EXPECT_TRUE(sans_numero.contains(u8(colonne))) << colonne;
    EXPECT_TRUE(sans_numero.contains(u8(">FACTURÉ À</div>")));
    EXPECT_TRUE(sans_numero.contains(ligne_total("Total HT", "1 000,00")));
    EXPECT_TRUE(sans_numero.contains(ligne_total("TVA 20,00 %", "200,00")));
    EXPECT_TRUE(sans_numero.contains(ligne_en_avant("Total TTC", "1 200,00")));
    // The wording agrees in the feminine with "facture", unlike that of the delivery note, while
    // the amount in words is the same.
    EXPECT_TRUE(sans_numero.contains(u8("Arrêtée la présente facture à la somme de : <b>Mille deux cents dirhams</b>")));
    EXPECT_FALSE(sans_numero.contains("Signature"));
    EXPECT_FALSE(sans_numero.contains("Notes :"));
}

TEST(Facture, PrixUnitaireDuMontantEtIdentifiants)
{
    // The stored price, 20, does not match the amount on purpose: the page must print 1080 / 60 =
    // 18, so that quantity × price gives the amount on the line.
    const QList<Enregistrement> ops{{{"article", "Tube"}, {"metrage", 60.0}, {"montant_livraison", 1080.0},
                                     {"prix_unitaire", 20.0}}};
    const QString page = ex::html_facture({}, ops, "", "", 20.0, "", "", u8("Métrage"), QString(""));
    const QString b = ";border-bottom:1px solid #d5dfe2;'>";
    EXPECT_TRUE(page.contains("text-align:left" + b + "Tube</td><td style='padding:7px 8px;text-align:right" + b
                              + "60,00</td><td style='padding:7px 8px;text-align:right" + b
                              + "18,00</td><td style='padding:7px 8px;text-align:right" + b + "1 080,00 </td>"));

    // The ICE line is printed even without a value, whereas the IF line appears only when it has
    // one. Values are trimmed, and one made of spaces counts as empty.
    EXPECT_EQ(ex::_lignes_identifiants({}), QStringList{"ICE :"});
    EXPECT_EQ(ex::_lignes_identifiants({{"ice", " "}, {"identifiant_fiscal", " 123 "}}),
              (QStringList{"ICE :", "IF : 123"}));
    EXPECT_EQ(ex::_lignes_identifiants({{"ice", "001"}, {"identifiant_fiscal", ""}}), QStringList{"ICE : 001"});
    // Customer identifiers are escaped like the names, and with no IF the ICE line is the last one
    // in its block.
    EXPECT_TRUE(facture("", "", {{"nom", "N"}, {"ice", "I<1>"}}).contains("<div>ICE : I&lt;1&gt;</div></td></tr></table>"));
}

}  // namespace

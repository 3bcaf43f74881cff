/*
 * Checks how text files (csv, txt, tsv), xlsx and xlsm workbooks and ods documents are read into
 * rows of typed cells. The tests write small files, pass them to app::tableur::lire and turn the
 * cells into text to compare whole tables; std::get is used where the type itself matters. For
 * xlsx, one workbook is produced by app::ecriture_xlsx and read back, while another is assembled
 * from raw XML parts. Text decoding and the conversion of day numbers are also called directly
 * through the internal header. Files that are missing, damaged or of an unknown format must raise
 * an error of the commun family.
 */
#include "app/tableur.h"

#include "app/ecriture_xlsx.h"
#include "app/tableur_interne.h"
#include "commun/erreurs.h"
#include "tableur_test.h"

#include <gtest/gtest.h>


using app::tableur::Lignes;
using app::tableur::Valeur;

namespace {

// Les lignes en textes, pour comparer d'un coup.
std::vector<QStringList> textes(const Lignes& lignes)
{
    // The type is lost here, as the number 12 and the text "12" look the same. An empty row gives
    // an empty list, distinct from a row with one empty cell.
    std::vector<QStringList> r;
    for (const auto& l : lignes) {
        QStringList t;
        for (const auto& v : l) t << app::tableur::texte(v);
        r.push_back(t);
    }
    return r;
}

std::vector<QStringList> lire_textes(const QString& nom, const QByteArray& octets)
{
    // The file name matters: its extension decides how the bytes are read.
    return textes(app::tableur::lire(tests::ecrire_octets(nom, octets)));
}

TEST(LectureTableurTexte, SeparateurSelonExtensionEtComptes)
{
    // In csv, ";" needs more occurrences than ",". a.csv has two against one, while b.csv has one
    // of each over the whole file and falls back to the comma. A tab does not split a txt, but it
    // alone splits a tsv, even one with more semicolons. The extension is read without regard to
    // case.
    struct Cas {
        const char* nom;
        QByteArray contenu;
        std::vector<QStringList> attendu;
    } cas[] = {
        {"a.csv", "a;b\nc;\"d,e\"\n", {{"a", "b"}, {"c", "d,e"}}},
        {"b.csv", "a;b\nc,d\n", {{"a;b"}, {"c", "d"}}},
        {"c.csv", "ab\ncd\n", {{"ab"}, {"cd"}}},
        {"d.txt", "a\tb\nc\td\n", {{"a\tb"}, {"c\td"}}},
        {"e.tsv", "a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
        {"f.tsv", "a,b;c\td;;\n", {{"a,b;c", "d;;"}}},
        {"G.CSV", "x;y;z\n", {{"x", "y", "z"}}},
    };
    for (const auto& c : cas) EXPECT_EQ(lire_textes(c.nom, c.contenu), c.attendu) << c.nom;
}

TEST(LectureTableurTexte, EncodagesEssayesDansLOrdre)
{
    // UTF-8 is tried first, then Windows-1252, then Latin-1. E9 followed by a space is not valid
    // UTF-8, so it becomes é and 80 becomes €. Byte 81 has no meaning in Windows-1252, so the pair
    // 80 81 falls through to Latin-1, which accepts any byte.
    struct Cas {
        QByteArray contenu;
        QString attendu;
    } cas[] = {
        {"\xEF\xBB\xBF" "caf\xC3\xA9", QStringLiteral("café")},
        {"caf\xE9 \x80", QStringLiteral("café €")},
        {"\x80\x81", QString(QChar(0x80)) + QChar(0x81)},
        {"\xC0\xAF", QStringLiteral("À¯")},                         // forme trop longue refusée
        {"\xED\xA0\x80", QStringLiteral("í") + QChar(0xA0) + QChar(0x20AC)},  // moitié de paire refusée
        {QByteArray("a\0b\0", 4), QStringLiteral("a") + QChar(0) + u'b' + QChar(0)},  // UTF-16 octet par octet
    };
    for (const auto& c : cas) EXPECT_EQ(app::tableur::interne::decoder_texte(c.contenu), c.attendu) << c.contenu.toHex().constData();
    // Left in place, the mark would stick to the first heading, which would no longer equal "Nom".
    EXPECT_EQ(lire_textes("bom.csv", "\xEF\xBB\xBFNom;Ville\n"), (std::vector<QStringList>{{"Nom", "Ville"}}));
}

TEST(LectureTableurTexte, LignesVidesGuillemetsEtFinsDeLigne)
{
    // A blank line stays as an empty row, so later rows keep their position.
    EXPECT_EQ(lire_textes("v.csv", "a\n\nb\n"), (std::vector<QStringList>{{"a"}, {}, {"b"}}));
    // A line break inside quotes does not end the row, but it is dropped: "un" and "deux" are
    // joined. CR LF counts as a single end of line.
    EXPECT_EQ(lire_textes("q.csv", "\"un\ndeux\",x\r\ny\n"), (std::vector<QStringList>{{"undeux", "x"}, {"y"}}));
    // A doubled quote gives one quote, and text after a closing quote is added to the field. A
    // quote that does not open the field, here after a space, is an ordinary character.
    EXPECT_EQ(lire_textes("d.csv", "\"a\"\"b\",\"c\"d, e\"f\n"),
              (std::vector<QStringList>{{"a\"b", "cd", " e\"f"}}));
    EXPECT_EQ(lire_textes("o.csv", "a,\"ouvert"), (std::vector<QStringList>{{"a", "ouvert"}}));
    // Eight less common line separators between nine digits, hence nine rows. The literal is split
    // so that a digit is not taken as part of the hexadecimal escape before it.
    const QByteArray separateurs = "1\v2\f3\x1C" "4\x1D" "5\x1E" "6\xC2\x85" "7\xE2\x80\xA8" "8\xE2\x80\xA9" "9";
    EXPECT_EQ(lire_textes("s.csv", separateurs).size(), 9u);
}

TEST(LectureTableur, ExtensionsEtFichiersRefuses)
{
    // Returns the wording so that it can be compared; the fixed text at the end makes an absent
    // error visible in the failure.
    const auto message = [](const QString& chemin) {
        try {
            app::tableur::lire(chemin);
        } catch (const commun::Erreur& e) {
            return e.message();
        }
        return QStringLiteral("(aucune erreur)");
    };
    // The extension is quoted in lower case, and a name without one leaves nothing after the
    // colon.
    EXPECT_EQ(message(tests::ecrire_octets("x.PDF", "%PDF")), "Format non reconnu : .pdf");
    EXPECT_EQ(message(tests::ecrire_octets("sans_extension", "a")), "Format non reconnu : ");
    EXPECT_THROW(app::tableur::lire(tests::chemin_tmp("absent.csv")), commun::ErreurFichier);
    EXPECT_THROW(app::tableur::lire(tests::chemin_tmp("absent.xlsx")), commun::ErreurFichier);
    // Begins with the zip signature but has no valid archive behind it, so the failure comes from
    // opening the content.
    EXPECT_THROW(app::tableur::lire(tests::ecrire_octets("abime.xlsx", "PK\x03\x04 pas un zip")), commun::Erreur);
    const QString xlsx = tests::ecrire_zip("deguise.xlsx", {{"a.xml", "<a/>"}});
    const QString xls = tests::chemin_tmp("deguise.xls");
    QFile::copy(xlsx, xls);
    EXPECT_THROW(app::tableur::lire(xls), commun::Erreur);
    EXPECT_THROW(app::tableur::lire(tests::ecrire_octets("abime.xls", QByteArray(600, 'x'))), commun::Erreur);
    // A repeat count that is not a number makes the whole file fail, unlike a count of 0, which is
    // accepted further down.
    const QString ods = tests::ecrire_ods(
        "repete.ods", "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"x\"/>"
                      "</table:table-row></table:table>");
    EXPECT_THROW(app::tableur::lire(ods), commun::Erreur);
}

TEST(LectureTableur, TexteDesValeurs)
{
    const QDateTime jour(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC);
    // A real number keeps ".0", and a date shows its time even at midnight. Text is not trimmed,
    // and an empty cell gives an empty text.
    const std::vector<std::pair<Valeur, QString>> cas{
        {Valeur{qint64(12)}, "12"},      {Valeur{12.0}, "12.0"},  {Valeur{1e16}, "1e+16"},
        {Valeur{true}, "True"},          {Valeur{false}, "False"}, {Valeur{jour}, "2026-01-05 00:00:00"},
        {Valeur{QStringLiteral(" a ")}, " a "}, {Valeur{}, ""},
    };
    for (const auto& [v, attendu] : cas) EXPECT_EQ(app::tableur::texte(v), attendu);
}

// Classeur à deux feuilles : la première cachée, la seconde active.
QString classeur_ecrit()
{
    const QString chemin = tests::chemin_tmp("ecrit.xlsx");
    app::ecriture_xlsx::Classeur c;
    const int premiere = c.ajouter_feuille(QStringLiteral("Données"));
    const int seconde = c.ajouter_feuille(QStringLiteral("Autre"));
    app::ecriture_xlsx::Style date;
    date.format_nombre = QStringLiteral("dd/mm/yyyy");
    const int style_date = c.ajouter_style(date);
    c.ecrire(premiere, 0, 0, QStringLiteral("Nom"));
    c.ecrire(premiere, 0, 2, QStringLiteral("Prix"));
    c.ecrire(premiere, 1, 0, 42.0);
    c.ecrire(premiere, 1, 1, 12.5);
    c.ecrire(premiere, 1, 2, 1e16);
    // 46300 is stored as a plain number; the date style is what makes the reader return a date.
    c.ecrire(premiere, 2, 0, 46300.0, style_date);
    c.ecrire(premiere, 2, 1, true);
    c.ecrire(seconde, 0, 0, QStringLiteral("pas lue"));
    // Neither the active sheet nor the visible one is the first, so a reader that relied on either
    // would return "pas lue".
    c.activer(seconde);
    c.cacher(premiere);
    c.enregistrer(chemin);
    return chemin;
}

TEST(LectureTableurXlsx, PremiereFeuilleValeursTypees)
{
    const Lignes lignes = app::tableur::lire(classeur_ecrit());
    ASSERT_EQ(lignes.size(), 3u);
    EXPECT_EQ(textes(lignes)[0], (QStringList{"Nom", "", "Prix"}));
    // Written as 42.0 but read as an integer because it has no fraction, whereas 1e16 stays a
    // double.
    EXPECT_EQ(std::get<qint64>(lignes[1][0]), 42);
    EXPECT_EQ(std::get<double>(lignes[1][1]), 12.5);
    EXPECT_EQ(std::get<double>(lignes[1][2]), 1e16);
    EXPECT_EQ(std::get<QDateTime>(lignes[2][0]), QDateTime(QDate(2026, 10, 5), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(std::get<bool>(lignes[2][1]), true);
    // Nothing was written in this cell: the row is padded to the width of the sheet, and lire
    // gives an empty text.
    EXPECT_EQ(std::get<QString>(lignes[2][2]), "");
    const auto feuilles = app::tableur::classeur_xlsx(classeur_ecrit());
    ASSERT_EQ(feuilles.size(), 2u);
    EXPECT_EQ(feuilles[0].nom, "Données");
    EXPECT_EQ(feuilles[1].nom, "Autre");
    // classeur_xlsx keeps the difference that lire erases: a cell never written is std::monostate
    // here.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(feuilles[0].lignes[0][1]));
}

// Classeur écrit à la main : calendrier 1904, formats de date maison,
// lignes sautées et relations à chemin absolu.
TEST(LectureTableurXlsx, DatesFormatsEtLignesManquantes)
{
    const QByteArray classeur =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<workbookPr date1904=\"1\"/><sheets><sheet name=\"F\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // Targets come in three forms: absolute, relative to the xl folder, and going up through "..".
    // All must lead to a part of the archive.
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"/xl/f.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"../xl/partage.xml\"/></Relationships>";
    // Entry 1 is made of runs to be joined, keeping the final space: "riche ". The phonetic guide
    // is not part of the text.
    const QByteArray partage =
        "<sst><si><t>zéro</t></si><si><r><t>ri</t></r><r><t xml:space=\"preserve\">che </t></r>"
        "<rPh><t>phonétique</t></rPh></si></sst>";
    // A cell's s is a position in cellXfs, not a format number. Style 2 leads to format 164, where
    // the letters in [Red] and in the quoted word must not pass for a date; style 3 leads to 165,
    // a real date format.
    const QByteArray styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[Red]0.00;&quot;jours&quot;\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy\\-mm\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>"
        "</styleSheet>";
    // The first row present is number 2 and B2 is missing, so an empty row and an empty cell must
    // be filled in. Formulas are not calculated: H2 gives its stored 84, and G2, with no stored
    // value, an empty text.
    const QByteArray feuille =
        "<worksheet><sheetData>"
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>0</v></c><c r=\"C2\" s=\"2\"><v>3.5</v></c>"
        "<c r=\"D2\" s=\"3\"><v>1</v></c><c r=\"E2\" t=\"e\"><v>#DIV/0!</v></c>"
        "<c r=\"F2\" t=\"str\"><f>A1</f><v>calc</v></c><c r=\"G2\"><f>1/0</f></c>"
        "<c r=\"H2\"><f>A2*2</f><v>84</v></c><c r=\"I2\" t=\"s\"><v>1</v></c></row>"
        "</sheetData></worksheet>";
    const QString chemin = tests::ecrire_zip(
        "main.xlsm", {{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
                                      "Target=\"xl/workbook.xml\"/></Relationships>"},
                      {"xl/workbook.xml", classeur},
                      {"xl/_rels/workbook.xml.rels", rels},
                      {"xl/styles.xml", styles},
                      {"xl/partage.xml", partage},
                      {"xl/f.xml", feuille}});
    const auto lignes = textes(app::tableur::lire(chemin));
    ASSERT_EQ(lignes.size(), 2u);
    EXPECT_TRUE(lignes[0].isEmpty());
    // In the 1904 calendar day 0 is 1 January 1904, so A2 gives that date and D2, with 1, the next
    // day.
    EXPECT_EQ(lignes[1], (QStringList{"1904-01-01 00:00:00", "", "3.5", "1904-01-02 00:00:00", "#DIV/0!", "calc", "", "84", "riche "}));
}

TEST(LectureTableurXlsx, NumerosDeJoursDuCalendrier1900)
{
    using app::tableur::interne::date_du_numero;
    // The fraction is the time of day: 0.75 of 24 hours is 18:00.
    EXPECT_EQ(date_du_numero(46300, false), QDateTime(QDate(2026, 10, 5), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(date_du_numero(46300.75, false), QDateTime(QDate(2026, 10, 5), QTime(18, 0), Qt::UTC));
    EXPECT_EQ(date_du_numero(1, false).date(), QDate(1900, 1, 1));
    // The 1900 calendar counts a 29 February that did not exist, as number 60. So 59 is 28
    // February, 61 is 1 March, and numbers from 61 on are shifted by one day.
    EXPECT_EQ(date_du_numero(59, false).date(), QDate(1900, 2, 28));
    EXPECT_EQ(date_du_numero(61, false).date(), QDate(1900, 3, 1));
}

TEST(LectureTableurOds, CasesRepeteesParagraphesEtFusions)
{
    // A repeated cell is expanded, but a repeated row is read once. Paragraphs are joined by a
    // space, while a span continues the word. A count of 0 gives no cell, hence the empty row. A
    // covered cell is skipped, so "n" directly follows "m", and just the first table is read.
    struct Cas {
        const char* nom;
        QByteArray corps;
        std::vector<QStringList> attendu;
    } cas[] = {
        {"rep.ods", "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"3\">"
                    "<text:p>x</text:p></table:table-cell><table:table-cell/></table:table-row></table:table>",
         {{"x", "x", "x", ""}}},
        {"par.ods", "<table:table><table:table-row><table:table-cell><text:p>a</text:p><text:p>b</text:p>"
                    "</table:table-cell><table:table-cell><text:p>av<text:span>ec</text:span>ant</text:p>"
                    "</table:table-cell></table:table-row></table:table>",
         {{"a b", "avant"}}},
        {"lig.ods", "<table:table><table:table-header-rows><table:table-row table:number-rows-repeated=\"5\">"
                    "<table:table-cell><text:p>t</text:p></table:table-cell></table:table-row>"
                    "</table:table-header-rows><table:table-row><table:table-cell table:number-columns-repeated=\"0\"/>"
                    "</table:table-row></table:table>",
         {{"t"}, {}}},
        {"fus.ods", "<table:table><table:table-row><table:table-cell table:number-columns-spanned=\"2\">"
                    "<text:p>m</text:p></table:table-cell><table:covered-table-cell><text:p>cache</text:p>"
                    "</table:covered-table-cell><table:table-cell><text:p>n</text:p></table:table-cell>"
                    "</table:table-row></table:table><table:table><table:table-row><table:table-cell>"
                    "<text:p>seconde</text:p></table:table-cell></table:table-row></table:table>",
         {{"m", "n"}}},
        {"vide.ods", "", {}},
    };
    for (const auto& c : cas) EXPECT_EQ(textes(app::tableur::lire(tests::ecrire_ods(c.nom, c.corps))), c.attendu) << c.nom;
}

}  // namespace

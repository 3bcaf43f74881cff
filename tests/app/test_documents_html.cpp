// Morceaux du modèle A4 des documents, comparés en entier au texte attendu.
#include "app/documents_html.h"

#include "support/donnees_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace html = app::documents_html;
using commun::Enregistrement;
using commun::Valeur;

namespace {

// Compares the HTML fragments of an A4 document with their full expected text, so a changed space,
// attribute or colour is enough to fail a test. Each test calls one or two builders of
// app::documents_html and rebuilds the expected markup from small local lambdas or literals. The
// main rule under test is which inputs are escaped, such as names, titles and labels, and which
// are inserted as ready-made HTML, such as table cells, total values and the page body. Accented
// literals pass through this helper so that they are read as UTF-8.
QString u8(const char* texte) { return QString::fromUtf8(texte); }

TEST(DocumentsHtml, Echappement)
{
    EXPECT_EQ(html::_e(Valeur()), "");
    // Ampersands and angle brackets are escaped, quotes are left alone.
    EXPECT_EQ(html::_e(u8("l'a & <b>")), "l'a &amp; &lt;b&gt;");
    EXPECT_EQ(html::_e(qint64(12)), "12");
    // Text that already looks escaped is escaped again, so callers must pass raw text and do it
    // only once.
    EXPECT_EQ(html::_e(u8("\"x\" &amp;")), "\"x\" &amp;amp;");
}

TEST(DocumentsHtml, EnteteSansLogo)
{
    const QString attendu = u8(
        "\n<table width='100%' cellspacing='0' cellpadding='0'>\n<tr>\n  "
        "\n  <td valign='middle' style='padding-right:12px;'>\n    "
        "<div style='font-size:16pt;font-weight:bold;color:#0b5f78;'>A &amp; B"
        "</div>\n  </td>\n  <td width='44%' valign='top' bgcolor='#0b5f78' style='padding:10px 14px;'>\n    "
        "<div style='font-size:15pt;font-weight:bold;color:#ffffff;letter-spacing:1px;'>BON"
        "</div>\n    <table width='100%' cellspacing='0' cellpadding='0' style='margin-top:4px;'>"
        "<tr><td style='color:#dbeef3;font-size:8pt;padding:1px 0;'>N°</td>"
        "<td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>12</td></tr>"
        "<tr><td style='color:#dbeef3;font-size:8pt;padding:1px 0;'>Zéro</td>"
        "<td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>0</td></tr>"
        "</table>\n  </td>\n</tr>\n</table>");
    // Null and empty values drop their row, while a numeric zero is a real value and keeps it.
    // Only two of the four rows therefore appear in the expected text.
    const QList<html::Info> infos = {
        {u8("N°"), u8("12")}, {u8("Absent"), Valeur()}, {u8("Vide"), u8("")}, {u8("Zéro"), qint64(0)}};
    EXPECT_EQ(html::entete("BON", "A & B", infos), attendu);
    // A path to a missing file gives the same header as no logo at all.
    EXPECT_EQ(html::entete("BON", "A & B", infos, tests::dossier_tmp() + "/absent.png"), attendu);
}

TEST(DocumentsHtml, LogoDUnFichierExistant)
{
    // Both kinds of quote appear in the folder name, because the path ends up inside a quoted src
    // attribute.
    const QString dossier = tests::dossier_tmp() + "/l'o\"go";
    ASSERT_TRUE(QDir().mkpath(dossier));
    const QString chemin = dossier + "/logo.png";
    // An empty file is enough: the logo is accepted because the file exists, and its content is
    // not examined.
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // replace changes the string in place, so it works on a copy and leaves chemin usable below.
    const QString attendu_chemin = QString(chemin).replace("'", "&#x27;").replace("\"", "&quot;");
    EXPECT_EQ(html::_logo(chemin), "<img src='" + attendu_chemin + "' height='58'/>");
    // Un chemin noté à la Windows.
    EXPECT_EQ(html::_logo(QString(chemin).replace('/', '\\')), "<img src='" + attendu_chemin + "' height='58'/>");
    // With a logo, a cell 70 wide comes before the title cell; without one, that place stays
    // empty.
    EXPECT_TRUE(html::entete("T", "E", {}, chemin)
                    .startsWith("\n<table width='100%' cellspacing='0' cellpadding='0'>\n<tr>\n  "
                                "<td width='70' valign='middle'><img src='"));
    // A null path, an empty one, a folder, a missing file and a path with an embedded null
    // character all give no image. The explicit length 3 keeps the characters after the null.
    for (const QString& rien : {QString(), QString(""), dossier, dossier + "/absent.png", QString::fromLatin1("a\0b", 3)})
        EXPECT_EQ(html::_logo(rien), "") << rien.toStdString();
}

TEST(DocumentsHtml, CadreClient)
{
    const QString debut = u8("<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:14px;'>"
                             "<tr><td width='52%'></td><td bgcolor='#e8f2f5' style='padding:10px 14px;"
                             "border-left:3px solid #0b5f78;'>");
    const QString fin = "</td></tr></table>";
    const auto etiquette = [](const QString& texte) {
        return "<div style='font-size:7.5pt;color:#4a5e65;font-weight:bold;letter-spacing:1px;'>" + texte + "</div>";
    };
    const auto nom = [](const QString& texte) {
        return "<div style='font-size:12pt;font-weight:bold;margin-top:2px;'>" + texte + "</div>";
    };
    // The label is put in capitals, accents included. A missing name still leaves its empty block,
    // whereas missing address and telephone lines vanish.
    EXPECT_EQ(html::cadre_client({{"ville", u8("Fès")}}, u8("Livré à")),
              debut + etiquette(u8("LIVRÉ À")) + nom("") + u8("<div>Fès</div>") + fin);
    // The order of the lines is fixed by the builder: the town precedes the telephone although the
    // record lists them the other way round.
    EXPECT_EQ(html::cadre_client({{"nom", "A<B"}, {"adresse", ""}, {"telephone", "06"}, {"ville", "Rabat"}}),
              debut + etiquette("CLIENT") + nom("A&lt;B") + "<div>Rabat</div><div>06</div>" + fin);
    // Capitals must be applied before escaping, otherwise &amp; would become &AMP;. The ß becomes
    // SS, and extra lines are kept even when empty.
    EXPECT_EQ(html::cadre_client({}, u8("Straße & co"), {"ICE :", "", "IF : <1>"}),
              debut + etiquette("STRASSE &amp; CO") + nom("") + "<div>ICE :</div><div></div><div>IF : &lt;1&gt;</div>"
                  + fin);
}

TEST(DocumentsHtml, TableauZebreSurUnSeulCompteur)
{
    const QList<html::Colonne> colonnes = {{"N°", 7, "center"}, {"A & B", 93, "left"}};
    const QString debut = u8("<table width='100%' cellspacing='0' cellpadding='0' "
                             "style='border-collapse:collapse;margin-top:16px;'><tr>"
                             "<th width='7%' bgcolor='#0b5f78' style='color:#ffffff;padding:7px 8px;"
                             "text-align:center;font-weight:bold;'>N°</th>"
                             "<th width='93%' bgcolor='#0b5f78' style='color:#ffffff;padding:7px 8px;"
                             "text-align:left;font-weight:bold;'>A &amp; B</th></tr>");
    // The value goes in unescaped, as the bold X below shows, so callers must escape cell text
    // themselves. Column headings are escaped by the builder.
    const auto cellule = [](const QString& alignement, const QString& valeur) {
        return "<td style='padding:7px 8px;text-align:" + alignement + ";border-bottom:1px solid #d5dfe2;'>" + valeur
             + "</td>";
    };
    const QString vide = "<td style='padding:7px 8px;border-bottom:1px solid #d5dfe2;'>&nbsp;</td>";
    const QString zebre = " bgcolor='#f6f9fa'";

    QString attendu = debut;
    attendu += "<tr>" + cellule("center", "1") + cellule("left", "<b>X</b>") + "</tr>";
    attendu += "<tr" + zebre + ">" + cellule("center", "2") + "</tr>";  // valeur manquante : cellule en moins
    attendu += "<tr>" + cellule("center", "3") + cellule("left", "c") + "</tr>";  // valeur en trop ignorée
    // Filler rows continue the count of the data rows. After data rows 0 to 2 they take ranks 3 to
    // 7, and odd ranks are tinted.
    for (int rang = 3; rang < 8; ++rang)
        attendu += "<tr" + QString(rang % 2 ? zebre : "") + ">" + vide + vide + "</tr>";
    attendu += "</table>";
    const QString obtenu = html::tableau(colonnes, {{"1", "<b>X</b>"}, {"2"}, {"3", "c", "trop"}}, 5);
    EXPECT_EQ(obtenu, attendu);
    // Tinted ranks are 1, 3, 5 and 7: one data row and three filler rows.
    EXPECT_EQ(obtenu.count(zebre), 4);

    EXPECT_EQ(html::tableau(colonnes, {}, 0), debut + "</table>");
    // A negative number of filler rows is treated as zero.
    EXPECT_EQ(html::tableau(colonnes, {}, -3), debut + "</table>");
    EXPECT_TRUE(html::tableau(colonnes, {}, 1).startsWith(debut + "<tr><td"));
}

TEST(DocumentsHtml, Remplissage)
{
    // The filler completes the table up to 8 rows by default: 3 rows need 5 more, and 12 rows need
    // none rather than a negative number.
    EXPECT_EQ(html::remplissage(3), 5);
    EXPECT_EQ(html::remplissage(8), 0);
    EXPECT_EQ(html::remplissage(12), 0);
    // The second argument replaces the target of 8, so with a target of 0 there is nothing to
    // fill.
    EXPECT_EQ(html::remplissage(3, 0), 0);
    EXPECT_EQ(html::remplissage(0), 8);
}

TEST(DocumentsHtml, Totaux)
{
    const QString attendu = u8(
        "<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:12px;'><tr><td width='60%'></td>"
        "<td width='40%'><table width='100%' cellspacing='0' cellpadding='0' style='border-collapse:collapse;'>"
        "<tr><td style='padding:5px 10px;color:#4a5e65;border-bottom:1px solid #d5dfe2;'>Base &lt;HT&gt;</td>"
        "<td align='right' style='padding:5px 10px;border-bottom:1px solid #d5dfe2;'>1 000,00</td></tr>"
        "<tr><td bgcolor='#0b5f78' style='padding:8px 10px;color:#ffffff;font-weight:bold;'>Net à payer</td>"
        "<td bgcolor='#0b5f78' align='right' style='padding:8px 10px;color:#ffffff;font-weight:bold;"
        "font-size:11pt;'><i>1 200,00</i></td></tr>"
        "</table></td></tr></table>");
    // The third field selects the highlighted row. Labels are escaped but values are not, and a
    // block 40 wide leaves 60 to the empty cell on its left.
    EXPECT_EQ(html::totaux({{"Base <HT>", "1 000,00"}, {u8("Net à payer"), "<i>1 200,00</i>", true}}, 40), attendu);
    // Without rows the frame is still produced, with the default width of 46 against 54.
    EXPECT_EQ(html::totaux({}),
              "<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:12px;'><tr><td width='54%'></td>"
              "<td width='46%'><table width='100%' cellspacing='0' cellpadding='0' style='border-collapse:collapse;'>"
              "</table></td></tr></table>");
}

TEST(DocumentsHtml, LettresEtSignatures)
{
    EXPECT_EQ(html::en_lettres(u8("Deux dirhams & <b>")),
              u8("<p style='margin-top:12px;font-size:9.5pt;'>Arrêté le présent document à la somme de : "
                 "<b>Deux dirhams &amp; &lt;b&gt;</b></p>"));
    // Two boxes of 47 percent and a gap of 6 fill the whole width.
    const auto boite = [](const QString& legende) {
        return "<td width='47%' style='border:1px solid #d5dfe2;padding:6px 10px;' valign='top'>"
               "<span style='font-size:8pt;color:#4a5e65;'>"
             + legende + "</span><br/><br/><br/><br/></td>";
    };
    EXPECT_EQ(html::signatures(),
              "<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:16px;'><tr>"
                  + boite("Signature et cachet de l'entreprise") + "<td width='6%'></td>" + boite("Signature du client")
                  + "</tr></table>");
    // Custom captions are escaped like any other text.
    EXPECT_TRUE(html::signatures("A&B", "<C>").contains(boite("A&amp;B") + "<td width='6%'></td>" + boite("&lt;C&gt;")));
}

TEST(DocumentsHtml, PiedNoteEtPage)
{
    EXPECT_EQ(html::pied("", ""), "");
    const QString debut = "<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:18px;'>"
                          "<tr><td style='border-top:2px solid #0b5f78;padding-top:6px;' align='center'>";
    const QString fin = "</td></tr></table>";
    // Only the line feed becomes a break, so the carriage return of a Windows line ending stays in
    // front of it.
    EXPECT_EQ(html::pied("", "a<b\nc\r\nd"),
              debut + "<div style='font-size:7.5pt;color:#4a5e65;margin-top:2px;'>a&lt;b<br/>c\r<br/>d</div>" + fin);
    EXPECT_EQ(html::pied("S&A", ""), debut + "<div style='font-weight:bold;font-size:10pt;color:#0b5f78;'>S&amp;A</div>" + fin);

    EXPECT_EQ(html::note(QString()), "");
    // A note made only of blanks, non-breaking space included, produces nothing.
    EXPECT_EQ(html::note(u8("  \n \u00a0\t")), "");
    EXPECT_EQ(html::note("un\ndeux"),
              "<p style='margin-top:10px;font-size:9pt;color:#4a5e65;'><b>Notes :</b> un<br/>deux</p>");
    // Blanks are ignored only when deciding whether a note exists: the leading line break and the
    // trailing space are kept in the output.
    EXPECT_EQ(html::note("\nx "),
              "<p style='margin-top:10px;font-size:9pt;color:#4a5e65;'><b>Notes :</b> <br/>x </p>");

    EXPECT_EQ(html::page(""),
              "<html><body style=\"font-family:'Segoe UI','DejaVu Sans',Arial,sans-serif;font-size:9pt;"
              "color:#14262c;\"></body></html>");
    // The body is inserted as it is, because it is made of fragments that are already HTML.
    EXPECT_TRUE(html::page("<b>&</b>").contains(";\"><b>&</b></body>"));
}

}  // namespace

// Modèle A4 commun des documents commerciaux.
#include "app/documents_html.h"

#include "commun/texte.h"

#include <QFileInfo>

#include <algorithm>

namespace app::documents_html {

namespace {

// Les sauts de ligne deviennent <br/> après l'échappement : les balises restent.
QString avec_sauts(const QString& texte)
{
    return _e(texte).replace(u'\n', QStringLiteral("<br/>"));
}

QString nombre(int n)
{
    return QString::number(n);
}

}  // namespace

QString _e(const commun::Valeur& texte)
{
    // Null becomes an empty string, which entete and cadre_client use to leave out rows without a
    // value.
    if (commun::est_nul(texte))
        return QString();
    QString resultat = commun::texte_valeur(texte);
    // The ampersand must be replaced first. Otherwise "<" would become "&lt;" and then "&amp;lt;",
    // and the reader would see the entity itself. Quotes are left alone, so the result suits text
    // between tags, not attribute values.
    resultat.replace(u'&', QStringLiteral("&amp;"));
    resultat.replace(u'<', QStringLiteral("&lt;"));
    resultat.replace(u'>', QStringLiteral("&gt;"));
    return resultat;
}

QString _logo(const QString& chemin)
{
    if (chemin.isEmpty() || chemin.contains(QChar(u'\0')))
        return QString();
    // Un chemin noté sous Windows garde ses barres obliques inverses.
    const QString avant = QString(chemin).replace(u'\\', u'/');
    // A missing file or a directory gives no image, and the document is still produced without a
    // logo.
    if (!QFileInfo(avant).isFile())
        return QString();
    // The path lands inside an attribute, hence echapper_html here rather than _e.
    return QStringLiteral("<img src='") + commun::texte::echapper_html(avant) + QStringLiteral("' height='58'/>");
}

QString entete(const QString& titre, const QString& entreprise, const QList<Info>& infos, const QString& logo)
{
    QString html = QStringLiteral("\n<table width='100%' cellspacing='0' cellpadding='0'>\n<tr>\n  ");
    // The logo cell exists only when there is an image; otherwise the company name starts at the
    // left edge.
    if (const QString image = _logo(logo); !image.isEmpty())
        html += QStringLiteral("<td width='70' valign='middle'>") + image + QStringLiteral("</td>");
    html += QStringLiteral("\n  <td valign='middle' style='padding-right:12px;'>\n    "
                           "<div style='font-size:16pt;font-weight:bold;color:")
          + COULEUR + QStringLiteral(";'>") + _e(entreprise);
    html += QStringLiteral("</div>\n  </td>\n  <td width='44%' valign='top' bgcolor='") + COULEUR
          + QStringLiteral("' style='padding:10px 14px;'>\n    "
                           "<div style='font-size:15pt;font-weight:bold;color:#ffffff;letter-spacing:1px;'>")
          + _e(titre);
    html += QStringLiteral("</div>\n    <table width='100%' cellspacing='0' cellpadding='0' style='margin-top:4px;'>");
    for (const Info& info : infos) {
        const QString valeur = _e(info.valeur);
        // An empty value drops the whole row, label included, so callers can pass optional details
        // without testing them.
        if (valeur.isEmpty())
            continue;
        html += QStringLiteral("<tr><td style='color:#dbeef3;font-size:8pt;padding:1px 0;'>") + _e(info.libelle)
              + QStringLiteral("</td><td align='right' style='color:#ffffff;font-weight:bold;padding:1px 0 1px 10px;'>")
              + valeur + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table>\n  </td>\n</tr>\n</table>");
    return html;
}

QString cadre_client(const commun::Enregistrement& client, const QString& libelle,
                     const QStringList& lignes_supplementaires)
{
    // The empty 52% cell pushes the client frame into the right half of the page.
    QString html = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:14px;'>"
                                  "<tr><td width='52%'></td><td bgcolor='")
                 + COULEUR_CLAIRE + QStringLiteral("' style='padding:10px 14px;border-left:3px solid ") + COULEUR
                 + QStringLiteral(";'>");
    // Capitales d'abord, échappement ensuite : une entité n'est jamais mise en capitales.
    html += QStringLiteral("<div style='font-size:7.5pt;color:") + TEXTE_2
          + QStringLiteral(";font-weight:bold;letter-spacing:1px;'>") + _e(libelle.toUpper()) + QStringLiteral("</div>");
    html += QStringLiteral("<div style='font-size:12pt;font-weight:bold;margin-top:2px;'>")
          + _e(client.valeur(QStringLiteral("nom"))) + QStringLiteral("</div>");
    // Address lines keep this fixed order, and those that are null or empty disappear. The name
    // above is printed in all cases.
    for (const char* cle : {"adresse", "ville", "telephone"}) {
        const QString valeur = _e(client.valeur(QString::fromLatin1(cle)));
        if (!valeur.isEmpty())
            html += QStringLiteral("<div>") + valeur + QStringLiteral("</div>");
    }
    // Unlike the address lines, these are not filtered: an empty string still produces an empty
    // div.
    for (const QString& ligne : lignes_supplementaires)
        html += QStringLiteral("<div>") + _e(ligne) + QStringLiteral("</div>");
    html += QStringLiteral("</td></tr></table>");
    return html;
}

// Column widths are percentages. Titles are escaped here, but cells are inserted as ready HTML, so
// the caller must already have escaped their text.
QString tableau(const QList<Colonne>& colonnes, const QList<QStringList>& lignes, int remplissage_mm)
{
    QString html = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0' "
                                  "style='border-collapse:collapse;margin-top:16px;'><tr>");
    for (const Colonne& c : colonnes)
        html += QStringLiteral("<th width='") + nombre(c.largeur) + QStringLiteral("%' bgcolor='") + COULEUR
              + QStringLiteral("' style='color:#ffffff;padding:7px 8px;text-align:") + c.alignement
              + QStringLiteral(";font-weight:bold;'>") + _e(c.titre) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");

    // Un seul compteur pour les lignes de données et les lignes vides.
    int rang = 0;
    // Captures rang by reference, so each call sees the current row. With 3 data rows and 2 empty
    // ones, the ranks run from 0 to 4 and rows 1 and 3 are tinted: the striping continues into the
    // filler.
    const auto fond = [&rang] {
        return rang % 2 == 1 ? QStringLiteral(" bgcolor='") + ZEBRE + u'\'' : QString();
    };
    for (const QStringList& ligne : lignes) {
        html += QStringLiteral("<tr") + fond() + u'>';
        // Bounds the loop by the shorter list. Five cells for three columns lose the last two; two
        // cells for three columns leave the row one cell short.
        const qsizetype n = std::min(ligne.size(), colonnes.size());
        for (qsizetype i = 0; i < n; ++i)
            html += QStringLiteral("<td style='padding:7px 8px;text-align:") + colonnes[i].alignement
                  + QStringLiteral(";border-bottom:1px solid ") + GRIS_LIGNE + QStringLiteral(";'>") + ligne[i]
                  + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
        ++rang;
    }
    // The non-breaking space gives the empty cell a line of text, so filler rows get height. The
    // cell is built once and repeated for each column.
    const QString cellule_vide = QStringLiteral("<td style='padding:7px 8px;border-bottom:1px solid ") + GRIS_LIGNE
                               + QStringLiteral(";'>&nbsp;</td>");
    // Each unit of remplissage_mm adds one empty row; zero or a negative value adds none.
    for (int i = 0; i < remplissage_mm; ++i) {
        html += QStringLiteral("<tr") + fond() + u'>' + cellule_vide.repeated(colonnes.size())
              + QStringLiteral("</tr>");
        ++rang;
    }
    html += QStringLiteral("</table>");
    return html;
}

int remplissage(int nombre_lignes, int minimum)
{
    // 3 rows for a minimum of 8 give 5, and 12 rows give 0: a long table is never given a negative
    // filler.
    return std::max(0, minimum - nombre_lignes);
}

// largeur is the percentage taken by the totals: 40 leaves an empty 60% cell on the left and
// pushes the block to the right. It should stay between 0 and 100 for both widths to make sense.
QString totaux(const QList<LigneTotal>& lignes, int largeur)
{
    QString html = QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:12px;'>"
                                  "<tr><td width='")
                 + nombre(100 - largeur) + QStringLiteral("%'></td><td width='") + nombre(largeur)
                 + QStringLiteral("%'><table width='100%' cellspacing='0' cellpadding='0' "
                                  "style='border-collapse:collapse;'>");
    for (const LigneTotal& l : lignes) {
        // Highlighted lines set the background on both cells. In either branch the label is
        // escaped while valeur is inserted as ready HTML.
        if (l.en_avant)
            html += QStringLiteral("<tr><td bgcolor='") + COULEUR
                  + QStringLiteral("' style='padding:8px 10px;color:#ffffff;font-weight:bold;'>") + _e(l.libelle)
                  + QStringLiteral("</td><td bgcolor='") + COULEUR
                  + QStringLiteral("' align='right' style='padding:8px 10px;color:#ffffff;font-weight:bold;"
                                   "font-size:11pt;'>")
                  + l.valeur + QStringLiteral("</td></tr>");
        else
            html += QStringLiteral("<tr><td style='padding:5px 10px;color:") + TEXTE_2
                  + QStringLiteral(";border-bottom:1px solid ") + GRIS_LIGNE + QStringLiteral(";'>") + _e(l.libelle)
                  + QStringLiteral("</td><td align='right' style='padding:5px 10px;border-bottom:1px solid ")
                  + GRIS_LIGNE + QStringLiteral(";'>") + l.valeur + QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table></td></tr></table>");
    return html;
}

QString en_lettres(const QString& phrase, const QString& prefixe)
{
    // Both texts are escaped, so the bold tag around the phrase is the only markup inside the
    // paragraph.
    return QStringLiteral("<p style='margin-top:12px;font-size:9.5pt;'>") + _e(prefixe) + QStringLiteral(" : <b>")
         + _e(phrase) + QStringLiteral("</b></p>");
}

QString signatures(const QString& gauche, const QString& droite)
{
    // One lambda draws both boxes so that they stay identical. Their widths and the gap between
    // them add up to 47 + 6 + 47 = 100%. The line breaks after the caption keep room for a
    // signature.
    const auto case_signature = [](const QString& legende) {
        return QStringLiteral("<td width='47%' style='border:1px solid ") + GRIS_LIGNE
             + QStringLiteral(";padding:6px 10px;' valign='top'><span style='font-size:8pt;color:") + TEXTE_2
             + QStringLiteral(";'>") + _e(legende) + QStringLiteral("</span><br/><br/><br/><br/></td>");
    };
    return QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:16px;'><tr>")
         + case_signature(gauche) + QStringLiteral("<td width='6%'></td>") + case_signature(droite)
         + QStringLiteral("</tr></table>");
}

QString pied(const QString& entreprise, const QString& pied_page)
{
    QString blocs;
    if (!entreprise.isEmpty())
        blocs += QStringLiteral("<div style='font-weight:bold;font-size:10pt;color:") + COULEUR
               + QStringLiteral(";'>") + _e(entreprise) + QStringLiteral("</div>");
    if (!pied_page.isEmpty())
        blocs += QStringLiteral("<div style='font-size:7.5pt;color:") + TEXTE_2 + QStringLiteral(";margin-top:2px;'>")
               + avec_sauts(pied_page) + QStringLiteral("</div>");
    // With neither a company name nor footer text, nothing is returned, so the coloured rule does
    // not appear alone at the bottom of the document.
    if (blocs.isEmpty())
        return QString();
    return QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0' style='margin-top:18px;'>"
                          "<tr><td style='border-top:2px solid ")
         + COULEUR + QStringLiteral(";padding-top:6px;' align='center'>") + blocs + QStringLiteral("</td></tr></table>");
}

QString note(const QString& texte)
{
    // Cleaning serves only for this test, so a note made of blanks prints nothing. Otherwise the
    // text is printed as received, line breaks included.
    if (commun::texte::nettoyer(texte).isEmpty())
        return QString();
    return QStringLiteral("<p style='margin-top:10px;font-size:9pt;color:") + TEXTE_2
         + QStringLiteral(";'><b>Notes :</b> ") + avec_sauts(texte) + QStringLiteral("</p>");
}

QString page(const QString& contenu)
{
    // contenu must already be finished HTML, as the other functions return it; escaping it here
    // would display the tags. The style attribute uses double quotes because the font names inside
    // it need single ones.
    return QStringLiteral("<html><body style=\"font-family:'Segoe UI','DejaVu Sans',Arial,sans-serif;"
                          "font-size:9pt;color:#14262c;\">")
         + contenu + QStringLiteral("</body></html>");
}

}  // namespace app::documents_html

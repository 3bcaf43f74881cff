// Provisoire : page imprimable d'un tableau simple, en attendant celle des documents.
#include "app/export.h"

#include "app/dates.h"
#include "app/documents_html.h"

namespace app::export_ {

namespace {

// A column without an entry, or a call without any list, falls back to left alignment, so a short
// list is enough when only the first columns matter. The leading space separates this rule from
// the one it is appended to.
QString style_colonne(const std::optional<QStringList>& alignements, qsizetype i)
{
    const bool droite = alignements && i < alignements->size() && alignements->at(i) == QStringLiteral("droite");
    return droite ? QStringLiteral(" text-align:right;") : QStringLiteral(" text-align:left;");
}

}  // namespace

// Builds the page by appending in reading order. Texts go through _e as they are inserted, except
// the note, which the caller supplies as HTML.
QString html_tableau(const QString& titre, const QStringList& entetes, const QList<QList<Valeur>>& lignes,
                     const QString& sous_titre, const QString& entreprise, const QString& note,
                     const std::optional<QStringList>& alignements, const QString& date_edition)
{
    using documents_html::_e;
    const QString cellule = QStringLiteral("border:1px solid #777; padding:4px;");
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"/></head>"
                                  "<body style=\"font-family:'DejaVu Sans', Arial, sans-serif; font-size:9pt;\">");
    if (!entreprise.isEmpty())
        html += QStringLiteral("<p><b>%1</b></p>").arg(_e(entreprise));
    html += QStringLiteral("<h2>%1</h2>").arg(_e(titre));
    if (!sous_titre.isEmpty())
        html += QStringLiteral("<p style=\"color:#444;\">%1</p>").arg(_e(sous_titre));
    // Only the default date is converted for display; a date passed by the caller is printed as it
    // stands.
    const QString edition = date_edition.isEmpty() ? dates::vers_affichage(dates::aujourdhui_iso()) : date_edition;
    html += QStringLiteral("<p style=\"color:#444;\">Édité le %1</p>").arg(_e(edition));
    html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" style=\"border-collapse:collapse;\"><tr>");
    // The three-argument arg fills the markers in a single pass, so a heading containing « %1 » is
    // printed literally instead of being replaced by a later value.
    for (qsizetype i = 0; i < entetes.size(); ++i)
        html += QStringLiteral("<th style=\"%1 background-color:#eee;%2\">%3</th>")
                    .arg(cellule, style_colonne(alignements, i), _e(entetes.at(i)));
    html += QStringLiteral("</tr>");
    // An empty table still gets one row, spanning all the columns; the minimum of 1 keeps colspan
    // valid when there are no headers either.
    if (lignes.isEmpty())
        html += QStringLiteral("<tr><td colspan=\"%1\" style=\"%2\">Aucune ligne à afficher.</td></tr>")
                    .arg(qMax<qsizetype>(1, entetes.size()))
                    .arg(cellule);
    for (const QList<Valeur>& ligne : lignes) {
        html += QStringLiteral("<tr>");
        // Cells take their alignment by column index, as the headers do, which keeps both on the
        // same side.
        for (qsizetype i = 0; i < ligne.size(); ++i)
            html += QStringLiteral("<td style=\"%1%2\">%3</td>")
                        .arg(cellule, style_colonne(alignements, i), _e(ligne.at(i)));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    // La note est déjà du HTML : l'appelant échappe ses propres textes
    if (!note.isEmpty())
        html += QStringLiteral("<p style=\"color:#444; font-size:8pt;\">%1</p>").arg(note);
    return html + QStringLiteral("</body></html>");
}

}  // namespace app::export_

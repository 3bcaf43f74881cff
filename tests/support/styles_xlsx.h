// Mise en forme d'un classeur .xlsx relue pour les tests d'export : styles
// des cases, largeurs de colonnes, volets figés et filtre automatique de
// chaque feuille (les valeurs se relisent avec app::tableur).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <map>
#include <vector>

namespace tests {

// One cellXfs entry with its font, fill and number format already resolved. While the file is
// being read, the same type also holds bare fonts, with just the font fields filled in.
struct StyleRelu {
    bool gras = false;
    bool italique = false;
    double taille = 0;
    QString police;
    QString couleur;  // « RRGGBB », vide par défaut
    QString fond;     // remplissage plein « RRGGBB », vide sans
    QString format;   // code du format de nombre, vide : général
    QString horizontal, vertical;
    bool retour_ligne = false;
};

struct FeuilleRelue {
    QString nom;
    std::map<QString, int> styles;  // « A1 » -> index du style, pour les cases écrites
    // A col element covers a range: min 2, max 4 and width 12 give the keys 2, 3 and 4, each with
    // 12. Columns without a col element have no key.
    std::map<int, double> largeurs; // colonne à partir de 1 -> largeur
    // Filled from a pane whose state is exactly "frozen"; a pane that is merely split leaves it
    // empty.
    QString volet;                  // case en haut à gauche des volets figés, vide sans
    QString filtre;                 // plage du filtre automatique, vide sans
};

// The styles keep the order of cellXfs, because the style number on a cell is a position in that
// list. Adding, sorting or merging entries would break the link with FeuilleRelue::styles.
struct ClasseurRelu {
    std::vector<StyleRelu> styles;
    std::vector<FeuilleRelue> feuilles;

    // Style de la case, celui par défaut quand elle n'est pas écrite.
    StyleRelu style(size_t feuille, const QString &ref) const
    {
        // Sheets count from 0, and at() throws std::out_of_range for a sheet that was not read.
        const auto &s = feuilles.at(feuille).styles;
        const auto it = s.find(ref);
        // Index 0 is the workbook's default style. A negative index becomes a huge size_t and so
        // falls into the bounds test below, which returns a blank StyleRelu.
        const size_t i = it == s.end() ? 0 : static_cast<size_t>(it->second);
        return i < styles.size() ? styles[i] : StyleRelu{};
    }
    // A cell counts as written once its c element exists, even if it carries a style and no value.
    bool ecrite(size_t feuille, const QString &ref) const { return feuilles.at(feuille).styles.count(ref) > 0; }
};

// Returns the unpacked bytes of one archive member. An archive that won't open, a missing member
// and an unreadable one all give an empty array; the XML loops then stop at once, so
// lire_styles_xlsx returns empty lists instead of raising an error.
inline QByteArray membre_xlsx(const QString &chemin, const QString &membre)
{
    QuaZip zip(chemin);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(membre))
        return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace detail_xlsx {
inline QString rgb(const QXmlStreamAttributes &a)
{
    // Drops the alpha pair: "FF1F4E78" becomes "1F4E78". A colour given by theme or index has no
    // rgb attribute and comes out empty.
    const QString argb = a.value(QLatin1String("rgb")).toString();
    return argb.size() == 8 ? argb.mid(2) : argb;
}
} // namespace detail_xlsx

// Lit les styles et la disposition des feuilles (dans l'ordre du classeur ;
// les parties sont supposées nommées « xl/worksheets/sheetN.xml »).
inline ClasseurRelu lire_styles_xlsx(const QString &chemin)
{
    ClasseurRelu lu;
    std::map<int, QString> formats;
    std::vector<StyleRelu> polices;
    // One entry per fill, even without fgColor, so that positions keep matching fillId; polices
    // follows fontId in the same way.
    std::vector<QString> fonds;
    QXmlStreamReader x(membre_xlsx(chemin, QStringLiteral("xl/styles.xml")));
    // The last container entered, which tells apart elements that share a name: an xf under
    // cellStyleXfs must not be added to the cell styles. It is not cleared when a container
    // closes, just replaced by the next one listed below.
    QString section;
    while (!x.atEnd()) {
        // False also means that an element has just closed, not merely that the document is over.
        // Going on with the loop lets the reader climb back up and reach the next branch; atEnd()
        // turns true at the end or on an XML error.
        if (!x.readNextStartElement())
            continue;
        const auto n = x.name();
        const auto a = x.attributes();
        if (n == u"numFmt")
            formats[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
        else if (n == u"fonts" || n == u"fills" || n == u"cellXfs" || n == u"cellStyleXfs")
            section = n.toString();
        else if (n == u"font" && section == u"fonts")
            polices.emplace_back();
        else if (section == u"fonts" && !polices.empty()) {
            if (n == u"b")
                polices.back().gras = true;
            else if (n == u"i")
                polices.back().italique = true;
            else if (n == u"sz")
                polices.back().taille = a.value(QLatin1String("val")).toDouble();
            else if (n == u"color")
                polices.back().couleur = detail_xlsx::rgb(a);
            else if (n == u"name")
                polices.back().police = a.value(QLatin1String("val")).toString();
        } else if (n == u"fill" && section == u"fills")
            fonds.emplace_back();
        else if (n == u"fgColor" && section == u"fills" && !fonds.empty())
            fonds.back() = detail_xlsx::rgb(a);
        else if (n == u"xf" && section == u"cellXfs") {
            // Resolved on the spot, which works because styles.xml puts numFmts, fonts and fills
            // before cellXfs. A missing fontId or fillId reads as 0, the first entry.
            StyleRelu s;
            const size_t police = a.value(QLatin1String("fontId")).toUInt();
            const size_t fond = a.value(QLatin1String("fillId")).toUInt();
            if (police < polices.size())
                s = polices[police];
            if (fond < fonds.size())
                s.fond = fonds[fond];
            // Formats are known from numFmt elements alone, so an id built into the format and not
            // declared there gives an empty string.
            s.format = formats.count(a.value(QLatin1String("numFmtId")).toInt())
                           ? formats[a.value(QLatin1String("numFmtId")).toInt()]
                           : QString();
            lu.styles.push_back(s);
        } else if (n == u"alignment" && section == u"cellXfs" && !lu.styles.empty()) {
            // The alignment element is a child of xf, so it belongs to the style pushed last.
            lu.styles.back().horizontal = a.value(QLatin1String("horizontal")).toString();
            lu.styles.back().vertical = a.value(QLatin1String("vertical")).toString();
            lu.styles.back().retour_ligne = a.value(QLatin1String("wrapText")) == u"1";
        }
    }
    QXmlStreamReader classeur(membre_xlsx(chemin, QStringLiteral("xl/workbook.xml")));
    while (!classeur.atEnd())
        if (classeur.readNextStartElement() && classeur.name() == u"sheet")
            lu.feuilles.push_back({classeur.attributes().value(QLatin1String("name")).toString(), {}, {}, {}, {}});
    for (size_t i = 0; i < lu.feuilles.size(); ++i) {
        FeuilleRelue &f = lu.feuilles[i];
        QXmlStreamReader w(membre_xlsx(chemin, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1)));
        while (!w.atEnd()) {
            if (!w.readNextStartElement())
                continue;
            const auto a = w.attributes();
            // A cell without an s attribute gets index 0, the default style, and still counts as
            // written.
            if (w.name() == u"c")
                f.styles[a.value(QLatin1String("r")).toString()] = a.value(QLatin1String("s")).toInt();
            else if (w.name() == u"col")
                for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt(); ++c)
                    f.largeurs[c] = a.value(QLatin1String("width")).toDouble();
            else if (w.name() == u"pane" && a.value(QLatin1String("state")) == u"frozen")
                f.volet = a.value(QLatin1String("topLeftCell")).toString();
            else if (w.name() == u"autoFilter")
                f.filtre = a.value(QLatin1String("ref")).toString();
        }
    }
    return lu;
}

} // namespace tests

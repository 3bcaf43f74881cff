/*
 * Builds an Excel workbook in memory and saves it as an .xlsx file, which is a zip archive of
 * small XML documents. Callers first add styles and sheets, keep the returned zero-based indexes,
 * and pass them back to write cells, set widths, freeze panes or set filters. Those calls only
 * change the state of the Classeur. The save step then turns that state into XML parts, one helper
 * per kind of part, and zips them through a QSaveFile so that a failure leaves the existing file
 * in place. Parts refer to each other by position, so sheet numbers, relationship ids and style
 * numbers must follow the same order everywhere.
 */
#include "app/ecriture_xlsx.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"

#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamWriter>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>

namespace app::ecriture_xlsx {

namespace {

// Kept as plain character constants, hence the QString::fromLatin1 at each use. The first is the
// default namespace of the workbook, styles and sheet parts; the second is the one bound to the
// prefix r.
constexpr auto NS_PRINCIPAL = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr auto NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr auto NS_PAQUET = "http://schemas.openxmlformats.org/package/2006/relationships";
// Jour 0 des numéros de date du calendrier 1900 (Excel compte le 29/02/1900).
const QDate ORIGINE_1900(1899, 12, 30);

// Caractères que XML 1.0 refuse : retirés plutôt que d'abîmer le fichier.
QString texte_xml(const QString& texte)
{
    QString r;
    r.reserve(texte.size());
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        // Tab, line feed and carriage return are the only control characters XML 1.0 accepts below
        // 0x20, so they stay: "a", 0x01, "b" gives "ab". The test works on UTF-16 units, and both
        // halves of a surrogate pair pass through unchanged.
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) continue;
        if (u == 0xFFFE || u == 0xFFFF) continue;
        r.append(c);
    }
    return r;
}

// Pairs a stream writer with the byte array it fills, one object per XML part. The constructor
// writes the XML declaration with standalone set to yes; the caller then writes elements through
// w() and calls fin() once at the end to get the bytes.
class Xml {
public:
    Xml() : w_(&octets_) { w_.writeStartDocument(QStringLiteral("1.0"), true); }
    QXmlStreamWriter& w() { return w_; }
    QByteArray fin()
    {
        // Closes the elements that are still open, so the bytes are complete only after this call.
        w_.writeEndDocument();
        return octets_;
    }

private:
    // Must stay declared before w_: members are built in declaration order, and w_ receives the
    // address of this array in the constructor.
    QByteArray octets_;
    QXmlStreamWriter w_;
};

// Nombre tel que le lisent les tableurs : « 12 », « 12.5 », « 1e+16 ».
QString nombre(double x)
{
    QString t = commun::nombres::texte_reel(x);
    // Cuts the suffix of whole numbers only: "12.0" becomes "12", while "12.5" and "10.05" stay as
    // they are.
    if (t.endsWith(QStringLiteral(".0"))) t.chop(2);
    return t;
}

// Builds the part that gives the content type of every other part. The two Default entries work by
// file extension; the workbook, the styles and the sheets need an Override because the "xml"
// default only says application/xml.
QByteArray types_contenu(size_t nb_feuilles)
{
    Xml x;
    auto& w = x.w();
    w.writeStartElement(QStringLiteral("Types"));
    w.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    w.writeEmptyElement(QStringLiteral("Default"));
    w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
    w.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    w.writeEmptyElement(QStringLiteral("Default"));
    w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
    w.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
    const auto surcharge = [&](const QString& partie, const QString& type) {
        w.writeEmptyElement(QStringLiteral("Override"));
        w.writeAttribute(QStringLiteral("PartName"), partie);
        w.writeAttribute(QStringLiteral("ContentType"), type);
    };
    surcharge(QStringLiteral("/xl/workbook.xml"),
              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
    surcharge(QStringLiteral("/xl/styles.xml"),
              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"));
    // Sheet files are numbered from 1, and the names must match the archive paths chosen in
    // enregistrer: two sheets give sheet1.xml and sheet2.xml.
    for (size_t i = 0; i < nb_feuilles; ++i)
        surcharge(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i + 1),
                  QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
    w.writeEndElement();
    return x.fin();
}

// Writes a relationships part from pairs of type and target. Ids come from the position in the
// list, rId1 for the first pair, so the caller's order decides which id points to which target.
QByteArray relations(const std::vector<std::pair<QString, QString>>& cibles)
{
    Xml x;
    auto& w = x.w();
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeDefaultNamespace(QString::fromLatin1(NS_PAQUET));
    int n = 1;
    for (const auto& [type, cible] : cibles) {
        w.writeEmptyElement(QStringLiteral("Relationship"));
        w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId%1").arg(n++));
        w.writeAttribute(QStringLiteral("Type"), type);
        w.writeAttribute(QStringLiteral("Target"), cible);
    }
    w.writeEndElement();
    return x.fin();
}

// Adds an opaque alpha byte in front of six hexadecimal digits given without "#": "0b5f78" becomes
// "FF0B5F78".
QString couleur_argb(const QString& rrggbb)
{
    return QStringLiteral("FF") + rrggbb.toUpper();
}

// Writes the styles part so that style i of the list is entry i of cellXfs, the number a cell
// carries in its "s" attribute. Font i and fill i + 2 belong to the same style; nothing is shared
// between styles except number formats. The blocks follow the order the schema imposes: numFmts,
// fonts, fills, borders, cellStyleXfs, cellXfs.
QByteArray styles_xml(const std::vector<Style>& styles)
{
    Xml x;
    auto& w = x.w();
    w.writeStartElement(QStringLiteral("styleSheet"));
    w.writeDefaultNamespace(QString::fromLatin1(NS_PRINCIPAL));
    // Formats de nombre maison, numérotés dès 164, un seul par texte de format.
    std::vector<int> formats(styles.size(), 0);
    std::vector<QString> codes;
    for (size_t i = 0; i < styles.size(); ++i)
        if (!styles[i].format_nombre.isEmpty()) {
            // A format text already seen gets its earlier number again. Formats "0.00", none,
            // "0.00", "0%" give codes {"0.00", "0%"} and formats {164, 0, 164, 165}; 0 remains for
            // a style without its own format and means the general format.
            const auto deja = std::find(codes.begin(), codes.end(), styles[i].format_nombre);
            if (deja == codes.end()) codes.push_back(styles[i].format_nombre);
            formats[i] = 164 + static_cast<int>(std::find(codes.begin(), codes.end(), styles[i].format_nombre)
                                                - codes.begin());
        }
    // The block is left out when no style has its own format, so no empty list is written.
    if (!codes.empty()) {
        w.writeStartElement(QStringLiteral("numFmts"));
        w.writeAttribute(QStringLiteral("count"), QString::number(codes.size()));
        for (size_t i = 0; i < codes.size(); ++i) {
            w.writeEmptyElement(QStringLiteral("numFmt"));
            w.writeAttribute(QStringLiteral("numFmtId"), QString::number(164 + i));
            w.writeAttribute(QStringLiteral("formatCode"), codes[i]);
        }
        w.writeEndElement();
    }
    // Une police et un remplissage par style (0 et 1 réservés pour les fonds).
    w.writeStartElement(QStringLiteral("fonts"));
    w.writeAttribute(QStringLiteral("count"), QString::number(styles.size()));
    for (const Style& s : styles) {
        w.writeStartElement(QStringLiteral("font"));
        if (s.gras) w.writeEmptyElement(QStringLiteral("b"));
        if (s.italique) w.writeEmptyElement(QStringLiteral("i"));
        w.writeEmptyElement(QStringLiteral("sz"));
        // A size of zero or less counts as not set and falls back to 11 points, just as an empty
        // font name falls back to Calibri below.
        w.writeAttribute(QStringLiteral("val"), nombre(s.taille > 0 ? s.taille : 11));
        if (!s.couleur.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("color"));
            w.writeAttribute(QStringLiteral("rgb"), couleur_argb(s.couleur));
        }
        w.writeEmptyElement(QStringLiteral("name"));
        w.writeAttribute(QStringLiteral("val"), s.police.isEmpty() ? QStringLiteral("Calibri") : s.police);
        w.writeEmptyElement(QStringLiteral("family"));
        w.writeAttribute(QStringLiteral("val"), QStringLiteral("2"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("fills"));
    // The two extra entries are the reserved fills written just below; the count has to include
    // them.
    w.writeAttribute(QStringLiteral("count"), QString::number(styles.size() + 2));
    for (const char* motif : {"none", "gray125"}) {
        w.writeStartElement(QStringLiteral("fill"));
        w.writeEmptyElement(QStringLiteral("patternFill"));
        w.writeAttribute(QStringLiteral("patternType"), QString::fromLatin1(motif));
        w.writeEndElement();
    }
    for (const Style& s : styles) {
        w.writeStartElement(QStringLiteral("fill"));
        // A style without a background still writes a fill. Skipping it would shift the following
        // fills and break the i + 2 numbering used in cellXfs.
        if (s.fond.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("patternFill"));
            w.writeAttribute(QStringLiteral("patternType"), QStringLiteral("none"));
        } else {
            w.writeStartElement(QStringLiteral("patternFill"));
            w.writeAttribute(QStringLiteral("patternType"), QStringLiteral("solid"));
            // In a solid pattern the foreground colour is the one that covers the cell, so the
            // background of the style goes into fgColor.
            w.writeEmptyElement(QStringLiteral("fgColor"));
            w.writeAttribute(QStringLiteral("rgb"), couleur_argb(s.fond));
            w.writeEmptyElement(QStringLiteral("bgColor"));
            w.writeAttribute(QStringLiteral("indexed"), QStringLiteral("64"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("borders"));
    w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    w.writeStartElement(QStringLiteral("border"));
    // One border with five empty sides: no cell gets a border from its style, and every xf refers
    // to it as borderId 0.
    for (const char* cote : {"left", "right", "top", "bottom", "diagonal"}) w.writeEmptyElement(QString::fromLatin1(cote));
    w.writeEndElement();
    w.writeEndElement();
    // The single base format that each entry of cellXfs names through xfId 0.
    w.writeStartElement(QStringLiteral("cellStyleXfs"));
    w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    w.writeEmptyElement(QStringLiteral("xf"));
    w.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("fontId"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("fillId"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("cellXfs"));
    w.writeAttribute(QStringLiteral("count"), QString::number(styles.size()));
    for (size_t i = 0; i < styles.size(); ++i) {
        const Style& s = styles[i];
        w.writeStartElement(QStringLiteral("xf"));
        w.writeAttribute(QStringLiteral("numFmtId"), QString::number(formats[i]));
        w.writeAttribute(QStringLiteral("fontId"), QString::number(i));
        // Skips the two reserved fills: style 3 with a background uses fillId 5, and without one
        // it uses fillId 0, the "none" pattern.
        w.writeAttribute(QStringLiteral("fillId"), QString::number(s.fond.isEmpty() ? 0 : i + 2));
        w.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
        // Style 0 is the default of cells that name no style, so it gets none of these apply
        // flags; the later styles state what they override.
        if (i > 0) {
            if (formats[i]) w.writeAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
            if (!s.fond.isEmpty()) w.writeAttribute(QStringLiteral("applyFill"), QStringLiteral("1"));
        }
        if (s.centre || s.centre_vertical || s.centre_horizontal || s.retour_ligne) {
            // This attribute belongs to xf, so it has to be written before the alignment child is
            // opened; after that, attributes go to the child.
            w.writeAttribute(QStringLiteral("applyAlignment"), QStringLiteral("1"));
            w.writeEmptyElement(QStringLiteral("alignment"));
            // centre acts on both directions, while centre_horizontal and centre_vertical act on
            // one each.
            if (s.centre || s.centre_horizontal) w.writeAttribute(QStringLiteral("horizontal"), QStringLiteral("center"));
            if (s.centre || s.centre_vertical) w.writeAttribute(QStringLiteral("vertical"), QStringLiteral("center"));
            if (s.retour_ligne) w.writeAttribute(QStringLiteral("wrapText"), QStringLiteral("1"));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    return x.fin();
}

}  // namespace

// Turns a zero-based column into its letters. This is base 26 without a zero digit, hence the n -
// 1 at each step: 0 gives "A", 25 gives "Z". For 27, n starts at 28, yields "B", then becomes 1
// and yields "A" in front: "AB".
QString lettre_colonne(int colonne)
{
    QString r;
    for (int n = colonne + 1; n > 0; n = (n - 1) / 26) r.prepend(QChar(u'A' + (n - 1) % 26));
    return r;
}

// Returns the position of the style in the list, to be given to ecrire. Equal styles are not
// merged, so a caller should add a style once and reuse its index.
int Classeur::ajouter_style(const Style& style)
{
    styles_.push_back(style);
    return static_cast<int>(styles_.size()) - 1;
}

// Returns the index that the other methods expect. Sheets appear in the workbook in the order they
// are added; a new one has no cells, no frozen pane and no filter, and is visible.
int Classeur::ajouter_feuille(const QString& nom)
{
    feuilles_.push_back({nom, {}, {}, 0, 0, false, {}});
    return static_cast<int>(feuilles_.size()) - 1;
}

// Row and column are zero-based. The row and the cell are created on demand, and a second write to
// the same cell replaces both its value and its style. As in the other methods that use at(), an
// index of no existing sheet throws.
void Classeur::ecrire(int feuille, int ligne, int colonne, const Valeur& valeur, int style)
{
    feuilles_.at(feuille).lignes[ligne][colonne] = {valeur, style};
}

void Classeur::largeur_colonne(int feuille, int colonne, double largeur)
{
    feuilles_.at(feuille).largeurs[colonne] = largeur;
}

// Counts of rows and columns kept in view from the top left corner; with zero for both, no pane is
// written.
void Classeur::figer(int feuille, int lignes, int colonnes)
{
    feuilles_.at(feuille).figees_lignes = lignes;
    feuilles_.at(feuille).figees_colonnes = colonnes;
}

// Takes a range as text, such as "A4:J16". It goes unchanged into the sheet's autoFilter, and
// plage_absolue adds the dollar signs for the workbook part. A later call replaces the range, and
// an empty text removes the filter.
void Classeur::filtrer(int feuille, const QString& plage)
{
    feuilles_.at(feuille).filtre = plage;
}

// Days since the origin, with the time of day as a fraction: noon on 1 January 2024 gives 45292.5.
// The date and time are taken as the QDateTime holds them, with no time zone conversion. The
// result is a plain number, so the cell needs a date format in its style to show as a date.
double numero_date(const QDateTime& moment)
{
    const double jours = static_cast<double>(ORIGINE_1900.daysTo(moment.date()));
    return jours + moment.time().msecsSinceStartOfDay() / 86'400'000.0;
}

// Same filter from zero-based bounds, both ends included: rows 3 to 15 and columns 0 to 9 give
// "A4:J16".
void Classeur::filtrer(int feuille, int premiere_ligne, int premiere_colonne, int derniere_ligne,
                       int derniere_colonne)
{
    feuilles_.at(feuille).filtre = QStringLiteral("%1%2:%3%4")
                                       .arg(lettre_colonne(premiere_colonne))
                                       .arg(premiere_ligne + 1)
                                       .arg(lettre_colonne(derniere_colonne))
                                       .arg(derniere_ligne + 1);
}

// When set, the workbook asks the spreadsheet program to recalculate everything on loading, which
// matters because formulas are saved without a result.
void Classeur::calculer_a_l_ouverture(bool oui)
{
    calcul_complet_ = oui;
}

// Only stores the index. At saving it becomes activeTab in the workbook part and tabSelected in
// the matching sheet, and the two must agree.
void Classeur::activer(int feuille)
{
    active_ = feuille;
}

// The sheet is still written in full; only its entry in the workbook part is marked hidden.
void Classeur::cacher(int feuille)
{
    feuilles_.at(feuille).cachee = true;
}

namespace {

// The few facts about a sheet that the workbook part needs, without its cells. enregistrer fills
// it by position, so the order of the fields matters.
struct FeuilleClasseur {
    QString nom;
    bool cachee = false;
    QString filtre;
};

// « 'Achats et fournisseurs'!$A$4:$J$16 » : la plage d'un filtre, nommée comme le veut Excel.
QString plage_absolue(const QString& feuille, const QString& plage)
{
    QString nom = feuille;
    // Inside a quoted sheet name an apostrophe is doubled: L'an becomes 'L''an' once the outer
    // quotes are added.
    nom.replace(QLatin1Char('\''), QStringLiteral("''"));
    QStringList bouts;
    for (const QString& bout : plage.split(QLatin1Char(':'))) {
        int i = 0;
        while (i < bout.size() && bout[i].isLetter()) ++i;
        // The leading letters are the column and the rest is the row: "J16" splits into "J" and
        // "16" and gives "$J$16". The input must not contain dollar signs already, as the letter
        // scan would stop at once.
        bouts << QStringLiteral("$") + bout.left(i) + QStringLiteral("$") + bout.mid(i);
    }
    return QStringLiteral("'") + nom + QStringLiteral("'!") + bouts.join(QLatin1Char(':'));
}

// Writes the workbook part: view, sheet list, filter names and calculation setting, in the order
// the schema requires.
QByteArray classeur_xml(const std::vector<FeuilleClasseur>& feuilles, int active, bool calcul_complet)
{
    Xml x;
    auto& w = x.w();
    w.writeStartElement(QStringLiteral("workbook"));
    w.writeDefaultNamespace(QString::fromLatin1(NS_PRINCIPAL));
    // Binds the prefix r, so that the id attribute of each sheet below comes out as r:id.
    w.writeNamespace(QString::fromLatin1(NS_REL), QStringLiteral("r"));
    w.writeStartElement(QStringLiteral("bookViews"));
    w.writeEmptyElement(QStringLiteral("workbookView"));
    // The first tab is the default, so index 0 needs no attributes.
    if (active > 0) {
        w.writeAttribute(QStringLiteral("firstSheet"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("activeTab"), QString::number(active));
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("sheets"));
    for (size_t i = 0; i < feuilles.size(); ++i) {
        w.writeEmptyElement(QStringLiteral("sheet"));
        w.writeAttribute(QStringLiteral("name"), texte_xml(feuilles[i].nom));
        w.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
        if (feuilles[i].cachee) w.writeAttribute(QStringLiteral("state"), QStringLiteral("hidden"));
        // Must match the ids given by relations: enregistrer lists the sheets first, so sheet i
        // holds rId(i + 1).
        w.writeAttribute(QString::fromLatin1(NS_REL), QStringLiteral("id"), QStringLiteral("rId%1").arg(i + 1));
    }
    w.writeEndElement();
    const bool filtres = std::any_of(feuilles.begin(), feuilles.end(),
                                     [](const FeuilleClasseur& f) { return !f.filtre.isEmpty(); });
    // The definedNames element may not be empty, so it is opened only when at least one sheet has
    // a filter.
    if (filtres) {
        w.writeStartElement(QStringLiteral("definedNames"));
        for (size_t i = 0; i < feuilles.size(); ++i) {
            if (feuilles[i].filtre.isEmpty()) continue;
            w.writeStartElement(QStringLiteral("definedName"));
            w.writeAttribute(QStringLiteral("name"), QStringLiteral("_xlnm._FilterDatabase"));
            // Zero-based position of the sheet, unlike sheetId above, which starts at 1.
            w.writeAttribute(QStringLiteral("localSheetId"), QString::number(i));
            w.writeAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
            w.writeCharacters(texte_xml(plage_absolue(feuilles[i].nom, feuilles[i].filtre)));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (calcul_complet) {
        w.writeEmptyElement(QStringLiteral("calcPr"));
        w.writeAttribute(QStringLiteral("calcId"), QStringLiteral("124519"));
        w.writeAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
    }
    w.writeEndElement();
    return x.fin();
}

}  // namespace

// Builds every part in memory before opening the file, then zips them in list order. Throws
// ErreurFichier when opening, writing or closing fails; the object itself is not changed, so it
// can be saved again.
void Classeur::enregistrer(const QString& chemin) const
{
    std::vector<std::pair<QString, QByteArray>> parties;
    parties.emplace_back(QStringLiteral("[Content_Types].xml"), types_contenu(feuilles_.size()));
    parties.emplace_back(QStringLiteral("_rels/.rels"),
                         relations({{QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/"
                                                    "relationships/officeDocument"),
                                     QStringLiteral("xl/workbook.xml")}}));
    std::vector<FeuilleClasseur> noms;
    std::vector<std::pair<QString, QString>> rels;
    // The two lists grow together, so names and relationships keep the same order. The styles
    // relationship comes after the loop: with three sheets they take rId1 to rId3 and styles takes
    // rId4. Adding it first would shift the ids that classeur_xml writes.
    for (size_t i = 0; i < feuilles_.size(); ++i) {
        noms.push_back({feuilles_[i].nom, feuilles_[i].cachee, feuilles_[i].filtre});
        rels.emplace_back(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"),
                          QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
    }
    rels.emplace_back(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"),
                      QStringLiteral("styles.xml"));
    parties.emplace_back(QStringLiteral("xl/workbook.xml"), classeur_xml(noms, active_, calcul_complet_));
    parties.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"), relations(rels));
    parties.emplace_back(QStringLiteral("xl/styles.xml"), styles_xml(styles_));
    for (size_t i = 0; i < feuilles_.size(); ++i) {
        const Feuille& f = feuilles_[i];
        Xml x;
        auto& w = x.w();
        w.writeStartElement(QStringLiteral("worksheet"));
        w.writeDefaultNamespace(QString::fromLatin1(NS_PRINCIPAL));
        w.writeNamespace(QString::fromLatin1(NS_REL), QStringLiteral("r"));
        int derniere_ligne = 0;
        int derniere_colonne = 0;
        for (const auto& [l, cases] : f.lignes) {
            derniere_ligne = std::max(derniere_ligne, l);
            // The columns of a row are kept sorted, so the last entry is the rightmost one.
            if (!cases.empty()) derniere_colonne = std::max(derniere_colonne, cases.rbegin()->first);
        }
        w.writeEmptyElement(QStringLiteral("dimension"));
        // The used area is always given from A1: a last row index of 15 and a last column index of
        // 9 give "A1:J16". A sheet without rows gives "A1".
        w.writeAttribute(QStringLiteral("ref"), f.lignes.empty()
                                                    ? QStringLiteral("A1")
                                                    : QStringLiteral("A1:%1%2").arg(lettre_colonne(derniere_colonne)).arg(derniere_ligne + 1));
        w.writeStartElement(QStringLiteral("sheetViews"));
        w.writeStartElement(QStringLiteral("sheetView"));
        if (static_cast<int>(i) == active_) w.writeAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        if (f.figees_lignes > 0 || f.figees_colonnes > 0) {
            w.writeEmptyElement(QStringLiteral("pane"));
            if (f.figees_colonnes > 0) w.writeAttribute(QStringLiteral("xSplit"), QString::number(f.figees_colonnes));
            if (f.figees_lignes > 0) w.writeAttribute(QStringLiteral("ySplit"), QString::number(f.figees_lignes));
            // First cell that still scrolls: one frozen row and two frozen columns give "C2", with
            // bottomRight as the active pane. With the row alone it is "A2" and bottomLeft.
            w.writeAttribute(QStringLiteral("topLeftCell"),
                             lettre_colonne(f.figees_colonnes) + QString::number(f.figees_lignes + 1));
            w.writeAttribute(QStringLiteral("activePane"),
                             f.figees_colonnes > 0 ? (f.figees_lignes > 0 ? QStringLiteral("bottomRight")
                                                                          : QStringLiteral("topRight"))
                                                   : QStringLiteral("bottomLeft"));
            w.writeAttribute(QStringLiteral("state"), QStringLiteral("frozen"));
        }
        w.writeEndElement();
        w.writeEndElement();
        // Column widths have to come before sheetData, and the cols element may not be empty.
        if (!f.largeurs.empty()) {
            w.writeStartElement(QStringLiteral("cols"));
            for (const auto& [c, largeur] : f.largeurs) {
                w.writeEmptyElement(QStringLiteral("col"));
                // Each width covers a single column, so min and max are the same one-based number.
                w.writeAttribute(QStringLiteral("min"), QString::number(c + 1));
                w.writeAttribute(QStringLiteral("max"), QString::number(c + 1));
                w.writeAttribute(QStringLiteral("width"), nombre(largeur));
                w.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
            }
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("sheetData"));
        for (const auto& [l, cases] : f.lignes) {
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(l + 1));
            for (const auto& [c, cas] : cases) {
                const auto* texte = std::get_if<QString>(&cas.valeur);
                const auto* date = std::get_if<QDate>(&cas.valeur);
                // An empty text and an invalid date count as empty, like a cell with no value. The
                // pointers are null when the cell holds another type, hence the tests before use.
                const bool vide = std::holds_alternative<std::monostate>(cas.valeur) || (texte && texte->isEmpty())
                                  || (date && !date->isValid());
                // An empty cell is kept when it has a style, because its background or format must
                // still show; it is then written without a value.
                if (vide && cas.style == 0) continue;
                w.writeStartElement(QStringLiteral("c"));
                w.writeAttribute(QStringLiteral("r"), lettre_colonne(c) + QString::number(l + 1));
                if (cas.style != 0) w.writeAttribute(QStringLiteral("s"), QString::number(cas.style));
                if (!vide) {
                    if (texte) {
                        // The text is stored in the cell itself, so the archive needs no shared
                        // string table.
                        w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                        w.writeStartElement(QStringLiteral("is"));
                        w.writeStartElement(QStringLiteral("t"));
                        // Writes xml:space="preserve"; without it, leading and trailing spaces
                        // could be lost on reading.
                        w.writeAttribute(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("space"),
                                      QStringLiteral("preserve"));
                        w.writeCharacters(texte_xml(*texte));
                        w.writeEndElement();
                        w.writeEndElement();
                    } else if (const auto* b = std::get_if<bool>(&cas.valeur)) {
                        w.writeAttribute(QStringLiteral("t"), QStringLiteral("b"));
                        w.writeTextElement(QStringLiteral("v"), *b ? QStringLiteral("1") : QStringLiteral("0"));
                    } else if (date) {
                        // A whole day number from the same origin as numero_date. The date format
                        // has to come from the cell's style.
                        w.writeTextElement(QStringLiteral("v"), QString::number(ORIGINE_1900.daysTo(*date)));
                    } else if (const auto* f = std::get_if<Formule>(&cas.valeur)) {
                        // Résultat vide : le tableur calcule la formule à l'ouverture.
                        w.writeAttribute(QStringLiteral("t"), QStringLiteral("str"));
                        QString formule = f->texte;
                        // The file format stores formulas without the equals sign: "=SUM(A1:A3)"
                        // is written as "SUM(A1:A3)". Only one sign is removed, and a formula
                        // given without it is accepted too.
                        if (formule.startsWith(QLatin1Char('='))) formule.remove(0, 1);
                        w.writeTextElement(QStringLiteral("f"), texte_xml(formule));
                        w.writeTextElement(QStringLiteral("v"), QString());
                    } else {
                        // Last remaining type. A type added to the variant needs its own branch
                        // above, otherwise std::get throws here.
                        const double x = std::get<double>(cas.valeur);
                        w.writeTextElement(QStringLiteral("v"), nombre(x));
                    }
                }
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        // The schema places autoFilter after sheetData. The same range is also declared in the
        // workbook part as a hidden name.
        if (!f.filtre.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("autoFilter"));
            w.writeAttribute(QStringLiteral("ref"), f.filtre);
        }
        w.writeEndElement();
        parties.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), x.fin());
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly)) throw commun::ErreurFichier(fichier.errorString(), chemin);
    const auto echec = [&] {
        // Rien ne remplace le fichier existant : l'écriture est abandonnée.
        fichier.cancelWriting();
        throw commun::ErreurFichier(QStringLiteral("Écriture du classeur impossible : %1").arg(fichier.errorString()),
                                    chemin);
    };
    // Declared after fichier, so it is destroyed first, while its device still exists. If echec
    // throws, this destructor closes the archive, which is why the write is cancelled before the
    // exception leaves.
    QuaZip zip(&fichier);
    if (!zip.open(QuaZip::mdCreate)) echec();
    for (const auto& [nom, contenu] : parties) {
        QuaZipFile membre(&zip);
        // A short write counts as a failure, not only an error on opening.
        if (!membre.open(QIODevice::WriteOnly, QuaZipNewInfo(nom)) || membre.write(contenu) != contenu.size()) echec();
        membre.close();
        // Closing a member flushes its compressed data, so an error can appear only now and has to
        // be checked after close().
        if (membre.getZipError() != ZIP_OK) echec();
    }
    // La fermeture de l'archive valide le fichier de sauvegarde (QuaZip s'en charge).
    zip.close();
    if (zip.getZipError() != ZIP_OK) throw commun::ErreurFichier(fichier.errorString(), chemin);
    // Once the archive has committed the file, it is no longer open, and a second commit would
    // report a failure. This one serves only when the device is still open.
    if (fichier.isOpen() && !fichier.commit()) throw commun::ErreurFichier(fichier.errorString(), chemin);
}

}  // namespace app::ecriture_xlsx

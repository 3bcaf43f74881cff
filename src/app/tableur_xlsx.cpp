// Classeurs Office Open XML (.xlsx, .xlsm) lus directement dans l'archive :
// ordre des feuilles du classeur, valeurs enregistrées (jamais les formules).
#include "app/tableur.h"
#include "app/tableur_interne.h"

#include "commun/erreurs.h"
#include "commun/nombres.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <set>

namespace app::tableur {

namespace {

using Membres = std::map<QString, QByteArray>;

// Called after a reading loop, because a malformed document makes atEnd true and simply ends the
// loop; without this check a truncated part would pass for a complete one.
[[noreturn]] void abime(const QString& membre, const QXmlStreamReader& xml)
{
    throw commun::Erreur(QStringLiteral("Classeur illisible : %1 (%2, ligne %3).")
                             .arg(xml.errorString(), membre)
                             .arg(xml.lineNumber()));
}

// The reference points into the map, which must therefore outlive its use; lire_xlsx holds the map
// until all its sheets are read.
const QByteArray& membre_obligatoire(const Membres& membres, const QString& nom)
{
    const auto it = membres.find(nom);
    if (it == membres.end())
        throw commun::Erreur(QStringLiteral("Classeur illisible : la partie %1 manque.").arg(nom));
    return it->second;
}

// Chemin d'archive d'une cible de relation, relative au dossier de `source`.
QString resoudre(const QString& source, const QString& cible)
{
    // A leading slash means a path from the root of the archive, whose member names carry no such
    // slash.
    if (cible.startsWith(u'/')) return cible.mid(1);
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"
    // and "../docProps/app.xml" gives "docProps/app.xml". An empty source, used for the package
    // itself, leaves no folder. A ".." above the root is ignored.
    QStringList parties = source.split(u'/');
    parties.removeLast();
    for (const QString& p : cible.split(u'/')) {
        if (p == u"..") {
            if (!parties.isEmpty()) parties.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            parties << p;
        }
    }
    return parties.join(u'/');
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". With an empty name lastIndexOf returns -1,
// and the result is "_rels/.rels", the relations of the whole package.
QString fichier_rels(const QString& partie)
{
    const qsizetype barre = partie.lastIndexOf(u'/');
    return partie.left(barre + 1) + QStringLiteral("_rels/") + partie.mid(barre + 1) + QStringLiteral(".rels");
}

// The target is stored already resolved, so it can serve directly as a key in Membres.
struct Relation {
    QString type;
    QString cible;
};

// Relations d'une partie, par identifiant, cibles résolues.
std::map<QString, Relation> relations(const Membres& membres, const QString& partie)
{
    std::map<QString, Relation> resultat;
    const QString nom = fichier_rels(partie);
    const auto it = membres.find(nom);
    // A part may have no relations, so a missing file gives an empty map and not an error.
    if (it == membres.end()) return resultat;
    QXmlStreamReader xml(it->second);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
            const auto a = xml.attributes();
            resultat[a.value(QLatin1String("Id")).toString()] = {a.value(QLatin1String("Type")).toString(),
                                                   resoudre(partie, a.value(QLatin1String("Target")).toString())};
        }
    }
    if (xml.hasError()) abime(nom, xml);
    return resultat;
}

// Relation types are long URIs whose beginning differs between variants of the format, so only the
// end is compared. If several match, the first in order of identifier wins; none gives an empty
// string.
QString partie_par_type(const std::map<QString, Relation>& rels, QStringView fin)
{
    for (const auto& [id, r] : rels)
        if (r.type.endsWith(fin)) return r.cible;
    return {};
}

// Texte d'un <si> ou d'un <is> : ses <t>, lectures phonétiques (<rPh>) exclues.
QString texte_riche(QXmlStreamReader& xml, const QString& membre)
{
    // The name is copied because xml.name() changes with each token. It lets the same loop stop at
    // the end of an "si" or an "is".
    const QString fin = xml.name().toString();
    QString texte;
    int phonetique = 0;
    while (!xml.atEnd()) {
        const auto jeton = xml.readNext();
        if (jeton == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") ++phonetique;
            else if (xml.name() == u"t" && phonetique == 0) texte += xml.readElementText();
        } else if (jeton == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh") --phonetique;
            else if (xml.name() == fin) return texte;
        }
    }
    if (xml.hasError()) abime(membre, xml);
    return texte;
}

// Cells refer to these strings by position, so each "si" adds one entry, even an empty one. A
// workbook without this part is valid and gives an empty list.
std::vector<QString> chaines_partagees(const Membres& membres, const QString& partie)
{
    std::vector<QString> chaines;
    const auto it = membres.find(partie);
    if (partie.isEmpty() || it == membres.end()) return chaines;
    QXmlStreamReader xml(it->second);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            chaines.push_back(texte_riche(xml, partie));
    }
    if (xml.hasError()) abime(partie, xml);
    return chaines;
}

// Un format de nombre personnalisé est une date quand, hors des textes entre
// guillemets et des crochets, il porte une lettre de date ou d'heure.
bool format_est_date(const QString& code)
{
    // Covers quoted text, bracketed parts and characters escaped by a backslash. Without this
    // removal the "d" of "[Red]0.00" would make a plain number look like a date.
    static const QRegularExpression cite(QStringLiteral(R"("[^"]*"|\[[^\]]*\]|\\.)"));
    // Only the first section, the one for positive numbers, is examined: "dd/mm/yyyy;@" is judged
    // on "dd/mm/yyyy".
    QString reste = code.section(u';', 0, 0);
    reste.remove(cite);
    static const QRegularExpression lettres(QStringLiteral("[dmyhs]"), QRegularExpression::CaseInsensitiveOption);
    return reste.contains(lettres);
}

// Built-in formats need no numFmt entry in the styles part, so their dates and times can only be
// recognised by number.
bool format_integre_est_date(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

// Pour chaque style de case (index de cellXfs), vrai quand il montre une date.
std::vector<bool> styles_dates(const Membres& membres, const QString& partie)
{
    std::vector<bool> dates;
    const auto it = membres.find(partie);
    if (partie.isEmpty() || it == membres.end()) return dates;
    // Filled from the numFmt elements, which precede cellXfs in a styles part; the test on each
    // "xf" relies on that order.
    std::set<int> formats_dates;
    QXmlStreamReader xml(it->second);
    // "xf" elements also occur in cellStyleXfs. Counting those would shift every index, since a
    // cell with s="2" means the third "xf" of cellXfs.
    bool dans_cellxfs = false;
    while (!xml.atEnd()) {
        const auto jeton = xml.readNext();
        if (jeton == QXmlStreamReader::StartElement) {
            const auto a = xml.attributes();
            if (xml.name() == u"numFmt") {
                if (format_est_date(a.value(QLatin1String("formatCode")).toString()))
                    formats_dates.insert(a.value(QLatin1String("numFmtId")).toInt());
            } else if (xml.name() == u"cellXfs") {
                dans_cellxfs = true;
            } else if (xml.name() == u"xf" && dans_cellxfs) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                dates.push_back(formats_dates.count(id) > 0 || format_integre_est_date(id));
            }
        } else if (jeton == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            dans_cellxfs = false;
        }
    }
    if (xml.hasError()) abime(partie, xml);
    return dates;
}

// Sheets keep the order of the workbook, which is what makes "first sheet" meaningful to
// lire_premiere_feuille_xlsx.
struct Classeur {
    bool calendrier_1904 = false;
    std::vector<std::pair<QString, QString>> feuilles;  // nom, partie
};

// Finds the workbook part through the package relations, with the usual path as a fallback, and
// hands its name back in partie_classeur so that lire_xlsx can look up the strings and styles from
// the same relations.
Classeur lire_classeur(const Membres& membres, QString& partie_classeur)
{
    const auto racine = relations(membres, QString());
    partie_classeur = partie_par_type(racine, u"/officeDocument");
    if (partie_classeur.isEmpty()) partie_classeur = QStringLiteral("xl/workbook.xml");
    const auto rels = relations(membres, partie_classeur);
    Classeur classeur;
    QXmlStreamReader xml(membre_obligatoire(membres, partie_classeur));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        if (xml.name() == u"workbookPr") {
            const auto v = a.value(QLatin1String("date1904"));
            classeur.calendrier_1904 = v == u"1" || v == u"true";
        } else if (xml.name() == u"sheet") {
            QString id;
            // The relation identifier carries a namespace prefix that may vary, so it is found by
            // its local name. The separate sheetId attribute has another local name and is not
            // matched.
            for (const auto& attr : a)
                if (attr.name() == u"id") id = attr.value().toString();
            const auto r = rels.find(id);
            if (r == rels.end())
                throw commun::Erreur(QStringLiteral("Classeur illisible : la feuille « %1 » n'a pas de partie.")
                                         .arg(a.value(QLatin1String("name")).toString()));
            classeur.feuilles.emplace_back(a.value(QLatin1String("name")).toString(), r->second.cible);
        }
    }
    if (xml.hasError()) abime(partie_classeur, xml);
    return classeur;
}

// « BC12 » -> colonne 55 (à partir de 1) ; 0 sans lettres.
int colonne_de_reference(QStringView ref)
{
    // Base 26 without a zero digit: "Z" is 26 and "AA" is 1 * 26 + 1 = 27. Reading stops at the
    // first character that is not a letter from A to Z.
    int colonne = 0;
    for (const QChar c : ref) {
        if (c >= u'A' && c <= u'Z') colonne = colonne * 26 + (c.unicode() - u'A' + 1);
        else if (c >= u'a' && c <= u'z') colonne = colonne * 26 + (c.unicode() - u'a' + 1);
        else break;
    }
    return colonne;
}

// "BC12" gives 12; a reference without digits gives 0.
int ligne_de_reference(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) ++i;
    return ref.mid(i).toInt();
}

// Holds references to the tables built in lire_xlsx, so it must not outlive that call.
struct Contexte {
    const std::vector<QString>& chaines;
    const std::vector<bool>& dates;
    bool calendrier_1904;
};

// "12" gives an integer, "12.0" and "1E3" a real, and any of them a date when the style says so.
// Text that neither reader accepts is returned unchanged, so nothing is lost; an empty value is
// absent.
Valeur valeur_numerique(const QString& v, bool date, const Contexte& ctx)
{
    if (v.isEmpty()) return {};
    const bool entier = !v.contains(u'.') && !v.contains(u'e') && !v.contains(u'E');
    std::optional<double> reel;
    if (entier) {
        if (const auto n = commun::nombres::lire_entier(v)) {
            if (!date) return *n;
            reel = static_cast<double>(*n);
        }
    }
    // Also reached when an integer was refused by lire_entier, which then gets a second chance as
    // a real.
    if (!reel) reel = commun::nombres::lire_reel(v);
    if (!reel) return v;
    if (date) return interne::date_du_numero(*reel, ctx.calendrier_1904);
    return *reel;
}

Valeur valeur_case(const QString& type, const QString& v, const QString& inline_texte, bool date,
                   const Contexte& ctx)
{
    if (type == u"s") {
        bool ok = false;
        const int i = v.toInt(&ok);
        // An index that is not a number or lies outside the table makes the cell absent instead of
        // failing the whole reading.
        if (!ok || i < 0 || static_cast<size_t>(i) >= ctx.chaines.size()) return {};
        return ctx.chaines[static_cast<size_t>(i)];
    }
    if (type == u"inlineStr") return inline_texte;
    // An error cell keeps its text, such as "#N/A". An empty formula result counts as absent.
    if (type == u"str" || type == u"e") return v.isEmpty() && type == u"str" ? Valeur{} : Valeur{v};
    if (type == u"b") return v.isEmpty() ? Valeur{} : Valeur{v == u"1" || v == u"true"};
    if (type == u"d") {
        if (v.isEmpty()) return {};
        QDateTime d = QDateTime::fromString(v, Qt::ISODateWithMs);
        if (!d.isValid()) return v;
        // Changes the label and not the clock reading, so that these dates are in UTC like those
        // of date_du_numero.
        d.setTimeSpec(Qt::UTC);
        return d;
    }
    // Numbers come here, whether the type is written out or left off.
    return valeur_numerique(v, date, ctx);
}

// Lignes d'une feuille : chacune va de la colonne A à sa dernière case, ou à
// la largeur déclarée de la feuille ; les lignes manquantes sont vides.
Lignes lire_feuille(const QByteArray& contenu, const QString& partie, const Contexte& ctx)
{
    Lignes lignes;
    int largeur = 0;
    int hauteur = 0;
    QXmlStreamReader xml(contenu);
    Ligne ligne;
    int numero_ligne = 0;
    int colonne_suivante = 1;
    while (!xml.atEnd()) {
        const auto jeton = xml.readNext();
        if (jeton == QXmlStreamReader::StartElement) {
            const auto a = xml.attributes();
            if (xml.name() == u"dimension") {
                // "A1:C5" gives width 3 and height 5; a single "C5" gives the same. These are
                // minimums used for padding at the end: cells beyond them are kept.
                const QString ref = a.value(QLatin1String("ref")).toString();
                const QString fin = ref.section(u':', -1);
                largeur = colonne_de_reference(fin);
                hauteur = ligne_de_reference(fin);
            } else if (xml.name() == u"row") {
                const int r = a.value(QLatin1String("r")).toInt();
                // A row without a number follows the previous one. The loop below adds empty rows
                // for the numbers skipped, so that row 5 ends up at index 4.
                numero_ligne = r > 0 ? r : numero_ligne + 1;
                while (static_cast<int>(lignes.size()) < numero_ligne - 1) lignes.emplace_back();
                ligne.clear();
                colonne_suivante = 1;
            } else if (xml.name() == u"c") {
                const QString ref = a.value(QLatin1String("r")).toString();
                const int colonne = ref.isEmpty() ? colonne_suivante : colonne_de_reference(ref);
                const QString type = a.value(QLatin1String("t")).toString();
                // A missing attribute reads as 0, the first style. An index beyond the table
                // counts as not a date.
                const int style = a.value(QLatin1String("s")).toInt();
                const bool date = style >= 0 && static_cast<size_t>(style) < ctx.dates.size() &&
                                  ctx.dates[static_cast<size_t>(style)];
                QString v;
                QString inline_texte;
                // Consumes the whole cell. Each child is read or skipped up to its own end,
                // formulas included, so the next end element met is that of the cell.
                while (!xml.atEnd()) {
                    const auto j = xml.readNext();
                    if (j == QXmlStreamReader::StartElement) {
                        if (xml.name() == u"v") v = xml.readElementText();
                        else if (xml.name() == u"is") inline_texte = texte_riche(xml, partie);
                        else xml.skipCurrentElement();
                    } else if (j == QXmlStreamReader::EndElement && xml.name() == u"c") {
                        break;
                    }
                }
                while (static_cast<int>(ligne.size()) < colonne - 1) ligne.emplace_back();
                // After "A1", a cell "D1" first gets two absent values, then lands at index 3. A
                // cell whose column is already filled, or whose reference has no letters, fails
                // this test and is ignored.
                if (colonne >= 1 && static_cast<int>(ligne.size()) == colonne - 1)
                    ligne.push_back(valeur_case(type, v, inline_texte, date, ctx));
                colonne_suivante = colonne + 1;
            }
        } else if (jeton == QXmlStreamReader::EndElement && xml.name() == u"row") {
            lignes.push_back(std::move(ligne));
            // A moved-from vector has no guaranteed content, so the row is reset explicitly.
            ligne = {};
        }
    }
    if (xml.hasError()) abime(partie, xml);
    while (static_cast<int>(lignes.size()) < hauteur) lignes.emplace_back();
    // Pads each row to the declared width, including the empty rows added for gaps and for the
    // declared height.
    for (Ligne& l : lignes)
        while (static_cast<int>(l.size()) < largeur) l.emplace_back();
    return lignes;
}

// The order is imposed by the data: the workbook part leads to the strings and styles, and both
// must be complete before a sheet is read, since its cells hold only indexes into them.
std::vector<Feuille> lire_xlsx(const QString& chemin, bool premiere_seulement)
{
    const Membres membres = interne::membres_xml_zip(chemin);
    QString partie_classeur;
    const Classeur classeur = lire_classeur(membres, partie_classeur);
    const auto rels = relations(membres, partie_classeur);
    const auto chaines = chaines_partagees(membres, partie_par_type(rels, u"/sharedStrings"));
    const auto dates = styles_dates(membres, partie_par_type(rels, u"/styles"));
    const Contexte ctx{chaines, dates, classeur.calendrier_1904};
    std::vector<Feuille> feuilles;
    for (const auto& [nom, partie] : classeur.feuilles) {
        feuilles.push_back({nom, lire_feuille(membre_obligatoire(membres, partie), partie, ctx)});
        // Stopping here avoids parsing the other sheets, so malformed XML in one of them does not
        // prevent reading the first.
        if (premiere_seulement) break;
    }
    return feuilles;
}

}  // namespace

std::vector<Feuille> classeur_xlsx(const QString& chemin)
{
    return lire_xlsx(chemin, false);
}

namespace interne {

Lignes lire_premiere_feuille_xlsx(const QString& chemin)
{
    auto feuilles = lire_xlsx(chemin, true);
    // A workbook that lists no sheet gives no rows, and front is not called on an empty vector.
    return feuilles.empty() ? Lignes{} : std::move(feuilles.front().lignes);
}

}  // namespace interne

}  // namespace app::tableur

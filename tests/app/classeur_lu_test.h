// Lecture brute d'un classeur .xlsx écrit par le programme : cases (valeur, formule, type)
// et style de chaque case (police, fond, alignement, format de nombre), lus dans le XML.
#pragma once

#include "tableur_test.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace tests {

// Both colours hold what follows the first two characters of the rgb attribute: "FF2F5F8F" is kept
// as "2F5F8F". A colour given without rgb stays empty.
struct StyleLu {
    QString police;
    double taille = 0;
    bool gras = false;
    bool italique = false;
    QString couleur;  // « FFFFFF », vide : par défaut
    QString fond;     // « 2F5F8F », vide : aucun
    QString alignement;
    QString format;   // texte du format, vide : général
};

// a_valeur is set by <v> alone. Inline text fills valeur and leaves it false, which lets a test
// tell the two ways of writing a text apart.
struct CaseLue {
    bool presente = false;
    QString type;     // attribut t
    QString valeur;   // <v> ou texte en ligne
    QString formule;  // <f> sans « = »
    bool a_valeur = false;  // un <v> est présent
    StyleLu style;
};

struct FeuilleLue {
    QString xml;
    QMap<QString, CaseLue> cases;  // « A1 » -> case
    // An unknown reference gives a default case with presente false, and adds nothing to the map.
    CaseLue operator[](const QString& ref) const { return cases.value(ref); }
};

class ClasseurLu {
public:
    // Reads the sheet names and the styles once; the sheets themselves are read from the file at
    // each call of feuille, so the workbook must still be there then.
    explicit ClasseurLu(const QString& chemin) : chemin_(chemin)
    {
        classeur = QString::fromUtf8(lire_membre_zip(chemin, "xl/workbook.xml"));
        QXmlStreamReader r(classeur);
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"sheet")
                noms << r.attributes().value("name").toString();
        lire_styles(QString::fromUtf8(lire_membre_zip(chemin, "xl/styles.xml")));
    }

    QString classeur;  // xl/workbook.xml
    QStringList noms;

    // The position of the name in the workbook gives the file: the second name, index 1, is read
    // from sheet2.xml. This relies on the sheets being numbered in the order of their names. An
    // unknown name returns an empty sheet, xml included.
    FeuilleLue feuille(const QString& nom) const
    {
        FeuilleLue f;
        const int i = noms.indexOf(nom);
        if (i < 0) return f;
        f.xml = QString::fromUtf8(lire_membre_zip(chemin_, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1)));
        QXmlStreamReader r(f.xml);
        CaseLue c;
        QString ref;
        QString dans;
        while (!r.atEnd()) {
            const auto jeton = r.readNext();
            if (jeton == QXmlStreamReader::StartElement) {
                if (r.name() == u"c") {
                    // Starts afresh, otherwise a case without formula or value would inherit those
                    // of the case before it.
                    c = CaseLue{};
                    c.presente = true;
                    ref = r.attributes().value("r").toString();
                    c.type = r.attributes().value("t").toString();
                    // Without an s attribute the number is 0, hence the first style; a number
                    // outside the list gives a default style.
                    c.style = styles_.value(r.attributes().value("s").toInt());
                } else if (r.name() == u"v") {
                    c.a_valeur = true;
                    // Also consumes the closing tag of <v>, so the loop next meets what follows it
                    // inside the case.
                    c.valeur = r.readElementText();
                } else if (r.name() == u"f") {
                    c.formule = r.readElementText();
                } else if (r.name() == u"t") {
                    c.valeur = r.readElementText();
                }
            } else if (jeton == QXmlStreamReader::EndElement && r.name() == u"c") {
                // Stored at the closing tag, once type, formula and value have all been gathered.
                f.cases.insert(ref, c);
            }
        }
        return f;
    }

private:
    // A single pass in file order: the formats, fonts and fills must come before cellXfs, because
    // each xf looks them up by number as soon as it is met.
    void lire_styles(const QString& xml)
    {
        QMap<int, QString> formats;
        QList<StyleLu> polices;
        QStringList fonds;
        QXmlStreamReader r(xml);
        // Last block opened. The same tag occurs in several blocks: an xf of cellStyleXfs must not
        // enter styles_, or the numbers carried by the cases would point at the wrong style.
        QString bloc;
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement) continue;
            const auto a = r.attributes();
            const auto n = r.name();
            if (n == u"numFmt") formats.insert(a.value("numFmtId").toInt(), a.value("formatCode").toString());
            else if (n == u"fonts" || n == u"fills" || n == u"cellXfs" || n == u"cellStyleXfs") bloc = n.toString();
            else if (bloc == "fonts" && n == u"font") polices << StyleLu{};
            else if (bloc == "fonts" && n == u"b") polices.last().gras = true;
            else if (bloc == "fonts" && n == u"i") polices.last().italique = true;
            else if (bloc == "fonts" && n == u"sz") polices.last().taille = a.value("val").toDouble();
            else if (bloc == "fonts" && n == u"name") polices.last().police = a.value("val").toString();
            else if (bloc == "fonts" && n == u"color") polices.last().couleur = a.value("rgb").mid(2).toString();
            else if (bloc == "fills" && n == u"fill") fonds << QString();
            else if (bloc == "fills" && n == u"fgColor") fonds.last() = a.value("rgb").mid(2).toString();
            else if (bloc == "cellXfs" && n == u"xf") {
                StyleLu s = polices.value(a.value("fontId").toInt());
                s.fond = fonds.value(a.value("fillId").toInt());
                const int id = a.value("numFmtId").toInt();
                // Format 49 is built in and has no numFmt element, so its text is supplied here.
                // Other numbers without a numFmt give an empty format.
                s.format = id == 49 ? QStringLiteral("@") : formats.value(id);
                styles_ << s;
            } else if (bloc == "cellXfs" && n == u"alignment") {
                // The alignment is nested in its xf, so it belongs to the style just added.
                styles_.last().alignement = a.value("horizontal").toString();
            }
        }
    }

    QString chemin_;
    // In the order of the xf elements of cellXfs; the s attribute of a case is an index into this
    // list.
    QList<StyleLu> styles_;
};

}  // namespace tests

// Classeurs OpenDocument (.ods) et classeurs binaires anciens (.xls).
#include "app/tableur_interne.h"

#include "commun/erreurs.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <freexl.h>

namespace app::tableur::interne {

namespace {

// Elements are matched by namespace URI, since the prefix used in a document is free.
constexpr QStringView NS_TABLE = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr QStringView NS_TEXTE = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";

bool est(const QXmlStreamReader& xml, QStringView ns, QStringView nom)
{
    return xml.namespaceUri() == ns && xml.name() == nom;
}

// Without the attribute a cell stands for one column. The value is returned as read, so zero or a
// negative number makes the caller's loop add nothing.
int repetition(const QXmlStreamReader& xml)
{
    const auto v = xml.attributes().value(NS_TABLE.toString(), QStringLiteral("number-columns-repeated"));
    if (v.isEmpty()) return 1;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        throw commun::Erreur(QStringLiteral("Fichier ODS illisible : répétition de colonnes « %1 » non entière.")
                                 .arg(v.toString()));
    return n;
}

// Texte d'une case : ses paragraphes, à toute profondeur, joints par une
// espace ; d'un paragraphe, seuls ses propres nœuds de texte comptent.
QString texte_case(QXmlStreamReader& xml)
{
    // Must be called on the start of a cell, and consumes everything up to and including its end.
    // Two paragraphs "a" and "b" give "a b"; a cell without a paragraph gives empty text.
    QStringList paragraphes;
    int profondeur = 0;  // sous la case
    int profondeur_paragraphe = -1;
    QString courant;
    while (!xml.atEnd()) {
        const auto jeton = xml.readNext();
        if (jeton == QXmlStreamReader::StartElement) {
            ++profondeur;
            // A paragraph nested in another does not start a new one, because only one depth is
            // remembered at a time. Children of the cell are at depth 1, so -1 can safely mean
            // "outside".
            if (profondeur_paragraphe < 0 && est(xml, NS_TEXTE, u"p")) {
                profondeur_paragraphe = profondeur;
                courant.clear();
            }
        } else if (jeton == QXmlStreamReader::EndElement) {
            // At depth 0 the end element can only be that of the cell itself, since each child
            // raised the depth on entry. This test must precede the decrement.
            if (profondeur == 0) break;  // fin de la case
            if (profondeur == profondeur_paragraphe) {
                paragraphes << courant;
                profondeur_paragraphe = -1;
            }
            --profondeur;
        } else if (jeton == QXmlStreamReader::Characters && profondeur_paragraphe > 0 &&
                   profondeur == profondeur_paragraphe) {
            courant += xml.text();
        }
    }
    return paragraphes.join(u' ');
}

}  // namespace

// Walks content.xml once, following depth to know where the first table ends. Cells are returned
// as the text they display, numbers and dates included, so this reader yields only QString values.
// A document without a table gives no rows.
Lignes lire_ods(const QString& chemin)
{
    const auto membres = membres_xml_zip(chemin);
    const auto it = membres.find(QStringLiteral("content.xml"));
    if (it == membres.end()) throw commun::Erreur(QStringLiteral("Fichier ODS illisible : content.xml manque."));
    QXmlStreamReader xml(it->second);
    Lignes lignes;
    int profondeur_table = -1;
    int profondeur = 0;
    bool ligne_ouverte = false;
    Ligne ligne;
    while (!xml.atEnd()) {
        const auto jeton = xml.readNext();
        if (jeton == QXmlStreamReader::StartElement) {
            ++profondeur;
            if (profondeur_table < 0 && est(xml, NS_TABLE, u"table")) {
                profondeur_table = profondeur;
            } else if (profondeur_table > 0 && est(xml, NS_TABLE, u"table-row")) {
                // A row that starts while another is still open closes the first one, so its cells
                // are kept.
                if (ligne_ouverte) lignes.push_back(std::move(ligne));
                ligne = {};
                ligne_ouverte = true;
            } else if (profondeur_table > 0 && ligne_ouverte && est(xml, NS_TABLE, u"table-cell")) {
                const int n = repetition(xml);
                const QString texte = texte_case(xml);
                // Without this the depth would stay one too high after each cell, and the end of
                // the table would no longer match profondeur_table.
                --profondeur;  // texte_case a lu la fin de la case
                // A repeated cell is written out in full, which keeps later cells in their true
                // column: "x" repeated 3 times, then "y", puts "y" at index 3.
                for (int i = 0; i < n; ++i) ligne.emplace_back(texte);
            }
        } else if (jeton == QXmlStreamReader::EndElement) {
            if (profondeur_table > 0 && est(xml, NS_TABLE, u"table-row") && ligne_ouverte) {
                lignes.push_back(std::move(ligne));
                ligne = {};
                ligne_ouverte = false;
            }
            if (profondeur == profondeur_table) break;  // seule la première feuille compte
            --profondeur;
        }
    }
    // atEnd also becomes true on malformed XML, so the error must be looked for after the loop.
    // Once the first table is complete, the rest of the document is not read.
    if (xml.hasError())
        throw commun::Erreur(QStringLiteral("Fichier ODS illisible : %1 (ligne %2).")
                                 .arg(xml.errorString())
                                 .arg(xml.lineNumber()));
    return lignes;
}

namespace {

// Numéro de jour (calendrier 1900) d'un texte « AAAA-MM-JJ », « AAAA-MM-JJ
// HH:MM:SS » ou « HH:MM:SS » tel que FreeXL rend les dates.
double numero_du_texte(const QString& texte)
{
    // Inverse of date_du_numero for the 1900 calendar: "2026-01-05 12:00:00" gives 46027.5. A time
    // alone keeps the origin as its day, so "06:00:00" gives 0.25.
    const QDate origine(1899, 12, 30);
    QDate jour = origine;
    QString heure;
    if (texte.size() >= 10 && texte[4] == u'-') {
        jour = QDate::fromString(texte.left(10), QStringLiteral("yyyy-MM-dd"));
        heure = texte.mid(11);
    } else {
        heure = texte;
    }
    double numero = static_cast<double>(origine.daysTo(jour));
    // 1900-01-01 is 2 days after the origin but has number 1, and 1900-02-28 is 60 days after but
    // has number 59. From 1 March, 61, both counts agree.
    if (jour.isValid() && numero > 0 && numero < 61) numero -= 1;  // avant le 29 février 1900 fictif
    if (!heure.isEmpty()) {
        const QTime t = QTime::fromString(heure, QStringLiteral("HH:mm:ss"));
        if (t.isValid()) numero += t.msecsSinceStartOfDay() / 86400000.0;
    }
    return numero;
}

[[noreturn]] void echec_xls(const QString& chemin, int code)
{
    throw commun::Erreur(QStringLiteral("Classeur .xls illisible : %1 (code FreeXL %2).")
                             .arg(QFileInfo(chemin).fileName())
                             .arg(code));
}

}  // namespace

Lignes lire_xls(const QString& chemin)
{
    if (!QFileInfo(chemin).isFile())
        throw commun::ErreurFichier(QStringLiteral("Fichier introuvable : %1").arg(chemin), chemin);
    const void* classeur = nullptr;
    const QByteArray natif = QFile::encodeName(chemin);
    int code = freexl_open(natif.constData(), &classeur);
    if (code != FREEXL_OK) {
        // A failed opening may still have set a handle, which has to be released before the
        // exception leaves.
        if (classeur) freexl_close(classeur);
        echec_xls(chemin, code);
    }
    // Closes the workbook on each way out from here, including the exceptions thrown by echec_xls.
    // It is declared only after a successful opening, so the handle is closed once.
    struct Fermeture {
        const void* c;
        ~Fermeture() { freexl_close(c); }
    } fermeture{classeur};
    if ((code = freexl_select_active_worksheet(classeur, 0)) != FREEXL_OK) echec_xls(chemin, code);
    unsigned int nb_lignes = 0;
    unsigned short nb_colonnes = 0;
    if ((code = freexl_worksheet_dimensions(classeur, &nb_lignes, &nb_colonnes)) != FREEXL_OK)
        echec_xls(chemin, code);
    Lignes lignes;
    // Each row gets nb_colonnes values, so all the rows of the sheet have the same width.
    lignes.reserve(nb_lignes);
    for (unsigned int r = 0; r < nb_lignes; ++r) {
        Ligne ligne;
        ligne.reserve(nb_colonnes);
        for (unsigned short c = 0; c < nb_colonnes; ++c) {
            FreeXL_CellValue v{};
            if ((code = freexl_get_cell_value(classeur, r, c, &v)) != FREEXL_OK) echec_xls(chemin, code);
            switch (v.type) {
            // Integers become double like the other numbers, so 12 reads as "12.0" through texte.
            case FREEXL_CELL_INT: ligne.emplace_back(static_cast<double>(v.value.int_value)); break;
            case FREEXL_CELL_DOUBLE: ligne.emplace_back(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            // fromUtf8 copies the characters, so the value does not depend on the workbook, which
            // is closed on return.
            case FREEXL_CELL_SST_TEXT: ligne.emplace_back(QString::fromUtf8(v.value.text_value)); break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            // FreeXL hands dates over as text; they are turned back into day numbers, so callers
            // receive a double and not a QDateTime.
            case FREEXL_CELL_TIME: ligne.emplace_back(numero_du_texte(QString::fromUtf8(v.value.text_value))); break;
            // The remaining types, empty cells among them, give empty text and so hold their
            // column.
            default: ligne.emplace_back(QString()); break;
            }
        }
        lignes.push_back(std::move(ligne));
    }
    return lignes;
}

}  // namespace app::tableur::interne

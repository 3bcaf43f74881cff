/*
 * Trims, splits, normalises, compares and escapes Unicode text for the rest of the program. One
 * blank test drives the trimming and word functions through two small scans from either end, and
 * name normalisation is built on the word split. Line cutting has its own set of separators. Case
 * folding and code point ordering are handed to ICU, which reads the UTF-16 units of the Qt
 * strings in place. The functions keep no state between calls.
 */
#include "commun/texte.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <limits>

namespace commun::texte {

bool est_blanc(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20))
        return true;
    // The ranges above hold the only blanks below U+0085, so plain ASCII letters and digits leave
    // here without reaching the switch.
    if (u < 0x85)
        return false;
    switch (u) {
    case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

namespace {

qsizetype premier_non_blanc(QStringView t)
{
    qsizetype i = 0;
    while (i < t.size() && est_blanc(t[i]))
        ++i;
    return i;
}

qsizetype apres_dernier_non_blanc(QStringView t)
{
    qsizetype fin = t.size();
    while (fin > 0 && est_blanc(t[fin - 1]))
        --fin;
    return fin;
}

// Longueur de la coupure de ligne qui commence en t[i], 0 s'il n'y en a pas.
qsizetype longueur_coupure(QStringView t, qsizetype i)
{
    switch (t[i].unicode()) {
    case u'\r':
        // A \r\n pair counts as one break of length 2; otherwise it would give an extra empty line
        // between \r and \n.
        return (i + 1 < t.size() && t[i + 1] == u'\n') ? 2 : 1;
    case u'\n': case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E:
    case 0x0085: case 0x2028: case 0x2029:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

QString nettoyer(QStringView texte)
{
    const qsizetype debut = premier_non_blanc(texte);
    // For three blanks the start is 3 while the scan from the end gives 0, hence a length of -3.
    // Leaving here keeps the length below at 1 or more.
    if (debut == texte.size())
        return QString();
    return texte.mid(debut, apres_dernier_non_blanc(texte) - debut).toString();
}

QString nettoyer_debut(QStringView texte)
{
    return texte.mid(premier_non_blanc(texte)).toString();
}

QString nettoyer_fin(QStringView texte)
{
    return texte.left(apres_dernier_non_blanc(texte)).toString();
}

QStringList mots(QStringView texte)
{
    QStringList resultat;
    qsizetype i = 0;
    while (i < texte.size()) {
        while (i < texte.size() && est_blanc(texte[i]))
            ++i;
        const qsizetype debut = i;
        while (i < texte.size() && !est_blanc(texte[i]))
            ++i;
        // Trailing blanks make the outer loop run once more with no word found; this test keeps
        // that empty piece out.
        if (i > debut)
            resultat.append(texte.mid(debut, i - debut).toString());
    }
    return resultat;
}

QString normaliser_nom(QStringView texte)
{
    // Composing first makes "e" followed by U+0301 the same name as the single character "é", so
    // both spellings are stored alike.
    QString nom = texte.toString().normalized(QString::NormalizationForm_C);
    for (const char16_t espace : {u'\u00A0', u'\u202F', u'\u2007', u'\u2009'})
        nom.replace(QChar(espace), QLatin1Char(' '));
    return mots(nom).join(QLatin1Char(' '));
}

QStringList lignes(QStringView texte)
{
    QStringList resultat;
    qsizetype debut = 0;
    qsizetype i = 0;
    while (i < texte.size()) {
        // With "a\r\n\nb" the breaks have lengths 2 then 1 and the result is "a", "", "b": empty
        // lines in the middle are kept.
        const qsizetype coupure = longueur_coupure(texte, i);
        if (coupure == 0) {
            ++i;
            continue;
        }
        resultat.append(texte.mid(debut, i - debut).toString());
        i += coupure;
        debut = i;
    }
    if (debut < texte.size())
        resultat.append(texte.mid(debut).toString());
    return resultat;
}

bool est_hexadecimal(QStringView texte)
{
    for (QChar c : texte)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

QString replier_casse(QStringView texte)
{
    if (texte.isEmpty())
        return QString();
    static_assert(sizeof(UChar) == sizeof(QChar));
    const auto* source = reinterpret_cast<const UChar*>(texte.utf16());
    const auto longueur = static_cast<int32_t>(texte.size());
    // Le repli complet peut allonger le texte (ß -> ss) : on mesure d'abord.
    UErrorCode erreur = U_ZERO_ERROR;
    // With no buffer ICU returns the needed length and reports an overflow, which is the expected
    // answer here and not a failure. "Straße" has 6 units and gives 7.
    const int32_t taille = u_strFoldCase(nullptr, 0, source, longueur, U_FOLD_CASE_DEFAULT, &erreur);
    if (erreur != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(erreur))
        return texte.toString();
    QString resultat(taille, Qt::Uninitialized);
    erreur = U_ZERO_ERROR;
    // The capacity leaves no room for a final zero. ICU then gives a warning, which U_FAILURE
    // ignores, and QString keeps its own terminator.
    u_strFoldCase(reinterpret_cast<UChar*>(resultat.data()), taille, source, longueur,
                  U_FOLD_CASE_DEFAULT, &erreur);
    if (U_FAILURE(erreur))
        return texte.toString();
    return resultat;
}

int comparer_points_de_code(QStringView a, QStringView b)
{
    // Les textes dépassant 2^31 unités n'existent pas dans ce programme.
    constexpr qsizetype limite = std::numeric_limits<int32_t>::max();
    // ICU tient un pointeur nul pour égal à tout : un texte nul devient vide.
    static const UChar vide[1] = {0};
    const auto* pa = a.isNull() ? vide : reinterpret_cast<const UChar*>(a.utf16());
    const auto* pb = b.isNull() ? vide : reinterpret_cast<const UChar*>(b.utf16());
    // The last argument asks for code point order: U+10000, stored as D800 DC00, then sorts after
    // U+FF5E, whereas comparing raw units would put it before.
    return u_strCompare(pa, int32_t(std::min(a.size(), limite)), pb, int32_t(std::min(b.size(), limite)), true);
}

QString echapper_html(QStringView texte)
{
    QString resultat;
    resultat.reserve(texte.size() + texte.size() / 8);
    for (QChar c : texte) {
        // Each source character is read once and the output is never read again, so the & of a
        // produced "&lt;" is not escaped a second time.
        switch (c.unicode()) {
        case u'&': resultat += QLatin1String("&amp;"); break;
        case u'<': resultat += QLatin1String("&lt;"); break;
        case u'>': resultat += QLatin1String("&gt;"); break;
        case u'"': resultat += QLatin1String("&quot;"); break;
        case u'\'': resultat += QLatin1String("&#x27;"); break;
        default: resultat += c;
        }
    }
    return resultat;
}

}  // namespace commun::texte

/*
 * Reads and writes numbers through std::from_chars and std::to_chars, which ignore the locale. On
 * the reading side, preparer cleans the text for lire_reel and lire_entier, and lire_decimal puts
 * a stricter syntax check in front of lire_reel. On the writing side, texte_francais reworks the
 * output of texte_fixe, while arrondir writes a rounded decimal and reads it back. Refused text
 * gives an empty optional, not an exception.
 */
#include "commun/nombres.h"

#include "commun/texte.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace commun::nombres {

namespace {

// Texte en octets ASCII, rien s'il contient autre chose (chiffres d'autres
// écritures, lettres accentuées) : aucun nombre stocké n'en contient.
std::optional<std::string> en_ascii(QStringView texte)
{
    std::string octets;
    octets.reserve(static_cast<size_t>(texte.size()));
    for (QChar c : texte) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        octets.push_back(static_cast<char>(c.unicode()));
    }
    return octets;
}

// Texte prêt pour from_chars : nettoyé, « + » initial retiré ; rien si vide
// ou si le signe est doublé.
std::optional<std::string> preparer(QStringView texte)
{
    auto octets = en_ascii(texte::nettoyer(texte));
    if (!octets || octets->empty())
        return std::nullopt;
    // from_chars refuses a leading '+', so it is dropped here. Without the second test, "+-5"
    // would then read as -5.
    if ((*octets)[0] == '+') {
        octets->erase(0, 1);
        if (octets->empty() || (*octets)[0] == '-' || (*octets)[0] == '+')
            return std::nullopt;
    }
    return octets;
}

bool est_chiffre(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Littéral décimal entier : signe, chiffres avec au plus un point, exposant.
bool est_litteral_decimal(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    // Digits on both sides of the point share one count, so "5." and ".5" pass and "." does not.
    qsizetype figures = 0;
    while (i < n && est_chiffre(s[i]))
        ++i, ++figures;
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && est_chiffre(s[i]))
            ++i, ++figures;
    }
    if (figures == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        qsizetype exposant = 0;
        while (i < n && est_chiffre(s[i]))
            ++i, ++exposant;
        if (exposant == 0)
            return false;
    }
    return i == n;
}

// Ordre de grandeur décimal d'un nombre écrit hors des bornes des doubles :
// positif pour un débordement, négatif pour une valeur trop petite.
long ordre_de_grandeur(const std::string& t)
{
    // Finds the power p for which the number is 0.d... × 10^p, d being its first non-zero digit.
    // "1e400" has point 1 and premier 0, so 400 + 1 = 401; "0.001e-400" has point 1 and premier 4,
    // so -400 - 3 + 1 = -402. lire_reel uses only the sign.
    const size_t e = t.find_first_of("eE");
    long exposant = 0;
    if (e != std::string::npos)
        std::from_chars(t.data() + e + 1 + (t[e + 1] == '+'), t.data() + t.size(), exposant);
    const std::string mantisse = t.substr(0, e);
    const size_t point = std::min(mantisse.find('.'), mantisse.size());
    const size_t premier = mantisse.find_first_of("123456789");
    if (premier == std::string::npos)
        return 0;
    return exposant + (premier < point ? long(point - premier) : -long(premier - point) + 1);
}

}  // namespace

QString texte_reel(double valeur)
{
    // NaN and infinities leave first, because their text has no 'e' for the parsing below to find.
    if (std::isnan(valeur))
        return QStringLiteral("nan");
    if (std::isinf(valeur))
        return valeur > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");

    // Chiffres les plus courts et exposant, tirés de la forme scientifique.
    char tampon[64];
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, valeur,
                                   std::chars_format::scientific).ptr;
    std::string forme(tampon, fin);
    const bool negatif = forme[0] == '-';
    if (negatif)
        forme.erase(0, 1);
    const size_t e = forme.find('e');
    int exposant = 0;
    std::from_chars(forme.data() + e + 1 + (forme[e + 1] == '+'), forme.data() + forme.size(), exposant);
    std::string chiffres = forme.substr(0, e);
    if (chiffres.size() > 1)
        chiffres.erase(1, 1);  // le point après le premier chiffre
    const int n = static_cast<int>(chiffres.size());
    // 1234.5 is written "1.2345e+03": chiffres is "12345", n is 5 and point is 4, so the last
    // branch gives "1234.5".
    const int point = exposant + 1;  // nombre de chiffres avant la virgule

    std::string sortie = negatif ? "-" : "";
    // 1e16 has point 17 and 0.00001 has point -4, so both go exponential; 0.0001, with point -3,
    // stays plain.
    if (point > 16 || point < -3) {
        sortie += chiffres[0];
        if (n > 1)
            sortie += "." + chiffres.substr(1);
        const int absolu = std::abs(exposant);
        sortie += exposant < 0 ? "e-" : "e+";
        if (absolu < 10)
            sortie += '0';
        sortie += texte_entier(absolu).toStdString();
    } else if (point <= 0) {
        sortie += "0." + std::string(static_cast<size_t>(-point), '0') + chiffres;
    } else if (point >= n) {
        // 123000 has chiffres "123" and point 6: three zeros are added, then ".0".
        sortie += chiffres + std::string(static_cast<size_t>(point - n), '0') + ".0";
    } else {
        sortie += chiffres.substr(0, static_cast<size_t>(point)) + "." + chiffres.substr(static_cast<size_t>(point));
    }
    return QString::fromLatin1(sortie);
}

QString texte_entier(qint64 valeur)
{
    char tampon[24];
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, valeur).ptr;
    return QString::fromLatin1(tampon, fin - tampon);
}

QString texte_fixe(double valeur, int decimales)
{
    // 330 characters hold the sign, the point and the 309 integer digits of the largest double.
    // The smallest double ends at its 1074th decimal, so the cap of 1100 drops no non-zero digit.
    decimales = std::clamp(decimales, 0, 1100);
    std::string tampon(static_cast<size_t>(330 + decimales), '\0');
    const auto fin = std::to_chars(tampon.data(), tampon.data() + tampon.size(), valeur,
                                   std::chars_format::fixed, decimales).ptr;
    return QString::fromLatin1(tampon.data(), fin - tampon.data());
}

QString texte_francais(double valeur, int decimales)
{
    QString fixe = texte_fixe(valeur, decimales);
    // Un négatif qui s'arrondit à zéro perd son signe : « 0,00 », jamais « -0,00 ».
    if (fixe.startsWith(u'-') &&
        std::all_of(fixe.cbegin() + 1, fixe.cend(), [](QChar c) { return c == u'0' || c == u'.'; }))
        fixe.remove(0, 1);
    const qsizetype debut = fixe.startsWith(u'-') ? 1 : 0;
    qsizetype fin_entiers = debut;
    while (fin_entiers < fixe.size() && fixe[fin_entiers].isDigit())
        ++fin_entiers;
    QString resultat = fixe.left(debut);
    for (qsizetype i = debut; i < fin_entiers; ++i) {
        // A space goes in when the count of digits left is a multiple of three: for "-1234567.89",
        // fin_entiers is 8 and spaces precede i = 2 and i = 5.
        if (i > debut && (fin_entiers - i) % 3 == 0)
            resultat += u' ';
        resultat += fixe[i];
    }
    QString reste = fixe.mid(fin_entiers);  // « .50 », ou « inf », « nan »
    if (reste.startsWith(u'.'))
        reste[0] = u',';
    return resultat + reste;
}

std::optional<double> lire_reel(QStringView texte)
{
    const auto octets = preparer(texte);
    if (!octets)
        return std::nullopt;
    const char* debut = octets->data();
    const char* fin = debut + octets->size();
    double valeur = 0.0;
    const auto [ptr, erreur] = std::from_chars(debut, fin, valeur, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "1e" and "12,5" leave ptr short of
    // fin and are refused.
    if (ptr != fin)
        return std::nullopt;
    // Overflow and underflow share this code and leave valeur untouched, so the magnitude decides:
    // "1e400" gives infinity and "-1e-400" gives -0.0.
    if (erreur == std::errc::result_out_of_range) {
        const bool negatif = (*octets)[0] == '-';
        const double limite = ordre_de_grandeur(*octets) > 0 ? HUGE_VAL : 0.0;
        return negatif ? -limite : limite;
    }
    if (erreur != std::errc())
        return std::nullopt;
    return valeur;
}

std::optional<double> lire_decimal(QStringView texte)
{
    const QString t = texte::nettoyer(texte);
    if (!est_litteral_decimal(t))
        return std::nullopt;
    const auto v = lire_reel(t);
    // "1e400" passes the literal test but lire_reel makes it infinite, so it is refused here.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

QString texte_general(double valeur, int chiffres)
{
    // to_chars en forme générale avec précision suit exactement « %g ».
    char tampon[64];
    // A count outside 1 to 17 is brought to the nearest bound.
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, valeur, std::chars_format::general,
                                   std::clamp(chiffres, 1, 17)).ptr;
    return QString::fromLatin1(tampon, fin - tampon);
}

std::optional<qint64> lire_entier(QStringView texte)
{
    const auto octets = preparer(texte);
    if (!octets)
        return std::nullopt;
    const char* debut = octets->data();
    const char* fin = debut + octets->size();
    qint64 valeur = 0;
    const auto [ptr, erreur] = std::from_chars(debut, fin, valeur);
    // Both tests are needed: "9.5" reads 9 without error but stops at the point, while a number
    // too big for qint64 is consumed whole and sets erreur.
    if (erreur != std::errc() || ptr != fin)
        return std::nullopt;
    return valeur;
}

double arrondir(double valeur, int decimales)
{
    // Au-delà de 2^52 tout double est entier ; au-delà de 323 décimales rien ne change.
    if (!std::isfinite(valeur) || std::fabs(valeur) >= 4503599627370496.0 || decimales > 323)
        return valeur;
    decimales = std::max(decimales, 0);
    // to_chars arrondit sur la valeur binaire exacte, égalité au chiffre pair.
    char tampon[400];
    // Below 2^52 the integer part has at most 16 digits; with sign, point and 323 decimals that
    // makes 341 characters, within the 400.
    const auto fin = std::to_chars(tampon, tampon + sizeof tampon, valeur,
                                   std::chars_format::fixed, decimales).ptr;
    double resultat = valeur;
    // Reading the digits back gives the double nearest to the rounded decimal; -0.4 becomes "-0"
    // and stays a negative zero.
    std::from_chars(tampon, fin, resultat);
    return resultat;
}

}  // namespace commun::nombres

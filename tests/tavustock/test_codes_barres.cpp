// Symbologies : chiffre de contrôle, choix de la symbologie et modules.
#include "tavustock/codes_barres.h"

#include <gtest/gtest.h>

namespace cb = tavustock::codes_barres;

namespace {

// Checks the path from check digit to finished module string, in which 1 is a bar and 0 a space.
// The first test settles which digit strings are valid EAN codes; the second builds on it, since
// modules falls back to Code 128 when the check digit is wrong. The last one compares Code 128
// output symbol by symbol.
const QString EAN13_4006381333931 =
    "10100011010100111010111101111010001001011001101010100001010000101000010111010010000101100110101";
const QString START_B = "11010010000";
const QString STOP = "1100011101011";

TEST(Symbologies, ChiffreDeControle)
{
    // Weights 3 and 1 alternate from the right: 9638507 sums to 21+0+15+8+9+6+27 = 86, so 4
    // completes it to 90. The empty string sums to 0 and must give 0, not 10.
    for (const auto &[chiffres, cle] : std::initializer_list<std::pair<const char *, const char *>>{
             {"400638133393", "1"}, {"9638507", "4"}, {"03600029145", "2"}, {"", "0"}})
        EXPECT_EQ(cb::_cle(chiffres), cle) << chiffres;
    EXPECT_TRUE(cb::est_ean13("4006381333931"));
    EXPECT_FALSE(cb::est_ean13("4006381333932"));
    EXPECT_FALSE(cb::est_ean13("40063813339a1"));
    EXPECT_TRUE(cb::est_ean8("96385074"));
    EXPECT_FALSE(cb::est_ean8("96385075"));
}

TEST(Symbologies, SymbologieEtModules)
{
    struct Cas {
        QVariant code;
        QString genre;
        int longueur;
    };
    // EAN-13 takes 3+42+5+42+3 = 95 modules, EAN-8 3+28+5+28+3 = 67. Code 128 takes 35 (start,
    // control, 13-module stop) plus 11 per character, so 13 characters give 178.
    const QList<Cas> cas{
        {QString("4006381333931"), "ean13", 95},   {QString(" 4006 3813 3393 1 "), "ean13", 95},
        {QString("036000291452"), "ean13", 95},    {QString("96385074"), "ean8", 67},
        {QString("4006381333932"), "code128", 178}, {QString("036000291453"), "code128", 167},
        {QVariant(), "code128", 35},               {QString(""), "code128", 35},
        {QString("AB"), "code128", 57},            {QString("Été"), "code128", 68},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.code.toString().toStdString());
        const auto [bits, genre] = cb::modules(c.code);
        EXPECT_EQ(genre, c.genre);
        EXPECT_EQ(bits.size(), c.longueur);
        EXPECT_TRUE(QString(bits).remove('0').remove('1').isEmpty());
        if (genre == "code128") {
            EXPECT_TRUE(bits.startsWith(START_B));
            EXPECT_TRUE(bits.endsWith(STOP));
        } else {
            EXPECT_TRUE(bits.startsWith("101"));
            EXPECT_TRUE(bits.endsWith("101"));
        }
    }
    EXPECT_EQ(cb::modules(QString("4006381333931")).first, EAN13_4006381333931);
    EXPECT_EQ(cb::modules(QString(" 4006 3813 3393 1 ")).first, EAN13_4006381333931);
    EXPECT_EQ(cb::modules(QString("036000291452")).first, cb::ean13_modules("0036000291452"));
    // The 3-module guard and four digits of 7 modules put the centre guard at index 31.
    EXPECT_EQ(cb::modules(QString("96385074")).first.mid(31, 5), "01010");
}

TEST(Symbologies, Code128ValeursEtControle)
{
    // Start B, « A » (33), « B » (34), contrôle 102, arrêt : symbole par symbole.
    const QStringList symboles{"11010010000", "10100011000", "10001011000", "11110101110", "1100011101011"};
    // Control: 104 + 33 + 2×34 = 205, and 205 mod 103 = 102.
    EXPECT_EQ(cb::code128_modules("AB"), symboles.join(""));
    // Les lettres accentuées valent l'espace (0) : contrôle (104 + 84×2) mod 103 = 66.
    EXPECT_EQ(cb::code128_modules("Été"), cb::code128_modules(" t "));
    EXPECT_EQ(cb::code128_modules("Été").mid(11 * 4, 11), "10010000110");  // valeur 66
}

}  // namespace

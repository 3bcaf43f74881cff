// Écriture et lecture des nombres, arrondi.
#include "commun/nombres.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nombres = commun::nombres;

namespace {

TEST(Nombres, TexteReelPlusCourtAvecPointZero)
{
    // The text is the shortest one that reads back as the same double: 0.1 stays "0.1", but 0.1 +
    // 0.2 needs 17 digits. Plain notation holds from 0.0001 up to just below 1e16; 1e-05 and 1e16
    // switch to an exponent, which then carries no added ".0".
    const struct {
        double valeur;
        const char* attendu;
    } cas[] = {
        {5.0, "5.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234.5, "1234.5"},
        {100000.0, "100000.0"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1e100, "1e+100"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {1.5e-07, "1.5e-07"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(nombres::texte_reel(c.valeur), c.attendu);
        // NaN differs from itself, so it could not pass the equality below. The round trip does
        // not prove the sign of -0.0 either, since -0.0 == 0.0; the text comparison does that.
        if (std::isfinite(c.valeur)) {
            EXPECT_EQ(nombres::lire_reel(nombres::texte_reel(c.valeur)), c.valeur) << c.attendu;
        }
    }
}

TEST(Nombres, TexteEntierEtFixe)
{
    EXPECT_EQ(nombres::texte_entier(-42), "-42");
    // The smallest qint64 has no positive counterpart, so writing it by negating first would
    // overflow.
    EXPECT_EQ(nombres::texte_entier(std::numeric_limits<qint64>::min()), "-9223372036854775808");
    // 2.675 is stored slightly below its written value, hence "2.67". 2.5 is an exact tie and goes
    // to the even digit, "2".
    EXPECT_EQ(nombres::texte_fixe(2.675, 2), "2.67");
    EXPECT_EQ(nombres::texte_fixe(1234.5, 2), "1234.50");
    EXPECT_EQ(nombres::texte_fixe(2.5, 0), "2");
}

TEST(Nombres, TexteFrancaisGroupeParTrois)
{
    // Rounding comes before grouping: 999.999 with two decimals first becomes 1000.00 and only
    // then takes its separator, giving "1 000,00". The sign is not counted as a digit, so -999
    // gets no separator. Infinities bypass both steps.
    const struct {
        double valeur;
        int decimales;
        const char* attendu;
    } cas[] = {
        {1234.5, 2, "1 234,50"},       {-1234.5, 2, "-1 234,50"},
        {1234567.891, 2, "1 234 567,89"}, {999.999, 2, "1 000,00"},
        {123456.0, 2, "123 456,00"},   {-999.0, 0, "-999"},
        {7, 0, "7"},                   {2.5, 0, "2"},
        {3.5, 0, "4"},                 {0.125, 2, "0,12"},
        {2.675, 2, "2,67"},            {0, 2, "0,00"},
        {1e21, 0, "1 000 000 000 000 000 000 000"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(nombres::texte_francais(c.valeur, c.decimales), c.attendu) << c.attendu;
}

TEST(Nombres, LireReel)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Malformed text gives nullopt, but a well-formed number outside the range of a double still
    // gives a value: 1e400 becomes infinity and 1e-400 becomes 0.0. Unicode spaces are dropped at
    // both ends and refused inside, and digits other than ASCII ones are refused.
    const struct {
        QString texte;
        std::optional<double> attendu;
    } cas[] = {
        {"12.5", 12.5},
        {" 12.5 ", 12.5},
        {QString::fromUtf16(u"\u00a012.5\u3000"), 12.5},
        {"+3", 3.0},
        {"-0.5", -0.5},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"inf", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"12,5", std::nullopt},
        {"1 000", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"1e", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {QString::fromUtf16(u"١٢"), std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(nombres::lire_reel(c.texte), c.attendu) << c.texte.toStdString();
    // NaN is checked apart from the table because comparing it with EXPECT_EQ would fail even on a
    // correct result.
    EXPECT_TRUE(std::isnan(*nombres::lire_reel(u"nan")));
}

TEST(Nombres, TexteGeneralCommeLeFormatG)
{
    // Six significant digits are kept and trailing zeros dropped. 999999.4 rounds to 999999, which
    // fits; 999999.5 rounds to 1000000, which needs seven digits, so it turns into "1e+06".
    const struct {
        double valeur;
        const char* attendu;
    } cas[] = {
        {5.0, "5"},          {2.5, "2.5"},       {0.0, "0"},           {-3.0, "-3"},
        {12.5, "12.5"},      {1234567.891, "1.23457e+06"}, {999999.4, "999999"},
        {999999.5, "1e+06"}, {100000.0, "100000"}, {0.0001, "0.0001"}, {0.00001234, "1.234e-05"},
        {1.0 / 3.0, "0.333333"}, {1e100, "1e+100"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(nombres::texte_general(c.valeur), c.attendu) << c.attendu;
    // With a precision of 10, all ten digits of 1234567.891 fit and no exponent is needed.
    EXPECT_EQ(nombres::texte_general(1234567.891, 10), "1234567.891");
}

TEST(Nombres, LireDecimalNAdmetQueLeLitteralDecimal)
{
    // This reader is stricter than lire_reel(): "inf" and "1e400" give nullopt here, whereas
    // lire_reel() returns infinity for both. A result is therefore a finite number in these cases.
    const struct {
        const char* texte;
        std::optional<double> attendu;
    } cas[] = {
        {"12.5", 12.5}, {" -4 ", -4.0}, {"+1e3", 1000.0}, {"1.", 1.0}, {".5", 0.5}, {"1E-2", 0.01},
        {"", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1_0", std::nullopt},
        {"0x10", std::nullopt}, {"12,5", std::nullopt}, {"1 000", std::nullopt}, {".", std::nullopt},
        {"1e", std::nullopt}, {"1e400", std::nullopt}, {"--1", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(nombres::lire_decimal(QString::fromUtf8(c.texte)), c.attendu) << c.texte;
}

TEST(Nombres, LireEntier)
{
    // The largest qint64 is accepted and the next integer is refused instead of wrapping round.
    // Leading zeros do not mean octal, and "1e3" is refused although its value is whole.
    const struct {
        QString texte;
        std::optional<qint64> attendu;
    } cas[] = {
        {"15", 15},
        {" 15 ", 15},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"abc", std::nullopt},
        {"9.5", std::nullopt},
        {"1e3", std::nullopt},
        {"1 5", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(nombres::lire_entier(c.texte), c.attendu) << c.texte.toStdString();
}

TEST(Nombres, ArrondiSurLaValeurBinaireExacte)
{
    // A tie exists only when the double is exactly halfway. 0.125 and 0.375 are exact, so they go
    // to the even digits 0.12 and 0.38; 2.675 only looks like a tie and goes down. Scaling by 100
    // before rounding could hide that difference.
    const struct {
        double valeur;
        int decimales;
        double attendu;
    } cas[] = {
        {2.675, 2, 2.67},    // 2.67499999...
        {1.005, 2, 1.0},     // 1.00499999...
        {0.125, 2, 0.12},    // égalité exacte : chiffre pair
        {0.375, 2, 0.38},
        {-0.125, 2, -0.12},
        {2.5, 0, 2.0},
        {3.5, 0, 4.0},
        {-2.5, 0, -2.0},
        {0.5, 0, 0.0},
        {1234.5678, 2, 1234.57},
        {0.1 + 0.2, 2, 0.3},
        {1e20, 2, 1e20},
        {123.456, 0, 123.0},
        {0.285, 2, 0.28},    // 0.28499999...
        {1.15, 1, 1.1},      // 1.14999999...
    };
    for (const auto& c : cas)
        EXPECT_EQ(nombres::arrondir(c.valeur, c.decimales), c.attendu)
            << c.valeur << " à " << c.decimales;
    EXPECT_TRUE(std::isnan(nombres::arrondir(std::nan(""), 2)));
    EXPECT_EQ(nombres::arrondir(-std::numeric_limits<double>::infinity(), 2),
              -std::numeric_limits<double>::infinity());
    // -0.001 rounds to zero but keeps its minus sign. Equality cannot tell -0.0 from 0.0, hence
    // signbit().
    EXPECT_TRUE(std::signbit(nombres::arrondir(-0.001, 2)));
}

}  // namespace

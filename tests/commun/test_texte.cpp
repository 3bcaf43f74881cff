// Blancs, nettoyage, lignes et repli de casse.
#include "commun/texte.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace texte = commun::texte;

namespace {

// fromUtf16 without a length stops at the first null unit, so a literal holding U+0000 would be
// cut there.
QString u(const char16_t* t) { return QString::fromUtf16(t); }

TEST(Texte, BlancsUnicodeEtSeparateursDInformation)
{
    const char16_t blancs[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
                               0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                               0x202F, 0x205F, 0x3000};
    for (char16_t c : blancs)
        EXPECT_TRUE(texte::est_blanc(QChar(c))) << std::hex << int(c);
    // Ni l'espace sans chasse, ni le séparateur mongol, ni l'indicateur d'ordre.
    const char16_t autres[] = {u'a', u'0', 0x00, 0x08, 0x7F, 0x200B, 0x180E, 0xFEFF, 0x2060};
    // U+0000 can sit in this list because each value becomes a QChar directly, without going
    // through u().
    for (char16_t c : autres)
        EXPECT_FALSE(texte::est_blanc(QChar(c))) << std::hex << int(c);
}

TEST(Texte, ClasseDeBlancsEgaleAEstBlanc)
{
    // The anchors force the class to consume the whole one-character string, so an empty match
    // cannot pass for a blank.
    const QRegularExpression blanc(QStringLiteral("^") + texte::CLASSE_BLANCS.toString() + QStringLiteral("$"));
    ASSERT_TRUE(blanc.isValid());
    // The counter is wider than 16 bits: a char16_t would wrap from 0xFFFF to 0 and the loop would
    // never end.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        // A lone surrogate is not valid UTF-16, so the regular expression could not match it
        // whatever the class says.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QChar q(static_cast<char16_t>(c));
        EXPECT_EQ(blanc.match(QString(q)).hasMatch(), texte::est_blanc(q)) << std::hex << int(c);
    }
}

TEST(Texte, NettoyerRetireTousLesBlancs)
{
    EXPECT_EQ(texte::nettoyer(u(u"\u00a0 Dupont \u3000\u001f")), "Dupont");
    // Only the ends are trimmed; the space between a and b stays.
    EXPECT_EQ(texte::nettoyer(u(u"\u001c a b \u2028")), "a b");
    EXPECT_EQ(texte::nettoyer(u(u" \t\n ")), "");
    EXPECT_EQ(texte::nettoyer(QString()), "");
    EXPECT_EQ(texte::nettoyer_debut(u(u"\u2003 x ")), "x ");
    EXPECT_EQ(texte::nettoyer_fin(u(u" x \u0085")), " x");
}

TEST(Texte, MotsSepareParDesSuitesDeBlancs)
{
    // A run of mixed blanks counts as one separator, and blanks at either end give no empty word.
    EXPECT_EQ(texte::mots(u(u"  a \u2003\u00a0 bc\u001dd  ")), QStringList({"a", "bc", "d"}));
    EXPECT_TRUE(texte::mots(u(u" \u3000 ")).isEmpty());
}

TEST(Texte, LignesCoupeesAuxFinsDeLigne)
{
    // A line end closes a line rather than opening one: "a\n" gives one line, "\n" one empty line.
    // "\r\n" counts once, while "\r\r" leaves an empty line between a and b.
    const struct {
        QString texte;
        QStringList attendu;
    } cas[] = {
        {"", {}},
        {"\n", {""}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {u(u"a\vb\fc\u001cd\u001de\u001ef\u0085g\u2028h\u2029i"),
         {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        // U+001F est un blanc mais pas une fin de ligne.
        {u(u"a\u001fb"), {u(u"a\u001fb")}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(texte::lignes(c.texte), c.attendu) << c.texte.toStdString();
}

TEST(Texte, RepliDeCasseComplet)
{
    // Folding can lengthen the text: the six letters of Straße become seven.
    EXPECT_EQ(texte::replier_casse(u(u"Straße")), "strasse");
    EXPECT_EQ(texte::replier_casse(u(u"STRASSE")), texte::replier_casse(u(u"straße")));
    EXPECT_EQ(texte::replier_casse(u(u"ÉCOLE Été")), u(u"école été"));
    // The last sigma folds to σ, where contextual lowercasing would give ς.
    EXPECT_EQ(texte::replier_casse(u(u"ΣΑΣ")), u(u"σασ"));
    EXPECT_EQ(texte::replier_casse(u(u"ﬁn")), "fin");
    EXPECT_EQ(texte::replier_casse(QString()), "");
}

TEST(Texte, ComparaisonParPointsDeCode)
{
    // U+10000 is stored as D800 DC00, and D800 is below FFFD, so comparing unit by unit would
    // return the opposite sign.
    const struct {
        QString a, b;
        int signe;
    } cas[] = {
        {"abc", "abd", -1},
        {"abc", "abc", 0},
        {"ab", "abc", -1},
        {"Z", "a", -1},
        {u(u"é"), "z", 1},
        // U+10000 (paire de substituts) passe après U+FFFD, contrairement à l'ordre UTF-16.
        {u(u"\U00010000"), u(u"\uFFFD"), 1},
        {"", "", 0},
        {QString(), "a", -1},
        {"a", QString(), 1},
    };
    for (const auto& c : cas) {
        const int r = texte::comparer_points_de_code(c.a, c.b);
        // Reduces r to -1, 0 or 1, so the test fixes the sign and not the magnitude.
        EXPECT_EQ((r > 0) - (r < 0), c.signe) << c.a.toStdString() << " / " << c.b.toStdString();
    }
}

TEST(Texte, EchappementHtml)
{
    EXPECT_EQ(texte::echapper_html(u"A<&'B\">"), "A&lt;&amp;&#x27;B&quot;&gt;");
    // Text already escaped is escaped again, so the function must be applied only once.
    EXPECT_EQ(texte::echapper_html(u(u"Été\n&amp;")), u(u"Été\n&amp;amp;"));
    EXPECT_EQ(texte::echapper_html(QString()), "");
}

TEST(Texte, ChiffresHexadecimaux)
{
    EXPECT_TRUE(texte::est_hexadecimal(u"09afAF"));
    // Empty text is accepted; a caller that needs digits must check the length itself.
    EXPECT_TRUE(texte::est_hexadecimal(u""));
    for (const char16_t* faux : {u"0g", u"0x1", u" 1", u"\uFF11"})
        EXPECT_FALSE(texte::est_hexadecimal(faux));
}

}  // namespace

// Codes-barres des articles : forme stockée, article d'un code, code libre.
#include "tavustock/depot.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;

namespace {

// Covers the life of a barcode: cleaning, lookup, duplicate check, check digit, assignment and
// generation. Rows are placed by SQL through porteur(), so a test can choose ids, archive flags
// and even duplicate codes that the depot functions would refuse. The depot function is then
// called and judged by its result, its message and the journal.
class CodesBarres : public BaseDepot {
protected:
    // Inserts an article with a chosen id, then writes the code exactly as given, with neither
    // cleaning nor duplicate check. The id is returned unchanged.
    static qint64 porteur(const QString& nom, const QString& code, qint64 id, int actif)
    {
        article_sql(nom, id, actif);
        tests::ecrire(conn(), "UPDATE articles SET code_barres = ? WHERE id = ?", {code, id});
        conn().valider();
        return id;
    }
    // Reduces the article found to its id, so that "nothing found" can be compared directly with
    // std::nullopt.
    static std::optional<qint64> id_du_code(const QVariant& code)
    {
        const auto a = depot::article_par_code_barres(code);
        return a ? std::optional<qint64>(a->valeur("id").toLongLong()) : std::nullopt;
    }
};

// Whitespace is removed everywhere, including tabs, line breaks, the no-break space and the narrow
// no-break space. Letter case is kept, null gives an empty text, and a number is turned into its
// digits.
TEST_F(CodesBarres, FormeSansAucunBlanc)
{
    const struct {
        QVariant code;
        QString propre;
    } cas[] = {
        {QVariant(), ""},
        {QString(""), ""},
        {QString(" 4006 3813 3393 1 "), "4006381333931"},
        {QString("4006\t381\n333\u00A0931\u202F"), "4006381333931"},
        {QString("ab C"), "abC"},
        {QVariant(123), "123"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::normaliser_code_barres(c.code), c.propre) << c.code.toString().toStdString();
}

// When several articles hold a code, an active one wins over an archived one, and among equals the
// smallest id wins. Here 9 beats the archived 7, until 7 is reactivated.
TEST_F(CodesBarres, ArticleDuCodeActifDAbordPuisPlusPetitId)
{
    porteur("Archivé", "123", 7, 0);
    porteur("Actif", "123", 9, 1);
    porteur("Minuscules", "abc", 11, 1);
    porteur("Sans code", "", 12, 1);
    EXPECT_EQ(id_du_code("123"), 9);
    EXPECT_EQ(id_du_code(" 1 2 3 "), 9);
    EXPECT_EQ(id_du_code("abc"), 11);
    EXPECT_EQ(id_du_code("ABC"), std::nullopt);  // comparaison exacte
    // Codes are compared as text, so a leading zero makes a different code.
    EXPECT_EQ(id_du_code("0123"), std::nullopt);
    // A code that is empty once cleaned finds nothing, even though article 12 is stored with an
    // empty code.
    for (const QVariant& vide : {QVariant(), QVariant(QString("")), QVariant(QString(" \t"))})
        EXPECT_EQ(id_du_code(vide), std::nullopt);

    tests::ecrire(conn(), "UPDATE articles SET actif = 1 WHERE id = 7");
    conn().valider();
    EXPECT_EQ(id_du_code("123"), 7);
}

// A code is free when no other article holds it. The second argument names the article being
// edited, which may keep its own code; std::nullopt stands for an article not yet created.
TEST_F(CodesBarres, CodeLibreSaufPourSonPorteur)
{
    porteur("Article sept", "123", 7, 1);
    porteur("Article neuf", "456", 9, 0);
    EXPECT_NO_THROW(depot::_verifier_code_libre("", std::nullopt));
    EXPECT_NO_THROW(depot::_verifier_code_libre("123", 7));
    EXPECT_NO_THROW(depot::_verifier_code_libre("789", std::nullopt));
    const struct {
        QString code;
        std::optional<qint64> article;
        QString porteur;
    } refus[] = {
        {"123", std::nullopt, "Article sept"},
        {"123", 9, "Article sept"},
        {"456", 7, "Article neuf"},  // archivé, il garde son code
    };
    for (const auto& r : refus) {
        // Caught by hand because the message must name the article holding the code. ADD_FAILURE
        // reports the case where nothing is thrown.
        try {
            depot::_verifier_code_libre(r.code, r.article);
            ADD_FAILURE() << r.code.toStdString();
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), "Ce code-barres est déjà utilisé par l'article « " + r.porteur + " ».");
        }
    }
}

}  // namespace

namespace {

// The key weights the digits 1, 3, 1, 3 from the left. For 400638133393 the sum is 89, and 1
// brings it to 90. A thirteenth digit is left out of the sum, so the full code gives 1 as well.
// The eleven digits 03600029145 add up to 62, hence 8, and an empty text gives 0.
TEST_F(CodesBarres, CleEtValiditeEan13)
{
    for (const auto& [texte, cle] : std::initializer_list<std::pair<const char*, const char*>>{
             {"400638133393", "1"}, {"4006381333931", "1"}, {"03600029145", "8"}, {"", "0"}})
        EXPECT_EQ(depot::cle_ean(texte), cle) << texte;
    EXPECT_TRUE(depot::ean13_valide(QString("4006381333931")));
    // Validity is judged after the spaces are removed. The right length is needed as well as the
    // right key: twelve digits are refused below.
    EXPECT_TRUE(depot::ean13_valide(QString(" 4006381333931 ")));
    EXPECT_FALSE(depot::ean13_valide(QString("4006381333932")));
    EXPECT_FALSE(depot::ean13_valide(QString("400638133393")));
    EXPECT_FALSE(depot::ean13_valide(QVariant()));
}

TEST_F(CodesBarres, DefinirLeCodeAvecSonJournal)
{
    porteur("Lin", "", 7, 1);
    porteur("Toile", "999", 9, 1);
    tests::ecrire(conn(), "UPDATE articles SET modifie_le = '2000-01-01T00:00:00' WHERE id = 7");
    conn().valider();
    // Returns the code in the form it was stored, without spaces.
    EXPECT_EQ(depot::definir_code_barres(7, QString(" 200 000 000 000 8 ")), "2000000000008");
    EXPECT_EQ(depot::obtenir_article(7)->valeur("code_barres").toString(), "2000000000008");
    EXPECT_NE(depot::obtenir_article(7)->valeur("modifie_le").toString(), "2000-01-01T00:00:00");
    EXPECT_EQ(dernier_journal().valeur("detail").toString(), "Code-barres : 2000000000008");
    // An empty code is accepted as a removal and is journaled as "(aucun)".
    EXPECT_EQ(depot::definir_code_barres(7, QString("")), "");
    EXPECT_EQ(dernier_journal().valeur("detail").toString(), "Code-barres : (aucun)");

    // Snapshot taken after the two accepted changes, so that the refusal can be shown to write
    // nothing.
    const QStringList avant = etat();
    try {
        depot::definir_code_barres(7, QString("999"));
        ADD_FAILURE() << "refus attendu";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Ce code-barres est déjà utilisé par l'article « Toile ».");
    }
    EXPECT_EQ(etat(), avant);
}

// An article that already has a code gets it back and nothing is journaled. Otherwise a new code
// is drawn and stored, with one journal line.
TEST_F(CodesBarres, CodeInterneGenere)
{
    porteur("Lin", "123", 7, 1);
    porteur("Toile", "", 8, 1);
    // A code made only of spaces counts as no code, so this article receives a new one.
    porteur("Soie", "  ", 9, 1);
    const qsizetype lignes = journal().size();
    EXPECT_EQ(depot::generer_code_barres(7), "123");
    EXPECT_EQ(journal().size(), lignes);
    for (const qint64 id : {8, 9}) {
        const QString code = depot::generer_code_barres(id);
        EXPECT_EQ(code.size(), 13);
        EXPECT_TRUE(code.startsWith("2"));
        EXPECT_TRUE(depot::ean13_valide(code)) << code.toStdString();
        EXPECT_EQ(depot::obtenir_article(id)->valeur("code_barres").toString(), code);
    }
    EXPECT_EQ(journal().size(), lignes + 2);

    // Un tirage rejoué dont les 200 candidats sont déjà pris.
    porteur("Velours", "", 10, 1);
    // A copy of the seeded generator is kept so that the same draws can be played twice, first to
    // fill the table and then by the function under test.
    const std::mt19937 graine(42);
    depot::_generateur_codes() = graine;
    std::uniform_int_distribution<int> chiffre(0, 9);
    for (int i = 0; i < 200; ++i) {
        QString candidat = "2";
        // These draws must match those of generer_code_barres one for one: eleven digits from 0 to
        // 9 after the leading 2, then the key. A change in the number or order of draws there
        // would make this replay miss.
        for (int j = 0; j < 11; ++j)
            candidat += QChar(u'0' + chiffre(depot::_generateur_codes()));
        candidat += depot::cle_ean(candidat);
        porteur("Pris " + QString::number(i), candidat, 100 + i, 0);  // un archivé compte comme pris
    }
    // Rewinds the generator, so the function meets exactly the 200 codes just stored and gives up
    // with an error.
    depot::_generateur_codes() = graine;
    try {
        depot::generer_code_barres(10);
        ADD_FAILURE() << "refus attendu";
    } catch (const commun::ErreurValeur& e) {
        EXPECT_EQ(e.message(), "Impossible de créer un code-barres unique.");
    }
    EXPECT_EQ(depot::obtenir_article(10)->valeur("code_barres").toString(), "");
}

// A text is tried as a barcode first: "123" is the name of article 7 but the code of article 8,
// and 8 is returned. Only the name search ignores case and outer spaces.
TEST_F(CodesBarres, TrouverPrefereLeCodeAuNom)
{
    porteur("123", "", 7, 1);
    porteur("Toile", "123", 8, 1);
    porteur("Lin", "abc", 9, 1);
    EXPECT_EQ(depot::trouver_article("123")->valeur("id").toLongLong(), 8);
    EXPECT_FALSE(depot::article_par_code_barres(QString("ABC")).has_value());
    EXPECT_EQ(depot::trouver_article("  toile ")->valeur("id").toLongLong(), 8);
    EXPECT_FALSE(depot::trouver_article("   ").has_value());
}

}  // namespace

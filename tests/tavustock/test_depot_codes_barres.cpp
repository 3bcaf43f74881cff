// Codes-barres des articles : forme stockée, article d'un code, code libre.
#include "tavustock/depot.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;

namespace {

class CodesBarres : public BaseDepot {
protected:
    static qint64 porteur(const QString& nom, const QString& code, qint64 id, int actif)
    {
        article_sql(nom, id, actif);
        tests::ecrire(conn(), "UPDATE articles SET code_barres = ? WHERE id = ?", {code, id});
        conn().valider();
        return id;
    }
    static std::optional<qint64> id_du_code(const QVariant& code)
    {
        const auto a = depot::article_par_code_barres(code);
        return a ? std::optional<qint64>(a->valeur("id").toLongLong()) : std::nullopt;
    }
};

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
    EXPECT_EQ(id_du_code("0123"), std::nullopt);
    for (const QVariant& vide : {QVariant(), QVariant(QString("")), QVariant(QString(" \t"))})
        EXPECT_EQ(id_du_code(vide), std::nullopt);

    tests::ecrire(conn(), "UPDATE articles SET actif = 1 WHERE id = 7");
    conn().valider();
    EXPECT_EQ(id_du_code("123"), 7);
}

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
        try {
            depot::_verifier_code_libre(r.code, r.article);
            ADD_FAILURE() << r.code.toStdString();
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), "Ce code-barres est déjà utilisé par l'article « " + r.porteur + " ».");
        }
    }
}

}  // namespace

// Année de travail : réglage, bornes, libellé, années proposées et test d'une date.
#include "app/annee.h"

#include "app/depot_parametres.h"
#include "depot_test.h"
#include "support/ecriture_test.h"

#include <QDate>

#include <gtest/gtest.h>

namespace annee = app::annee;
using annee::Bornes;
using commun::Valeur;

namespace {

// Checks how the working year is stored, read back, turned into date bounds and applied to a date.
// Tests either store a raw setting with stocker, to see how reading copes with it, or go through
// definir and look at what was stored. Expected values are computed from the current year, so the
// suite stays valid as years pass.
class AnneeTravail : public tests::BaseClientPrete {
protected:
    const int Y = QDate::currentDate().year();
    QString an(int a) const { return QString::number(a); }
    static void stocker(const QString& valeur) { app::depot::definir_parametre(annee::CLE, valeur); }
    // The marker tells a setting that was never stored from one stored as empty text.
    static QString stocke() { return app::depot::parametre(annee::CLE, "<absent>"); }
};

TEST_F(AnneeTravail, SansReglageLAnneeCouranteSansFin)
{
    EXPECT_EQ(annee::reglage(), "auto");
    EXPECT_EQ(annee::annee(), Y);
    EXPECT_EQ(annee::bornes(), (Bornes{an(Y) + "-01-01", ""}));
    EXPECT_EQ(annee::libelle(), "Année " + an(Y));
    EXPECT_TRUE(annee::dans_l_annee(an(Y) + "-01-01"));
    // The empty upper bound leaves the current year open at the end, so operations dated ahead
    // still belong to it.
    EXPECT_TRUE(annee::dans_l_annee(an(Y + 3) + "-06-01"));
    EXPECT_FALSE(annee::dans_l_annee(an(Y - 1) + "-12-31"));
    // Une opération sans date n'est dans aucune année.
    EXPECT_FALSE(annee::dans_l_annee(""));
    EXPECT_FALSE(annee::dans_l_annee(Valeur()));
}

TEST_F(AnneeTravail, ToutesLesAnneesSansFiltre)
{
    stocker("toutes");
    EXPECT_EQ(annee::reglage(), "toutes");
    EXPECT_FALSE(annee::annee().has_value());
    EXPECT_EQ(annee::bornes(), (Bornes{"", ""}));
    EXPECT_EQ(annee::libelle(), "Toutes les années");
    // Without a filter, even an empty or null date is accepted, whereas a chosen year refuses
    // both.
    for (const Valeur& date : {Valeur("1985-06-01"), Valeur("2999-01-01"), Valeur(""), Valeur()})
        EXPECT_TRUE(annee::dans_l_annee(date)) << date.toString().toStdString();
}

TEST_F(AnneeTravail, AnneePasseeFermeeAnneeFutureOuverte)
{
    // If the current year is 2026, P is 2025 and its bounds run from 2025-01-01 to 2025-12-31,
    // while F is 2030 and has only a start, 2030-01-01.
    const int P = Y - 1;
    stocker(an(P));
    EXPECT_EQ(annee::annee(), P);
    EXPECT_EQ(annee::bornes(), (Bornes{an(P) + "-01-01", an(P) + "-12-31"}));
    // As plain text, this value sorts after the bound ending in 12-31, so the time must not push
    // the last day out of the year.
    EXPECT_TRUE(annee::dans_l_annee(an(P) + "-12-31 23:59:59"));
    EXPECT_TRUE(annee::dans_l_annee(an(P) + "-01-01"));
    EXPECT_FALSE(annee::dans_l_annee(an(Y) + "-01-01"));
    EXPECT_FALSE(annee::dans_l_annee(an(P - 1) + "-12-31"));

    const int F = Y + 4;
    stocker(an(F));
    EXPECT_EQ(annee::bornes(), (Bornes{an(F) + "-01-01", ""}));
    EXPECT_TRUE(annee::dans_l_annee(an(F + 1) + "-06-01"));
    EXPECT_FALSE(annee::dans_l_annee(an(F - 1) + "-12-31"));
    EXPECT_EQ(annee::libelle(), "Année " + an(F));
}

TEST_F(AnneeTravail, ValeursStockeesLues)
{
    // Surrounding blanks are dropped, then only four ASCII digits or the exact lowercase word
    // toutes are kept. Anything else reads as auto, including 25, 20255 and TOUTES.
    const struct {
        const char* stocke;
        const char* lu;
    } cas[] = {
        {" 2025 ", "2025"}, {"2025", "2025"}, {"25", "auto"},     {"20255", "auto"},
        {"TOUTES", "auto"}, {"Auto", "auto"}, {" toutes ", "toutes"}, {"", "auto"},
        {"   ", "auto"},    {"l'an dernier", "auto"}, {"２０２５", "auto"},  // chiffres pleine chasse
    };
    for (const auto& c : cas) {
        stocker(QString::fromUtf8(c.stocke));
        EXPECT_EQ(annee::reglage(), c.lu) << c.stocke;
    }
    stocker(" 2025 ");
    EXPECT_EQ(annee::annee(), 2025);
}

TEST_F(AnneeTravail, DefinirCorrigeSansRefuser)
{
    // Here the correction happens on writing: an unusable value is stored as auto rather than
    // raising an error. The integer 2025 is accepted, but 2025.5 is not rounded to a year.
    const struct {
        Valeur valeur;
        const char* stocke;
    } cas[] = {
        {Valeur(), "auto"},        {Valeur(""), "auto"},         {Valeur("abc"), "auto"},
        {Valeur(qint64(2025)), "2025"}, {Valeur(" 2024 "), "2024"}, {Valeur("toutes"), "toutes"},
        {Valeur("TOUTES"), "auto"}, {Valeur(2025.5), "auto"},
    };
    for (const auto& c : cas) {
        annee::definir(c.valeur);
        EXPECT_EQ(stocke(), c.stocke) << c.valeur.toString().toStdString();
    }
}

TEST_F(AnneeTravail, LectureImpossibleDonneAuto)
{
    stocker("toutes");
    // Dropping the table makes the read itself fail. The current year must then apply, not the
    // toutes stored just before.
    conn().executer("DROP TABLE parametres");
    EXPECT_EQ(annee::reglage(), "auto");
    EXPECT_EQ(annee::annee(), Y);
}

TEST_F(AnneeTravail, AnneesDisponiblesDesOperations)
{
    // The first client of a fresh database gets id 1, which the operations below refer to.
    tests::ecrire(conn(), "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Ali', '', '')");
    // 2024 appears twice to check that it is offered once. The empty date, the unreadable year and
    // the years 1985 and 2101 must all be left out.
    for (const char* date : {"2024-03-01", "2024-05-02", "1985-06-01", "", "20xx-01-01", "2101-01-01"})
        tests::ecrire(conn(), "INSERT INTO operations (client_id, date_operation, type_operation, cree_le, modifie_le) "
                        "VALUES (1, ?, 'Paiement', '', '')",
                        {QString::fromUtf8(date)});
    // The current year comes first even with no operation in it, and is not repeated when it is
    // 2024 itself.
    QList<int> attendu{Y};
    if (Y != 2024)
        attendu.append(2024);
    EXPECT_EQ(annee::annees_disponibles(), attendu);

    conn().executer("DROP TABLE operations");
    EXPECT_EQ(annee::annees_disponibles(), QList<int>{Y});
}

}  // namespace

// Dates : formes admises, refus des dates impossibles, affichage, mémoire partagée.
#include "app/dates.h"
#include "app/dates_interne.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace dates = app::dates;

namespace {

// Checks date reading, display and the memo shared between threads. vers_iso has three outcomes:
// an ISO date, an empty string for blank input, and no value for a refused one. This helper turns
// the last into a visible marker so that it cannot be confused with blank. The later tests
// generate more texts than the memo can hold, then compare each answer with a result worked out
// separately by QDate, first in one thread and then in eight.
QString iso_ou_rien(const QVariant& valeur)
{
    const auto iso = dates::vers_iso(valeur);
    return iso ? *iso : QStringLiteral("<rien>");
}

TEST(Dates, VersIsoFormesAdmises)
{
    // Year first is accepted only with dashes; day first takes slashes, dashes or dots. A time
    // after a space or a 'T' is dropped.
    const char* formes[] = {
        "2026-01-05", "2026-1-5", "05/01/2026", "5/1/2026", "05-01-2026", "05.01.2026",
        "05/01/26", "5-1-26", "05.01.26", " 05/01/2026 ", "5/1/26", "2026-01-05 14:30:00",
        "2026-01-05T14:30", "2026-01-05 23:59:59",
    };
    for (const char* f : formes)
        EXPECT_EQ(iso_ou_rien(QString::fromUtf8(f)), "2026-01-05") << f;

    // Two-digit years pivot between 68 and 69: 68 gives 2068, 69 gives 1969. Unicode spaces around
    // the text are trimmed like ordinary ones.
    const struct {
        QVariant valeur;
        const char* attendu;
    } cas[] = {
        {QStringLiteral("31/12/68"), "2068-12-31"},
        {QStringLiteral("01/01/69"), "1969-01-01"},
        {QStringLiteral("26-01-05"), "2005-01-26"},  // deux chiffres : le jour d'abord
        {QStringLiteral("29/02/2024"), "2024-02-29"},
        {QStringLiteral("05/01/0026"), "0026-01-05"},  // l'année plausible se juge ailleurs
        {QStringLiteral("01/01/2999"), "2999-01-01"},
        {QStringLiteral("\u00A005/01/2026\u2003"), "2026-01-05"},
        {QDate(2026, 1, 5), "2026-01-05"},
        {QDateTime(QDate(2026, 1, 5), QTime(14, 30)), "2026-01-05"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(iso_ou_rien(c.valeur), c.attendu) << c.attendu;
}

TEST(Dates, VersIsoRefuseCeQuiNEstPasUneVraieDate)
{
    // Near misses of the accepted forms: mixed separators, year first with slashes or dots, three
    // or five-digit years, a lowercase 't', a sign or space inside a field, non-ASCII digits.
    // Plain numbers are refused too, even when they look like a date.
    const QVariant refusees[] = {
        QStringLiteral("05/01"), QStringLiteral("05012026"), QStringLiteral("20260105"),
        QStringLiteral("2026/01/05"), QStringLiteral("2026.01.05"), QStringLiteral("05/01-2026"),
        QStringLiteral("32/01/2026"), QStringLiteral("29/02/2025"), QStringLiteral("2026-13-01"),
        QStringLiteral("0000-01-05"), QStringLiteral("05/01/0000"), QStringLiteral("2026-01-05t10"),
        QStringLiteral("2026-01-05x"), QStringLiteral("abc"), QStringLiteral("00/01/2026"),
        QStringLiteral("2026-+1-05"), QStringLiteral("2026- 1-05"), QStringLiteral("5/1/202"),
        QStringLiteral("05/01/20266"), QStringLiteral("٠٥/٠١/٢٠٢٦"), QVariant(20260105), QVariant(5.5),
    };
    for (const auto& v : refusees)
        EXPECT_FALSE(dates::vers_iso(v).has_value()) << v.toString().toStdString();

    // Une valeur vide n'est pas une date fausse.
    for (const QVariant& vide : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("   "))}) {
        // Must stop the test here, since dereferencing an empty optional on the next line would be
        // undefined.
        ASSERT_TRUE(dates::vers_iso(vide).has_value());
        EXPECT_EQ(*dates::vers_iso(vide), "");
    }
}

TEST(Dates, AffichageEtFormeBrute)
{
    // For text that is not a date, the display form returns it untouched while the raw form trims
    // it. Both reduce blank text to an empty string.
    const struct {
        QVariant valeur;
        const char* affichage;
        const char* brut;
    } cas[] = {
        {QStringLiteral("2026-01-05"), "05/01/2026", "2026-01-05"},
        {QStringLiteral("5/1/2026"), "05/01/2026", "2026-01-05"},
        {QStringLiteral("2026-01-05 08:00:00"), "05/01/2026", "2026-01-05"},
        {QStringLiteral("0026-01-05"), "05/01/0026", "0026-01-05"},
        {QString(), "", ""},
        {QVariant(), "", ""},
        {QStringLiteral("abc"), "abc", "abc"},
        {QStringLiteral(" abc "), " abc ", "abc"},  // rien de saisi ne se perd
        {QStringLiteral("32/01/2026"), "32/01/2026", "32/01/2026"},
        {QStringLiteral("   "), "", ""},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(dates::vers_affichage(c.valeur), QString::fromUtf8(c.affichage)) << c.affichage;
        EXPECT_EQ(dates::iso_ou_brut(c.valeur), QString::fromUtf8(c.brut)) << c.brut;
    }
}

TEST(Dates, AnneePlausible)
{
    // Both bounds, 1990 and 2100, are included and a blank passes. The input must already be ISO:
    // "05/01/2026" is refused here although vers_iso accepts it, so convert first.
    const struct {
        QVariant iso;
        bool attendu;
    } cas[] = {
        {QVariant(), true},
        {QStringLiteral(""), true},
        {QStringLiteral("1990-01-01"), true},
        {QStringLiteral("2100-12-31"), true},
        {QStringLiteral("1989-12-31"), false},
        {QStringLiteral("2101-01-01"), false},
        {QStringLiteral("0026-01-05"), false},
        {QStringLiteral("05/01/2026"), false},
        {QStringLiteral("abcd-01-01"), false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(dates::annee_plausible(c.iso), c.attendu) << c.iso.toString().toStdString();
}

TEST(Dates, AujourdhuiEstUneDateIso)
{
    const QString jour = dates::aujourdhui_iso();
    EXPECT_EQ(jour.size(), 10);
    // Today's date must come back unchanged from the parser.
    EXPECT_EQ(dates::vers_iso(jour), jour);
}

// Textes de dates réelles (une sur sept impossible) et leur résultat attendu.
struct CasDate {
    QString texte;
    // No value means that vers_iso must refuse the text.
    std::optional<QString> iso;
};

// Pairs one text per day with its expected result. i = 0 gives the impossible "32/3/1995", i = 1
// gives "2/3/1995" and i = 2 gives "03.03.95". The dates must stay before 2069, because the
// two-digit form would then be read as 1969.
std::vector<CasDate> beaucoup_de_dates(int n)
{
    std::vector<CasDate> cas;
    const QDate depart(1995, 3, 1);
    for (int i = 0; i < n; ++i) {
        const QDate d = depart.addDays(i);
        if (i % 7 == 0)
            cas.push_back({QStringLiteral("32/%1/%2").arg(d.month()).arg(d.year()), std::nullopt});
        else
            cas.push_back({d.toString(i % 2 ? QStringLiteral("d/M/yyyy") : QStringLiteral("dd.MM.yy")),
                           d.toString(QStringLiteral("yyyy-MM-dd"))});
    }
    return cas;
}

TEST(Dates, MemoireBorneeEtJusteApresEviction)
{
    const auto cas = beaucoup_de_dates(3 * dates::TAILLE_MEMO);  // couvre 1995 à 2062
    // The second round asks again for texts that have been evicted since, so a recomputed answer,
    // refusals included, must equal the first.
    for (int tour = 0; tour < 2; ++tour)
        for (const auto& c : cas)
            ASSERT_EQ(dates::vers_iso(c.texte), c.iso) << c.texte.toStdString();
    // Exactly full: the memo reached its limit and did not grow past it.
    EXPECT_EQ(dates::_taille_memo(), dates::TAILLE_MEMO);
}

TEST(Dates, HuitFilsObtiennentLesMemesDates)
{
    const auto cas = beaucoup_de_dates(2 * dates::TAILLE_MEMO);
    // One slot per thread, so the counters need no lock.
    std::vector<int> erreurs(8, 0);
    std::vector<std::thread> fils;
    for (int f = 0; f < 8; ++f) {
        // cas and erreurs are captured by reference and outlive the threads thanks to the joins
        // below; f is copied because the loop changes it.
        fils.emplace_back([&cas, &erreurs, f] {
            // Chaque fil part d'ailleurs : insertions et évictions se croisent.
            const size_t n = cas.size();
            for (size_t k = 0; k < 2 * n; ++k) {
                // Thread f starts f eighths of the way in (thread 4 at the middle) and wraps
                // round, covering the whole list twice.
                const auto& c = cas[(k + static_cast<size_t>(f) * n / 8) % n];
                if (dates::vers_iso(c.texte) != c.iso)
                    ++erreurs[static_cast<size_t>(f)];
            }
        });
    }
    // All threads must have finished before the counters are read, and before the captured vectors
    // go out of scope.
    for (auto& t : fils)
        t.join();
    EXPECT_EQ(erreurs, std::vector<int>(8, 0));
    // Only the upper bound is required after concurrent use, not an exactly full memo.
    EXPECT_LE(dates::_taille_memo(), dates::TAILLE_MEMO);
}

}  // namespace

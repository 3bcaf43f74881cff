// Calculs : nombres et montants, champs d'une opération, montant d'une
// livraison, soldes et instance d'un client.
#include "app/calculs.h"
#include "app/dates.h"

#include "support/donnees_test.h"

#include <QDate>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace calculs = app::calculs;
using calculs::PaireSoldes;
using commun::Enregistrement;

namespace {

// Two readings of infinity meet in these tests: a real that is already infinite goes through
// nombre unchanged and formats as "inf DH", while text that overflows, such as "1e400", is read as
// zero.
const double INF = std::numeric_limits<double>::infinity();
// The trailing underscore keeps the name apart from the NAN macro that <cmath> defines. NaN is
// unequal to itself, so it serves only in the formatting table, where the results compared are
// strings.
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

// --- Nombres et montants -------------------------------------------------------

struct CasNombre {
    // Held as a QVariant so that one table can mix a null value, text, integers, reals, booleans,
    // bytes and a date.
    QVariant valeur;
    // Compared exactly, without tolerance. Since -0.0 equals 0.0, the "-0" row does not check the
    // sign of the zero.
    double attendu;
};

// Shared by two tests through verifier_nombre, so a row added here is checked under the ambient
// locale and again under the French one.
const std::vector<CasNombre>& cas_nombre()
{
    // Comma and point both serve as decimal mark, and outer Unicode spaces are dropped. An inner
    // space or a second mark voids the whole text: "12 345" gives 0, neither 12 nor 12345. The
    // integer -9007199254740993 is one past 2^53 in magnitude, which a double cannot hold, so it
    // becomes -9007199254740992. A QByteArray holding 12 gives 0, because bytes are not taken as
    // typed text.
    static const std::vector<CasNombre> cas = {
        {QVariant(), 0.0},
        {QStringLiteral(""), 0.0},
        {QStringLiteral("   "), 0.0},
        {QStringLiteral(",5"), 0.5},
        {QStringLiteral("5,"), 5.0},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("12,5"), 12.5},
        {QStringLiteral("12.5"), 12.5},
        {QStringLiteral(" 12,5 "), 12.5},
        {QStringLiteral("+12,50"), 12.5},
        {QStringLiteral("\u00A012,5\u00A0"), 12.5},
        {QStringLiteral("\u2003\u3000-3,2\t"), -3.2},
        {QStringLiteral("1e3"), 1000.0},
        {QStringLiteral("1,5E-2"), 0.015},
        {QStringLiteral("-0"), 0.0},
        // Jamais lu comme un nombre partiel.
        {QStringLiteral("1,234,5"), 0.0},
        {QStringLiteral("12 345"), 0.0},
        {QStringLiteral("12 345,60"), 0.0},
        {QStringLiteral("1.234,56"), 0.0},
        {QStringLiteral("1,234.56"), 0.0},
        {QStringLiteral("12,50 DH"), 0.0},
        {QStringLiteral("abc"), 0.0},
        {QStringLiteral("+-1"), 0.0},
        {QStringLiteral("--1"), 0.0},
        {QStringLiteral("+"), 0.0},
        {QStringLiteral("."), 0.0},
        {QStringLiteral("e3"), 0.0},
        {QStringLiteral("1e"), 0.0},
        {QStringLiteral("1e+"), 0.0},
        {QStringLiteral("0x10"), 0.0},
        // Cas laissés au choix : mots, soulignés, autres chiffres et débordement valent zéro.
        {QStringLiteral("inf"), 0.0},
        {QStringLiteral("-Infinity"), 0.0},
        {QStringLiteral("nan"), 0.0},
        {QStringLiteral("1_000"), 0.0},
        {QStringLiteral("١٢"), 0.0},
        {QStringLiteral("1e400"), 0.0},
        {QStringLiteral("-1e400"), 0.0},
        {QVariant(7), 7.0},
        {QVariant(qint64(-9007199254740993)), -9007199254740992.0},
        {QVariant(2.5), 2.5},
        {QVariant(true), 1.0},
        {QVariant(false), 0.0},
        {QVariant(QByteArray("12")), 0.0},
        {QVariant(QDate(2026, 1, 5)), 0.0},
    };
    return cas;
}

// Uses EXPECT rather than ASSERT so that one wrong row does not hide the following ones; the
// streamed text tells which input failed.
void verifier_nombre()
{
    // Exact equality is the right test here: a correct reading of "12,5" or "1,5E-2" must land on
    // the same double as the C++ literal beside it.
    for (const auto& c : cas_nombre())
        EXPECT_EQ(calculs::nombre(c.valeur), c.attendu) << c.valeur.toString().toStdString();
    EXPECT_EQ(calculs::nombre(INF), INF);  // un réel passe tel quel
}

TEST(Calculs, NombreLitLaSaisieFrancaiseSansDeviner)
{
    // Runs under whatever locale the process has at this point;
    // MemesResultatsSousLaLocaleFrancaise repeats the same check once the decimal point has become
    // a comma.
    verifier_nombre();
}

TEST(Calculs, FormaterMontantEtNombre)
{
    // A null or empty value stays an empty string, whereas blank or unreadable text is read as
    // zero and shows "0,00 DH". Rounding works on the exact binary value, with ties going to the
    // even digit: 0.125 gives 0,12 and 0.375 gives 0,38. Grouping comes after rounding, so
    // -999999.999 carries over into "-1 000 000,00". The sign goes when the rounded result is
    // zero, as with -0.001.
    const struct {
        QVariant valeur;
        const char* montant;
    } cas[] = {
        {12345.6, "12 345,60 DH"},
        {-1234.5, "-1 234,50 DH"},
        {0, "0,00 DH"},
        {0.125, "0,12 DH"},  // égalité : chiffre pair
        {0.375, "0,38 DH"},
        {2.675, "2,67 DH"},  // juste sous la moitié en binaire
        {999.995, "1 000,00 DH"},  // juste au-dessus : nouveau groupe
        {1234567.891, "1 234 567,89 DH"},
        {100000, "100 000,00 DH"},
        {999, "999,00 DH"},
        {-999999.999, "-1 000 000,00 DH"},
        {1e15, "1 000 000 000 000 000,00 DH"},
        {QStringLiteral("1500,5"), "1 500,50 DH"},
        {QStringLiteral("abc"), "0,00 DH"},
        {QStringLiteral("   "), "0,00 DH"},
        {-0.001, "0,00 DH"},  // pas de « -0,00 »
        {-0.0, "0,00 DH"},
        {INF, "inf DH"},
        {-INF, "-inf DH"},
        {NAN_, "nan DH"},
        {QString(), ""},
        {QStringLiteral(""), ""},
        {QVariant(), ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(calculs::formater_montant(c.valeur), QString::fromUtf8(c.montant)) << c.montant;

    // The second argument replaces the DH unit. The space before the unit stays even when the unit
    // is empty, hence the trailing space expected here.
    EXPECT_EQ(calculs::formater_montant(5, QString()), "5,00 ");
    EXPECT_EQ(calculs::formater_montant(5, QStringLiteral("€")), "5,00 €");

    // Same rounding, grouping and decimal comma as the amounts, without unit or trailing space;
    // null and empty input again give an empty string.
    EXPECT_EQ(calculs::formater_nombre(0), "0,00");
    EXPECT_EQ(calculs::formater_nombre(100), "100,00");
    EXPECT_EQ(calculs::formater_nombre(12.5), "12,50");
    EXPECT_EQ(calculs::formater_nombre(12345.6), "12 345,60");
    EXPECT_EQ(calculs::formater_nombre(-0.5), "-0,50");
    EXPECT_EQ(calculs::formater_nombre(QVariant()), "");
    EXPECT_EQ(calculs::formater_nombre(QStringLiteral("")), "");
}

TEST(Calculs, TexteNettoyeEtDateNormalisee)
{
    // A real keeps its ".0", so 12.0 and the integer 12 give different texts, and the exponent
    // form starts between 1e15 and 1e16. Outer spaces are trimmed, the no-break space included,
    // but the double space inside "a  b" is kept.
    const struct {
        QVariant valeur;
        const char* attendu;
    } cas[] = {
        {QVariant(), ""},
        {qint64(12), "12"},
        {12.0, "12.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1500.5, "1500.5"},
        {true, "1"},
        {QStringLiteral("\u00A0 Paiement \t"), "Paiement"},
        {QStringLiteral("a  b"), "a  b"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(calculs::texte(c.valeur), QString::fromUtf8(c.attendu)) << c.attendu;

    // Slashed dates are read day first: 05/01/2026 is 5 January. Text that is not a date comes
    // back trimmed instead of being emptied, so callers cannot assume that the result is a date.
    EXPECT_EQ(calculs::_date_ca_iso(QStringLiteral("05/01/2026")), "2026-01-05");
    EXPECT_EQ(calculs::_date_ca_iso(QStringLiteral(" abc ")), "abc");
    EXPECT_EQ(calculs::_date_ca_iso(QVariant()), "");
}

// Une date de la forme AAAA-MM-JJ est rendue sans la lecture complète : le
// résultat reste celui de la lecture complète, date valide ou non.
TEST(Calculs, DateDejaIsoRendueCommeParLaLectureComplete)
{
    // Near misses of the AAAA-MM-JJ shape matter most here. "2023-02-29" has the shape but is no
    // real day, "2024-01-0a" has the right length and dashes, and the full-width digits count as
    // digits for Unicode without being ASCII.
    const QVariant cas[] = {
        QStringLiteral("2024-02-29"), QStringLiteral("2023-02-29"), QStringLiteral("2024-13-01"),
        QStringLiteral("2024-00-10"), QStringLiteral("0000-01-01"), QStringLiteral("9999-12-31"),
        QStringLiteral("2024-1-01"),  QStringLiteral("2024/01/01"), QStringLiteral(" 2024-01-01"),
        QStringLiteral("2024-01-01 "), QStringLiteral("2024-01-0a"), QString::fromUtf8("２０２４-01-01"),
        QDate(2024, 1, 5),           QStringLiteral("2024-01-05 10:00:00"),
    };
    // No result is written out: iso_ou_brut is the reference, so this test checks agreement
    // between the two functions and says nothing about which date is right.
    for (const QVariant& v : cas)
        EXPECT_EQ(calculs::_date_ca_iso(v), app::dates::iso_ou_brut(v)) << v.toString().toStdString();
}

// Qt pose la locale de l'environnement : en français printf écrirait « 1,5 ».
bool passer_en_francais()
{
    // The same locale goes by different names from one system to another. A failed setlocale
    // returns null and leaves the current locale alone, so trying the names in turn has no side
    // effect.
    for (const char* nom : {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"})
        if (std::setlocale(LC_ALL, nom))
            return true;
    // Locale absente de la machine : on la compile dans le dossier du test.
    const QString dossier = QDir(tests::dossier_tmp()).filePath(QStringLiteral("locales"));
    QDir().mkpath(dossier);
    // execute gives a negative code when localedef cannot be started or crashes, so a missing tool
    // ends in false just as a failed compilation does.
    if (QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("fr_FR"), QStringLiteral("-f"),
                           QStringLiteral("UTF-8"), dossier + QStringLiteral("/fr_FR.UTF-8")}) != 0)
        return false;
    // glibc looks for compiled locales in the directory named by LOCPATH, so it has to be set
    // before the setlocale call below.
    qputenv("LOCPATH", dossier.toLocal8Bit());
    // The name must match the folder that localedef has just written, "fr_FR.UTF-8".
    return std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
}

TEST(Calculs, MemesResultatsSousLaLocaleFrancaise)
{
    // With a null name setlocale only reports the current locale. The text it points to may be
    // overwritten by a later call, so it is copied into a string before the locale changes.
    const std::string avant = std::setlocale(LC_ALL, nullptr);
    // A machine without the locale, and without the means to build it, reports the test as skipped
    // rather than failed.
    if (!passer_en_francais())
        GTEST_SKIP() << "locale fr_FR introuvable et impossible à compiler";
    // Proves that the switch took effect. If the decimal point were still ".", the checks below
    // would pass without showing anything about French.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // Texts such as "12.5" are the telling rows: a number reader that follows the C locale would
    // now stop at the point and return 12.
    verifier_nombre();
    EXPECT_EQ(calculs::formater_montant(-1234.5), "-1 234,50 DH");
    EXPECT_EQ(calculs::formater_montant(2.675), "2,67 DH");
    // Displayed amounts use a comma under either locale, while texte and cle_instrument keep the
    // point. An instrument's key therefore does not vary with the locale, and rows of the same
    // cheque still match.
    EXPECT_EQ(calculs::texte(12.5), "12.5");
    EXPECT_EQ(calculs::cle_instrument(QStringLiteral("Effet"), QStringLiteral("7"), 1500.5, QString()),
              "Effet||7||1500.5000||");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, avant.c_str());
}

// --- Champs d'une opération --------------------------------------------------

// Colonnes : Livraison, Paiement, Encaissement, Impayé, Avoir financier,
// Avoir marchandise, autre type ; o = saisissable.
const std::pair<const char*, const char*> TABLE_CHAMPS[] = {
    {"date_operation", "ooooooo"},    {"numero_bl", "oonoooo"},       {"type_operation", "ooooooo"},
    {"type_livraison", "onnnnno"},    {"activite", "onnnooo"},        {"article", "onnnooo"},
    {"metrage", "onnnnoo"},           {"prix_unitaire", "onnnnoo"},   {"type_remise", "onnnnoo"},
    {"remise", "onnnnoo"},            {"notes", "ooooooo"},           {"montant_livraison", "nnnnono"},
    {"mode_paiement", "nooonno"},     {"numero_cheque", "nooonno"},   {"date_echeance", "nooonno"},
    {"date_impaye", "nnnonnn"},       {"date_encaissement", "noonnnn"}, {"montant_paye", "nooonno"},
    {"statut_paiement", "nononno"},
};

// Gives the index to read in the strings of TABLE_CHAMPS, so this list must keep the order of the
// table's columns. The type first goes through texte: " Paiement " falls in column 1 like
// "Paiement", but "paiement" differs by case and falls in column 6.
int colonne_du_type(const QString& type)
{
    const QStringList types = {"Livraison", "Paiement", "Encaissement", "Impayé", "Avoir financier",
                               "Avoir marchandise"};
    const qsizetype i = types.indexOf(calculs::texte(type));
    // Column 6 takes what the list does not name: an empty type, "BL annulé" or an unknown word.
    return i < 0 ? 6 : int(i);
}

// Les trois champs que gouverne le mode, selon le mode et le type.
bool champ_du_mode_attendu(const QString& champ, const QString& mode, bool impaye)
{
    // These three modes close all the governed fields. A mode that is neither here nor "Chèque à
    // vue", even empty or unknown, leaves both the number and the due date open.
    const bool direct = QStringList({"Espèce", "Virement", "Versement espèce"}).contains(mode);
    if (direct)
        return false;
    if (champ == "numero_cheque")
        return true;
    if (champ == "date_echeance")
        return mode != "Chèque à vue";
    return impaye;  // date_impaye
}

TEST(Calculs, ChampsActifsSelonTypeEtMode)
{
    // Beyond the six known types, the list adds an empty, a cancelled and an unknown type, plus
    // two spellings of Paiement that differ by case and by outer spaces.
    const QStringList types = {"Livraison", "Paiement", "Encaissement", "Impayé", "Avoir financier",
                               "Avoir marchandise", "", "BL annulé", "Inconnu", "paiement", " Paiement "};
    const QStringList modes = {"Chèque à échéance", "Effet", "", "Inconnu", "Espèce", "Virement",
                               "Versement espèce", "Chèque à vue"};
    // date_encaissement is left out on purpose of this list: its state follows the type alone,
    // whatever the mode.
    const QStringList gouvernes = {"numero_cheque", "date_echeance", "date_impaye"};
    for (const QString& type : types) {
        const int col = colonne_du_type(type);
        for (const QString& mode : modes) {
            const auto champs = calculs::champs_actifs(type, mode);
            // Compares the keys with the full list, order included. It is an ASSERT because the
            // field by field checks below mean little if a key is missing.
            ASSERT_EQ(champs.cles(), app::config::TOUS_LES_CHAMPS);
            for (const auto& [champ, ligne] : TABLE_CHAMPS) {
                // The table gives the answer by type and the mode can only close a field, not open
                // one. For a Livraison, mode_paiement is itself closed, so the table's answer
                // stands whatever the mode.
                bool attendu = ligne[col] == 'o';
                // Le mode ne joue que là où le champ du mode est saisissable.
                if (gouvernes.contains(champ) && champs.valeur("mode_paiement"))
                    attendu = attendu && champ_du_mode_attendu(champ, mode, col == 3);
                // For example, Impayé is column 3, where the three governed fields are all marked
                // "o". With "Chèque à vue", numero_cheque and date_impaye stay open and
                // date_echeance closes; with "Espèce" all three close.
                EXPECT_EQ(champs.valeur(champ), attendu)
                    << type.toStdString() << " / " << mode.toStdString() << " : " << champ;
            }
        }
    }
    // Quelques cas écrits en clair.
    const auto encaissement = calculs::champs_actifs("Encaissement", "Chèque à vue");
    // A sight cheque keeps its number but has no due date, and an Encaissement has no status to
    // enter.
    EXPECT_TRUE(encaissement.valeur("numero_cheque") && encaissement.valeur("date_encaissement") &&
                encaissement.valeur("montant_paye"));
    EXPECT_FALSE(encaissement.valeur("date_echeance") || encaissement.valeur("statut_paiement") ||
                 encaissement.valeur("numero_bl") || encaissement.valeur("date_impaye"));
    const auto impaye = calculs::champs_actifs("Impayé", "Espèce");
    // A direct mode closes even date_impaye, the one field that only the Impayé type opens.
    EXPECT_FALSE(impaye.valeur("numero_cheque") || impaye.valeur("date_echeance") ||
                 impaye.valeur("date_impaye"));
    const auto livraison = calculs::champs_actifs("Livraison", "Espèce");
    EXPECT_FALSE(livraison.valeur("mode_paiement") || livraison.valeur("numero_cheque"));
    // Null type and mode act as an unknown type with an empty mode: everything is open except the
    // two dates tied to Impayé and to the collecting types.
    const auto rien = calculs::champs_actifs(QVariant(), QVariant());
    for (const QString& champ : app::config::TOUS_LES_CHAMPS)
        EXPECT_EQ(rien.valeur(champ), champ != "date_impaye" && champ != "date_encaissement") << champ.toStdString();
}

// --- Montant d'une livraison ---------------------------------------------------

TEST(Calculs, MontantLivraison)
{
    // The base amount is metrage times prix. "Prix/m" puts the remise in place of the price, 10 x
    // 8 = 80, while "Montant" subtracts it, 120 - 30 = 90. The floor at zero applies to "Montant"
    // only: 120 - 150 gives 0, but "Prix/m" at -5 gives -50. An empty or zero remise leaves 120.
    const struct {
        QVariant type, metrage, prix, genre_remise, remise;
        // An absent value means that no amount can be computed, because of the type, the length or
        // the price. It is distinct from 0.0, which is a computed amount.
        std::optional<double> attendu;
    } cas[] = {
        {"Livraison", "12,5", 10, "", "", 125.0},
        {" Livraison ", 12.5, "10", QVariant(), QVariant(), 125.0},
        {"livraison", 12.5, 10, "", "", std::nullopt},
        {"Avoir marchandise", 4, 25, "", "", 100.0},
        {"Avoir financier", 4, 25, "", "", std::nullopt},
        {"Paiement", 4, 25, "", "", std::nullopt},
        {QVariant(), 4, 25, "", "", std::nullopt},
        {"Livraison", 10, 12, "Prix/m", 8, 80.0},
        {"Livraison", 10, 0, "Prix/m", 8, std::nullopt},  // le prix manquant l'emporte
        {"Livraison", 10, "", "Prix/m", 8, std::nullopt},
        {"Livraison", "", 12, "", "", std::nullopt},
        {"Livraison", "abc", 12, "", "", std::nullopt},
        {"Livraison", 10, 12, "Montant", 30, 90.0},
        {"Livraison", 10, 12, "Montant", 150, 0.0},  // jamais négatif
        {"Livraison", 10, 12, " Montant ", "30", 90.0},
        {"Livraison", 10, 12, "Montant", -5, 125.0},
        {"Livraison", 10, 12, "Prix/m", -5, -50.0},
        {"Livraison", 10, 12, "Prix/m", "", 120.0},
        {"Livraison", 10, 12, "Montant", 0, 120.0},
        {"Livraison", 10, 12, "montant", 30, 120.0},  // genre inconnu : ignoré
        {"Livraison", 3, 0.1, "", "", 0.30000000000000004},
    };
    for (const auto& c : cas) {
        // The result is compared unrounded: 3 x 0.1 must give 0.30000000000000004, so any rounding
        // belongs to the display.
        const auto montant = calculs::calculer_montant_livraison(c.type, c.metrage, c.prix, c.genre_remise, c.remise);
        EXPECT_EQ(montant, c.attendu) << c.type.toString().toStdString() << " " << c.metrage.toString().toStdString()
                                      << " x " << c.prix.toString().toStdString() << " "
                                      << c.genre_remise.toString().toStdString() << " "
                                      << c.remise.toString().toStdString();
    }
}

// --- Soldes d'un client -------------------------------------------------------

Enregistrement livraison(qint64 id, const QString& date, double montant)
{
    // Carries only the fields a delivery needs; the mode, number and status of a payment are
    // absent rather than empty.
    return {{"id", id}, {"date_operation", date}, {"type_operation", "Livraison"}, {"montant_livraison", montant}};
}

// The mode, number, amount and due date are the four parts of the instrument key, so two rows
// concern the same cheque only if all four agree. An empty numero makes the row a direct payment.
Enregistrement reglement(qint64 id, const QString& date, const QString& type, const QString& mode,
                         const QString& numero, double montant, const QString& echeance, const QString& statut)
{
    return {{"id", id},           {"date_operation", date},  {"type_operation", type},
            {"mode_paiement", mode}, {"numero_cheque", numero}, {"montant_paye", montant},
            {"date_echeance", echeance}, {"statut_paiement", statut}};
}

// Fixes the order of expected values as instance first, then solde. The calculation functions take
// their starting balances in the opposite order.
PaireSoldes paire(double instance, double solde)
{
    return {instance, solde};
}

}  // namespace

namespace app::calculs {
// GoogleTest finds PrintTo through the namespace of its argument, so it must sit beside
// PaireSoldes in app::calculs. That is why the anonymous namespace is closed before it and opened
// again after.
void PrintTo(const PaireSoldes& p, std::ostream* os)
{
    *os << "(instance " << p.instance << ", solde " << p.solde_client << ")";
}
}  // namespace app::calculs

namespace {

TEST(Calculs, SoldesDuCycleDUnCheque)
{
    // Donné dans le désordre : le calcul trie lui-même.
    const QList<Enregistrement> ops = {
        reglement(5, "15/02/2026", "Paiement", "Espèce", "", 1000, "", "Encaissé"),
        reglement(3, "2026-02-02", "Encaissement", "Chèque à échéance", "123", 1000, "2026-02-01", ""),
        livraison(1, "2026-01-05", 1000),
        reglement(4, "2026-02-10", "Impayé", "Chèque à échéance", "123", 1000, "2026-02-01", ""),
        reglement(2, "2026-01-06", "Paiement", "Chèque à échéance", "123", 1000, "2026-02-01", "En attente"),
    };
    // Results are looked up by operation id, so the input order does not matter to the checks.
    // Operation 5 comes first and is written day first, yet it is applied last.
    const auto soldes = calculs::recalculer_soldes(ops);
    ASSERT_EQ(soldes.size(), 5u);
    // The delivery raises both balances to 1000. The pending cheque lowers only the solde, its
    // Encaissement then lowers only the instance, and the Impayé puts 1000 back on both. The cash
    // payment, already "Encaissé", lowers both at once.
    EXPECT_EQ(soldes.at(1), paire(1000, 1000));
    EXPECT_EQ(soldes.at(2), paire(1000, 0));
    EXPECT_EQ(soldes.at(3), paire(0, 0));
    EXPECT_EQ(soldes.at(4), paire(1000, 1000));
    EXPECT_EQ(soldes.at(5), paire(0, 0));
    EXPECT_EQ(calculs::soldes_finaux(ops), paire(0, 0));

    // Le même chèque présenté de nouveau redevient un paiement.
    auto encore = ops;
    // After the Impayé the same key can be used again: the pending payment takes another 1000 off
    // the solde, from 0 to -1000, and leaves the instance at 0.
    encore.append(reglement(6, "2026-02-20", "Paiement", "Chèque à échéance", "123", 1000, "2026-02-01", "En attente"));
    EXPECT_EQ(calculs::soldes_finaux(encore), paire(0, -1000));
}

TEST(Calculs, CleInstrument)
{
    // The key joins mode, number, amount with four decimals and due date with "||". The number is
    // kept as text, so "045" does not lose its zero, and a null date leaves an empty last part.
    EXPECT_EQ(calculs::cle_instrument("Chèque à vue", "045", 1500, QVariant()), "Chèque à vue||045||1500.0000||");
    // Outer spaces go and the amount is read as typed input, so differently typed rows share a
    // key; the space inside "A 12" remains.
    EXPECT_EQ(calculs::cle_instrument(" Effet ", " A 12 ", "1500,5", " 2026-02-01 "),
              "Effet||A 12||1500.5000||2026-02-01");
    EXPECT_EQ(calculs::cle_instrument("Effet", "1", -1500, ""), "Effet||1||-1500.0000||");
    // The double nearest to 0.00005 lies slightly above it, which is why four decimals give 0.0001
    // and not 0.0000.
    EXPECT_EQ(calculs::cle_instrument("Effet", "1", 0.00005, ""), "Effet||1||0.0001||");  // valeur binaire exacte
    EXPECT_EQ(calculs::cle_instrument("Effet", "1", QVariant(), ""), "Effet||1||0.0000||");

    // Two conditions are needed: a mode that counts as an instrument, matched with its exact case
    // once trimmed, and a number that is not blank. The three refusals below each break one of
    // them.
    EXPECT_TRUE(calculs::est_instrument("Chèque à vue", "045"));
    EXPECT_TRUE(calculs::est_instrument(" Effet ", " 7 "));
    EXPECT_FALSE(calculs::est_instrument("Chèque à échéance", "  "));
    EXPECT_FALSE(calculs::est_instrument("Virement", "123"));
    EXPECT_FALSE(calculs::est_instrument("effet", "123"));
}

TEST(Calculs, InstrumentsEtPaiementsDirects)
{
    // Passes no starting balance, so both start from zero and each expected pair can be worked out
    // from the rows alone.
    const auto finaux = [](const QList<Enregistrement>& ops) { return calculs::soldes_finaux(ops); };
    const auto liv = livraison(1, "2026-01-01", 2000);

    // Chèque sans numéro : paiement direct, attente puis encaissé séparément compte deux fois.
    EXPECT_EQ(finaux({liv, reglement(2, "2026-01-02", "Paiement", "Chèque à échéance", "", 500, "2026-03-01",
                                     "En attente")}),
              paire(2000, 1500));
    // Without a number nothing links the two rows. The pending payment takes 500 off the solde
    // alone, giving 2000 and 1500; the Encaissement then takes 500 off both, giving 1500 and 1000.
    EXPECT_EQ(finaux({liv, reglement(2, "2026-01-02", "Paiement", "Espèce", "", 500, "", "En attente"),
                      reglement(3, "2026-01-03", "Encaissement", "Espèce", "", 500, "", "")}),
              paire(1500, 1000));
    // Statut vide : encaissé.
    EXPECT_EQ(finaux({liv, reglement(2, "2026-01-02", "Paiement", "Virement", "", 500, "", "")}), paire(1500, 1500));
    // Encaissement d'un autre montant : un autre instrument.
    EXPECT_EQ(finaux({liv, reglement(2, "2026-01-02", "Paiement", "Chèque à vue", "9", 1500, "", "En attente"),
                      reglement(3, "2026-01-03", "Encaissement", "Chèque à vue", "9", 1500.5, "", "")}),
              paire(499.5, -1000.5));
    // Impayé sans ligne antérieure du même instrument : rien ne change.
    EXPECT_EQ(finaux({liv, reglement(2, "2026-01-02", "Impayé", "Effet", "77", 300, "2026-02-01", "")}),
              paire(2000, 2000));
    // Impayé d'un paiement direct : le client doit de nouveau.
    EXPECT_EQ(finaux({liv, reglement(2, "2026-01-02", "Impayé", "Espèce", "", 300, "", "")}), paire(2300, 2300));
    // Avoirs, BL annulé et avance.
    const auto soldes = calculs::recalculer_soldes(
        {liv,
         {{"id", 2}, {"date_operation", "2026-01-02"}, {"type_operation", "Avoir marchandise"}, {"montant_livraison", 200}},
         {{"id", 3}, {"date_operation", "2026-01-03"}, {"type_operation", "Avoir financier"}, {"montant_livraison", "100,5"}},
         {{"id", 4}, {"date_operation", "2026-01-04"}, {"type_operation", "BL annulé"}, {"montant_livraison", 999}},
         reglement(5, "2026-01-05", "Paiement", "Espèce", "", 5000, "", "Encaissé")},
        "10", "20");
    // The starting values are solde 10, then instance 20, both given as text. The delivery of 2000
    // therefore gives an instance of 2020 and a solde of 2010.
    EXPECT_EQ(soldes.at(1), paire(2020, 2010));
    // Both kinds of credit lower both balances: 2020 - 200 - 100.5 = 1719.5.
    EXPECT_EQ(soldes.at(3), paire(1719.5, 1709.5));
    // A cancelled BL changes neither balance, whatever its amount, but still has its own entry.
    EXPECT_EQ(soldes.at(4), paire(1719.5, 1709.5));
    // Paying more than is due is not capped: 1719.5 - 5000 = -3280.5, a negative balance standing
    // for the advance.
    EXPECT_EQ(soldes.at(5), paire(-3280.5, -3290.5));
}

TEST(Calculs, OrdreChronologique)
{
    // The mark goes into notes so that the sorted rows can be recognised even when ids are
    // missing.
    const auto op = [](QVariant id, const QString& date, const QString& marque) {
        Enregistrement e{{"date_operation", date}, {"notes", marque}};
        // An invalid id leaves the field out altogether, which is the case to test, rather than
        // storing a null.
        if (id.isValid())
            e.definir("id", id);
        return e;
    };
    const QList<Enregistrement> ops = {
        op(1, "", "sans date 1"),
        op(9, "05/01/2026", "9"),
        op(3, "2026-01-05", "3"),
        op(QVariant(), "2026-01-05", "sans id"),
        op(2, "pas une date", "brut"),  // reste parmi les datées, trié sur son texte
        op(7, "2025-12-31 10:00:00", "veille"),
        op(0, "2026-01-05", "zéro"),
    };
    QStringList ordre;
    for (const auto& e : calculs::trier_chronologiquement(ops))
        ordre.append(e.valeur("notes").toString());
    // Rows are ordered by normalised date, then by id, with a missing id before id 0. "05/01/2026"
    // becomes 2026-01-05 and id 9 puts it after 3. "pas une date" sorts after the real dates
    // because a letter follows the digits, and the empty date comes last despite its id 1.
    EXPECT_EQ(ordre, QStringList({"veille", "sans id", "zéro", "3", "9", "brut", "sans date 1"}));
    EXPECT_EQ(ops.first().valeur("notes"), "sans date 1");  // l'original n'est pas touché
    // Une liste déjà dans l'ordre revient telle quelle.
    QStringList encore;
    for (const auto& e : calculs::trier_chronologiquement(calculs::trier_chronologiquement(ops)))
        encore.append(e.valeur("notes").toString());
    EXPECT_EQ(encore, ordre);
}

TEST(Calculs, OperationsNonDateesEtSansId)
{
    // Une opération sans date vient après toutes les autres, même avec un petit id.
    const QList<Enregistrement> ops = {
        reglement(1, "", "Paiement", "Espèce", "", 100, "", ""),
        livraison(50, "2026-03-01", 1000),
    };
    // The payment is applied to the 1000 already owed, giving 900. Sorting by id alone would have
    // put it first, and id 50 would then show 900 instead of 1000.
    const auto soldes = calculs::recalculer_soldes(ops);
    EXPECT_EQ(soldes.at(50), paire(1000, 1000));
    EXPECT_EQ(soldes.at(1), paire(900, 900));
    EXPECT_EQ(calculs::soldes_finaux(ops), paire(900, 900));

    // Sans id : une seule entrée, celle d'après la dernière ; distincte de l'id 0.
    Enregistrement a = livraison(0, "2026-01-01", 10);
    Enregistrement b = livraison(0, "2026-01-02", 20);
    Enregistrement c = livraison(0, "2026-01-03", 40);
    // Only a and b lose their id; c keeps 0, to show that a missing id is not confused with zero.
    a.retirer("id");
    b.retirer("id");
    const auto sans_id = calculs::recalculer_soldes({b, c, a});
    ASSERT_EQ(sans_id.size(), 2u);
    // By date the totals run 10, 30, 70. Rows a and b share the entry without id, where b's 30
    // replaces a's 10, and c's 70 goes under id 0.
    EXPECT_EQ(sans_id.at(std::nullopt), paire(30, 30));
    EXPECT_EQ(sans_id.at(0), paire(70, 70));
}

TEST(Calculs, SoldesDeDepart)
{
    // With no operations the final pair is just the starting one: first argument the solde, second
    // the instance. Text follows the rules of nombre, so "1 500" and "abc" both start from 0.
    EXPECT_EQ(calculs::soldes_finaux({}, "500"), paire(0, 500));
    EXPECT_EQ(calculs::soldes_finaux({}, "1 500", "abc"), paire(0, 0));
    EXPECT_EQ(calculs::soldes_finaux({}, QVariant(), 250.5), paire(250.5, 0));
    // There is one entry per operation and none for the starting balance, so a caller that needs
    // the latter must use soldes_finaux.
    EXPECT_TRUE(calculs::recalculer_soldes({}, 500).empty());
    // The delivery of 100 is added to each start separately: instance 400 + 100 and solde 500 +
    // 100.
    EXPECT_EQ(calculs::soldes_finaux({livraison(1, "2026-01-01", 100)}, "500", "400"), paire(500, 600));
}

TEST(Calculs, DansPeriode)
{
    // Both bounds are inclusive and an empty bound is open. An empty date passes only if both
    // bounds are empty: a single bound, even just the end, is enough to exclude it.
    const struct {
        const char *date, *debut, *fin;
        bool attendu;
    } cas[] = {
        {"2026-01-31", "2026-01-01", "2026-01-31", true},
        {"2026-01-01", "2026-01-01", "2026-01-31", true},
        {"2026-02-01", "2026-01-01", "2026-01-31", false},
        {"2025-12-31", "2026-01-01", "2026-01-31", false},
        {"", "2026-01-01", "2026-01-31", false},
        {"", "", "", true},
        {"2030-01-01", "2026-01-01", "", true},
        {"", "", "2026-01-31", false},
        {"2020-01-01", "", "2026-01-31", true},
    };
    for (const auto& c : cas)
        EXPECT_EQ(calculs::_dans_periode(c.date, c.debut, c.fin), c.attendu) << c.date << " " << c.debut << " " << c.fin;
}

}  // namespace

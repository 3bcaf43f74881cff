// Numéros des bons de livraison et de retour, contrôle et montant des lignes.
#include "app/bon_livraison.h"

#include "app/comptabilite.h"
#include "app/dates.h"
#include "app/depot_parametres.h"
#include "operations_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace bl = app::bon_livraison;
using commun::Enregistrement;

namespace {

// Adds the client that owns the operations; poser then lets one test run a table of cases, each
// against a fresh set of numbers.
class NumerosBl : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        client = ajouter_client("Alpha");
    }

    // Remplace toutes les opérations par des lignes (type, numéro).
    void poser(const QList<std::pair<QString, QString>>& numeros)
    {
        // The next number depends on the highest one stored, so rows left by the previous case
        // would change the result. Clients are not touched, which keeps client valid between
        // cases.
        tests::ecrire(conn(), "DELETE FROM operations");
        conn().valider();
        for (const auto& [type, numero] : numeros)
            ajouter_operation(client, {{"type_operation", type}, {"numero_bl", numero}});
    }

    // Takes characters 2 and 3 of the ISO date: "2026-03-10" gives "26". Cases with an empty or
    // malformed date expect today's year.
    static QString annee_courte() { return app::dates::aujourdhui_iso().mid(2, 2); }

    qint64 client = 0;
};

const QString L = QStringLiteral("Livraison");
const QString A = QStringLiteral("BL annulé");
const QString R = QStringLiteral("Avoir marchandise");

// A number is the two-digit year followed by a counter padded to at least five digits. The counter
// is the highest of that year plus one: 2600002 and 2600015 give 2600016, so gaps are not filled.
TEST_F(NumerosBl, ProchainNumeroBl)
{
    // Counters are compared by value, not width: 26001 holds 001 and 261001 holds 1001, so the
    // next is 2601002. Some texts are left out: 2612 has too few counter digits, 2500900 belongs
    // to another year and 2600a15 contains a letter. After 99999 the counter grows to six digits.
    const struct {
        QList<std::pair<QString, QString>> numeros;
        // Acts as a floor within its own year: 2600351 is returned as it stands when the highest
        // stored is 2600015, but 2600400 gives 2600401. The start 2500351 is ignored for a 2026
        // date.
        QString depart;  // numéro de départ du mode comptable, "" sans
        QString date;
        QString attendu;
    } cas[] = {
        {{}, "", "2026-03-10", "2600001"},
        {{{L, "2600005"}}, "", "2027-01-02", "2700001"},
        {{{L, "26001"}, {L, "261001"}}, "", "2026-03-10", "2601002"},
        {{{L, "2600002"}, {L, "2600015"}}, "", "2026-03-10", "2600016"},
        {{{L, "BL-12"}, {L, "2612"}, {L, "2500900"}, {L, "2600a15"}}, "", "2026-03-10", "2600001"},
        {{{L, "2699999"}}, "", "2026-03-10", "26100000"},
        {{{L, "26000000000000000000009"}}, "", "2026-03-10", "2600010"},
        {{{L, "2600003"}, {A, "2600020"}}, "", "2026-03-10", "2600021"},
        // Les blancs de fin sont retirés ; les retours ne comptent pas.
        {{{L, "2600030 "}, {R, "2600099"}}, "", "2026-03-10", "2600031"},
        {{{L, "2600015"}}, "2600351", "2026-03-10", "2600351"},
        {{{L, "2600400"}}, "2600351", "2026-03-10", "2600401"},
        {{{L, "2600015"}}, "2500351", "2026-03-10", "2600016"},
        {{}, "", "", annee_courte() + "00001"},
        {{}, "", "x026-05-01", annee_courte() + "00001"},
    };
    for (const auto& c : cas) {
        poser(c.numeros);
        // Written for each case, even when empty, so that one case's start number does not carry
        // over into the next.
        app::depot::definir_parametre(app::comptabilite::CLE_BL_DEPART, c.depart);
        EXPECT_EQ(bl::prochain_numero_bl(c.date), c.attendu) << c.date.toStdString() << " " << c.attendu.toStdString();
    }
    EXPECT_EQ(bl::prefixe_annee_bl("2031-01-01"), "31");
}

// Return numbers carry the four-digit year and a counter padded to four digits; R-2025-0040 has no
// effect on the 2026 series.
TEST_F(NumerosBl, ProchainNumeroRetour)
{
    // A lowercase r, a missing counter or a letter among the digits excludes a number, so those
    // three together still give 0001. A longer counter is accepted: 12345 is followed by 12346.
    const struct {
        QList<std::pair<QString, QString>> numeros;
        QString date;
        QString attendu;
    } cas[] = {
        {{}, "2026-03-10", "R-2026-0001"},
        {{{R, "R-2026-0009"}, {R, "R-2026-0010"}, {R, "R-2025-0040"}}, "2026-03-10", "R-2026-0011"},
        {{{R, "r-2026-0050"}, {R, "R-2026-"}, {R, "R-2026-00x1"}}, "2026-03-10", "R-2026-0001"},
        {{{R, "R-2026-12345"}}, "2026-03-10", "R-2026-12346"},
        // Les numéros de BL n'entrent pas dans les retours.
        {{{L, "R-2026-0007"}, {L, "2600009"}}, "2026-03-10", "R-2026-0001"},
        {{}, "", "R-" + app::dates::aujourdhui_iso().left(4) + "-0001"},
    };
    for (const auto& c : cas) {
        poser(c.numeros);
        EXPECT_EQ(bl::prochain_numero_retour(c.date), c.attendu) << c.attendu.toStdString();
    }
}

// The check spans clients and covers deliveries and cancelled notes, but not returns. Blanks
// around the number are ignored on both sides, while case counts: BL-a does not match BL-A.
TEST_F(NumerosBl, NumeroUtiliseParNimporteQuelClient)
{
    const qint64 autre = ajouter_client("Beta");
    const qint64 a = ajouter_operation(autre, {{"numero_bl", "2600007"}});
    const qint64 b = ajouter_operation(client, {{"numero_bl", "2600007"}});
    ajouter_operation(client, {{"numero_bl", " 2600008 "}});
    ajouter_operation(client, {{"type_operation", A}, {"numero_bl", "2600009"}});
    ajouter_operation(client, {{"type_operation", R}, {"numero_bl", "2600010"}});
    ajouter_operation(client, {{"numero_bl", "BL-a"}});

    EXPECT_TRUE(bl::numero_bl_utilise("2600007"));
    EXPECT_TRUE(bl::numero_bl_utilise(" 2600007", {a}));
    EXPECT_FALSE(bl::numero_bl_utilise("2600007", {a, b}));
    EXPECT_TRUE(bl::numero_bl_utilise("2600008"));
    EXPECT_TRUE(bl::numero_bl_utilise("2600009"));
    EXPECT_FALSE(bl::numero_bl_utilise("2600010"));
    EXPECT_TRUE(bl::numero_bl_utilise("BL-a"));
    EXPECT_FALSE(bl::numero_bl_utilise("BL-A"));

    // No blank number is stored yet, so this check has to come before the next insert. Three
    // spaces trim to an empty text, which then matches the empty number asked for.
    EXPECT_FALSE(bl::numero_bl_utilise(""));
    ajouter_operation(client, {{"numero_bl", "   "}});
    EXPECT_TRUE(bl::numero_bl_utilise(""));
}

// Unlike numero_bl_utilise, this lookup is limited to one client and one operation type, ignores
// case, and returns the operations themselves.
TEST_F(NumerosBl, DejaUtiliseParCeClientEtCeType)
{
    const qint64 autre = ajouter_client("Beta");
    // Inserted first but dated one day later than a, so the expected order a, b shows sorting by
    // date rather than by id.
    const qint64 b = ajouter_operation(client, {{"numero_bl", "bl-7"}, {"date_operation", "2026-03-02"}});
    const qint64 a = ajouter_operation(client, {{"numero_bl", " BL-7"}, {"date_operation", "2026-03-01"}});
    const qint64 r = ajouter_operation(client, {{"type_operation", R}, {"numero_bl", "BL-7"}});
    ajouter_operation(client, {{"type_operation", A}, {"numero_bl", "BL-7"}});
    ajouter_operation(autre, {{"numero_bl", "BL-7"}});
    // Gives the lookup of an empty number a row it could match; it must still return nothing.
    ajouter_operation(client, {{"numero_bl", ""}});

    EXPECT_EQ(ids(bl::bl_deja_utilise(client, "BL-7")), (QList<qint64>{a, b}));
    EXPECT_EQ(ids(bl::bl_deja_utilise(client, "bl-7 ", {a})), (QList<qint64>{b}));
    EXPECT_EQ(ids(bl::bl_deja_utilise(client, "BL-7", {}, R)), (QList<qint64>{r}));
    EXPECT_EQ(bl::bl_deja_utilise(client, "BL-7", {}, R).first().valeur("type_operation"), R);
    EXPECT_TRUE(bl::bl_deja_utilise(client, "").isEmpty());
    EXPECT_TRUE(bl::bl_deja_utilise(client, "BL-8").isEmpty());
}

// Counters are handled as digit strings, which removes the integer limit: twenty nines do not fit
// in 64 bits, yet the next value is exact.
TEST(CompteursBl, ChiffresSansLimiteDeLargeur)
{
    EXPECT_LT(bl::interne::_comparer_compteurs("0099", "100"), 0);
    EXPECT_GT(bl::interne::_comparer_compteurs("1000", "999"), 0);
    EXPECT_EQ(bl::interne::_comparer_compteurs("007", "7"), 0);
    EXPECT_EQ(bl::interne::_compteur_suivant("0"), "1");
    // Leading zeros are lost in the increment, so _completer has to restore the width; it pads on
    // the left and does not cut longer texts.
    EXPECT_EQ(bl::interne::_compteur_suivant("00199"), "200");
    EXPECT_EQ(bl::interne::_compteur_suivant("99999999999999999999"), "100000000000000000000");
    EXPECT_EQ(bl::interne::_completer("12", 5), "00012");
    EXPECT_EQ(bl::interne::_completer("123456", 5), "123456");
}

// --- Lignes ---

Enregistrement vide() { return {}; }

TEST(LignesBl, Validation)
{
    const Enregistrement sans_activite{{"article", "Toile"}, {"metrage", 12.0}, {"prix_unitaire", 0}};
    // None of these three fields makes a line count as filled, so a note holding just such lines
    // is refused as having no article.
    const Enregistrement depot_et_activite{{"source", "Dépôt"}, {"activite", "Tissage"}, {"type_remise", "Montant"}};
    const Enregistrement complete{{"article", "Toile"}, {"activite", "Tissage"}, {"metrage", "3,5"},
                                  {"prix_unitaire", 10}};
    const Enregistrement negative{{"article", "Toile"}, {"activite", "Tissage"}, {"metrage", -3},
                                  {"prix_unitaire", 10}};
    // A discount alone makes the line count as filled, so all four required fields are then
    // reported.
    const Enregistrement remise_seule{{"remise", "5"}};

    const struct {
        QList<Enregistrement> lignes;
        QStringList attendus;
    } cas[] = {
        {{vide(), sans_activite},
         {"Ligne 2 : l'activité est manquante.", "Ligne 2 : le prix unitaire est manquant."}},
        {{depot_et_activite, complete}, {}},
        {{negative}, {"Ligne 1 : le métrage est manquant."}},
        {{vide(), depot_et_activite}, {"Ajoutez au moins un article au bon de livraison."}},
        {{}, {"Ajoutez au moins un article au bon de livraison."}},
        {{complete, complete, remise_seule},
         {"Ligne 3 : l'article est manquant.", "Ligne 3 : l'activité est manquante.",
          "Ligne 3 : le métrage est manquant.", "Ligne 3 : le prix unitaire est manquant."}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(bl::valider_lignes(c.lignes), c.attendus) << c.attendus.join(" | ").toStdString();

    EXPECT_TRUE(bl::ligne_vide(depot_et_activite));
    EXPECT_TRUE(bl::ligne_vide({{"article", "  "}, {"metrage", "abc"}}));
    EXPECT_FALSE(bl::ligne_vide(remise_seule));
    // Useful means not empty, rather than valid: the line with length -3 is kept.
    EXPECT_EQ(bl::lignes_utiles({vide(), complete, depot_et_activite, negative}),
              (QList<Enregistrement>{complete, negative}));
}

// The discount has two meanings. With Prix/m it replaces the unit price: 10 m at 12 with 9 gives
// 90, and 0 leaves the full 120. With Montant it comes off the total, 120 - 20 = 100, and the
// result stops at 0 when the discount is larger.
TEST(LignesBl, Montant)
{
    const struct {
        Enregistrement ligne;
        QString type;
        double attendu;
    } cas[] = {
        {{{"metrage", 10}, {"prix_unitaire", "12,5"}}, "Livraison", 125.0},
        {{{"metrage", 10}, {"prix_unitaire", 12}, {"type_remise", "Prix/m"}, {"remise", 9}}, "Livraison", 90.0},
        {{{"metrage", 10}, {"prix_unitaire", 12}, {"type_remise", "Prix/m"}, {"remise", 0}}, "Livraison", 120.0},
        {{{"metrage", 10}, {"prix_unitaire", 12}, {"type_remise", "Montant"}, {"remise", "20"}}, "Livraison", 100.0},
        {{{"metrage", 10}, {"prix_unitaire", 12}, {"type_remise", "Montant"}, {"remise", 500}}, "Livraison", 0.0},
        {{{"metrage", 10}, {"prix_unitaire", 12}}, "Avoir marchandise", 120.0},
        {{{"metrage", 10}, {"prix_unitaire", 12}}, "Paiement", 0.0},
        {{{"metrage", 0}, {"prix_unitaire", 12}}, "Livraison", 0.0},
    };
    for (const auto& c : cas)
        EXPECT_DOUBLE_EQ(bl::montant_ligne(c.ligne, c.type), c.attendu) << c.attendu;
}

// The header number is copied with its leading blank, while line texts are trimmed. The length
// "2,5" is read as 2.5, so the amount is 2.5 × 40 - 10 = 90.
TEST(LignesBl, OperationConstruiteDepuisLExistante)
{
    const Enregistrement entete{{"date_operation", "2026-03-10"}, {"numero_bl", " 2600007"}};
    const Enregistrement ligne{{"operation_id", 4},       {"article", " Toile "}, {"activite", "Tissage "},
                               {"source", " Dépôt A"},    {"metrage", "2,5"},     {"prix_unitaire", 40},
                               {"type_remise", "Montant"}, {"remise", 10}};

    const Enregistrement neuve = bl::construire_operation(entete, ligne);
    EXPECT_EQ(neuve.valeur("notes"), QString());
    // The client is not filled in here; enregistrer_bon hands it to the create function
    // separately.
    EXPECT_FALSE(neuve.contient("client_id"));
    EXPECT_EQ(neuve.valeur("numero_bl"), " 2600007");
    EXPECT_EQ(neuve.valeur("type_operation"), "Livraison");
    EXPECT_EQ(neuve.valeur("type_livraison"), QString());
    EXPECT_EQ(neuve.valeur("article"), "Toile");
    EXPECT_EQ(neuve.valeur("activite"), "Tissage");
    EXPECT_EQ(neuve.valeur("source"), "Dépôt A");
    EXPECT_EQ(neuve.valeur("metrage").toDouble(), 2.5);
    EXPECT_EQ(neuve.valeur("montant_livraison").toDouble(), 90.0);

    // Carries fields found in neither the header nor the line, such as notes and uid, which must
    // survive the rewrite while article is replaced.
    const Enregistrement existante{{"id", 4},          {"client_id", 9},           {"notes", "livré le soir"},
                                   {"mode_paiement", "Chèque"}, {"article", "Ancien"}, {"uid", "u-4"}};
    const Enregistrement modifiee =
        bl::construire_operation(entete, ligne, existante, QStringLiteral("Avoir marchandise"));
    EXPECT_EQ(modifiee.valeur("id"), 4);
    EXPECT_EQ(modifiee.valeur("client_id"), 9);
    EXPECT_EQ(modifiee.valeur("notes"), "livré le soir");
    EXPECT_EQ(modifiee.valeur("mode_paiement"), "Chèque");
    EXPECT_EQ(modifiee.valeur("uid"), "u-4");
    EXPECT_EQ(modifiee.valeur("article"), "Toile");
    EXPECT_EQ(modifiee.valeur("type_operation"), "Avoir marchandise");
}

}  // namespace

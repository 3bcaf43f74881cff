// Calculs : fiche client d'une période, échéancier des chèques et effets,
// comptes de jours.
#include "app/calculs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calculs = app::calculs;
using calculs::EtatInstrument;
using calculs::PaireSoldes;
using commun::Enregistrement;

namespace {

// Turns Qt strings into standard ones so that GoogleTest prints a mismatch as readable text.
std::string s(const QString& t)
{
    return t.toStdString();
}

// The unnamed namespace gives this helper internal linkage, so it can share its name with a helper
// in another test source without clashing at link time.
Enregistrement livraison(qint64 id, const QString& date, double montant)
{
    return {{"id", id}, {"date_operation", date}, {"type_operation", "Livraison"}, {"montant_livraison", montant}};
}

// Unlike a delivery, this row carries a due date and a status. An empty string stands for a value
// that was not entered.
Enregistrement ligne_paiement(qint64 id, const QString& date, const QString& type, const QString& mode,
                              const QString& numero, double montant, const QString& echeance,
                              const QString& statut)
{
    return {{"id", id},           {"date_operation", date},  {"type_operation", type},
            {"mode_paiement", mode}, {"numero_cheque", numero}, {"montant_paye", montant},
            {"date_echeance", echeance}, {"statut_paiement", statut}};
}

// The label is added to both messages, because opening and closing balances go through the same
// two checks. Exact equality is fine here since the test amounts are whole numbers.
void attendre_soldes(const PaireSoldes& p, double solde_client, double instance, const char* quoi)
{
    EXPECT_EQ(p.solde_client, solde_client) << quoi;
    EXPECT_EQ(p.instance, instance) << quoi;
}

qint64 id_ligne(const calculs::LigneFiche& l)
{
    return l.operation.valeur("id").toLongLong();
}

// --- Fiche client ---------------------------------------------------------------

// Départ : solde 100, instance 50 ; livraison 1000 le 10/02, 500 le 05/03,
// paiement en espèces de 200 sans date.
QList<Enregistrement> historique_fiche()
{
    // The rows are given in reverse on purpose: the undated one first, then March, then February.
    // The tests can then see that the statement puts them in date order itself.
    return {ligne_paiement(3, "", "Paiement", "Espèce", "", 200, "", "Encaissé"), livraison(2, "2026-03-05", 500),
            livraison(1, "2026-02-10", 1000)};
}

TEST(CalculsFiche, SansBornesToutEstLigneEtLaClotureSuitLaDerniere)
{
    // With no bounds, both balances run through every row from their starting values. The client
    // balance goes 100, 1100, 1600, 1400, and the second one goes 50, 1050, 1550, 1350, the cash
    // payment of 200 lowering both.
    const calculs::FicheClient f = calculs::preparer_fiche(historique_fiche(), QString(), QString(), 100, 50);
    ASSERT_EQ(f.lignes.size(), 3);
    EXPECT_EQ(id_ligne(f.lignes[0]), 1);
    EXPECT_EQ(id_ligne(f.lignes[1]), 2);
    EXPECT_EQ(id_ligne(f.lignes[2]), 3);  // la non datée en dernier
    EXPECT_EQ(f.lignes[1].solde_client, 1600.0);
    EXPECT_EQ(f.lignes[1].instance, 1550.0);
    // Without a start date nothing is carried forward, so the opening is exactly the starting
    // pair.
    attendre_soldes(f.ouverture, 100, 50, "ouverture");
    attendre_soldes(f.cloture, 1400, 1350, "cloture");
    EXPECT_EQ(f.sans_date_masquees, 0);
}

TEST(CalculsFiche, DebutSeulReporteLAncienSoldeEtMasqueLesNonDatees)
{
    // Le solde de départ repris du papier reste compté même hors période.
    const calculs::FicheClient f = calculs::preparer_fiche(historique_fiche(), "2026-03-01", QString(), 100, 50);
    // The February delivery moves into the opening (100 + 1000) and the undated payment is hidden,
    // which leaves the March delivery as the single line.
    ASSERT_EQ(f.lignes.size(), 1);
    EXPECT_EQ(id_ligne(f.lignes[0]), 2);
    attendre_soldes(f.ouverture, 1100, 1050, "ouverture : après le 10/02");
    EXPECT_EQ(f.sans_date_masquees, 1);
    // A hidden row can still count. With no end date the closing covers the whole history: 1100 +
    // 500 - 200 = 1400, although the 200 is shown on no line.
    attendre_soldes(f.cloture, 1400, 1350, "cloture : après la non datée");

    // Rien avant le début : l'ouverture est le départ.
    const calculs::FicheClient g = calculs::preparer_fiche(historique_fiche(), "2026-01-01", QString(), 500, 20);
    attendre_soldes(g.ouverture, 500, 20, "ouverture sans antériorité");
}

TEST(CalculsFiche, PeriodeFermeeEnIsoOuSaisie)
{
    // Each excluded row has its own reason: 10 February goes into the opening, 1 April falls after
    // the end, and the undated 10 belongs to no closed period. The closing is therefore 1000 +
    // 300, unlike the case with an open end, where the undated payment is included.
    const QList<Enregistrement> ops = {livraison(1, "2026-02-10", 1000), livraison(2, "2026-03-31", 300),
                                       livraison(3, "2026-04-01", 50),
                                       ligne_paiement(4, "", "Paiement", "Espèce", "", 10, "", "Encaissé")};
    // The same period is written in ISO form and in day/month/year form, and both must give the
    // same statement.
    const std::vector<std::pair<QString, QString>> bornes = {{"2026-03-01", "2026-03-31"},
                                                             {"01/03/2026", "31/03/2026"}};
    for (const auto& [debut, fin] : bornes) {
        SCOPED_TRACE(s(debut + " " + fin));
        const calculs::FicheClient f = calculs::preparer_fiche(ops, debut, fin);
        ASSERT_EQ(f.lignes.size(), 1);
        EXPECT_EQ(id_ligne(f.lignes[0]), 2);
        attendre_soldes(f.ouverture, 1000, 1000, "ouverture");
        // Le 31/03 ferme la période ; ni le 01/04 ni la non datée n'y touchent.
        attendre_soldes(f.cloture, 1300, 1300, "cloture");
        EXPECT_EQ(f.sans_date_masquees, 1);  // le 01/04 n'est pas compté
    }
}

TEST(CalculsFiche, ClientSansOperation)
{
    // The starting balance is passed as text here and must come out as the number 500. With no
    // operations, opening and closing both equal the starting pair.
    const calculs::FicheClient f = calculs::preparer_fiche({}, "2026-01-01", "2026-12-31", "500", 30);
    EXPECT_TRUE(f.lignes.isEmpty());
    attendre_soldes(f.ouverture, 500, 30, "ouverture");
    attendre_soldes(f.cloture, 500, 30, "cloture");
    EXPECT_TRUE(calculs::etat_instruments({}).isEmpty());
}

// --- Échéancier ------------------------------------------------------------------

Enregistrement avec(Enregistrement op, const QString& cle, const QVariant& valeur)
{
    // The record is taken by value, so the caller's row stays unchanged and the modified copy is
    // returned.
    op.definir(cle, valeur);
    return op;
}

// Chèque n° 123 de 1000 remis le 10/01, échu le 10/02, encaissé le 11/02,
// revenu impayé le 20/02 (uid "imp-1").
QList<Enregistrement> cycle_cheque(int etapes)
{
    // The stages are cumulative: 1 gives the hand-over, 2 adds the collection, 3 adds the unpaid
    // return. Other tests rely on this order, since index 3 and the last row of the full cycle are
    // both the unpaid line.
    QList<Enregistrement> ops = {
        livraison(9, "2026-01-05", 1000),
        ligne_paiement(1, "2026-01-10", "Paiement", "Chèque à échéance", "123", 1000, "2026-02-10", "En attente")};
    // La ligne d'encaissement garde son statut stocké : il ne compte pas.
    if (etapes >= 2)
        ops.append(ligne_paiement(2, "2026-02-11", "Encaissement", "Chèque à échéance", "123", 1000, "2026-02-10",
                                  "En attente"));
    if (etapes >= 3)
        ops.append(avec(ligne_paiement(3, "2026-02-20", "Impayé", "Chèque à échéance", "123", 1000, "2026-02-10", ""),
                        "uid", "imp-1"));
    return ops;
}

Enregistrement reglement_lie(qint64 id, const QString& type, const QString& mode, double montant,
                             const QString& lien)
{
    // The settlement is tied to an unpaid item by matching its impaye_uid with the uid of the
    // unpaid row. The cheque number is left empty, so the link is the sole connection.
    return avec(ligne_paiement(id, "2026-02-25", type, mode, "", montant, "", "Encaissé"), "impaye_uid", lien);
}

TEST(CalculsFiche, ChequeSuiviJusquAEncaissementPuisImpaye)
{
    QList<EtatInstrument> e = calculs::etat_instruments(cycle_cheque(1));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(s(e[0].etat), "En attente");

    // The collection line shares mode and number with the hand-over, so it updates the same entry
    // instead of adding a second one.
    e = calculs::etat_instruments(cycle_cheque(2));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(s(e[0].genre), "instrument");
    EXPECT_EQ(s(e[0].mode), "Chèque à échéance");
    EXPECT_EQ(s(e[0].numero), "123");
    EXPECT_EQ(e[0].montant, 1000.0);
    EXPECT_EQ(s(e[0].echeance), "2026-02-10");
    EXPECT_EQ(s(e[0].etat), "Encaissé");
    // The hand-over date stays at the first row, while the last movement and the operation id
    // below follow the latest row.
    EXPECT_EQ(s(e[0].date_remise), "2026-01-10");
    EXPECT_EQ(s(e[0].date_echeance_effective), "2026-02-10");
    EXPECT_EQ(s(e[0].date_dernier_mouvement), "2026-02-11");
    EXPECT_EQ(e[0].operation_id, 2);
    EXPECT_EQ(e[0].deja_regle, 0.0);
    // What remains is the amount less the settlements linked to an unpaid item. It does not follow
    // the state, so a collected cheque still shows its full 1000.
    EXPECT_EQ(e[0].reste, 1000.0);

    e = calculs::etat_instruments(cycle_cheque(3));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(s(e[0].etat), "Impayé");
    EXPECT_EQ(s(e[0].date_remise), "2026-01-10");
    EXPECT_EQ(s(e[0].date_dernier_mouvement), "2026-02-20");
    EXPECT_EQ(e[0].operation_id, 3);
    EXPECT_EQ(e[0].reste, 1000.0);
}

TEST(CalculsFiche, ImpayeRegleEnPartieOuEnTotalite)
{
    struct Cas {
        const char* nom;
        QList<Enregistrement> reglements;
        bool visible;
        double deja_regle;
        double reste;
    };
    // The remainder decides whether the entry stays. 600 + 399.996 leaves 0.004, which counts as
    // settled, while 999.99 leaves a full cent and keeps the entry open. An overpayment of 200
    // also closes it rather than showing a negative remainder. The zeros in the hidden cases are
    // placeholders that are not checked.
    const std::vector<Cas> cas = {
        {"deux règlements liés",
         {reglement_lie(4, "Paiement", "Espèce", 300, "imp-1"), reglement_lie(5, "Encaissement", "Virement", 200, "imp-1")},
         true, 500.0, 500.0},
        // Ni la marque de saisie à part, ni un autre impayé, ni un autre lien ne règlent.
        {"liens qui ne comptent pas",
         {reglement_lie(4, "Paiement", "Espèce", 300, calculs::MARQUE_PAIEMENT_A_PART),
          reglement_lie(5, "Impayé", "Espèce", 300, "imp-1"), reglement_lie(6, "Paiement", "Espèce", 300, "imp-2")},
         true, 0.0, 1000.0},
        {"réglé à 0,004 près",
         {reglement_lie(4, "Paiement", "Espèce", 600, "imp-1"), reglement_lie(5, "Paiement", "Espèce", 399.996, "imp-1")},
         false, 0, 0},
        {"trop réglé", {reglement_lie(4, "Paiement", "Espèce", 1200, "imp-1")}, false, 0, 0},
        {"reste de 0,01", {reglement_lie(4, "Paiement", "Espèce", 999.99, "imp-1")}, true, 999.99, 0.01},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QList<EtatInstrument> e = calculs::etat_instruments(cycle_cheque(3) + c.reglements);
        // The size has to be asserted first, because the checks below index the first entry.
        ASSERT_EQ(e.size(), c.visible ? 1 : 0);
        if (c.visible) {
            EXPECT_EQ(e[0].deja_regle, c.deja_regle);
            // In binary, 1000 - 999.99 falls just short of 0.01, so this exact comparison holds
            // only if the remainder is rounded to cents.
            EXPECT_EQ(e[0].reste, c.reste);
        }
    }

    // Réglé autrement : l'impayé sort de l'échéancier.
    QList<Enregistrement> ops = cycle_cheque(2);
    // The last row of the full cycle is the unpaid return, here flagged as settled by other means.
    // The entry disappears altogether and does not fall back to its earlier collected state.
    ops.append(avec(cycle_cheque(3).last(), "regle_autrement", 1));
    EXPECT_TRUE(calculs::etat_instruments(ops).isEmpty());
}

TEST(CalculsFiche, InstrumentRetirePuisRevuRepartALaFin)
{
    QList<Enregistrement> ops = cycle_cheque(3);
    // Flagging the unpaid row removes the cheque from the schedule on 20 February, after the bill
    // of 15 February has entered it.
    ops[3].definir("regle_autrement", 1);
    ops.append(ligne_paiement(5, "2026-02-15", "Paiement", "Effet", "E1", 400, "2026-04-01", "En attente"));
    // Le même chèque représenté : nouvelle remise, après l'effet.
    ops.append(ligne_paiement(6, "2026-03-01", "Paiement", "Chèque à échéance", "123", 1000, "2026-02-10",
                              "En attente"));
    const QList<EtatInstrument> e = calculs::etat_instruments(ops);
    ASSERT_EQ(e.size(), 2);
    // Entries keep the order in which they came in. The cheque was first seen in January, but
    // having been removed it returns as a new entry behind E1, with a fresh hand-over date.
    EXPECT_EQ(s(e[0].numero), "E1");
    EXPECT_EQ(s(e[1].numero), "123");
    EXPECT_EQ(s(e[1].date_remise), "2026-03-01");
    EXPECT_EQ(s(e[1].etat), "En attente");
}

TEST(CalculsFiche, PaiementsDirectsEtCasDuCheque)
{
    const QList<Enregistrement> ops = {
        // Sans numéro, un chèque est un paiement direct.
        ligne_paiement(1, "2026-01-03", "Paiement", "Chèque à échéance", "", 250, "2026-02-01", "En attente"),
        ligne_paiement(2, "2026-01-04", "Paiement", "Chèque à échéance", "", 250, "2026-02-01", "Encaissé"),
        ligne_paiement(3, "2026-01-05", "Paiement", "Espèce", "", 120.456, "", "En attente"),
        ligne_paiement(4, "2026-01-06", "Paiement", "Chèque à vue", "77", 80, "", ""),
        // Égalité exacte sur le binaire : le centime pair.
        ligne_paiement(5, "2026-01-07", "Paiement", "Effet", "E9", 0.125, "2026-03-01", "En attente"),
        ligne_paiement(6, "2026-01-08", "Encaissement", "Espèce", "", 50, "", "En attente"),
        ligne_paiement(7, "2026-01-09", "Impayé", "Virement", "", 50, "", ""),
    };
    const QList<EtatInstrument> e = calculs::etat_instruments(ops);
    // Three of the seven rows leave no entry: the direct payment already collected (2), the
    // collection without a number (6) and the unpaid transfer without a number (7).
    ASSERT_EQ(e.size(), 4);

    EXPECT_EQ(s(e[0].genre), "direct");
    EXPECT_EQ(s(e[0].mode), "Chèque à échéance");
    // The stored due date of 1 February is dropped for a direct payment, so the effective date
    // falls back to the day of the operation.
    EXPECT_EQ(s(e[0].echeance), "");
    EXPECT_EQ(s(e[0].date_echeance_effective), "2026-01-03");
    EXPECT_EQ(e[0].operation_id, 1);

    EXPECT_EQ(s(e[1].genre), "direct");
    EXPECT_EQ(s(e[1].numero), "");
    EXPECT_EQ(s(e[1].etat), "En attente");
    EXPECT_EQ(e[1].reste, 120.456);  // jamais arrondi pour un paiement direct

    EXPECT_EQ(s(e[2].genre), "instrument");
    EXPECT_EQ(s(e[2].etat), "Encaissé");  // statut vide
    EXPECT_EQ(s(e[2].echeance), "");
    EXPECT_EQ(s(e[2].date_echeance_effective), "2026-01-06");  // chèque à vue

    EXPECT_EQ(e[3].montant, 0.125);
    // 0.125 is exact in binary, so it is a true tie, and rounding half to even gives 0.12 where
    // rounding half up would give 0.13. The amount itself stays unrounded.
    EXPECT_EQ(e[3].reste, 0.12);
}

TEST(CalculsFiche, PaiementsDirectsSansIdPartagentUneCle)
{
    // Once their ids are removed, the two rows cannot be told apart and collapse into one entry.
    // The row dated 3 January wins although it is first in the list, so dates decide and not list
    // position.
    Enregistrement a = ligne_paiement(0, "2026-01-03", "Paiement", "Espèce", "", 10, "", "En attente");
    Enregistrement b = ligne_paiement(0, "2026-01-02", "Paiement", "Espèce", "", 20, "", "En attente");
    a.retirer("id");
    b.retirer("id");
    const QList<EtatInstrument> e = calculs::etat_instruments({a, b});
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].montant, 10.0);  // la plus récente des deux
    EXPECT_FALSE(e[0].operation_id.has_value());
}

TEST(CalculsFiche, TotauxReglesParImpayeDansLOrdreDeRencontre)
{
    // Links are trimmed before grouping, so " u2 " and "u2" add up to 10 + 2.5. The delivery row
    // and the row with an empty link contribute nothing.
    const commun::TableOrdonnee<double> t = calculs::montants_regles_par_impaye(
        {reglement_lie(1, "Paiement", "Espèce", 10, " u2 "), reglement_lie(2, "Encaissement", "Espèce", 5, "u1"),
         reglement_lie(3, "Paiement", "Virement", 2.5, "u2"), reglement_lie(4, "Livraison", "Espèce", 99, "u3"),
         reglement_lie(5, "Paiement", "Espèce", 99, "")});
    // Keys come back in order of first appearance, not sorted. The extra parentheses are needed
    // because the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(t.cles(), (QStringList{"u2", "u1"}));
    EXPECT_EQ(t.valeur("u2"), 12.5);
    EXPECT_EQ(t.valeur("u1"), 5.0);
}

// --- Jours et période ----------------------------------------------------------------

TEST(CalculsFiche, ComptesDeJours)
{
    struct Cas {
        QString date;
        QString aujourdhui;
        std::optional<int> attendu;
    };
    // The count is positive while the due date lies ahead and negative once it has passed. An
    // impossible date such as 31 February, an empty text or a word gives no value, whichever side
    // it is on; it is not read as zero days.
    const std::vector<Cas> cas = {
        {"2026-03-10", "2026-03-01", 9},   {"2026-03-01", "2026-03-10", -9},
        {"10/03/2026", "2026-03-01", 9},   {"2026-03-01", "2026-03-01", 0},
        {"31/02/2026", "2026-03-01", {}},  {"2026-03-10", "31/02/2026", {}},
        {"", "2026-03-01", {}},            {"2026-03-10", "", {}},
        {"bientôt", "2026-03-01", {}},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(calculs::jours_avant_echeance(c.date, c.aujourdhui), c.attendu) << s(c.date + " / " + c.aujourdhui);
    // 30 days remain in January, then 28 in February and 1 in March, which makes 59. The next
    // check crosses 29 February 2024, hence 2 rather than 1.
    EXPECT_EQ(calculs::jours_entre("2026-01-01", "2026-03-01"), 59);
    EXPECT_EQ(calculs::jours_entre("2024-02-28", "2024-03-01"), 2);
    EXPECT_EQ(calculs::jours_entre(QVariant(), "2024-03-01"), std::nullopt);
}

TEST(CalculsFiche, DansPeriode)
{
    // An undated operation belongs to the period only while both bounds are empty; a single bound
    // excludes it. Both bounds are inclusive, as the one-day period below shows.
    EXPECT_TRUE(calculs::dans_periode("", "", ""));
    EXPECT_FALSE(calculs::dans_periode("", "2026-01-01", ""));
    EXPECT_TRUE(calculs::dans_periode("2026-01-01", "2026-01-01", "2026-01-01"));
    EXPECT_FALSE(calculs::dans_periode("2026-01-02", "2026-01-01", "2026-01-01"));
    EXPECT_FALSE(calculs::dans_periode("2025-12-31", "2026-01-01", ""));
}

}  // namespace

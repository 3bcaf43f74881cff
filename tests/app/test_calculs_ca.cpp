// Calculs : chiffre d'affaires par période, activité et client.
#include "app/calculs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calculs = app::calculs;
using commun::Enregistrement;

namespace {

// Failure messages are streamed as std::string, so the labels built as QString go through here.
std::string s(const QString& t)
{
    return t.toStdString();
}

// The same amount goes into both amount fields, so the rows differ by type alone. The amount is a
// QVariant to allow text, readable or not, and the activity is null unless given.
Enregistrement ligne(const QString& type, const QString& date, const QVariant& montant,
                     const QString& activite = QString())
{
    return {{"date_operation", date},
            {"type_operation", type},
            {"montant_livraison", montant},
            {"montant_paye", montant},
            {"activite", activite}};
}

TEST(CalculsCA, LivraisonsMoinsAvoirs)
{
    // Les règlements portent aussi un montant de livraison : seul le type décide.
    const QList<Enregistrement> ops = {
        ligne("Livraison", "2026-01-05", 1000),       ligne("Avoir marchandise", "2026-01-06", 200),
        ligne("Avoir financier", "2026-01-07", "100"), ligne("Paiement", "2026-01-08", 500),
        ligne("Encaissement", "2026-01-08", 50),      ligne("Impayé", "2026-01-09", 300),
        ligne("BL annulé", "2026-01-10", 400),        ligne(" Livraison ", "2026-01-11", "illisible"),
    };
    // 1000 - 200 - 100 = 700. The payments, the Impayé and the cancelled BL add nothing, and the
    // unreadable amount counts as zero without stopping the sum.
    EXPECT_EQ(calculs::calculer_chiffre_affaires(ops), 700.0);
    // Credits without a delivery give a negative figure; there is no floor at zero.
    EXPECT_EQ(calculs::calculer_chiffre_affaires({ligne("Avoir financier", "2026-01-07", 80)}), -80.0);
    EXPECT_EQ(calculs::calculer_chiffre_affaires({}), 0.0);
}

TEST(CalculsCA, BornesDeLaPeriode)
{
    // Each amount is a different power of ten, so the digits of a total show which rows were
    // counted: 1001 is the row of 31 January plus the one written 05/01/2026.
    const QList<Enregistrement> ops = {
        ligne("Livraison", "2026-01-31", 1),  ligne("Livraison", "2026-02-01", 10),
        ligne("Livraison", "", 100),          ligne("Livraison", "05/01/2026", 1000),
        ligne("Livraison", "2025-12-31", 10000),
    };
    struct Cas {
        // Accepts the ISO form or the day-first form, as dates of operations do; empty leaves that
        // side open.
        QString debut;
        QString fin;
        double attendu;
    };
    // Bounds are inclusive. The undated row, worth 100, counts only when both are empty: a single
    // bound gives 1011 or 11001, both without the 100.
    const std::vector<Cas> cas = {
        {"", "", 11111.0},                   // sans borne, la non datée compte
        {"2026-01-01", "2026-01-31", 1001.0},
        {"01/01/2026", "31/01/2026", 1001.0},
        {"2026-01-01", "", 1011.0},
        {"", "2026-01-31", 11001.0},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(calculs::calculer_chiffre_affaires(ops, c.debut, c.fin), c.attendu) << s(c.debut + ".." + c.fin);
}

TEST(CalculsCA, FiltreDActivite)
{
    struct Cas {
        QString activite;
        // Empty accepts any activity, and "__sans_activite__" accepts only a blank one. Other
        // values are compared after trimming and case folding.
        QString choix;
        bool attendu;
    };
    // Folding turns "ß" into "ss", so "Straße" and "STRASSE" meet; lower case alone would leave
    // them different.
    const std::vector<Cas> cas = {
        {"Broderie", "", true},
        {"", "", true},
        {"", "__sans_activite__", true},
        {"   ", "__sans_activite__", true},
        {"Broderie", "__sans_activite__", false},
        {" BRODERIE ", "broderie", true},
        {"broderie", " Broderie ", true},
        {"Tissage", "Broderie", false},
        {"STRASSE", "Straße", true},  // repli complet, pas une simple mise en minuscules
        {"", "Broderie", false},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(calculs::activite_correspond(c.activite, c.choix), c.attendu) << s(c.activite + " / " + c.choix);

    const QList<Enregistrement> ops = {ligne("Livraison", "2026-01-05", 100, " BRODERIE "),
                                       ligne("Livraison", "2026-01-05", 40, "Tissage"),
                                       ligne("Livraison", "2026-01-05", 7)};
    // Only the first row matches, despite its spaces and capitals; the amounts 100, 40 and 7
    // differ so that a wrong match would show.
    EXPECT_EQ(calculs::calculer_chiffre_affaires(ops, "", "", "broderie"), 100.0);
    EXPECT_EQ(calculs::calculer_chiffre_affaires(ops, "", "", app::config::FILTRE_SANS_ACTIVITE), 7.0);
}

TEST(CalculsCA, ParActiviteDansLOrdreDeLaListe)
{
    // Deliberately not in alphabetical order, so a sorted result could not pass for one that
    // follows the list.
    const QStringList liste = {"Tissage", "Broderie"};
    const QList<Enregistrement> ops = {
        ligne("Livraison", "2026-01-05", 30, "Tissus importés"), ligne("Livraison", "2026-01-06", 100, "tissage"),
        ligne("Livraison", "2026-01-07", 50),                    ligne("Livraison", "2025-06-01", 999, "Broderie"),
        ligne("Livraison", "2026-01-08", 5, "tissus importés"),
    };
    // "tissage" is added under the listed spelling "Tissage". Broderie stays at 0, since its 999
    // falls in 2025, and the key without activity comes right after the list even though another
    // activity was met earlier.
    const commun::TableOrdonnee<double> r = calculs::ca_par_activite(ops, "2026-01-01", "2026-12-31", liste);
    // Les activités hors liste ne sont pas fusionnées par la casse.
    EXPECT_EQ(r.cles(), (QStringList{"Tissage", "Broderie", "", "Tissus importés", "tissus importés"}));
    EXPECT_EQ(r.valeurs(), (QList<double>{100.0, 0.0, 50.0, 30.0, 5.0}));

    const commun::TableOrdonnee<double> vide = calculs::ca_par_activite(ops, "2027-01-01", "2027-12-31", liste);
    // The listed activities and the empty key exist even with nothing to add. The others appear
    // only if an operation of the period carries them.
    EXPECT_EQ(vide.cles(), (QStringList{"Tissage", "Broderie", ""}));
    EXPECT_EQ(vide.valeurs(), (QList<double>{0.0, 0.0, 0.0}));

    // Sans liste : la clé sans activité puis les activités rencontrées.
    const commun::TableOrdonnee<double> libre = calculs::ca_par_activite(ops);
    // With no list there is no spelling to fold onto, so "tissage" stays as typed. With no period
    // either, the 2025 Broderie row appears.
    EXPECT_EQ(libre.cles(), (QStringList{"", "Tissus importés", "tissage", "Broderie", "tissus importés"}));

    // Deux orthographes repliées pareil : la dernière reçoit les montants.
    const commun::TableOrdonnee<double> doublon =
        calculs::ca_par_activite({ligne("Livraison", "", 8, "tissage")}, "", "", QStringList{"Tissage", "TISSAGE"});
    // Both spellings keep their own key and place; only the amounts go to the last one.
    EXPECT_EQ(doublon.cles(), (QStringList{"Tissage", "TISSAGE", ""}));
    EXPECT_EQ(doublon.valeurs(), (QList<double>{0.0, 8.0, 0.0}));
}

TEST(CalculsCA, ParClient)
{
    const calculs::ChiffreAffairesClients vide = calculs::calculer_chiffre_affaires_clients({});
    EXPECT_TRUE(vide.par_client.isEmpty());
    EXPECT_EQ(vide.total, 0.0);

    // The clients are given as 12, 3, 7, out of numeric order, to check that the result keeps the
    // order of the input.
    const calculs::OperationsParClient entree = {
        {12, {ligne("Livraison", "2026-01-05", 100, "Tissage"), ligne("Livraison", "2026-01-05", 40, "Broderie")}},
        {3, {ligne("Livraison", "2025-01-05", 500, "Tissage")}},  // hors période
        {7, {ligne("Livraison", "2026-02-05", 60, "tissage"), ligne("Avoir financier", "2026-02-06", 10, "Tissage")}},
    };
    const calculs::ChiffreAffairesClients r =
        calculs::calculer_chiffre_affaires_clients(entree, "2026-01-01", "2026-12-31", "Tissage");
    // Client 3 has nothing in the period but keeps a line at 0. For client 7, "tissage" matches
    // the filter and the credit is deducted: 60 - 10 = 50.
    const QList<std::pair<qint64, double>> attendu = {{12, 100.0}, {3, 0.0}, {7, 50.0}};
    EXPECT_EQ(r.par_client, attendu);
    // The total covers the filtered amounts only, 100 + 0 + 50; the 40 of Broderie and the 500 of
    // 2025 are left out.
    EXPECT_EQ(r.total, 150.0);
}

}  // namespace

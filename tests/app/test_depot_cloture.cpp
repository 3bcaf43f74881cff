// Mois clôturés : liste stockée, clôture et réouverture journalisées, contrôle des dates.
#include "app/depot_cloture.h"
#include "app/depot_interne.h"
#include "app/depot_journal.h"
#include "app/depot_parametres.h"

#include "depot_test.h"
#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Checks how closed months are stored, journaled and enforced. The months live in a single
// parameter, a JSON list of year-month keys, which cloturer_mois and rouvrir_mois rewrite and
// mois_clotures reads. The date checks rely on that list to accept or refuse an operation. An
// older setting holding one closing date is merged into the list the first time the months are
// read, then emptied.
class Cloture : public tests::BaseClientPrete {
protected:
    // The default tells a missing parameter from a stored list that is empty, which reads "[]".
    static QString stockee() { return depot::parametre(depot::CLE_CLOTURE_MOIS, "(absente)"); }
    static qint64 lignes_journal() { return compter("SELECT COUNT(*) FROM journal"); }
};

TEST_F(Cloture, ClotureEtReouvertureEcriventLaListeEtUneLigneDeJournal)
{
    // The second closing of the same month changes nothing: the list has no duplicate and the
    // journal has one line.
    depot::cloturer_mois(2026, 9);
    depot::cloturer_mois(2026, 9);
    EXPECT_EQ(stockee(), R"(["2026-09"])");
    EXPECT_EQ(depot::mois_clotures(), QStringList({"2026-09"}));
    ASSERT_EQ(lignes_journal(), 1);
    const Enregistrement ligne = depot::lister_journal().first();
    EXPECT_EQ(ligne.valeur("action"), "Clôture");
    EXPECT_EQ(ligne.valeur("entite"), "période");
    // A period is neither a row nor a client, so both ids are null, not 0.
    EXPECT_TRUE(ligne.valeur("entite_id").isNull());
    EXPECT_TRUE(ligne.valeur("client_id").isNull());
    EXPECT_EQ(ligne.valeur("client_nom"), "");
    EXPECT_EQ(ligne.valeur("detail"), "Mois clôturé : Septembre 2026");
    EXPECT_FALSE(conn().en_transaction());

    // August is closed after September but stored before it: the list is kept sorted.
    depot::cloturer_mois(2026, 8);
    EXPECT_EQ(stockee(), R"(["2026-08", "2026-09"])");

    // Neither key is in the list. "2026-9" is not completed to "2026-09", so nothing is reopened
    // and nothing is journaled.
    depot::rouvrir_mois("2026-07");
    depot::rouvrir_mois("2026-9");
    EXPECT_EQ(stockee(), R"(["2026-08", "2026-09"])");
    EXPECT_EQ(lignes_journal(), 2);

    depot::rouvrir_mois("2026-09");
    EXPECT_EQ(stockee(), R"(["2026-08"])");
    EXPECT_EQ(depot::lister_journal().first().valeur("detail"), "Mois rouvert : Septembre 2026");
    depot::rouvrir_mois("2026-08");
    // Reopening the last month leaves an empty list and does not remove the parameter.
    EXPECT_EQ(stockee(), "[]");
    // Two closings and two reopenings; the repeated closing and the two unmatched keys added
    // nothing.
    EXPECT_EQ(lignes_journal(), 4);
}

TEST_F(Cloture, DateJugeeParSonMois)
{
    depot::cloturer_mois(2026, 9);
    // Only the year and month count, with or without a time. An absent date is open, and so is
    // 14/09/2026, which is not read as a September date because it is not in ISO form.
    const struct {
        QVariant date;
        bool close;
    } cas[] = {
        {"2026-09-30", true},  {"2026-09-14 08:30:00", true}, {"2026-10-01", false},
        {"2026-08-31", false}, {"", false},                   {QVariant(), false},
        {"14/09/2026", false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::periode_close(c.date), c.close) << c.date.toString().toStdString();
}

TEST_F(Cloture, VerificationRefuseUnMoisClotureAvecLeMessageComplet)
{
    depot::cloturer_mois(2026, 9);
    try {
        // The verb is inserted in the message, and the date is shown as day/month/year although it
        // is passed in ISO form.
        depot::_verifier_periode_ouverte("2026-09-14", "supprimer");
        ADD_FAILURE() << "pas de refus";
    } catch (const depot::PeriodeCloturee& e) {
        EXPECT_EQ(e.message(), "Le mois de Septembre 2026 est clôturé. Impossible de supprimer une opération "
                               "datée du 14/09/2026. Un administrateur peut rouvrir ce mois dans "
                               "Outils > « Clôture de période… ».");
    }
    try {
        // Without a verb the message says "modifier". The error is caught here by its base type,
        // as a caller that handles general errors would do.
        depot::_verifier_periode_ouverte("2026-09-01");
        ADD_FAILURE() << "pas de refus";
    } catch (const commun::Erreur& e) {
        EXPECT_TRUE(e.message().contains("Impossible de modifier une opération datée du 01/09/2026."));
    }
    // « de » s'élide devant un verbe qui commence par une voyelle.
    for (const auto& [verbe, attendu] : {std::pair{"annuler", "Impossible d'annuler une"},
                                         std::pair{"rétablir", "Impossible de rétablir une"}}) {
        try {
            depot::_verifier_periode_ouverte("2026-09-02", verbe);
            ADD_FAILURE() << "pas de refus";
        } catch (const commun::Erreur& e) {
            EXPECT_TRUE(e.message().contains(attendu)) << e.what();
        }
    }
    EXPECT_NO_THROW(depot::_verifier_periode_ouverte("2026-10-01", "créer"));
    // An operation without a date belongs to no month, so no closing can block it.
    EXPECT_NO_THROW(depot::_verifier_periode_ouverte(QVariant(), "créer"));
}

TEST(LibelleMois, NomFrancaisOuCleInchangee)
{
    // A month without its leading zero is accepted. A month outside 1 to 12, a full date or a
    // non-numeric part comes back unchanged.
    const struct {
        QString cle, libelle;
    } cas[] = {
        {"2026-01", "Janvier 2026"}, {"2026-9", "Septembre 2026"}, {"2026-08", "Août 2026"},
        {"2026-12", "Décembre 2026"}, {"2026-13", "2026-13"},      {"2026-00", "2026-00"},
        {"2026", "2026"},             {"2026-09-14", "2026-09-14"}, {"2026-xx", "2026-xx"},
        {"", ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(depot::libelle_mois(c.cle), c.libelle) << c.cle.toStdString();
}

TEST_F(Cloture, ListeStockeeLueAvecIndulgence)
{
    // Entries are cut to seven characters, blanks and duplicates are dropped and the rest is
    // sorted. The number 202609 becomes text and comes after "2026-01", because "-" sorts before
    // "0" at the fifth character. Null and nested lists are skipped; anything other than a valid
    // JSON array gives no month at all.
    const struct {
        QString stockee;
        QStringList mois;
    } cas[] = {
        {R"(["2026-09-14", " "])", {"2026-09"}},
        {R"(["2026-09", "2025-01", "2026-09", ""])", {"2025-01", "2026-09"}},
        {R"([202609, "2026-01", null, ["2026-02"]])", {"2026-01", "202609"}},
        {R"(["2026-09")", {}},
        {"pas du JSON", {}},
        {R"({"2026-09": true})", {}},
        {R"("2026-09")", {}},
        {"", {}},
    };
    for (const auto& c : cas) {
        depot::definir_parametre(depot::CLE_CLOTURE_MOIS, c.stockee);
        EXPECT_EQ(depot::mois_clotures(), c.mois) << c.stockee.toStdString();
        // Reading does not repair the parameter: the text stays exactly as it was stored.
        EXPECT_EQ(stockee(), c.stockee);
    }
    // Une liste illisible est réécrite proprement à la clôture suivante.
    depot::cloturer_mois(2026, 3);
    EXPECT_EQ(stockee(), R"(["2026-03"])");
}

TEST_F(Cloture, AncienReglageConvertiUneFoisPuisVide)
{
    // A valid date closes its year from January up to its month, so 2025-03-15 gives three months,
    // and those already listed are kept. A date that cannot be read, or does not exist such as 30
    // February, adds nothing. An unreadable list is left as it is, even with a valid date.
    const struct {
        QString ancien;
        std::optional<QString> liste;
        QString attendue;
    } cas[] = {
        {"2025-03-15", std::nullopt, R"(["2025-01", "2025-02", "2025-03"])"},
        {"2025-02-28 23:59:59", QString(R"(["2024-11", "2025-02"])"), R"(["2024-11", "2025-01", "2025-02"])"},
        {"31/03/2025", std::nullopt, "(absente)"},
        {"2025-02-30", QString(R"(["2024-11"])"), R"(["2024-11"])"},
        {"2025-03-15", QString("illisible"), "illisible"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.ancien.toStdString());
        // The row is deleted, not emptied, so that the cases without a list really start from a
        // missing parameter.
        tests::ecrire(conn(), "DELETE FROM parametres WHERE cle = ?", {depot::CLE_CLOTURE_MOIS});
        conn().valider();
        if (c.liste)
            depot::definir_parametre(depot::CLE_CLOTURE_MOIS, *c.liste);
        depot::definir_parametre(depot::CLE_CLOTURE, c.ancien);

        // Called for its side effect: reading the months is what triggers the conversion.
        depot::mois_clotures();
        EXPECT_EQ(stockee(), c.attendue);
        // The old setting is emptied even when it could not be converted, so the next reading does
        // not try again.
        EXPECT_EQ(depot::parametre_ou_rien(depot::CLE_CLOTURE), QString(""));
    }
}

TEST_F(Cloture, AncienReglageVideOuAbsentNeChangeRien)
{
    EXPECT_TRUE(depot::mois_clotures().isEmpty());
    // Reading the months does not create the old parameter when it is missing.
    EXPECT_FALSE(depot::parametre_ou_rien(depot::CLE_CLOTURE).has_value());
    EXPECT_EQ(stockee(), "(absente)");

    // An empty old setting counts as already converted, so the stored list is returned without
    // being rewritten.
    depot::definir_parametre(depot::CLE_CLOTURE, "");
    depot::definir_parametre(depot::CLE_CLOTURE_MOIS, R"(["2026-01"])");
    EXPECT_EQ(depot::mois_clotures(), QStringList({"2026-01"}));
    EXPECT_EQ(stockee(), R"(["2026-01"])");
}

}  // namespace

// Chèques et effets : recherche d'une ligne par numéro, titres en attente,
// encaissement déjà fait, remises encaissées depuis, lignes du même titre qui diffèrent.
#include "app/depot_instruments.h"

#include "operations_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Runs the cheque and bill queries of the client database and compares the line ids they return.
// Before each fixture test, SetUp creates one client; titre() then adds lines for it, and the
// queries must group those lines by mode and number and judge the title by its latest line. Dates
// and insertion order therefore carry the meaning of each scenario. The test of
// titres_encaisses_depuis stands apart: it passes records built in memory and needs no database.
class Instruments : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the client is inserted into what it prepares.
        BaseOperations::SetUp();
        client = ajouter_client("Alpha");
    }

    // Ligne de chèque ou d'effet du client, remise en attente par défaut.
    qint64 titre(const Enregistrement& champs)
    {
        // The values in champs replace the defaults below, so a test names just what differs.
        // There is no default date_operation: a scenario that depends on order must give its own.
        return ajouter_operation(client, avec({{"type_operation", "Paiement"},
                                               {"mode_paiement", "Chèque à échéance"},
                                               {"numero_cheque", "845"},
                                               {"montant_paye", 1000.0},
                                               {"date_echeance", "2026-02-01"},
                                               {"statut_paiement", "En attente"}},
                                              champs));
    }

    static std::optional<qint64> id_de(const std::optional<Enregistrement>& ligne)
    {
        // An absent line stays nullopt instead of becoming id 0, so "not found" can be compared
        // directly with an expected nullopt.
        if (!ligne)
            return std::nullopt;
        return ligne->valeur("id").toLongLong();
    }

    qint64 client = 0;
};

TEST_F(Instruments, TrouverInstrumentParNumeroEtMode)
{
    // Stored with a trailing space, yet searched as "845" or " 845 ": spaces around the number
    // must not count on either side.
    const qint64 vue = titre({{"mode_paiement", "Chèque à vue"}, {"numero_cheque", "845 "},
                              {"date_operation", "2026-01-10"}});
    const qint64 effet = titre({{"mode_paiement", "Effet"}, {"date_operation", "2026-01-05"}});
    // Espèce numérotée et autre client : jamais trouvés.
    titre({{"mode_paiement", "Espèce"}, {"date_operation", "2026-03-01"}});
    // This line has the latest date of all, so it would win the search if the client were not part
    // of the filter.
    ajouter_operation(ajouter_client("Beta"), {{"type_operation", "Paiement"},
                                                {"mode_paiement", "Effet"},
                                                {"numero_cheque", "845"},
                                                {"date_operation", "2026-04-01"}});

    const struct {
        QVariant numero;
        QVariant mode;
        // nullopt means that no line may be found.
        std::optional<qint64> attendu;
    } cas[] = {
        {" 845 ", QString(), vue},           // la plus récente des trois modes
        {"845", "Effet", effet},             // restreint au mode, même plus ancienne
        {"845", "Chèque à vue", vue},
        {"845", "Espèce", std::nullopt},     // un mode direct n'est pas un titre
        {"   ", QString(), std::nullopt},
        {QVariant(), QVariant(), std::nullopt},
        {"846", QString(), std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(id_de(depot::trouver_instrument(client, c.numero, c.mode)), c.attendu)
            << c.numero.toString().toStdString() << " / " << c.mode.toString().toStdString();

    // Même jour : le plus grand id ; une ligne datée passe devant une non datée.
    const qint64 meme_jour = titre({{"mode_paiement", "Chèque à vue"}, {"numero_cheque", "845"},
                                    {"type_operation", "Impayé"}, {"date_operation", "2026-01-10"}});
    // This undated line has the highest id of all, so it would come first if the id were compared
    // before the date.
    titre({{"mode_paiement", "Chèque à vue"}, {"numero_cheque", "845"}, {"date_operation", ""}});
    // Two dated lines share 10 January; the second one inserted wins, even though it is an Impayé
    // and not a Paiement.
    EXPECT_EQ(id_de(depot::trouver_instrument(client, "845", "Chèque à vue")), meme_jour);
}

TEST_F(Instruments, TitresEnAttenteSelonLeDernierEtat)
{
    // Remis, encaissé, revenu impayé, redéposé : une seule ligne, en attente.
    titre({{"date_operation", "2026-01-05"}});
    titre({{"date_operation", "2026-02-01"}, {"type_operation", "Encaissement"}, {"statut_paiement", "Encaissé"}});
    // The blank status replaces the default "En attente", so this line does not pass for a pending
    // one.
    titre({{"date_operation", "2026-02-10"}, {"type_operation", "Impayé"}, {"statut_paiement", ""}});
    // Same mode and number as the three lines above, so all four form one title, and this last
    // line gives its state and its operation_id.
    const qint64 redepot = titre({{"date_operation", "2026-02-15"}});
    // Chèques à vue sans échéance, placés à leur remise ; « 10 » avant « 9 ».
    const qint64 neuf = titre({{"mode_paiement", "Chèque à vue"}, {"numero_cheque", "9"},
                               {"date_echeance", ""}, {"date_operation", "2026-01-20"}});
    // Inserted after number 9 with the same date, so insertion order cannot explain why it is
    // expected first: numbers are compared as text, and "1" sorts before "9".
    const qint64 dix = titre({{"mode_paiement", "Chèque à vue"}, {"numero_cheque", "10"},
                              {"date_echeance", ""}, {"date_operation", "2026-01-20"}});
    // Encaissé, et paiement direct en attente : absents.
    titre({{"numero_cheque", "700"}, {"date_operation", "2026-01-02"}, {"statut_paiement", "Encaissé"}});
    // Its status is "En attente" by default; the mode alone must keep it out.
    titre({{"mode_paiement", "Virement"}, {"numero_cheque", ""}, {"date_operation", "2026-01-03"}});

    const auto attente = depot::titres_en_attente(client);
    // An assertion that stops the test, because the lines below index up to element 2.
    ASSERT_EQ(attente.size(), 3);
    // Expected order: 10 and 9 at 20 January, their remittance date, then 845 at its due date of 1
    // February. Sorting by remittance alone would put 845 first, as it was handed in on 5 January.
    EXPECT_EQ(attente[0].operation_id, dix);
    EXPECT_EQ(attente[1].operation_id, neuf);
    EXPECT_EQ(attente[2].operation_id, redepot);
    EXPECT_EQ(attente[2].etat, "En attente");
    // The date is that of the first remittance, not of the redeposit on 15 February.
    EXPECT_EQ(attente[2].date_remise, "2026-01-05");
    EXPECT_TRUE(depot::titres_en_attente(ajouter_client("Vide")).isEmpty());
}

TEST_F(Instruments, EncaissementExistantSeulementSurLeDernierEtat)
{
    titre({{"date_operation", "2026-01-05"}});
    const qint64 encaissement = titre({{"date_operation", "2026-02-01"}, {"type_operation", "Encaissement"},
                                       {"statut_paiement", "Encaissé"}});
    // The number is trimmed before the comparison, and the line returned is the cashing itself,
    // not the remittance of 5 January.
    EXPECT_EQ(id_de(depot::encaissement_existant(client, "Chèque à échéance", " 845 ")), encaissement);
    // Vu depuis la ligne d'encaissement elle-même, le chèque est encore en attente.
    EXPECT_EQ(depot::encaissement_existant(client, "Chèque à échéance", "845", encaissement), std::nullopt);
    EXPECT_EQ(depot::encaissement_existant(client, "Espèce", "845"), std::nullopt);
    // The mode is part of the title's identity: an Effet numbered 845 is not the cheque numbered
    // 845.
    EXPECT_EQ(depot::encaissement_existant(client, "Effet", "845"), std::nullopt);
    EXPECT_EQ(depot::encaissement_existant(client, "Chèque à échéance", ""), std::nullopt);

    // Revenu impayé puis redéposé : plus encaissé.
    titre({{"date_operation", "2026-02-10"}, {"type_operation", "Impayé"}});
    // The latest line is now the Impayé of 10 February, so the cashing of 1 February no longer
    // counts.
    EXPECT_EQ(depot::encaissement_existant(client, "Chèque à échéance", "845"), std::nullopt);
    titre({{"date_operation", "2026-02-15"}});
    EXPECT_EQ(depot::encaissement_existant(client, "Chèque à échéance", "845"), std::nullopt);
}

TEST(TitresEncaissesDepuis, RemisesEncaisseesParLaLigneSuivante)
{
    // The ids are chosen by hand and do not follow the dates: the Impayé has id 3 but falls after
    // id 2 and before id 5.
    auto l = [](qint64 id, const QString& type, const QString& date, const QString& statut = "En attente") {
        return Enregistrement{{"id", id},
                              {"type_operation", type},
                              {"mode_paiement", "Effet"},
                              {"numero_cheque", " 845"},
                              {"statut_paiement", statut},
                              {"date_operation", date}};
    };
    const Enregistrement a = l(1, "Paiement", "2026-01-05");
    const Enregistrement a2 = l(2, "Paiement", "2026-01-06");
    const Enregistrement b = l(5, "Encaissement", "2026-02-01", "");
    const Enregistrement impaye = l(3, "Impayé", "2026-01-20", "");
    Enregistrement autre_numero = l(4, "Encaissement", "2026-02-01", "");
    // Only the number differs from b, so this cashing must not settle a remittance of 845.
    autre_numero.definir("numero_cheque", "846");

    using Attendu = std::map<qint64, qint64>;
    const struct {
        const char* nom;
        QList<Enregistrement> lignes;
        // Maps the id of each cashed remittance to the id of the line that cashed it. One cashing
        // may settle several, as in {1, 5} and {2, 5}, while an Impayé in between leaves nothing
        // to settle. The first case lists b before a, so the result must follow the dates and not
        // the order of the list.
        Attendu attendu;
    } cas[] = {
        {"A puis B", {b, a}, {{1, 5}}},
        {"A, impayé, B", {a, impaye, b}, {}},
        {"A1, A2 puis B", {a, a2, b}, {{1, 5}, {2, 5}}},
        {"B seul", {b}, {}},
        {"autre numéro", {a, autre_numero}, {}},
        {"paiement encaissé", {a, l(6, "Paiement", "2026-03-01", "Encaissé")}, {{1, 6}}},
    };
    for (const auto& c : cas) {
        // Copying into a std::map makes the comparison independent of the order in which the
        // results come.
        Attendu obtenu;
        for (const auto& [id, ligne] : app::depot::titres_encaisses_depuis(c.lignes))
            obtenu[id] = ligne.valeur("id").toLongLong();
        EXPECT_EQ(obtenu, c.attendu) << c.nom;
    }
}

TEST_F(Instruments, TitresIdentiquesDifferentsParMontantEtEcheance)
{
    // 0.004 away from 1000.00 is less than a centime, so the amounts count as equal; the next
    // line, 0.01 away, differs.
    const qint64 proche = titre({{"montant_paye", 1000.004}});
    const qint64 centime = titre({{"montant_paye", 1000.01}});
    // Read day first, this is 2026-02-01 and so the same due date.
    const qint64 date_francaise = titre({{"date_echeance", "01/02/2026"}});
    const qint64 autre_date = titre({{"date_echeance", "2026-02-02"}, {"numero_cheque", " 845 "}});
    titre({{"mode_paiement", "Effet"}, {"montant_paye", 5.0}});               // autre mode
    titre({{"type_operation", "Livraison"}, {"montant_paye", 5.0}});          // autre type

    // The amount is passed as text with a decimal comma and must be read as 1000.00.
    const QList<qint64> differents =
        ids(depot::titres_identiques_differents(client, "Chèque à échéance", " 845", "1000,00", "2026-02-01"));
    // Compared as sets, since the order of the lines is not part of what is checked here.
    EXPECT_EQ(QSet<qint64>(differents.begin(), differents.end()), (QSet<qint64>{centime, autre_date}));
    EXPECT_FALSE(differents.contains(proche));
    EXPECT_FALSE(differents.contains(date_francaise));

    // La ligne en cours de modification n'est jamais signalée.
    EXPECT_EQ(ids(depot::titres_identiques_differents(client, "Chèque à échéance", "845", 1000.0, "2026-02-01",
                                                      centime)),
              QList<qint64>{autre_date});
    EXPECT_TRUE(depot::titres_identiques_differents(client, "Chèque à échéance", "  ", 1.0, "").isEmpty());

    // Sans échéance des deux côtés : même titre.
    const qint64 sans = titre({{"numero_cheque", "900"}, {"date_echeance", ""}});
    // A null QVariant and a stored empty string both mean "no due date".
    EXPECT_TRUE(
        depot::titres_identiques_differents(client, "Chèque à échéance", "900", 1000.0, QVariant()).isEmpty());
    // A due date on one side only is a difference.
    EXPECT_EQ(ids(depot::titres_identiques_differents(client, "Chèque à échéance", "900", 1000.0, "2026-02-01")),
              QList<qint64>{sans});
}

}  // namespace

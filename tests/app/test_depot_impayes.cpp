// Impayés : règlement par une ligne liée, reste à payer, marque « réglé
// autrement », impayés à compléter.
#include "app/depot_cloture.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"

#include "app/calculs.h"
#include "impayes_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Fixture for unpaid titles: the base supplies the client and impaye(), which inserts an unpaid
// row built from modele with the fields given by the test.
class Impayes : public tests::BaseImpayes {
protected:
    // The base set-up runs first, so the model assigned here is the one in force when the test
    // starts: an Effet number 845 of 1000.
    void SetUp() override
    {
        BaseImpayes::SetUp();
        modele = {{"date_operation", "2026-02-20"},
                  {"mode_paiement", "Effet"},
                  {"numero_cheque", "845"},
                  {"montant_paye", 1000.0}};
    }

    // Counts the rows of all clients, so a row written to the wrong client would be noticed too.
    qint64 operations() const { return compter("SELECT COUNT(*) FROM operations"); }

    // Les impayés de l'échéancier du client, par id de ligne.
    QList<qint64> impayes_a_l_echeancier() const
    {
        // Goes through the schedule calculation over the client's whole history, not through
        // impaye_a_regler, so the tests can check that both give the same answer.
        QList<qint64> resultat;
        for (const auto& e : app::calculs::etat_instruments(depot::lister_operations(client)))
            if (e.etat == "Impayé")
                resultat.append(*e.operation_id);
        return resultat;
    }
};

TEST_F(Impayes, MontantLuArrondiEtRefusAvantToutEcrit)
{
    const qint64 id = impaye();
    // The amount may be text with a decimal comma: "12,5" is stored as 12.5.
    const qint64 r = depot::regler_impaye(id, "12,5", "Espèce", "2026-03-05");
    EXPECT_EQ(ligne(r).valeur("montant_paye").toDouble(), 12.5);

    const qint64 avant = operations();
    // Both counts are taken after the accepted payment, so that they measure the refusals alone.
    const qsizetype journal_avant = journal().size();
    // 0.004 is above zero but rounds to 0.00, so it is refused with the same message as zero, a
    // negative, a null or an unreadable amount.
    for (const QVariant& montant : {QVariant(""), QVariant("abc"), QVariant(0), QVariant(0.004), QVariant(-5.0),
                                    QVariant()}) {
        try {
            depot::regler_impaye(id, montant, "Espèce", "2026-03-05");
            ADD_FAILURE() << "montant accepté : " << montant.toString().toStdString();
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), "Indiquez le montant reçu.");
        }
    }
    const qint64 livraison = ajouter_operation(client, {{"montant_livraison", 100.0}});
    // A delivery and an id that does not exist get the same refusal.
    for (const qint64 pas_impaye : {livraison, qint64(9999)}) {
        try {
            depot::regler_impaye(pas_impaye, 10.0, "Espèce", "2026-03-05");
            ADD_FAILURE() << "ligne acceptée : " << pas_impaye;
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), "Seul un impayé peut être réglé ici.");
        }
    }
    EXPECT_EQ(operations(), avant + 1);  // la livraison seulement
    EXPECT_EQ(journal().size(), journal_avant);
}

TEST_F(Impayes, LigneDeReglementSelonLeMode)
{
    // A settlement stays pending, as a Paiement, only for an Effet that has a number; it then
    // keeps its number and due date. The other cases are cashed at once: the number and due date
    // passed in are dropped and the cashing date is the payment date. A number made of blanks
    // counts as none.
    const struct {
        QString mode;
        QString numero;
        QString type;
        QString statut;
        QString numero_stocke;
        QString echeance_stockee;
        QString date_encaissement;
    } cas[] = {
        {"Espèce", "77", "Encaissement", "Encaissé", "", "", "2026-03-05"},
        {"Virement", "77", "Encaissement", "Encaissé", "", "", "2026-03-05"},
        {"Effet", "77", "Paiement", "En attente", "77", "2026-04-30", ""},
        {"Effet", " ", "Encaissement", "Encaissé", "", "", "2026-03-05"},  // sans numéro : direct
    };
    // The amount is large enough for the four payments of 100 to leave it unsettled, so each case
    // starts from an open title.
    const qint64 id = impaye({{"montant_paye", 10000.0}});
    for (const auto& c : cas) {
        const qint64 r = depot::regler_impaye(id, 100.0, c.mode, "2026-03-05", c.numero, "2026-04-30",
                                              "  reçu au bureau ");
        const Enregistrement l = ligne(r);
        EXPECT_EQ(l.valeur("type_operation").toString(), c.type) << c.mode.toStdString();
        EXPECT_EQ(l.valeur("statut_paiement").toString(), c.statut) << c.mode.toStdString();
        EXPECT_EQ(l.valeur("mode_paiement").toString(), c.mode.trimmed());
        EXPECT_EQ(l.valeur("numero_cheque").toString(), c.numero_stocke);
        EXPECT_EQ(l.valeur("date_echeance").toString(), c.echeance_stockee);
        EXPECT_EQ(l.valeur("date_encaissement").toString(), c.date_encaissement);
        EXPECT_EQ(l.valeur("date_operation").toString(), "2026-03-05");
        // The note is built from the mode and number of the unpaid title, not of the payment,
        // followed by the caller's text without its outer blanks.
        EXPECT_EQ(l.valeur("notes").toString(), "Règlement de l'impayé Effet n° 845 — reçu au bureau");
        // The payment points to the unpaid title by uid, not by row id.
        EXPECT_EQ(l.valeur("impaye_uid").toString(), "u-impaye");
        EXPECT_EQ(l.valeur("modifie_le").toString(), "2026-03-20 09:00:00");
    }
    EXPECT_FALSE(conn().en_transaction());
    // Chaque création est journalisée, le lien non.
    EXPECT_EQ(journal().size(), 4);
    // L'impayé lui-même n'a pas changé.
    EXPECT_EQ(ligne(id).valeur("modifie_le").toString(), "2026-01-01 10:00:00");

    // Le lien est validé, vu d'un autre fil.
    sur_un_autre_fil([&] {
        // The connection is requested inside the other thread, so rows that were written but not
        // committed would be missing from the count of 4.
        EXPECT_EQ(app::base_donnees::connexion()
                      .valeur("SELECT COUNT(*) FROM operations WHERE impaye_uid = 'u-impaye'")
                      .toLongLong(),
                  4);
    });
}

TEST_F(Impayes, ReglementEnPlusieursFoisPuisTropPaye)
{
    const qint64 id = impaye();
    EXPECT_TRUE(depot::impaye_a_regler(id));
    depot::regler_impaye(id, 400.0, "Espèce", "2026-03-01");
    // Amount due, amount paid and remainder: 1000 − 400 = 600. A partly paid title stays on the
    // schedule.
    EXPECT_EQ(depot::reste_impaye(id), (depot::ResteImpaye{1000.0, 400.0, 600.0}));
    EXPECT_TRUE(depot::impaye_a_regler(id));
    EXPECT_EQ(impayes_a_l_echeancier(), QList<qint64>{id});

    depot::regler_impaye(id, "600", "Virement", "2026-03-02");
    // 400 + 600 reaches 1000, so the title leaves the schedule and can no longer be settled, with
    // no mark set on it.
    EXPECT_EQ(depot::reste_impaye(id), (depot::ResteImpaye{1000.0, 1000.0, 0.0}));
    EXPECT_FALSE(depot::impaye_a_regler(id));
    EXPECT_TRUE(impayes_a_l_echeancier().isEmpty());
    EXPECT_EQ(depot::paiements_de_impaye(id).size(), 2);

    const qint64 autre = impaye({{"uid", "u-2"}, {"numero_cheque", "846"}});
    depot::regler_impaye(autre, 1200.0, "Espèce", "2026-03-03");
    // Paying too much is accepted and shows as a negative remainder: 1000 − 1200 = −200.
    EXPECT_EQ(depot::reste_impaye(autre).reste, -200.0);
    // An unknown id gives a default result instead of an exception.
    EXPECT_EQ(depot::reste_impaye(9999), depot::ResteImpaye{});
}

TEST_F(Impayes, PaiementsLiesParUidDuMemeClientEtDesTypesDeReglement)
{
    const qint64 id = impaye();
    // Inserted first but dated a day later than the next row: the expected order a, b shows that
    // payments are sorted by date, not by id.
    const qint64 b = ajouter_operation(client, {{"type_operation", "Encaissement"}, {"montant_paye", 50.0},
                                                {"impaye_uid", "u-impaye"}, {"date_operation", "2026-03-02"}});
    // An amount stored as text still counts: 50 + 20.5 = 70.5 paid, which leaves 929.5.
    const qint64 a = ajouter_operation(client, {{"type_operation", "Paiement"}, {"montant_paye", "20,5"},
                                                {"impaye_uid", "u-impaye"}, {"date_operation", "2026-03-01"}});
    // This delivery and the payment at another client carry the same link, yet neither its 7 nor
    // the other's 9 may enter the total.
    ajouter_operation(client, {{"type_operation", "Livraison"}, {"montant_paye", 7.0}, {"impaye_uid", "u-impaye"}});
    ajouter_operation(ajouter_client("Beta"),
                      {{"type_operation", "Paiement"}, {"montant_paye", 9.0}, {"impaye_uid", "u-impaye"}});
    EXPECT_EQ(ids(depot::paiements_de_impaye(id)), (QList<qint64>{a, b}));
    EXPECT_EQ(depot::reste_impaye(id), (depot::ResteImpaye{1000.0, 70.5, 929.5}));
}

// The uid is given to the unpaid title in a step of its own, before the payment is created, so it
// survives when the payment is refused.
TEST_F(Impayes, UidDonneAvantLaCreationEtGardeMemeSiLeMoisEstClos)
{
    const qint64 id = impaye({{"uid", ""}});
    // Without a uid nothing can be linked to the title, so the list is empty.
    EXPECT_TRUE(depot::paiements_de_impaye(id).isEmpty());

    depot::cloturer_mois(2026, 3);
    const qint64 avant = operations();
    EXPECT_THROW(depot::regler_impaye(id, 100.0, "Espèce", "2026-03-05"), depot::PeriodeCloturee);
    EXPECT_EQ(operations(), avant);
    const QString uid = ligne(id).valeur("uid").toString();
    EXPECT_EQ(uid.size(), 36);
    // Receiving a uid does not count as a modification: the date stays the one the row was
    // inserted with.
    EXPECT_EQ(ligne(id).valeur("modifie_le").toString(), "2026-01-01 10:00:00");

    // Le même uid sert au règlement suivant.
    const qint64 r = depot::regler_impaye(id, 100.0, "Espèce", "2026-04-05");
    EXPECT_EQ(ligne(r).valeur("impaye_uid").toString(), uid);
    EXPECT_EQ(ligne(id).valeur("uid").toString(), uid);
    EXPECT_EQ(depot::reste_impaye(id).paye, 100.0);
}

TEST_F(Impayes, MarquerRegleAutrementEtRetirerLaMarque)
{
    const qint64 id = impaye({{"mode_paiement", "Chèque à vue"}});
    // The mark alone takes the title off the schedule; no payment row is created.
    depot::marquer_impaye_regle(id);
    EXPECT_EQ(ligne(id).valeur("regle_autrement").toLongLong(), 1);
    EXPECT_EQ(ligne(id).valeur("modifie_le").toString(), "2026-03-20 09:00:00");
    EXPECT_TRUE(impayes_a_l_echeancier().isEmpty());
    EXPECT_FALSE(depot::impaye_a_regler(id));

    instant = instant.addSecs(60);
    // Passing false removes the mark and brings the title back, with a new modification date and a
    // second journal line.
    depot::marquer_impaye_regle(id, false);
    EXPECT_EQ(ligne(id).valeur("regle_autrement").toLongLong(), 0);
    EXPECT_EQ(ligne(id).valeur("modifie_le").toString(), "2026-03-20 09:01:00");
    EXPECT_EQ(impayes_a_l_echeancier(), QList<qint64>{id});

    const auto lignes = journal();
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0].valeur("action").toString(), "Modification");
    EXPECT_EQ(lignes[0].valeur("entite_id").toLongLong(), id);
    EXPECT_EQ(lignes[0].valeur("client_nom").toString(), "Alpha");
    EXPECT_EQ(lignes[0].valeur("detail").toString(),
              "Chèque à vue n° 845 marqué réglé autrement (n'apparaît plus dans l'échéancier)");
    EXPECT_EQ(lignes[1].valeur("detail").toString(),
              "Chèque à vue n° 845 marqué remis dans l'échéancier (marquage retiré)");
    EXPECT_FALSE(conn().en_transaction());

    // Ni solde changé, ni mois clôturé vérifié.
    depot::cloturer_mois(2026, 2);
    // The unpaid title is dated 2026-02-20, in the month just closed, and the mark is still
    // accepted.
    EXPECT_NO_THROW(depot::marquer_impaye_regle(id));

    const qint64 livraison = ajouter_operation(client, {{"montant_livraison", 10.0}});
    // Two different lambdas have different types; std::function gives them a common one so that a
    // single loop can check both refusals.
    for (const auto& f : {std::function<void()>([&] { depot::marquer_impaye_regle(livraison); }),
                          std::function<void()>([&] { depot::marquer_paiement_deja_saisi(livraison); })}) {
        try {
            f();
            ADD_FAILURE() << "livraison marquée";
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), "Seul un impayé peut être marqué comme réglé autrement.");
        }
    }
    // The type is checked before anything is written, so the link field of the delivery is
    // untouched.
    EXPECT_EQ(ligne(livraison).valeur("impaye_uid").toString(), "");
    const qsizetype journal_avant = journal().size();
    // An unknown id is ignored without a journal line, unlike regler_impaye, which throws for it.
    EXPECT_NO_THROW(depot::marquer_impaye_regle(9999));
    EXPECT_NO_THROW(depot::marquer_paiement_deja_saisi(9999));
    EXPECT_EQ(journal().size(), journal_avant);
}

TEST_F(Impayes, ImpayesACompleter)
{
    // Marked as settled otherwise but with no payment recorded: this is the one case that still
    // needs completing.
    const qint64 a_completer = impaye({{"regle_autrement", 1}});
    const qint64 deja_saisi = impaye({{"uid", "u-2"}, {"numero_cheque", "2"}});
    depot::marquer_paiement_deja_saisi(deja_saisi);
    EXPECT_EQ(ligne(deja_saisi).valeur("regle_autrement").toLongLong(), 1);
    // Here impaye_uid sits on the unpaid title itself and holds a fixed text, not a uid. It is
    // what keeps the title out of the list to complete.
    EXPECT_EQ(ligne(deja_saisi).valeur("impaye_uid").toString(), "paiement saisi à part");
    EXPECT_EQ(journal().size(), 1);  // une seule ligne, celle de la marque

    // Marked as well, but a linked payment exists afterwards, which is enough to take it off the
    // list.
    const qint64 regle_ensuite = impaye({{"uid", "u-3"}, {"numero_cheque", "3"}, {"regle_autrement", 1}});
    depot::regler_impaye(regle_ensuite, 1000.0, "Espèce", "2026-03-01");
    impaye({{"uid", "u-4"}, {"numero_cheque", "4"}});  // pas marqué

    EXPECT_EQ(ids(depot::impayes_a_completer(client)), QList<qint64>{a_completer});
    EXPECT_TRUE(depot::impayes_a_completer(ajouter_client("Beta")).isEmpty());

    const struct {
        const char* nom;
        // Optional because the function accepts the absence of a row and answers false for it.
        std::optional<Enregistrement> operation;
        bool attendu;
    } cas[] = {
        {"rien", std::nullopt, false},
        {"livraison marquée", Enregistrement{{"type_operation", "Livraison"}, {"regle_autrement", 1}}, false},
        {"impayé non marqué", ligne(impaye({{"uid", "u-5"}})), false},
        {"marque à part", ligne(deja_saisi), false},
        {"règlement lié", ligne(regle_ensuite), false},
        {"à compléter", ligne(a_completer), true},
    };
    // The single-row test must agree with the list above: the mark is required, and either the
    // fixed text or a linked payment cancels the need.
    for (const auto& c : cas)
        EXPECT_EQ(depot::impaye_a_completer(c.operation), c.attendu) << c.nom;
}

TEST_F(Impayes, ImpayeARegler)
{
    // Redéposé plus tard : ce n'est plus son dernier état.
    const qint64 redepose = impaye();
    ajouter_operation(client, {{"type_operation", "Paiement"},
                               {"date_operation", "2026-03-01"},
                               {"mode_paiement", "Effet"},
                               {"numero_cheque", "845"},
                               {"montant_paye", 1000.0},
                               {"statut_paiement", "En attente"}});
    // The same number has a later pending row, dated 2026-03-01 against 2026-02-20, so the title
    // is waiting again and there is nothing to settle.
    EXPECT_FALSE(depot::impaye_a_regler(redepose));
    // Without a number the title cannot be followed, so it is not offered for settlement.
    EXPECT_FALSE(depot::impaye_a_regler(impaye({{"uid", "u-2"}, {"numero_cheque", ""}})));
    EXPECT_FALSE(depot::impaye_a_regler(ajouter_operation(client)));
    // An ordinary operation and an unknown id both give false, without an exception.
    EXPECT_FALSE(depot::impaye_a_regler(9999));
    // Counter-check: a title with its own number is not affected by the redeposit of 845.
    EXPECT_TRUE(depot::impaye_a_regler(impaye({{"uid", "u-3"}, {"numero_cheque", "9"}})));
}

}  // namespace

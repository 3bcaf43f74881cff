// Représentation d'un chèque ou d'un effet revenu impayé.
#include "app/depot_cloture.h"
#include "app/depot_impayes.h"
#include "app/depot_instruments.h"
#include "app/depot_operations.h"

#include "app/calculs.h"
#include "impayes_test.h"

#include <gtest/gtest.h>

namespace depot = app::depot;
using commun::Enregistrement;

namespace {

// Checks the new presentation of a cheque or bill that came back unpaid: a fresh pending payment
// is created for the same title while the unpaid row stays as it was. Whether this is allowed
// depends on the latest state of the title, found by following its rows in date order and then by
// id, so a settlement, a mark or an earlier presentation closes it. The tests cover the copied
// fields, the notes and journal text, the refusals, and a closed month. The message below is
// shared by the refusals based on the title's state.
const QString REFUS = "Ce chèque / effet n'est plus impayé (déjà représenté, encaissé ou réglé autrement).";

// Each test builds its own unpaid rows from the template set here and overrides only the fields it
// cares about.
class Representation : public tests::BaseImpayes {
protected:
    void SetUp() override
    {
        BaseImpayes::SetUp();
        // Giving another number and uid makes a separate title, which lets one test follow several
        // titles for the same client.
        modele = {{"date_operation", "2026-02-20"},
                  {"mode_paiement", "Chèque à échéance"},
                  {"numero_cheque", "845"},
                  {"montant_paye", 1500.0},
                  {"date_echeance", "2026-02-15"}};
    }

    // Expects the refusal with its exact message and an unchanged number of operations. An
    // exception of another type is not caught here, so it fails the test.
    void refuse(qint64 id, const QString& date = "2026-03-05")
    {
        const qint64 avant = compter("SELECT COUNT(*) FROM operations");
        try {
            depot::representer_titre(id, date);
            ADD_FAILURE() << "représentation acceptée";
        } catch (const commun::ErreurValeur& e) {
            EXPECT_EQ(e.message(), REFUS);
        }
        EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), avant);
    }
};

TEST_F(Representation, NouvelleRemiseDuMemeTitreEtJournal)
{
    const qint64 id = impaye({{"notes", "banque"}, {"numero_bl", "BL-1"}, {"activite", "Tissu"}});
    // Full copy of the unpaid row, compared at the end to prove that presenting the title again
    // alters none of its fields.
    const Enregistrement avant = ligne(id);
    EXPECT_TRUE(depot::impaye_representable(id));

    const qint64 r = depot::representer_titre(id, "2026-03-05");
    const Enregistrement l = ligne(r);
    EXPECT_EQ(l.valeur("type_operation").toString(), "Paiement");
    EXPECT_EQ(l.valeur("statut_paiement").toString(), "En attente");
    EXPECT_EQ(l.valeur("date_operation").toString(), "2026-03-05");
    EXPECT_EQ(l.valeur("mode_paiement").toString(), "Chèque à échéance");
    EXPECT_EQ(l.valeur("numero_cheque").toString(), "845");
    EXPECT_EQ(l.valeur("montant_paye").toDouble(), 1500.0);
    // The due date is the title's own and stays at 15 February, although the new deposit is dated
    // 5 March.
    EXPECT_EQ(l.valeur("date_echeance").toString(), "2026-02-15");
    // The note is written afresh: "banque" from the unpaid row is not carried over, and with no
    // unpaid date the operation date of 20 February is used.
    EXPECT_EQ(l.valeur("notes").toString(), "Représentation (impayé du 20/02/2026)");
    // These fields belong to the original row or to its unpaid event. Copying them would tie the
    // new deposit to a delivery note, or make it look like a settlement of the unpaid row.
    for (const char* non_copie : {"numero_bl", "activite", "date_impaye", "impaye_uid"})
        EXPECT_EQ(l.valeur(non_copie).toString(), "") << non_copie;
    EXPECT_NE(l.valeur("uid").toString(), "u-impaye");
    EXPECT_EQ(ligne(id), avant);

    // Le titre est de nouveau en attente, à la place de l'impayé.
    const auto attente = depot::titres_en_attente(client);
    // A single pending title, and it is the new row: the unpaid row and its new deposit count as
    // one title, not two.
    ASSERT_EQ(attente.size(), 1);
    EXPECT_EQ(attente[0].operation_id, r);
    EXPECT_FALSE(depot::impaye_representable(id));

    const auto lignes = journal();
    // The creation leaves its usual line first, then the presentation adds its own, attached to
    // the new row and not to the unpaid one.
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0].valeur("action").toString(), "Création");
    EXPECT_EQ(lignes[1].valeur("action").toString(), "Représentation");
    EXPECT_EQ(lignes[1].valeur("entite_id").toLongLong(), r);
    EXPECT_EQ(lignes[1].valeur("client_id").toLongLong(), client);
    EXPECT_EQ(lignes[1].valeur("client_nom").toString(), "Alpha");
    EXPECT_EQ(lignes[1].valeur("detail").toString(),
              "Chèque à échéance n° 845 (1 500,00 DH) représenté le 05/03/2026");
    // Validé au retour : un autre fil le lit.
    sur_un_autre_fil([] {
        EXPECT_EQ(app::base_donnees::connexion()
                      .valeur("SELECT COUNT(*) FROM journal WHERE action = 'Représentation'")
                      .toLongLong(),
                  1);
    });

    // The title is pending again, so a second presentation must be refused until it comes back
    // unpaid.
    refuse(id);
}

TEST_F(Representation, NotesSelonLaDateConnue)
{
    // The unpaid date comes first, then the operation date; without a readable date the note keeps
    // no parenthesis.
    const struct {
        QString date_impaye;
        QString date_operation;
        QString notes;
    } cas[] = {
        {"2026-02-25", "2026-02-20", "Représentation (impayé du 25/02/2026)"},
        {"", "2026-02-20", "Représentation (impayé du 20/02/2026)"},
        {"", "", "Représentation"},
        {"25/02/2026", "", "Représentation"},  // forme non ISO : pas de date
    };
    int n = 0;
    for (const auto& c : cas) {
        // Values in braces are evaluated from left to right, so the first pass uses uid u-0 with
        // number 1, the next u-1 with number 2. Each case thus works on a title of its own.
        const qint64 id = impaye({{"uid", QString("u-%1").arg(n)},
                                  {"numero_cheque", QString::number(++n)},
                                  {"date_impaye", c.date_impaye},
                                  {"date_operation", c.date_operation},
                                  {"date_echeance", ""}});
        const Enregistrement l = ligne(depot::representer_titre(id, "2026-03-05"));
        EXPECT_EQ(l.valeur("notes").toString(), c.notes) << c.date_impaye.toStdString();
        // A missing due date stays empty; the presentation date does not replace it.
        EXPECT_EQ(l.valeur("date_echeance").toString(), "");
    }
}

TEST_F(Representation, RefusSelonLEtatDuTitre)
{
    // Un acompte, même partiel, ferme la représentation.
    const qint64 acompte = impaye();
    // One dirham out of 1500 is enough to close it, because part of the title has then been paid
    // by other means.
    depot::regler_impaye(acompte, 1.0, "Espèce", "2026-03-01");
    EXPECT_FALSE(depot::impaye_representable(acompte));
    refuse(acompte);

    // Marqué réglé autrement, puis la marque retirée.
    const qint64 marque = impaye({{"uid", "u-2"}, {"numero_cheque", "2"}});
    depot::marquer_impaye_regle(marque);
    refuse(marque);
    // Removing the mark restores the right to present the title, so the mark is a reversible
    // state.
    depot::marquer_impaye_regle(marque, false);
    EXPECT_TRUE(depot::impaye_representable(marque));
    const qint64 saisi = impaye({{"uid", "u-3"}, {"numero_cheque", "3"}});
    // Declaring that the payment was already entered closes the title just as a settlement does.
    depot::marquer_paiement_deja_saisi(saisi);
    EXPECT_FALSE(depot::impaye_representable(saisi));

    // Représenté puis encaissé : toujours pas.
    const qint64 encaisse = impaye({{"uid", "u-4"}, {"numero_cheque", "4"}});
    // The cashing row repeats the mode, number, amount and due date of the title and is dated
    // after the deposit, so the latest state becomes cashed.
    depot::representer_titre(encaisse, "2026-03-05");
    ajouter_operation(client, {{"type_operation", "Encaissement"},
                               {"date_operation", "2026-03-20"},
                               {"mode_paiement", "Chèque à échéance"},
                               {"numero_cheque", "4"},
                               {"montant_paye", 1500.0},
                               {"date_echeance", "2026-02-15"}});
    refuse(encaisse);

    // Sans numéro, ligne d'un autre type, id inconnu.
    refuse(impaye({{"uid", "u-5"}, {"numero_cheque", ""}}));
    refuse(ajouter_operation(client));
    refuse(9999);
}

TEST_F(Representation, DepotAnterieurLaisseLImpayeDernierEtat)
{
    const qint64 id = impaye();
    // The deposit is accepted but dated before the unpaid row of 20 February. In date order the
    // unpaid row still comes last, so the title stays open to another presentation.
    depot::representer_titre(id, "2026-02-01");
    EXPECT_TRUE(depot::impaye_representable(id));
    const auto etats = app::calculs::etat_instruments(depot::lister_operations(client));
    // One state for both rows: the same title is followed through them instead of being counted
    // twice.
    ASSERT_EQ(etats.size(), 1);
    EXPECT_EQ(etats[0].etat, "Impayé");

    // Le même jour, la nouvelle ligne passe après (id plus grand).
    const qint64 meme_jour = impaye({{"uid", "u-2"}, {"numero_cheque", "2"}});
    depot::representer_titre(meme_jour, "2026-02-20");
    EXPECT_FALSE(depot::impaye_representable(meme_jour));
}

TEST_F(Representation, MoisClotureRienEcrit)
{
    const qint64 id = impaye();
    depot::cloturer_mois(2026, 3);
    // Counted after the closing, so that any line written by the closing itself does not blur the
    // comparison.
    const qsizetype journal_avant = journal().size();
    // March is closed, and the date of the new deposit decides, not the February date of the
    // unpaid row.
    EXPECT_THROW(depot::representer_titre(id, "2026-03-05"), depot::PeriodeCloturee);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 1);
    EXPECT_EQ(journal().size(), journal_avant);
    // The refusal comes from the period alone: the title keeps its state and could still be
    // presented in an open month.
    EXPECT_TRUE(depot::impaye_representable(id));
}

TEST_F(Representation, MontantCopieTelQuel)
{
    // Un montant stocké en texte reste du texte ; le journal le lit par nombre.
    const qint64 id = impaye({{"montant_paye", "1500,5"}});
    const qint64 r = depot::representer_titre(id, "2026-03-05");
    // Compared with the stored source value, not with a number, so a conversion during the copy
    // would show.
    EXPECT_EQ(ligne(r).valeur("montant_paye"), ligne(id).valeur("montant_paye"));
    EXPECT_TRUE(journal().last().valeur("detail").toString().contains("(1 500,50 DH)"));
}

}  // namespace

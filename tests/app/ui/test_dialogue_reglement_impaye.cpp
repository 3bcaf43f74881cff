// Règlement d'un impayé : montants proposés, messages du reste, contrôles,
// valeurs envoyées et issues de regler.
#include "app/ui/dialogue_reglement_impaye.h"

#include "app/depot_cloture.h"
#include "app/depot_impayes.h"
#include "app/depot_operations.h"
#include "app/operations_test.h"
#include "app/ui/widgets.h"
#include "support/guichet.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace dri = app::ui::dialogue_reglement_impaye;
namespace depot = app::depot;
using dri::DialogueReglementImpaye;

namespace {

QString jour(int decalage) { return QDate::currentDate().addDays(decalage).toString("yyyy-MM-dd"); }

// Each test starts from one unpaid "Effet" no. 55 of 1 000,00, dated three days ago, for client
// Alpha. The guichet takes the place of the user: it handles the windows that open and records
// them, so tests can call dialogues that block.
class ReglementImpaye : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        tests::BaseOperations::SetUp();
        client = ajouter_client("Alpha");
        impaye = depot::creer_operation(client, {{"type_operation", "Impayé"},
                                                 {"date_operation", jour(-3)},
                                                 {"mode_paiement", "Effet"},
                                                 {"numero_cheque", "55"},
                                                 {"montant_paye", 1000.0},
                                                 {"date_impaye", jour(-3)}});
    }

    // Ouvre regler et agit sur le dialogue ; rend le résultat de regler
    bool regler_avec(std::function<void(DialogueReglementImpaye *)> action, qint64 id = 0, bool correction = false)
    {
        // The action is registered before regler is called, because regler opens its dialogue
        // modally and returns once that is closed.
        guichet.traiter([action](QWidget *w) {
            auto *d = qobject_cast<DialogueReglementImpaye *>(w);
            // A window of another type fails the test and is closed, since leaving it open would
            // keep regler from returning.
            if (!d) {
                ADD_FAILURE() << "dialogue de règlement attendu";
                w->close();
                return;
            }
            action(d);
        });
        return dri::regler(nullptr, id ? id : impaye, correction);
    }

    // Takes the first label in child order, so it depends on the header being created before the
    // other labels.
    QString entete(DialogueReglementImpaye *d) const { return d->findChildren<QLabel *>().first()->text(); }

    qint64 client = 0;
    qint64 impaye = 0;
    tests::Guichet guichet;
};

}  // namespace

TEST_F(ReglementImpaye, InconnuSansDialogueEtAnnuler)
{
    EXPECT_FALSE(dri::regler(nullptr, 424242));
    EXPECT_TRUE(guichet.vues().isEmpty());
    const qint64 avant = compter("SELECT COUNT(*) FROM operations");
    EXPECT_FALSE(regler_avec([](DialogueReglementImpaye *d) { d->reject(); }));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), avant);
}

TEST_F(ReglementImpaye, ResteProposeEtMessagesDuMontant)
{
    // 1 000,00 less 300,00 leaves the 700,00 that the dialogue proposes as its amount.
    depot::regler_impaye(impaye, 300, "Espèce", jour(0));
    DialogueReglementImpaye d(nullptr, *depot::obtenir_operation(impaye));
    EXPECT_EQ(d.windowTitle(), "Marquer réglé");
    EXPECT_TRUE(entete(&d).contains("Effet n° 55</b> — 1 000,00 DH"));
    EXPECT_TRUE(entete(&d).contains("Déjà reçu : 300,00 DH — <b>reste à payer : 700,00 DH</b>"));
    EXPECT_DOUBLE_EQ(d.champ_montant->value(), 700.0);
    EXPECT_EQ(d.etiquette_reste->text(), "L'impayé sera entièrement réglé et sortira de l'échéancier.");
    // Amounts one cent either side of 700,00 separate the cases: 699,99 is a part payment leaving
    // 0,01, and 700,01 is an excess of 0,01 that goes to the client's advance.
    d.champ_montant->setValue(699.99);
    EXPECT_EQ(d.etiquette_reste->text(), "Acompte : il restera <b>0,01 DH</b> à payer sur cet impayé.");
    d.champ_montant->setValue(700.01);
    EXPECT_EQ(d.etiquette_reste->text(),
              "Le montant dépasse le reste à payer de 0,01 DH : la différence ira en avance sur le compte du client.");
    d.champ_montant->setValue(0);
    EXPECT_TRUE(d.etiquette_reste->text().isEmpty());

    DialogueReglementImpaye correction(nullptr, *depot::obtenir_operation(impaye), true);
    EXPECT_EQ(correction.windowTitle(), "Paiement manquant");
    EXPECT_FALSE(entete(&correction).contains("Déjà reçu"));
    EXPECT_TRUE(entete(&correction).contains("sans que le paiement soit enregistré"));
}

TEST_F(ReglementImpaye, ControlesEtValeursEnvoyees)
{
    DialogueReglementImpaye d(nullptr, *depot::obtenir_operation(impaye));
    // isHidden is used because the dialogue is not shown in this test: isVisible would be false
    // for the field in both modes.
    EXPECT_TRUE(d.champ_numero->isHidden());
    // Typed while the field is hidden. In "Espèce" mode valeurs leaves it out, and after the
    // change to a cheque the same text comes back trimmed as "9".
    d.champ_numero->setText("  9  ");
    d.champ_notes->setText("  note ");
    dri::ValeursReglement v = d.valeurs();
    EXPECT_EQ(v.mode, "Espèce");
    EXPECT_TRUE(v.numero.isEmpty());
    EXPECT_TRUE(v.echeance.isEmpty());
    EXPECT_EQ(v.notes, "note");
    EXPECT_EQ(v.date_iso, jour(0));

    d.champ_mode->setCurrentText("Chèque à échéance");
    EXPECT_FALSE(d.champ_numero->isHidden());
    d.champ_echeance->setDate(QDate(2026, 5, 4));
    v = d.valeurs();
    EXPECT_EQ(v.numero, "9");
    EXPECT_EQ(v.echeance, "2026-05-04");

    // Montant et numéro manquants : le seul avertissement du montant
    d.champ_montant->setValue(0);
    // Blanks count as a missing number. Both entries are now wrong, but the first _valider warns
    // about the amount alone; the number is reported on the second call, once the amount is 5.
    d.champ_numero->setText("   ");
    d._valider();
    d.champ_montant->setValue(5);
    d._valider();
    EXPECT_EQ(guichet.titres(), (QStringList{"Montant", "Numéro"}));
    EXPECT_EQ(guichet.vues()[1].texte, "Indiquez le numéro du nouveau chèque / effet.");
    // Rejected is also the initial result of a QDialog, so this shows that accept was not reached.
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(ReglementImpaye, EnregistreLePaiementOuLeMarqueDejaSaisi)
{
    EXPECT_TRUE(regler_avec([](DialogueReglementImpaye *d) {
        d->champ_montant->setValue(400);
        d->champ_mode->setCurrentText("Effet");
        d->champ_numero->setText("N-1");
        d->champ_echeance->setDate(QDate(2026, 9, 1));
        d->_valider();
    }));
    const auto paiement = conn().premiere_ligne("SELECT * FROM operations WHERE numero_cheque = 'N-1'", {});
    ASSERT_TRUE(paiement);
    EXPECT_EQ(paiement->enregistrement().valeur("type_operation").toString(), "Paiement");
    EXPECT_EQ(paiement->enregistrement().valeur("date_echeance").toString(), "2026-09-01");
    EXPECT_DOUBLE_EQ(depot::reste_impaye(impaye).reste, 600.0);

    const qint64 avant = compter("SELECT COUNT(*) FROM operations");
    EXPECT_TRUE(regler_avec([](DialogueReglementImpaye *d) {
        // An amount of 0 would stop _valider; this button needs none, adds no operation and just
        // marks the unpaid entry as settled elsewhere.
        d->champ_montant->setValue(0);
        d->bouton_deja->click();
    }));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), avant);
    EXPECT_EQ(ligne(impaye).valeur("impaye_uid").toString(), "paiement saisi à part");
}

TEST_F(ReglementImpaye, RefusDeValeurMontreEtMoisCloturePasse)
{
    const qint64 paiement = depot::creer_operation(client, {{"type_operation", "Paiement"},
                                                            {"date_operation", jour(-3)},
                                                            {"mode_paiement", "Espèce"},
                                                            {"montant_paye", 10.0}});
    // The dialogue opens for an ordinary payment too; the refusal comes when it is confirmed and
    // is shown in a box.
    EXPECT_FALSE(regler_avec([](DialogueReglementImpaye *d) { d->_valider(); }, paiement));
    ASSERT_EQ(guichet.titres(), QStringList{"Marquer réglé"});
    EXPECT_EQ(guichet.vues()[0].texte, "Seul un impayé peut être réglé ici.");

    const QDate mois_passe = QDate::currentDate().addMonths(-1);
    // Closing comes after the operations are created, as jour(-3) falls in the previous month
    // during the first three days of a month.
    depot::cloturer_mois(mois_passe.year(), mois_passe.month());
    const qint64 avant = compter("SELECT COUNT(*) FROM operations");
    // A closed month leaves regler as an exception for the caller, unlike the wrong type above,
    // which becomes a message box.
    EXPECT_THROW(regler_avec([&](DialogueReglementImpaye *d) {
                     // Day 2 exists in each month, so the date falls inside the closed one.
                     d->champ_date->setDate(QDate(mois_passe.year(), mois_passe.month(), 2));
                     d->_valider();
                 }),
                 depot::PeriodeCloturee);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), avant);
}

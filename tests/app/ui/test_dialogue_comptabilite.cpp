// Fenêtre « Mode comptable » : lecture des réglages, lignes de comptes, contrôles et enregistrement.
#include "app/ui/dialogue_comptabilite.h"

#include "app/bon_livraison.h"
#include "app/comptabilite.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/captures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace depot = app::depot;
namespace compta = app::comptabilite;
using app::ui::dialogue_comptabilite::DialogueModeComptable;

namespace {

// Exercises the accounting settings window from the outside. A case first seeds parameters, a
// delivery or a session, then builds the dialog, edits its public fields and saves through
// enregistrer. That helper returns the message box that appeared, if one did, and stocke then
// reads the stored parameters, so what is displayed and what is written are checked apart. The
// active session lives outside the fixture, which is why TearDown clears it.
class ModeComptable : public tests::BaseClientPrete {
protected:
    void TearDown() override
    {
        // Without this, the employee session set by ReserveAuxAdministrateurs would outlive its
        // test and could make later saves be refused.
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }
    // Expected numbers are built on the application's own prefix, so p() + "00016" stays right
    // whatever prefix it returns.
    static QString p() { return app::bon_livraison::prefixe_annee_bl(); }
    struct Boite {
        QString titre, texte;
    };
    // Clique « Enregistrer » ; la boîte éventuelle est lue puis fermée
    static std::optional<Boite> enregistrer(DialogueModeComptable &d)
    {
        // Stays empty when no message box opens, which the tests read as a save without objection.
        std::optional<Boite> vue;
        // Must exist before the click: a modal box blocks inside click(), so something has to be
        // ready to read and close it. If several boxes open, the last one read is kept.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            if (auto *b = qobject_cast<QMessageBox *>(w))
                vue = Boite{b->windowTitle(), b->text()};
            w->close();
        });
        d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        return vue;
    }
    // The "absent" fallback separates a parameter that was never written from one stored as an
    // empty string; both cases are asserted below.
    static QString stocke(const QString &cle) { return depot::parametre(cle, "absent"); }
};

TEST_F(ModeComptable, FenetreEtValeursLues)
{
    // Everything is seeded before the dialog is built, since its fields are read right after
    // construction.
    compta::definir_mode(true);
    compta::definir_identifiants_entreprise("001", "IF9");
    compta::definir_achats(false, 14);
    compta::definir_compte("banque", "5161");
    DialogueModeComptable d;
    EXPECT_EQ(d.windowTitle(), "Mode comptable");
    EXPECT_EQ(d.minimumWidth(), 620);
    EXPECT_EQ(d.size(), QSize(660, 640));
    EXPECT_TRUE(d.case_mode->isChecked());
    EXPECT_EQ(d.ice->text(), "001");
    EXPECT_EQ(d.ice->placeholderText(), "15 chiffres");
    EXPECT_EQ(d.identifiant_fiscal->text(), "IF9");
    // No BL exists and no number was chosen, so the proposal is the first of the series.
    EXPECT_EQ(d.prochain_numero->text(), p() + "00001");
    EXPECT_EQ(d.prix_achats->currentIndex(), 1);
    EXPECT_EQ(d.tva_achats->value(), 14.0);
    EXPECT_EQ(d.tva_achats->maximum(), 100.0);
    EXPECT_EQ(d.tva_achats->suffix(), " %");
    ASSERT_EQ(d.comptes.size(), 11);
    EXPECT_EQ(d.comptes.value("banque")->text(), "5161");
    // The placeholder keeps showing the default account, even though 5161 is the stored one.
    EXPECT_EQ(d.comptes.value("banque")->placeholderText(), "5141");

    QGridLayout *grille = nullptr;
    // The box is found by the start of its title; if none matches, grille stays null and the
    // assertion below stops the test before it is dereferenced.
    for (QGroupBox *g : d.findChildren<QGroupBox *>())
        if (g->title().startsWith("Numéros de comptes ("))
            grille = qobject_cast<QGridLayout *>(g->layout());
    ASSERT_NE(grille, nullptr);
    // Rows 0 to 10 follow the order of COMPTES, then come the button in row 11 and the help text
    // in row 12. Adding an account shifts both and changes the count of 11.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(qobject_cast<QLabel *>(grille->itemAtPosition(i, 0)->widget())->text(), compta::COMPTES[i].intitule);
    EXPECT_EQ(qobject_cast<QPushButton *>(grille->itemAtPosition(11, 0)->widget())->text(),
              "Remettre les comptes par défaut");
    EXPECT_TRUE(qobject_cast<QLabel *>(grille->itemAtPosition(12, 0)->widget())->text().startsWith("Le comptable"));
    const auto *boutons = d.findChild<QDialogButtonBox *>();
    EXPECT_EQ(boutons->button(QDialogButtonBox::Save)->text(), "Enregistrer");
    EXPECT_EQ(boutons->button(QDialogButtonBox::Cancel)->text(), "Annuler");
}

TEST_F(ModeComptable, EnregistrerSansChangement)
{
    DialogueModeComptable d;
    EXPECT_FALSE(enregistrer(d));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Le numéro proposé n'est pas gardé comme numéro choisi
    EXPECT_EQ(stocke(compta::CLE_BL_DEPART), "absent");
    // Saving an untouched window still writes its defaults: "0", "TTC" and a rate with a decimal
    // comma. An account left at its default is written as an empty string, not as its number.
    EXPECT_EQ(stocke(compta::CLE_MODE), "0");
    EXPECT_EQ(stocke(compta::CLE_ACHATS_PRIX), "TTC");
    EXPECT_EQ(stocke(compta::CLE_ACHATS_TVA), "20,00");
    EXPECT_EQ(stocke(compta::PREFIXE_COMPTE + "clients"), "");
}

TEST_F(ModeComptable, RefusDuNumeroEtDesComptes)
{
    const qint64 client = depot::creer_client({{"nom", "Alpha"}});
    // With 00015 in use, the smallest acceptable next number is 00016, so typing 00015 below tests
    // the edge.
    depot::creer_operation(client, {{"type_operation", "Livraison"}, {"numero_bl", p() + "00015"},
                                    {"montant_livraison", 1.0}});
    DialogueModeComptable d;
    d.show();
    d.prochain_numero->setText(p() + "00015");
    d.case_mode->setChecked(true);
    std::optional<Boite> vue = enregistrer(d);
    ASSERT_TRUE(vue);
    EXPECT_EQ(vue->titre, "Prochain numéro de BL");
    EXPECT_EQ(vue->texte, "Le prochain numéro ne peut pas être plus petit que " + p()
                              + "00016 : ce numéro ou un plus grand a déjà été utilisé.");
    EXPECT_EQ(d.focusWidget(), d.prochain_numero);
    EXPECT_EQ(stocke(compta::CLE_BL_DEPART), "absent");
    // The mode box was ticked, yet nothing is stored: the BL number is checked before the mode is
    // written.
    EXPECT_EQ(stocke(compta::CLE_MODE), "absent");

    // Un compte mal écrit : seul le numéro déjà changé est gardé
    d.prochain_numero->setText(p() + "00351");
    d.comptes.value("titres")->setText("34-21");
    vue = enregistrer(d);
    ASSERT_TRUE(vue);
    EXPECT_EQ(vue->titre, "Numéro de compte");
    EXPECT_EQ(vue->texte, "« 34-21 » : un numéro de compte ne contient que des chiffres.");
    EXPECT_EQ(d.focusWidget(), d.comptes.value("titres"));
    EXPECT_EQ(stocke(compta::CLE_BL_DEPART), p() + "00351");
    EXPECT_EQ(stocke(compta::PREFIXE_COMPTE + "titres"), "absent");
    // The mode is written after the accounts are checked, so one bad account holds it back too.
    EXPECT_EQ(stocke(compta::CLE_MODE), "absent");

    // The trailing space is trimmed before the check, hence "3421" in storage.
    d.comptes.value("titres")->setText("3421 ");
    // Superscript digits pass the digits-only check and are stored unchanged, so the rule is wider
    // than 0 to 9.
    d.comptes.value("ventes")->setText("\u00b3\u00b2");
    EXPECT_FALSE(enregistrer(d));
    EXPECT_EQ(stocke(compta::PREFIXE_COMPTE + "titres"), "3421");
    EXPECT_EQ(stocke(compta::PREFIXE_COMPTE + "ventes"), "\u00b3\u00b2");
    EXPECT_EQ(stocke(compta::CLE_MODE), "1");
}

TEST_F(ModeComptable, ComptesParDefaut)
{
    compta::definir_compte("banque", "5161");
    {
        DialogueModeComptable d;
        // Resetting only fills the fields; after reject the stored 5161 is still there.
        d._comptes_par_defaut();
        EXPECT_EQ(d.comptes.value("banque")->text(), "5141");
        d.reject();
        EXPECT_EQ(stocke(compta::PREFIXE_COMPTE + "banque"), "5161");
    }
    DialogueModeComptable d;
    d._comptes_par_defaut();
    EXPECT_FALSE(enregistrer(d));
    // Saving the default number stores an empty string, and compte() turns that back into 5141.
    EXPECT_EQ(stocke(compta::PREFIXE_COMPTE + "banque"), "");
    EXPECT_EQ(compta::compte("banque"), "5141");
}

TEST_F(ModeComptable, ReserveAuxAdministrateurs)
{
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "vendeur"}, {"role", "employe"}}));
    DialogueModeComptable d;
    // Ticking the box gives the save something to write, so "absent" at the end shows that the
    // refusal came first.
    d.case_mode->setChecked(true);
    const std::optional<Boite> vue = enregistrer(d);
    ASSERT_TRUE(vue);
    EXPECT_EQ(vue->titre, "Accès refusé");
    EXPECT_EQ(stocke(compta::CLE_MODE), "absent");
}

// La fenêtre se dessine ; avec TAVU_CAPTURES, l'image est gardée pour être regardée
TEST_F(ModeComptable, FenetreDessinee)
{
    DialogueModeComptable d;
    EXPECT_FALSE(tests::capturer(d, "mode_comptable").isNull());
}

} // namespace

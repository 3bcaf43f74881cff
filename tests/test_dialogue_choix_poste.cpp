// Choix du rôle du poste et adresse du poste principal.
#include "dialogue_choix_poste.h"

#include "app/depot_parametres.h"
#include "serveur_reseau_test.h"
#include "support/guichet.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace sr = serveur_reseau;
namespace depot = app::depot;

namespace {

// Exercises the two dialogs that set a station's role and the main station's address, reading back
// what each one leaves in the settings store. Text goes from the address field through valider(),
// which either raises a message box and stores nothing, or stores a normalised address and
// accepts. Where a box is expected, a Guichet is created before the dialog and the box is then
// looked up by its title.
class AdressePoste : public tests::ServeurLocal {};

TEST_F(AdressePoste, EnregistreLAdresseNormaliseeSansToucherAuMode)
{
    // Serves twice: as the text the dialog must open with, and as the value that must survive the
    // refusals below.
    depot::definir_adresse_poste_principal("10.0.0.2:8091");
    tests::Guichet guichet;
    DialogueAdressePoste d;
    EXPECT_EQ(d.windowTitle(), "Modifier l'adresse du poste");
    EXPECT_GE(d.minimumWidth(), 520);
    EXPECT_EQ(d.adresse->text(), "10.0.0.2:8091");
    EXPECT_EQ(d.adresse->placeholderText(), "ex. 192.168.1.50:8091");

    d.adresse->setText("   ");
    d.valider();
    EXPECT_EQ(guichet.vue("Adresse manquante").texte, "Indiquez l'adresse du poste principal.");
    // One fault each: a port above 65535, a scheme that is not accepted, and a letter inside the
    // port. The message quotes the text as typed.
    for (const QString refusee : {"192.168.1.50:99999", "ftp://192.168.1.50", "192.168.1.50:80a"}) {
        d.adresse->setText(refusee);
        d.valider();
        EXPECT_EQ(guichet.vue("Adresse invalide").texte, "Adresse invalide : " + refusee);
    }
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(depot::adresse_poste_principal(), "10.0.0.2:8091");

    d.adresse->setText(" 192.168.1.50 ");
    d.valider();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(depot::adresse_poste_principal(), "http://192.168.1.50:8091");
    EXPECT_EQ(d.adresse->text(), "http://192.168.1.50:8091");
    EXPECT_FALSE(depot::mode_poste_configure());
}

TEST_F(AdressePoste, AnnulerNEnregistreRien)
{
    DialogueAdressePoste d;
    d.adresse->setText("192.168.1.50");
    d.boutons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(depot::adresse_poste_principal(), "");
}

TEST_F(AdressePoste, TesterLaConnexion)
{
    tests::Guichet guichet;
    DialogueAdressePoste d;
    // The right-hand adresse is the fixture's member, the URL of the running local server.
    d.adresse->setText(adresse);
    d.bouton_tester->click();
    EXPECT_EQ(guichet.vue("Connexion réussie").texte, "Le poste principal répond à l'adresse " + adresse + ".");

    const QString ferme = QString("http://127.0.0.1:%1").arg(tests::port_ferme());
    d.adresse->setText(ferme);
    d.bouton_tester->click();
    EXPECT_EQ(guichet.vue("Poste principal injoignable").texte, sr::message_principal_injoignable(ferme));
    // Checked after a success and a failure, so a wait cursor must be restored on both paths.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(depot::adresse_poste_principal(), "");
}

TEST_F(AdressePoste, ChoixDuRole)
{
    {
        DialogueChoixPoste d;
        EXPECT_EQ(d.windowTitle(), "Rôle de ce poste");
        EXPECT_TRUE(d.choix_principal->isChecked());
        EXPECT_FALSE(d.adresse->isEnabled());
        d.boutons->button(QDialogButtonBox::Cancel)->click();
        EXPECT_FALSE(depot::mode_poste_configure());
    }
    {
        DialogueChoixPoste d;
        d.boutons->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(depot::mode_poste(), "principal");
    }
    // Removes the role saved by the previous block; otherwise "principal" would still be stored
    // and the unconfigured check below would fail.
    app::base_donnees::connexion().executer_script("DELETE FROM parametres WHERE cle = 'mode_poste';");
    {
        tests::Guichet guichet;
        DialogueChoixPoste d;
        d.choix_secondaire->setChecked(true);
        EXPECT_TRUE(d.adresse->isEnabled());
        EXPECT_TRUE(d.bouton_tester->isEnabled());
        d.valider();
        EXPECT_EQ(guichet.vue("Adresse manquante").texte, "Indiquez l'adresse du poste principal.");
        // A valid scheme and port with an empty host is still refused.
        d.adresse->setText("https://:8091");
        d.valider();
        EXPECT_EQ(guichet.vue("Adresse invalide").texte, "Adresse invalide : https://:8091");
        EXPECT_FALSE(depot::mode_poste_configure());

        // Le principal peut être éteint à l'installation.
        d.adresse->setText(QString("127.0.0.1:%1/chemin").arg(tests::port_ferme()));
        d.valider();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(depot::mode_poste(), "secondaire");
        EXPECT_TRUE(depot::adresse_poste_principal().startsWith("http://127.0.0.1:"));
        EXPECT_FALSE(depot::adresse_poste_principal().contains("chemin"));
    }
}

}  // namespace

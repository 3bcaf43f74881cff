/*
 * Tests the client form by itself, without the page around it. A record goes in through the
 * constructor, fills the fields, and comes back out through valeurs; without a record the form is
 * in creation mode. Saving checks the name, then either accepts the form or shows a box and leaves
 * it open. The form writes nothing to the database, which the name test confirms by counting the
 * clients before and after.
 */
#include "app/ui/onglet_clients.h"

#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_test.h"
#include "app/ui/widgets.h"
#include "support/boites_modales.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace depot = app::depot;
namespace oc = app::ui::onglet_clients;
using commun::Enregistrement;
using oc::DialogueClient;

namespace {

class FicheClient : public tests::BaseClientPrete {
protected:
    using Boite = tests::BoiteLue;

    // Lance l'enregistrement en refermant chaque boîte modale après l'avoir lue
    static Boite enregistrer(DialogueClient &d)
    {
        // The returned box has a nombre of 0 when the save went through without a message, which
        // is how the tests tell acceptance from refusal.
        return tests::lire_et_fermer([&] { d.enregistrer(); });
    }

    // Returns the entries in display order, so comparisons check the order and the leading empty
    // entry as well as the contents.
    static QStringList elements(const QComboBox *combo)
    {
        QStringList l;
        for (int i = 0; i < combo->count(); ++i)
            l << combo->itemText(i);
        return l;
    }
};

// Fixes the labels, hints, limits and default values of an empty form, then what it returns after
// a little typing.
TEST_F(FicheClient, FormulaireNeuf)
{
    // The cities are added out of order to show that the form lists them alphabetically. The sales
    // names below go in as Karim, Ali and must keep that order.
    depot::ajouter_valeur_liste("ville", "Rabat");
    depot::ajouter_valeur_liste("ville", "Agadir");
    depot::definir_commerciaux({"Karim", "Ali"});
    DialogueClient d;
    EXPECT_EQ(d.windowTitle(), "Nouveau client");
    EXPECT_GE(d.minimumWidth(), 460);  // plus quand l'aide de l'ICE le demande
    // The missing client is what marks a creation.
    EXPECT_FALSE(d.client);

    auto *formulaire = d.findChild<QFormLayout *>();
    ASSERT_NE(formulaire, nullptr);
    QStringList libelles;
    // Relies on a label in front of each row: itemAt returns null for a row without one, and the
    // chained call would then crash.
    for (int r = 0; r < formulaire->rowCount(); ++r)
        libelles << qobject_cast<QLabel *>(formulaire->itemAt(r, QFormLayout::LabelRole)->widget())->text();
    EXPECT_EQ(libelles, QStringList({"Nom", "Code client", "Ville", "Téléphone", "Adresse", "ICE",
                                     "IF (identifiant fiscal)", "Commercial", "Notes"}));
    EXPECT_EQ(d.nom->placeholderText(), "Nom ou raison sociale");
    EXPECT_EQ(d.code_client->placeholderText(), "Optionnel — affiché sur les factures");
    EXPECT_EQ(d.ice->placeholderText(), "Identifiant commun de l'entreprise (15 chiffres) — optionnel");
    EXPECT_EQ(d.identifiant_fiscal->placeholderText(), "Optionnel");
    EXPECT_TRUE(d.ville->isEditable());
    // The leading empty entry lets the user leave the city blank.
    EXPECT_EQ(elements(d.ville), QStringList({"", "Agadir", "Rabat"}));
    EXPECT_FALSE(d.commercial->isEditable());
    EXPECT_EQ(elements(d.commercial), QStringList({"", "Karim", "Ali"}));
    EXPECT_EQ(d.commercial->toolTip(), "Les commerciaux se gèrent dans Outils > Paramètres.");
    EXPECT_EQ(d.notes->height(), 80);

    auto *groupe = d.findChild<QGroupBox *>();
    ASSERT_NE(groupe, nullptr);
    EXPECT_EQ(groupe->title(), "Solde de départ (optionnel)");
    for (auto *champ : {d.solde_initial, d.instance_initiale}) {
        EXPECT_EQ(champ->suffix(), " DH");
        EXPECT_EQ(champ->minimum(), -99999999.0);
        EXPECT_EQ(champ->maximum(), 99999999.0);
        EXPECT_EQ(champ->decimals(), 2);
    }
    auto *boutons = d.findChild<QDialogButtonBox *>();
    EXPECT_EQ(boutons->button(QDialogButtonBox::Save)->text(), "Enregistrer");
    EXPECT_EQ(boutons->button(QDialogButtonBox::Save)->property("role").toString(), "primaire");
    EXPECT_EQ(boutons->button(QDialogButtonBox::Cancel)->text(), "Annuler");

    // Soldes non touchés : 0 et 0 ; le reste tel que tapé
    d.nom->setText(" x ");
    // The city is not among the listed ones: the field is editable and returns what was typed.
    d.ville->setCurrentText("Tanger");
    d.notes->setPlainText("a\nb");
    // The spaces of " x " are still there: valeurs returns the text as typed. Untouched balances
    // come out as the number 0.0, not as missing keys.
    const Enregistrement attendu{{"nom", " x "},   {"code_client", ""}, {"ville", "Tanger"},
                                 {"telephone", ""}, {"adresse", ""},     {"ice", ""},
                                 {"identifiant_fiscal", ""}, {"commercial", ""}, {"notes", "a\nb"},
                                 {"solde_initial", 0.0},     {"instance_initiale", 0.0}};
    EXPECT_EQ(d.valeurs(), attendu);
}

// Checks that a form filled from a stored record copes with nulls, missing keys and values its
// lists do not know, and returns them in a regular shape.
TEST_F(FicheClient, RempliDepuisUneLigne)
{
    depot::definir_commerciaux({"Ali"});
    // The record is irregular on purpose: a null code, no ICE or IF key, a padded sales name that
    // is no longer listed, and a balance written as text with a decimal comma.
    const Enregistrement ligne{{"id", qint64(7)},          {"nom", "Dupont"},        {"code_client", QVariant()},
                               {"ville", "Ville absente"}, {"telephone", "0600"},    {"adresse", "1 rue"},
                               {"commercial", " Parti "},  {"notes", "n1\nn2"},      {"solde_initial", "12,5"},
                               {"instance_initiale", 3.0}};
    DialogueClient d(nullptr, ligne);
    EXPECT_EQ(d.windowTitle(), "Modifier le client");
    EXPECT_EQ(d.ice->text(), "");
    EXPECT_EQ(d.identifiant_fiscal->text(), "");
    EXPECT_EQ(d.commercial->currentText(), "Parti");
    // A name missing from the list is trimmed and added at the end, so saving the form does not
    // erase it from the client.
    EXPECT_EQ(elements(d.commercial), QStringList({"", "Ali", "Parti"}));
    const Enregistrement v = d.valeurs();
    // The same eleven keys come back whatever the record contained: the two absent ones are added
    // and the id is left out.
    EXPECT_EQ(v.cles(), QStringList({"nom", "code_client", "ville", "telephone", "adresse", "ice",
                                     "identifiant_fiscal", "commercial", "notes", "solde_initial",
                                     "instance_initiale"}));
    EXPECT_EQ(v.valeur("nom"), "Dupont");
    EXPECT_EQ(v.valeur("code_client"), "");
    EXPECT_EQ(v.valeur("ville"), "Ville absente");
    EXPECT_EQ(v.valeur("commercial"), "Parti");
    EXPECT_EQ(v.valeur("notes"), "n1\nn2");
    // The text "12,5" is read with its comma as the decimal separator and comes out as 12.5.
    EXPECT_DOUBLE_EQ(v.valeur("solde_initial").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(v.valeur("instance_initiale").toDouble(), 3.0);

    // Avec ICE et IF, et sans commercial : l'entrée vide
    Enregistrement complet = ligne;
    complet.definir("ice", "001122");
    complet.definir("identifiant_fiscal", QVariant());
    // A null sales name must land on the empty entry at index 0, not on the first real name.
    complet.definir("commercial", QVariant());
    DialogueClient e(nullptr, complet);
    EXPECT_EQ(e.ice->text(), "001122");
    EXPECT_EQ(e.identifiant_fiscal->text(), "");
    EXPECT_EQ(e.commercial->currentIndex(), 0);
}

// Runs the save check over a table of typed names, against clients chosen to differ by spacing,
// accents, case or title.
TEST_F(FicheClient, VerificationDuNom)
{
    const qint64 exemple = depot::creer_client({{"nom", "EXEMPLE"}});
    depot::creer_client({{"nom", "Jean Dupont"}});
    depot::creer_client({{"nom", "Hélène"}});
    depot::creer_client({{"nom", "ÉLODIE"}});
    depot::creer_client({{"nom", "Mme Martin"}});
    depot::archiver_client(depot::creer_client({{"nom", "Vieux"}}));
    const qint64 clients_avant = compter("SELECT COUNT(*) FROM clients");

    const QString deja = "Nom déjà utilisé";
    const QString archive = "\n\nCe client est archivé : cochez « Afficher les archivés » dans la liste, "
                            "puis réactivez-le.";
    // The comparison ignores case, repeated or non-breaking spaces, the way an accent is encoded,
    // and titles such as "M." or "Mme". Accents themselves count: "Helene" is accepted next to
    // "Hélène". Archived clients still reserve their name, with an extra hint in the message.
    const struct {
        QString tape;
        // When true, the form edits the EXEMPLE client. Its own name, in either case, is then no
        // duplicate, while "Hélène" still belongs to someone else.
        bool modifier_exemple;
        QString titre;  // vide : accepté
        QString texte;
    } cas[] = {
        {"   ", false, "Nom manquant", "Saisissez le nom du client pour enregistrer la fiche."},
        {" Exemple ", false, deja, "Un client nommé « Exemple » existe déjà.\nChoisissez un nom différent."},
        {"Jean\u00A0Dupont", false, deja, {}},
        {"Jean   Dupont", false, deja, {}},
        {"He\u0301le\u0300ne", false, deja, {}},
        {"élodie", false, deja, {}},
        {"Helene", false, {}, {}},
        {"M. Exemple", false, deja, {}},
        {"Martin", false, deja, {}},
        {"vieux", false, deja, "Un client nommé « vieux » existe déjà.\nChoisissez un nom différent." + archive},
        {"EXEMPLE", true, {}, {}},
        {"Exemple", true, {}, {}},
        {"Hélène", true, deja, {}},
    };
    for (const auto &c : cas) {
        const auto ligne = c.modifier_exemple ? depot::obtenir_client(exemple) : std::nullopt;
        DialogueClient d(nullptr, ligne);
        // The form has to be shown, since visibility and focus are checked after a refusal.
        d.show();
        d.nom->setText(c.tape);
        // Moves the focus away from the name, so finding it there afterwards proves that the
        // refusal brought it back.
        d.code_client->setFocus();
        const Boite boite = enregistrer(d);
        const std::string nom = c.tape.toStdString();
        if (c.titre.isEmpty()) {
            EXPECT_EQ(boite.nombre, 0) << nom;
            EXPECT_EQ(d.result(), QDialog::Accepted) << nom;
            continue;
        }
        EXPECT_EQ(boite.titre, c.titre) << nom;
        // An empty texte leaves the wording unchecked; the title has already been compared.
        if (!c.texte.isEmpty()) {
            EXPECT_EQ(boite.texte, c.texte) << nom;
        }
        EXPECT_NE(d.result(), QDialog::Accepted) << nom;
        EXPECT_TRUE(d.isVisible()) << nom;
        EXPECT_EQ(d.focusWidget(), d.nom) << nom;
        // The refused name stays as typed, spaces included, for the user to correct.
        EXPECT_EQ(d.nom->text(), c.tape) << nom;
    }
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), clients_avant);
}

// Capture du formulaire rempli ; avec TAVU_CAPTURE, l'image est gardée pour être regardée
TEST_F(FicheClient, FormulaireDessine)
{
    depot::definir_commerciaux({"Ali"});
    DialogueClient d(nullptr, Enregistrement{{"id", qint64(1)}, {"nom", "Dupont"}, {"ville", "Rabat"},
                                             {"commercial", "Ali"}, {"solde_initial", 1500.0}});
    d.show();
    // Lets pending layout and paint events run before the image is taken.
    QCoreApplication::processEvents();
    const QImage image = d.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Without the variable, the test stops at checking that the form can be drawn.
    if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
        EXPECT_TRUE(image.save(chemin));
    }
}

} // namespace

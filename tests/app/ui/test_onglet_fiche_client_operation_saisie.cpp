// Formulaire d'une opération : montant calculé, client choisi ou tapé, prix et
// activité proposés, chèques et effets en attente, remplissage par le numéro.
#include "app/ui/onglet_fiche_client.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/tarifs.h"
#include "app/ui/widgets.h"
#include "formulaire_operation_test.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace config = app::config;
using commun::Enregistrement;
using tests::DialogueOperation;
using tests::FormulaireOperation;

namespace {

// --- Montant calculé ---

TEST_F(FormulaireOperation, MontantCalculeDeLaQuantiteDuPrixEtDeLaRemise)
{
    // An empty `montre` means the amount field must display nothing, which the table expects for a
    // zero quantity, a zero price and a discount larger than the total.
    struct Cas {
        double quantite, prix;
        const char *remise_kind;
        double remise;
        const char *montre;
    };
    // "Montant" takes a sum off the total: 10 x 50 - 120 = 380, while 500 - 600 falls below zero
    // and shows nothing. "Prix/m" puts its own value in place of the unit price: 10 x 45 = 450,
    // but the unit price must still be filled, since 10 x 0 with 45 stays blank. 12.5 x 33.33 =
    // 416.625 checks the rounding to 416,63.
    const Cas cas[] = {
        {10, 50, "", 0, "500,00"},        {10, 50, "Montant", 600, ""},    {10, 50, "Montant", 120, "380,00"},
        {10, 50, "Prix/m", 45, "450,00"}, {10, 0, "Prix/m", 45, ""},       {0, 50, "", 0, ""},
        {12.5, 33.33, "", 0, "416,63"},
    };
    auto d = ouvrir(std::nullopt, 1);
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir marchandise");
    for (const Cas &c : cas) {
        // One dialog serves every row, so each pass sets all four inputs; one left out would carry
        // over the previous row's value. The amount is read only after the last of them, because
        // the intermediate combinations mean nothing.
        montant(*d, config::CHAMP_METRAGE)->setValue(c.quantite);
        montant(*d, config::CHAMP_PRIX_UNITAIRE)->setValue(c.prix);
        auto *kind = combo(*d, config::CHAMP_TYPE_REMISE);
        // The discount kind is looked up by item data rather than by visible label, so the table
        // must hold the stored values, the empty one included.
        kind->setCurrentIndex(kind->findData(QString::fromUtf8(c.remise_kind)));
        montant(*d, config::CHAMP_REMISE)->setValue(c.remise);
        EXPECT_EQ(montant(*d, config::CHAMP_MONTANT_LIVRAISON)->text().trimmed(), QString::fromUtf8(c.montre))
            << c.quantite << " x " << c.prix << " " << c.remise_kind << " " << c.remise;
    }

    // Le montant tapé d'un avoir financier ne se recalcule jamais
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir financier");
    montant(*d, config::CHAMP_MONTANT_LIVRAISON)->setValue(75);
    // Both the calculation and the rule refresh are called directly, so that 75 is shown to
    // survive each path that could overwrite it.
    d->recalculer_montant();
    d->mettre_a_jour_regles();
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_MONTANT_LIVRAISON)->value(), 75.0);

    // Pour un paiement, le montant de livraison se vide
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Paiement");
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_MONTANT_LIVRAISON)->value(), 0.0);
}

// --- Client choisi ou tapé ---

TEST_F(FormulaireOperation, ClientDuChoixOuDuNomTape)
{
    const qint64 dupont = app::depot::creer_client({{"nom", "Dupont"}});
    const qint64 durand = app::depot::creer_client({{"nom", "Durand"}});
    // Martin is still active when the dialog opens and is archived just afterwards, so the name
    // has to be refused even though the form was built while the client was valid.
    const qint64 martin = app::depot::creer_client({{"nom", "Martin"}});
    auto d = ouvrir();
    QComboBox *client = d->champ_client;
    app::depot::archiver_client(martin);

    client->setCurrentIndex(client->findText("Dupont"));
    EXPECT_EQ(d->client_choisi(), dupont);
    // A lower-case name still finds the client.
    client->setEditText("dupont");
    EXPECT_EQ(d->_resoudre_client_choisi(), dupont);
    // Dupont is selected again before Durand is typed. Setting the edit text does not move the
    // combo's current index, so index and text now disagree, and the text must win, with its
    // surrounding spaces ignored.
    client->setCurrentIndex(client->findText("Dupont"));
    client->setEditText("  Durand ");
    EXPECT_EQ(d->_resoudre_client_choisi(), durand);
    // The client used for prices has to follow the same typed text, otherwise the form would
    // propose one client's price on another's operation.
    EXPECT_EQ(d->_client_actuel_pour_tarif(), durand);

    // An archived client, an unknown name and a blank text all resolve to no client and must end
    // in the same refusal.
    for (const char *texte : {"Martin", "Inconnu", "  "}) {
        client->setEditText(QString::fromUtf8(texte));
        EXPECT_FALSE(d->_resoudre_client_choisi().has_value()) << texte;
        // Le dernier client trouvé reste jusqu'à l'enregistrement, qui refuse
        d->_maj_client_choisi();
        EXPECT_TRUE(d->client_choisi().has_value()) << texte;
        const QList<tests::BoiteVue> vues = enregistrer(*d);
        // This has to be an ASSERT, since the next lines index the first message box.
        ASSERT_EQ(vues.size(), 1) << texte;
        EXPECT_EQ(vues[0].titre, "Client manquant");
        EXPECT_EQ(vues[0].texte, "Choisissez un client dans la liste (tapez son nom pour le retrouver).");
        EXPECT_TRUE(focus_sur(*d, client));
        EXPECT_NE(d->result(), QDialog::Accepted);
    }
}

// --- Prix et activité proposés ---

TEST_F(FormulaireOperation, PrixProposeRemplaceSeulementCeQuIlAProposeLuiMeme)
{
    const qint64 dupont = app::depot::creer_client({{"nom", "Dupont"}});
    const qint64 durand = app::depot::creer_client({{"nom", "Durand"}});
    // Every price differs (base 10, Dupont 8, Durand 9, Lin 20), so the value shown tells which
    // rule supplied it.
    app::tarifs::definir_prix_base("Toile", 10);
    app::tarifs::definir_prix_special(dupont, "Toile", 8);
    app::tarifs::definir_prix_special(durand, "Toile", 9);
    app::tarifs::definir_prix_base("Lin", 20);
    auto d = ouvrir();
    QComboBox *client = d->champ_client;
    client->setCurrentIndex(client->findText("Dupont"));
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir marchandise");
    QComboBox *article = combo(*d, config::CHAMP_ARTICLE);
    auto *prix = montant(*d, config::CHAMP_PRIX_UNITAIRE);

    article->setEditText("Toile");
    EXPECT_DOUBLE_EQ(prix->value(), 8.0);  // prix spécial
    // An article without a price withdraws the earlier proposal: the 8 goes back to 0 and
    // `_prix_auto` is emptied, so no old proposal remains to compare with.
    article->setEditText("Sans tarif");
    EXPECT_DOUBLE_EQ(prix->value(), 0.0);
    EXPECT_FALSE(d->_prix_auto.has_value());
    article->setEditText("Lin");
    EXPECT_DOUBLE_EQ(prix->value(), 20.0);  // prix de base seul
    // Un autre client : le prix proposé suit
    article->setEditText("Toile");
    client->setCurrentIndex(client->findText("Durand"));
    EXPECT_DOUBLE_EQ(prix->value(), 9.0);
    // Une proposition retouchée de moins d'un demi-centime reste une proposition
    d->_prix_auto = 9.004;
    // The field shows 9.00 against a remembered 9.004. The gap of 0.004 is under 0.005, so the
    // price still counts as proposed and Lin may replace it with 20.
    article->setEditText("Lin");
    EXPECT_DOUBLE_EQ(prix->value(), 20.0);
    // Un prix tapé reste, quels que soient l'article et le client
    prix->setValue(12);
    // 12 no longer matches the proposed 20, so it counts as typed. The three changes that follow
    // would otherwise have given 9, then 8, then 0.
    article->setEditText("Toile");
    client->setCurrentIndex(client->findText("Dupont"));
    article->setEditText("Sans tarif");
    EXPECT_DOUBLE_EQ(prix->value(), 12.0);

    // Une opération existante garde son prix
    auto existante = ouvrir(Enregistrement{{"id", 5}, {"type_operation", "Avoir marchandise"}, {"article", "Lin"},
                                           {"prix_unitaire", 15.0}, {"activite", "Tissage"}},
                            dupont);
    EXPECT_DOUBLE_EQ(montant(*existante, config::CHAMP_PRIX_UNITAIRE)->value(), 15.0);
    // Neither Lin's base price of 20 on opening nor Dupont's special price of 8 for Toile may
    // replace the recorded 15.
    combo(*existante, config::CHAMP_ARTICLE)->setEditText("Toile");
    EXPECT_DOUBLE_EQ(montant(*existante, config::CHAMP_PRIX_UNITAIRE)->value(), 15.0);
}

TEST_F(FormulaireOperation, ActiviteDeLArticleCocheeSeulementQuandAucuneNeLEst)
{
    // The link is stored as "Toile" and later looked up as "TOILE", so matching must ignore case.
    app::depot::definir_correspondance_article("Toile", "Broderie");
    auto d = ouvrir(std::nullopt, 1);
    auto *activite = qobject_cast<app::ui::widgets::ChoixActivite *>(d->champs[config::CHAMP_ACTIVITE]);
    // Grisée pour un paiement : rien n'est coché
    d->_suggerer_activite("toile");
    EXPECT_EQ(activite->text(), "");
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Avoir marchandise");
    combo(*d, config::CHAMP_ARTICLE)->setEditText("TOILE");
    EXPECT_EQ(activite->text(), "Broderie");
    activite->setText("Tissage");
    // Going from "TOILE" to "Toile" is a real text change that matches the same link, yet the
    // activity set by hand must not return to "Broderie".
    combo(*d, config::CHAMP_ARTICLE)->setEditText("Toile");
    EXPECT_EQ(activite->text(), "Tissage");
}

// --- Chèques et effets en attente ---

class TitresEnAttente : public FormulaireOperation {
protected:
    void SetUp() override
    {
        // The override hides the base version and the framework calls only the override, so the
        // base setup must be run explicitly, ahead of the first record created here.
        FormulaireOperation::SetUp();
        client = app::depot::creer_client({{"nom", "Dupont"}});
        // The amount is a QVariant so that a title can be stored with no amount at all, as the
        // last one is.
        const auto remis = [&](const char *mode, const char *numero, const QVariant &montant, const char *echeance) {
            app::depot::creer_operation(client, {{"date_operation", "2026-01-10"},
                                                 {"type_operation", "Paiement"},
                                                 {"mode_paiement", QString::fromUtf8(mode)},
                                                 {"numero_cheque", QString::fromUtf8(numero)},
                                                 {"montant_paye", montant},
                                                 {"date_echeance", QString::fromUtf8(echeance)},
                                                 {"statut_paiement", "En attente"}});
        };
        // The titles are created in a different order from the one expected in the list: no due
        // date first (77), then by rising due date (123 in March, 9 in May).
        remis("Chèque à échéance", "123", 1500.0, "2026-03-15");
        remis("Chèque à vue", "77", 200.0, "");
        remis("Effet", "9", QVariant(), "2026-05-02");
    }
    qint64 client = 0;
};

TEST_F(TitresEnAttente, ListeChoixEtChoixGardeAuFilDesRemplissages)
{
    auto d = ouvrir(std::nullopt, client);
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Encaissement");
    QComboBox *titres = d->titre_a_encaisser;
    // Four entries are the prompt plus the three pending titles.
    ASSERT_EQ(titres->count(), 4);
    EXPECT_EQ(titres->itemText(0), "— Choisir le chèque / effet —");
    // The prompt carries no data, which sets it apart from a real title.
    EXPECT_FALSE(titres->itemData(0).isValid());
    EXPECT_EQ(titres->itemText(1), "Chèque à vue n° 77 — 200,00 DH");
    EXPECT_EQ(titres->itemText(2), "Chèque à échéance n° 123 — 1 500,00 DH — échéance 15/03/2026");
    EXPECT_EQ(titres->itemText(3), "Effet n° 9 — 0,00 DH — échéance 02/05/2026");

    // Le premier élément ne change rien
    titres->setCurrentIndex(0);
    // `activated` is emitted by hand because Qt sends it only for a user's choice, not for
    // `setCurrentIndex`.
    emit titres->activated(0);
    EXPECT_EQ(d->_valeur(config::CHAMP_MODE_PAIEMENT).toString(), "");

    titres->setCurrentIndex(2);
    emit titres->activated(2);
    EXPECT_EQ(d->_valeur(config::CHAMP_MODE_PAIEMENT).toString(), "Chèque à échéance");
    EXPECT_EQ(d->_valeur(config::CHAMP_NUMERO_CHEQUE).toString(), "123");
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_MONTANT_PAYE)->value(), 1500.0);
    EXPECT_EQ(d->_valeur(config::CHAMP_DATE_ECHEANCE).toString(), "15/03/2026");
    // Le choix survit aux remplissages tant que le titre attend
    choisir(*d, config::CHAMP_MODE_PAIEMENT, "Effet");
    // Leaving "Encaissement" and coming back makes the form go through its rules again; the
    // selected title must still be at index 2 afterwards.
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Paiement");
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Encaissement");
    EXPECT_EQ(titres->currentIndex(), 2);

    // Un montant vide donne 0 ; un chèque à vue laisse l'échéance vide
    titres->setCurrentIndex(3);
    emit titres->activated(3);
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_MONTANT_PAYE)->value(), 0.0);
    date(*d, config::CHAMP_DATE_ECHEANCE)->clear();
    // The due date left by effect 9 was cleared just before, so the empty date checked below shows
    // that choosing cheque 77 adds none.
    titres->setCurrentIndex(1);
    emit titres->activated(1);
    EXPECT_EQ(d->_valeur(config::CHAMP_MODE_PAIEMENT).toString(), "Chèque à vue");
    EXPECT_EQ(d->_valeur(config::CHAMP_DATE_ECHEANCE).toString(), "");
    EXPECT_EQ(titres->currentIndex(), 1);
}

TEST_F(TitresEnAttente, RienEnAttenteOuPasDeClient)
{
    const qint64 autre = app::depot::creer_client({{"nom", "Durand"}});
    // A client with nothing pending and no client at all give the same single entry.
    for (const std::optional<qint64> &c : {std::optional<qint64>(autre), std::optional<qint64>()}) {
        auto d = ouvrir(std::nullopt, c);
        choisir(*d, config::CHAMP_TYPE_OPERATION, "Encaissement");
        ASSERT_EQ(d->titre_a_encaisser->count(), 1);
        EXPECT_EQ(d->titre_a_encaisser->itemText(0), "Aucun chèque / effet en attente pour ce client");
    }
    // Le client tapé ensuite remplit la liste
    auto d = ouvrir();
    choisir(*d, config::CHAMP_TYPE_OPERATION, "Encaissement");
    // The type is chosen before any client is known, so the list has to be refilled once the typed
    // name is resolved.
    d->champ_client->setEditText("dupont");
    d->_maj_client_choisi();
    EXPECT_EQ(d->titre_a_encaisser->count(), 4);
}

// --- Remplissage par le numéro ---

class RemplissageParNumero : public FormulaireOperation {
protected:
    void SetUp() override
    {
        FormulaireOperation::SetUp();
        client = app::depot::creer_client({{"nom", "Dupont"}});
        const auto effet = [&](const char *date, double montant, const char *echeance) {
            app::depot::creer_operation(client, {{"date_operation", QString::fromUtf8(date)},
                                                 {"type_operation", "Paiement"},
                                                 {"mode_paiement", "Effet"},
                                                 {"numero_cheque", "555"},
                                                 {"montant_paye", montant},
                                                 {"date_echeance", QString::fromUtf8(echeance)},
                                                 {"statut_paiement", "En attente"}});
        };
        // The three effects share number 555 and differ in amount, so the amount filled in
        // identifies the row used. The second is created later but dated earlier, so the date
        // decides before the id does.
        effet("2026-01-12", 900, "2026-05-31");
        effet("2026-01-05", 100, "2026-02-28");
        effet("2026-01-12", 950, "2026-06-30");  // même jour, id plus grand : la plus récente
    }
    void taper_numero(DialogueOperation &d, const QString &numero)
    {
        // `setText` does not emit `editingFinished`, so the filling is called explicitly.
        ligne(d, config::CHAMP_NUMERO_CHEQUE)->setText(numero);
        d.autoremplir_instrument();
    }
    qint64 client = 0;
};

TEST_F(RemplissageParNumero, LeModeEtLesChampsVidesDepuisLaDerniereLigne)
{
    auto d = ouvrir(std::nullopt, client);
    // Spaces around the number are ignored in the search.
    taper_numero(*d, " 555 ");
    EXPECT_EQ(d->_valeur(config::CHAMP_MODE_PAIEMENT).toString(), "Effet");
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_MONTANT_PAYE)->value(), 950.0);
    EXPECT_EQ(d->_valeur(config::CHAMP_DATE_ECHEANCE).toString(), "30/06/2026");

    // Ce qui est tapé reste
    auto tape = ouvrir(std::nullopt, client);
    // Amount and date are entered before the number, because the filling only completes fields
    // that are empty when it runs.
    montant(*tape, config::CHAMP_MONTANT_PAYE)->setValue(40);
    date(*tape, config::CHAMP_DATE_ECHEANCE)->definir_iso("2026-09-01");
    taper_numero(*tape, "555");
    EXPECT_DOUBLE_EQ(montant(*tape, config::CHAMP_MONTANT_PAYE)->value(), 40.0);
    EXPECT_EQ(tape->_valeur(config::CHAMP_DATE_ECHEANCE).toString(), "01/09/2026");

    // Un autre mode montré, ou un zéro de plus : rien
    struct Cas {
        const char *mode;
        const char *numero;
    };
    // In the first case the number exists but the mode already shown is not that of the effect; in
    // the second, "0555" is compared as text and matches nothing, although its numeric value is
    // equal.
    for (const Cas &c : {Cas{"Chèque à échéance", "555"}, Cas{"", "0555"}}) {
        auto rien = ouvrir(std::nullopt, client);
        choisir(*rien, config::CHAMP_MODE_PAIEMENT, QString::fromUtf8(c.mode));
        taper_numero(*rien, c.numero);
        EXPECT_EQ(rien->_valeur(config::CHAMP_MODE_PAIEMENT).toString(), QString::fromUtf8(c.mode)) << c.numero;
        EXPECT_DOUBLE_EQ(montant(*rien, config::CHAMP_MONTANT_PAYE)->value(), 0.0) << c.numero;
        EXPECT_EQ(rien->_valeur(config::CHAMP_DATE_ECHEANCE).toString(), "") << c.numero;
    }
}

TEST_F(RemplissageParNumero, EntreePrendLeClientTapeRemplitPuisPasseAuChampSuivant)
{
    auto d = ouvrir();
    d->show();
    // Qt gives keyboard focus only within the active window, so the focus checks below depend on
    // this.
    QApplication::setActiveWindow(d.get());
    // The spy is set before the first key press, since Enter in a dialog can trigger its default
    // button and save the form.
    QSignalSpy enregistre(d->boutons, &QDialogButtonBox::accepted);
    d->champ_client->setEditText("dupont");
    QLineEdit *numero = ligne(*d, config::CHAMP_NUMERO_CHEQUE);
    numero->setFocus();
    numero->setText("555");
    // The client is still only typed text here. Enter must resolve it first, as the search for 555
    // needs the client, then fill the fields and move the focus.
    QTest::keyClick(numero, Qt::Key_Return);
    EXPECT_EQ(d->client_choisi(), client);
    EXPECT_EQ(d->_valeur(config::CHAMP_MODE_PAIEMENT).toString(), "Effet");
    EXPECT_DOUBLE_EQ(montant(*d, config::CHAMP_MONTANT_PAYE)->value(), 950.0);
    EXPECT_TRUE(focus_sur(*d, d->champs[config::CHAMP_DATE_ECHEANCE]));

    // Chèque à vue : échéance et date d'impayé masquées sont sautées
    choisir(*d, config::CHAMP_MODE_PAIEMENT, "Chèque à vue");
    numero->setFocus();
    // `Key_Enter` is the keypad key and `Key_Return` the main one; both must move to the next
    // visible field.
    QTest::keyClick(numero, Qt::Key_Enter);
    EXPECT_TRUE(focus_sur(*d, d->champs[config::CHAMP_DATE_ENCAISSEMENT]));
    // The count covers both key presses: neither may have started a save.
    EXPECT_EQ(enregistre.count(), 0);
    EXPECT_TRUE(d->isVisible());
}

} // namespace

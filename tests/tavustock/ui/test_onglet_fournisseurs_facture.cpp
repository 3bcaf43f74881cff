// Facture de plusieurs articles : lignes de départ, dernier prix proposé,
// totaux, refus qui n'écrivent rien, achats et règlement enregistrés.
#include "tavustock/ui/onglet_fournisseurs.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"
#include "support/boites_modales.h"
#include "support/modaux.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace of = tavustock::ui::onglet_fournisseurs;
using of::DialogueAchatMultiple;
using of::OngletFournisseurs;
using namespace tests::stock;

namespace {

// Exercises the invoice dialog on its own, then through the page that opens it. A dialog has a
// header (supplier, reference, default depot, payment) and a list of lines whose widgets sit in
// the table; enregistrer turns the filled lines into purchases and the payment into a supplier
// payment. Tests set the widgets directly, call enregistrer, then read the result back through
// depot or SQL. The creation order in SetUp matters, because some tests choose a depot by its
// index or expect Atlas as the first supplier.
class Facture : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        erreurs_signalees().clear();
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
        annee_de_travail("toutes");
        atlas = depot::creer_fournisseur("Atlas");
        beta = depot::creer_fournisseur("Beta");
        gamma = depot::creer_fournisseur("Gamma");
        tissu = depot::creer_article({{"nom", "Tissu"}});
        ruban = depot::creer_article({{"nom", QString::fromUtf8("Ruban élastique")}});
        central = depot::creer_depot("Central");
        magasin = depot::creer_depot("Magasin");
    }
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        // Checked before the base teardown, so a critical message raised anywhere in the test is
        // reported with its text.
        EXPECT_TRUE(erreurs_signalees().isEmpty()) << erreurs_signalees().join('\n').toStdString();
        EcranStock::TearDown();
    }
    // Counts in the database and not in a widget, so a refusal can be shown to have written
    // nothing.
    static qint64 achats() { return conn().valeur("SELECT COUNT(*) FROM achats").toLongLong(); }
    qint64 atlas = 0, beta = 0, gamma = 0, tissu = 0, ruban = 0, central = 0, magasin = 0;
};

TEST_F(Facture, OuvertureEtLignesDeDepart)
{
    // Gamma is the last of the three suppliers, so finding it selected proves the constructor
    // argument was used and not the first entry of the list.
    DialogueAchatMultiple d(nullptr, gamma);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Nouvel achat — plusieurs articles"));
    EXPECT_EQ(d.fournisseur->currentText(), "Gamma");
    EXPECT_EQ(d.lignes.size(), 3);
    EXPECT_EQ(d.tableau->rowCount(), 3);
    EXPECT_EQ(d.total->text(), "Total : 0,00 DH");
    EXPECT_EQ(d.reglement->text(), QString::fromUtf8("rien pour l'instant"));
    EXPECT_EQ(d.mode->currentText(), QString::fromUtf8("Espèces"));
    EXPECT_EQ(d.lignes[0]->depot->currentText(), "Central");
    // The first entry is blank, so an untouched line names no article.
    EXPECT_EQ(d.lignes[0]->article->itemText(0), "");

    depot::archiver_fournisseur(beta);
    // An archived supplier is not offered, so the requested id cannot be selected and the dialog
    // falls back on the first active one, Atlas.
    DialogueAchatMultiple archive(nullptr, beta);
    EXPECT_EQ(archive.fournisseur->currentText(), "Atlas");

    // Le dépôt par défaut vaut pour les lignes ajoutées ensuite.
    d.depot_defaut->setCurrentIndex(1);
    auto* nouvelle = d._ajouter_ligne();
    EXPECT_EQ(nouvelle->depot->currentText(), "Magasin");
    EXPECT_EQ(d.lignes[0]->depot->currentText(), "Central");
    // Four lines minus one leaves three, and the line just added moves up from row 3 to row 2. The
    // check on cellWidget makes sure the table rows and the lignes list still match after a
    // removal from the middle.
    d._retirer(d.lignes[1]);
    EXPECT_EQ(d.lignes.size(), 3);
    EXPECT_EQ(d.tableau->rowCount(), 3);
    EXPECT_EQ(d.tableau->cellWidget(2, 1), nouvelle->depot);
}

TEST_F(Facture, DernierPrixDuFournisseurEtTotaux)
{
    depot::creer_achat(atlas, tissu, central, "2026-01-01", 1, 4);
    depot::creer_achat(atlas, tissu, central, "2026-02-01", 1, 6);
    // The most recent purchase of Tissu is this one at 9, but from Beta. The price proposed for
    // Atlas must be 6, its own latest, and neither 9 nor its older 4.
    depot::creer_achat(beta, tissu, central, "2026-03-01", 1, 9);
    DialogueAchatMultiple d(nullptr, atlas);
    auto* l = d.lignes[0];
    l->article->setCurrentIndex(l->article->findData(tissu));
    EXPECT_EQ(l->prix->value(), 6.0);
    l->prix->setValue(3.5);
    l->article->setCurrentIndex(l->article->findData(ruban));
    EXPECT_EQ(l->prix->value(), 3.5);  // un prix tapé n'est jamais remplacé
    l->quantite->setValue(2);
    EXPECT_EQ(l->total->text(), "7,00 DH");
    auto* m = d.lignes[1];
    m->quantite->setValue(0.5);
    m->prix->setValue(0.25);
    // 0.5 × 0.25 is 0.125, which a double holds exactly, so this is a true tie: rounding half up
    // would show 0,13, while 0,12 is expected. The invoice total agrees with the displayed lines,
    // 7,00 + 0,12 = 7,12.
    EXPECT_EQ(m->total->text(), "0,12 DH");
    EXPECT_EQ(d.total->text(), "Total : 7,12 DH");
    // A line with nothing entered shows an empty total, not 0,00 DH.
    EXPECT_EQ(d.lignes[2]->total->text(), "");
}

TEST_F(Facture, RefusSansRienEcrire)
{
    DialogueAchatMultiple d(nullptr, atlas);
    tests::BoiteLue vue = tests::lire_et_fermer([&] { d.enregistrer(); });
    EXPECT_EQ(vue.titre, "Impossible");
    EXPECT_EQ(vue.texte, QString::fromUtf8("Ajoutez au moins un article avec une quantité."));

    // setEditText imitates typing: the text is in the field but matches no entry, so the line has
    // a name without an article id.
    d.lignes[1]->article->setEditText("Inconnu");
    d.lignes[1]->quantite->setValue(1);
    vue = tests::lire_et_fermer([&] { d.enregistrer(); });
    EXPECT_EQ(vue.texte, QString::fromUtf8("Ligne 2 : article « Inconnu » inconnu de TavuStock."));
    EXPECT_EQ(achats(), 0);
    // Rejected is also the initial result of a QDialog, so this says that enregistrer did not
    // accept the dialog. What was typed stays in place for correction.
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.lignes[1]->article->currentText(), "Inconnu");
}

TEST_F(Facture, AchatsPuisReglement)
{
    const qint64 archive = depot::creer_article({{"nom", "Ancien"}});
    depot::archiver_article(archive);
    DialogueAchatMultiple d(nullptr, beta);
    // The surrounding spaces must be gone in the stored reference, which is checked below on the
    // purchases and on the payment.
    d.reference->setText(" FA-7 ");
    // The typed name differs from the stored one by spaces and by case, accented É included, and
    // must still lead to the existing article.
    d.lignes[0]->article->setEditText(QString::fromUtf8("  ruban ÉLASTIQUE "));
    d.lignes[0]->quantite->setValue(3);
    d.lignes[0]->prix->setValue(2);
    d.lignes[1]->article->setEditText("ancien");  // archivé, retrouvé par son nom
    d.lignes[1]->depot->setCurrentIndex(1);
    d.lignes[1]->quantite->setValue(1);
    // Choosing an article is not enough to make a purchase. With quantity 0 this line is skipped
    // without a refusal, which is why two purchases are expected from three lines.
    d.lignes[2]->article->setCurrentIndex(d.lignes[2]->article->findData(tissu));  // quantité 0 : laissée
    d.reglement->setValue(5);
    d.mode->setCurrentText(QString::fromUtf8("Chèque"));
    d.enregistrer();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(achats(), 2);
    EXPECT_EQ(depot::stock_article(ruban, central), 3.0);
    EXPECT_EQ(depot::stock_article(archive, magasin), 1.0);
    const auto lignes = depot::lister_achats();
    // Supplier and reference belong to the invoice header and must be copied onto each purchase it
    // creates.
    for (const auto& l : lignes) {
        EXPECT_EQ(l.valeur("fournisseur_id").toLongLong(), beta);
        EXPECT_EQ(l.valeur("reference").toString(), "FA-7");
    }
    const auto reglements = depot::lister_paiements_fournisseurs();
    // Fatal because the next lines index the first payment. One invoice gives a single payment of
    // the amount entered, 5, whatever the number of lines.
    ASSERT_EQ(reglements.size(), 1);
    EXPECT_EQ(reglements[0].valeur("montant").toDouble(), 5.0);
    EXPECT_EQ(reglements[0].valeur("reference").toString(), "FA-7");
    // The payment is by cheque, yet no debit date is made up for it: the field stays empty.
    EXPECT_EQ(reglements[0].valeur("date_debit").toString(), "");
}

TEST_F(Facture, LaPageOuvreLaFactureEtSeRafraichit)
{
    OngletFournisseurs page;
    page.fournisseur->setCurrentIndex(page.fournisseur->findData(gamma));
    // Registered before the click because the dialog runs modally inside it. The lambda acts while
    // the click is still waiting, and its enregistrer accepts the dialog, which lets the click
    // return.
    tests::quand_modal<DialogueAchatMultiple>([&](DialogueAchatMultiple* d) {
        EXPECT_EQ(d->fournisseur->currentData().toLongLong(), gamma);
        d->lignes[0]->article->setCurrentIndex(d->lignes[0]->article->findData(tissu));
        d->lignes[0]->quantite->setValue(4);
        d->enregistrer();
    });
    page.bouton_achat_multiple_2->click();
    // No call to rafraichir here: the page has to reload its table by itself once the invoice is
    // accepted.
    EXPECT_EQ(page.table->rowCount(), 1);

    // Sans fournisseur actif : l'information, sans dialogue.
    for (const qint64 f : {atlas, beta, gamma})
        depot::archiver_fournisseur(f);
    const tests::BoiteLue vue = tests::lire_et_fermer([&] { page.nouvel_achat_multiple(); });
    EXPECT_EQ(vue.titre, "Aucun fournisseur");
    EXPECT_EQ(vue.texte, QString::fromUtf8("Créez d'abord un fournisseur."));
    // This entry point has its own wording, which tells the user where to create the supplier.
    const tests::BoiteLue autre = tests::lire_et_fermer([&] { page.acheter_nouvel_article(); });
    EXPECT_EQ(autre.texte, QString::fromUtf8("Créez d'abord le fournisseur dans l'onglet « Fournisseurs » > "
                                             "« Nouveau fournisseur… »."));
}

}  // namespace

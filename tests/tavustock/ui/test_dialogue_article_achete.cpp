// « Acheter un nouvel article » : fenêtre des deux modes, dépôts, contrôle du
// nom, total, refus dans l'ordre et création dans les deux applications.
#include "tavustock/ui/dialogue_article_achete.h"

#include "app/depot.h"
#include "app/ui/widgets.h"
#include "catalogue_articles.h"
#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"
#include "support/boites_modales.h"
#include "tavustock/ui/onglet_fournisseurs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace daa = tavustock::ui::dialogue_article_achete;
namespace of = tavustock::ui::onglet_fournisseurs;
using daa::DialogueArticleAchete;
using namespace tests::stock;

namespace {

// Each test starts on fresh client and stock bases, filled with one supplier and two depots. A is
// created before B, and the tests rely on that order: `_sources[0]` is the row of A and
// `_sources[1]` the row of B. A row added during a test comes after them.
class ArticleAchete : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        // The list is a function static shared by all tests of the program, so errors noted by an
        // earlier test must be dropped or TearDown would blame this one.
        erreurs_signalees().clear();
        // Replaces the critical box by a note in the list: an unexpected error then shows no
        // window during the test and is reported by the check in TearDown.
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
        annee_de_travail("toutes");
        atlas = depot::creer_fournisseur("Atlas");
        a = depot::creer_depot("A");
        b = depot::creer_depot("B");
    }
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        // EXPECT and not ASSERT: an ASSERT would return from here on failure, and the base class
        // would then neither drop the session nor close the bases.
        EXPECT_TRUE(erreurs_signalees().isEmpty()) << erreurs_signalees().join('\n').toStdString();
        EcranStock::TearDown();
    }
    // Titles in the order findChildren gives the boxes; the comparison in the tests depends on
    // that order.
    static QStringList groupes(const QDialog& d)
    {
        QStringList t;
        for (const QGroupBox* g : d.findChildren<QGroupBox*>())
            t.append(g->title());
        return t;
    }
    qint64 atlas = 0, a = 0, b = 0;
};

TEST_F(ArticleAchete, DeuxModesEtTailleDeDepart)
{
    // The last two arguments are the mode and the depot to tick. With true the window also records
    // the purchase and has four groups; with false it only feeds an invoice and has two.
    DialogueArticleAchete achat(nullptr, atlas, "", true, b);
    EXPECT_EQ(achat.windowTitle(), "Acheter un nouvel article");
    EXPECT_EQ(groupes(achat), QStringList({"L'achat", "Le nouvel article",
                                           QString::fromUtf8("Quantité achetée dans chaque dépôt / magasin"),
                                           QString::fromUtf8("Règlement (facultatif)")}));
    EXPECT_EQ(achat.bouton_ok->text(), QString::fromUtf8("Créer l'article et enregistrer l'achat"));
    EXPECT_TRUE(achat.bouton_ok->isDefault());
    // ASSERT stops the test here if a row is missing, since the next lines index the vector
    // without any check.
    ASSERT_EQ(achat._sources.size(), 2u);
    EXPECT_FALSE(achat._sources[0].case_cochee->isChecked());
    EXPECT_TRUE(achat._sources[1].case_cochee->isChecked());
    // A quantity can be typed only while its depot is ticked, so the enabled state must follow the
    // box from the opening on.
    EXPECT_TRUE(achat._sources[1].quantite->isEnabled());
    EXPECT_FALSE(achat._sources[0].quantite->isEnabled());
    EXPECT_TRUE(achat.aucune_source->isHidden());

    DialogueArticleAchete facture(nullptr, atlas, "", false);
    EXPECT_EQ(groupes(facture).size(), 2);
    EXPECT_EQ(facture.bouton_ok->text(), QString::fromUtf8("Créer l'article et l'ajouter à la facture"));
    EXPECT_TRUE(facture._sources[0].case_cochee->isChecked());  // sans dépôt donné : le premier

    // The start size depends on the wanted size and on the usable screen. A wanted height of 900
    // does not fit in 728 and comes down to 655, while a small 500 x 300 is raised to 660 x 380.
    EXPECT_EQ(daa::taille_de_depart({700, 900}, QRect(0, 0, 1366, 728)), QSize(740, 655));
    EXPECT_EQ(daa::taille_de_depart({500, 300}, QRect(0, 0, 1366, 728)), QSize(660, 380));
    EXPECT_EQ(daa::_montant(1250), "1 250,00 DH");
    // An invalid QVariant, such as an amount nobody filled in, is shown as zero and not as an
    // empty text.
    EXPECT_EQ(daa::_montant(QVariant()), "0,00 DH");
}

TEST_F(ArticleAchete, DepotsNomEtTotal)
{
    catalogue_articles::creer("Toile Coton", "", "Mètre", {{"A", 0.0}});
    catalogue_articles::creer("Ancien", "", "Mètre", {{"A", 0.0}});
    catalogue_articles::archiver("Ancien");
    // The typed name differs from the stored one by its case and a double space. It still counts
    // as the same article, and the warning quotes the stored spelling.
    DialogueArticleAchete d(nullptr, atlas, "toile  coton");
    // isHidden reads the label's own state, so it can be checked on a dialog that is never shown;
    // isVisible would be false in both cases.
    EXPECT_FALSE(d.avertissement->isHidden());
    EXPECT_EQ(d.avertissement->text(), QString::fromUtf8("« Toile Coton » existe déjà : choisissez-le simplement dans "
                                                         "la liste « Article » de l'achat."));
    EXPECT_FALSE(d.bouton_ok->isEnabled());
    d.nom->setText("ancien");
    EXPECT_TRUE(d.avertissement->text().endsWith(QString::fromUtf8(" (archivé : réactivez-le dans l'onglet Articles).")));
    // A blank name is no duplicate, so the warning goes and the button comes back. The missing
    // name is refused later, by `enregistrer`.
    d.nom->setText("   ");
    EXPECT_TRUE(d.avertissement->isHidden());
    EXPECT_TRUE(d.bouton_ok->isEnabled());

    // Nouveau dépôt : ajouté coché en bas ; un nom déjà là est refusé.
    tests::RepondeurModal saisie([](QWidget* w) {
        if (auto* q = qobject_cast<QInputDialog*>(w)) {
            q->setTextValue("  Magasin   Centre ");
            q->accept();
        }
    });
    // The call blocks in a modal window, so the responder has to exist before it. The name typed
    // with stray spaces is stored as "Magasin Centre".
    d._nouvelle_source();
    ASSERT_EQ(d._sources.size(), 3u);
    EXPECT_EQ(d._sources[2].nom, "Magasin Centre");
    EXPECT_TRUE(d._sources[2].case_cochee->isChecked());

    // Entries are looked up by their data rather than by position, so the test does not depend on
    // the order of the units.
    d.unite->setCurrentIndex(d.unite->findData(QString::fromUtf8("Mètre")));
    d._sources[0].quantite->setValue(10);
    d._sources[2].quantite->setValue(2.5);
    d.prix_achat->setValue(12.4);
    // Only ticked rows count: 10 in A plus 2.5 in Magasin Centre gives 12.5 m, and 12.5 x 12.40 =
    // 155.00.
    EXPECT_EQ(d.total->text(), QString::fromUtf8("Total : 12.5 m · 155,00 DH"));
    // Unticking takes the row out of the total but keeps its 2.5, so ticking it again would not
    // lose the entry. What remains is 10 x 12.40 = 124.00.
    d._sources[2].case_cochee->setChecked(false);
    EXPECT_FALSE(d._sources[2].quantite->isEnabled());
    EXPECT_EQ(d._sources[2].quantite->value(), 2.5);
    EXPECT_EQ(d.total->text(), QString::fromUtf8("Total : 10 m · 124,00 DH"));
    d.unite->setCurrentIndex(d.unite->findData(QString::fromUtf8("Quantité")));
    // With no depot ticked the total falls to zero although the price is still 12.40; the unit
    // label has followed the change to Quantité.
    d._sources[0].case_cochee->setChecked(false);
    EXPECT_EQ(d.total->text(), QString::fromUtf8("Total : 0 unité(s) · 0,00 DH"));
}

TEST_F(ArticleAchete, DoublonDeDepotDansLaGrille)
{
    DialogueArticleAchete d(nullptr, atlas);
    // Declared before the responder, whose callback writes to them by reference.
    QString titre, texte;
    // One responder serves both windows of the same call: it first types the name, then reads and
    // closes the refusal that follows.
    tests::RepondeurModal repondeur([&](QWidget* w) {
        if (auto* q = qobject_cast<QInputDialog*>(w)) {
            q->setTextValue("a");
            q->accept();
        } else if (auto* m = qobject_cast<QMessageBox*>(w)) {
            titre = m->windowTitle();
            texte = m->text();
            m->close();
        }
    });
    d._nouvelle_source();
    EXPECT_EQ(titre, QString::fromUtf8("Déjà présent"));
    // "a" is recognised as depot A whatever the case, and the message quotes the name as typed. No
    // row is added.
    EXPECT_EQ(texte, QString::fromUtf8("« a » est déjà dans la liste."));
    EXPECT_EQ(d._sources.size(), 2u);
}

TEST_F(ArticleAchete, RefusDansLOrdreSansRienEcrire)
{
    DialogueArticleAchete d(nullptr, atlas);
    // Runs one save and returns the box it raised. Each step below repairs only the fault just
    // reported, so the successive titles prove the order of the checks: name, depot, quantity,
    // price, then barcode.
    const auto vue = [&] { return tests::lire_et_fermer([&] { d.enregistrer(); }); };
    EXPECT_EQ(vue().titre, "Nom manquant");
    d.nom->setText("Neuf");
    d._sources[0].case_cochee->setChecked(false);
    EXPECT_EQ(vue().titre, QString::fromUtf8("Dépôt manquant"));
    d._sources[0].case_cochee->setChecked(true);
    EXPECT_EQ(vue().titre, QString::fromUtf8("Quantité manquante"));
    d._sources[0].quantite->setValue(3);
    const tests::BoiteLue prix = vue();  // la question fermée : pas Oui
    EXPECT_EQ(prix.titre, QString::fromUtf8("Prix d'achat"));
    EXPECT_EQ(prix.texte, QString::fromUtf8("Le prix d'achat est à 0. Enregistrer quand même ?"));
    // Closing the price question counts as a refusal, so nothing may have been written at this
    // point.
    EXPECT_FALSE(depot::article_par_nom("Neuf"));

    // Code-barres déjà porté : refusé avant toute écriture.
    catalogue_articles::creer("Ancien", "", "Mètre", {{"A", 0.0}});
    catalogue_articles::modifier("Ancien", {{"code_barres", "2000000000008"}});
    // A price above zero keeps the price question from coming up, which leaves the barcode as the
    // only reason to refuse.
    d.prix_achat->setValue(8);
    d.code_barres->setText("2000000000008");
    const tests::BoiteLue code = vue();
    EXPECT_EQ(code.titre, QString::fromUtf8("Création impossible"));
    EXPECT_EQ(code.texte, QString::fromUtf8("Ce code-barres est déjà utilisé par l'article « Ancien »."));
    EXPECT_FALSE(depot::article_par_nom("Neuf"));
    // The button must stay usable after a refusal, so that the user can correct the entry and save
    // again.
    EXPECT_TRUE(d.bouton_ok->isEnabled());

    // The only supplier is archived, so the new dialog has none to select. The name is filled in
    // because it is checked first; the quantity is still zero, which shows that the supplier is
    // checked before it.
    depot::archiver_fournisseur(atlas);
    DialogueArticleAchete vide(nullptr, std::nullopt);
    vide.nom->setText("Neuf");
    EXPECT_EQ(tests::lire_et_fermer([&] { vide.enregistrer(); }).titre, "Fournisseur manquant");
}

TEST_F(ArticleAchete, AchatDansLesDeuxApplications)
{
    DialogueArticleAchete d(nullptr, atlas);
    d.nom->setText("  Toile   de lin ");
    d.unite->setCurrentIndex(d.unite->findData(QString::fromUtf8("Mètre")));
    // A is ticked but stays at zero. That is accepted because B carries a quantity: A ends with a
    // stock of 0 and B with 12.
    d._sources[0].case_cochee->setChecked(true);
    d._sources[1].case_cochee->setChecked(true);
    d._sources[1].quantite->setValue(12);
    d.prix_achat->setValue(8);
    d.prix_vente->setValue(15);
    d.seuil->setValue(5);
    d.code_barres->setText(" 2000000000008 ");
    d.reference->setText(" FA-3 ");
    // More than the purchase is worth, 12 x 8 = 96; the payment is still recorded for the full
    // 500.
    d.reglement->setValue(500);
    d.mode->setCurrentText(QString::fromUtf8("Chèque"));
    d.enregistrer();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.nom_cree.has_value());
    EXPECT_EQ(*d.nom_cree, "Toile de lin");
    const auto article = depot::article_par_nom("Toile de lin");
    ASSERT_TRUE(article);
    const qint64 id = article->valeur("id").toLongLong();
    EXPECT_EQ(article->valeur("seuil_reappro").toDouble(), 5.0);
    EXPECT_EQ(article->valeur("prix_revient").toDouble(), 8.0);
    EXPECT_EQ(article->valeur("code_barres").toString(), "2000000000008");
    EXPECT_EQ(depot::stock_article(id, a), 0.0);
    EXPECT_EQ(depot::stock_article(id, b), 12.0);
    const auto achats = depot::lister_achats();
    ASSERT_EQ(achats.size(), 1);
    EXPECT_EQ(achats[0].valeur("reference").toString(), "FA-3");
    const auto reglements = depot::lister_paiements_fournisseurs();
    ASSERT_EQ(reglements.size(), 1);
    EXPECT_EQ(reglements[0].valeur("montant").toDouble(), 500.0);
    // The dialog gives no debit date for the cheque, and the payment is stored with an empty one.
    EXPECT_EQ(reglements[0].valeur("date_debit").toString(), "");
    // The sale price is read from the client catalogue, while the cost of 8 was read from the
    // stock base: a single save feeds both.
    const auto fiche = catalogue_articles::fiche("Toile de lin");
    ASSERT_TRUE(fiche);
    EXPECT_EQ(fiche->prix_base, 15.0);
}

TEST_F(ArticleAchete, ModeFactureRendLesLignes)
{
    // In invoice mode the save creates the article and hands one line per depot to the caller
    // through `lignes`. It records no purchase and moves no stock, hence the zero stock checked at
    // the end.
    DialogueArticleAchete d(nullptr, atlas, "Ruban", false, a);
    d._sources[1].case_cochee->setChecked(true);
    d._sources[0].quantite->setValue(2);
    d._sources[1].quantite->setValue(3);
    d.prix_achat->setValue(1.5);
    d.enregistrer();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(d.lignes.size(), 2);
    EXPECT_EQ(d.lignes[1].valeur("depot_id").toLongLong(), b);
    EXPECT_EQ(d.lignes[1].valeur("quantite").toDouble(), 3.0);
    EXPECT_TRUE(depot::lister_achats().isEmpty());
    const qint64 id = depot::article_par_nom("Ruban")->valeur("id").toLongLong();
    EXPECT_EQ(depot::stock_article(id, a), 0.0);
}

TEST_F(ArticleAchete, LaFactureRecoitLeNouvelArticle)
{
    depot::creer_article({{"nom", "Tissu"}});
    of::DialogueAchatMultiple facture(nullptr, atlas);
    tests::RepondeurModal repondeur([&](QWidget* w) {
        if (auto* d = qobject_cast<DialogueArticleAchete*>(w)) {
            d->nom->setText("Ruban");
            d->_sources[0].quantite->setValue(2);
            d->_sources[1].case_cochee->setChecked(true);
            d->_sources[1].quantite->setValue(3);
            d->prix_achat->setValue(1.5);
            d->enregistrer();
        }
    });
    // Opens the article dialog, which the responder fills and saves, then takes over its lines.
    // Here the invoice had only its blank line, so the two received lines take the first two
    // places.
    facture.nouvel_article();
    EXPECT_EQ(facture.articles_crees, QStringList({"Ruban"}));
    const qint64 ruban = depot::article_par_nom("Ruban")->valeur("id").toLongLong();
    ASSERT_EQ(facture.lignes.size(), 3);
    EXPECT_EQ(facture.lignes[0]->article->currentData().toLongLong(), ruban);
    EXPECT_EQ(facture.lignes[1]->depot->currentData().toLongLong(), b);
    EXPECT_EQ(facture.lignes[1]->quantite->value(), 3.0);
    // The remaining line must offer the new article too, or it could not be picked there without
    // reopening the invoice.
    EXPECT_EQ(facture.lignes[2]->article->itemText(facture.lignes[2]->article->count() - 1), "Ruban");
    // Both received lines count: (2 + 3) x 1.50 = 7.50.
    EXPECT_EQ(facture.total->text(), "Total : 7,50 DH");
}

TEST_F(ArticleAchete, LaVueAchatsProposeLeNomTape)
{
    depot::creer_article({{"nom", "Tissu"}});
    of::OngletFournisseurs page;
    page.article->setEditText("Neuf");
    QString propose;
    tests::RepondeurModal repondeur([&](QWidget* w) {
        if (auto* d = qobject_cast<DialogueArticleAchete*>(w)) {
            propose = d->nom->text();
            // The same responder serves both openings. An empty name marks the second one, which
            // is given up without creating anything.
            if (propose.isEmpty()) {
                d->reject();
                return;
            }
            d->_sources[0].quantite->setValue(1);
            d->prix_achat->setValue(2);
            d->enregistrer();
        }
    });
    page.acheter_nouvel_article();
    EXPECT_EQ(propose, "Neuf");
    EXPECT_EQ(page.article->currentText(), "Neuf");
    EXPECT_EQ(page.table->rowCount(), 1);

    // Un nom d'article existant n'est pas proposé.
    page.article->setEditText("tissu");
    // A value the dialog cannot propose here: finding an empty text afterwards proves that it did
    // open, with no name.
    propose = "?";
    page.acheter_nouvel_article();
    EXPECT_EQ(propose, "");
}

TEST_F(ArticleAchete, ReglementQuiEchoueApresLAchat)
{
    // Makes every insert of a supplier payment fail. Being temporary, the trigger exists only on
    // this connection, which the dialog's writes must share for the failure to occur.
    conn().executer_script("CREATE TEMP TRIGGER panne BEFORE INSERT ON paiements_fournisseurs "
                           "BEGIN SELECT RAISE(ABORT, 'panne'); END;");
    DialogueArticleAchete d(nullptr, atlas);
    d.nom->setText("Neuf");
    d._sources[0].quantite->setValue(4);
    d.prix_achat->setValue(2);
    d.reglement->setValue(8);
    const tests::BoiteLue vue = tests::lire_et_fermer([&] { d.enregistrer(); });
    EXPECT_EQ(vue.titre, QString::fromUtf8("Règlement non enregistré"));
    EXPECT_TRUE(vue.texte.startsWith(QString::fromUtf8("L'article « Neuf » et son achat sont enregistrés, mais le "
                                                       "règlement n'a pas pu l'être :")));
    // The dialog is accepted in spite of the failure, because the article and the purchase are
    // already stored. Only the payment is missing, and the message says so.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(depot::lister_achats().size(), 1);
    EXPECT_TRUE(depot::lister_paiements_fournisseurs().isEmpty());
    conn().executer_script("DROP TRIGGER panne;");
}

TEST_F(ArticleAchete, Captures)
{
    for (const bool avec_achat : {true, false}) {
        DialogueArticleAchete d(nullptr, atlas, "Toile de lin", avec_achat, b);
        d._sources[1].quantite->setValue(12);
        d.prix_achat->setValue(8);
        d.show();
        // Lets Qt lay out and paint the window before the capture. The images are saved only when
        // TAVU_CAPTURES names a folder; otherwise the test just checks that a capture exists.
        QCoreApplication::processEvents();
        const QImage image = d.grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(QDir(dossier).filePath(avec_achat ? "article_achete.png" : "article_achete_facture.png"));
        }
    }
}

TEST_F(ArticleAchete, DepotNeAvecLArticleRetrouveDansLaFacture)
{
    const qint64 tissu = depot::creer_article({{"nom", "Tissu"}});
    of::DialogueAchatMultiple facture(nullptr, atlas);
    // This line is filled in, so the invoice must keep it at index 0 and put the received line
    // after it.
    facture.lignes[0]->article->setCurrentIndex(facture.lignes[0]->article->findData(tissu));
    facture.lignes[0]->quantite->setValue(1);
    facture.lignes[0]->depot->setCurrentIndex(1);  // B
    tests::RepondeurModal repondeur([&](QWidget* w) {
        if (auto* d = qobject_cast<DialogueArticleAchete*>(w)) {
            d->nom->setText("Ruban");
            d->_ajouter_source("Atelier", true);
            // Unticking A leaves the new depot as the only source, so the invoice receives a
            // single line.
            d->_sources[0].case_cochee->setChecked(false);
            d->_sources.back().quantite->setValue(5);
            d->prix_achat->setValue(1);
            d->enregistrer();
        }
    });
    facture.nouvel_article();
    const qint64 atelier = depot::depot_par_nom("Atelier")->valeur("id").toLongLong();
    // findData gives -1 for an unknown id: the list of the default depot must have been refilled
    // as well.
    EXPECT_NE(facture.depot_defaut->findData(atelier), -1);
    // La ligne reçue porte le nouveau dépôt ; l'autre garde le sien par son id.
    EXPECT_EQ(facture.lignes[1]->depot->currentData().toLongLong(), atelier);
    EXPECT_EQ(facture.lignes[0]->depot->currentData().toLongLong(), b);
}

}  // namespace

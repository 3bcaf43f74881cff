// Renommer ou fusionner un article : aperçu à chaque frappe et application.
#include "app/ui/dialogue_renommer_article.h"

#include "articles_test.h"
#include "support/guichet.h"

#include "tavustock/depot.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using app::ui::dialogue_renommer_article::DialogueRenommerArticle;

namespace {

// The stock side is reached through a second connection, stock(), and is set up by
// creer_base_stock in the tests that need it; the others work on the client database alone.
class Renommer : public tests::BaseArticles {
protected:
    // Fetched by its standard role, since its caption changes between "Renommer" and "Fusionner".
    static QPushButton *ok(DialogueRenommerArticle &d) { return d.boutons->button(QDialogButtonBox::Ok); }
    static void saisir(DialogueRenommerArticle &d, const QString &ancien, const QString &nouveau)
    {
        // The preview follows each change of text, so what a test reads is the state after the
        // second assignment, with both names in place.
        d.ancien->setCurrentText(ancien);
        d.nouveau->setCurrentText(nouveau);
    }
    // Lignes de l'aperçu.
    static QStringList lignes(const DialogueRenommerArticle &d) { return d.apercu->text().split("<br>"); }
    static qint64 compte(commun::sqlite::Connexion &c, const QString &sql)
    {
        return c.valeur(sql).toLongLong();
    }
    static void capturer(QWidget &w, const QString &nom)
    {
        // Does nothing unless TAVU_CAPTURES names a folder, and the outcome of the save is not
        // checked.
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            w.show();
            QCoreApplication::processEvents();
            QDir().mkpath(dossier);
            w.grab().save(QDir(dossier).filePath(nom + ".png"));
        }
    }
};

TEST_F(Renommer, OuvertureChampsEtListes)
{
    // Listed in reverse order, to show that the dialogue sorts the names.
    lister("Tube 20");
    lister("Tube 16");
    {
        DialogueRenommerArticle d;
        EXPECT_EQ(d.windowTitle(), "Renommer ou fusionner un article");
        EXPECT_EQ(d.ancien->currentText(), "");
        EXPECT_EQ(d.nouveau->currentText(), "");
        EXPECT_EQ(d.apercu->text(), "");
        EXPECT_EQ(ok(d)->text(), "Renommer");
        EXPECT_FALSE(ok(d)->isEnabled());
        EXPECT_EQ(d.boutons->button(QDialogButtonBox::Cancel)->text(), "Annuler");
        // Une entrée vide, puis les noms triés.
        ASSERT_EQ(d.ancien->count(), 3);
        EXPECT_EQ(d.ancien->itemText(0), "");
        EXPECT_EQ(d.ancien->itemText(1), "Tube 16");
        // Le texte tapé n'entre jamais dans la liste ; « 20 » propose les noms qui le contiennent.
        EXPECT_EQ(d.nouveau->completer()->filterMode(), Qt::MatchContains);
        EXPECT_EQ(d.nouveau->completer()->completionMode(), QCompleter::PopupCompletion);
        d.show();
        d.nouveau->setFocus();
        QTest::keyClicks(d.nouveau->lineEdit(), "Nouveau");
        // Return in an editable combo box adds the typed text to the list under Qt's default
        // insert policy; the count of 3 shows that this does not happen here.
        QTest::keyClick(d.nouveau->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(d.nouveau->count(), 3);
        // "20" is at the end of "Tube 20" and absent from "Tube 16", hence a single proposal.
        d.nouveau->completer()->setCompletionPrefix("20");
        EXPECT_EQ(d.nouveau->completer()->currentCompletion(), "Tube 20");
        EXPECT_EQ(d.nouveau->completer()->completionCount(), 1);
    }
    DialogueRenommerArticle d(nullptr, "Tube 20");
    EXPECT_EQ(d.ancien->currentText(), "Tube 20");
    EXPECT_EQ(d.nouveau->currentText(), "");
    EXPECT_FALSE(ok(d)->isEnabled());
}

TEST_F(Renommer, RenommageSelonLesTextesTapes)
{
    lister("tube 20");
    const qint64 client = ajouter_client("Atlas");
    ajouter_operation(client, {{"article", "tube 20"}});
    DialogueRenommerArticle d;
    struct Cas {
        QString ancien, nouveau, entete;
        bool actif;
    };
    // Outer spaces do not count as a change, so "  tube 20 " leaves the preview empty and the
    // button disabled, as does an empty old name. A change of case alone is a renaming.
    for (const Cas &c : {Cas{"tube 20", "  tube 20 ", "", false}, Cas{"", "Tube 20", "", false},
                         Cas{"tube 20", "Tube 20", "<b>RENOMMAGE</b>", true},
                         Cas{"tube 20", "Tube  20", "<b>RENOMMAGE</b>", true}}) {
        SCOPED_TRACE((c.ancien + " -> " + c.nouveau).toStdString());
        saisir(d, c.ancien, c.nouveau);
        EXPECT_EQ(lignes(d).value(0), c.entete);
        EXPECT_EQ(ok(d)->isEnabled(), c.actif);
        EXPECT_EQ(ok(d)->text(), "Renommer");
    }
    // The preview is that of the last case, where "Tube  20" was typed with two spaces: the inner
    // run is reduced to one.
    EXPECT_EQ(lignes(d).value(1), "• 1 opération(s) passeront de « tube 20 » à « Tube 20 ».");

    // « Tube  20 » se normalise en « tube 20 » sans la casse : refus, dialogue ouvert.
    tests::Guichet guichet;
    saisir(d, "Tube 20", "Tube  20");
    // click has no effect on a disabled button, so the box also proves that the preview let this
    // pair through; the refusal comes when the renaming is applied.
    ok(d)->click();
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Impossible");
    EXPECT_EQ(guichet.vues()[0].texte, "Le nouveau nom est identique à l'ancien.");
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.nouveau->currentText(), "Tube  20");

    // Clears the recorded boxes, so that index 0 below is the next one and not the refusal.
    guichet.oublier();
    saisir(d, "tube 20", "Tube 20");
    ok(d)->click();
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Article renommé");
    EXPECT_EQ(guichet.vues()[0].texte, "« tube 20 » → « Tube 20 » : 1 opération(s) mise(s) à jour.");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM operations WHERE article = 'Tube 20'"), 1);
}

TEST_F(Renommer, FusionAvecStocksAdditionnes)
{
    creer_base_stock();
    const qint64 nord = depot("Nord");
    const qint64 sud = depot("Sud");
    const qint64 vieille = fiche("Tube vingt");
    const qint64 gardee = fiche("Tube 20");
    // "Tube 20" holds 4 + 1,50 = 5,50 over two places and "Tube vingt" holds 10, hence 15,50 in
    // the preview.
    quantite(vieille, nord, 10);
    quantite(gardee, nord, 4);
    quantite(gardee, sud, 1.5);
    lister("Tube vingt");
    lister("Tube 20");
    const qint64 client = ajouter_client("Atlas");
    for (int i = 0; i < 4; ++i)
        ajouter_operation(client, {{"article", "Tube vingt"}});
    prix_special(client, "Tube vingt", 12);

    DialogueRenommerArticle d;
    saisir(d, "Tube vingt", "Tube 20");
    EXPECT_EQ(lignes(d), (QStringList{"<b>FUSION</b> : « Tube 20 » existe déjà, « Tube vingt » disparaîtra.",
                                      "• 4 opération(s) passeront de « Tube vingt » à « Tube 20 ».",
                                      "• 1 prix spécial(aux) client suivront.",
                                      "• Stock : 10,00 + 5,50 = 15,50, sous « Tube 20 »."}));
    EXPECT_EQ(ok(d)->text(), "Fusionner");
    EXPECT_TRUE(ok(d)->isEnabled());
    capturer(d, "renommer_fusion");

    tests::Guichet guichet;
    ok(d)->click();
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Article fusionné");
    EXPECT_EQ(guichet.vues()[0].texte, "« Tube vingt » → « Tube 20 » : 4 opération(s) mise(s) à jour.");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM operations WHERE article = 'Tube 20'"), 4);
    // Quantities are added place by place: Nord gets 10 + 4 = 14, and Sud keeps 1,50 as the old
    // article had none there.
    EXPECT_EQ(niveau(gardee, nord), 14.0);
    EXPECT_EQ(niveau(gardee, sud), 1.5);
}

TEST_F(Renommer, UnitesDifferentesAnnonceesPuisRefusees)
{
    creer_base_stock();
    const qint64 nord = depot("Nord");
    quantite(fiche("Câble", true, {{"unite", "Mètre"}}), nord, 3);
    quantite(fiche("Câble 2", true, {{"unite", "Quantité"}}), nord, 2);
    lister("Câble");
    lister("Câble 2");
    ajouter_operation(ajouter_client("Atlas"), {{"article", "Câble"}});

    DialogueRenommerArticle d;
    saisir(d, "Câble", "Câble 2");
    EXPECT_EQ(lignes(d).last(), "⚠ Unités différentes (Mètre / Quantité) : fusion impossible.");
    EXPECT_EQ(ok(d)->text(), "Fusionner");
    // The warning does not disable the button: the preview announces the problem and the click is
    // what gets refused.
    EXPECT_TRUE(ok(d)->isEnabled());
    capturer(d, "renommer_fusion_unites");

    // The change counters of both connections are taken after the preview, so a write to either
    // database during the refused merge would show even if row counts stayed equal.
    const qint64 changements_client = conn().changements_totaux();
    const qint64 changements_stock = stock().changements_totaux();
    tests::Guichet guichet;
    ok(d)->click();
    ASSERT_EQ(guichet.vues().size(), 1);
    EXPECT_EQ(guichet.vues()[0].titre, "Impossible");
    EXPECT_TRUE(guichet.vues()[0].texte.startsWith("Fusion impossible : « ")) << guichet.vues()[0].texte.toStdString();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(conn().changements_totaux(), changements_client);
    EXPECT_EQ(stock().changements_totaux(), changements_stock);
    EXPECT_EQ(compte(conn(), "SELECT COUNT(*) FROM operations WHERE article = 'Câble'"), 1);
}

TEST_F(Renommer, PasDeLigneDeStockSansDeuxFiches)
{
    lister("Lin");
    lister("Lin fin");
    // The order matters: the first turn must run without a stock database, and the one created in
    // the second turn would still be there afterwards.
    for (const bool une_fiche : {false, true}) {
        SCOPED_TRACE(une_fiche ? "une seule fiche" : "sans TavuStock");
        if (une_fiche) {
            creer_base_stock();
            // Only "Lin" gets a stock record. There is no second quantity or unit to set beside
            // it, so the preview leaves both lines out.
            quantite(fiche("Lin"), depot("Nord"), 5);
        }
        DialogueRenommerArticle d;
        saisir(d, "Lin", "Lin fin");
        // 13 is the length of the marker itself, tags included, so the names that follow are not
        // compared.
        EXPECT_EQ(lignes(d).value(0).left(13), "<b>FUSION</b>");
        EXPECT_FALSE(d.apercu->text().contains("Stock :"));
        EXPECT_FALSE(d.apercu->text().contains("Unités"));
    }
}

}  // namespace

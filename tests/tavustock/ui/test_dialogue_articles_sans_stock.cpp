// Dialogue des articles de la liste absents du stock, sur les deux vraies bases.
#include "tavustock/ui/dialogue_articles_sans_stock.h"

#include "articles_test.h"
#include "support/guichet.h"

#include "app/depot_parametres.h"
#include "tavustock/depot.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace ds = tavustock::ui::dialogue_articles_sans_stock;
namespace sd = tavustock::depot;
using commun::Enregistrement;
using ds::DialogueArticlesSansStock;

namespace {

// Builds a record as the dialog expects it. A null unit leaves the choice to the work setting, and
// `modifiable` set to false freezes the unit list of that row.
Enregistrement absent(const QString& nom, const QVariant& unite = QVariant(), bool modifiable = true)
{
    return {{"nom", nom}, {"unite", unite}, {"unite_modifiable", modifiable}};
}

QStringList entetes(const QTableWidget* t)
{
    QStringList e;
    for (int c = 0; c < t->columnCount(); ++c)
        e.append(t->horizontalHeaderItem(c)->text());
    return e;
}

QStringList entrees(const QComboBox* b)
{
    QStringList e;
    for (int i = 0; i < b->count(); ++i)
        e.append(b->itemText(i));
    return e;
}

// Cases cochées, une chaîne par ligne : « x » cochée, « . » non.
QStringList coches(const QTableWidget* t)
{
    QStringList lignes;
    for (int r = 0; r < t->rowCount(); ++r) {
        QString l;
        // Starts after the article and unit columns, so the first character stands for the first
        // source: ".x" means that only the second one is ticked.
        for (int c = ds::PREMIERE_SOURCE; c < t->columnCount(); ++c)
            l += t->item(r, c)->checkState() == Qt::Checked ? 'x' : '.';
        lignes.append(l);
    }
    return lignes;
}

// The unit sits in a cell widget and not in a table item; the result is null if the cell holds no
// combo box.
QComboBox* unite(const QTableWidget* t, int r) { return qobject_cast<QComboBox*>(t->cellWidget(r, ds::COL_UNITE)); }

// `source` counts from zero among the source columns only, so 0 is the first column after the
// unit.
void cocher(QTableWidget* t, int r, int source, bool oui)
{
    t->item(r, ds::PREMIERE_SOURCE + source)->setCheckState(oui ? Qt::Checked : Qt::Unchecked);
}

// Adds an empty stock base to the one prepared by the parent class, which must be set up first.
// Tests create their own depots, because the number of sources decides what is ticked at the
// opening.
class ArticlesSansStock : public tests::BaseArticles {
protected:
    void SetUp() override
    {
        tests::BaseArticles::SetUp();
        creer_base_stock();
    }
    const QList<Enregistrement> trois{absent("Acier"), absent("Lin"), absent("Zinc")};
};

TEST_F(ArticlesSansStock, SansSourceRienNeSeCocheNiNeSEnregistre)
{
    tests::Guichet guichet;
    DialogueArticlesSansStock d(nullptr, trois);
    EXPECT_EQ(d.windowTitle(), "Articles absents du stock");
    EXPECT_EQ(entetes(d.tableau), QStringList({"Article", "Unité"}));
    EXPECT_TRUE(d.explication->text().startsWith("<b>3 article(s)</b> de la liste TavuClient"));
    EXPECT_TRUE(d.explication->text().contains("<br>Aucune source n'existe encore dans TavuStock"));
    EXPECT_FALSE(d.choix_source->isEnabled());
    EXPECT_FALSE(d.bouton_tout_cocher->isEnabled());
    // Saving stays possible without any source: the refusal comes from `enregistrer`, with a
    // message that explains it, rather than from a greyed button.
    EXPECT_TRUE(d.bouton_ok->isEnabled());
    EXPECT_TRUE(d.bouton_ok->isDefault());
    EXPECT_EQ(d.bouton_ok->property("role"), "primaire");

    d.enregistrer();
    EXPECT_EQ(guichet.titres(), QStringList({"Aucune source cochée"}));
    EXPECT_EQ(guichet.vues()[0].texte,
              "Cochez au moins une source pour un article (ou « Cocher pour tous les articles »).");
    // `resultat` stays empty as long as nothing was attempted, so a caller can tell a refusal from
    // a save with errors.
    EXPECT_FALSE(d.resultat);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(ArticlesSansStock, UneSeuleSourceCocheeDOffice)
{
    depot("Magasin");
    DialogueArticlesSansStock d(nullptr, trois);
    EXPECT_EQ(entetes(d.tableau), QStringList({"Article", "Unité", "Magasin"}));
    // With a single source there is nothing to choose, so every article is ticked at once and the
    // list has no entry for all sources.
    EXPECT_EQ(coches(d.tableau), QStringList({"x", "x", "x"}));
    EXPECT_EQ(entrees(d.choix_source), QStringList({"Magasin"}));
    EXPECT_TRUE(d.explication->text().contains("<br>Cochez la ou les sources de chaque article."));
    cocher(d.tableau, 1, 0, false);
    d.tout_cocher();
    EXPECT_EQ(coches(d.tableau), QStringList({"x", "x", "x"}));
    // Exactly ItemIsEnabled: the article name can be neither edited, selected nor ticked.
    EXPECT_EQ(d.tableau->item(0, ds::COL_ARTICLE)->flags(), Qt::ItemIsEnabled);
}

TEST_F(ArticlesSansStock, DeuxSourcesCocheesParColonneOuToutes)
{
    depot("Magasin");
    depot("dépôt central");
    depot("Fermé", false);
    DialogueArticlesSansStock d(nullptr, trois);
    // The closed depot is left out. The others are sorted without regard to case, since a plain
    // character order would put "Magasin" before "dépôt central".
    EXPECT_EQ(entetes(d.tableau), QStringList({"Article", "Unité", "dépôt central", "Magasin"}));
    EXPECT_EQ(entrees(d.choix_source), QStringList({"Toutes les sources", "dépôt central", "Magasin"}));
    EXPECT_EQ(coches(d.tableau), QStringList({"..", "..", ".."}));

    // Entry 0 stands for all sources, so the entries are one ahead of the columns: entry 2 is
    // Magasin, the second source column.
    d.choix_source->setCurrentIndex(2);
    d.tout_cocher();
    EXPECT_EQ(coches(d.tableau), QStringList({".x", ".x", ".x"}));
    cocher(d.tableau, 0, 1, false);
    d.choix_source->setCurrentIndex(1);
    d.tout_cocher();
    // Ticking a column adds to the choices and clears none. Row 0 lost Magasin just before and
    // shows "x.", while the other rows keep it and show "xx".
    EXPECT_EQ(coches(d.tableau), QStringList({"x.", "xx", "xx"}));
    d.choix_source->setCurrentIndex(0);
    d.tout_cocher();
    EXPECT_EQ(coches(d.tableau), QStringList({"xx", "xx", "xx"}));
}

TEST_F(ArticlesSansStock, NouvellesSourcesGardentLesChoix)
{
    const qint64 ancien = depot("Ancien", false);
    tests::Guichet guichet;
    DialogueArticlesSansStock d(nullptr, trois);

    // Annulée ou blanche : rien, sans message.
    guichet.saisir(std::nullopt);
    d._nouvelle_source();
    guichet.saisir("   ");
    d._nouvelle_source();
    EXPECT_EQ(entetes(d.tableau).size(), 2);
    // Both titles are those of the input window itself; no message box followed the cancelled or
    // the blank entry.
    EXPECT_EQ(guichet.titres(), QStringList({"Nouvelle source", "Nouvelle source"}));
    EXPECT_EQ(guichet.vues()[0].texte, "Nom du dépôt ou du magasin :");

    // La première source coche tout.
    guichet.saisir("  Magasin\u00A0 ");
    d._nouvelle_source();
    EXPECT_EQ(entetes(d.tableau), QStringList({"Article", "Unité", "Magasin"}));
    EXPECT_EQ(coches(d.tableau), QStringList({"x", "x", "x"}));
    EXPECT_TRUE(d.choix_source->isEnabled());
    EXPECT_TRUE(d.bouton_tout_cocher->isEnabled());
    EXPECT_TRUE(d.explication->text().contains("Cochez la ou les sources"));
    // The depot is written to the stock base as soon as it is named, without waiting for the
    // dialog to be saved.
    EXPECT_TRUE(sd::depot_par_nom("Magasin"));

    // La suivante vient au bout, décochée ; coches et unités restent.
    cocher(d.tableau, 1, 0, false);
    // Changes a unit before the next source is added, to check that the new column does not reset
    // the rows.
    unite(d.tableau, 2)->setCurrentIndex(1);
    guichet.saisir("Atelier");
    d._nouvelle_source();
    EXPECT_EQ(entetes(d.tableau), QStringList({"Article", "Unité", "Magasin", "Atelier"}));
    EXPECT_EQ(coches(d.tableau), QStringList({"x.", "..", "x."}));
    EXPECT_EQ(unite(d.tableau, 2)->currentData(), "Quantité");
    // The new source becomes the selected entry, so ticking it for all articles takes one click.
    EXPECT_EQ(d.choix_source->currentText(), "Atelier");

    // Déjà là, à la casse et aux espaces près.
    guichet.oublier();
    guichet.saisir(" MAGASIN ");
    d._nouvelle_source();
    // The message quotes the stored name, not the capitals that were typed.
    EXPECT_EQ(guichet.vue("Source déjà présente").texte, "« Magasin » existe déjà.");
    EXPECT_EQ(entetes(d.tableau).size(), 4);

    // Un dépôt archivé est réactivé, sous son nom stocké.
    guichet.saisir("ancien");
    d._nouvelle_source();
    EXPECT_EQ(entetes(d.tableau).last(), "Ancien");
    // The same id is active again, so the old depot was reused and no second one was created under
    // that name.
    EXPECT_EQ(sd::obtenir_depot(ancien)->valeur("actif").toLongLong(), 1);
    // Sources added while the dialog is open keep their order of arrival; they are not sorted like
    // those found at the opening.
    EXPECT_EQ(d.sources, QStringList({"Magasin", "Atelier", "Ancien"}));
}

TEST_F(ArticlesSansStock, UniteParDefautEtUniteFigee)
{
    depot("Magasin");
    // One row for each case: no unit yet, a unit frozen by existing movements, and a unit that can
    // still change.
    const QList<Enregistrement> absents{absent("Neuf"), absent("Bougé", "Quantité", false),
                                        absent("Libre", "Quantité", true)};
    for (const auto& [travail, texte] : {std::pair<QString, QString>{"metre", "Mètre"}, {"quantite", "Quantité"}}) {
        // Set before the dialog is built, which takes its default from it. Only the row without a
        // unit follows the setting; the other two keep "Quantité" on both passes.
        app::depot::definir_parametre("unite_travail", travail);
        DialogueArticlesSansStock d(nullptr, absents);
        EXPECT_EQ(unite(d.tableau, 0)->currentText(), texte);
        EXPECT_TRUE(unite(d.tableau, 0)->isEnabled());
        EXPECT_EQ(entrees(unite(d.tableau, 0)), QStringList({"Mètre", "Quantité"}));
        EXPECT_EQ(unite(d.tableau, 1)->currentText(), "Quantité");
        EXPECT_FALSE(unite(d.tableau, 1)->isEnabled());
        EXPECT_EQ(unite(d.tableau, 1)->toolTip(),
                  "L'article a déjà des mouvements dans TavuStock : son unité ne change pas ici.");
        EXPECT_TRUE(unite(d.tableau, 2)->isEnabled());
    }
}

TEST_F(ArticlesSansStock, ArticleSansSourceDemandeConfirmation)
{
    depot("Magasin");
    lister("Acier");
    lister("Lin");
    lister("Zinc");
    tests::Guichet guichet;
    DialogueArticlesSansStock d;  // absents cherchés par le dialogue
    ASSERT_EQ(d.absents.size(), 3);
    // Row 1 is Lin, which is left with no source at all and so triggers the question.
    cocher(d.tableau, 1, 0, false);

    guichet.cliquer("Revenir");
    d.enregistrer();
    const auto question = guichet.vue("Articles sans source");
    EXPECT_EQ(question.texte, "1 article(s) n'ont aucune source cochée : ils seront laissés de côté et proposés de "
                              "nouveau la prochaine fois.\n\nContinuer ?");
    EXPECT_EQ(question.boutons, QStringList({"Continuer", "Revenir"}));
    // "Revenir" must write nothing and leave the ticks as they were, so that the same dialog can
    // be saved again below.
    EXPECT_FALSE(d.resultat);
    EXPECT_EQ(coches(d.tableau), QStringList({"x", ".", "x"}));

    guichet.cliquer("Continuer");
    d.enregistrer();
    ASSERT_TRUE(d.resultat);
    EXPECT_EQ(d.resultat->mis_en_stock, QStringList({"Acier", "Zinc"}));
    EXPECT_TRUE(d.resultat->erreurs.vide());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    QStringList restants;
    // Asks the bases again instead of trusting the result: the two saved articles are gone from
    // the list, and Lin will be proposed next time.
    for (const auto& a : articles_communs::articles_absents_du_stock())
        restants.append(a.valeur("nom").toString());
    EXPECT_EQ(restants, QStringList({"Lin"}));
}

TEST_F(ArticlesSansStock, LesQuinzePremiersEchecsSontMontres)
{
    const qint64 magasin = depot("Magasin");
    QList<Enregistrement> vingt;
    // Pads the number to two digits with zeros, giving "Article 01" to "Article 20".
    for (int i = 1; i <= 20; ++i)
        vingt.append(absent(QString("Article %1").arg(i, 2, 10, QChar('0'))));
    tests::Guichet guichet;
    DialogueArticlesSansStock d(nullptr, vingt);
    // Renamed once the dialog has read its sources: the ticked name "Magasin" matches no depot any
    // more, so all twenty articles fail.
    sd::modifier_depot(magasin, "Boutique");  // la source cochée disparaît

    d.enregistrer();
    ASSERT_TRUE(d.resultat);
    EXPECT_EQ(d.resultat->erreurs.taille(), 20);
    const QStringList lignes = guichet.vue("Certains articles n'ont pas pu être mis en stock").texte.split('\n');
    // The message stops at fifteen lines, with no line for the other five, while `resultat` keeps
    // the twenty errors.
    ASSERT_EQ(lignes.size(), 15);
    EXPECT_EQ(lignes.first(), "• Article 01 : La source « Magasin » n'existe pas.");
    EXPECT_EQ(lignes.last(), "• Article 15 : La source « Magasin » n'existe pas.");
    // The dialog closes as accepted even when every article failed; the caller has to read the
    // errors in `resultat`.
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace

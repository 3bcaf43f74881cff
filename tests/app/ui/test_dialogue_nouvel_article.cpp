// Nouvel article : unité d'un article connu, sources cochées, enregistrement
// dans les deux applications.
#include "app/ui/dialogue_nouvel_article.h"

#include "articles_test.h"
#include "support/guichet.h"

#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/tarifs.h"
#include "app/ui/widgets.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using app::ui::dialogue_nouvel_article::DialogueNouvelArticle;

namespace {

// Compared word for word with the tooltip of a locked unit list; once the name is unknown, the
// same tooltip must go back to an empty string.
const QString VERROU = "L'article existe déjà dans TavuStock : son unité ne change pas ici.";

// Gives the tests a way into the dialog's _sources map, which ties each source name to a pair: its
// check box, then its quantity field.
class NouvelArticle : public tests::BaseArticles {
protected:
    static QCheckBox *case_source(DialogueNouvelArticle &d, const QString &source)
    {
        return d._sources.valeur(source).first;
    }
    static app::ui::widgets::ChampDecimal *champ(DialogueNouvelArticle &d, const QString &source)
    {
        return d._sources.valeur(source).second;
    }
    // Does nothing unless TAVU_CAPTURES names a folder, so an ordinary run shows no window here
    // and writes no image.
    static void capturer(QWidget &w, const QString &nom)
    {
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            // Showing the widget and then running the event loop lets pending layout and paint
            // events be handled before the picture is taken.
            w.show();
            QCoreApplication::processEvents();
            QDir().mkpath(dossier);
            w.grab().save(QDir(dossier).filePath(nom + ".png"));
        }
    }
};

TEST_F(NouvelArticle, UniteVerrouilleeSurUnArticleConnu)
{
    creer_base_stock();
    fiche("Toile Coton", true, {{"unite", "Quantité"}});
    fiche("Fil", true, {{"unite", "Pièce"}});
    // The working unit is set to metres on purpose: the "Quantité" found below can then only come
    // from the article's stock record, not from the default.
    app::depot::definir_parametre("unite_travail", "metre");
    app::depot::definir_activites({"Couture", "Mode"});

    // Leading, trailing and doubled spaces and a different case still find "Toile Coton", while
    // the name field keeps the text exactly as it was given.
    DialogueNouvelArticle d(nullptr, "  toile  coton ", "mode");
    EXPECT_EQ(d.windowTitle(), "Nouvel article");
    EXPECT_EQ(d.nom->text(), "  toile  coton ");
    EXPECT_EQ(d.activite->currentText(), "(aucune activité)");  // la casse compte
    EXPECT_EQ(d.unite->currentData().toString(), "Quantité");
    EXPECT_FALSE(d.unite->isEnabled());
    EXPECT_EQ(d.unite->toolTip(), VERROU);
    // Un nom inconnu libère la liste et garde l'unité montrée.
    d.nom->setText("Toile Lin");
    // Changing the text is enough to trigger a new lookup; the test calls no refresh method
    // itself.
    EXPECT_TRUE(d.unite->isEnabled());
    EXPECT_EQ(d.unite->toolTip(), "");
    // Falling back to the working unit would give "Mètre" here, so this proves that unlocking
    // leaves the selection alone.
    EXPECT_EQ(d.unite->currentData().toString(), "Quantité");
    // Une unité qui n'est ni l'une ni l'autre : « Mètre ».
    d.nom->setText("fil");
    // The record for "Fil" says "Pièce", which the list does not offer. It shows "Mètre" instead,
    // yet stays locked because the article is known.
    EXPECT_EQ(d.unite->currentText(), "Mètre");
    EXPECT_FALSE(d.unite->isEnabled());

    DialogueNouvelArticle autre(nullptr, "", "Mode");
    EXPECT_EQ(autre.activite->currentData().toString(), "Mode");
    EXPECT_EQ(autre.unite->currentText(), "Mètre");
    EXPECT_TRUE(autre.unite->isEnabled());
    // A fresh dialog is built after the parameter changes, since the starting unit is expected to
    // follow the value in force at construction.
    app::depot::definir_parametre("unite_travail", "quantite");
    DialogueNouvelArticle quantite;
    EXPECT_EQ(quantite.unite->currentText(), "Quantité");
    // « Nouvelle source… » reste un bouton ordinaire.
    EXPECT_TRUE(quantite.bouton_nouvelle_source->property("role").isValid());
    // An unset property would also convert to an empty string, hence the separate validity test:
    // the role must have been set, and set to nothing.
    EXPECT_EQ(quantite.bouton_nouvelle_source->property("role").toString(), "");
    EXPECT_EQ(quantite.bouton_ok->property("role").toString(), "primaire");
    EXPECT_TRUE(quantite.bouton_ok->isDefault());
}

TEST_F(NouvelArticle, ToutesLesSourcesSuitLesLignes)
{
    creer_base_stock();
    // Created out of order and with a lower-case name: "annexe" must come first in the dialog,
    // where a plain code-point sort would put it last.
    for (const char *n : {"Dépôt central", "Magasin", "annexe"})
        depot(n);
    DialogueNouvelArticle d;
    ASSERT_EQ(d._sources.cles(), (QStringList{"annexe", "Dépôt central", "Magasin"}));
    // The dialog is never shown at this point, so isVisible() would be false for its children
    // whatever their state. isHidden() tells whether the widget itself was hidden.
    EXPECT_FALSE(d.toutes->isHidden());
    EXPECT_TRUE(d.aucune_source->isHidden());
    EXPECT_FALSE(d.toutes->isChecked());
    for (const QString &s : d._sources.cles())
        EXPECT_FALSE(champ(d, s)->isEnabled());

    d.toutes->setChecked(true);
    for (const QString &s : d._sources.cles()) {
        EXPECT_TRUE(case_source(d, s)->isChecked());
        EXPECT_TRUE(champ(d, s)->isEnabled());
    }
    champ(d, "Magasin")->setValue(7.5);
    // Unticking one source must untick "toutes" without that change spreading back to the lines:
    // the two other sources stay ticked.
    case_source(d, "Magasin")->setChecked(false);
    EXPECT_FALSE(d.toutes->isChecked());
    EXPECT_TRUE(case_source(d, "annexe")->isChecked());
    EXPECT_TRUE(case_source(d, "Dépôt central")->isChecked());
    EXPECT_FALSE(champ(d, "Magasin")->isEnabled());
    // The field is disabled but keeps its 7.5, so ticking the source again brings the quantity
    // back without retyping.
    EXPECT_EQ(champ(d, "Magasin")->value(), 7.5);
    EXPECT_EQ(d.sources_choisies().cles(), (QStringList{"annexe", "Dépôt central"}));
    case_source(d, "Magasin")->setChecked(true);
    EXPECT_TRUE(d.toutes->isChecked());
    // isChecked() is also true for a partially ticked box, so the exact state is compared as well.
    EXPECT_EQ(d.toutes->checkState(), Qt::Checked);
    EXPECT_EQ(d.sources_choisies().valeur("Magasin"), 7.5);
    // Unticked directly, "toutes" does act on the lines, unlike when it loses its tick because a
    // single source was unticked.
    d.toutes->setChecked(false);
    EXPECT_TRUE(d.sources_choisies().vide());
    EXPECT_FALSE(champ(d, "annexe")->isEnabled());
    capturer(d, "nouvel_article_trois_sources");
}

TEST_F(NouvelArticle, NouvelleSourceSaisie)
{
    creer_base_stock();
    depot("Magasin");
    DialogueNouvelArticle d;
    // A null saisie stands for a cancelled prompt, and an empty boite means that no "already
    // present" message is expected.
    struct Cas {
        std::optional<QString> saisie;
        QStringList sources;
        QString boite;
    };
    const QList<Cas> cas{
        {std::nullopt, {"Magasin"}, ""},
        {"   ", {"Magasin"}, ""},
        {"MAGASIN", {"Magasin"}, "« MAGASIN » est déjà dans la liste."},
        {"  Dépôt   central ", {"Magasin", "Dépôt central"}, ""},
    };
    // The cases share one dialog, so their order matters: each expected list includes what the
    // earlier entries left behind.
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.saisie.value_or("(annulée)").toStdString());
        tests::Guichet guichet;
        // The answer is queued before the call, because _nouvelle_source asks its question while
        // it runs.
        guichet.saisir(c.saisie);
        d._nouvelle_source();
        // A new source goes to the end of the list rather than to its sorted place, with its
        // spaces trimmed and collapsed. "MAGASIN" is refused because case is ignored.
        EXPECT_EQ(d._sources.cles(), c.sources);
        EXPECT_EQ(guichet.vue("Source déjà présente").texte, c.boite);
    }
    // A source that was just typed in arrives already ticked, with its field open at zero, which
    // is displayed as "0 (plus tard)".
    EXPECT_TRUE(case_source(d, "Dépôt central")->isChecked());
    EXPECT_TRUE(champ(d, "Dépôt central")->isEnabled());
    EXPECT_EQ(champ(d, "Dépôt central")->text(), "0 (plus tard)");
}

TEST_F(NouvelArticle, SansStockSurCePoste)
{
    // The stock database is deliberately not created here, which is what leads to the empty source
    // list and to the question asked on saving.
    DialogueNouvelArticle d(nullptr, "Soie");
    EXPECT_TRUE(d._sources.vide());
    EXPECT_TRUE(d.toutes->isHidden());
    EXPECT_FALSE(d.aucune_source->isHidden());
    EXPECT_EQ(d.aucune_source->text(), "Aucune source n'existe encore dans TavuStock. Cliquez sur « Nouvelle "
                                       "source… » pour créer la première (ex. Magasin, Dépôt central).");
    {
        // No click is queued, so the question is answered by going back and the dialog must give
        // up the save. The inner block ends this Guichet before the next one is built.
        tests::Guichet guichet;  // « Revenir »
        d.enregistrer();
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Sans stock");
        EXPECT_EQ(guichet.vues()[0].texte,
                  "TavuStock n'est pas encore utilisé sur ce poste et aucune source n'est choisie.\n\nAjouter "
                  "l'article seulement dans TavuClient (sans stock) ?\n(« Nouvelle source… » pour le mettre aussi "
                  "en stock.)");
        EXPECT_EQ(d.result(), QDialog::Rejected);
        // result() already equals Rejected on a dialog that was never closed, so the empty
        // resultat is the stronger proof that nothing was saved.
        EXPECT_FALSE(d.resultat.has_value());
    }
    tests::Guichet guichet;
    guichet.cliquer("Ajouter sans stock");
    d.enregistrer();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.resultat.has_value());
    EXPECT_EQ(d.resultat->nom, "Soie");
    EXPECT_FALSE(d.resultat->article_stock_id.has_value());
    EXPECT_TRUE(d.resultat->sources.vide());
    EXPECT_EQ(liste(), QStringList{"Soie"});
    // Adding an article without stock must not create the stock database as a side effect.
    EXPECT_FALSE(QFileInfo::exists(tavustock::config::FICHIER_BASE()));
}

TEST_F(NouvelArticle, EnregistrementDansLesSourcesCochees)
{
    creer_base_stock();
    depot("Magasin");
    depot("Annexe");
    {
        SCOPED_TRACE("nom vide puis aucune source");
        // A name made of spaces counts as missing. Both the name and the source are lacking on the
        // first save, yet only the name is reported, so it is checked first.
        DialogueNouvelArticle d(nullptr, "   ");
        tests::Guichet guichet;
        d.enregistrer();
        d.nom->setText("Soie");
        d.enregistrer();
        ASSERT_EQ(guichet.vues().size(), 2);
        EXPECT_EQ(guichet.vues()[0].titre, "Nom manquant");
        EXPECT_EQ(guichet.vues()[0].texte, "Indiquez le nom de l'article.");
        EXPECT_EQ(guichet.vues()[1].titre, "Source manquante");
        EXPECT_FALSE(d.resultat.has_value());
        EXPECT_TRUE(liste().isEmpty());
    }
    {
        SCOPED_TRACE("nouvel article à 0 (plus tard), prix facultatif");
        // The blocks share the same databases: the article saved here as "Soie fine" is the one
        // that the next block finds again.
        DialogueNouvelArticle d(nullptr, "  Soie   fine ");
        case_source(d, "Magasin")->setChecked(true);
        tests::Guichet guichet;
        d.enregistrer();
        EXPECT_TRUE(guichet.vues().isEmpty());
        ASSERT_TRUE(d.resultat.has_value());
        EXPECT_EQ(d.resultat->nom, "Soie fine");
        EXPECT_EQ(d.resultat->sources.cles(), QStringList{"Magasin"});
        EXPECT_EQ(d.resultat->sources.valeur("Magasin"), 0.0);
        const qint64 id = *d.resultat->article_stock_id;
        // A starting quantity of 0 still writes a stock movement, so the article is attached to
        // the source from the outset.
        const auto m = stock().premiere_ligne("SELECT quantite, notes FROM mouvements WHERE article_id = ?", {id});
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->valeur(0).toDouble(), 0.0);
        EXPECT_EQ(m->valeur(1).toString(), "Stock de départ (article créé depuis TavuClient)");
        // A price left untouched must store no base price at all, rather than a price of 0.
        EXPECT_FALSE(app::tarifs::obtenir_prix_base("Soie fine").has_value());
    }
    {
        SCOPED_TRACE("déjà connu des deux applications");
        DialogueNouvelArticle d(nullptr, "soie FINE");
        // The article so far has stock only in "Magasin"; ticking "Annexe" alone must add the 4
        // units there under the existing article.
        case_source(d, "Annexe")->setChecked(true);
        champ(d, "Annexe")->setValue(4);
        d.prix->setValue(30);
        tests::Guichet guichet;
        d.enregistrer();
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Article déjà présent");
        EXPECT_EQ(guichet.vues()[0].texte, "« soie FINE » existe déjà : il sera ajouté aux sources cochées.");
        ASSERT_TRUE(d.resultat.has_value());
        EXPECT_TRUE(d.resultat->deja_en_stock);
        EXPECT_EQ(niveau(*d.resultat->article_stock_id, tavustock::depot::depot_par_nom("Annexe")->valeur("id").toLongLong()),
                  4.0);
    }
    {
        SCOPED_TRACE("refus de la création");
        // A temporary trigger exists only on the connection that created it, so the refusal relies
        // on the dialog writing through that same connection. This block comes last because the
        // trigger would stop later article creations too.
        stock().executer("CREATE TEMP TRIGGER refus BEFORE INSERT ON articles BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
        DialogueNouvelArticle d(nullptr, "Velours");
        case_source(d, "Magasin")->setChecked(true);
        tests::Guichet guichet;
        d.enregistrer();
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Ajout impossible");
        EXPECT_FALSE(guichet.vues()[0].texte.isEmpty());
        // After a failed write the dialog stays unaccepted and leaves resultat empty, so a caller
        // cannot take the article for saved.
        EXPECT_FALSE(d.resultat.has_value());
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
}

}  // namespace

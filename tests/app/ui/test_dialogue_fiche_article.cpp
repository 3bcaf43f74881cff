// Fiche d'un article : formulaire, stock par source, contrôles et enregistrement.
#include "app/ui/dialogue_fiche_article.h"

#include "articles_test.h"
#include "support/boites_modales.h"

#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/ui/theme.h"
#include "app/ui/widgets.h"
#include "catalogue_articles.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace ca = catalogue_articles;
using app::ui::dialogue_fiche_article::DialogueFicheArticle;
using app::ui::dialogue_fiche_article::nombre_general;

namespace {

// Ce que montre une boîte de message, et le bouton à cliquer (texte), vide : fermer.
struct Boite {
    QString titre, texte;
};

// Helpers for the article form tests. enregistrer and nouvelle_source call the dialog's own
// methods while a responder answers the modal boxes, and return those boxes in the order seen.
// ligne, mouvements and nombre then look at the result in the form and in the two databases,
// client side and stock side. An empty list of boxes only means that nothing was asked or refused,
// so tests also check nom_final, which stays unset until a save succeeds.
class FicheArticle : public tests::BaseArticles {
protected:
    // Appelle enregistrer en répondant à chaque boîte par le bouton `reponse`.
    static QList<Boite> enregistrer(DialogueFicheArticle &d, const QString &reponse = QString())
    {
        QList<Boite> vues;
        // Installed before the call, because each modal box blocks enregistrer until it is
        // answered.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            auto *boite = qobject_cast<QMessageBox *>(w);
            if (!boite) {
                w->close();
                return;
            }
            // Noted before the answer, since the box may be gone once its button is clicked.
            vues.append({boite->windowTitle(), boite->text()});
            for (QAbstractButton *b : boite->buttons())
                if (!reponse.isEmpty() && b->text() == reponse) {
                    b->click();
                    return;
                }
            // With no reply given, or none matching, the box is dismissed, which the form must
            // treat as a no.
            boite->reject();
        });
        d.enregistrer();
        return vues;
    }
    static QList<Boite> nouvelle_source(DialogueFicheArticle &d, const QString &texte)
    {
        QList<Boite> vues;
        tests::RepondeurModal repondeur([&](QWidget *w) {
            // Two modals may follow each other: the input itself, then a message if the name is
            // refused. Only the message is returned, so a blank name ignored by the form also
            // gives an empty list; check the size of _sources to tell.
            if (auto *saisie = qobject_cast<QInputDialog *>(w)) {
                saisie->setTextValue(texte);
                saisie->accept();
            } else if (auto *boite = qobject_cast<QMessageBox *>(w)) {
                vues.append({boite->windowTitle(), boite->text()});
                boite->close();
            }
        });
        d._nouvelle_source();
        return vues;
    }
    static int nombre(commun::sqlite::Connexion &c, const QString &table)
    {
        // The table name goes straight into the SQL text, so pass literal names only.
        return c.valeur("SELECT COUNT(*) FROM " + table).toInt();
    }
    // (type, écart, date, notes, dépôt) des mouvements, dans l'ordre
    static QStringList mouvements()
    {
        QStringList lignes;
        // Sorted by id, so that the strings come in the order the movements were written.
        for (const auto &l : stock().lignes("SELECT m.type_mouvement, m.quantite, m.date_mouvement, m.notes, d.nom "
                                            "FROM mouvements m JOIN depots d ON d.id = m.depot_id ORDER BY m.id"))
            lignes.append(QStringList{l.valeur(0).toString(), nombre_general(l.valeur(1).toDouble()),
                                      l.valeur(2).toString(), l.valeur(3).toString(), l.valeur(4).toString()}
                              .join(" | "));
        return lignes;
    }
    // Returns a copy, but its widget pointers still lead to the live form: setting a value through
    // it changes the dialog.
    static DialogueFicheArticle::LigneSource ligne(const DialogueFicheArticle &d, const QString &source)
    {
        for (const auto &l : d._sources)
            if (l.nom == source)
                return l;
        // ADD_FAILURE marks the test as failed without stopping it, so the empty line returned
        // next has no usable widgets.
        ADD_FAILURE() << "ligne absente : " << source.toStdString();
        return {};
    }
    // Article avec sa fiche de stock, stocké dans les sources données
    static qint64 article_en_stock(const QString &nom, const QList<std::pair<qint64, double>> &stocks,
                                   const commun::Enregistrement &champs = {})
    {
        // The name goes into the client list before the stock record is made, as the form works
        // with both sides. The quantities are set without creating a movement, which is why tests
        // can expect mouvements() to be empty.
        lister(nom);
        const qint64 id = fiche(nom, true, champs);
        for (const auto &[depot_id, q] : stocks)
            quantite(id, depot_id, q);
        return id;
    }
};

TEST_F(FicheArticle, ouverture_en_creation_pour_un_nom_vide_ou_inconnu)
{
    // An unknown name is treated as no name at all: it is not even copied into the name field.
    for (const QString &nom : {QString(), QStringLiteral("Inconnu")}) {
        DialogueFicheArticle d(nullptr, nom);
        EXPECT_TRUE(d.creation);
        EXPECT_EQ(d.windowTitle(), "Nouvel article");
        EXPECT_EQ(d.nom->text(), "");
        EXPECT_EQ(d.categorie->currentText(), "");
        EXPECT_EQ(d.bouton_ok->text(), "Créer l'article");
        EXPECT_TRUE(d.bouton_ok->isDefault());
        EXPECT_EQ(d.bouton_ok->property("role").toString(), "primaire");
        // Zero shows as "(aucun)", because 0 in this field means that no price is set.
        EXPECT_EQ(d.prix->text(), "(aucun)");
        EXPECT_FALSE(d.nom_final.has_value());
        EXPECT_TRUE(d._sources.empty());
        EXPECT_FALSE(d.aucune_source->isHidden());
    }
}

TEST_F(FicheArticle, ouverture_d_un_article_avec_ses_champs_et_ses_prix_speciaux)
{
    lister("Tube 20");
    app::depot::definir_correspondance_article("Tube 20", "Plomberie");
    for (int i = 0; i < 8; ++i)
        prix_special(ajouter_client(QStringLiteral("Client %1").arg(i)), "Tube 20", 10 + i);

    // Opened in lower case on purpose: the lookup ignores case, and the form shows the stored
    // spelling.
    DialogueFicheArticle d(nullptr, "tube 20");
    EXPECT_FALSE(d.creation);
    EXPECT_EQ(d.windowTitle(), "Article — Tube 20");
    EXPECT_EQ(d.bouton_ok->text(), "Enregistrer");
    EXPECT_EQ(d.nom->text(), "Tube 20");
    EXPECT_EQ(d.categorie->currentText(), "Plomberie");
    auto *formulaire = d.findChild<QFormLayout *>();
    ASSERT_NE(formulaire, nullptr);
    // Seven labelled rows, plus a last one that holds only the help text about special prices.
    ASSERT_EQ(formulaire->rowCount(), 8);
    QStringList libelles;
    for (int i = 0; i < 7; ++i)
        libelles << qobject_cast<QLabel *>(formulaire->itemAt(i, QFormLayout::LabelRole)->widget())->text();
    EXPECT_EQ(libelles, (QStringList{"Nom", "Catégorie", "Unité", "Prix de base (DH)", "Seuil de réappro",
                                     "Prix de revient (DH)", "Code-barres"}));
    auto *aide = qobject_cast<QLabel *>(formulaire->itemAt(7, QFormLayout::FieldRole)->widget());
    ASSERT_NE(aide, nullptr);
    EXPECT_EQ(aide->text(), "8 client(s) ont un prix spécial pour cet article (onglet Tarifs).");

    // Sans prix de base, comme pour un 0 tapé : aucun prix
    EXPECT_EQ(d.prix->text(), "(aucun)");
    EXPECT_TRUE(d._champs().valeur("prix_base").isNull());
    d.prix->setValue(12.5);
    EXPECT_DOUBLE_EQ(d._champs().valeur("prix_base").toDouble(), 12.5);
    // Going back to 0 must give null and not a price of zero, so that an emptied field removes the
    // price.
    d.prix->setValue(0);
    EXPECT_TRUE(d._champs().valeur("prix_base").isNull());

    // Surrounding spaces are trimmed when the fields are collected, not while typing.
    d.categorie->setCurrentText("  Sanitaire ");
    d.code_barres->setText(" 123 ");
    const auto champs = d._champs();
    // The name is not among the keys: renaming goes through its own path, with the merge question
    // tested further down.
    EXPECT_EQ(champs.cles(), (QStringList{"categorie", "prix_base", "unite", "seuil", "prix_revient", "code_barres"}));
    EXPECT_EQ(champs.valeur("categorie").toString(), "Sanitaire");
    EXPECT_EQ(champs.valeur("code_barres").toString(), "123");
}

TEST_F(FicheArticle, unite_de_la_fiche_ou_de_l_unite_de_travail_et_verrou_des_mouvements)
{
    creer_base_stock();
    const qint64 depot_a = depot("Dépôt A");
    article_en_stock("Vis", {}, {{"unite", "Quantité"}});
    // "Kg" is neither of the two units the cases expect to see, so this record tests what the form
    // falls back to.
    article_en_stock("Câble", {}, {{"unite", "Kg"}});
    lister("Sans fiche");
    struct Cas {
        QString article, travail, attendu;
    };
    // The record's unit wins over the working unit: Vis stays on Quantité under "metre". A unit
    // other than Quantité, such as Kg, is shown as Mètre even under "quantite". Only without a
    // record does the working unit decide.
    for (const Cas &c : {Cas{"Vis", "metre", "Quantité"}, Cas{"Câble", "quantite", "Mètre"},
                         Cas{"Sans fiche", "metre", "Mètre"}, Cas{"Sans fiche", "quantite", "Quantité"},
                         Cas{"", "quantite", "Quantité"}}) {
        app::depot::definir_parametre("unite_travail", c.travail);
        DialogueFicheArticle d(nullptr, c.article);
        EXPECT_EQ(d.unite->currentText(), c.attendu) << c.article.toStdString() << " " << c.travail.toStdString();
        EXPECT_TRUE(d.unite->isEnabled());
        EXPECT_TRUE(d.unite->toolTip().isEmpty());
    }

    const qint64 vis = *ca::fiche("Vis")->article_id;
    // A single movement is enough to lock the unit, since quantities already recorded would change
    // meaning with it.
    tests::ecrire(stock(), "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, cree_le) "
                     "VALUES ('2026-01-02', ?, ?, 'Entrée', 4, '2026-01-02T10:00:00')",
                     {vis, depot_a});
    // Done before the dialog is built, because the lock is decided from what the stock base holds
    // at that moment.
    stock().valider();
    DialogueFicheArticle d(nullptr, "Vis");
    EXPECT_FALSE(d.unite->isEnabled());
    EXPECT_EQ(d.unite->toolTip(), "L'article a déjà des mouvements de stock : son unité ne change plus.");
}

TEST_F(FicheArticle, une_ligne_par_depot_actif_et_nouvelles_sources)
{
    creer_base_stock();
    const qint64 a = depot("Dépôt A");
    depot("Dépôt B");
    // Inactive, so it gets no line: two sources are expected out of three.
    depot("Ancien", false);
    // A level of 0 still makes the depot a source of the article, unlike having no level at all.
    article_en_stock("Tube", {{a, 0.0}});

    DialogueFicheArticle d(nullptr, "Tube");
    ASSERT_EQ(d._sources.size(), 2u);
    EXPECT_TRUE(d.aucune_source->isHidden());
    const auto la = ligne(d, "Dépôt A"), lb = ligne(d, "Dépôt B");
    EXPECT_TRUE(la.case_source->isChecked());
    EXPECT_EQ(la.quantite->text(), "0,00");
    // ouverture keeps the level read at opening: 0.0 for a source at zero, empty for a depot that
    // does not hold the article. Saving needs that difference to know what has changed.
    EXPECT_EQ(la.ouverture, std::optional<double>(0.0));
    EXPECT_FALSE(lb.case_source->isChecked());
    EXPECT_FALSE(lb.quantite->isEnabled());
    EXPECT_FALSE(lb.ouverture.has_value());

    la.quantite->setValue(7);
    // Unticking takes the source out of the choice but leaves the 7 in its field, so ticking again
    // brings it back.
    la.case_source->setChecked(false);
    EXPECT_FALSE(la.quantite->isEnabled());
    EXPECT_TRUE(d.sources_choisies().empty());
    la.case_source->setChecked(true);
    EXPECT_EQ(d.sources_choisies(), (std::vector<std::pair<QString, double>>{{"Dépôt A", 7.0}}));

    // Runs of spaces, non-breaking ones included, shrink to one and the ends are trimmed: "Dépôt
    // Sud".
    EXPECT_TRUE(nouvelle_source(d, "  Dépôt \u00a0 Sud ").isEmpty());
    ASSERT_EQ(d._sources.size(), 3u);
    EXPECT_EQ(d._sources.back().nom, "Dépôt Sud");
    EXPECT_TRUE(d._sources.back().case_source->isChecked());
    // A source just typed has no opening level, like a depot the article was never in.
    EXPECT_FALSE(d._sources.back().ouverture.has_value());

    // Duplicates are found without regard to case, and the message repeats the name as it was
    // typed.
    const auto refus = nouvelle_source(d, "dépôt sud");
    ASSERT_EQ(refus.size(), 1);
    EXPECT_EQ(refus[0].titre, "Source déjà présente");
    EXPECT_EQ(refus[0].texte, "« dépôt sud » est déjà dans la liste.");
    EXPECT_EQ(d._sources.size(), 3u);
    // Accents do count: "Depot Sud" is another source than "Dépôt Sud".
    EXPECT_TRUE(nouvelle_source(d, "Depot Sud").isEmpty());
    EXPECT_EQ(d._sources.size(), 4u);
    // A blank name is dropped without a message and without a new line.
    EXPECT_TRUE(nouvelle_source(d, "   ").isEmpty());
    EXPECT_EQ(d._sources.size(), 4u);
}

TEST_F(FicheArticle, sans_source_le_texte_disparait_avec_la_premiere_ajoutee)
{
    DialogueFicheArticle d;
    // isHidden() reads the label's own state, so the window does not need to be shown.
    EXPECT_FALSE(d.aucune_source->isHidden());
    nouvelle_source(d, "Magasin");
    EXPECT_TRUE(d.aucune_source->isHidden());
}

TEST_F(FicheArticle, controles_qui_n_ecrivent_rien)
{
    creer_base_stock();
    depot("Dépôt A");
    // Counted after the set-up, so that any later difference comes from the refused saves.
    const int journal = nombre(conn(), "journal"), listes = nombre(conn(), "listes");
    struct Cas {
        QString nom, date, titre;
    };
    // Each case fails at the first check it meets, which fixes their order: name, date, then
    // source. The first one also has no date, yet only the name is reported; the two bad dates
    // also lack a source. A name made only of special spaces counts as empty, and 31 February is
    // refused although well formed.
    for (const Cas &c : {Cas{"\u00a0\u00a0 \u202f", "", "Nom manquant"}, Cas{"Tube", "31/02/2026", "Date invalide"},
                         Cas{"Tube", "", "Date invalide"}, Cas{"Tube", "01/03/2026", "Source manquante"}}) {
        DialogueFicheArticle d;
        d.show();
        d.nom->setText(c.nom);
        d.date->setText(c.date);
        // Focus is put elsewhere first, so finding it on the name field shows that the refusal
        // moved it there.
        d.code_barres->setFocus();
        const auto vues = enregistrer(d);
        ASSERT_EQ(vues.size(), 1) << c.titre.toStdString();
        EXPECT_EQ(vues[0].titre, c.titre);
        if (c.titre == "Nom manquant") {
            EXPECT_EQ(d.focusWidget(), d.nom);
        }
        EXPECT_FALSE(d.nom_final.has_value());
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(nombre(conn(), "journal"), journal);
    EXPECT_EQ(nombre(conn(), "listes"), listes);
    EXPECT_EQ(nombre(stock(), "articles"), 0);
}

TEST_F(FicheArticle, creation_avec_fiche_de_stock_et_stock_de_depart)
{
    creer_base_stock();
    depot("Dépôt A");
    depot("Dépôt B");
    DialogueFicheArticle d;
    // The name is cleaned like a source name: " Tube  40 " is stored as "Tube 40".
    d.nom->setText(" Tube  40 ");
    d.categorie->setCurrentText("Plomberie");
    d.unite->setCurrentIndex(1);
    d.prix->setValue(25);
    d.seuil->setValue(3);
    d.prix_revient->setValue(18.5);
    d.code_barres->setText("999");
    d.date->definir_iso("2026-03-04");
    ligne(d, "Dépôt A").case_source->setChecked(true);
    ligne(d, "Dépôt A").quantite->setValue(5);
    // Ticked but left at 0, to see whether an empty source is recorded too.
    ligne(d, "Dépôt B").case_source->setChecked(true);

    EXPECT_TRUE(enregistrer(d).isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.nom_final, std::optional<QString>("Tube 40"));
    EXPECT_TRUE(liste().contains("Tube 40"));
    const auto carte = ca::fiche("Tube 40");
    ASSERT_TRUE(carte);
    EXPECT_EQ(carte->categorie, "Plomberie");
    EXPECT_EQ(carte->prix_base, std::optional<double>(25));
    EXPECT_EQ(carte->unite, "Quantité");
    EXPECT_DOUBLE_EQ(carte->seuil, 3);
    EXPECT_DOUBLE_EQ(carte->prix_revient, 18.5);
    EXPECT_EQ(carte->code_barres, "999");
    // Both ticked sources get a movement dated from the form, even the one at 0. The order is that
    // of the lines in the form.
    EXPECT_EQ(mouvements(), (QStringList{"Ajustement inventaire | 5 | 2026-03-04 | Stock de départ (onglet Articles) | Dépôt A",
                                         "Ajustement inventaire | 0 | 2026-03-04 | Stock de départ (onglet Articles) | Dépôt B"}));
}

TEST_F(FicheArticle, creation_sans_stock_reste_cote_client)
{
    DialogueFicheArticle d;
    d.nom->setText("Coude");
    // The threshold belongs to the stock record, but filling it in is not enough to create a stock
    // base.
    d.seuil->setValue(3);
    EXPECT_TRUE(enregistrer(d).isEmpty());
    EXPECT_EQ(d.nom_final, std::optional<QString>("Coude"));
    EXPECT_TRUE(liste().contains("Coude"));
    // With no stock base and no source, the article is only added to the client list.
    EXPECT_FALSE(base_stock_existe());
}

TEST_F(FicheArticle, creation_sans_stock_avec_une_nouvelle_source_cree_la_base_de_stock)
{
    DialogueFicheArticle d;
    d.nom->setText("Coude");
    // Unlike the previous test, a source is given, and that is what makes the save create the
    // stock base along with the depot.
    nouvelle_source(d, "Magasin");
    d._sources.back().quantite->setValue(2);
    d.date->definir_iso("2026-05-06");
    EXPECT_TRUE(enregistrer(d).isEmpty());
    EXPECT_EQ(d.nom_final, std::optional<QString>("Coude"));
    ASSERT_TRUE(base_stock_existe());
    EXPECT_EQ(mouvements(),
              QStringList{"Ajustement inventaire | 2 | 2026-05-06 | Stock de départ (onglet Articles) | Magasin"});
}

TEST_F(FicheArticle, creation_sous_le_nom_d_un_article_archive_refusee)
{
    creer_base_stock();
    depot("Dépôt A");
    // Archived: it is still in the stock base and so keeps its name reserved.
    fiche("Tube Cuivre", false);
    const int listes = nombre(conn(), "listes");
    DialogueFicheArticle d;
    // Case and the double space do not hide the match with "Tube Cuivre", whose stored spelling
    // appears in the message.
    d.nom->setText("TUBE  cuivre");
    ligne(d, "Dépôt A").case_source->setChecked(true);
    const auto vues = enregistrer(d);
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Enregistrement impossible");
    EXPECT_EQ(vues[0].texte, "« Tube Cuivre » existe déjà (archivé : réactivez-le).");
    EXPECT_FALSE(d.nom_final.has_value());
    // The refusal leaves the client list as it was, so no name remains there without its stock
    // record.
    EXPECT_EQ(nombre(conn(), "listes"), listes);
    EXPECT_EQ(nombre(stock(), "articles"), 1);
}

TEST_F(FicheArticle, source_decochee_avec_stock_mise_a_zero_puis_retiree)
{
    creer_base_stock();
    const qint64 a = depot("Dépôt A");
    const qint64 id = article_en_stock("Tube", {{a, 12.5}});
    DialogueFicheArticle d(nullptr, "Tube");
    d.date->definir_iso("2026-02-10");
    ligne(d, "Dépôt A").quantite->setValue(3);  // valeur laissée dans le champ : ignorée
    ligne(d, "Dépôt A").case_source->setChecked(false);

    // Going back must leave everything untouched, and the same window can then be saved again with
    // another answer.
    auto vues = enregistrer(d, "Revenir");
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Retirer de sources");
    // The quantity is written by nombre_general, hence "12.5" with a point where the form's fields
    // use a comma.
    EXPECT_EQ(vues[0].texte, "Il reste du stock dans les sources décochées :\n• Dépôt A : 12.5\n\nMettre ces "
                             "quantités à 0 (ajustement d'inventaire) et retirer l'article de ces sources ?");
    EXPECT_TRUE(mouvements().isEmpty());
    EXPECT_FALSE(d.nom_final.has_value());

    vues = enregistrer(d, "Mettre à 0 et retirer");
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(d.nom_final, std::optional<QString>("Tube"));
    // The adjustment starts from the stock of 12.5 and goes down to 0, so it is -12.5; the 3 left
    // in the field plays no part.
    EXPECT_EQ(mouvements(),
              QStringList{"Ajustement inventaire | -12.5 | 2026-02-10 | Quantité modifiée dans l'onglet Articles | Dépôt A"});
    // The level row is deleted, not left at 0, since a row at 0 would still count as a source at
    // the next opening.
    EXPECT_EQ(stock().valeur("SELECT COUNT(*) FROM stock WHERE article_id = ?", {id}).toInt(), 0);
}

TEST_F(FicheArticle, quantites_inchangees_n_ecrivent_rien)
{
    creer_base_stock();
    const qint64 a = depot("Dépôt A"), b = depot("Dépôt B");
    // One level is negative, to check that it is shown as it is and not taken for a change.
    article_en_stock("Tube", {{a, 4.25}, {b, -3}});
    DialogueFicheArticle d(nullptr, "Tube");
    EXPECT_DOUBLE_EQ(ligne(d, "Dépôt B").quantite->value(), -3);
    // A gap of 1e-10 counts as no change, so rounding noise does not add a movement to the
    // history.
    ligne(d, "Dépôt A").quantite->setValue(4.25 + 1e-10);
    EXPECT_TRUE(enregistrer(d).isEmpty());
    EXPECT_EQ(d.nom_final, std::optional<QString>("Tube"));
    EXPECT_TRUE(mouvements().isEmpty());
}

TEST_F(FicheArticle, renommage_sur_un_autre_article_demande_la_fusion)
{
    creer_base_stock();
    const qint64 a = depot("Dépôt A");
    // 2 in one article and 3 in the other, in the same depot, so a merge must give 5.
    article_en_stock("Tube", {{a, 2}});
    article_en_stock("Tuyau", {{a, 3}});
    {
        DialogueFicheArticle d(nullptr, "Tube");
        d.nom->setText("Tuyau");
        d.categorie->setCurrentText("Autre");
        // The question comes before any field is written: after "Revenir", Tube still exists and
        // its category is still empty.
        const auto vues = enregistrer(d, "Revenir");
        ASSERT_EQ(vues.size(), 1);
        EXPECT_EQ(vues[0].titre, "Fusionner deux articles");
        EXPECT_EQ(vues[0].texte, "« Tuyau » existe déjà.\n\nFusionner « Tube » dans « Tuyau » ? Les opérations, prix "
                                 "et stock passent sur « Tuyau » (stock additionné source par source). Les autres "
                                 "réglages de cette fiche ne sont pas repris.");
        EXPECT_FALSE(d.nom_final.has_value());
        EXPECT_TRUE(ca::fiche("Tube").has_value());
        EXPECT_EQ(ca::fiche("Tube")->categorie, "");
    }
    DialogueFicheArticle d(nullptr, "Tube");
    d.nom->setText("Tuyau");
    d.categorie->setCurrentText("Autre");
    // This quantity and the category must both be ignored, as the merge does not take over the
    // form's other settings.
    ligne(d, "Dépôt A").quantite->setValue(50);
    EXPECT_EQ(enregistrer(d, "Fusionner").size(), 1);
    EXPECT_EQ(d.nom_final, std::optional<QString>("Tuyau"));
    EXPECT_FALSE(liste().contains("Tube"));
    const auto carte = ca::fiche("Tuyau");
    EXPECT_EQ(carte->categorie, "");
    // 2 + 3 = 5: the stored levels are added and the 50 typed above does not count.
    EXPECT_DOUBLE_EQ(carte->stock_total, 5);
}

TEST_F(FicheArticle, renommage_de_casse_sans_question_et_unite_verrouillee_gardee)
{
    creer_base_stock();
    const qint64 a = depot("Dépôt A");
    // Stored in lower case and in Quantité, the two things the save is then asked to change.
    const qint64 id = article_en_stock("tube", {{a, 1}}, {{"unite", "Quantité"}});
    tests::ecrire(stock(), "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, cree_le) "
                     "VALUES ('2026-01-02', ?, ?, 'Entrée', 1, '2026-01-02T10:00:00')",
                     {id, a});
    stock().valider();
    DialogueFicheArticle d(nullptr, "tube");
    ASSERT_FALSE(d.unite->isEnabled());
    // A disabled list can still be changed from code, so this checks that the save itself protects
    // the unit, and not just the greyed widget.
    d.unite->setCurrentIndex(0);
    d.nom->setText("Tube");
    // Only the case differs, so the name matches the article itself and no merge is proposed.
    EXPECT_TRUE(enregistrer(d).isEmpty());
    EXPECT_EQ(d.nom_final, std::optional<QString>("Tube"));
    EXPECT_TRUE(liste().contains("Tube"));
    EXPECT_EQ(ca::fiche("Tube")->unite, "Quantité");
}

TEST_F(FicheArticle, refus_en_cours_de_route_garde_les_etapes_faites)
{
    creer_base_stock();
    const qint64 a = depot("Dépôt A");
    // At 0 when the window opens, so unticking the source later asks no question about remaining
    // stock.
    const qint64 id = article_en_stock("Tube", {{a, 0}});
    DialogueFicheArticle d(nullptr, "Tube");
    d.categorie->setCurrentText("Plomberie");
    ligne(d, "Dépôt A").case_source->setChecked(false);
    quantite(id, a, 6);  // une autre connexion a changé le stock entre-temps

    const auto vues = enregistrer(d);
    // The only box is the error: the form relied on the 0 it had read, and the removal was refused
    // because the level is now 6.
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Enregistrement impossible");
    EXPECT_FALSE(vues[0].texte.isEmpty());
    EXPECT_FALSE(d.nom_final.has_value());
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The steps are not undone together: the category was saved before the removal failed, while
    // the stock keeps its 6. nom_final stays unset, so the caller does not take the save as
    // complete.
    EXPECT_EQ(ca::fiche("Tube")->categorie, "Plomberie");
    EXPECT_DOUBLE_EQ(niveau(id, a), 6);
}

TEST(NombreGeneral, six_chiffres_significatifs)
{
    EXPECT_EQ(nombre_general(12.5), "12.5");
    EXPECT_EQ(nombre_general(3.0), "3");
    // Beyond six significant digits the number is rounded and goes to exponent form: 1234567
    // becomes 1.23457e+06.
    EXPECT_EQ(nombre_general(1234567.0), "1.23457e+06");
    // The smallest power of ten still written without an exponent.
    EXPECT_EQ(nombre_general(0.0001), "0.0001");
}

}  // namespace

// --- Captures (sous Xvfb, avec TAVU_CAPTURE_FICHE = dossier de sortie) ---

namespace {

TEST_F(FicheArticle, Captures)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURE_FICHE");
    // Skipped, not failed, when the folder is not given, so ordinary runs do not write images.
    if (dossier.isEmpty())
        GTEST_SKIP() << "sans TAVU_CAPTURE_FICHE";
    creer_base_stock();
    QList<std::pair<qint64, double>> stocks;
    for (int i = 1; i <= 12; ++i) {
        // Padded to two digits, so that names sort in numeric order: "Dépôt 02" before "Dépôt 10".
        const qint64 id = depot(QStringLiteral("Dépôt %1").arg(i, 2, 10, QChar('0')));
        // Every third depot is left without the article, which gives 8 ticked lines out of 12,
        // from 1.5 up to 16.5 for the eleventh.
        if (i % 3 != 0)
            stocks.append({id, i * 1.5});
    }
    article_en_stock("Tube 20", stocks, {{"unite", "Mètre"}, {"seuil_reappro", 10}, {"code_barres", "611000123"}});
    prix_base("Tube 20", 42.5);
    prix_special(ajouter_client("Dupont"), "Tube 20", 40);
    for (const QString &theme : {QStringLiteral("clair"), QStringLiteral("sombre")}) {
        // Applied before the window is built, so that its widgets are created under the right
        // theme.
        app::ui::theme::appliquer(theme);
        for (const QString &nom : {QString(), QStringLiteral("Tube 20")}) {
            // The null name opens the form in creation mode, the other in edit mode: four images
            // over the two themes.
            DialogueFicheArticle d(nullptr, nom);
            d.show();
            // Lets the event loop run so that the window is laid out and painted before it is
            // grabbed.
            QTest::qWait(300);
            d.grab().save(dossier + "/fiche_" + (nom.isEmpty() ? "creation" : "modification") + "_" + theme + ".png");
        }
    }
}

}  // namespace

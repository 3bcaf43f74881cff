// Éditeur de BL : lignes de bon, totaux, cellules de stock et suivi des lignes
// (activité, unité, prix proposé, client, suppression, source par défaut).
#include "bon_livraison_test.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"

#include "app/tarifs.h"

#include <QTableWidget>

using namespace tests;
namespace depot = app::depot;
namespace stock = tavustock::depot;
namespace bl = app::ui::dialogue_bon_livraison;
using bl::DialogueBonLivraison;
using app::pieces::LigneBonPreremplie;
using commun::Enregistrement;

namespace {

// Builds a prefilled line for the tests. The activity is "Tissu" for each of them, and price and
// source can be left out.
LigneBonPreremplie pre(const QString &article, double metrage, double prix = 0.0, const QString &source = {})
{
    LigneBonPreremplie l;
    l.article = article;
    l.metrage = metrage;
    l.prix = prix;
    l.activite = "Tissu";
    // The test is on null, not on empty. Without a source argument the field keeps whatever
    // LigneBonPreremplie starts with, while an explicit "" would be assigned.
    if (!source.isNull())
        l.source = source;
    return l;
}

// Stock : Toile au mètre (70 m au Dépôt et 70 m à l'Autre), Bouton à la pièce (5 au Dépôt).
class LignesBL : public BaseEditeurBL {
protected:
    void SetUp() override
    {
        BaseEditeurBL::SetUp();
        depot::definir_activites({"Tissu", "Mercerie"});
        dupont = ajouter_client("Dupont");
    }
    // Opt-in stock. A test that skips this call runs without the articles, depots and movements
    // below, and there the stock cell of a line stays empty.
    void avec_stock()
    {
        stock_avec_depots({"Dépôt", "Autre"});
        const qint64 d = stock::depot_par_nom("Dépôt")->valeur("id").toLongLong();
        const qint64 a = stock::depot_par_nom("Autre")->valeur("id").toLongLong();
        const qint64 toile = stock::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
        const qint64 bouton = stock::creer_article({{"nom", "Bouton"}, {"unite", "Quantité"}});
        stock::creer_mouvement(toile, d, "Entrée", 70);
        stock::creer_mouvement(toile, a, "Entrée", 70);
        stock::creer_mouvement(bouton, d, "Entrée", 5);
    }
    // Opens the editor for dupont with an empty list of saved operations, so the lines arrive as
    // prefilled ones. Tests that need saved lines construct DialogueBonLivraison themselves and
    // pass the records as third argument.
    std::unique_ptr<DialogueBonLivraison> bon(const QList<LigneBonPreremplie> &lignes,
                                              const QString &mode = "livraison")
    {
        return std::make_unique<DialogueBonLivraison>(nullptr, dupont, QList<Enregistrement>{}, QString(), mode,
                                                      lignes);
    }
    static QString style(const std::shared_ptr<bl::LigneEditeur> &l) { return l->stock->styleSheet(); }
    qint64 dupont = 0;
};

// The colours are compared as whole style sheet strings, so a change of spacing in the dialog's
// style breaks these tests. A shortage uses the amber string with a bold suffix, and an unknown
// article uses it bare.
const QString VERT = "color: #1b7f3b;";
const QString AMBRE = "color: #a85f00;";

TEST_F(LignesBL, Totaux)
{
    avec_stock();
    struct Cas {
        QList<LigneBonPreremplie> lignes;
        QString mode;
        QString unite_travail;
        QString totaux;
    };
    // In the first case, 100.5 × 30 = 3015 and 20 × 30 = 600 give 3615. In the mixed case, metres
    // and pieces are added up separately (60 + 60 = 120 and 5), while the amounts share one total:
    // 60 + 60 + 10 = 130. With no lines, the working unit picks the label and the quantity is
    // written as a bare 0.
    const QList<Cas> cas{
        {{pre("Toile", 100.5, 30), pre("Toile", 20, 30)},
         "livraison",
         "metre",
         "Lignes : 2     Total métrage : 120,50     Total du BL : 3 615,00 DH"},
        {{}, "livraison", "metre", "Lignes : 0     Total métrage : 0     Total du BL : 0,00 DH"},
        {{}, "livraison", "quantite", "Lignes : 0     Total quantité : 0     Total du BL : 0,00 DH"},
        {{pre("Toile", 60, 1, "Autre"), pre("Toile", 60, 1, "Dépôt"), pre("Bouton", 5, 2, "Dépôt")},
         "livraison",
         "metre",
         "Lignes : 3     Total métrage : 120,00     Total quantité : 5,00     Total du BL : 130,00 DH"},
        // Total du papier : les montants des lignes arrondis chacun au centime
        // (2,5 × 10,05 = 25,125 → 25,12), pas la somme non arrondie (50,25).
        {{pre("Toile", 2.5, 10.05), pre("Toile", 2.5, 10.05)},
         "livraison",
         "metre",
         "Lignes : 2     Total métrage : 5,00     Total du BL : 50,24 DH"},
        // Sans unité connue du stock : l'unité de travail.
        {{pre("Inconnu", 3, 10)}, "retour", "quantite",
         "Lignes : 1     Total quantité : 3,00     Montant de l'avoir : 30,00 DH"},
    };
    for (const Cas &c : cas) {
        // The parameter is set before the dialog is built, because the totals are read straight
        // after construction.
        depot::definir_parametre("unite_travail", c.unite_travail);
        auto d = bon(c.lignes, c.mode);
        EXPECT_EQ(d->totaux->text(), c.totaux);
    }
    // Un montant nul laisse la cellule vide ; un montant s'écrit en DH.
    auto d = bon({pre("Toile", 2, 0), pre("Toile", 2, 1234.5)});
    EXPECT_EQ(d->_lignes[0]->montant->text(), "");
    EXPECT_EQ(d->_lignes[1]->montant->text(), "2 469,00 DH");
    // Two prefilled lines still leave a third, blank row. It shows no amount, and the line count
    // in the totals ignores it.
    EXPECT_EQ(d->_lignes[2]->montant->text(), "");
    EXPECT_TRUE(d->totaux->text().startsWith("Lignes : 2     "));
}

TEST_F(LignesBL, StockCumuleParArticleEtDepot)
{
    avec_stock();
    // Both rows draw on the same article in the same depot, so the second starts from what the
    // first leaves: 70 − 40 = 30, then 30 − 50 = −20.
    auto d = bon({pre("Toile", 40, 0, "Dépôt"), pre("Toile", 50, 0, "Dépôt")});
    // These are references into the dialog's list, so they hold as long as no row is added or
    // removed. The test changes values and leaves the list alone.
    const auto &a = d->_lignes[0];
    const auto &b = d->_lignes[1];
    EXPECT_EQ(a->stock->text(), "Stock : 70,00 m → 30,00 m");
    EXPECT_EQ(style(a), VERT);
    // The negative figure is written with the Unicode minus sign U+2212, so a plain hyphen here
    // would not match.
    EXPECT_EQ(b->stock->text(), QString("Stock : 30,00 m → \u221220,00 m"));
    EXPECT_EQ(style(b), AMBRE + " font-weight: bold;");
    EXPECT_EQ(d->_lignes[2]->stock->text(), "");
    EXPECT_EQ(style(d->_lignes[2]), "");
    // isHidden() reports the widget's own hidden state. isVisible() would also depend on the
    // dialog being on screen, and the test does not show it.
    EXPECT_FALSE(d->alerte->isHidden());
    EXPECT_EQ(d->alerte->text(), "Stock insuffisant sur 1 ligne(s). Vous pourrez enregistrer quand même : le stock "
                                 "passera alors en négatif.");
    EXPECT_TRUE(d->totaux->text().contains("Total métrage : 90,00"));

    // Changing the quantity recalculates the cell and the warning at once: 30 − 20 = 10 is no
    // longer short, so the style turns green and the warning disappears.
    b->metrage->setValue(20);
    EXPECT_EQ(b->stock->text(), "Stock : 30,00 m → 10,00 m");
    EXPECT_EQ(style(b), VERT);
    EXPECT_TRUE(d->alerte->isHidden());

    // Deux dépôts : chacun son stock.
    auto deux = bon({pre("Toile", 40, 0, "Dépôt"), pre("Toile", 50, 0, "Autre")});
    // The 40 m taken from "Dépôt" do not touch "Autre", so this row starts from the full 70: 70 −
    // 50 = 20.
    EXPECT_EQ(deux->_lignes[1]->stock->text(), "Stock : 70,00 m → 20,00 m");
    EXPECT_TRUE(deux->alerte->isHidden());
}

TEST_F(LignesBL, ArticleOuEmplacementInconnu)
{
    avec_stock();
    auto d = bon({pre("Inconnu", 1, 0, "Dépôt")});
    EXPECT_EQ(d->_lignes[0]->stock->text(), "Article absent de TavuStock : stock non déduit");
    EXPECT_EQ(style(d->_lignes[0]), AMBRE);
    EXPECT_EQ(d->alerte->text(), "1 ligne(s) : article ou emplacement inconnu de TavuStock, stock non déduit.");

    // Mixes both kinds of warning. Toile at 80 exceeds the 70 in stock and counts as one shortage.
    // The unknown article and the unknown location "Fermé" count together as two undeducted lines.
    // The two messages are joined by a line break, shortage first.
    auto deux = bon({pre("Inconnu", 1, 0, "Dépôt"), pre("Toile", 80, 0, "Dépôt"), pre("Toile", 1, 0, "Fermé")});
    EXPECT_EQ(deux->_lignes[2]->stock->text(), "Emplacement inconnu : stock non déduit");
    EXPECT_EQ(deux->alerte->text(),
              "Stock insuffisant sur 1 ligne(s). Vous pourrez enregistrer quand même : le stock passera alors en "
              "négatif.\n2 ligne(s) : article ou emplacement inconnu de TavuStock, stock non déduit.");
}

TEST_F(LignesBL, RetourEtBonEnregistre)
{
    avec_stock();
    // A return adds to the stock instead of taking from it: 5 + 10 = 15. The same quantity on a
    // delivery would exceed the 5 in stock, but here no warning appears.
    auto r = bon({pre("Bouton", 10, 0, "Dépôt")}, "retour");
    EXPECT_EQ(r->_lignes[0]->stock->text(), "Revient en stock : +10,00 unité(s) (5,00 → 15,00)");
    EXPECT_EQ(style(r->_lignes[0]), VERT);
    EXPECT_TRUE(r->alerte->isHidden());

    // Ligne enregistrée qui a pris 40 m (stock tombé à 30) : les 40 comptent.
    const qint64 op = depot::creer_operation(dupont, {{"date_operation", "2026-03-03"},
                                                      {"type_operation", "Livraison"},
                                                      {"numero_bl", "2600001"},
                                                      {"article", "Toile"},
                                                      {"activite", "Tissu"},
                                                      {"source", "Dépôt"},
                                                      {"metrage", 40},
                                                      {"prix_unitaire", 10}});
    // The stock now stands at 30. The dialog gives the line's own 40 back before deducting it
    // again, so the cell reads 70 → 30. Without that step, reopening the note would show 30 → −10
    // and warn of a shortage.
    DialogueBonLivraison d(nullptr, dupont, {ligne(op)});
    EXPECT_EQ(d._lignes[0]->stock->text(), "Stock : 70,00 m → 30,00 m");
}

TEST_F(LignesBL, SansStockEtDonneesDesLignes)
{
    depot::definir_parametre("unite_travail", "quantite");
    const qint64 op = ajouter_operation(dupont, {{"numero_bl", "7"},
                                                 {"date_operation", "2026-03-03"},
                                                 {"article", "Toile"},
                                                 {"activite", "Tissu"},
                                                 {"source", "Nord"},
                                                 {"metrage", 4},
                                                 {"prix_unitaire", 2.5},
                                                 {"type_remise", "Prix/m"},
                                                 {"remise", 2}});
    // avec_stock() is not called here, so there is no stock to compare with: the cell stays empty
    // and no warning shows.
    DialogueBonLivraison d(nullptr, dupont, {ligne(op)});
    const auto &l = d._lignes[0];
    EXPECT_EQ(l->source->currentText(), "Nord");
    EXPECT_EQ(l->stock->text(), "");
    EXPECT_TRUE(d.alerte->isHidden());
    // The label follows the working unit, here "quantite", although the saved type is "Prix/m".
    // The expected record below shows that the stored value keeps its original form.
    EXPECT_EQ(l->type_remise->currentText(), "Prix/Qté");
    // The gross amount is 4 × 2.5 = 10, and the discount brings it to 8.
    EXPECT_EQ(d.totaux->text(), "Lignes : 1     Total quantité : 4,00     Total du BL : 8,00 DH");
    // The source box shows "Nord", yet the collected data carries an empty source when there is no
    // stock. The whole record is compared, so a field added to _donnees_lignes() has to be added
    // here too.
    const Enregistrement attendu{{"operation_id", op},   {"article", "Toile"},    {"activite", "Tissu"},
                                 {"source", ""},         {"metrage", 4.0},        {"prix_unitaire", 2.5},
                                 {"type_remise", "Prix/m"}, {"remise", 2.0}};
    EXPECT_EQ(d._donnees_lignes().first(), attendu);
}

TEST_F(LignesBL, UniteDeLArticle)
{
    avec_stock();
    // The working unit is set to pieces so that the fallback can be told apart from the article's
    // own unit. Toile still shows metres, while "Inconnu", which has no unit in stock, gets no
    // suffix and the label "Prix/Qté".
    depot::definir_parametre("unite_travail", "quantite");
    auto d = bon({pre("Toile", 1), pre("Bouton", 1), pre("Inconnu", 1)});
    struct Attendu {
        QString suffixe, libelle;
    };
    const QList<Attendu> attendus{{" m", "Prix/m"}, {" u.", "Prix/u."}, {"", "Prix/Qté"}};
    for (int i = 0; i < 3; ++i) {
        const auto &l = d->_lignes[i];
        EXPECT_EQ(l->metrage->suffix(), attendus[i].suffixe) << i;
        EXPECT_EQ(l->type_remise->itemText(1), attendus[i].libelle) << i;
        // Index 1 is the price-per-unit discount, whatever its label says. The three labels
        // differ, but the collected value is "Prix/m" for each row, so display and storage must
        // stay separate.
        l->type_remise->setCurrentIndex(1);
        EXPECT_EQ(d->_donnees_lignes()[i].valeur("type_remise").toString(), "Prix/m") << i;
    }
    // Changer d'article suit la nouvelle unité.
    d->_lignes[2]->article->setCurrentText("Bouton");
    EXPECT_EQ(d->_lignes[2]->metrage->suffix(), " u.");
    EXPECT_EQ(d->_lignes[2]->type_remise->itemText(1), "Prix/u.");
}

TEST_F(LignesBL, PrixProposes)
{
    app::tarifs::definir_prix_base("Toile", 100);
    app::tarifs::definir_prix_base("Velours", 80);
    app::tarifs::definir_prix_base("Soie", 50);
    // Soie has both prices: 50 as base and 45 for dupont. The special price has to win for this
    // client.
    app::tarifs::definir_prix_special(dupont, "Soie", 45);
    // Construire une ligne ne propose aucun prix.
    auto construite = bon({pre("Toile", 1, 0)});
    // The price stays at 0 although Toile has a base price of 100. Proposals come from a change of
    // article, so opening a prefilled note leaves its prices as they were given.
    EXPECT_EQ(construite->_lignes[0]->prix->value(), 0.0);
    EXPECT_EQ(construite->_lignes[0]->prix_auto, std::nullopt);

    // Rows 0 and 1 are prefilled without an article, one with a price and one at zero. Row 2 is
    // the blank row that follows them.
    auto d = bon({pre("", 1, 45), pre("", 1, 0)});
    auto nouvelle = d->_lignes[2];

    // Changing the combo text updates the price before setCurrentText returns, so the lambda can
    // read the result immediately.
    auto choisir = [](const std::shared_ptr<bl::LigneEditeur> &l, const QString &article) {
        l->article->setCurrentText(article);
        return l->prix->value();
    };
    EXPECT_EQ(choisir(nouvelle, "Soie"), 45.0);  // prix spécial du client
    // prix_auto remembers the last proposed price. While the field still holds that value, the
    // next article may replace it, which is how 45 becomes 100 and then 80 below.
    EXPECT_EQ(nouvelle->prix_auto, 45.0);
    EXPECT_EQ(choisir(nouvelle, "Toile"), 100.0);  // base
    EXPECT_EQ(choisir(nouvelle, "Velours"), 80.0);
    EXPECT_EQ(choisir(nouvelle, "Sans prix"), 0.0);  // proposition oubliée
    // An article without a price resets the field to 0 and clears prix_auto, so the price of the
    // previous article, 80, does not linger on the new one.
    EXPECT_EQ(nouvelle->prix_auto, std::nullopt);
    EXPECT_EQ(choisir(nouvelle, "Autre sans prix"), 0.0);

    // Prix tapés : jamais remplacés.
    choisir(nouvelle, "Toile");
    // One centime away from the proposed 100 is enough to count as typed. A loose comparison in
    // the dialog would take 100.01 for the proposal and overwrite it with 80.
    nouvelle->prix->setValue(100.01);
    EXPECT_DOUBLE_EQ(choisir(nouvelle, "Velours"), 100.01);
    nouvelle->prix->setValue(12.5);
    EXPECT_EQ(choisir(nouvelle, "Toile"), 12.5);
    // Pré-remplies : 45 reste, 0 prend le prix de l'article.
    EXPECT_EQ(choisir(d->_lignes[0], "Toile"), 45.0);
    EXPECT_EQ(choisir(d->_lignes[1], "Toile"), 100.0);

    // Lignes enregistrées : jamais re-proposées.
    const qint64 op = ajouter_operation(dupont, {{"numero_bl", "9"}, {"article", "Toile"}, {"prix_unitaire", 0}});
    DialogueBonLivraison e(nullptr, dupont, {ligne(op)});
    // A saved price of 0 stays 0, unlike the zero of a prefilled line, which was replaced by 100
    // above.
    EXPECT_EQ(choisir(e._lignes[0], "Velours"), 0.0);
}

TEST_F(LignesBL, ChangementDeClient)
{
    ajouter_client("Archivé", {{"actif", 0}});
    const qint64 martin = ajouter_client("Martin");
    app::tarifs::definir_prix_base("Soie", 50);
    app::tarifs::definir_prix_special(martin, "Soie", 40);
    // Built without a client, the dialog offers the client field, which the next line requires
    // before using it. It also opens with at least three blank rows, used here for the three
    // states of a price.
    DialogueBonLivraison d;
    ASSERT_TRUE(d.champ_client);
    const auto propose = d._lignes[0];
    const auto tape = d._lignes[1];
    const auto enregistre = d._lignes[2];
    propose->article->setCurrentText("Soie");
    EXPECT_EQ(propose->prix->value(), 50.0);  // aucun client : prix de base
    tape->article->setCurrentText("Soie");
    tape->prix->setValue(47);
    // A non-empty operation_id marks the row as saved. It must be set before the article,
    // otherwise the row would receive the base price of 50 like the first one.
    enregistre->operation_id = 99;
    enregistre->article->setCurrentText("Soie");
    EXPECT_EQ(enregistre->prix->value(), 0.0);

    // Choosing a client refreshes the prices that are still proposals: Soie goes from 50 to
    // Martin's 40. The typed 47 and the saved row's 0 stay as they are.
    d.champ_client->setCurrentIndex(d.champ_client->findText("Martin"));
    EXPECT_EQ(d._resoudre_client(), martin);
    EXPECT_EQ(propose->prix->value(), 40.0);
    EXPECT_EQ(tape->prix->value(), 47.0);
    EXPECT_EQ(enregistre->prix->value(), 0.0);

    // Résolution du client par le texte de la liste.
    struct Cas {
        QString texte;
        std::optional<qint64> client;
    };
    // The match ignores surrounding spaces and case but needs the full name, so "Marti" finds
    // nobody. The archived client and an empty text also give no client.
    const QList<Cas> cas{{"  Martin ", martin}, {"martin", martin}, {"Archivé", std::nullopt}, {"", std::nullopt},
                         {"Marti", std::nullopt}, {"Dupont", dupont}};
    for (const Cas &c : cas) {
        // Returning to the first entry clears the choice left by the previous case, so the text
        // typed next decides the result.
        d.champ_client->setCurrentIndex(0);
        d.champ_client->setEditText(c.texte);
        EXPECT_EQ(d._resoudre_client(), c.client) << c.texte.toStdString();
    }
    // Texte retouché après le choix : cherché par le texte.
    d.champ_client->setCurrentIndex(d.champ_client->findText("Martin"));
    // Editing the text does not move the selected index, which may still point at Martin. Trusting
    // the index alone would put the note on the wrong client.
    d.champ_client->setEditText("Dupont");
    EXPECT_EQ(d._resoudre_client(), dupont);
}

TEST_F(LignesBL, SupprimerEtSourceParDefaut)
{
    avec_stock();
    auto d = bon({pre("Toile", 1, 0, "Dépôt"), pre("Bouton", 2, 0, "Autre"), pre("Toile", 3, 0, "Dépôt")});
    // Removes the middle row. The numbers close up to 1 and 2, and the row now at index 1 is the
    // former third, recognisable by its quantity of 3. No blank row is added to make up for the
    // one removed.
    d->_lignes[1]->supprimer->click();
    ASSERT_EQ(d->_lignes.size(), 2);
    EXPECT_EQ(d->tableau->rowCount(), 2);
    EXPECT_EQ(d->tableau->item(0, bl::COL_NUM)->text(), "1");
    EXPECT_EQ(d->tableau->item(1, bl::COL_NUM)->text(), "2");
    EXPECT_EQ(d->_lignes[1]->metrage->value(), 3.0);
    EXPECT_TRUE(d->totaux->text().startsWith("Lignes : 2"));

    // Source par défaut vide appliquée : toutes les sources se vident.
    d->_appliquer_source_defaut();
    for (const auto &l : d->_lignes)
        EXPECT_EQ(l->source->currentText(), "");
    d->source_defaut->setCurrentText("Autre");
    d->_appliquer_source_defaut();
    for (const auto &l : d->_lignes)
        EXPECT_EQ(l->source->currentText(), "Autre");

    // La dernière ligne se vide au lieu de disparaître.
    const qint64 op = ajouter_operation(dupont, {{"numero_bl", "5"}, {"article", "Toile"}, {"activite", "Tissu"},
                                                 {"metrage", 4}, {"prix_unitaire", 3}, {"type_remise", "Montant"},
                                                 {"remise", 1}});
    DialogueBonLivraison e(nullptr, dupont, {ligne(op)});
    e._lignes[0]->supprimer->click();
    ASSERT_EQ(e._lignes.size(), 1);
    const auto &l = e._lignes[0];
    // The emptied row keeps its operation_id, so it is still tied to the saved operation. The
    // fields are blank and the totals count no line.
    EXPECT_EQ(l->operation_id, op);
    EXPECT_EQ(l->article->currentText(), "");
    EXPECT_EQ(l->activite->currentText(), "");
    EXPECT_EQ(l->metrage->value(), 0.0);
    EXPECT_EQ(l->type_remise->currentIndex(), 0);
    EXPECT_EQ(l->montant->text(), "");
    EXPECT_EQ(e.totaux->text(), "Lignes : 0     Total métrage : 0     Total du BL : 0,00 DH");
}

}  // namespace

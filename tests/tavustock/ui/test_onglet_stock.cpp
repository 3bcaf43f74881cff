// Page « Stock » : barre de filtres, recherche par nom ou code-barres, couleur
// d'alerte, choix du dépôt et de l'archivage, tri gardé, échec sans dégât.
#include "tavustock/ui/onglet_stock.h"

#include "app/ui/theme.h"
#include "pages_stock_test.h"
#include "tavustock/ui/widgets.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace os = tavustock::ui::onglet_stock;
namespace depot = tavustock::depot;
using os::OngletStock;

namespace {

// Read at each call rather than stored, so it follows whichever theme is applied at that moment.
// name() gives the "#rrggbb" form, which is compared as is with what couleur_texte returns.
QString alerte() { return tavustock::ui::widgets::couleur("alerte").name(); }

QStringList entrees(const QComboBox* liste)
{
    QStringList sortie;
    for (int i = 0; i < liste->count(); ++i)
        sortie.append(liste->itemText(i));
    return sortie;
}

// Reads the page back as plain strings. Since lignes joins three cells with "|", a single list
// comparison checks the rows, their order and the way quantities are formatted, for example "Clou
// 4006|Central|-2,00".
class OngletStockTest : public tests::stock::PageStock {
protected:
    // Article, dépôt et quantité de chaque ligne, dans l'ordre du tableau.
    static QStringList lignes(const OngletStock& page)
    {
        QStringList sortie;
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            sortie.append(page.tableau->item(r, os::COL_ARTICLE)->text() + "|" +
                          page.tableau->item(r, os::COL_DEPOT)->text() + "|" +
                          page.tableau->item(r, os::COL_QUANTITE)->text());
        return sortie;
    }
    // Aims at the middle of the section, away from the edges where a press would start a column
    // resize. The position is in viewport coordinates, so the click goes to the header's viewport
    // and not to the header itself. The page must be shown first, otherwise the sections have no
    // settled geometry.
    static void cliquer_entete(OngletStock& page, int colonne)
    {
        QHeaderView* entete = page.tableau->horizontalHeader();
        const QPoint point(entete->sectionViewportPosition(colonne) + entete->sectionSize(colonne) / 2,
                           entete->height() / 2);
        QTest::mouseClick(entete->viewport(), Qt::LeftButton, {}, point);
    }
};

// Quelques articles en stock dans deux dépôts actifs, un archivé, un article
// archivé et un article jamais stocké.
class StockRempli : public OngletStockTest {
protected:
    // Each article stands for one case of the tests below. Archiving comes last, once the
    // movements are written: the archived article and depot therefore own stock rows, which must
    // vanish from the default view and return with "Inclure archivés".
    void SetUp() override
    {
        OngletStockTest::SetUp();
        central = depot::creer_depot("Central");
        magasin = depot::creer_depot("Magasin");
        ancien = depot::creer_depot("Ancien");
        const qint64 strasse = depot::creer_article({{"nom", "Straße 2"}});
        // The threshold of 5 is met exactly in Central and passed by 0.004 in Magasin. The two
        // rows show the same "5,00" but must not get the same colour.
        const qint64 tissu = depot::creer_article({{"nom", "Tissu bleu"}, {"seuil_reappro", 5}, {"unite", "Mètre"}});
        const qint64 vis = depot::creer_article({{"nom", "Vis"}, {"code_barres", "4006381333931"}});
        const qint64 clou = depot::creer_article({{"nom", "Clou 4006"}});
        const qint64 ruban = depot::creer_article({{"nom", "Ruban"}});
        // Its barcode "bleu" is also part of the name "Tissu bleu", so a search for it tells an
        // exact code match from a name match. With no movement it has no stock row, even though it
        // has a threshold of 3.
        depot::creer_article({{"nom", "Jamais stocké"}, {"code_barres", "bleu"}, {"seuil_reappro", 3}});
        // The barcode "2" also ends the name "Straße 2", which lets the search test catch a
        // fallback from code to name.
        vieux = depot::creer_article({{"nom", "Vieux"}, {"code_barres", "2"}});
        depot::creer_mouvement(strasse, central, "Entrée", 3);
        depot::creer_mouvement(tissu, central, "Entrée", 5);
        depot::creer_mouvement(tissu, magasin, "Entrée", 5.004);
        depot::creer_mouvement(vis, central, "Entrée", 1234.5);
        // An exit with no earlier entry leaves the stock at -2, the negative row of the table.
        depot::creer_mouvement(clou, central, "Sortie", 2);
        depot::creer_mouvement(ruban, magasin, "Entrée", 4);
        // 4 in and 4 out leave a row at zero. It stays listed as "0,00", unlike an article that
        // never moved.
        depot::creer_mouvement(ruban, magasin, "Sortie", 4);
        depot::creer_mouvement(vieux, central, "Entrée", 1);
        depot::creer_mouvement(ruban, ancien, "Entrée", 6);
        depot::archiver_article(vieux);
        depot::archiver_depot(ancien);
    }
    qint64 central = 0, magasin = 0, ancien = 0, vieux = 0;
};

// The rows of the default view, by article name and then by depot. Several tests index into this
// order: row 0 is the negative "Clou 4006", row 3 is "Tissu bleu" in Central. Adding an article to
// SetUp shifts these positions.
const QStringList TOUT_ACTIF = {"Clou 4006|Central|-2,00",   "Ruban|Magasin|0,00",        "Straße 2|Central|3,00",
                                "Tissu bleu|Central|5,00",   "Tissu bleu|Magasin|5,00",   "Vis|Central|1 234,50"};

TEST_F(StockRempli, BarreTableauEtCompteur)
{
    // The constructor alone fills the lists and the table: nothing is refreshed before the checks.
    OngletStock page;
    auto* barre = qobject_cast<QBoxLayout*>(page.layout()->itemAt(0)->layout());
    // Stops the test here if the first item is not a box layout, because the following lines
    // dereference the pointer.
    ASSERT_TRUE(barre);
    // Six items: two labels, three fields and, at index 2, a spacer, which is why that one is read
    // through spacerItem() and not widget().
    ASSERT_EQ(barre->count(), 6);
    EXPECT_EQ(qobject_cast<QLabel*>(barre->itemAt(0)->widget())->text(), "Article :");
    EXPECT_EQ(barre->itemAt(1)->widget(), page.recherche);
    EXPECT_EQ(barre->stretch(1), 1);
    EXPECT_EQ(barre->itemAt(2)->spacerItem()->sizeHint().width(), 12);
    EXPECT_EQ(qobject_cast<QLabel*>(barre->itemAt(3)->widget())->text(), "Dépôt :");
    EXPECT_EQ(barre->itemAt(4)->widget(), page.filtre_depot);
    EXPECT_EQ(barre->itemAt(5)->widget(), page.inclure_archives);
    EXPECT_EQ(page.layout()->itemAt(1)->widget(), page.tableau);
    EXPECT_EQ(page.layout()->itemAt(2)->widget(), page.resume);
    EXPECT_EQ(page.recherche->placeholderText(), "Rechercher un article (ou scanner son code-barres)…");
    EXPECT_EQ(page.filtre_depot->minimumWidth(), 200);

    EXPECT_EQ(entrees(page.filtre_depot), (QStringList{"(Tous les dépôts)", "Central", "Magasin"}));
    // The "all depots" entry carries no data, while a real depot carries its id. An invalid
    // QVariant is what tells "no depot filter" from a depot.
    EXPECT_FALSE(page.filtre_depot->itemData(0).isValid());
    EXPECT_EQ(page.filtre_depot->itemData(1).toLongLong(), central);
    EXPECT_EQ(entrees(page.inclure_archives), (QStringList{"Actifs seulement", "Inclure archivés"}));
    EXPECT_EQ(page.inclure_archives->currentIndex(), 0);

    EXPECT_EQ(entetes(page.tableau), (QStringList{"Article", "Dépôt", "Unité", "Quantité", "Seuil réappro"}));
    // Les couples jamais stockés n'y sont pas ; l'ordre est celui du dépôt de stock.
    EXPECT_EQ(lignes(page), TOUT_ACTIF);
    // Index 3 is "Tissu bleu" in Central, the first row of the only article given a unit and a
    // threshold here. Row 0 has no threshold and shows "0,00", not an empty cell.
    EXPECT_EQ(colonne(page.tableau, os::COL_UNITE)[3], "Mètre");
    EXPECT_EQ(colonne(page.tableau, os::COL_SEUIL)[3], "5,00");
    EXPECT_EQ(colonne(page.tableau, os::COL_SEUIL)[0], "0,00");
    EXPECT_EQ(page.tableau->item(0, os::COL_QUANTITE)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(page.resume->text(), "6 ligne(s) de stock affichée(s)");
    EXPECT_EQ(page.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(page.tableau->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(page.tableau->alternatingRowColors());
    EXPECT_EQ(page.tableau->horizontalHeader()->sectionResizeMode(os::COL_ARTICLE), QHeaderView::Stretch);
    EXPECT_EQ(page.tableau->horizontalHeader()->sectionResizeMode(os::COL_QUANTITE), QHeaderView::ResizeToContents);
}

// One page goes through all the cases in turn, so each case also proves that the previous filter
// has been dropped. "STRASSE" finds "Straße 2" only if case folding turns ß into ss. "4006" is
// merely the start of the barcode of "Vis", so it counts as a name search and finds "Clou 4006"
// alone.
TEST_F(StockRempli, RechercheParNomOuCodeBarres)
{
    OngletStock page;
    const struct {
        const char* saisie;
        QStringList articles;
    } cas[] = {
        {"", {"Clou 4006", "Ruban", "Straße 2", "Tissu bleu", "Tissu bleu", "Vis"}},
        {"   ", {"Clou 4006", "Ruban", "Straße 2", "Tissu bleu", "Tissu bleu", "Vis"}},
        {"STRASSE", {"Straße 2"}},
        {" tissu ", {"Tissu bleu", "Tissu bleu"}},
        {"4006", {"Clou 4006"}},
        // Le code-barres exact, blancs compris, ne garde que son article.
        {" 4006 3813 33931 ", {"Vis"}},
        // Code d'un article archivé sous « Actifs seulement » : rien, pas de
        // repli sur « Straße 2 » ; code d'un article jamais stocké : rien.
        {"2", {}},
        {"bleu", {}},
    };
    for (const auto& c : cas) {
        // Adds the typed text to any failure message, since the loop runs the same checks for
        // every case.
        SCOPED_TRACE(c.saisie);
        page.recherche->setText(QString::fromUtf8(c.saisie));
        EXPECT_EQ(colonne(page.tableau, os::COL_ARTICLE), c.articles);
        EXPECT_EQ(page.resume->text(), QString::number(c.articles.size()) + " ligne(s) de stock affichée(s)");
    }
    // Avec les archivés, le code « 2 » montre l'article archivé.
    page.recherche->setText("2");
    // The search text stays "2" while the archive choice changes, so this also checks that
    // changing that choice reruns the search in place.
    page.inclure_archives->setCurrentIndex(1);
    EXPECT_EQ(colonne(page.tableau, os::COL_ARTICLE), QStringList{"Vieux"});
}

TEST_F(StockRempli, AlerteSurLaSeuleQuantite)
{
    OngletStock page;
    // The expected colours below are matched by row number, so the test stops if the rows are not
    // the known ones.
    ASSERT_EQ(lignes(page), TOUT_ACTIF);
    // Négatif sans seuil, au seuil : alerte ; nul sans seuil, 5,004 pour un seuil de 5 : rien.
    const QStringList attendu = {alerte(), "", "", alerte(), "", ""};
    // The cell reads "5,00", equal to the threshold, yet row 4 expects no colour: the alert
    // compares the stored 5.004 and not the rounded text. value(4) gives an empty string if the
    // row is missing, instead of an out-of-range access.
    EXPECT_EQ(colonne(page.tableau, os::COL_QUANTITE).value(4), "5,00");
    for (int r = 0; r < page.tableau->rowCount(); ++r) {
        SCOPED_TRACE(lignes(page)[r].toStdString());
        EXPECT_EQ(couleur_texte(page.tableau->item(r, os::COL_QUANTITE)), attendu[r]);
        for (const int c : {os::COL_ARTICLE, os::COL_DEPOT, os::COL_UNITE, os::COL_SEUIL})
            EXPECT_EQ(couleur_texte(page.tableau->item(r, c)), "");
    }
}

TEST_F(StockRempli, ChoixDuDepotEtDesArchives)
{
    OngletStock page;
    page.filtre_depot->setCurrentIndex(page.filtre_depot->findText("Magasin"));
    EXPECT_EQ(lignes(page), (QStringList{"Ruban|Magasin|0,00", "Tissu bleu|Magasin|5,00"}));

    // Les archivés : le dépôt archivé s'ajoute au choix, le dépôt choisi reste.
    page.inclure_archives->setCurrentIndex(1);
    // "Ancien" sorts before "Central", so the index of "Magasin" moves from 2 to 3. The selection
    // has to be restored by depot, not by position.
    EXPECT_EQ(entrees(page.filtre_depot), (QStringList{"(Tous les dépôts)", "Ancien", "Central", "Magasin"}));
    EXPECT_EQ(page.filtre_depot->currentText(), "Magasin");
    page.filtre_depot->setCurrentIndex(0);
    // The 6 active rows plus "Ruban" in the archived depot and the archived "Vieux" in Central.
    EXPECT_EQ(lignes(page).size(), 8);
    EXPECT_TRUE(lignes(page).contains("Ruban|Ancien|6,00"));
    EXPECT_TRUE(lignes(page).contains("Vieux|Central|1,00"));

    // Retour aux actifs avec « Ancien » choisi : repli sur tous les dépôts.
    page.filtre_depot->setCurrentIndex(page.filtre_depot->findText("Ancien"));
    EXPECT_EQ(lignes(page), QStringList{"Ruban|Ancien|6,00"});
    page.inclure_archives->setCurrentIndex(0);
    EXPECT_EQ(page.filtre_depot->currentIndex(), 0);
    EXPECT_EQ(lignes(page), TOUT_ACTIF);

    // Dépôt archivé entre-temps : gardé par rafraichir, sans ligne ; lâché
    // par actualiser_complet.
    page.filtre_depot->setCurrentIndex(page.filtre_depot->findText("Central"));
    // Archived behind the page's back, straight through the depot module, so the page still offers
    // "Central" until its lists are reloaded.
    depot::archiver_depot(central);
    // This call rereads the rows but leaves the depot list alone. The archived depot therefore
    // stays selected, and as only active ones are asked for, the table is empty.
    page.rafraichir();
    EXPECT_EQ(page.filtre_depot->currentText(), "Central");
    EXPECT_TRUE(lignes(page).isEmpty());
    EXPECT_EQ(page.resume->text(), "0 ligne(s) de stock affichée(s)");
    page.actualiser_complet();
    EXPECT_EQ(page.filtre_depot->currentText(), "(Tous les dépôts)");
    // With the filter back on all depots, the rows of Central are still missing because it is now
    // archived. Only the two Magasin rows remain.
    EXPECT_EQ(lignes(page), (QStringList{"Ruban|Magasin|0,00", "Tissu bleu|Magasin|5,00"}));
}

// Uses the base fixture, which has not created any depot. The article exists but has no movement,
// so it gives no row either.
TEST_F(OngletStockTest, SansDepotSeulTousLesDepots)
{
    depot::creer_article({{"nom", "Vis"}});
    OngletStock page;
    EXPECT_EQ(entrees(page.filtre_depot), QStringList{"(Tous les dépôts)"});
    EXPECT_EQ(page.tableau->rowCount(), 0);
    EXPECT_EQ(page.resume->text(), "0 ligne(s) de stock affichée(s)");
}

TEST_F(OngletStockTest, TriChoisiGardeAuRafraichissement)
{
    const qint64 d = depot::creer_depot("Central");
    const qint64 abc = depot::creer_article({{"nom", "abc"}});
    const qint64 abd = depot::creer_article({{"nom", "Abd"}});
    const qint64 abe = depot::creer_article({{"nom", "abe"}});
    depot::creer_mouvement(abc, d, "Entrée", 10);
    depot::creer_mouvement(abd, d, "Sortie", 3);
    depot::creer_mouvement(abe, d, "Entrée", 2);
    OngletStock page;
    // The header needs its real geometry before cliquer_entete can compute a point inside a
    // section.
    page.show();
    // A plain character order would put "Abd" first, as capitals come before small letters. The
    // expected order shows that case is ignored from the start.
    EXPECT_EQ(colonne(page.tableau, os::COL_ARTICLE), (QStringList{"abc", "Abd", "abe"}));

    cliquer_entete(page, os::COL_QUANTITE);
    // The sort is numeric: compared as text, "10,00" would come before "2,00". The first click on
    // a column sorts it upwards.
    EXPECT_EQ(colonne(page.tableau, os::COL_QUANTITE), (QStringList{"-3,00", "2,00", "10,00"}));
    const qint64 abf = depot::creer_article({{"nom", "abf"}});
    depot::creer_mouvement(abf, d, "Entrée", 5);
    // The new quantity of 5 must land between 2 and 10. Refilling the table has to keep the column
    // and the direction the user clicked, and the search just below must keep them too.
    page.rafraichir();
    EXPECT_EQ(colonne(page.tableau, os::COL_QUANTITE), (QStringList{"-3,00", "2,00", "5,00", "10,00"}));
    page.recherche->setText("ab");
    EXPECT_EQ(colonne(page.tableau, os::COL_QUANTITE), (QStringList{"-3,00", "2,00", "5,00", "10,00"}));

    // Un second clic inverse ; « Article » ignore la casse.
    cliquer_entete(page, os::COL_QUANTITE);
    EXPECT_EQ(colonne(page.tableau, os::COL_QUANTITE), (QStringList{"10,00", "5,00", "2,00", "-3,00"}));
    page.tableau->sortByColumn(os::COL_ARTICLE, Qt::AscendingOrder);
    EXPECT_EQ(colonne(page.tableau, os::COL_ARTICLE), (QStringList{"abc", "Abd", "abe", "abf"}));
}

// The page is built while the table exists, then the table is renamed so that every later read
// fails. What was on screen must survive, which requires the new rows to be read before the old
// ones are cleared.
TEST_F(StockRempli, EchecSignaleSansToucherAuTableau)
{
    OngletStock page;
    const QStringList avant = lignes(page);
    const QString compteur = page.resume->text();
    conn().executer_script("ALTER TABLE stock RENAME TO stock_ailleurs;");

    // With a working read, only the "Vis" row would be left. Keeping all six rows and the old
    // counter shows that the failed search changed nothing.
    page.recherche->setText("Vis");
    ASSERT_EQ(tests::stock::erreurs_signalees().size(), 1);
    EXPECT_TRUE(tests::stock::erreurs_signalees()[0].contains("stock")) << tests::stock::erreurs_signalees()[0].toStdString();
    EXPECT_EQ(lignes(page), avant);
    EXPECT_EQ(page.resume->text(), compteur);

    // Les appels de la fenêtre ne lèvent rien non plus.
    EXPECT_NO_THROW(page.rafraichir());
    EXPECT_NO_THROW(page.actualiser_complet());
    // One error from the search and one from each of the two calls above: a failure is reported
    // once per attempt, neither swallowed nor doubled.
    EXPECT_EQ(tests::stock::erreurs_signalees().size(), 3);
    EXPECT_EQ(lignes(page), avant);
    EXPECT_EQ(page.resume->text(), compteur);
}

TEST_F(StockRempli, CapturesClaireEtSombre)
{
    namespace theme = app::ui::theme;
    // Row 0 is the negative "Clou 4006", so its quantity wears the alert colour, and the two
    // themes must give two different shades.
    theme::appliquer("clair");
    OngletStock page;
    EXPECT_EQ(couleur_texte(page.tableau->item(0, os::COL_QUANTITE)), "#b3261e");
    EXPECT_FALSE(capturer(page, "onglet_stock_clair").isNull());

    theme::appliquer("sombre");
    // The cells are refilled after the theme change, and only then is the dark shade expected on
    // them.
    page.rafraichir();
    EXPECT_EQ(couleur_texte(page.tableau->item(0, os::COL_QUANTITE)), "#ff8a80");
    EXPECT_FALSE(capturer(page, "onglet_stock_sombre").isNull());
    // The theme belongs to the whole process and not to this page, so the light one is put back
    // for the tests that follow.
    theme::appliquer("clair");
}

}  // namespace

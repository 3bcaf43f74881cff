// Page « Réapprovisionnement » : couples au seuil ou dessous et stocks
// négatifs, manque en couleur d'alerte, ordre du dépôt de stock, résumé.
#include "tavustock/ui/onglet_reapprovisionnement.h"

#include "app/ui/theme.h"
#include "pages_stock_test.h"
#include "tavustock/ui/widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orp = tavustock::ui::onglet_reapprovisionnement;
namespace depot = tavustock::depot;
using orp::OngletReapprovisionnement;

namespace {

// Read from the widgets at each call rather than stored, so it follows the current theme; name()
// gives the "#rrggbb" text that couleur_texte is compared with.
QString alerte() { return tavustock::ui::widgets::couleur("alerte").name(); }

class Reappro : public tests::stock::PageStock {
protected:
    // Turns each row into one text such as "A|Central|5,00|5,00|0,00", from top to bottom. A
    // single comparison then checks values, formatting and order. Each cell must hold an item, as
    // none is checked for null.
    static QStringList lignes(const OngletReapprovisionnement& page)
    {
        QStringList sortie;
        for (int r = 0; r < page.tableau->rowCount(); ++r) {
            QStringList cellules;
            for (int c = 0; c < page.tableau->columnCount(); ++c)
                cellules.append(page.tableau->item(r, c)->text());
            sortie.append(cellules.join('|'));
        }
        return sortie;
    }
};

// Stock in which each article stands for one rule of the page; ATTENDU below lists what must come
// out of it. A change to a movement or a threshold here has to be carried over there, and to the
// counts in the summary.
class ReapproRempli : public Reappro {
protected:
    void SetUp() override
    {
        Reappro::SetUp();
        const qint64 central = depot::creer_depot("Central");
        const qint64 magasin = depot::creer_depot("Magasin");
        const qint64 ancien = depot::creer_depot("Ancien");
        // 4 in and 4 out leave exactly 0 with no threshold, which must not be listed.
        const qint64 zero = depot::creer_article({{"nom", "Zéro"}});
        const qint64 negatif = depot::creer_article({{"nom", "Négatif"}});
        const qint64 mixte = depot::creer_article({{"nom", "Mixte"}, {"seuil_reappro", 5}});
        const qint64 egal = depot::creer_article({{"nom", "Égal"}, {"seuil_reappro", 4}});
        // Neither this article nor the next one has any movement, so the page has to count them as
        // 0 in each active depot.
        depot::creer_article({{"nom", "Neuf"}, {"seuil_reappro", 10}});
        depot::creer_article({{"nom", "bis"}, {"seuil_reappro", 10}});
        const qint64 archive = depot::creer_article({{"nom", "Archivé"}, {"seuil_reappro", 10}});
        depot::creer_mouvement(zero, central, "Entrée", 4);
        depot::creer_mouvement(zero, central, "Sortie", 4);
        depot::creer_mouvement(negatif, central, "Sortie", 3);
        depot::creer_mouvement(negatif, ancien, "Sortie", 8);
        // One article, two results: -2 in Central is below the threshold of 5 and lacks 7, while 6
        // in Magasin is above it and stays out.
        depot::creer_mouvement(mixte, central, "Sortie", 2);
        depot::creer_mouvement(mixte, magasin, "Entrée", 6);
        // A stock equal to the threshold is listed with a shortage of 0,00; the 9 in Magasin is
        // not listed.
        depot::creer_mouvement(egal, central, "Entrée", 4);
        depot::creer_mouvement(egal, magasin, "Entrée", 9);
        depot::creer_mouvement(archive, central, "Sortie", 5);
        // Archiving comes after the movements, so negative stocks remain behind (-5 for the
        // article, -8 in the depot) that the page must leave out.
        depot::archiver_article(archive);
        depot::archiver_depot(ancien);
    }
};

// Shortage is threshold minus stock: 5 - (-2) = 7 for Mixte, and 0 - (-3) = 3 for Négatif, which
// has no threshold. Among equal shortages, "bis" comes before "Neuf", so case does not count in
// the order; a plain comparison of character codes would put the capital first.
const QStringList ATTENDU = {
    "bis|Central|0,00|10,00|10,00",  "bis|Magasin|0,00|10,00|10,00", "Neuf|Central|0,00|10,00|10,00",
    "Neuf|Magasin|0,00|10,00|10,00", "Mixte|Central|-2,00|5,00|7,00", "Négatif|Central|-3,00|0,00|3,00",
    "Égal|Central|4,00|4,00|0,00",
};

TEST_F(ReapproRempli, LignesManqueEtOrdre)
{
    OngletReapprovisionnement page;
    EXPECT_EQ(entetes(page.tableau), (QStringList{"Article", "Dépôt", "Stock actuel", "Seuil", "Manque"}));
    // Jamais stocké : une ligne par dépôt actif ; archivés jamais ; 0 sans
    // seuil absent ; plus gros manque d'abord, égalités par nom.
    EXPECT_EQ(lignes(page), ATTENDU);
    for (int r = 0; r < page.tableau->rowCount(); ++r) {
        SCOPED_TRACE(r);
        // The shortage cell takes the alert colour in every listed row, even where it is 0,00; the
        // other cells have no colour of their own.
        EXPECT_EQ(couleur_texte(page.tableau->item(r, orp::COL_MANQUE)), alerte());
        for (const int c : {orp::COL_ARTICLE, orp::COL_DEPOT, orp::COL_STOCK, orp::COL_SEUIL})
            EXPECT_EQ(couleur_texte(page.tableau->item(r, c)), "");
    }
    EXPECT_EQ(page.tableau->item(0, orp::COL_MANQUE)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The seven lines include the one exactly at its threshold. The two negatives, Mixte and
    // Négatif, are already part of the seven.
    EXPECT_EQ(page.resume->text(),
              "⚠ 7 ligne(s) sous leur seuil de réapprovisionnement. Dont 2 en stock négatif.");
    EXPECT_TRUE(page.resume->wordWrap());
    EXPECT_EQ(page.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(page.tableau->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(page.tableau->alternatingRowColors());
    EXPECT_EQ(page.bouton_actualiser->text(), "Actualiser");
    auto* colonne_page = qobject_cast<QVBoxLayout*>(page.layout());
    // Stops the test here if the layout is of another type, since the pointer is used just below.
    ASSERT_TRUE(colonne_page);
    EXPECT_EQ(colonne_page->itemAt(0)->widget(), page.resume);
    EXPECT_EQ(colonne_page->itemAt(1)->widget(), page.tableau);
    EXPECT_EQ(colonne_page->stretch(1), 1);
    EXPECT_EQ(colonne_page->itemAt(2)->widget(), page.bouton_actualiser);

    // Un clic d'en-tête ne réordonne rien.
    page.show();
    QHeaderView* entete = page.tableau->horizontalHeader();
    for (const int c : {orp::COL_ARTICLE, orp::COL_MANQUE}) {
        // Middle of the column header, in the coordinates of the header's viewport, which is also
        // the widget that receives the click.
        const QPoint point(entete->sectionViewportPosition(c) + entete->sectionSize(c) / 2, entete->height() / 2);
        QTest::mouseClick(entete->viewport(), Qt::LeftButton, {}, point);
        EXPECT_EQ(lignes(page), ATTENDU);
    }
}

// Follows the summary through its wordings as the stock falls: nothing to report, lines without a
// negative, then lines with one.
TEST_F(Reappro, ResumeSelonLesLignes)
{
    OngletReapprovisionnement page;
    EXPECT_EQ(page.tableau->rowCount(), 0);
    EXPECT_EQ(page.resume->text(), "Tout est au-dessus du seuil de réapprovisionnement.");

    const qint64 d = depot::creer_depot("Central");
    const qint64 a = depot::creer_article({{"nom", "A"}, {"seuil_reappro", 5}});
    depot::creer_mouvement(a, d, "Entrée", 7);
    page.bouton_actualiser->click();
    EXPECT_EQ(page.resume->text(), "Tout est au-dessus du seuil de réapprovisionnement.");

    // 7 - 2 = 5 reaches the threshold, which is enough for a line. As no stock is negative, the
    // sentence starting with "Dont" is absent.
    depot::creer_mouvement(a, d, "Sortie", 2);
    page.bouton_actualiser->click();
    EXPECT_EQ(lignes(page), QStringList{"A|Central|5,00|5,00|0,00"});
    EXPECT_EQ(page.resume->text(), "⚠ 1 ligne(s) sous leur seuil de réapprovisionnement.");

    const qint64 b = depot::creer_article({{"nom", "B"}});
    // The threshold is given as text with a decimal comma; a stock of 1 is below 2,5, so the
    // article is listed.
    const qint64 c = depot::creer_article({{"nom", "C"}, {"seuil_reappro", "2,5"}});
    depot::creer_mouvement(b, d, "Sortie", 1);
    depot::creer_mouvement(c, d, "Entrée", 1);
    page.rafraichir();
    EXPECT_EQ(page.tableau->rowCount(), 3);
    // A at its threshold, B at -1 and C at 1 make three lines, of which only B is negative.
    EXPECT_EQ(page.resume->text(),
              "⚠ 3 ligne(s) sous leur seuil de réapprovisionnement. Dont 1 en stock négatif.");
}

TEST_F(ReapproRempli, EchecSignaleSansToucherAuTableau)
{
    OngletReapprovisionnement page;
    const QStringList avant = lignes(page);
    const QString resume = page.resume->text();
    // Renaming the table makes the next read fail while the page still holds its earlier content.
    conn().executer_script("ALTER TABLE stock RENAME TO stock_ailleurs;");

    page.bouton_actualiser->click();
    // The failure must be reported without an exception leaving the page. Together with the click
    // above, this makes the two reported errors expected below.
    EXPECT_NO_THROW(page.rafraichir());
    ASSERT_EQ(tests::stock::erreurs_signalees().size(), 2);
    EXPECT_TRUE(tests::stock::erreurs_signalees()[0].contains("stock")) << tests::stock::erreurs_signalees()[0].toStdString();
    // The old rows and summary stay in place, so the table must not be emptied before the read has
    // succeeded.
    EXPECT_EQ(lignes(page), avant);
    EXPECT_EQ(page.resume->text(), resume);
}

TEST_F(ReapproRempli, CapturesClaireEtSombre)
{
    namespace theme = app::ui::theme;
    theme::appliquer("clair");
    OngletReapprovisionnement page;
    // Written as fixed values here and for the dark theme, unlike alerte(), so a change in the
    // palette itself shows up.
    EXPECT_EQ(couleur_texte(page.tableau->item(0, orp::COL_MANQUE)), "#b3261e");
    EXPECT_FALSE(capturer(page, "onglet_reapprovisionnement_clair").isNull());

    theme::appliquer("sombre");
    // The colour is set on the cells when they are filled, so the rows are filled again after the
    // theme changes.
    page.rafraichir();
    EXPECT_EQ(couleur_texte(page.tableau->item(0, orp::COL_MANQUE)), "#ff8a80");
    EXPECT_FALSE(capturer(page, "onglet_reapprovisionnement_sombre").isNull());
    // The theme is set for the whole application rather than for this page, so it is put back for
    // the tests that run afterwards.
    theme::appliquer("clair");
}

}  // namespace

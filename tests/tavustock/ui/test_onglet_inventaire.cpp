// Page « Inventaire » : stock valorisé d'un jour, prix de revient saisi dans
// le tableau, page imprimable et données d'export.
#include "tavustock/ui/onglet_inventaire.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "support/guichet.h"
#include "tavustock/depot.h"
#include "tavustock/ui/impression_interne.h"
#include "tavustock/ui/widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace oi = tavustock::ui::onglet_inventaire;
using namespace tests::stock;
using oi::OngletInventaire;

namespace {

// Set once at static initialisation, in the dd/MM/yyyy form that the page shows in its column
// header, summary and export title.
const QString AUJOURDHUI = QDate::currentDate().toString("dd/MM/yyyy");

// Gives each test one article per valuation case. Câble is worth 1234.5 × 2.5 = 3086.25 and Tube
// -2 × 10 = -20, so the total is 3066.25. Vis has stock but no price, and Zéro has neither.
// Changing a quantity or a price here changes the totals expected in nearly every test below. The
// tests build the page themselves, after this data exists, because the page reads it while being
// constructed.
class Inventaire : public EcranStock {
protected:
    // Câble (Mètre, 2,5 DH, 1234,5), Tube (Quantité, 10 DH, -2), Vis
    // (Quantité, sans prix, 12), Zéro (Quantité, 0) et une fiche archivée.
    void SetUp() override
    {
        EcranStock::SetUp();
        magasin = depot::creer_depot("Magasin");
        cable = article("Câble", "Mètre", 2.5);
        tube = article("Tube", "Quantité", 10);
        vis = article("Vis", "Quantité", 0);
        // Zéro gets no movement and its id is not kept. It provides a row at 0 that must not be
        // reported as missing a price.
        article("Zéro", "Quantité", 0);
        const qint64 vieux = article("Ancien", "Quantité", 5);
        mouvement(cable, "Entrée", 1234.5);
        // No entry comes before this exit, so the stock goes down to -2. A negative stock is
        // accepted and lowers the total value.
        mouvement(tube, "Sortie", 2);
        mouvement(vis, "Entrée", 12);
        // The archived article still holds 3 units at 5 DH. If archived articles were counted, a
        // fifth row and 15 DH more would appear.
        mouvement(vieux, "Entrée", 3);
        depot::archiver_article(vieux);
    }
    static qint64 article(const QString &nom, const QString &unite, double prix)
    {
        // A price of 0 stands for "no cost price": the table shows it as an empty cell, not as
        // 0,00.
        return depot::creer_article({{"nom", nom}, {"unite", unite}, {"prix_revient", prix}});
    }
    // An empty date means today. The date is passed on in ISO form, unlike the dd/MM/yyyy texts on
    // screen.
    void mouvement(qint64 a, const QString &type, double q, const QString &date = QString()) const
    {
        depot::creer_mouvement(a, magasin, type, q, date.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : date);
    }
    // Reads the cells from top to bottom, so comparing with a list also checks the order of the
    // rows. Each cell needs an item, even when it shows nothing.
    static QStringList colonne(const OngletInventaire &o, int c)
    {
        QStringList t;
        for (int r = 0; r < o.tableau->rowCount(); ++r)
            t << o.tableau->item(r, c)->text();
        return t;
    }
    // Returns -1 when no row bears the name. saisir_prix uses the result unchecked, so the article
    // must be on display, not filtered out by the search.
    static int rang(const OngletInventaire &o, const QString &nom)
    {
        for (int r = 0; r < o.tableau->rowCount(); ++r)
            if (o.tableau->item(r, oi::COL_ARTICLE)->text() == nom)
                return r;
        return -1;
    }
    // Saisie d'un prix dans la cellule, comme à la main ; boîtes vues.
    static QList<tests::BoiteVue> saisir_prix(OngletInventaire &o, const QString &nom, const QString &texte)
    {
        // Must exist before the cell changes: the page handles the new text during setText, and
        // any message box comes up inside that call.
        tests::Guichet guichet;
        o.tableau->item(rang(o, nom), oi::COL_PRIX)->setText(texte);
        return guichet.vues();
    }
    qint64 magasin = 0, cable = 0, tube = 0, vis = 0;
};

TEST_F(Inventaire, LignesCellulesEtResume)
{
    OngletInventaire o;
    // Rows come in alphabetical order, and the archived article is absent.
    EXPECT_EQ(colonne(o, oi::COL_ARTICLE), (QStringList{"Câble", "Tube", "Vis", "Zéro"}));
    EXPECT_EQ(colonne(o, oi::COL_QTE), (QStringList{"1 234,50", "-2,00", "12,00", "0,00"}));
    EXPECT_EQ(colonne(o, oi::COL_PRIX), (QStringList{"2,50", "10,00", "", ""}));
    // The dash covers two cases: Vis has stock but no price, Zéro has no price and no stock. Only
    // the first counts as missing a valuation.
    EXPECT_EQ(colonne(o, oi::COL_VALEUR), (QStringList{"3 086,25", "-20,00", "—", "—"}));
    EXPECT_EQ(o.tableau->horizontalHeaderItem(oi::COL_QTE)->text(), "Quantité au " + AUJOURDHUI);
    // Checks the whole summary. The pieces add up to -2 + 12 + 0 = 10, the value is 3086.25 - 20 =
    // 3066.25, and the warning counts Vis alone because Zéro has nothing in stock.
    EXPECT_EQ(o.resume->text(),
              "4 article(s) — Valeur totale de l'inventaire : 3 066,25 DH — Source : (Tous les dépôts) — Inventaire au "
                  + AUJOURDHUI
                  + "\nTotal en stock : 1 234,50 m   ·   10 pièce(s)\n⚠ 1 article(s) en stock sans prix de revient : "
                    "non valorisés, donc absents de ce total.");

    const QColor alerte = tavustock::ui::widgets::couleur("alerte");
    const QColor proche = tavustock::ui::widgets::couleur("proche");
    // Row 1 is Tube, coloured because its quantity is negative. Row 2 is Vis, whose value cell
    // carries the missing-price colour and tooltip.
    EXPECT_EQ(o.tableau->item(1, oi::COL_QTE)->foreground().color(), alerte);
    EXPECT_EQ(o.tableau->item(2, oi::COL_VALEUR)->foreground().color(), proche);
    EXPECT_EQ(o.tableau->item(2, oi::COL_VALEUR)->toolTip(), "Prix de revient manquant : cet article n'est pas valorisé");
    // NoBrush means that no colour was set on the cell, so Zéro keeps the table's ordinary text
    // colour.
    EXPECT_EQ(o.tableau->item(3, oi::COL_VALEUR)->foreground().style(), Qt::NoBrush);
    EXPECT_EQ(o.tableau->item(3, oi::COL_VALEUR)->toolTip(), "");
    for (int c = 0; c < oi::ENTETES.size(); ++c)
        EXPECT_EQ(bool(o.tableau->item(0, c)->flags() & Qt::ItemIsEditable), c == oi::COL_PRIX) << c;
    // The price cell carries the article id, which ties an edited cell to its article whatever the
    // order or filtering of the rows.
    EXPECT_EQ(o.tableau->item(0, oi::COL_PRIX)->data(Qt::UserRole).toLongLong(), cable);

    // La recherche garde la source et filtre ; des espaces seules ne filtrent rien.
    o.recherche->setText("  ");
    EXPECT_EQ(o.tableau->rowCount(), 4);
    o.recherche->setText("ub");
    // The search matches inside a word: "ub" finds Tube.
    EXPECT_EQ(colonne(o, oi::COL_ARTICLE), QStringList{"Tube"});
}

TEST_F(Inventaire, JourPasseSourceArchiveeEtJourSuivant)
{
    const QString hier = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const qint64 annexe = depot::creer_depot("Annexe");
    // The only movement dated before today, and in a second depot, so both the date and the source
    // can change the result.
    depot::creer_mouvement(cable, annexe, "Entrée", 5, hier);
    OngletInventaire o;
    // All depots together: 1234.5 in Magasin plus 5 in Annexe.
    EXPECT_EQ(colonne(o, oi::COL_QTE).value(0), "1 239,50");
    // Hier : les mouvements d'aujourd'hui retirés.
    o.date_inventaire->setDate(QDate::currentDate().addDays(-1));
    // Today's movements are undone: Câble goes from 1239.5 to 5, Tube from -2 to 0 and Vis from 12
    // to 0. The rows stay even at zero.
    EXPECT_EQ(colonne(o, oi::COL_QTE), (QStringList{"5,00", "0,00", "0,00", "0,00"}));
    EXPECT_TRUE(o.resume->text().contains("Inventaire au " + QDate::currentDate().addDays(-1).toString("dd/MM/yyyy")));
    // Demain : le stock enregistré.
    o.date_inventaire->setDate(QDate::currentDate().addDays(1));
    EXPECT_EQ(colonne(o, oi::COL_QTE).value(0), "1 239,50");

    o.source->setCurrentIndex(o.source->findText("Annexe"));
    EXPECT_EQ(colonne(o, oi::COL_QTE).value(0), "5,00");
    EXPECT_TRUE(o.resume->text().contains("Source : Annexe"));
    // The depot is archived while it is the selected source. The reload must drop it from the list
    // and fall back to all depots, leaving two choices: that one and Magasin.
    depot::archiver_depot(annexe);
    o.actualiser_complet();
    EXPECT_EQ(o.source->currentText(), oi::TOUS_LES_DEPOTS);
    EXPECT_EQ(o.source->count(), 2);
    EXPECT_EQ(colonne(o, oi::COL_QTE).value(0), "1 234,50");  // le dépôt archivé ne compte plus
}

TEST_F(Inventaire, PrixDeRevientSaisiDansLeTableau)
{
    OngletInventaire o;
    struct Cas {
        QString saisie;
        double stocke;
        QString cellule, valeur, boite;
    };
    // The cases run in order on the same article, so each refused entry must leave the 18.5 stored
    // by the case before it. The value is 12 × 18.5 = 222. Comma and point are both accepted, and
    // an empty entry removes the price, stored as 0.
    const QList<Cas> cas{
        {"18,50", 18.5, "18,50", "222,00", ""},
        {"18.5", 18.5, "18,50", "222,00", ""},
        {"abc", 18.5, "18,50", "222,00", "Entrez un nombre valide (ex. 18,50)."},
        {"-1", 18.5, "18,50", "222,00", "Le prix de revient ne peut pas être négatif."},
        {"", 0.0, "", "—", ""},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.saisie.toStdString());
        const auto vues = saisir_prix(o, "Vis", c.saisie);
        // An empty box text in the case means that no message is expected.
        if (c.boite.isEmpty()) {
            EXPECT_TRUE(vues.isEmpty());
        } else {
            ASSERT_EQ(vues.size(), 1);
            EXPECT_EQ(vues[0].titre, "Prix invalide");
            EXPECT_EQ(vues[0].texte, c.boite);
        }
        EXPECT_EQ(depot::obtenir_article(vis)->valeur("prix_revient").toDouble(), c.stocke);
        // The row is looked up again by name instead of keeping an item pointer, which would
        // dangle if the page rebuilt its rows after the entry.
        EXPECT_EQ(o.tableau->item(rang(o, "Vis"), oi::COL_PRIX)->text(), c.cellule);
        EXPECT_EQ(o.tableau->item(rang(o, "Vis"), oi::COL_VALEUR)->text(), c.valeur);
    }
    EXPECT_TRUE(dernier_journal().valeur("detail").toString().contains("Prix de revient"));
}

TEST_F(Inventaire, LectureSeuleSansEditionNiImpression)
{
    // The role changes before the page is built, so the page is constructed under the read-only
    // account.
    compte("lecture_seule");
    OngletInventaire o;
    EXPECT_EQ(o.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(o.imprimer_btn->isEnabled());
    EXPECT_TRUE(o.imprimer_btn->isVisible() || !o.isVisible());
}

TEST_F(Inventaire, NombresEtTotauxParUnite)
{
    // Rounding follows the stored binary value. 2.675 is held slightly below itself and gives
    // 2,67, while 0.125 is an exact tie and goes to the even digit, 0,12. A tiny negative number
    // keeps its sign, as "-0,00".
    for (const auto &[valeur, texte] : std::initializer_list<std::pair<double, const char *>>{
             {2.675, "2,67"}, {-0.001, "-0,00"}, {0, "0,00"}, {-3, "-3,00"}, {12345.6, "12 345,60"}, {0.125, "0,12"}})
        EXPECT_EQ(oi::fmt(valeur), texte) << valeur;
    // Counted units show decimals only when there are some (12,5 but 1 000), Mètre is shortened to
    // m, and other units keep two decimals and their own name.
    for (const auto &[unite, total, texte] : std::initializer_list<std::tuple<const char *, double, const char *>>{
             {"Quantité", 12.5, "12,5 pièce(s)"},
             {"Quantité", 1000, "1 000 pièce(s)"},
             {"Pièce", 0, "0 pièce(s)"},
             {"Mètre", 1234.5, "1 234,50 m"},
             {"Kg", 3, "3,00 Kg"},
             {"Sans unité", 5, "5,00 Sans unité"}})
        EXPECT_EQ(OngletInventaire::texte_total_unite(unite, total), texte) << unite;
    // Covers the awkward inputs: a blank unit joins "Sans unité", a null quantity counts as 0,
    // "Kg" and "kg" stay separate, and the two Quantité rows give 2 - 1 = 1.
    const QList<commun::Enregistrement> lignes{
        {{"unite", "kg"}, {"quantite", 1.0}},     {{"unite", "Quantité"}, {"quantite", 2.0}},
        {{"unite", "  "}, {"quantite", 4.0}},     {{"unite", "Mètre"}, {"quantite", 3.0}},
        {{"unite", "Kg"}, {"quantite", QVariant()}}, {{"unite", "Quantité"}, {"quantite", -1.0}}};
    const auto totaux = OngletInventaire::totaux_par_unite(lignes);
    QStringList ordre;
    for (const auto &[u, t] : totaux)
        ordre << u + "=" + QString::number(t);
    // Mètre comes first, then the others in character order, which puts capitals before the
    // lower-case kg.
    EXPECT_EQ(ordre, (QStringList{"Mètre=3", "Kg=0", "Quantité=1", "Sans unité=4", "kg=1"}));
}

TEST_F(Inventaire, PageImprimableEtDonneesExport)
{
    const qint64 minuscule = article("Poussière", "Quantité", 1);
    const qint64 infime = article("Grain", "", 1);
    // The two quantities sit on either side of the limit under which a stock counts as nothing:
    // 5e-10 is left out of the printed page, 2e-9 is kept.
    stock_sql(minuscule, magasin, 5e-10);
    stock_sql(infime, magasin, 2e-9);
    // The unit is blanked directly in the table so that Grain falls into the "Sans unité" total.
    tests::ecrire(conn(), "UPDATE articles SET unite = '' WHERE id = ?", {infime});
    conn().valider();
    OngletInventaire o;
    const QString html = o.html_document();
    EXPECT_TRUE(html.contains("Inventaire valorisé"));
    EXPECT_TRUE(html.contains("Source : (Tous les dépôts) — Inventaire au " + AUJOURDHUI));
    EXPECT_TRUE(html.contains("-2,00"));
    // Unlike the table on screen, the printed page drops articles without stock.
    EXPECT_FALSE(html.contains("Poussière"));
    EXPECT_FALSE(html.contains("Zéro"));
    EXPECT_TRUE(html.contains("Grain"));
    EXPECT_TRUE(html.contains("Total mètre"));
    EXPECT_TRUE(html.contains("Total quantité"));
    EXPECT_TRUE(html.contains("Total sans unité"));
    EXPECT_TRUE(html.contains("1 article(s) en stock sans prix de revient ne sont pas valorisés"));

    const auto d = o.donnees_export();
    EXPECT_EQ(d.titre, "Inventaire au " + AUJOURDHUI);
    EXPECT_EQ(d.entetes, (QStringList{"Article", "Unité", "Quantité au " + AUJOURDHUI, "Prix de revient (DH)",
                                      "Valorisation (DH)"}));
    QStringList premiers;
    for (const auto &l : d.lignes)
        premiers << l[0].toString();
    // Articles come first, then one total per unit, then the overall value. The checks by index
    // below depend on this order.
    EXPECT_EQ(premiers, (QStringList{"Câble", "Grain", "Tube", "Vis", "Total mètre", "Total quantité",
                                     "Total sans unité", "Valeur totale"}));
    // Quantities are exported as numbers, not as the formatted text of the table.
    EXPECT_EQ(d.lignes[0][2].typeId(), QMetaType::Double);
    EXPECT_EQ(d.lignes[0][2].toDouble(), 1234.5);
    EXPECT_FALSE(d.lignes[3][3].isValid());  // Vis : sans prix ni valeur
    EXPECT_FALSE(d.lignes[3][4].isValid());
    EXPECT_EQ(d.lignes[4], (QVariantList{"Total mètre", "Mètre", 1234.5, QVariant(), QVariant()}));
    // A tolerance is needed because Grain adds 2e-9 × 1 DH to the 3066.25.
    EXPECT_NEAR(d.lignes.last()[4].toDouble(), 3066.25, 1e-6);
    EXPECT_FALSE(d.lignes.last()[2].isValid());

    // La recherche limite aussi l'impression et l'export.
    o.recherche->setText("Tube");
    // Three rows remain: Tube, the total of its unit and the overall value.
    EXPECT_EQ(o.donnees_export().lignes.size(), 3);
    EXPECT_FALSE(o.html_document().contains("Câble"));
}

TEST_F(Inventaire, PageRelueEnPdf)
{
    OngletInventaire o;
    // Leaves a real file on disk, which the test has to delete itself.
    const QString pdf = tavustock::ui::impression::_creer_pdf_temporaire(o.html_document());
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    // Whitespace is removed before comparing because text extracted from a PDF can be spaced
    // differently from the source.
    EXPECT_TRUE(document.getAllText(0).text().remove(QRegularExpression("\\s")).contains("Inventairevalorisé"));
    // Closed before the removal, since Windows refuses to delete a file that is still open.
    document.close();
    QFile::remove(pdf);
}

TEST_F(Inventaire, ToutAZeroSeulementLaValeurTotale)
{
    tests::ecrire(conn(), "UPDATE stock SET quantite = 0");
    conn().valider();
    OngletInventaire o;
    const auto d = o.donnees_export();
    // With no stock left there are no article rows and no unit totals, but the overall value is
    // still written, as 0 and not as an empty cell.
    ASSERT_EQ(d.lignes.size(), 1);
    EXPECT_EQ(d.lignes[0][0].toString(), "Valeur totale");
    EXPECT_EQ(d.lignes[0][4].toDouble(), 0.0);
    const QString html = o.html_document();
    EXPECT_TRUE(html.contains("0,00"));
    EXPECT_FALSE(html.contains("ne sont pas valorisés"));
}

// Without TAVU_CAPTURES this only builds and resizes the page; with it, an image is written to
// that folder.
TEST_F(Inventaire, Capture)
{
    OngletInventaire o;
    o.resize(1100, 500);
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        o.show();
        // Lets the pending show and layout events run before the page is grabbed.
        QCoreApplication::processEvents();
        // Saving an image does not create missing folders.
        QDir().mkpath(dossier);
        o.grab().save(QDir(dossier).filePath("onglet_inventaire.png"));
    }
}

}  // namespace

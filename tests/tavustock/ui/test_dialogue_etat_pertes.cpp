// Bilan des pertes : période, lignes valorisées, résumé et page imprimable.
#include "tavustock/ui/dialogue_etat_pertes.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "tavustock/depot.h"
#include "tavustock/ui/impression_interne.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace dp = tavustock::ui::dialogue_etat_pertes;
using namespace tests::stock;
using dp::DialogueEtatPertes;

namespace {

// Feeds the loss report dialogue with a small stock, one warehouse, one article priced 12 and one
// without a price, then checks its table, its summary and its printable page. Losses are recorded
// before the dialogue is built, because the table is filled at construction and afterwards changes
// only on a refresh. The page from html_document() does not copy the table: it applies the period
// shown by the controls at the moment of the call. The last two tests therefore look at the HTML
// or the PDF, with table and page allowed to differ.
class EtatPertes : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        magasin = depot::creer_depot("Magasin");
        verre = depot::creer_article({{"nom", "Verre"}, {"prix_revient", 12}});
        sable = depot::creer_article({{"nom", "Sable"}});
    }
    // Dates are given as ISO text. The returned movement id lets a test delete the loss again.
    qint64 perte(qint64 article, double q, const QString &date, const QString &motif = "Cassé") const
    {
        return depot::creer_mouvement(article, magasin, "Casse/Perte", q, date, QString(), motif);
    }
    // Reads the column from top to bottom, so comparing the list checks the row order as well as
    // the texts. Each cell must hold an item, since it is dereferenced directly.
    static QStringList colonne(const DialogueEtatPertes &d, int c)
    {
        QStringList v;
        for (int r = 0; r < d.tableau->rowCount(); ++r)
            v << d.tableau->item(r, c)->text();
        return v;
    }
    qint64 magasin = 0, verre = 0, sable = 0;
};

TEST_F(EtatPertes, OuvertureSurToutLHistorique)
{
    perte(verre, 2.5, "2024-05-01");
    perte(sable, 2.5, "2024-05-01");
    // The id is kept because this loss is deleted before the dialogue opens: it must count neither
    // in the rows nor in the total.
    const qint64 ancienne = perte(verre, 1, "2024-04-30", "Volé");
    perte(verre, 1, "2024-05-31", "Périmé");
    depot::supprimer_mouvement(ancienne);
    DialogueEtatPertes d;
    EXPECT_EQ(d.windowTitle(), "Bilan des pertes (Casse / Perte)");
    EXPECT_EQ(d.size(), QSize(880, 560));
    EXPECT_TRUE(d.sans_periode->isChecked());
    EXPECT_FALSE(d.date_debut->isEnabled());
    // The two dates are already filled with the past month although the unticked period has no
    // effect yet.
    EXPECT_EQ(d.date_debut->date(), QDate::currentDate().addMonths(-1));
    EXPECT_EQ(d.date_fin->date(), QDate::currentDate());
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(dp::COL_MOTIF), QHeaderView::Stretch);
    EXPECT_FALSE(d.tableau->isSortingEnabled());
    // Le plus récent d'abord ; deux du même jour : le plus grand id d'abord ; la perte supprimée absente.
    EXPECT_EQ(colonne(d, dp::COL_DATE), (QStringList{"31/05/2024", "01/05/2024", "01/05/2024"}));
    EXPECT_EQ(colonne(d, dp::COL_ARTICLE), (QStringList{"Verre", "Sable", "Verre"}));
    EXPECT_EQ(colonne(d, dp::COL_QUANTITE), (QStringList{"1,00", "2,50", "2,50"}));
    // Quantity times cost price: 1 × 12 = 12,00 and 2,5 × 12 = 30,00. Sable has no price, so it
    // shows a dash rather than a zero.
    EXPECT_EQ(colonne(d, dp::COL_VALEUR), (QStringList{"12,00", "—", "30,00"}));
    // 12 + 30 = 42. The count of 3 includes the unvalued loss, which the second line then sets
    // apart.
    EXPECT_EQ(d.resume->text(), "3 perte(s) — Valeur totale : 42,00 DH\n⚠ 1 perte(s) sur un article sans prix de "
                                "revient : non valorisées, absentes de ce total.");

    // Décocher ne relit rien ; « Actualiser » applique la période, bornes comprises.
    perte(verre, 4, "2024-06-15");
    d.sans_periode->setChecked(false);
    EXPECT_TRUE(d.date_debut->isEnabled());
    // The base now holds four losses; three rows prove that unticking the box did not read it
    // again.
    EXPECT_EQ(d.tableau->rowCount(), 3);
    d.date_debut->setDate(QDate(2024, 5, 1));
    d.date_fin->setDate(QDate(2024, 5, 31));
    d.bouton_actualiser->click();
    // Two losses fall on 1 May and one on 31 May, so an excluded bound would lose rows; the one of
    // 15 June is filtered out.
    EXPECT_EQ(d.tableau->rowCount(), 3);
    // A start later than the end is neither swapped nor refused: it gives an empty table, and the
    // warning line disappears with the unvalued loss.
    d.date_debut->setDate(QDate(2024, 6, 1));
    d.date_fin->setDate(QDate(2024, 5, 1));
    d.bouton_actualiser->click();
    EXPECT_EQ(d.tableau->rowCount(), 0);
    EXPECT_EQ(d.resume->text(), "0 perte(s) — Valeur totale : 0,00 DH");
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        // Goes back to the whole history, so that the picture does not show the empty table left
        // by the reversed period.
        d.sans_periode->setChecked(true);
        d.rafraichir();
        d.show();
        QCoreApplication::processEvents();
        QDir().mkpath(dossier);
        d.grab().save(QDir(dossier).filePath("bilan_pertes.png"));
    }
}

TEST_F(EtatPertes, GrandsTotauxEtNombres)
{
    depot::definir_prix_revient(verre, 1000000);
    perte(verre, 1, "2024-05-01");
    DialogueEtatPertes d;
    EXPECT_EQ(d.resume->text(), "1 perte(s) — Valeur totale : 1 000 000,00 DH");
    // Rounding comes before grouping, so 999.995 gains a thousands separator. 0.125 is exact in
    // binary and its tie goes to the even digit, 0,12; 2.675 is stored slightly below its written
    // value, hence 2,67.
    for (const auto &[valeur, texte] : std::initializer_list<std::pair<double, const char *>>{
             {1234567.891, "1 234 567,89"}, {-1234.5, "-1 234,50"}, {0, "0,00"}, {3, "3,00"}, {0.125, "0,12"},
             {2.675, "2,67"}, {999.995, "1 000,00"}})
        EXPECT_EQ(dp::fmt(valeur), texte) << valeur;
    // Only a text of three parts separated by dashes is reversed, without adding zeros: "2024-5-3"
    // becomes "3/5/2024". Anything else comes back unchanged, the empty text included.
    for (const auto &[iso, texte] : std::initializer_list<std::pair<const char *, const char *>>{
             {"2024-05-03", "03/05/2024"}, {"2024-5-3", "3/5/2024"}, {"03/05/2024", "03/05/2024"},
             {"2024-05", "2024-05"}, {"", ""}})
        EXPECT_EQ(dp::_affichage_date(iso), texte) << iso;
}

TEST_F(EtatPertes, PageRelueEnPdf)
{
    DialogueEtatPertes o;
    const QString pdf = tavustock::ui::impression::_creer_pdf_temporaire(o.html_document());
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    // Text extracted from a PDF may gain or lose spaces and line breaks, so all whitespace is
    // removed before looking for the title.
    EXPECT_TRUE(document.getAllText(0).text().remove(QRegularExpression("\\s")).contains("Bilandespertes(Casse/Perte)"));
    // Closed before the removal, because some systems refuse to delete a file that is still open.
    document.close();
    QFile::remove(pdf);
}

TEST_F(EtatPertes, PageImprimableSurLaPeriodeDesControles)
{
    perte(verre, 2, "2024-05-10");
    perte(sable, 1, "2024-05-12");
    perte(verre, 3, "2024-07-01", "Volé");
    DialogueEtatPertes d;
    QString html = d.html_document();
    EXPECT_TRUE(html.contains("Bilan des pertes (Casse / Perte)"));
    EXPECT_TRUE(html.contains("Toute la période enregistrée"));
    EXPECT_TRUE(html.contains("Valeur totale"));
    // 2 × 12 + 3 × 12 = 60; the loss of sable adds nothing and is reported by the note instead.
    EXPECT_TRUE(html.contains("60,00"));
    EXPECT_TRUE(html.contains("1 perte(s) sur un article sans prix de revient ne sont pas valorisées"));

    // Décoché sans « Actualiser » : le tableau garde tout, la page suit la période.
    d.sans_periode->setChecked(false);
    d.date_debut->setDate(QDate(2024, 5, 1));
    d.date_fin->setDate(QDate(2024, 5, 31));
    html = d.html_document();
    EXPECT_EQ(d.tableau->rowCount(), 3);
    EXPECT_TRUE(html.contains("Du 01/05/2024 au 31/05/2024"));
    // This reason belongs to the July loss alone, so its absence shows that the page left that
    // loss out.
    EXPECT_FALSE(html.contains("Volé"));
    // Within May only the 2 × 12 of verre can be valued.
    EXPECT_TRUE(html.contains("24,00"));

    // Aucune perte sans prix sur la période : pas de note.
    d.date_debut->setDate(QDate(2024, 7, 1));
    d.date_fin->setDate(QDate(2024, 7, 31));
    EXPECT_FALSE(d.html_document().contains("ne sont pas valorisées"));
}

}  // namespace

// Scan : le panneau des coûts de la fenêtre « Scan par téléphone » et le détail des lectures.
#include "app/ui/scan_ui.h"

#include "app/depot.h"
#include "app/depot_test.h"
#include "app/scan.h"
#include "app/ui/widgets.h"
#include "support/captures.h"
#include "support/ecriture_test.h"

#include <QCheckBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace scan = app::scan;
namespace su = app::ui::scan_ui;

namespace {

// Writes rows straight into scan_couts, then builds the windows and compares the texts they draw
// from them. A window is built after the rows it has to show, which is why several tests use a
// first block for the empty state and a second window later.
class CoutsScans : public tests::BaseClientPrete {
protected:
    void TearDown() override
    {
        su::gestionnaire()->arreter(true);
        BaseClientPrete::TearDown();
    }
    // Une lecture comptée, telle que le registre la garde.
    void lecture(const QString& scan_id, const QString& etape, const QString& document, qint64 entree,
                 qint64 sortie, double usd, const QString& cree_le)
    {
        // Called before the INSERT, which needs the scan_couts table to be there.
        scan::_table_couts();
        tests::ecrire(conn(),
                      "INSERT INTO scan_couts (scan_id, etape, document, modele, jetons_entree, jetons_sortie, "
                      "cout_usd, cree_le) VALUES (?, ?, ?, 'claude-haiku-5-5', ?, ?, ?, ?)",
                      {scan_id, etape, document, entree, sortie, usd, cree_le});
    }
    // Gives a timestamp in the current month, so that the "this month" figures count the row
    // whatever the day of the run. The day is capped to the month's length: 31 becomes 30 in
    // April.
    static QString ce_mois(int jour, const QString& heure = "10:00:00")
    {
        const QDate d = QDate::currentDate();
        return QDate(d.year(), d.month(), std::min(jour, d.daysInMonth())).toString("yyyy-MM-dd") + "T" + heure;
    }
    // Looks the label up by key in the list of pairs. An absent key gives "?", which makes a
    // comparison fail instead of crashing the test.
    static QString valeur(const su::DialogueScanTelephone& d, const QString& cle)
    {
        for (const auto& [c, etiquette] : d.etiquettes_cout)
            if (c == cle)
                return etiquette->text();
        return "?";
    }
};

}  // namespace

TEST_F(CoutsScans, PanneauVideEtPanneauDuMois)
{
    {
        // The first panel is built on an empty register and destroyed before the rows are written.
        su::DialogueScanTelephone d;
        QStringList cles;
        for (const auto& [c, etiquette] : d.etiquettes_cout) {
            cles << c;
            EXPECT_EQ(etiquette->text(), "aucun scan");
        }
        EXPECT_EQ(cles, QStringList({"aujourdhui", "mois", "mois_dernier", "total"}));
        EXPECT_EQ(d.etiquette_moyenne->text(), "Le compteur démarre au premier scan reçu avec cette version.");
    }
    lecture("a", "lecture", "cheque", 1000, 10, 0.01, ce_mois(1));
    // Same scan_id as the line before: the four rows make 3 scans (a, b, c), and the second
    // reading of "a" is reported apart as 1 relecture.
    lecture("a", "relecture", "cheque", 1000, 10, 0.02, ce_mois(1, "10:01:00"));
    lecture("b", "lecture", "effet", 1000, 10, 0.01, ce_mois(1));
    lecture("c", "lecture", "bl", 1000, 10, 0.01, ce_mois(1));
    su::DialogueScanTelephone d;
    const QString mois = valeur(d, "mois");
    EXPECT_TRUE(mois.startsWith("3 scan(s) — ")) << mois.toStdString();
    EXPECT_TRUE(mois.contains(" (≈ ")) << mois.toStdString();
    EXPECT_TRUE(mois.endsWith(") — dont 1 relecture(s)")) << mois.toStdString();
    // The month's label is the one in bold; the others must have no style at all.
    for (const auto& [c, etiquette] : d.etiquettes_cout)
        EXPECT_EQ(etiquette->styleSheet(), c == "mois" ? "font-weight: 600;" : "") << c.toStdString();
    EXPECT_TRUE(d.etiquette_moyenne->text().startsWith("Coût moyen d'un scan : "));

    // Un nouveau taux enregistré change aussitôt les dirhams.
    const QString avant = valeur(d, "total");
    // The total is compared on the same open panel, so enregistrer() has to refresh the labels
    // itself.
    d.champ_taux->setValue(20.0);
    d.case_actif->setChecked(false);
    d.enregistrer();
    EXPECT_NE(valeur(d, "total"), avant);
    EXPECT_EQ(scan::taux_dh(), 20.0);
}

TEST_F(CoutsScans, TauxMontreEtEnregistreADeuxDecimales)
{
    // The rate goes in with four decimals, and the field shows two: 10.1234 becomes "10,12 DH".
    scan::definir_reglages_cout(commun::Valeur(10.1234), commun::Valeur(250.0));
    su::DialogueScanTelephone d;
    EXPECT_EQ(d.champ_taux->text(), "10,12 DH");
    EXPECT_DOUBLE_EQ(d.champ_plafond->value(), 250.0);
    d.case_actif->setChecked(false);
    d.enregistrer();
    // Saving writes back what the field holds, so the extra digits are lost. The stored text uses
    // a point, whereas the screen uses a comma.
    EXPECT_EQ(app::depot::parametre(scan::P_TAUX_DH, ""), "10.12");
    EXPECT_DOUBLE_EQ(scan::plafond_dh(), 250.0);
}

TEST_F(CoutsScans, TextesParDocument)
{
    // A known document code gets its label and an unknown one is shown as it is. Small amounts
    // keep four decimals (0,0042) and larger ones two (0,25); the rows further down place the
    // change between 0.0999 and 0.1.
    EXPECT_EQ(su::resumes_par_document({{"cheque", 2, 0.0042}, {"autre", 1, 0.25}}),
              QStringList({"Chèque : 2 (0,0042 $)", "autre : 1 (0,25 $)"}));
}

TEST_F(CoutsScans, DetailDesLectures)
{
    {
        su::DialogueCoutsScans vide;
        EXPECT_EQ(vide.windowTitle(), "Coût des scans — détail");
        EXPECT_EQ(vide.size(), QSize(900, 520));
        EXPECT_EQ(vide.entete->text(), "Ce mois-ci : aucun scan.   Les 500 lectures les plus récentes sont listées.");
        EXPECT_EQ(vide.tableau->rowCount(), 0);
        QStringList entetes;
        for (int c = 0; c < vide.tableau->columnCount(); ++c)
            entetes << vide.tableau->horizontalHeaderItem(c)->text();
        EXPECT_EQ(entetes, QStringList({"Date", "Document", "Étape", "Modèle", "Jetons entrée", "Jetons sortie",
                                        "Coût ($)", "Coût (DH)"}));
        EXPECT_EQ(vide.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(vide.tableau->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_FALSE(vide.tableau->isSortingEnabled());
        EXPECT_FALSE(vide.tableau->verticalHeader()->isVisible());
    }
    lecture("bl1", "lecture", "bl", 0, 500000, 0.25, ce_mois(1, "09:00:00"));
    // Three cheques at 0.0042 $ make the 0,0126 $ expected in the header.
    for (int i = 0; i < 3; ++i)
        lecture(QString("ch%1").arg(i), "lecture", "cheque", 42000, 0, 0.0042, ce_mois(1, "09:0" + QString::number(i + 1) + ":00"));
    {
        su::DialogueCoutsScans d;
        EXPECT_EQ(d.entete->text(), "Ce mois-ci : Bon de livraison : 1 (0,25 $), Chèque : 3 (0,0126 $).   "
                                    "Les 500 lectures les plus récentes sont listées.");
    }
    // Dated January 2025, this row and the next appear in the table but stay out of the "Ce
    // mois-ci" header.
    lecture("x", "autre", "", 1234567, 0, 0.1, "2025-01-05T14:03:09");
    // One second after the previous row: both show 14:03, yet this one must come above it, since
    // the newest is listed first.
    lecture("y", "relecture", "effet", 10, 0, 0.0999, "2025-01-05T14:03:10");
    // An empty document reads "?" in the header, while the table shows "—" for it.
    lecture("z", "lecture", "", 10, 0, 0.001, ce_mois(1, "08:00:00"));
    su::DialogueCoutsScans d;
    // The summary is not ordered by cost: 0,0010 $ comes before 0,25 $ here, and 0,25 $ came
    // before 0,0126 $ above.
    EXPECT_TRUE(d.entete->text().startsWith("Ce mois-ci : ? : 1 (0,0010 $), Bon de livraison : 1")) << d.entete->text().toStdString();
    const int dernier = d.tableau->rowCount() - 1;
    auto ligne = [&](int r) {
        QStringList t;
        for (int c = 0; c < 8; ++c)
            t << d.tableau->item(r, c)->text();
        return t;
    };
    // The step "autre" is shown as "Lecture". The last two cells give the rate in force: 0.1 $
    // becomes 1,00 DH, so 10 DH to the dollar.
    EXPECT_EQ(ligne(dernier), QStringList({"05/01/2025 14:03", "—", "Lecture", "claude-haiku-5-5", "1 234 567", "0",
                                           "0,10", "1,00"}));
    EXPECT_EQ(ligne(dernier - 1).mid(1, 3), QStringList({"Effet (LCN)", "Relecture", "claude-haiku-5-5"}));
    EXPECT_EQ(ligne(dernier - 1).value(6), "0,0999");
    // Column 4 holds a token count and is aligned right; column 3, the model name, is not.
    EXPECT_EQ(d.tableau->item(0, 4)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_NE(d.tableau->item(0, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(d.tableau->item(0, 0)->flags() & Qt::ItemIsEditable);
}

TEST_F(CoutsScans, CinqCentsLecturesAuPlus)
{
    // One row per second from 10:00:00; the last, i = 500, falls at 10:08:20 (500 / 60 = 8,
    // remainder 20). The oldest, i = 0, is marked with 999 tokens.
    for (int i = 0; i < 501; ++i)
        lecture(QString("s%1").arg(i, 3, 10, QChar('0')), "lecture", "cheque", i == 0 ? 999 : 1, 1, 0.001,
                QString("2025-02-01T10:%1:%2").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')));
    su::DialogueCoutsScans d;
    ASSERT_EQ(d.tableau->rowCount(), 500);
    EXPECT_EQ(d.tableau->item(0, 0)->text(), "01/02/2025 10:08");
    // Row 499 is i = 1, at 10:00:01. The dropped row would also read 10:00, so the date cannot
    // tell them apart and the token count has to.
    EXPECT_EQ(d.tableau->item(499, 0)->text(), "01/02/2025 10:00");
    // La plus ancienne (999 jetons) est laissée de côté.
    for (int r = 0; r < 500; ++r)
        ASSERT_EQ(d.tableau->item(r, 4)->text(), "1");
    tests::capturer(d, "couts_scans_detail");
}

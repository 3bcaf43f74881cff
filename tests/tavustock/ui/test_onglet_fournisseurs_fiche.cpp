// Fiche d'un fournisseur (relevé, coordonnées, articles achetés, impression)
// et chiffre d'affaires des achats par fournisseur et par mois.
#include "tavustock/ui/onglet_fournisseurs.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"
#include "support/boites_modales.h"
#include "tavustock/ui/impression_interne.h"

#include <QComboBox>
#include <QHeaderView>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace of = tavustock::ui::onglet_fournisseurs;
using of::OngletFournisseurs;
using namespace tests::stock;

namespace {

// The using declarations make two helpers of PageStock public here, so that tests built on another
// fixture can call them without an instance.
struct Outils : tests::stock::PageStock {
    using tests::stock::PageStock::colonne;
    using tests::stock::PageStock::entetes;
};

// Checks the supplier record (statement, cards, purchased articles, printing) and the table of
// purchases by supplier and month, both fed by the same purchases and payments and bounded by
// date_debut and date_fin of the page. Tests write through depot first, then build or refresh the
// page, set the period and read the cells as text. Dupont starts with a balance of 1000, which
// enters every balance expected below. As the working year is 2026, earlier operations reach the
// statement only through its opening line, unless the start date is changed.
class FicheEtCa : public EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        erreurs_signalees().clear();
        diagnostic::definir_boite_critique([](const QString&, const QString& texte) {
            erreurs_signalees().append(texte);
        });
        annee_de_travail("2026");
        // The last argument is the opening balance owed to the supplier: 1000 before any purchase.
        dupont = depot::creer_fournisseur("Dupont", "0522 00 00 00", "", "", "livre le mardi", 1000.0);
        tissu = depot::creer_article({{"nom", "Tissu"}});
        ruban = depot::creer_article({{"nom", "Ruban"}});
        central = depot::creer_depot("Central");
    }
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        EXPECT_TRUE(erreurs_signalees().isEmpty()) << erreurs_signalees().join('\n').toStdString();
        EcranStock::TearDown();
    }
    // Returns a whole row as text so that one comparison covers all its columns. A cell without an
    // item gives ∅, which keeps it distinct from an item whose text is empty.
    static QStringList rangee(const QTableWidget* t, int r)
    {
        QStringList cellules;
        for (int c = 0; c < t->columnCount(); ++c)
            cellules.append(t->item(r, c) ? t->item(r, c)->text() : QString("∅"));
        return cellules;
    }
    qint64 dupont = 0, tissu = 0, ruban = 0, central = 0;
};

TEST_F(FicheEtCa, ReleveDeLaPeriodeEtCoordonnees)
{
    // Dated the day before the period starts, so it gets no line of its own and is added to the
    // opening line: 1000 + 200 = 1200.
    depot::creer_achat(dupont, tissu, central, "2025-12-31", 1, 200);
    depot::creer_achat(dupont, tissu, central, "2026-02-01", 10, 123.45, "FA-1");
    depot::creer_paiement_fournisseur(dupont, "2026-02-03", 2500, "Virement", "", "", "R-1");
    depot::creer_achat(dupont, ruban, central, "2026-03-01", 2, 5);
    OngletFournisseurs page;
    // Sets the end explicitly so that the February and March operations are inside the period.
    page.date_fin->definir_iso("2026-12-31");
    page.ouvrir_fiche(dupont);
    EXPECT_EQ(page.sous_onglets->currentIndex(), 3);
    const QTableWidget* t = page.releve_table;
    EXPECT_EQ(Outils::entetes(t)[5], QString::fromUtf8("Règlement (dû −)"));
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(rangee(t, 0), QStringList({"01/01/2026", "Report", QString::fromUtf8("Solde au début de la période"), "",
                                         "", "", "1 200,00"}));
    // The balance runs from line to line: 1200 + 1234.50 = 2434.50, then −2500 = −65.50, then +10
    // = −55.50. Purchases fill column 4 and payments column 5, the other one staying empty. A
    // negative balance means the supplier was paid more than was owed.
    EXPECT_EQ(rangee(t, 1)[4], "1 234,50");
    EXPECT_EQ(rangee(t, 1)[5], "");
    EXPECT_EQ(rangee(t, 2)[4], "");
    EXPECT_EQ(rangee(t, 2)[5], "2 500,00");
    EXPECT_EQ(rangee(t, 2)[6], "-65,50");
    // Emits the header signal as a click would. The running balance only makes sense in date
    // order, so the opening line must stay first.
    t->horizontalHeader()->sectionClicked(6);
    EXPECT_EQ(t->item(0, 1)->text(), "Report");
    EXPECT_EQ(page.fiche_coordonnees->text(), QString::fromUtf8("0522 00 00 00 · livre le mardi"));
    EXPECT_EQ(page.fiche_solde->text(), QString::fromUtf8("Solde dû aujourd'hui : -55,50 DH"));
    EXPECT_EQ(page.carte_report->valeur->text(), "1 200,00 DH");
    // Covers the period only, 1234.50 + 10; the 200 from 2025 is counted in the opening card
    // instead.
    EXPECT_EQ(page.carte_fiche_achats->valeur->text(), "1 244,50 DH");
    EXPECT_EQ(page.carte_fiche_paye->valeur->text(), "2 500,00 DH");
    EXPECT_EQ(page.carte_fiche_solde->valeur->text(), "-55,50 DH");

    // Articles : plus gros montant d'abord, puis triables.
    EXPECT_EQ(Outils::colonne(page.table_articles_fournisseur, 0), QStringList({"Tissu", "Ruban"}));
    // Ascending order on this column gives the same sequence as the default one, so the sort by
    // name just after is the one that shows rows really moving.
    page.table_articles_fournisseur->sortItems(5, Qt::AscendingOrder);
    EXPECT_EQ(Outils::colonne(page.table_articles_fournisseur, 0), QStringList({"Tissu", "Ruban"}));
    page.table_articles_fournisseur->sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(Outils::colonne(page.table_articles_fournisseur, 0), QStringList({"Ruban", "Tissu"}));

    // Sans début : solde de départ.
    page.date_debut->effacer();
    page.rafraichir();
    EXPECT_EQ(rangee(t, 0), QStringList({"", "Report", QString::fromUtf8("Solde de départ"), "", "", "", "1 000,00"}));

    // Has neither phone nor notes, so the placeholder must replace the coordinates.
    const qint64 muet = depot::creer_fournisseur("Muet");
    page.recharger();
    page.ouvrir_fiche(muet);
    EXPECT_EQ(page.fiche_coordonnees->text(), QString::fromUtf8("Pas de coordonnées (Modifier le fournisseur…)."));
}

TEST_F(FicheEtCa, OuvrirLaFicheEtAucunFournisseur)
{
    const qint64 archive = depot::creer_fournisseur("Zeta");
    depot::archiver_fournisseur(archive);
    OngletFournisseurs page;
    // The list offers active suppliers only; opening the record of an archived one has to add its
    // entry before selecting it.
    EXPECT_EQ(page.fiche_fournisseur->findData(archive), -1);
    page.ouvrir_fiche(archive);
    EXPECT_EQ(page.fiche_fournisseur->currentData().toLongLong(), archive);
    EXPECT_EQ(page.fiche_fournisseur->currentText(), "Zeta");

    page.sous_onglets->setCurrentIndex(0);
    // An unknown id, then no id with no supplier row selected: both must leave the user on the
    // current view.
    page.ouvrir_fiche(999);
    page.ouvrir_fiche();
    EXPECT_EQ(page.sous_onglets->currentIndex(), 0);

    // Depuis la vue Fournisseurs : la ligne choisie.
    page.table_fournisseurs->selectRow(0);
    page.bouton_ouvrir_fiche->click();
    EXPECT_EQ(page.sous_onglets->currentIndex(), 3);
    EXPECT_EQ(page.fiche_fournisseur->currentData().toLongLong(), dupont);

    // No active supplier is left. After the reload the record must be cleared entirely, with
    // dashes in the cards and an empty HTML, instead of keeping Dupont's figures.
    depot::archiver_fournisseur(dupont);
    page.recharger();
    EXPECT_EQ(page.fiche_coordonnees->text(), "Aucun fournisseur.");
    EXPECT_EQ(page.releve_table->rowCount(), 0);
    EXPECT_EQ(page.carte_report->valeur->text(), QString::fromUtf8("—"));
    EXPECT_TRUE(page.html_releve().isEmpty());
}

TEST_F(FicheEtCa, ReleveImprimable)
{
    depot::creer_achat(dupont, tissu, central, "2026-02-01", 10, 123.45, "FA-1");
    // Chosen to push the balance below zero: 1000 + 1234.50 − 2314.50 = −80.
    depot::creer_paiement_fournisseur(dupont, "2026-02-03", 2314.5);
    OngletFournisseurs page;
    page.date_debut->effacer();
    page.date_fin->effacer();
    page.ouvrir_fiche(dupont);
    const QString html = page.html_releve();
    EXPECT_TRUE(html.contains(QString::fromUtf8("Relevé fournisseur — Dupont")));
    // In the printed table the amounts use a point and no thousands separator, unlike the summary
    // sentence checked further down, which uses the format of the screen.
    for (const char* t : {"Détail", "Référence", "Achat", "Règlement", "Solde", "1234.50", "-80.00", "1000.00"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(t))) << t;
    // With both dates cleared, the printed period runs from the beginning to the current day.
    EXPECT_TRUE(html.contains(QStringLiteral("Du début au ") + QDate::currentDate().toString("dd/MM/yyyy")));
    EXPECT_TRUE(html.contains(QString::fromUtf8("Achats : 1 234,50 DH — Règlements : 2 314,50 DH — Solde dû : -80,00 DH")));

    // The account changes before the second page is built, so that page is created with read-only
    // rights.
    compte("lecture_seule");
    OngletFournisseurs lecteur;
    lecteur.ouvrir_fiche(dupont);
    // Writing actions are greyed out but stay in place. isHidden is the right question because
    // this page is never shown, while printing remains allowed since it changes nothing.
    for (QPushButton* b : {lecteur.bouton_fiche_reglement, lecteur.bouton_fiche_achat, lecteur.bouton_fiche_modifier}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        EXPECT_FALSE(b->isHidden());
    }
    EXPECT_TRUE(lecteur.bouton_imprimer_releve->isEnabled());
    QString titre;
    // Installed before the click, since the print window is modal: it notes the title and then
    // closes the window so that the click can return.
    tests::RepondeurModal fermer([&](QWidget* w) {
        titre = w->windowTitle();
        w->close();
    });
    lecteur.bouton_imprimer_releve->click();
    EXPECT_EQ(titre, QString::fromUtf8("Relevé fournisseur"));
}

TEST_F(FicheEtCa, ChiffreDAffairesParMois)
{
    const qint64 alpha = depot::creer_fournisseur("alpha");
    const qint64 gratuit = depot::creer_fournisseur("Gratuit");
    depot::creer_achat(dupont, tissu, central, "2026-01-10", 1, 100);
    depot::creer_achat(dupont, tissu, central, "2026-03-10", 1, 100);
    depot::creer_achat(alpha, tissu, central, "2026-03-12", 1, 100);
    // Three units at price 0: this supplier has a purchase but no amount, which tests the
    // difference between no activity and a zero total.
    depot::creer_achat(gratuit, tissu, central, "2026-05-02", 3, 0);
    // Archiving must not remove past purchases from the figures: alpha keeps its row and its
    // share.
    depot::archiver_fournisseur(alpha);
    OngletFournisseurs page;
    page.date_fin->definir_iso("2026-12-31");
    page.rafraichir();
    const QTableWidget* t = page.table_ca;
    // Only months with at least one purchase get a column, so February and April are missing while
    // May is there for a purchase worth 0.
    EXPECT_EQ(Outils::entetes(t), QStringList({"Fournisseur", "janv. 2026", "mars 2026", "mai 2026", "Total", "Part"}));
    ASSERT_EQ(t->rowCount(), 4);
    // Rows go from the largest total to the smallest, and shares are taken on 300: 200 / 300 gives
    // 66,7 % and 100 / 300 gives 33,3 %. A zero month is left blank in a supplier row but written
    // 0,00 in the Total row.
    EXPECT_EQ(rangee(t, 0), QStringList({"Dupont", "100,00", "100,00", "", "200,00", "66,7 %"}));
    EXPECT_EQ(rangee(t, 1), QStringList({"alpha", "", "100,00", "", "100,00", "33,3 %"}));
    EXPECT_EQ(rangee(t, 2), QStringList({"Gratuit", "", "", "", "0,00", "0,0 %"}));
    EXPECT_EQ(rangee(t, 3), QStringList({"Total", "100,00", "200,00", "0,00", "300,00", ""}));
    EXPECT_TRUE(t->item(3, 0)->font().bold());
    EXPECT_EQ(page.ca_total->valeur->text(), "300,00 DH");
    EXPECT_EQ(page.ca_premier->valeur->text(), "Dupont");
    EXPECT_EQ(page.ca_premier->detail->text(), QString::fromUtf8("200,00 DH — 66,7 %"));
    // Gratuit counts as a supplier of the period although it adds nothing to the total.
    EXPECT_EQ(page.ca_nombre->valeur->text(), "3");

    // Double-clic : la fiche du fournisseur, rien sur « Total ».
    page._ca_ouvrir(t->model()->index(3, 2));
    EXPECT_NE(page.sous_onglets->currentIndex(), 3);
    page._ca_ouvrir(t->model()->index(1, 2));
    EXPECT_EQ(page.sous_onglets->currentIndex(), 3);
    EXPECT_EQ(page.fiche_fournisseur->currentData().toLongLong(), alpha);

    // Période à cheval sur deux ans ; puis sans achat.
    depot::creer_achat(dupont, tissu, central, "2025-12-20", 1, 1);
    page.date_debut->definir_iso("2025-12-01");
    page.date_fin->definir_iso("2026-01-31");
    page.rafraichir();
    // December 2025 must come before January 2026: columns follow the calendar across years, not
    // the month number alone.
    EXPECT_EQ(Outils::entetes(page.table_ca).mid(1, 2), QStringList({QString::fromUtf8("déc. 2025"), "janv. 2026"}));
    page.date_debut->definir_iso("2030-01-01");
    page.date_fin->definir_iso("2030-12-31");
    page.rafraichir();
    // With no purchase there is no month column and no supplier row. The Total row has just three
    // cells, and its share stays empty, so nothing is divided by zero.
    EXPECT_EQ(page.table_ca->rowCount(), 1);
    EXPECT_EQ(rangee(page.table_ca, 0), QStringList({"Total", "0,00", ""}));
    EXPECT_EQ(page.ca_premier->valeur->text(), QString::fromUtf8("—"));
    EXPECT_EQ(page.ca_nombre->valeur->text(), "0");

    QString titre;
    tests::RepondeurModal fermer([&](QWidget* w) {
        titre = w->windowTitle();
        w->close();
    });
    page.imprimer_ca();
    EXPECT_EQ(titre, "Chiffre d'affaires fournisseurs");
}

TEST_F(FicheEtCa, Captures)
{
    depot::creer_achat(dupont, tissu, central, "2026-02-01", 10, 123.45, "FA-1");
    depot::creer_paiement_fournisseur(dupont, "2026-02-03", 500, QString::fromUtf8("Chèque"), "0042", "2026-03-01");
    OngletFournisseurs page;
    page.resize(1100, 640);
    page.show();
    // Index 3 is the supplier record, which needs a supplier opened, and 4 is the table of
    // purchases by month.
    for (const int vue : {3, 4}) {
        page.sous_onglets->setCurrentIndex(vue);
        if (vue == 3)
            page.ouvrir_fiche(dupont);
        // Lets pending layout and paint events run, so the capture shows the view just selected.
        QCoreApplication::processEvents();
        const QImage image = page.grab().toImage();
        EXPECT_FALSE(image.isNull());
        // Without TAVU_CAPTURES the test only checks that both views can be drawn; with it, the
        // images are also written to that folder, created if needed.
        if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
            QDir().mkpath(dossier);
            image.save(QDir(dossier).filePath(vue == 3 ? "fiche_fournisseur_vue.png" : "chiffre_affaires_fournisseurs.png"));
        }
    }
}

TEST_F(FicheEtCa, ReleveRelusDansSonPdf)
{
    depot::creer_achat(dupont, tissu, central, "2026-02-01", 10, 123.45, "FA-1");
    OngletFournisseurs page;
    page.ouvrir_fiche(dupont);
    // Goes through a real PDF file, so the check bears on the text a reader would get from the
    // printed statement and not on the HTML given to the printer.
    const QString chemin = tavustock::ui::impression::_creer_pdf_temporaire(page.html_releve());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(chemin), QPdfDocument::Error::None);
    // Text extraction does not promise the same spaces and line breaks as the source, so
    // whitespace is removed and the expected strings are written without any.
    const QString texte = pdf.getAllText(0).text().remove(QRegularExpression("\\s"));
    EXPECT_TRUE(texte.contains(QString::fromUtf8("Relevéfournisseur—Dupont"))) << texte.toStdString();
    // No payment here, so the balance is 1000 + 1234.50 = 2234.50.
    EXPECT_TRUE(texte.contains(QString::fromUtf8("Achats:1234,50DH—Règlements:0,00DH—Soldedû:2234,50DH")))
        << texte.toStdString();
    // The file outlives the call that created it, so the test deletes it once the text has been
    // read.
    QFile::remove(chemin);
}

}  // namespace

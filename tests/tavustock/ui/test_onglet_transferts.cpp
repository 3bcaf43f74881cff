// Page « Transferts » : formulaire, stock disponible, refus dans l'ordre,
// enregistrement, liste de l'année de travail et suppression d'un transfert.
#include "tavustock/ui/onglet_transferts.h"

#include "ecran_mouvements_test.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace ot = tavustock::ui::onglet_transferts;
namespace depot = tavustock::depot;
using ot::OngletTransferts;
using tests::stock::Boite;
using tests::stock::Enregistreur;

namespace {

// A zero-padded ISO date is turned round to day/month/year, and a time after it is dropped.
// Anything else comes back untouched, such as "2025-3-5" without its zeros, and a null value gives
// an empty text.
TEST(DateTransfert, DateIsoMontreeOuGardeeTelleQuelle)
{
    const struct {
        QVariant date;
        const char* attendu;
    } cas[] = {
        {"2025-03-05", "05/03/2025"},
        {"2025-03-05 10:20:00", "05/03/2025"},
        {"2025-3-5", "2025-3-5"},
        {"", ""},
        {QVariant(), ""},
    };
    for (const auto& c : cas)
        EXPECT_EQ(ot::_date_fr(c.date), c.attendu) << c.date.toString().toStdString();
}

// Two depots and two articles, in working year 2025. "Central" sorts before "Magasin", which gives
// the form its default departure and arrival. "Tissu" has a unit, shown as "m"; "Vis" is created
// without one and shows "pièce(s)".
class PageTransferts : public tests::stock::EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        // Set before any page is built, because the list of transfers and its summary depend on
        // the working year.
        annee_de_travail("2025");
        central = depot::creer_depot("Central");
        magasin = depot::creer_depot("Magasin");
        tissu = depot::creer_article({{"nom", "Tissu"}, {"unite", "Mètre"}});
        vis = depot::creer_article({{"nom", "Vis"}, {"code_barres", "4006381333931"}});
    }

    // Types the article as a user would, so that an unknown name can be entered, but picks the
    // depots by id. The notes are left alone: tests that need them set them afterwards. The
    // default date falls in 2025, so a saved transfer appears in the list.
    static void remplir(OngletTransferts& page, const QString& article, qint64 de, qint64 vers, double quantite,
                        const QDate& date = QDate(2025, 5, 10))
    {
        page.article->setEditText(article);
        page.depuis->setCurrentIndex(page.depuis->findData(de));
        page.vers->setCurrentIndex(page.vers->findData(vers));
        page.quantite->setValue(quantite);
        page.date->setDate(date);
    }

    // Texts of one column from top to bottom, enough to check both which transfers are listed and
    // their order.
    static QStringList colonne(const OngletTransferts& page, int c)
    {
        QStringList sortie;
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            sortie.append(page.tableau->item(r, c)->text());
        return sortie;
    }

    qint64 central = 0, magasin = 0, tissu = 0, vis = 0;
};

TEST_F(PageTransferts, FormulaireApresRechargementEtStockDisponible)
{
    depot::creer_mouvement(tissu, central, "Entrée", 12000.5, "2025-01-02");
    depot::creer_mouvement(vis, magasin, "Sortie", 3, "2025-01-02");
    OngletTransferts page;
    // No article is preselected, and so no available stock is shown, whereas both depots already
    // have a default.
    EXPECT_EQ(page.article->currentIndex(), -1);
    EXPECT_EQ(page.article->currentText(), "");
    EXPECT_EQ(page.depuis->currentText(), "Central");
    EXPECT_EQ(page.vers->currentText(), "Magasin");
    EXPECT_EQ(page.disponible->text(), "");
    EXPECT_EQ(page.tableau->columnCount(), 7);
    EXPECT_EQ(page.tableau->horizontalHeaderItem(1)->text(), "N°");
    EXPECT_EQ(page.bouton_enregistrer->property("role").toString(), "primaire");
    EXPECT_EQ(page.disponible->property("role").toString(), "aide");
    EXPECT_EQ(page.date->date(), QDate::currentDate());

    page.article->setCurrentIndex(page.article->findText("Tissu"));
    EXPECT_EQ(page.disponible->text(), "Disponible : 12 000,50 m");
    // Un code-barres tapé désigne l'article comme son nom
    page.article->setEditText("4006381333931");
    // "Vis" has only moved in Magasin. A pair with no stock row counts as zero and is not an
    // error.
    EXPECT_EQ(page.disponible->text(), "Disponible : 0,00 pièce(s)");
    page.depuis->setCurrentIndex(page.depuis->findData(magasin));
    EXPECT_EQ(page.disponible->text(), "Disponible : -3,00 pièce(s)");
    // Le dépôt d'arrivée ne compte pas
    depot::creer_mouvement(vis, magasin, "Entrée", 1, "2025-01-03");
    page.vers->setCurrentIndex(page.vers->findData(central));
    EXPECT_EQ(page.disponible->text(), "Disponible : -3,00 pièce(s)");
    // A text that matches neither a name nor a barcode empties the label, so that the stock of the
    // previous article does not linger.
    page.article->setEditText("Inconnu");
    EXPECT_EQ(page.disponible->text(), "");

    // Le rechargement oublie l'article et remet les dépôts, garde quantité, date et notes
    page.quantite->setValue(4);
    page.date->setDate(QDate(2025, 2, 3));
    page.notes->setText("camion");
    page.recharger_listes();
    EXPECT_EQ(page.article->currentText(), "");
    EXPECT_EQ(page.depuis->currentText(), "Central");
    EXPECT_EQ(page.vers->currentText(), "Magasin");
    EXPECT_DOUBLE_EQ(page.quantite->value(), 4);
    EXPECT_EQ(page.date->date(), QDate(2025, 2, 3));
    EXPECT_EQ(page.notes->text(), "camion");

    // Un seul dépôt actif : il est des deux côtés
    depot::archiver_depot(magasin);
    // With one depot left, departure and arrival fall on the same one. The form accepts this
    // state; it is the save that refuses it.
    page.recharger_listes();
    EXPECT_EQ(page.depuis->count(), 1);
    EXPECT_EQ(page.vers->currentText(), "Central");
}

TEST_F(PageTransferts, RefusDansLOrdreSansRienEcrire)
{
    depot::creer_mouvement(tissu, central, "Entrée", 3, "2025-01-02");
    // A snapshot taken before the first attempt. Each refusal is compared with it, so a partial
    // write would be noticed.
    const QStringList depart = etat();
    Enregistreur boites;
    OngletTransferts page;
    // Forgets the earlier boxes, clicks, then expects one box and an unchanged database. The
    // ASSERT leaves only the lambda, not the test, but it does protect the access to the first box
    // just after it.
    auto essayer = [&](const Boite& attendue) {
        boites.oublier();
        page.bouton_enregistrer->click();
        ASSERT_EQ(boites.boites().size(), 1u);
        EXPECT_EQ(boites.boites()[0], attendue);
        EXPECT_EQ(etat(), depart);
    };
    const Boite article_inconnu{"Article inconnu", "Choisissez l'article à transférer.", QMessageBox::Warning};

    // An empty field and a name that does not exist get the same message.
    remplir(page, "", central, magasin, 1);
    essayer(article_inconnu);
    remplir(page, "Chaise", central, magasin, 1);
    essayer(article_inconnu);
    remplir(page, "Tissu", central, magasin, 0);
    essayer({"Transfert impossible", "La quantité à transférer doit être supérieure à zéro.", QMessageBox::Warning});
    remplir(page, "Tissu", central, central, 1);
    essayer({"Transfert impossible", "Choisissez deux dépôts différents.", QMessageBox::Warning});
    // Quantité nulle et un seul dépôt : la quantité d'abord
    remplir(page, "Tissu", central, central, 0);
    essayer({"Transfert impossible", "La quantité à transférer doit être supérieure à zéro.", QMessageBox::Warning});
    // A refusal leaves the form as it was typed, so the user can correct a single field.
    EXPECT_EQ(page.article->currentText(), "Tissu");

    // Stock insuffisant : Non n'écrit rien
    remplir(page, "Tissu", central, magasin, 5);
    page.notes->setText("camion");
    essayer({"Stock insuffisant", "Stock insuffisant à « Central » : 3 disponible(s), 5 demandé(s).\n\nTransférer quand même ?",
             QMessageBox::Warning});
    // No is the default button, so pressing Enter by reflex does not push the stock below zero.
    EXPECT_EQ(boites.boites()[0].defaut, "Non");
    EXPECT_DOUBLE_EQ(page.quantite->value(), 5);
    EXPECT_EQ(page.notes->text(), "camion");

    // Sans aucun dépôt actif : l'article passe avant les dépôts
    depot::archiver_depot(central);
    depot::archiver_depot(magasin);
    page.recharger_listes();
    // A fresh snapshot: the archivings above are changes made by the test itself and must not be
    // mistaken for writes by the form.
    const QStringList sans_depot = etat();
    boites.oublier();
    // Two clicks without forgetting in between, so both boxes end up in the same list. With no
    // article the first complaint is about the article, and once the article is valid, the depots
    // are reported missing.
    page.article->setEditText("");
    page.bouton_enregistrer->click();
    page.article->setEditText("Tissu");
    page.bouton_enregistrer->click();
    EXPECT_EQ(boites.titres_et_textes(),
              (std::vector<std::pair<QString, QString>>{
                  {"Article inconnu", "Choisissez l'article à transférer."},
                  {"Dépôts", "Créez d'abord au moins deux dépôts (Outils > Gérer les dépôts)."}}));
    EXPECT_EQ(etat(), sans_depot);
}

TEST_F(PageTransferts, StockInsuffisantAccepteEtEnregistrement)
{
    depot::creer_mouvement(tissu, central, "Entrée", 3, "2025-01-02");
    // This recorder answers Yes, so the same request for 5 out of 3 now goes through.
    Enregistreur boites(QMessageBox::Yes);
    OngletTransferts page;
    remplir(page, "Tissu", central, magasin, 5);
    page.notes->setText("  camion  ");
    page.bouton_enregistrer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0].titre, "Stock insuffisant");
    // 3 - 5 = -2 at the departure and 0 + 5 = 5 at the arrival: one transfer writes both sides.
    EXPECT_DOUBLE_EQ(stock(tissu, central), -2);
    EXPECT_DOUBLE_EQ(stock(tissu, magasin), 5);
    // The label is recomputed after the save, without the user touching the article or the depot.
    EXPECT_EQ(page.disponible->text(), "Disponible : -2,00 m");

    // Formulaire prêt pour un autre transfert
    EXPECT_DOUBLE_EQ(page.quantite->value(), 0);
    EXPECT_EQ(page.notes->text(), "");
    EXPECT_EQ(page.article->currentText(), "Tissu");
    EXPECT_EQ(page.depuis->currentText(), "Central");
    EXPECT_EQ(page.vers->currentText(), "Magasin");
    EXPECT_EQ(page.date->date(), QDate(2025, 5, 10));
    EXPECT_TRUE(QRegularExpression("^Transfert T-[0-9A-F]{6} enregistré\\.$").match(page.resume->text()).hasMatch())
        << page.resume->text().toStdString();

    ASSERT_EQ(page.tableau->rowCount(), 1);
    // "Transfert " takes 10 characters and the code 8: "T-" and six hexadecimal digits. The
    // regular expression above has just checked that shape.
    const QString code = page.resume->text().mid(10, 8);
    // The row also carries its code as data under Qt::UserRole, apart from the displayed text.
    EXPECT_EQ(page.tableau->item(0, 1)->data(Qt::UserRole).toString(), code);
    const QStringList ligne{page.tableau->item(0, 0)->text(), page.tableau->item(0, 1)->text(),
                            page.tableau->item(0, 2)->text(), page.tableau->item(0, 3)->text(),
                            page.tableau->item(0, 4)->text(), page.tableau->item(0, 5)->text(),
                            page.tableau->item(0, 6)->text()};
    // The notes typed as "  camion  " were trimmed before being stored.
    EXPECT_EQ(ligne, (QStringList{"10/05/2025", code, "Tissu", "Central", "Magasin", "5,00", "camion"}));

    page.rafraichir();
    // The message about the saved transfer lasts until the next refresh, which puts the usual
    // count back.
    EXPECT_EQ(page.resume->text(), "1 transfert(s) · année 2025");
}

TEST_F(PageTransferts, ListeDeLAnneeLePlusRecentDAbord)
{
    depot::creer_mouvement(tissu, central, "Entrée", 100, "2024-01-02");
    // Two transfers on the same day: the one recorded later must be listed first. The third is
    // recorded after them but dated 2024, so it drops out of the 2025 list.
    const QString premier = depot::transferer(tissu, central, magasin, 1, "2025-03-01");
    const QString second = depot::transferer(tissu, central, magasin, 2, "2025-03-01");
    const QString ancien = depot::transferer(tissu, central, magasin, 3, "2024-12-31");
    const QString dernier = depot::transferer(tissu, magasin, central, 4, "2025-04-01");
    OngletTransferts page;
    EXPECT_EQ(colonne(page, 1), (QStringList{dernier, second, premier}));
    EXPECT_EQ(colonne(page, 3), (QStringList{"Magasin", "Central", "Central"}));
    EXPECT_EQ(page.resume->text(), "3 transfert(s) · année 2025");

    annee_de_travail("toutes");
    page.rafraichir();
    // The 2024 transfer comes last although it was recorded third: the date decides first, and the
    // recording order only separates equal dates.
    EXPECT_EQ(colonne(page, 1), (QStringList{dernier, second, premier, ancien}));
    EXPECT_EQ(page.resume->text(), "4 transfert(s) · toutes les années");
}

TEST_F(PageTransferts, SuppressionDUnTransfertEntier)
{
    // Central goes from 10 to 4 and Magasin from 0 to 6, then the sale brings Magasin back to 0.
    depot::creer_mouvement(tissu, central, "Entrée", 10, "2025-01-02");
    const QString code = depot::transferer(tissu, central, magasin, 6, "2025-03-01");
    // Le magasin a déjà tout revendu : la suppression le met en négatif sans contrôle
    depot::creer_mouvement(tissu, magasin, "Sortie", 6, "2025-03-02");
    Enregistreur boites;
    OngletTransferts page;
    page.bouton_supprimer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0], (Boite{"Aucune sélection", "Sélectionnez un transfert.", QMessageBox::Information}));

    // Column 2 is not the one that shows the code: selecting a cell anywhere in the row is enough
    // to designate the transfer.
    page.tableau->setCurrentCell(0, 2);
    boites.oublier();
    page.bouton_supprimer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0],
              (Boite{"Supprimer le transfert",
                     "Supprimer le transfert " + code + " ?\n\nLa marchandise revient dans le dépôt de départ.",
                     QMessageBox::Warning}));
    EXPECT_EQ(boites.boites()[0].defaut, "Non");
    // The recorder answered No, so the row is still there and Central still holds 4.
    EXPECT_EQ(page.tableau->rowCount(), 1);
    EXPECT_DOUBLE_EQ(stock(tissu, central), 4);

    boites.repondre(QMessageBox::Yes);
    page.bouton_supprimer->click();
    EXPECT_EQ(page.tableau->rowCount(), 0);
    EXPECT_EQ(page.resume->text(), "0 transfert(s) · année 2025");
    // Both sides of the transfer are undone: Central returns to 4 + 6 = 10 and Magasin drops to 0
    // - 6 = -6, as the sale itself is kept.
    EXPECT_DOUBLE_EQ(stock(tissu, central), 10);
    EXPECT_DOUBLE_EQ(stock(tissu, magasin), -6);
}

TEST_F(PageTransferts, CompteEnLectureSeuleBoutonsDesactives)
{
    // The account is set before the page is built, and the buttons are checked straight after
    // construction.
    compte("lecture_seule");
    OngletTransferts page;
    for (QPushButton* b : {page.bouton_enregistrer, page.bouton_supprimer}) {
        EXPECT_FALSE(b->isEnabled());
        // The buttons are greyed but not removed. isHidden() is used because the page is never
        // shown, so isVisible() would be false whatever the page does.
        EXPECT_FALSE(b->isHidden());
    }
    // Looking up the available stock still works for such an account; only the two writing buttons
    // are blocked.
    page.article->setCurrentIndex(0);
    EXPECT_EQ(page.disponible->text(), "Disponible : 0,00 m");
}

}  // namespace

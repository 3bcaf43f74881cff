// Page « Comptage » : stock théorique, écart, confirmation et ajustement.
#include "tavustock/ui/onglet_comptage.h"

#include "app/ui/widgets.h"
#include "ecran_mouvements_test.h"
#include "support/guichet.h"
#include "tavustock/depot.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "support/ecriture_test.h"

#include <gtest/gtest.h>

using namespace tests::stock;
using tavustock::ui::onglet_comptage::OngletComptage;

namespace {

// Drives the stock count page against a real test database: the page shows the stock on record,
// compares it with the counted quantity and saves the difference as a movement. The fixture
// creates two articles and two depots but gives stock to one pair only, so both a known and an
// unknown stock can be read. Dialogs are answered by a Guichet, which must exist before
// enregistrer is called. The tests then check the boxes, the database and what remains in the
// form.
class Comptage : public EcranStock {
protected:
    void SetUp() override
    {
        // The base preparation runs first, since the depot calls below write to the database it is
        // there to provide.
        EcranStock::SetUp();
        nord = depot::creer_depot("Nord");
        annexe = depot::creer_depot("Annexe");
        toile = depot::creer_article({{"nom", "Toile"}});
        clou = depot::creer_article({{"nom", "Clou"}});
        // Only Toile in Annexe gets stock, 15 units; the other pairs keep no movement and must
        // read as zero.
        depot::creer_mouvement(toile, annexe, "Entrée", 15, "2025-01-01");
    }
    // Counts the adjustments in the whole table, so tests compare it before and after an action.
    static qint64 mouvements_inventaire()
    {
        return conn().valeur("SELECT COUNT(*) FROM mouvements WHERE type_mouvement = 'Ajustement inventaire'").toLongLong();
    }
    qint64 nord = 0, annexe = 0, toile = 0, clou = 0;
};

TEST_F(Comptage, ListesStockTheoriqueEtEcart)
{
    OngletComptage o;
    // Premiers par nom : « Clou » et « Annexe » ; la paire n'a pas de ligne de stock.
    EXPECT_EQ(o.article->currentText(), "Clou");
    EXPECT_EQ(o.depot->currentText(), "Annexe");
    EXPECT_EQ(o.stock_theorique->text(), "0,00");
    EXPECT_EQ(o.ecart->text(), "+0,00");
    o.article->setCurrentIndex(o.article->findText("Toile"));
    EXPECT_EQ(o.stock_theorique->text(), "15,00");
    // The difference is the counted quantity minus the stock on record: 0 - 15 = -15, then 17.5 -
    // 15 = +2.50. The sign is always written, even for zero.
    EXPECT_EQ(o.ecart->text(), "-15,00");
    o.quantite_comptee->setValue(17.5);
    EXPECT_EQ(o.ecart->text(), "+2,50");
    // Un rechargement revient au premier article, la quantité reste.
    o.recharger_listes();
    EXPECT_EQ(o.article->currentText(), "Clou");
    EXPECT_EQ(o.quantite_comptee->value(), 17.5);
}

TEST_F(Comptage, SeuilDeConfirmationDeLEcart)
{
    struct Cas {
        double stocke, compte;
        bool question;
    };
    // The limit is tested from both sides. A difference of 0.005 is taken as rounding and saved at
    // once, while 15.01 against 15, a difference of 0.01, needs confirmation.
    for (const Cas &c : {Cas{15, 15, false}, Cas{0.005, 0, false}, Cas{15, 15.01, true}}) {
        SCOPED_TRACE(c.stocke - c.compte);
        // The stock is set before the page is built, so the page reads the value of this case from
        // the start.
        stock_sql(toile, annexe, c.stocke);
        OngletComptage o;
        o.article->setCurrentIndex(o.article->findText("Toile"));
        o.quantite_comptee->setValue(c.compte);
        const qint64 avant = mouvements_inventaire();
        tests::Guichet guichet;  // la question reçoit « Annuler »
        o.enregistrer();
        EXPECT_EQ(guichet.titres(), c.question ? QStringList{"Confirmer l'écart"} : QStringList{"Comptage enregistré"});
        // A count equal to the stock still leaves one movement as a trace of the inventory. A
        // cancelled question leaves none.
        EXPECT_EQ(mouvements_inventaire(), avant + (c.question ? 0 : 1));
    }
}

TEST_F(Comptage, AjustementEnregistre)
{
    OngletComptage o;
    o.article->setCurrentIndex(o.article->findText("Toile"));
    o.quantite_comptee->setValue(12);
    o.notes->setPlainText("  rayon B  ");
    const QDate jour(2025, 3, 7);
    o.date_inventaire->setDate(jour);
    tests::Guichet guichet;
    // Sets the answer for the confirmation before the call that opens it, in place of the default
    // « Annuler ».
    guichet.cliquer("Enregistrer");
    o.enregistrer();
    // The order of the boxes matters: the question comes before anything is written, the result
    // after.
    ASSERT_EQ(guichet.vues().size(), 2);
    EXPECT_EQ(guichet.vues()[0].titre, "Confirmer l'écart");
    EXPECT_EQ(guichet.vues()[0].texte,
              "Stock théorique : 15,00\nQuantité comptée : 12,00\nÉcart : -3,00\n\nEnregistrer cet ajustement ?");
    EXPECT_EQ(guichet.vues()[1].titre, "Comptage enregistré");
    EXPECT_EQ(guichet.vues()[1].texte, "Stock ajusté à 12,00 (écart -3,00).");
    EXPECT_EQ(stock(toile, annexe), 12.0);
    const auto m = conn().premiere_ligne(
        "SELECT quantite, date_mouvement, notes FROM mouvements WHERE type_mouvement = 'Ajustement inventaire'");
    ASSERT_TRUE(m.has_value());
    // The movement stores the difference, -3, and not the counted 12; added to the 15 already
    // there it gives the new stock.
    EXPECT_EQ(m->valeur(0).toDouble(), -3.0);
    EXPECT_TRUE(m->valeur(1).toString().startsWith("2025-03-07"));
    EXPECT_EQ(m->valeur(2).toString(), "rayon B");
    // After saving, the notes are cleared so they do not follow the next article, but the date
    // stays, as one inventory usually covers several articles.
    EXPECT_EQ(o.notes->toPlainText(), "");
    EXPECT_EQ(o.date_inventaire->date(), jour);
    // The stock is read again after saving while the counted 12 remains in the field, hence a
    // difference of zero.
    EXPECT_EQ(o.stock_theorique->text(), "12,00");
    EXPECT_EQ(o.ecart->text(), "+0,00");
    // The picture is written only when the variable names a folder; an ordinary run leaves no
    // file.
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        o.show();
        QCoreApplication::processEvents();
        QDir().mkpath(dossier);
        o.grab().save(QDir(dossier).filePath("onglet_comptage.png"));
    }
}

TEST_F(Comptage, ListesVidesEtLectureSeule)
{
    // With every article inactive the list is empty. The page then shows a dash, which differs
    // from the "0,00" of a pair that exists without stock.
    tests::ecrire(conn(), "UPDATE articles SET actif = 0");
    conn().valider();
    {
        OngletComptage o;
        EXPECT_EQ(o.stock_theorique->text(), "—");
        EXPECT_EQ(o.ecart->text(), "—");
        tests::Guichet guichet;
        // The method is called directly, without going through the button, so the check for
        // missing choices has to sit in the method itself.
        o.enregistrer();
        ASSERT_EQ(guichet.vues().size(), 1);
        EXPECT_EQ(guichet.vues()[0].titre, "Champs manquants");
        EXPECT_EQ(guichet.vues()[0].texte,
                  "Ajoutez au moins un article et un dépôt dans Outils avant de faire un inventaire.");
        EXPECT_EQ(mouvements_inventaire(), 0);
    }
    tests::ecrire(conn(), "UPDATE articles SET actif = 1");
    conn().valider();
    compte("lecture_seule");
    OngletComptage o;
    // A read-only account loses the save button but keeps the calculation: Clou has no stock, so 3
    // - 0 shows +3,00.
    EXPECT_FALSE(o.bouton_enregistrer->isEnabled());
    o.quantite_comptee->setValue(3);
    EXPECT_EQ(o.ecart->text(), "+3,00");
}

}  // namespace

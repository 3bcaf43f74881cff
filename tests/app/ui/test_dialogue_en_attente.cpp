// Fenêtre « En attente et sans suite » : trois onglets, âges, boutons et
// rétablissement d'un BL annulé.
#include "app/ui/dialogue_en_attente.h"

#include "app/depot_operations.h"
#include "app/operations_test.h"
#include "app/pieces.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/guichet.h"

#include <QCheckBox>
#include <QDate>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace ea = app::ui::dialogue_en_attente;
namespace pieces = app::pieces;
using commun::Enregistrement;
using ea::DialogueEnAttente;

namespace {

// Checks the window of pending documents, refused ones and cancelled BLs. Cases create real pieces
// and deliveries for the client Alpha, open the dialog on a chosen tab, then read its tables, tab
// titles and buttons. Dates are relative to the current day, because ages and the year filter
// depend on it. Message boxes are answered by guichet, whose reply has to be set before the click
// that opens the box. Signals are counted with QSignalSpy.
class FenetreEnAttente : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        // Comes after the base set-up, and piece and bl_annule both rely on the id kept here.
        alpha = ajouter_client("Alpha");
    }
    void TearDown() override
    {
        // Drops the read-only session left by RetablirUnBlAnnule, so that it does not carry over
        // to other tests.
        serveur_reseau::definir_session_active(nullptr);
        BaseOperations::TearDown();
    }

    // Each piece has a single line of 2 × 50, so it weighs 100 DH in the totals. With an empty
    // statut it lands among the pending documents.
    qint64 piece(const QString &genre, const QString &numero, const QDate &date, const QString &statut = QString())
    {
        return pieces::creer(genre, alpha,
                             {.numero = numero,
                              .date_piece = date.toString(Qt::ISODate),
                              .statut = statut,
                              .lignes = QList<Enregistrement>{{{"article", "Tube"}, {"quantite", 2}, {"prix_unitaire", 50}}}});
    }
    // The BL is first recorded as a normal delivery and then cancelled through the depot, so that
    // restoring it has a real operation to bring back.
    void bl_annule(const QString &numero, const QString &date)
    {
        ajouter_operation(alpha, {{"type_operation", "Livraison"}, {"numero_bl", numero}, {"date_operation", date},
                                  {"montant_livraison", 20.0}});
        app::depot::annuler_bl(alpha, numero, "désisté");
    }
    static QStringList colonne(QTableWidget *t, int c)
    {
        QStringList l;
        // Every cell of the column must hold an item, as item() returns null for an empty cell.
        for (int r = 0; r < t->rowCount(); ++r)
            l << t->item(r, c)->text();
        return l;
    }

    qint64 alpha = 0;
    tests::Guichet guichet;
};

TEST_F(FenetreEnAttente, TexteDepuis)
{
    EXPECT_EQ(ea::texte_depuis(std::nullopt), "");
    EXPECT_EQ(ea::texte_depuis(0), "aujourd'hui");
    // A negative age means a date still to come; it reads as today rather than as a negative
    // count.
    EXPECT_EQ(ea::texte_depuis(-3), "aujourd'hui");
    EXPECT_EQ(ea::texte_depuis(1), "depuis 1 jour");
    EXPECT_EQ(ea::texte_depuis(2), "depuis 2 jours");
}

TEST_F(FenetreEnAttente, OngletsAgesEtAnnees)
{
    // Read once, so that every piece and every expected age in the test start from the same day.
    const QDate jour = QDate::currentDate();
    // 30 and 31 days sit on either side of the alert limit: only the older piece gets the colour
    // and the tooltip.
    piece("commande", "BC-30", jour.addDays(-30));
    piece("commande", "BC-31", jour.addDays(-31));
    piece("devis", "D-futur", jour.addDays(3));
    piece("devis", "D-refus", jour, "Refusé");
    // Dated in the previous year, so it stays out of the table until the all-years box is ticked.
    piece("devis", "D-vieux", QDate(jour.year() - 1, 6, 1), "Refusé");
    bl_annule("2600001", jour.toString(Qt::ISODate));

    DialogueEnAttente d(nullptr, ea::ONGLET_ATTENTE);
    EXPECT_EQ(d.windowTitle(), "En attente et sans suite");
    // The oldest comes first, and the piece dated three days ahead comes last.
    EXPECT_EQ(colonne(d.tableau_attente, 2), (QStringList{"BC-31", "BC-30", "D-futur"}));
    EXPECT_EQ(colonne(d.tableau_attente, 7), (QStringList{"depuis 31 jours", "depuis 30 jours", "aujourd'hui"}));
    EXPECT_EQ(d.tableau_attente->item(0, 7)->foreground().color(), app::ui::widgets::couleur("alerte"));
    EXPECT_EQ(d.tableau_attente->item(0, 7)->toolTip(),
              "En attente depuis plus de 30 jours : à relancer ou à classer.");
    EXPECT_TRUE(d.tableau_attente->item(1, 7)->toolTip().isEmpty());
    EXPECT_EQ(colonne(d.tableau_attente, 5), (QStringList{"2,00", "2,00", "2,00"}));
    // Three pieces of 100 DH each.
    EXPECT_EQ(d.resume_attente->text(), "3 document(s) en attente · 300,00 DH");
    EXPECT_EQ(d.onglets->tabText(0), "En attente (3)");
    // Only D-refus counts for now, D-vieux being from last year.
    EXPECT_EQ(d.onglets->tabText(1), "Sans suite (1)");
    EXPECT_EQ(d.onglets->tabText(2), "BL annulés (1)");
    // isHidden() is used because the window is never shown: isVisible() would be false for every
    // widget.
    EXPECT_TRUE(d.case_toutes_annees->isHidden());
    EXPECT_TRUE(d.bouton_retablir->isHidden());
    EXPECT_FALSE(d.bouton_fiche->isEnabled());

    d.onglets->setCurrentIndex(ea::ONGLET_SANS_SUITE);
    EXPECT_FALSE(d.case_toutes_annees->isHidden());
    d.case_toutes_annees->setChecked(true);
    // Here the most recent comes first, the reverse of the pending tab.
    EXPECT_EQ(colonne(d.tableau_sans_suite, 2), (QStringList{"D-refus", "D-vieux"}));
    EXPECT_EQ(d.onglets->tabText(0), "En attente (3)");
    EXPECT_EQ(d.tableau_sans_suite->item(0, 5)->foreground().color(), app::ui::widgets::couleur("alerte"));

    QSignalSpy fiche(&d, &DialogueEnAttente::client_ouvert);
    // The signal is emitted by hand, so no row gets selected as a real double click would do.
    emit d.tableau_sans_suite->cellDoubleClicked(0, 0);
    EXPECT_EQ(fiche.count(), 0);  // aucune rangée choisie
    d.tableau_sans_suite->selectRow(0);
    EXPECT_TRUE(d.bouton_fiche->isEnabled());
    d.bouton_fiche->click();
    ASSERT_EQ(fiche.count(), 1);
    // The signal carries the client's id, not that of the document.
    EXPECT_EQ(fiche[0][0].toLongLong(), alpha);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(FenetreEnAttente, RetablirUnBlAnnule)
{
    bl_annule("2600007", QDate::currentDate().toString(Qt::ISODate));
    DialogueEnAttente d(nullptr, ea::ONGLET_BL_ANNULES);
    EXPECT_EQ(d.onglets->currentIndex(), ea::ONGLET_BL_ANNULES);
    EXPECT_FALSE(d.bouton_retablir->isHidden());
    // Being on the right tab is not enough: a row must be selected as well.
    EXPECT_FALSE(d.bouton_retablir->isEnabled());
    ASSERT_EQ(d.tableau_bl->rowCount(), 1);
    EXPECT_EQ(d.tableau_bl->item(0, 5)->text(), "désisté");
    d.tableau_bl->selectRow(0);
    EXPECT_TRUE(d.bouton_retablir->isEnabled());

    QSignalSpy modifiees(&d, &DialogueEnAttente::donnees_modifiees);
    d.bouton_retablir->click();  // Échap : « Annuler »
    EXPECT_EQ(d.tableau_bl->rowCount(), 1);
    ASSERT_EQ(guichet.titres(), QStringList{"Rétablir le BL"});
    EXPECT_EQ(guichet.vues()[0].texte, "Le BL n° 2600007 redevient un BL normal : il compte de nouveau dans le solde "
                                       "du client et la marchandise sort de nouveau du stock.\n\nContinuer ?");
    // The reply is set before the click, because the click does not return until the box is
    // closed.
    guichet.cliquer("Rétablir");
    d.bouton_retablir->click();
    EXPECT_EQ(d.tableau_bl->rowCount(), 0);
    // One signal for two clicks: the cancelled attempt did not emit it.
    EXPECT_EQ(modifiees.count(), 1);
    // The operation is a delivery again, and there is still just one: restoring did not add a
    // second.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE type_operation = 'Livraison'"), 1);

    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
        QJsonObject{{"nom_utilisateur", "lecteur"}, {"role", "lecture_seule"}}, true));
    bl_annule("2600008", QDate::currentDate().toString(Qt::ISODate));
    DialogueEnAttente lecteur(nullptr, ea::ONGLET_BL_ANNULES);
    // Selecting a row enabled the button for the earlier window; with the read-only role it has to
    // stay disabled.
    lecteur.tableau_bl->selectRow(0);
    EXPECT_FALSE(lecteur.bouton_retablir->isEnabled());
}

}  // namespace

// Page « Devis et commandes » : filtres, liste, boutons de la pièce courante,
// statut, suppression et transformations.
#include "app/ui/onglet_documents.h"

#include "app/annee.h"
#include "app/operations_test.h"
#include "app/pieces.h"
#include "app/ui/dialogue_en_attente.h"
#include "app/ui/dialogue_livrer_commandes.h"
#include "app/ui/dialogue_piece.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/guichet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace od = app::ui::onglet_documents;
namespace pieces = app::pieces;
using commun::Enregistrement;
using od::OngletDocuments;

namespace {

// Fixture with two clients and a box counter that answers the message boxes, so the page can be
// driven without a user. The helpers find rows by piece number, since the order of the list
// depends on dates and filters.
class PageDocuments : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        // The base class goes first: the clients below are written to the database it prepares.
        BaseOperations::SetUp();
        alpha = ajouter_client("Alpha");
        beta = ajouter_client("Beta");
    }
    void TearDown() override
    {
        // The active session is global. Without this reset, the read-only one set by a test would
        // disable the buttons in the tests that follow.
        serveur_reseau::definir_session_active(nullptr);
        BaseOperations::TearDown();
    }

    // Pièce d'une ligne de 10 à 10 DH ; `livre` livré par le BL « 1 ».
    static qint64 piece(qint64 client, const QString &genre, const QString &numero, const QString &date,
                        const QString &statut = QString(), double livre = 0)
    {
        // One line of 10 at 10 DH gives a total of 100 DH, the figure behind the amounts expected
        // in the tests.
        const qint64 id = pieces::creer(
            genre, client,
            {.numero = numero,
             .date_piece = date,
             .statut = statut,
             .lignes = QList<Enregistrement>{{{"article", "Tube"}, {"quantite", 10}, {"prix_unitaire", 10}}}});
        // The key 0 designates the piece's single line. With livre at 4, 4 of the 10 are delivered
        // by note "1" and 6 remain; at 10 nothing remains.
        if (livre > 0)
            pieces::enregistrer_livraison(id, pieces::QuantitesLivrees{{0, livre}}, "1", date);
        return id;
    }
    static QStringList colonne(const OngletDocuments &p, int c)
    {
        QStringList t;
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            t << p.tableau->item(r, c)->text();
        return t;
    }
    // Returns -1 when the number is not displayed, for instance because a filter hides it.
    static int rang(const OngletDocuments &p, const QString &numero)
    {
        for (int r = 0; r < p.tableau->rowCount(); ++r)
            if (p.tableau->item(r, od::COL_NUMERO)->text() == numero)
                return r;
        return -1;
    }
    // For a number that is not displayed the row is -1, which Qt ignores: the previous selection
    // then stays in place.
    static void choisir(OngletDocuments &p, const QString &numero) { p.tableau->selectRow(rang(p, numero)); }
    // Reads the data attached to the entries, the values the filters work with, and not the labels
    // shown.
    static QStringList donnees(const QComboBox *c)
    {
        QStringList d;
        for (int i = 0; i < c->count(); ++i)
            d << c->itemData(i).toString();
        return d;
    }

    qint64 alpha = 0, beta = 0;
    tests::Guichet guichet;
};

// Looks at the page before any piece exists, then at setting and clearing the client filter.
TEST_F(PageDocuments, ConstructionEtFiltres)
{
    OngletDocuments p;
    EXPECT_EQ(p.filtre_genre->count(), 3);
    EXPECT_EQ(donnees(p.filtre_genre), (QStringList{"", "devis", "commande"}));
    EXPECT_EQ(p.filtre_statut->count(), 11);
    // The first entries are no filter and the grouped "a_traiter"; single statuses follow.
    EXPECT_EQ(donnees(p.filtre_statut).mid(0, 3), (QStringList{"", "a_traiter", "En attente"}));
    EXPECT_EQ(p.filtre_statut->itemData(p.filtre_statut->findText("Partiellement livré")).toString(),
              "Partiellement livré");
    EXPECT_EQ(p.tableau->rowCount(), 0);
    EXPECT_EQ(p.resume->text(), "0 document(s) · 0,00 DH · " + app::annee::libelle().toLower());
    for (QPushButton *b : {p.bouton_modifier, p.bouton_imprimer, p.bouton_transformer, p.bouton_statut})
        EXPECT_TRUE(b->isHidden()) << b->text().toStdString();
    // Unlike the four buttons above, which are hidden while no piece is current, this one stays
    // visible but disabled.
    EXPECT_FALSE(p.bouton_supprimer->isEnabled());

    QSignalSpy attente(&p, &OngletDocuments::ouvrir_en_attente);
    p.bouton_en_attente->click();
    ASSERT_EQ(attente.count(), 1);
    EXPECT_EQ(attente[0][0].toInt(), 0);

    p.filtrer_client(alpha);
    EXPECT_EQ(p.etiquette_client->text(), "Client : Alpha");
    EXPECT_FALSE(p.bouton_tous_clients->isHidden());
    p.bouton_tous_clients->click();
    EXPECT_EQ(p.etiquette_client->text(), "");
    EXPECT_TRUE(p.bouton_tous_clients->isHidden());
    EXPECT_FALSE(p._filtre_client);
    // No client has this id: the label stays empty for want of a name, yet the filter is kept and
    // not silently dropped.
    p.filtrer_client(qint64(999));
    EXPECT_EQ(p.etiquette_client->text(), "");
    EXPECT_EQ(p._filtre_client, 999);
}

// Filters are applied one after another and put back in between, so a result can be traced to the
// filter under test.
TEST_F(PageDocuments, ListeColonnesEtFiltres)
{
    const QString annee = app::annee::libelle().toLower();
    // Dates are built from the current year because the default list is limited to it; fixed dates
    // would drop out of the list in time.
    const QString an = QDate::currentDate().toString("yyyy");
    // Dated 2020 and half delivered: absent from the yearly list, but present among the pieces
    // still to be handled.
    piece(alpha, "commande", "BC-1", "2020-05-01", "", 5);
    piece(alpha, "devis", "D-1", an + "-01-02", "Refusé");
    piece(beta, "devis", "D-2", an + "-01-02", "Accepté");
    piece(beta, "commande", "BC-2", an + "-02-01", "Livrée", 10);

    OngletDocuments p;
    // The most recent date comes first. D-2 and D-1 share a date, and the one created last is
    // placed above.
    EXPECT_EQ(colonne(p, od::COL_NUMERO), (QStringList{"BC-2", "D-2", "D-1"}));
    EXPECT_EQ(colonne(p, od::COL_TYPE), (QStringList{"Bon de commande", "Devis", "Devis"}));
    // BC-2 is fully delivered and D-1 refused, so both show a dash; the accepted quote still has
    // its 10 to deliver.
    EXPECT_EQ(colonne(p, od::COL_RESTE), (QStringList{"—", "10,00", "—"}));
    EXPECT_EQ(colonne(p, od::COL_MONTANT).at(0), "100,00 DH");
    EXPECT_EQ(colonne(p, od::COL_BL).at(0), "1");
    EXPECT_EQ(p.tableau->item(0, od::COL_STATUT)->foreground().color(), app::ui::widgets::couleur("archive"));
    // Three pieces of 100 DH: the refused quote is counted in the total, while the order of 2020
    // is not.
    EXPECT_EQ(p.resume->text(), "3 document(s) · 300,00 DH · " + annee);

    p.filtre_statut->setCurrentIndex(p.filtre_statut->findData("a_traiter"));
    // This filter lifts the limit on the year, which brings BC-1 back; the summary says so. Its
    // remainder is 10 less 5, hence 5,00.
    EXPECT_EQ(colonne(p, od::COL_NUMERO), (QStringList{"D-2", "BC-1"}));
    EXPECT_EQ(colonne(p, od::COL_RESTE).at(1), "5,00");
    EXPECT_TRUE(p.resume->text().endsWith("· toutes les années"));
    p.filtre_statut->setCurrentIndex(p.filtre_statut->findData("Accepté"));
    EXPECT_EQ(colonne(p, od::COL_NUMERO), QStringList{"D-2"});
    p.filtre_statut->setCurrentIndex(0);
    // Index 2 is the order entry. BC-1 is an order too, but the yearly limit applies again and
    // hides it.
    p.filtre_genre->setCurrentIndex(2);
    EXPECT_EQ(colonne(p, od::COL_NUMERO), QStringList{"BC-2"});
    p.filtre_genre->setCurrentIndex(0);
    // The search trims the spaces, ignores case and accepts part of a name: "bet" finds the pieces
    // of Beta.
    p.recherche->setText("  bet ");
    EXPECT_EQ(colonne(p, od::COL_NUMERO), (QStringList{"BC-2", "D-2"}));
    p.recherche->clear();
    p.filtrer_client(alpha);
    // Alpha also has BC-1, which stays out because of its year.
    EXPECT_EQ(colonne(p, od::COL_NUMERO), QStringList{"D-1"});
}

// Walks through a quote, an open order and a delivered order to see which actions the page offers,
// then repeats with a read-only user.
TEST_F(PageDocuments, BoutonsSelonLaPieceCourante)
{
    const QString an = QDate::currentDate().toString("yyyy");
    piece(alpha, "devis", "D-1", an + "-01-02");
    piece(alpha, "commande", "BC-1", an + "-01-03");
    piece(alpha, "commande", "BC-2", an + "-01-04", "", 10);
    OngletDocuments p;

    choisir(p, "D-1");
    EXPECT_FALSE(p.bouton_modifier->isHidden());
    EXPECT_TRUE(p.bouton_transformer->isEnabled());
    EXPECT_TRUE(p.bouton_en_commande->isEnabled());
    choisir(p, "BC-1");
    EXPECT_TRUE(p.bouton_transformer->isEnabled());
    // The selected piece is already an order, so it can be turned into a delivery note but not
    // into another order.
    EXPECT_FALSE(p.bouton_en_commande->isEnabled());
    choisir(p, "BC-2");
    // The 10 ordered have been delivered, so no further note can be made; changing the status and
    // deleting remain possible.
    EXPECT_FALSE(p.bouton_transformer->isEnabled());
    EXPECT_TRUE(p.bouton_statut->isEnabled());
    EXPECT_TRUE(p.bouton_supprimer->isEnabled());
    // Fills the menu directly, without opening it on screen, which would block the test.
    p._preparer_menu_statut();
    QStringList menu, coche;
    for (QAction *a : p.menu_statut->actions()) {
        menu << a->text();
        if (a->isChecked())
            coche << a->text();
    }
    EXPECT_EQ(menu, (QStringList{"En cours", "Partiellement livrée", "Livrée", "Annulée"}));
    // The piece was created with an empty status: it is the full delivery that made it "Livrée".
    EXPECT_EQ(coche, QStringList{"Livrée"});

    // Le statut changé : la liste suit, la pièce reste choisie.
    p.menu_statut->actions().at(3)->trigger();
    // Reading the piece through the page shows that the change was saved and that the refresh kept
    // BC-2 current.
    EXPECT_EQ(p.piece_selectionnee()->valeur("statut").toString(), "Annulée");
    EXPECT_EQ(p.tableau->item(p.tableau->currentRow(), od::COL_NUMERO)->text(), "BC-2");

    // The role in the session decides on the rights. It is installed before the second page is
    // built, so that page starts out read-only.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        QStringLiteral("http://127.0.0.1:8091"), QStringLiteral("jeton"),
        QJsonObject{{"nom_utilisateur", "lecteur"}, {"role", "lecture_seule"}}, true));
    OngletDocuments lecteur;
    // D-1 is the piece that had both transformations enabled above, so finding them disabled now
    // can be put down to the role.
    choisir(lecteur, "D-1");
    for (QPushButton *b : {lecteur.bouton_devis, lecteur.bouton_commande, lecteur.bouton_modifier,
                           lecteur.bouton_transformer, lecteur.bouton_en_commande, lecteur.bouton_statut,
                           lecteur.bouton_supprimer})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Printing and opening the client change no data and stay available to a read-only user.
    EXPECT_TRUE(lecteur.bouton_imprimer->isEnabled());
    EXPECT_TRUE(lecteur.bouton_fiche->isEnabled());
    QSignalSpy fiche(&lecteur, &OngletDocuments::client_ouvert);
    lecteur.bouton_fiche->click();
    ASSERT_EQ(fiche.count(), 1);
    EXPECT_EQ(fiche[0][0].toLongLong(), alpha);
}

TEST_F(PageDocuments, NouveauModifierEtImprimer)
{
    QStringList imprimes;
    // Replaces the print preview by a note of its title, so no window opens and the prints can be
    // counted.
    app::ui::dialogue_piece::interne::_apercu = [&](QWidget *, const QString &, const QString &titre) {
        imprimes << titre;
    };
    OngletDocuments p;
    QStringList ouverts;
    bool accepter = false;
    // Stands in for the modal execution of the piece form: it plays the user and returns the
    // result the page would have received.
    p._executer = [&](QDialog &d) {
        // The cast to a reference throws if the page opens another kind of window, which makes the
        // test fail instead of continuing.
        auto &e = dynamic_cast<app::ui::dialogue_piece::DialoguePiece &>(d);
        // Noting the client shows that a new piece takes over the one the page is filtered on.
        ouverts << e.windowTitle() + " / " + e.client->currentText();
        if (!accepter)
            return int(QDialog::Rejected);
        e._lignes[0]->article->setCurrentText("Tube");
        e._lignes[0]->quantite->setValue(1);
        // Saving sets the form's result, returned just below, and this call also leads to the
        // single preview counted further on.
        e.enregistrer(true);
        return d.result();
    };
    p.filtrer_client(alpha);
    p.bouton_devis->click();
    // The quote form was declined, so nothing was created.
    EXPECT_EQ(p.tableau->rowCount(), 0);
    accepter = true;
    p.bouton_commande->click();
    ASSERT_EQ(p.tableau->rowCount(), 1);
    EXPECT_EQ(ouverts, (QStringList{"Nouveau devis / Alpha", "Nouveau bon de commande / Alpha"}));
    ASSERT_EQ(imprimes.size(), 1);
    EXPECT_TRUE(imprimes[0].startsWith("Bon de commande n° BC-"));

    accepter = false;
    p.tableau->selectRow(0);
    // The signal is emitted directly, without simulating the mouse. It must open the existing
    // piece, whose title carries its number, and not a new form.
    emit p.tableau->cellDoubleClicked(0, 2);
    EXPECT_TRUE(ouverts.last().startsWith("Bon de commande n° BC-"));
    p.bouton_imprimer->click();
    // The second title comes from the print button; the declined form in between printed nothing.
    EXPECT_EQ(imprimes.size(), 2);
}

TEST_F(PageDocuments, SuppressionApresConfirmation)
{
    piece(alpha, "devis", "D-7", QDate::currentDate().toString(Qt::ISODate));
    OngletDocuments p;
    p.tableau->selectRow(0);
    // No answer has been prepared here, so the box is closed and the piece must still be listed.
    p.supprimer();  // Échap : « Annuler »
    ASSERT_EQ(guichet.titres(), QStringList{"Supprimer"});
    EXPECT_EQ(guichet.vues()[0].texte, "Supprimer le devis n° D-7 (Alpha) ?\n\nLe solde du client et le stock ne "
                                       "changent pas.");
    EXPECT_EQ(p.tableau->rowCount(), 1);
    // The answer is prepared before the call, because the box blocks until it has been answered.
    guichet.cliquer("Supprimer");
    p.supprimer();
    EXPECT_EQ(p.tableau->rowCount(), 0);
    // Deletion marks the row with a date and keeps it in the table; the list merely stops showing
    // it.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM pieces WHERE supprime_le <> ''"), 1);
}

TEST_F(PageDocuments, Transformations)
{
    const QString jour = QDate::currentDate().toString(Qt::ISODate);
    const qint64 devis = piece(alpha, "devis", "D-1", jour);
    const qint64 c1 = piece(alpha, "commande", "BC-1", jour);
    piece(alpha, "commande", "BC-L", jour, "", 10);
    piece(beta, "commande", "BC-B", jour);
    OngletDocuments p;
    QSignalSpy modifiees(&p, &OngletDocuments::donnees_modifiees);
    namespace lc = app::ui::dialogue_livrer_commandes;
    // Le choix note les pièces cochées d'avance et renonce tant que `accepter` est faux.
    QList<QList<qint64>> cochees;
    bool accepter = false;
    // Stands in for the user in the choice window. It notes the ticked pieces before deciding, so
    // the preselection is also recorded when the choice is abandoned.
    lc::interne::_executer_choix = [&](lc::DialogueLivrerCommandes &d) {
        QList<qint64> c;
        for (auto it = d._cases.cbegin(); it != d._cases.cend(); ++it)
            if (it.value()->isChecked())
                c << it.key();
        cochees << c;
        if (accepter)
            d._valider();
        return accepter ? d.result() : int(QDialog::Rejected);
    };
    // Accepts at once and returns the quantities given by the factory below, as if the user had
    // saved the note unchanged.
    struct FauxEditeur : lc::interne::EditeurBon {
        lc::LivraisonsParOrigine livrees;
        int executer() override { return QDialog::Accepted; }
        lc::LivraisonsParOrigine livraisons_par_origine() const override { return livrees; }
        QString numero() const override { return "2600001"; }
        std::optional<QString> date_iso() const override { return std::nullopt; }
    };
    lc::interne::_creer_editeur = [](QWidget *, qint64, const QList<app::pieces::LigneBonPreremplie> &lignes) {
        auto editeur = std::make_unique<FauxEditeur>();
        for (const auto &l : lignes)
            editeur->livrees[l.origine->first][l.origine->second] = *l.metrage;
        return std::unique_ptr<lc::interne::EditeurBon>(std::move(editeur));
    };

    // Deux clients : refusé.
    p.tableau->setCurrentCell(0, 0);
    // The selection covers Alpha and Beta. A note belongs to one client, so the page refuses
    // before the choice window opens, which the empty list confirms.
    p.tableau->selectAll();
    p.transformer_en_bl();
    EXPECT_EQ(guichet.titres(), QStringList{"Plusieurs clients"});
    EXPECT_TRUE(cochees.isEmpty());

    // Une ouverte et une livrée du même client : seule l'ouverte ; renoncer ne fait rien.
    p.tableau->clearSelection();
    choisir(p, "BC-L");
    // Adds BC-1 to the selection; choisir would have replaced BC-L instead.
    p.tableau->selectionModel()->select(p.tableau->model()->index(rang(p, "BC-1"), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    guichet.oublier();
    p.transformer_en_bl();
    ASSERT_EQ(cochees.size(), 1);
    // BC-L has nothing left to deliver and is not proposed, although it was selected.
    EXPECT_EQ(cochees[0], QList<qint64>{c1});
    EXPECT_EQ(modifiees.count(), 0);
    EXPECT_TRUE(guichet.titres().isEmpty());
    accepter = true;
    // The abandoned attempt kept the selection, so the same call can be repeated with the choice
    // accepted.
    p.transformer_en_bl();
    EXPECT_EQ(modifiees.count(), 1);
    ASSERT_EQ(guichet.titres(), QStringList{"Bon de livraison enregistré"});
    // The whole order was delivered, so the message reports BC-1 as "Livrée" along with the number
    // given by the editor.
    EXPECT_EQ(guichet.vues()[0].texte, "Bon de livraison n° 2600001 enregistré.\n• BC-1 : Livrée\n\nLe solde du "
                                       "client et le stock sont à jour.");
    EXPECT_EQ(colonne(p, od::COL_BL).at(rang(p, "BC-1")), "2600001");

    // Devis accepté → bon de commande.
    guichet.oublier();
    p.tableau->clearSelection();
    choisir(p, "D-1");
    p.transformer_en_commande();
    const QString an = QDate::currentDate().toString("yyyy");
    ASSERT_EQ(guichet.titres(), QStringList{"Bon de commande créé"});
    // The existing numbers BC-1, BC-L and BC-B do not follow the yearly pattern, so the numbering
    // starts at 0001.
    EXPECT_EQ(guichet.vues()[0].texte, "Bon de commande n° BC-" + an + "-0001 créé à partir du devis n° D-1.");
    EXPECT_EQ(pieces::obtenir(devis)->valeur("statut").toString(), "Accepté");
    // Four pieces at the start plus the new order make five: the quote stays in the list, now
    // accepted.
    EXPECT_EQ(p.tableau->rowCount(), 5);
    // Still the one signal of the delivery: turning a quote into an order does not send it.
    EXPECT_EQ(modifiees.count(), 1);
    choisir(p, "BC-1");
    guichet.oublier();
    p.transformer_en_commande();
    // BC-1 is an order and not a quote, so the call ends without creating anything or opening a
    // box.
    EXPECT_TRUE(guichet.titres().isEmpty());
}

}  // namespace

namespace {

// Images de la page, du choix des livraisons et de la fenêtre des pièces en
// attente, gardées quand TAVU_CAPTURES nomme un dossier.
TEST_F(PageDocuments, Captures)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURES");
    // The test exists to produce images, so without a folder it is reported as skipped and not as
    // passed.
    if (dossier.isEmpty())
        GTEST_SKIP() << "TAVU_CAPTURES absent";
    const QString an = QDate::currentDate().toString("yyyy");
    // Delivered for 4 out of 10, so the order is still open and has a remainder to show in the
    // choice window.
    const qint64 c1 = piece(alpha, "commande", "BC-" + an + "-0001", an + "-01-05", "", 4);
    piece(alpha, "devis", "D-" + an + "-0001", an + "-01-07");
    piece(beta, "devis", "D-" + an + "-0002", an + "-01-08", "Refusé");
    OngletDocuments p;
    p.resize(1366, 700);
    p.show();
    // The image is taken once the window system has exposed the window; before that it could be
    // incomplete. The two windows below wait in the same way.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.tableau->selectRow(0);
    p.grab().save(dossier + "/onglet_documents.png");

    app::ui::dialogue_livrer_commandes::DialogueLivrerCommandes choix(nullptr, alpha, {c1});
    choix.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choix));
    choix.grab().save(dossier + "/dialogue_livrer_commandes.png");

    app::ui::dialogue_en_attente::DialogueEnAttente attente(nullptr);
    attente.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&attente));
    attente.grab().save(dossier + "/dialogue_en_attente.png");
}

}  // namespace

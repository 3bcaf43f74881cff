// Livraison de devis et de bons de commande : choix des quantités, BL
// pré-rempli, livraisons notées et résumé.
#include "app/ui/dialogue_livrer_commandes.h"

#include "app/operations_test.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/pieces.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/widgets.h"
#include "support/guichet.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace lc = app::ui::dialogue_livrer_commandes;
namespace pieces = app::pieces;
using commun::Enregistrement;
using lc::DialogueLivrerCommandes;

namespace {

// Fixture for deliveries: one client, documents laid down on demand by poser(), and a Guichet
// through which the tests read the message boxes shown.
class LivrerCommandes : public tests::BaseOperations {
protected:
    void SetUp() override
    {
        BaseOperations::SetUp();
        client = ajouter_client("Alpha");
    }

    // Commande de trois lignes (A : 10 dont 10 livrés, B : 12,5, C : 3) et un devis (D : 2).
    void poser()
    {
        commande = pieces::creer("commande", client,
                                 {.numero = "BC-2025-0004",
                                  .date_piece = "2025-02-03",
                                  .lignes = QList<Enregistrement>{{{"article", "A"}, {"quantite", 10}},
                                                                  {{"article", "B"}, {"activite", "Tissage"}, {"quantite", 12.5}, {"prix_unitaire", 4}},
                                                                  {{"article", "C"}, {"activite", "Tissage"}, {"quantite", 3}, {"prix_unitaire", 2}}}});
        pieces::enregistrer_livraison(commande, pieces::QuantitesLivrees{{0, 10}}, "2500001", "2025-02-04");
        devis = pieces::creer("devis", client,
                              {.numero = "D-2025-0001",
                               .date_piece = "2025-01-10",
                               .lignes = QList<Enregistrement>{{{"article", "D"}, {"quantite", 2}}}});
    }
    static QList<double> valeurs(const DialogueLivrerCommandes &d)
    {
        QList<double> v;
        for (const auto &l : d._lignes)
            v << l.champ->value();
        return v;
    }
    // _cases is keyed by document id, so the states are read through _documents to get them in
    // that list's order.
    static QList<bool> cases(const DialogueLivrerCommandes &d)
    {
        QList<bool> c;
        for (const auto &doc : d._documents)
            c << d._cases.value(doc.valeur("id").toLongLong())->isChecked();
        return c;
    }

    qint64 client = 0, commande = 0, devis = 0;
    tests::Guichet guichet;
};

TEST_F(LivrerCommandes, RienALivrer)
{
    bool ouvert = false;
    // Replaces the run of the choice dialog. If livrer() went that far, ouvert would turn true; it
    // must stop at the message instead.
    lc::interne::_executer_choix = [&](DialogueLivrerCommandes &) {
        ouvert = true;
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(lc::livrer(nullptr, client));
    EXPECT_FALSE(ouvert);
    ASSERT_EQ(guichet.titres(), QStringList{"Rien à livrer"});
    EXPECT_EQ(guichet.vues()[0].texte, "Ce client n'a aucun devis ni bon de commande avec quelque chose à livrer.");

    // Built directly, past the check made by livrer(), to see the empty state of the window
    // itself.
    DialogueLivrerCommandes d(nullptr, client);
    EXPECT_EQ(d.resume->text(), "0 ligne(s), 0 document(s)");
    EXPECT_FALSE(d.bouton_ok->isEnabled());
    EXPECT_EQ(d.tableau->rowCount(), 0);
    bool message = false;
    for (QLabel *l : d.findChildren<QLabel *>())
        message = message || l->text() == "Aucun devis ni bon de commande à livrer pour ce client.";
    EXPECT_TRUE(message);
}

TEST_F(LivrerCommandes, ConstructionDuChoix)
{
    poser();
    DialogueLivrerCommandes d(nullptr, client, {commande});
    EXPECT_EQ(d.windowTitle(), "Livrer des bons de commande — Alpha");
    EXPECT_EQ(d._cases.value(commande)->text(), "Bon de commande n° BC-2025-0004 du 03/02/2025 — Partiellement livrée "
                                                "— reste 15,50");
    QStringList entetes;
    for (int c = 0; c < d.tableau->columnCount(); ++c)
        entetes << d.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Document", "Article", "Commandé", "Déjà livré", "Reste", "À livrer"}));
    ASSERT_EQ(d._lignes.size(), 3);
    // index is the position in the document, not the table row: row 0 is B, index 1, because A is
    // fully delivered and left out.
    EXPECT_EQ(d._lignes[0].index, 1);
    EXPECT_EQ(d._lignes[1].index, 2);
    EXPECT_EQ(d.tableau->item(0, lc::COL_RESTE)->text(), "12,50");
    EXPECT_EQ(d.tableau->verticalHeader()->defaultSectionSize(), 36);
    EXPECT_EQ(d.tableau->columnWidth(lc::COL_A_LIVRER), 130);
    EXPECT_EQ(valeurs(d), (QList<double>{12.5, 3, 0}));
    EXPECT_EQ(cases(d), (QList<bool>{true, false}));
    EXPECT_EQ(d.resume->text(), "2 ligne(s), 1 document(s)");
    // The field is bounded by 0 and the remaining quantity: 20 is brought back to 12.5 and -1 to
    // 0, so more than the remainder cannot be entered.
    d._lignes[0].champ->setValue(20);
    EXPECT_EQ(d._lignes[0].champ->value(), 12.5);
    d._lignes[0].champ->setValue(-1);
    EXPECT_EQ(d._lignes[0].champ->value(), 0);
    // Enter can trigger an auto-default button in a Qt dialog. Turning this off keeps Enter in a
    // quantity field from filling, clearing or confirming the choice.
    for (QPushButton *b : {d.bouton_tout, d.bouton_rien, d.bouton_annuler, d.bouton_ok})
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
}

TEST_F(LivrerCommandes, EtatsDuChoix)
{
    poser();
    DialogueLivrerCommandes d(nullptr, client, {999});
    EXPECT_EQ(valeurs(d), (QList<double>{0, 0, 0}));
    EXPECT_EQ(cases(d), (QList<bool>{false, false}));
    EXPECT_FALSE(d.bouton_ok->isEnabled());

    // Une quantité dans une pièce non cochée la coche sans remplir ses autres rangées.
    d._lignes[0].champ->setValue(5);
    EXPECT_EQ(cases(d), (QList<bool>{true, false}));
    EXPECT_EQ(valeurs(d), (QList<double>{5, 0, 0}));
    EXPECT_EQ(d.resume->text(), "1 ligne(s), 1 document(s) — livraison partielle");
    EXPECT_TRUE(d.bouton_ok->isEnabled());
    d._lignes[0].champ->setValue(0);
    EXPECT_EQ(cases(d), (QList<bool>{false, false}));

    // Checking by hand, unlike typing a quantity, fills the document's lines with their
    // remainders, here 2 for D.
    d._cases.value(devis)->setChecked(true);
    EXPECT_EQ(valeurs(d), (QList<double>{0, 0, 2}));
    d._lignes[0].champ->setValue(12.5);
    // C is still at 0 and yet the summary does not say partial: the mention depends on the lines
    // that have a quantity, and B and D are both delivered in full. With 5 out of 12.5 above, it
    // appeared.
    EXPECT_EQ(d.resume->text(), "2 ligne(s), 2 document(s)");
    d._cases.value(devis)->setChecked(false);
    EXPECT_EQ(valeurs(d), (QList<double>{12.5, 0, 0}));

    d.bouton_tout->click();
    EXPECT_EQ(valeurs(d), (QList<double>{12.5, 3, 2}));
    EXPECT_EQ(cases(d), (QList<bool>{true, true}));
    d.bouton_rien->click();
    EXPECT_EQ(d.resume->text(), "0 ligne(s), 0 document(s)");
    EXPECT_EQ(cases(d), (QList<bool>{false, false}));
    // Called directly rather than through the button: _valider() makes its own check and refuses
    // an empty choice.
    d._valider();
    EXPECT_EQ(guichet.vue("Rien à livrer").texte, "Indiquez au moins une quantité à livrer.");
    EXPECT_NE(d.result(), QDialog::Accepted);

    // Un reste sous 0,005 : maximum 0, la pièce se décoche aussitôt.
    const qint64 infime = pieces::creer("commande", client,
                                        {.date_piece = "2025-03-01",
                                         .lignes = QList<Enregistrement>{{{"article", "E"}, {"quantite", 0.004}}}});
    DialogueLivrerCommandes e(nullptr, client, {infime});
    // Preselected, yet it opens unchecked, since 0 is the one quantity it allows. Checking the box
    // by hand fills in that same 0, which unchecks it again.
    EXPECT_FALSE(e._cases.value(infime)->isChecked());
    e._cases.value(infime)->setChecked(true);
    EXPECT_FALSE(e._cases.value(infime)->isChecked());
}

TEST_F(LivrerCommandes, ChoixEtEnregistrement)
{
    poser();
    DialogueLivrerCommandes d(nullptr, client);
    // Filled in reverse, D before C, to show that choix() follows document order and not the order
    // of entry. B stays at 0 and is left out of the result.
    d._lignes[2].champ->setValue(1);
    d._lignes[1].champ->setValue(3);
    const auto choix = d.choix();
    ASSERT_EQ(choix.size(), 2);
    EXPECT_EQ(choix[0].first.valeur("id").toLongLong(), commande);
    EXPECT_EQ(choix[0].second, (pieces::QuantitesParLigne{{qint64(2), 3.0}}));
    EXPECT_EQ(choix[1].first.valeur("id").toLongLong(), devis);

    // The quote is deleted between the choice and the recording. obtenir() can still read it below
    // and it still takes its delivery, whereas id 4242, which matches nothing, is passed over
    // without an entry in the summary.
    pieces::supprimer(devis);
    const lc::ResumeLivraison r =
        lc::noter_livraisons({{commande, {{1, 5}}}, {devis, {{0, 2}}}, {4242, {{0, 1}}}}, "2500002", "2025-03-01");
    EXPECT_EQ(r.numero_bl, "2500002");
    EXPECT_EQ(r.documents.cles(), (QStringList{"BC-2025-0004", "D-2025-0001"}));
    EXPECT_EQ(r.documents.valeur("BC-2025-0004").statut, "Partiellement livrée");
    EXPECT_DOUBLE_EQ(r.documents.valeur("BC-2025-0004").reste, 10.5);
    EXPECT_EQ(pieces::obtenir(commande)->valeur("numero_bl").toString(), "2500001, 2500002");
    EXPECT_EQ(pieces::obtenir(devis)->valeur("statut").toString(), "Transformé en BL");

    EXPECT_EQ(lc::message_resume(r), "Bon de livraison n° 2500002 enregistré.\n"
                                     "• BC-2025-0004 : Partiellement livrée — reste à livrer 10,50\n"
                                     "• D-2025-0001 : Transformé en BL\n\n"
                                     "Le solde du client et le stock sont à jour.");
    EXPECT_EQ(lc::message_resume({"N", {}}), "Bon de livraison n° N enregistré.\n\nLe solde du client et le stock sont à jour.");
}

TEST_F(LivrerCommandes, DerouleAvecUnEditeurSimule)
{
    poser();
    bool enregistre = false;
    QList<pieces::LigneBonPreremplie> recues;
    // Stands in for the delivery note editor: executer() answers for the user, and the delivered
    // quantities are those livrer() prefilled. It gives no date, which must not stop the
    // recording.
    struct FauxEditeur : lc::interne::EditeurBon {
        // Points to the test's variable, read when executer() runs, so the outcome can change
        // between two runs with the same hooks.
        bool *enregistre = nullptr;
        lc::LivraisonsParOrigine livrees;
        int executer() override { return *enregistre ? QDialog::Accepted : QDialog::Rejected; }
        lc::LivraisonsParOrigine livraisons_par_origine() const override { return livrees; }
        QString numero() const override { return "2500003"; }
        std::optional<QString> date_iso() const override { return std::nullopt; }
    };
    lc::interne::_creer_editeur = [&](QWidget *, qint64, const QList<pieces::LigneBonPreremplie> &lignes) {
        recues = lignes;
        auto e = std::make_unique<FauxEditeur>();
        e->enregistre = &enregistre;
        // Copies each prefilled line back under its origin, document id then line index:
        // [commande][1] = 12.5 and [commande][2] = 3. Each line must therefore carry both an
        // origin and a length.
        for (const auto &l : lignes)
            e->livrees[l.origine->first][l.origine->second] = *l.metrage;
        return std::unique_ptr<lc::interne::EditeurBon>(std::move(e));
    };
    lc::interne::_executer_choix = [](DialogueLivrerCommandes &d) {
        d._valider();
        return d.result();
    };
    // Copy of the whole record, to show that a cancelled editor changes no field of the order.
    const Enregistrement avant = *pieces::obtenir(commande);
    EXPECT_FALSE(lc::livrer(nullptr, client, {commande}));
    EXPECT_EQ(recues.size(), 2);
    EXPECT_EQ(*pieces::obtenir(commande), avant);

    enregistre = true;
    const auto r = lc::livrer(nullptr, client, {commande});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->documents.valeur("BC-2025-0004").statut, "Livrée");
    EXPECT_EQ(pieces::obtenir(commande)->valeur("numero_bl").toString(), "2500001, 2500003");
}

TEST_F(LivrerCommandes, DerouleAvecLeVraiEditeur)
{
    app::depot::definir_activites({"Tissage"});
    poser();
    lc::interne::_executer_choix = [](DialogueLivrerCommandes &d) {
        d._valider();
        return d.result();
    };
    // L'éditeur de BL s'ouvre rempli ; on l'enregistre dès qu'il est affiché.
    QTimer::singleShot(0, [this] {
        if (auto *e = qobject_cast<app::ui::dialogue_bon_livraison::DialogueBonLivraison *>(
                QApplication::activeModalWidget())) {
            e->enregistrer();
            // A successful save closes the editor. If it is still visible, the save did not go
            // through: the failure lists the boxes shown and the editor's state, and reject() lets
            // livrer() return instead of leaving the test stuck.
            if (e->isVisible()) {
                ADD_FAILURE() << guichet.titres().join(", ").toStdString() << " / " << e->windowTitle().toStdString()
                              << " / " << e->numero().toStdString() << " / " << e->_lignes.size() << " / "
                              << e->resultat().has_value() << " / " << e->result();
                e->reject();
            }
        }
    });
    const auto r = lc::livrer(nullptr, client, {commande});
    ASSERT_TRUE(r);
    const QList<Enregistrement> operations = app::depot::operations_du_bl(client, r->numero_bl);
    ASSERT_EQ(operations.size(), 2);
    EXPECT_EQ(operations[0].valeur("article").toString(), "B");
    EXPECT_EQ(operations[1].valeur("article").toString(), "C");
    EXPECT_EQ(pieces::obtenir(commande)->valeur("statut").toString(), "Livrée");
    // The number is whatever the editor gave, so it is taken from the summary. The check is on the
    // end of the text because 2500001 comes first.
    EXPECT_TRUE(pieces::obtenir(commande)->valeur("numero_bl").toString().endsWith(r->numero_bl));
}

}  // namespace

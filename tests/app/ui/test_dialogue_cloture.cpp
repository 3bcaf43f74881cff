// Fenêtre « Clôture de période » : mois proposé, liste des mois clôturés, clôture et réouverture.
#include "app/ui/dialogue_cloture.h"

#include "app/dates_interne.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"
#include "serveur_reseau.h"
#include "support/modaux.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace depot = app::depot;
using app::ui::dialogue_cloture::DialogueCloture;

namespace {

class Cloture : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        // With today fixed at 15 March 2026, the proposed month is February 2026. The expected
        // texts in the tests below depend on this date.
        app::dates::_fixer_aujourdhui(QDate(2026, 3, 15));
    }
    void TearDown() override
    {
        // The fixed date and the active session are set through free functions, not on the
        // fixture, so they are reset here to keep them from leaking into the next test.
        app::dates::_fixer_aujourdhui(std::nullopt);
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }

    // Textes des lignes de la liste, dans l'ordre
    static QStringList lignes(const DialogueCloture &d)
    {
        // The text sits in a label inside the widget attached to each item, so it is read from
        // there and not from the item itself.
        QStringList l;
        for (int i = 0; i < d.liste->count(); ++i)
            l << d.liste->itemWidget(d.liste->item(i))->findChild<QLabel *>()->text();
        return l;
    }
    // The button is looked up by rank on each call, because reopening a month shifts the rows
    // after it.
    static QPushButton *rouvrir(const DialogueCloture &d, int rang)
    {
        return d.liste->itemWidget(d.liste->item(rang))->findChild<QPushButton *>();
    }
    static QPushButton *bouton(const DialogueCloture &d, const QString &texte)
    {
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text() == texte)
                return b;
        return nullptr;
    }
    struct Boite {
        QString titre, texte;
        bool non_par_defaut = false;
    };
    // La prochaine boîte est lue puis reçoit le bouton `reponse` (vide : Échap)
    static void repondre(Boite &lue, const QString &reponse)
    {
        tests::quand_modal<QMessageBox>([&lue, reponse](QMessageBox *b) {
            lue.titre = b->windowTitle();
            lue.texte = b->text();
            // A box may have no default button, hence the null check before its text is read.
            lue.non_par_defaut = b->defaultButton() && b->defaultButton()->text() == "Non";
            if (reponse.isEmpty()) {
                QTest::keyClick(b, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *bouton : b->buttons())
                if (bouton->text() == reponse)
                    bouton->click();
        });
    }
    // Counts the journal entries about periods, which lets a test show that a refused or cancelled
    // action left no trace.
    static qint64 lignes_journal() { return compter("SELECT COUNT(*) FROM journal WHERE entite = 'période'"); }
};

TEST_F(Cloture, MoisProposeEtAnnees)
{
    DialogueCloture d;
    EXPECT_EQ(d.windowTitle(), "Clôture de période");
    EXPECT_EQ(d.size(), QSize(560, 460));
    EXPECT_EQ(d.mois->currentText(), "Février");
    EXPECT_EQ(d.mois->currentData().toInt(), 2);
    EXPECT_EQ(d.mois->count(), 12);
    EXPECT_EQ(d.annee->currentText(), "2026");
    // Eight years are offered, from the current one down: 2026 to 2019.
    ASSERT_EQ(d.annee->count(), 8);
    EXPECT_EQ(d.annee->itemData(0), QVariant(2026));
    EXPECT_EQ(d.annee->itemData(7), QVariant(2019));

    // In January the previous month falls in the previous year, so both fields have to move: 10
    // January 2026 proposes December 2025.
    app::dates::_fixer_aujourdhui(QDate(2026, 1, 10));
    DialogueCloture janvier;
    EXPECT_EQ(janvier.mois->currentText(), "Décembre");
    EXPECT_EQ(janvier.annee->currentData().toInt(), 2025);
}

TEST_F(Cloture, ListeDesMoisClotures)
{
    {
        DialogueCloture d;
        EXPECT_EQ(d.titre_liste->text(), "Aucun mois n'est clôturé pour l'instant.");
        EXPECT_EQ(d.liste->count(), 0);
    }
    // The months are closed out of order, so the expected order comes from the sorting: newest
    // first in the window, while mois_clotures() returns them oldest first. January 2018 lies
    // before 2019, the last year offered in the year box.
    depot::cloturer_mois(2025, 11);
    depot::cloturer_mois(2018, 1);
    depot::cloturer_mois(2025, 12);
    DialogueCloture d;
    EXPECT_EQ(d.titre_liste->text(), "Mois actuellement clôturés (cliquez « Rouvrir » pour en débloquer un) :");
    EXPECT_EQ(lignes(d), (QStringList{"🔒  Décembre 2025", "🔒  Novembre 2025", "🔒  Janvier 2018"}));

    // Chaque bouton rouvre son propre mois, même plus ancien que la liste des années
    Boite lue;
    repondre(lue, "Oui");
    // Rank 1 is November 2025. The answer has been prepared above, so by the time click() returns
    // the month is reopened and the list refreshed.
    rouvrir(d, 1)->click();
    EXPECT_EQ(lue.titre, "Rouvrir le mois");
    EXPECT_EQ(lue.texte, "Rouvrir Novembre 2025 ? Ses opérations redeviendront modifiables.");
    EXPECT_TRUE(lue.non_par_defaut);
    EXPECT_EQ(depot::mois_clotures(), (QStringList{"2018-01", "2025-12"}));
    EXPECT_EQ(lignes(d), (QStringList{"🔒  Décembre 2025", "🔒  Janvier 2018"}));
    EXPECT_EQ(conn().valeur("SELECT detail FROM journal ORDER BY id DESC LIMIT 1").toString(),
              "Mois rouvert : Novembre 2025");
    repondre(lue, "Oui");
    // Rank 1 now means January 2018, since November has left the list. A button still bound to the
    // old rank or month would fail here.
    rouvrir(d, 1)->click();
    EXPECT_EQ(depot::mois_clotures(), QStringList{"2025-12"});
}

TEST_F(Cloture, CloturerUnMois)
{
    // The client is needed at the end of the test, to attempt an operation dated in the closed
    // month.
    const qint64 client = depot::creer_client({{"nom", "Alpha"}});
    DialogueCloture d;
    // Non, puis Échap : rien ne change
    for (const QString &reponse : {QStringLiteral("Non"), QString()}) {
        Boite lue;
        repondre(lue, reponse);
        bouton(d, "Clôturer ce mois")->click();
        EXPECT_EQ(lue.titre, "Clôturer le mois");
        EXPECT_EQ(lue.texte, "Clôturer Février 2026 ?\n\nLes opérations de ce mois ne pourront plus être modifiées "
                             "(vous pourrez le rouvrir plus tard si besoin).");
        EXPECT_TRUE(lue.non_par_defaut);
        EXPECT_TRUE(depot::mois_clotures().isEmpty());
    }
    EXPECT_EQ(lignes_journal(), 0);

    Boite lue;
    repondre(lue, "Oui");
    bouton(d, "Clôturer ce mois")->click();
    EXPECT_EQ(depot::mois_clotures(), QStringList{"2026-02"});
    EXPECT_EQ(lignes(d), QStringList{"🔒  Février 2026"});
    const auto ligne = conn().premiere_ligne("SELECT action, entite, detail FROM journal ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(ligne);
    EXPECT_EQ(ligne->valeur("action").toString(), "Clôture");
    EXPECT_EQ(ligne->valeur("entite").toString(), "période");
    EXPECT_EQ(ligne->valeur("detail").toString(), "Mois clôturé : Février 2026");
    // The closure has to be enforced by the depot layer too: an operation dated 10 February 2026
    // is rejected with an exception, without going through the window.
    EXPECT_THROW(depot::creer_operation(client, {{"date_operation", "2026-02-10"}, {"type_operation", "Livraison"},
                                                 {"montant_livraison", 10.0}}),
                 depot::PeriodeCloturee);

    // Déjà clôturé : une information, aucune ligne de journal
    repondre(lue, "OK");
    bouton(d, "Clôturer ce mois")->click();
    EXPECT_EQ(lue.titre, "Déjà clôturé");
    EXPECT_EQ(lue.texte, "Février 2026 est déjà clôturé.");
    // The count stays at the single entry written by the first closure.
    EXPECT_EQ(lignes_journal(), 1);
}

TEST_F(Cloture, ReserveAuxAdministrateurs)
{
    depot::cloturer_mois(2025, 12);
    // The session carries the role "employe". The window still opens and lists the closed month;
    // the refusal comes when a button is clicked.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "vendeur"}, {"role", "employe"}}));
    DialogueCloture d;
    Boite lue;
    repondre(lue, "OK");
    bouton(d, "Clôturer ce mois")->click();
    EXPECT_EQ(lue.titre, "Accès refusé");
    repondre(lue, "OK");
    rouvrir(d, 0)->click();
    EXPECT_EQ(lue.titre, "Accès refusé");
    EXPECT_EQ(depot::mois_clotures(), QStringList{"2025-12"});
    // The one entry comes from the direct closure at the start of the test. Neither refused click
    // added another.
    EXPECT_EQ(lignes_journal(), 1);
}

// La fenêtre se dessine ; avec TAVU_CAPTURE, l'image est gardée pour être regardée
TEST_F(Cloture, FenetreDessinee)
{
    depot::cloturer_mois(2025, 12);
    depot::cloturer_mois(2026, 1);
    DialogueCloture d;
    d.show();
    // Pending events are handled before the capture, so that the layout and first paint of the
    // window can take place.
    QCoreApplication::processEvents();
    const QImage image = d.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Without the variable, the test just checks that an image was produced. With it, a failed
    // save also fails the test.
    if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
        EXPECT_TRUE(image.save(chemin));
    }
}

} // namespace

// Contrôle des données et classement des opérations par activité.
#include "app/ui/dialogues.h"

#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_soldes.h"
#include "app/depot_test.h"
#include "app/ui/widgets.h"
#include "diagnostic.h"
#include "serveur_reseau.h"
#include "support/ecriture_test.h"
#include "support/modaux.h"

#include <QComboBox>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace depot = app::depot;
using app::ui::dialogues::DialogueClassement;
using app::ui::dialogues::DialogueControle;

namespace {

// Exercises the data check dialog and the dialog that gives unclassified operations their
// activity, on a database prepared by the base fixture. Tests create clients and operations
// through the depot functions, plant bad values with direct SQL, then open a dialog and compare
// its widgets, the operations and the journal. A message box blocks the call that opens it, so the
// answer is armed beforehand and the captured title, text and buttons are compared afterwards. The
// active network session is global state and is cleared after each test. A derived fixture adds
// clients with unclassified operations for the saving tests.
class Fenetres : public tests::BaseClientPrete {
protected:
    void TearDown() override
    {
        // The session set by lecture_seule() is global: left in place, it would make the next test
        // read-only too. It is cleared before the base class takes its own state down.
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }
    static void lecture_seule()
    {
        // The role carried by the session is what the dialogs react to, so tests call this before
        // building the window they want to see in read-only mode.
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    }
    // The same amount goes into the delivered and the paid fields, whatever the type, and the date
    // is fixed at 2026-03-05. The activity is blank by default, which is how a test obtains an
    // operation still to be classified.
    static qint64 operation(qint64 client, const QString& type, double montant, const QString& activite = {})
    {
        return depot::creer_operation(client, {{"date_operation", "2026-03-05"},
                                               {"type_operation", type},
                                               {"activite", activite},
                                               {"montant_livraison", montant},
                                               {"mode_paiement", "Espèce"},
                                               {"montant_paye", montant}});
    }
    struct Boite {
        QString titre, texte;
        QStringList boutons;
    };
    // La prochaine boîte est lue puis reçoit le bouton `reponse`
    static void repondre(Boite& lue, const QString& reponse)
    {
        // Must be called before the action that opens the box, because that action does not return
        // until the box is closed. The box contents are captured by reference, so the variable has
        // to outlive the handler; the answer is copied and may be a temporary.
        tests::quand_modal<QMessageBox>([&lue, reponse](QMessageBox* b) {
            // Assigning the whole structure with an empty list drops the buttons of an earlier
            // box, so one variable can serve several boxes in a row.
            lue = {b->windowTitle(), b->text(), {}};
            for (QAbstractButton* bouton : b->buttons())
                lue.boutons << bouton->text();
            for (QAbstractButton* bouton : b->buttons())
                if (bouton->text() == reponse) {
                    // The click answers the box, so the handler returns at once instead of falling
                    // through to close().
                    bouton->click();
                    return;
                }
            // When no label matches, the box is asked to close so that the modal loop does not go
            // on waiting for a click.
            b->close();
        });
    }
    static QStringList entrees(const QComboBox* c)
    {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    }
};

// --- Contrôle des données ---

TEST_F(Fenetres, ControleSansAnomalie)
{
    DialogueControle d;
    EXPECT_EQ(d.windowTitle(), "Contrôle des données");
    EXPECT_EQ(d.size(), QSize(1000, 560));
    QStringList entetes;
    for (int c = 0; c < 4; ++c)
        entetes << d.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Gravité", "Client", "Date opération", "Problème"}));
    EXPECT_EQ(d.tableau->rowCount(), 0);
    EXPECT_EQ(d.intro->text(), "✔ Aucune anomalie détectée. Les données sont cohérentes.");
    // With nothing to rewrite, the correction button stays inactive.
    EXPECT_FALSE(d.bouton_dates->isEnabled());
}

TEST_F(Fenetres, AnomaliesEtCorrection)
{
    const qint64 alpha = depot::creer_client({{"nom", "Alpha"}});
    const qint64 date_a_reecrire = operation(alpha, "Livraison", 100.0, "Tissage");
    const qint64 paiement = operation(alpha, "Paiement", 50.0);
    const qint64 beta = depot::creer_client({{"nom", "Beta"}});
    // A delivery without an activity: it produces the third row below, with no planted value
    // needed.
    operation(beta, "Livraison", 30.0);
    // Valeurs plantées : une date lisible mal écrite, un paiement sans montant
    tests::ecrire(conn(), "UPDATE operations SET date_operation = '05/01/2026' WHERE id = ?", {date_a_reecrire});
    tests::ecrire(conn(), "UPDATE operations SET montant_paye = 0 WHERE id = ?", {paiement});
    // The two values were written by direct SQL, so the balance is recomputed before the check;
    // otherwise a stale balance could add an anomaly that this test does not expect.
    depot::recalculer_client(alpha);

    DialogueControle d;
    ASSERT_EQ(d.tableau->rowCount(), 3);
    // Errors come before warnings: one error, then two warnings.
    const QStringList attendues = {"Erreur", "Avertissement", "Avertissement"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(d.tableau->item(r, 0)->text(), attendues[r]);
        // Colour follows severity, "alerte" for the error and "proche" for the warnings, and the
        // problem text in the last column must not take the error colour.
        EXPECT_EQ(d.tableau->item(r, 0)->foreground().color(),
                  app::ui::widgets::couleur(r == 0 ? "alerte" : "proche"));
        EXPECT_NE(d.tableau->item(r, 3)->foreground().color(), app::ui::widgets::couleur("alerte"));
    }
    EXPECT_EQ(d.tableau->item(2, 1)->text(), "Beta");
    // The date cell is empty although Beta's one operation is dated 2026-03-05: the row reports on
    // the client, not on a given operation.
    EXPECT_EQ(d.tableau->item(2, 2)->text(), "");
    EXPECT_EQ(d.intro->text(), "3 point(s) à vérifier dont 1 erreur(s). 1 date(s) peuvent être corrigées "
                               "automatiquement ; le reste demande une vérification manuelle dans la fiche du client.");
    EXPECT_TRUE(d.bouton_dates->isEnabled());

    Boite lue;
    // First pass, refused: the counter stays at 0 and the stored date keeps its planted form.
    repondre(lue, "Annuler");
    d.bouton_dates->click();
    EXPECT_EQ(lue.titre, "Corriger les dates");
    EXPECT_EQ(lue.texte, "Les dates lisibles mais mal formatées (ex. 05/01/2026) seront réécrites au format standard "
                         "(2026-01-05) et les soldes recalculés.\n\nUne copie de sécurité de la base est conseillée "
                         "avant (Ctrl+S).\n\nContinuer ?");
    EXPECT_EQ(lue.boutons, (QStringList{"Corriger", "Annuler"}));
    EXPECT_EQ(d.corrections, 0);
    EXPECT_EQ(conn().valeur("SELECT date_operation FROM operations WHERE id = ?", {date_a_reecrire}).toString(),
              "05/01/2026");

    // Second pass, accepted: 05/01/2026 is read as day, month, year and becomes 2026-01-05, not
    // the first of May.
    repondre(lue, "Corriger");
    d.bouton_dates->click();
    EXPECT_EQ(d.corrections, 1);
    EXPECT_EQ(conn().valeur("SELECT date_operation FROM operations WHERE id = ?", {date_a_reecrire}).toString(),
              "2026-01-05");
    // The highest id is the latest journal entry, here the one written by the correction.
    const auto ligne = conn().premiere_ligne("SELECT action, entite, detail FROM journal ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(ligne);
    EXPECT_EQ(ligne->valeur("action").toString(), "Correction");
    EXPECT_EQ(ligne->valeur("entite").toString(), "base");
    EXPECT_EQ(ligne->valeur("detail").toString(), "1 date(s) réécrite(s) au format AAAA-MM-JJ");
    // The dialog has refreshed itself: of the 3 rows, the date is gone and the 2 others remain,
    // since they need a manual check. With no date left to rewrite, the button goes inactive
    // again.
    EXPECT_EQ(d.tableau->rowCount(), 2);
    EXPECT_TRUE(d.intro->text().contains(" 0 date(s) peuvent être corrigées automatiquement"));
    EXPECT_FALSE(d.bouton_dates->isEnabled());

    // Une seconde correction ne trouve rien : aucune ligne de journal
    const qint64 lignes_journal = compter("SELECT COUNT(*) FROM journal");
    repondre(lue, "Corriger");
    // Called directly because the button is now disabled, and a click on a disabled button does
    // nothing. This reaches the case where the user confirms but no date needs rewriting; the
    // counter stays at 1.
    d.corriger_dates();
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), lignes_journal);
    EXPECT_EQ(d.corrections, 1);
}

TEST_F(Fenetres, ControleEnLectureSeule)
{
    const qint64 alpha = depot::creer_client({{"nom", "Alpha"}});
    const qint64 id = operation(alpha, "Livraison", 100.0, "Tissage");
    // A correctable date is planted on purpose: with a normal session it would enable the button,
    // so the button being inactive can be put down to the read-only role.
    tests::ecrire(conn(), "UPDATE operations SET date_operation = '05/01/2026' WHERE id = ?", {id});
    depot::recalculer_client(alpha);
    lecture_seule();
    DialogueControle d;
    EXPECT_EQ(d.tableau->rowCount(), 1);
    EXPECT_FALSE(d.bouton_dates->isEnabled());
    // Running the check again recomputes the state of the button, and must not enable it in
    // read-only mode.
    d.bouton_relancer->click();
    EXPECT_FALSE(d.bouton_dates->isEnabled());
}

// --- Classement par activité ---

TEST_F(Fenetres, ClassementSansRienAClasser)
{
    operation(depot::creer_client({{"nom", "Alpha"}}), "Livraison", 10.0, "Tissage");
    DialogueClassement d;
    EXPECT_EQ(d.windowTitle(), "Classer les opérations par activité");
    EXPECT_EQ(d.size(), QSize(820, 520));
    // isHidden() is used since the dialog is never shown: isVisible() would be false for both
    // widgets and prove nothing.
    EXPECT_TRUE(d.tableau->isHidden());
    EXPECT_FALSE(d.vide->isHidden());
    EXPECT_EQ(d.vide->text(), "✔ Toutes les opérations sont classées.");
    EXPECT_FALSE(d.tout_mettre->isEnabled());
    EXPECT_FALSE(d.bouton_tout->isEnabled());
    EXPECT_FALSE(d.bouton_enregistrer->isEnabled());
}

// Unclassified operations spread over three clients: two for Alpha, three for Beta, one for Gamma.
// Alpha also has one whose activity is not in the defined list, which must count as classified and
// be left alone.
class Classement : public Fenetres {
protected:
    void SetUp() override
    {
        // The base setup comes first, since the lines after it already write to the database.
        Fenetres::SetUp();
        depot::definir_activites({"Tissage", "Broderie"});
        alpha = depot::creer_client({{"nom", "Alpha"}});
        operation(alpha, "Livraison", 1000.0);
        operation(alpha, "Livraison", 250.0);
        operation(alpha, "Livraison", 80.0, "Tissus importés");
        beta = depot::creer_client({{"nom", "Beta"}});
        operation(beta, "Livraison", 100.0);
        operation(beta, "Livraison", 50.0);
        // A financial credit counts negatively, so Beta totals 100 + 50 - 400 = -250 over three
        // operations.
        operation(beta, "Avoir financier", 400.0);
        gamma = depot::creer_client({{"nom", "Gamma"}});
        operation(gamma, "Livraison", 5.0);
    }
    static qint64 sans_activite(qint64 client)
    {
        // Counts what the dialog is expected to offer for a client: deliveries and the two kinds
        // of credit whose activity is empty or made of spaces. Payments are left out, as they need
        // no activity.
        return compter("SELECT COUNT(*) FROM operations WHERE client_id = ? AND TRIM(activite) = '' AND "
                       "type_operation IN ('Livraison', 'Avoir financier', 'Avoir marchandise')",
                       {client});
    }
    qint64 alpha = 0, beta = 0, gamma = 0;
};

TEST_F(Classement, LignesEtRemplissage)
{
    DialogueClassement d;
    // One row per client, not per operation, in the order Alpha, Beta, Gamma; the tests index the
    // choice lists by that order.
    ASSERT_EQ(d.tableau->rowCount(), 3);
    EXPECT_EQ(d.tableau->horizontalHeaderItem(2)->text(), "CA concerné (DH)");
    // The list starts with a blank entry, meaning no choice, followed by the activities in the
    // order they were defined.
    EXPECT_EQ(entrees(d.tout_mettre), (QStringList{"", "Tissage", "Broderie"}));
    for (const QComboBox* c : d.choix)
        EXPECT_EQ(entrees(c), (QStringList{"", "Tissage", "Broderie"}));
    EXPECT_EQ(d.tableau->item(0, 0)->text(), "Alpha");
    // Alpha's third operation already has an activity, so the row counts 2 operations and 1000 +
    // 250 = 1250; the 80 is left out. The currency is given by the column header and not repeated
    // in the cell.
    EXPECT_EQ(d.tableau->item(0, 1)->text(), "2");
    EXPECT_EQ(d.tableau->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(d.tableau->item(0, 2)->text(), "1 250,00 ");
    EXPECT_EQ(d.tableau->item(1, 2)->text(), "-250,00 ");

    d.tout_mettre->setCurrentText("Broderie");
    d.bouton_tout->click();
    for (const QComboBox* c : d.choix)
        EXPECT_EQ(c->currentText(), "Broderie");
    // The blank entry is copied like any other, which gives a way to clear all the rows at once.
    d.tout_mettre->setCurrentIndex(0);
    d.remplir_tout();
    for (const QComboBox* c : d.choix)
        EXPECT_EQ(c->currentText(), "");
}

TEST_F(Classement, Enregistrer)
{
    DialogueClassement d;
    Boite lue;
    // With every row blank, saving stops at an information box and asks for no confirmation.
    repondre(lue, "OK");
    d.enregistrer();
    EXPECT_EQ(lue.titre, "Rien à enregistrer");
    EXPECT_EQ(lue.texte, "Choisissez au moins une activité dans la dernière colonne.");

    d.choix[0]->setCurrentText("Tissage");
    d.choix[1]->setCurrentText("Broderie");
    repondre(lue, "Annuler");
    d.bouton_enregistrer->click();
    EXPECT_EQ(lue.titre, "Classer les opérations");
    // Two operations for Alpha plus three for Beta make 5, for 2 clients; Gamma stays blank and is
    // not counted.
    EXPECT_EQ(lue.texte, "5 opération(s) de 2 client(s) vont recevoir leur activité.\nLe changement est noté dans "
                         "le journal, opération par client.\n\nContinuer ?");
    EXPECT_EQ(lue.boutons, (QStringList{"Classer", "Annuler"}));
    EXPECT_EQ(sans_activite(alpha), 2);
    // Cancelling writes nothing and keeps the choices, so the user can go on from there.
    EXPECT_EQ(d.choix[0]->currentText(), "Tissage");

    const qint64 journal_avant = compter("SELECT COUNT(*) FROM journal");
    Boite fin;
    repondre(lue, "Classer");
    // Saving opens two boxes in a row. This second handler is limited by title to the final one,
    // so that it does not take the confirmation meant for the handler armed just before.
    tests::quand_modal<QMessageBox>(
        [&](QMessageBox* b) {
            fin = {b->windowTitle(), b->text(), {}};
            b->accept();
        },
        [](QMessageBox* b) { return b->windowTitle() == "Classement terminé"; });
    d.bouton_enregistrer->click();
    EXPECT_EQ(fin.texte, "5 opération(s) classée(s).");
    EXPECT_EQ(d.classees, 5);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(sans_activite(alpha), 0);
    EXPECT_EQ(sans_activite(beta), 0);
    EXPECT_EQ(sans_activite(gamma), 1);
    // The journal gets one entry per classified client, hence 2 and not 5.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM journal"), journal_avant + 2);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE activite = 'Tissus importés'"), 1);
}

TEST_F(Classement, ActiviteRetireeEntreTemps)
{
    DialogueClassement d;
    d.choix[0]->setCurrentText("Tissage");
    d.choix[1]->setCurrentText("Broderie");
    // The lists were filled when the dialog was built, so "Broderie" is still selected in it
    // although it has just been removed from the settings.
    depot::definir_activites({"Tissage"});
    // Static because the lambda below captures nothing and still has to store the text it
    // receives.
    static QString montree;
    diagnostic::definir_boite_critique([](const QString&, const QString& texte) { montree = texte; });
    Boite lue;
    repondre(lue, "Classer");
    d.bouton_enregistrer->click();
    // The handler is put back before the checks, since a failed ASSERT leaves the test at once and
    // would keep the replacement active for later tests.
    diagnostic::definir_boite_critique(nullptr);
    // L'erreur va au gestionnaire ; le premier client reste classé, la fenêtre reste ouverte
    EXPECT_TRUE(montree.contains("Activité inconnue : Broderie")) << montree.toStdString();
    // The same error must also reach the error log on disk, not just the screen.
    QFile journal(diagnostic::chemin_journal_erreurs());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(journal.readAll()).contains("Activité inconnue : Broderie"));
    EXPECT_EQ(sans_activite(alpha), 0);
    // Clients are saved one after the other: Alpha's 2 operations are kept, while none of Beta's 3
    // is changed when its activity is refused.
    EXPECT_EQ(sans_activite(beta), 3);
    EXPECT_EQ(d.classees, 2);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(Classement, LectureSeuleEtFenetresDessinees)
{
    lecture_seule();
    DialogueClassement d;
    EXPECT_FALSE(d.bouton_tout->isEnabled());
    EXPECT_FALSE(d.bouton_enregistrer->isEnabled());
    // The common choice list stays usable in read-only mode, as it changes nothing by itself; the
    // buttons that act on it are inactive.
    EXPECT_TRUE(d.tout_mettre->isEnabled());
    // Back to a normal session before the second window is built, while the first keeps its
    // read-only look.
    serveur_reseau::definir_session_active(nullptr);
    // Avec TAVU_CAPTURE, les deux fenêtres sont gardées en images pour être regardées
    DialogueControle c;
    for (QDialog* fenetre : std::initializer_list<QDialog*>{&d, &c}) {
        fenetre->show();
        // Lets the pending layout and paint events run so the image shows the window as a user
        // would see it.
        QCoreApplication::processEvents();
        const QImage image = fenetre->grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
            // The suffix keeps the two images apart: for example out.png gives out-classement.png
            // and out-controle.png.
            EXPECT_TRUE(image.save(QString(chemin).replace(".png", fenetre == &d ? "-classement.png" : "-controle.png")));
        }
    }
}

}  // namespace

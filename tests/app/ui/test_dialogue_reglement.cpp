/*
 * Drives the dialogue where several payments of one client are typed into table rows, checked as a
 * batch and written as operations. The tests reach the widgets inside the table cells, fill them,
 * then call valider or enregistrer and compare messages, records and the row count of operations.
 * The mode of a row decides which other cells accept input, validation turns filled rows into
 * records, and a successful save exposes the created ids, client and date. A batch is written
 * whole or not at all, whether the obstacle is a bad entry, a closed month or a database error.
 */
#include "app/ui/dialogue_reglement.h"

#include "app/config.h"
#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"
#include "app/ui/widgets.h"
#include "support/boites_modales.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace depot = app::depot;
namespace dr = app::ui::dialogue_reglement;
using commun::Enregistrement;
using dr::DialogueReglements;

namespace {

// Cells are fetched again by row on each helper call, because removing a row shifts the ones below
// it. cellWidget gives null for a row that does not exist, and the tests dereference the result
// directly, so the row must exist.
class DialogueReglementsTest : public tests::BaseClientPrete {
protected:
    static qint64 client(const QString &nom) { return depot::creer_client({{"nom", nom}}); }

    static qint64 operations() { return compter("SELECT COUNT(*) FROM operations"); }

    static QComboBox *mode(DialogueReglements &d, int rang)
    {
        return qobject_cast<QComboBox *>(d.tableau->cellWidget(rang, dr::COL_MODE));
    }
    static QLineEdit *numero(DialogueReglements &d, int rang)
    {
        return qobject_cast<QLineEdit *>(d.tableau->cellWidget(rang, dr::COL_NUMERO));
    }
    static app::ui::widgets::LigneDate *echeance(DialogueReglements &d, int rang)
    {
        return qobject_cast<app::ui::widgets::LigneDate *>(d.tableau->cellWidget(rang, dr::COL_ECHEANCE));
    }
    static QDoubleSpinBox *montant(DialogueReglements &d, int rang)
    {
        return qobject_cast<QDoubleSpinBox *>(d.tableau->cellWidget(rang, dr::COL_MONTANT));
    }
    static QComboBox *statut(DialogueReglements &d, int rang)
    {
        return qobject_cast<QComboBox *>(d.tableau->cellWidget(rang, dr::COL_STATUT));
    }

    // Remplit une ligne : mode, numéro, échéance tapée, montant
    static void remplir(DialogueReglements &d, int rang, const QString &m, const QString &num = {},
                        const QString &ech = {}, double mt = 0.0)
    {
        // The mode goes first because changing it can empty the number and due date cells; set
        // last, "Espèce" would wipe a number just typed.
        mode(d, rang)->setCurrentText(m);
        numero(d, rang)->setText(num);
        // Set as text rather than as a date, so that an unreadable value such as 32/13/2026
        // reaches the validation.
        echeance(d, rang)->setText(ech);
        montant(d, rang)->setValue(mt);
    }

    using Boite = tests::BoiteLue;

    // Lance l'enregistrement en refermant chaque boîte modale après l'avoir lue
    static Boite enregistrer(DialogueReglements &d)
    {
        // A modal box would block the test, so the save runs inside lire_et_fermer, which closes
        // each box and returns the count, title and text. A count of 0 means the save showed no
        // box.
        return tests::lire_et_fermer([&] { d.enregistrer(); });
    }
};

// --- Formulaire ---

TEST_F(DialogueReglementsTest, ClientFixeSansChoixMemeInconnu)
{
    const qint64 id = client("Dupont");
    // A client id given at construction removes the choice: champ_client stays null and the name
    // appears in a read-only field.
    DialogueReglements d(nullptr, id);
    EXPECT_EQ(d.champ_client, nullptr);
    const auto champs = d.findChildren<QLineEdit *>();
    const auto nom = std::find_if(champs.begin(), champs.end(), [](QLineEdit *c) { return c->isReadOnly(); });
    ASSERT_NE(nom, champs.end());
    EXPECT_EQ((*nom)->text(), "Dupont");
    EXPECT_EQ(d._client(), id);

    DialogueReglements inconnu(nullptr, 999);
    EXPECT_EQ(inconnu._client(), 999);
    EXPECT_EQ(inconnu.windowTitle(), "Nouveaux paiements");
}

TEST_F(DialogueReglementsTest, ChoixListeLesActifsParNomEtCompleteParContenu)
{
    client("Ponce");
    client("dupont");
    const qint64 archive = client("Aspont");
    // "Aspont" also contains "pon", so it would show up both in the list and in the completion
    // below if archived clients were not left out.
    depot::archiver_client(archive);
    client("Martin");

    DialogueReglements d;
    ASSERT_NE(d.champ_client, nullptr);
    QStringList noms;
    for (int i = 0; i < d.champ_client->count(); ++i)
        noms << d.champ_client->itemText(i);
    // Sorting ignores case: a plain byte order would put "dupont" after "Ponce". The empty first
    // entry stands for no client chosen.
    EXPECT_EQ(noms, QStringList({"", "dupont", "Martin", "Ponce"}));
    EXPECT_FALSE(d.champ_client->itemData(0).isValid());
    EXPECT_EQ(d.champ_client->insertPolicy(), QComboBox::NoInsert);

    d.show();
    d.champ_client->lineEdit()->setFocus();
    QTest::keyClicks(d.champ_client->lineEdit(), "pon");
    QCompleter *completeur = d.champ_client->completer();
    QStringList proposes;
    // completionModel holds just the entries kept by the filter. "pon" is found in the middle of
    // "dupont" and, ignoring case, at the start of "Ponce".
    for (int i = 0; i < completeur->completionModel()->rowCount(); ++i)
        proposes << completeur->completionModel()->index(i, 0).data().toString();
    EXPECT_EQ(proposes, QStringList({"dupont", "Ponce"}));
    EXPECT_TRUE(completeur->popup()->isVisible());
}

TEST_F(DialogueReglementsTest, ResolutionDuClient)
{
    const qint64 dupont = client("Dupont");
    const qint64 martin = client("Martin");
    const qint64 archive = client("Vieux");
    depot::archiver_client(archive);

    DialogueReglements d;
    // Item 0 is the empty entry and item 1 is Dupont, as the archived client is not listed. The
    // typed text wins over the selected entry: item 1 with "Martin" gives Martin, and item 1 with
    // "Inconnu" gives no client rather than Dupont.
    const struct {
        int item;
        QString texte;
        std::optional<qint64> attendu;
    } cas[] = {
        {1, "Dupont", dupont},      // élément choisi, nom intact
        {1, "  Dupont ", dupont},   // blancs autour
        {1, "Martin", martin},      // choix puis nom d'un autre client
        {1, "Inconnu", std::nullopt},
        {0, "Vieux", std::nullopt}, // archivé
        {0, "martin", martin},      // autre casse : par le nom
        {0, "", std::nullopt},
    };
    for (const auto &c : cas) {
        // The index is set before the text, because selecting an entry replaces the content of the
        // edit field.
        d.champ_client->setCurrentIndex(c.item);
        d.champ_client->setEditText(c.texte);
        EXPECT_EQ(d._client(), c.attendu) << c.texte.toStdString();
    }
}

TEST_F(DialogueReglementsTest, RegleDuModeParLigne)
{
    DialogueReglements d(nullptr, client("Dupont"), "2026-03-05");
    EXPECT_EQ(d.date->text(), "05/03/2026");
    ASSERT_EQ(d.tableau->rowCount(), dr::LIGNES_AU_DEPART);
    EXPECT_EQ(d.total->text(), "Total : 0,00 DH");

    const struct {
        QString mode;
        bool numero, echeance;
        QString statut;
    } cas[] = {
        {"", false, false, "Encaissé"},
        {"Espèce", false, false, "Encaissé"},
        {"Virement", false, false, "Encaissé"},
        {"Chèque à vue", true, false, "Encaissé"},
        {"Chèque à échéance", true, true, "En attente"},
        {"Effet", true, true, "En attente"},
    };
    // The starting mode must differ from the tested one, as a combo box signals no change when the
    // same entry is chosen again. So "Effet" starts from "Chèque à échéance" and the others from
    // "Effet"; both allow a number and a due date, which leaves something to empty.
    for (const auto &c : cas) {
        // On part d'une ligne d'effet remplie (statut changé à la main) pour voir ce qui est vidé
        mode(d, 1)->setCurrentText(c.mode == "Effet" ? "Chèque à échéance" : "Effet");
        numero(d, 1)->setText("77");
        echeance(d, 1)->setText("01/04/2026");
        // Forced by hand so that "En attente" after the switch to "Chèque à échéance" or "Effet"
        // can come just from the mode rule.
        statut(d, 1)->setCurrentText("Encaissé");
        mode(d, 1)->setCurrentText(c.mode);
        EXPECT_EQ(numero(d, 1)->isEnabled(), c.numero) << c.mode.toStdString();
        EXPECT_EQ(echeance(d, 1)->isEnabled(), c.echeance) << c.mode.toStdString();
        // A cell that the new mode disables must also be emptied, while an enabled one keeps its
        // "77".
        EXPECT_EQ(numero(d, 1)->text().isEmpty(), !c.numero) << c.mode.toStdString();
        EXPECT_EQ(echeance(d, 1)->text().isEmpty(), !c.echeance) << c.mode.toStdString();
        EXPECT_EQ(statut(d, 1)->currentText(), c.statut) << c.mode.toStdString();
        EXPECT_TRUE(statut(d, 1)->isEnabled());
    }
    // Les autres lignes n'ont pas bougé
    EXPECT_FALSE(numero(d, 0)->isEnabled());
    EXPECT_FALSE(numero(d, 2)->isEnabled());
}

TEST_F(DialogueReglementsTest, RetraitEtTotal)
{
    DialogueReglements d(nullptr, client("Dupont"));
    EXPECT_EQ(d.date->valeur_iso(), app::dates::aujourdhui_iso());
    montant(d, 0)->setValue(12000.0);
    montant(d, 1)->setValue(345.6);
    // The third row gets a mode and a number so that it can be recognised after moving up. 12000 +
    // 345.60 + 1 gives 12 346,60.
    remplir(d, 2, "Effet", "9", {}, 1.0);
    EXPECT_EQ(d.total->text(), "Total : 12 346,60 DH");

    // Ligne du milieu retirée : les autres gardent leurs valeurs, les rangs remontent
    auto *bouton = d.tableau->cellWidget(1, dr::COL_RETIRER);
    QTest::mouseClick(qobject_cast<QPushButton *>(bouton), Qt::LeftButton);
    ASSERT_EQ(d.tableau->rowCount(), 2);
    EXPECT_EQ(d._rang_de(bouton, dr::COL_RETIRER), -1);
    EXPECT_EQ(numero(d, 1)->text(), "9");
    // 12 346,60 less the 345,60 of the removed row.
    EXPECT_EQ(d.total->text(), "Total : 12 001,00 DH");
    // Le mode de la ligne remontée agit encore sur sa propre ligne
    mode(d, 1)->setCurrentText("Espèce");
    // The row was created at rank 2 and now stands at rank 1, so the mode handler must look up the
    // current rank; one remembered from creation would miss this number.
    EXPECT_TRUE(numero(d, 1)->text().isEmpty());
    EXPECT_EQ(d._ligne(1).mode, "Espèce");

    montant(d, 1)->setValue(345.6);
    EXPECT_EQ(d.total->text(), "Total : 12 345,60 DH");

    // Retirer toutes les lignes en laisse une vide
    d._retirer(qobject_cast<QPushButton *>(d.tableau->cellWidget(0, dr::COL_RETIRER)));
    d._retirer(qobject_cast<QPushButton *>(d.tableau->cellWidget(0, dr::COL_RETIRER)));
    ASSERT_EQ(d.tableau->rowCount(), 1);
    EXPECT_EQ(mode(d, 0)->currentText(), "");
    EXPECT_EQ(montant(d, 0)->value(), 0.0);
    EXPECT_EQ(d.total->text(), "Total : 0,00 DH");

    // Bornes du montant
    montant(d, 0)->setValue(-5.0);
    // The spin box clamps out-of-range values: -5 becomes 0, and 2 000 000 000 becomes 999 999
    // 999,99 in the last check.
    EXPECT_EQ(montant(d, 0)->value(), 0.0);
    montant(d, 0)->setValue(2e9);
    EXPECT_DOUBLE_EQ(montant(d, 0)->value(), 999999999.99);
}

// --- Validation ---

TEST_F(DialogueReglementsTest, RefusAuPremierDefautSansRienEcrire)
{
    const qint64 dupont = client("Dupont");
    const qint64 autre = client("Autre");
    depot::creer_operation(dupont, {{"date_operation", "2026-03-05"},
                                    {"type_operation", "Paiement"},
                                    {"mode_paiement", "Chèque à échéance"},
                                    {"numero_cheque", "500"},
                                    {"montant_paye", 10.0}});
    depot::creer_operation(autre, {{"date_operation", "2026-03-06"},
                                   {"type_operation", "Paiement"},
                                   {"mode_paiement", "Effet"},
                                   {"numero_cheque", "600"},
                                   {"montant_paye", 10.0}});
    const qint64 avant = operations();

    using Remplir = std::function<void(DialogueReglements &)>;
    // Each case fills a new dialogue and gives the exact message expected. The order of the checks
    // shows where a case has more than one defect: an empty date is reported although no payment
    // is typed either.
    const struct {
        const char *nom;
        bool sans_client;
        Remplir remplir;
        QString message;
    } cas[] = {
        {"sans client", true, [](DialogueReglements &d) { remplir(d, 0, "Espèce", {}, {}, 5.0); },
         "Choisissez un client dans la liste."},
        {"date impossible", false,
         [](DialogueReglements &d) {
             d.date->setText("31/02/2026");
             remplir(d, 0, "Espèce", {}, {}, 5.0);
         },
         "La date de remise est obligatoire (JJ/MM/AAAA)."},
        {"date vide", false, [](DialogueReglements &d) { d.date->clear(); },
         "La date de remise est obligatoire (JJ/MM/AAAA)."},
        {"trois lignes vides", false, [](DialogueReglements &) {}, "Aucun paiement saisi."},
        {"notes seules", false,
         [](DialogueReglements &d) {
             // A note alone does not make a row count as filled.
             qobject_cast<QLineEdit *>(d.tableau->cellWidget(0, dr::COL_NOTES))->setText("rien");
         },
         "Aucun paiement saisi."},
        {"montant sans mode", false, [](DialogueReglements &d) { montant(d, 1)->setValue(5.0); },
         "Ligne 2 : choisissez le mode de paiement."},
        {"mode sans montant", false, [](DialogueReglements &d) { remplir(d, 0, "Virement"); },
         "Ligne 1 : saisissez un montant supérieur à 0."},
        {"chèque à vue sans numéro", false,
         [](DialogueReglements &d) { remplir(d, 0, "Chèque à vue", {}, {}, 5.0); },
         "Ligne 1 : un chèque ou un effet doit avoir un numéro."},
        {"échéance illisible", false,
         [](DialogueReglements &d) { remplir(d, 0, "Effet", "1", "32/13/2026", 5.0); },
         "Ligne 1 : « 32/13/2026 » n'est pas une date valide."},
        {"saisi deux fois", false,
         [](DialogueReglements &d) {
             remplir(d, 0, "Effet", "77", {}, 5.0);
             // The amounts differ, yet mode and number are the same, which is enough for a
             // duplicate. The message names the second row, counted from 1.
             remplir(d, 1, "Effet", "77", {}, 6.0);
         },
         "Ligne 2 : le effet n° 77 est saisi deux fois."},
        {"ligne valide puis fautive", false,
         [](DialogueReglements &d) {
             remplir(d, 0, "Espèce", {}, {}, 5.0);
             // The second row stays blank, but the message says "Ligne 3": numbering follows the
             // table, not the filled rows. The valid first row must not be written either.
             remplir(d, 2, "Chèque à vue", " 12 ", {}, 0.0);
         },
         "Ligne 3 : saisissez un montant supérieur à 0."},
        {"déjà enregistré", false,
         [](DialogueReglements &d) { remplir(d, 0, "Chèque à échéance", " 500 ", {}, 5.0); },
         "Ligne 1 : le chèque à échéance n° 500 est déjà enregistré pour ce client (ligne du 05/03/2026)."
         "\n\nPour l'encaisser : « Nouvelle opération » > « Encaissement »."},
        {"déjà enregistré avant le doublon", false,
         [](DialogueReglements &d) {
             remplir(d, 0, "Chèque à échéance", "500", {}, 5.0);
             // Both rows clash with the recorded cheque and with each other. The first row is
             // reported for the recorded one before the second is looked at as a duplicate.
             remplir(d, 1, "Chèque à échéance", "500", {}, 5.0);
         },
         "Ligne 1 : le chèque à échéance n° 500 est déjà enregistré pour ce client (ligne du 05/03/2026)."
         "\n\nPour l'encaisser : « Nouvelle opération » > « Encaissement »."},
    };
    for (const auto &c : cas) {
        DialogueReglements d(nullptr, c.sans_client ? std::nullopt : std::optional<qint64>(dupont), "2026-03-10");
        c.remplir(d);
        const Boite boite = enregistrer(d);
        EXPECT_EQ(boite.nombre, 1) << c.nom;
        EXPECT_EQ(boite.titre, "Paiements non enregistrés") << c.nom;
        EXPECT_EQ(boite.texte, c.message) << c.nom;
        EXPECT_EQ(operations(), avant) << c.nom;
        EXPECT_NE(d.result(), QDialog::Accepted) << c.nom;
        EXPECT_TRUE(d.operations_creees().isEmpty()) << c.nom;
        EXPECT_EQ(d.tableau->rowCount(), 3) << c.nom;
    }
}

// --- Enregistrement ---

TEST_F(DialogueReglementsTest, LignesValidesDevienentDesPaiements)
{
    const qint64 dupont = client("Dupont");
    const qint64 autre = client("Autre");
    // Same mode and number as a row typed below, but for another client, so it must not count as
    // already recorded.
    depot::creer_operation(autre, {{"date_operation", "2026-03-06"},
                                   {"type_operation", "Paiement"},
                                   {"mode_paiement", "Effet"},
                                   {"numero_cheque", "600"},
                                   {"montant_paye", 10.0}});

    DialogueReglements d(nullptr, std::nullopt, "2026-03-10");
    d.champ_client->setCurrentIndex(d.champ_client->findText("Dupont"));
    remplir(d, 0, "Espèce", {}, {}, 100.0);
    // ligne 2 laissée vide
    remplir(d, 2, "Effet", "600", {}, 250.5); // numéro d'un autre client
    // The table opens with three rows, so row 3 must be added before it can be filled.
    d.ajouter_ligne("Chèque à échéance");
    remplir(d, 3, "Chèque à échéance", "600", "15/04/2026", 30.0); // même numéro, autre mode
    qobject_cast<QLineEdit *>(d.tableau->cellWidget(3, dr::COL_NOTES))->setText("  banque  ");
    d.ajouter_ligne("Chèque à vue");
    remplir(d, 4, "Chèque à vue", "700", {}, 40.0);

    const auto valides = d.valider();
    ASSERT_TRUE(valides);
    EXPECT_EQ(valides->client_id, dupont);
    EXPECT_EQ(valides->date_iso, "2026-03-10");
    // Five rows in the table, four records: the blank second row is skipped, so lignes[1] comes
    // from table row 2.
    ASSERT_EQ(valides->lignes.size(), 4);
    // A missing due date or note is present as an empty string, not left out, and the status "En
    // attente" comes from the mode, as remplir does not set it.
    const Enregistrement attendu{{"date_operation", "2026-03-10"}, {"type_operation", "Paiement"},
                                 {"mode_paiement", "Effet"},        {"numero_cheque", "600"},
                                 {"date_echeance", ""},             {"montant_paye", 250.5},
                                 {"statut_paiement", "En attente"}, {"notes", ""}};
    EXPECT_EQ(valides->lignes[1], attendu);
    EXPECT_EQ(valides->lignes[0].valeur("statut_paiement"), "Encaissé");
    EXPECT_EQ(valides->lignes[2].valeur("date_echeance"), "2026-04-15");
    EXPECT_EQ(valides->lignes[2].valeur("notes"), "banque");
    EXPECT_EQ(valides->lignes[3].valeur("date_echeance"), "");
    EXPECT_EQ(valides->lignes[3].valeur("statut_paiement"), "Encaissé");

    EXPECT_EQ(enregistrer(d).nombre, 0);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.client_choisi(), dupont);
    EXPECT_EQ(d.date_iso(), "2026-03-10");
    const QList<qint64> ids = d.operations_creees();
    ASSERT_EQ(ids.size(), 4);
    const QStringList modes = {"Espèce", "Effet", "Chèque à échéance", "Chèque à vue"};
    for (int i = 0; i < ids.size(); ++i) {
        const auto op = depot::obtenir_operation(ids[i]);
        ASSERT_TRUE(op);
        EXPECT_EQ(op->valeur("client_id").toLongLong(), dupont);
        EXPECT_EQ(op->valeur("type_operation"), "Paiement");
        EXPECT_EQ(op->valeur("mode_paiement"), modes[i]);
        EXPECT_EQ(op->valeur("date_operation"), "2026-03-10");
    }
    EXPECT_EQ(depot::obtenir_operation(ids[1])->valeur("statut_paiement"), "En attente");
    // Rising ids show that the rows are written in table order, which the comparison with modes[i]
    // also relies on.
    EXPECT_TRUE(ids[0] < ids[1] && ids[1] < ids[2] && ids[2] < ids[3]);
}

TEST_F(DialogueReglementsTest, MoisClotureRienEcritDialogueOuvert)
{
    const qint64 dupont = client("Dupont");
    depot::cloturer_mois(2026, 3);
    DialogueReglements d(nullptr, dupont, "2026-03-10");
    remplir(d, 0, "Espèce", {}, {}, 100.0);
    remplir(d, 1, "Virement", {}, {}, 50.0);
    const Boite boite = enregistrer(d);
    EXPECT_EQ(boite.titre, "Période clôturée");
    EXPECT_TRUE(boite.texte.startsWith("Le mois de Mars 2026 est clôturé. Impossible de créer")) << boite.texte.toStdString();
    EXPECT_EQ(operations(), 0);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.operations_creees().isEmpty());
    // The typed date is valid, yet date_iso stays empty because the save failed.
    EXPECT_EQ(d.date_iso(), "");
    EXPECT_EQ(d.tableau->rowCount(), 3);
}

// Une panne sur une ligne après d'autres ne laisse pas de paiement à moitié
// enregistré : un nouvel essai n'écrit chaque paiement qu'une fois.
TEST_F(DialogueReglementsTest, PanneEnCoursRetireLesLignesDejaEcrites)
{
    const qint64 dupont = client("Dupont");
    // Makes the database refuse the amount 666 typed in the second row, after the first row has
    // been inserted.
    conn().executer_script("CREATE TRIGGER panne BEFORE INSERT ON operations WHEN NEW.montant_paye = 666 "
                    "BEGIN SELECT RAISE(ABORT, 'panne simulée'); END");
    DialogueReglements d(nullptr, dupont, "2026-03-10");
    remplir(d, 0, "Espèce", {}, {}, 100.0);
    remplir(d, 1, "Virement", {}, {}, 666.0);
    remplir(d, 2, "Versement espèce", {}, {}, 20.0);

    // A database error passes through enregistrer to the caller, unlike a closed month, which ends
    // in a message box.
    EXPECT_ANY_THROW(d.enregistrer());
    EXPECT_EQ(operations(), 0);
    EXPECT_EQ(d.tableau->rowCount(), 3);
    EXPECT_TRUE(d.operations_creees().isEmpty());

    conn().executer_script("DROP TRIGGER panne");
    d.enregistrer();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Three rows after the retry, not four: the 100,00 of the first attempt was undone.
    EXPECT_EQ(operations(), 3);
}

// Une panne à n'importe quelle ligne ne laisse aucun paiement, même quand une
// suppression serait refusée : rien n'est à retirer après coup.
TEST_F(DialogueReglementsTest, PanneAUneLigneQuelconqueNeLaisseAucunPaiement)
{
    const qint64 dupont = client("Dupont");
    // Every DELETE on operations now fails, so undoing by deleting the inserted rows would not
    // work; the batch has to be rolled back as one transaction, which fires no trigger.
    conn().executer_script("CREATE TEMP TRIGGER garde BEFORE DELETE ON operations "
                    "BEGIN SELECT RAISE(ABORT, 'suppression bloquée'); END");
    for (int panne = 0; panne < 3; ++panne) {
        SCOPED_TRACE(panne);
        // The amounts are 100, 101 and 102, so turn 1 fails on the second row after one insert,
        // and turn 2 on the third after two.
        conn().executer_script(QString("CREATE TEMP TRIGGER panne BEFORE INSERT ON operations WHEN NEW.montant_paye = %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'panne simulée'); END")
                                   .arg(100 + panne));
        DialogueReglements d(nullptr, dupont, "2026-03-10");
        remplir(d, 0, "Espèce", {}, {}, 100.0);
        remplir(d, 1, "Effet", "5", {}, 101.0);
        remplir(d, 2, "Virement", {}, {}, 102.0);
        try {
            d.enregistrer();
            ADD_FAILURE() << "une erreur était attendue";
        } catch (const std::exception &e) {
            // The message must be that of the failed insert; "suppression bloquée" would mean that
            // a clean-up by deletion had been tried.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("panne simulée")) << e.what();
        }
        EXPECT_EQ(operations(), 0);
        EXPECT_EQ(d.tableau->rowCount(), 3);
        EXPECT_TRUE(d.operations_creees().isEmpty());
        // The next turn creates a trigger with the same name, which SQLite refuses while this one
        // exists.
        conn().executer_script("DROP TRIGGER panne");
    }
}

}  // namespace

namespace {

// Le dialogue rempli se dessine ; avec TAVU_CAPTURE, l'image est gardée pour être regardée
TEST_F(DialogueReglementsTest, DialogueDessine)
{
    client("Dupont");
    DialogueReglements d(nullptr, std::nullopt, "2026-03-10");
    d.champ_client->setCurrentIndex(1);
    remplir(d, 0, "Espèce", {}, {}, 1200.0);
    remplir(d, 1, "Effet", "445566", "30/04/2026", 3500.5);
    d.show();
    // Lets pending layout and paint events run before the image is taken.
    QCoreApplication::processEvents();
    const QImage image = d.grab().toImage();
    ASSERT_FALSE(image.isNull());
    if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
        EXPECT_TRUE(image.save(chemin));
    }
}

}  // namespace

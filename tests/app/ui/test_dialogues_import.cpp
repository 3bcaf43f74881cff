// Fenêtres d'import des clients et des échéances : aperçu, décisions,
// confirmation, compte rendu et refus des fichiers.
#include "app/ui/dialogue_import_echeances.h"
#include "app/ui/dialogues.h"

#include "app/calculs.h"
#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_cloture.h"
#include "app/depot_listes.h"
#include "app/depot_test.h"
#include "app/import_echeances.h"
#include "app/tableur_test.h"
#include "app/ui/widgets.h"
#include "import_dialogues_test.h"
#include "serveur_reseau.h"
#include "support/captures.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using app::ui::dialogue_import_echeances::DialogueImportEcheances;
using app::ui::dialogues::DialogueImportClients;
namespace die = app::ui::dialogue_import_echeances;

namespace {

// Runs the client and due date import dialogs from small CSV files written by each test. Loading a
// file fills a preview table with a status per row and a choice list on rows that already exist in
// the database; importing reads those choices, asks for confirmation, writes, then shows a report.
// Tests compare the widgets, the recorded message boxes and the row counts in the database at each
// stage. They also cover refused files, read-only mode and an import stopped by a closed month.
// The active network session is global, so it is cleared after each test.
class FenetresImport : public tests::BaseClientPrete {
protected:
    void TearDown() override
    {
        // A read-only session left in place would disable the import buttons in the tests that
        // follow.
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }
    static void lecture_seule()
    {
        // The dialogs take their rights from this global session; tests set it before building
        // them.
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    }
    static qint64 client(const QString &nom)
    {
        commun::Enregistrement e;
        e.definir("nom", nom);
        return app::depot::creer_client(e);
    }
    static QStringList entetes(QTableWidget *t)
    {
        QStringList l;
        for (int c = 0; c < t->columnCount(); ++c)
            l << t->horizontalHeaderItem(c)->text();
        return l;
    }
    // A cell without an item gives "(aucun)", so a check against an empty string also proves that
    // the item exists.
    static QString texte(QTableWidget *t, int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : "(aucun)"; }
    // Unlike texte(), this expects the cell to hold an item and must not be called on an empty
    // cell.
    static QColor teinte(QTableWidget *t, int r, int c) { return t->item(r, c)->foreground().color(); }
    static QColor jeton(const char *nom) { return app::ui::widgets::couleur(nom); }
    // Returns null when the cell holds no widget or one of another type, which is how tests tell
    // rows with a decision to make from the others.
    static QComboBox *liste(QTableWidget *t, int r, int c) { return qobject_cast<QComboBox *>(t->cellWidget(r, c)); }
    static const QByteArray ENTETE_ECHEANCES;
};

// Ends with a line break so that data rows can be appended directly. A row such as
// "Alpha;;10;Effet;1;15/10/2026;" therefore has no entry date, an amount of 10, number 1 and no
// payer.
const QByteArray FenetresImport::ENTETE_ECHEANCES =
    "Client;DateSaisie;MontantReg;Mode Reglement;Num;DateEcheance;Payeur\n";

TEST_F(FenetresImport, DispositionDesDeuxFenetres)
{
    DialogueImportClients c;
    DialogueImportEcheances e;
    // Shown first because a child of a hidden window is never visible: the check on the vertical
    // header would pass for nothing.
    c.show();
    e.show();
    EXPECT_EQ(c.windowTitle(), "Importer des clients");
    EXPECT_EQ(c.size(), QSize(920, 560));
    EXPECT_EQ(entetes(c.tableau), (QStringList{"Ligne", "Nom", "Ville", "Commercial", "Statut", "Action"}));
    EXPECT_EQ(e.windowTitle(), "Importer les échéances");
    EXPECT_EQ(e.size(), QSize(980, 560));
    EXPECT_EQ(entetes(e.tableau), (QStringList{"Ligne", "Client", "Date", "Mode", "N°", "Échéance", "Montant (DH)",
                                               "Statut", "Action"}));
    // Pairs each table with its one column that takes up the spare width, the client name in both
    // cases; the others fit their contents.
    const std::vector<std::pair<QTableWidget *, int>> tableaux{{c.tableau, DialogueImportClients::COL_NOM},
                                                                {e.tableau, die::COL_CLIENT}};
    for (const auto &[t, etiree] : tableaux) {
        EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_FALSE(t->verticalHeader()->isVisible());
        for (int col = 0; col < t->columnCount(); ++col)
            EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(col),
                      col == etiree ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    // No file is loaded yet, so there is nothing to import.
    EXPECT_FALSE(c.bouton_importer->isEnabled());
    EXPECT_FALSE(e.bouton_importer->isEnabled());
    EXPECT_EQ(c.chemin->placeholderText(), "Aucun fichier choisi");
    EXPECT_TRUE(c.chemin->isReadOnly());
}

TEST_F(FenetresImport, ClientsApercuConfirmationEtRapport)
{
    const qint64 dupont = client("Mme Dupont");
    client("Beta");
    // "Karim" is the one known sales name. The file writes it "karim", and the match must ignore
    // case.
    app::depot::definir_commerciaux({"Karim"});
    // Each row covers one case: new with a known sales name, new with an unknown one, existing
    // with no sales name, existing with an unknown one, and a missing name. "dupont" must be
    // recognised as "Mme Dupont", despite the title and the case.
    const QString fichier = tests::ecrire_octets("c.csv", "Nom;Ville;Commercial\n"
                                                          "Nouveau;Fès;karim\n"
                                                          "Autre;Rabat;Salma\n"
                                                          "dupont;Oujda;\n"
                                                          "Beta;;Youssef\n"
                                                          ";Tanger;Inconnu\n");
    DialogueImportClients d;
    d.show();
    d.charger(fichier);
    EXPECT_EQ(d.chemin->text(), fichier);
    auto *t = d.tableau;
    ASSERT_EQ(t->rowCount(), 5);
    const QStringList statuts{"Nouveau client", "Nouveau client", "Client déjà existant", "Client déjà existant",
                              "Nom manquant"};
    const QList<QColor> teintes{t->palette().text().color(), jeton("proche"), t->palette().text().color(),
                                jeton("proche"), jeton("alerte")};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(texte(t, r, DialogueImportClients::COL_LIGNE), QString::number(r + 2));
        EXPECT_EQ(texte(t, r, DialogueImportClients::COL_STATUT), statuts[r]);
        // Rows 0 and 2 have nothing to report. NoBrush means no colour was set on the item, so it
        // follows the palette.
        if (r == 0 || r == 2)
            EXPECT_EQ(t->item(r, DialogueImportClients::COL_STATUT)->foreground().style(), Qt::NoBrush);
        else
            EXPECT_EQ(teinte(t, r, DialogueImportClients::COL_STATUT), teintes[r]) << r;
        // A decision is needed just for clients that already exist, rows 2 and 3.
        EXPECT_EQ(liste(t, r, DialogueImportClients::COL_ACTION) != nullptr, r == 2 || r == 3) << r;
    }
    EXPECT_EQ(texte(t, 1, DialogueImportClients::COL_VILLE), "Rabat");
    QComboBox *choix = liste(t, 2, DialogueImportClients::COL_ACTION);
    EXPECT_EQ(choix->currentText(), "Mettre à jour (infos, solde conservé)");
    EXPECT_EQ(choix->itemText(1), "Ignorer");
    EXPECT_EQ(d.resume->text(), "5 ligne(s) lue(s) : 2 nouveau(x) client(s), 2 déjà existant(s) (mise à jour des "
                                "informations, solde conservé par défaut), 1 ligne(s) ignorée(s) (voir la colonne "
                                "Statut).");
    EXPECT_TRUE(d.bouton_importer->isEnabled());
    EXPECT_FALSE(tests::capturer(d, "import_clients").isNull());

    // Annuler : rien n'est écrit, les décisions restent.
    liste(t, 3, DialogueImportClients::COL_ACTION)->setCurrentIndex(1);
    tests::BoitesNotees vues;
    {
        // The returned object is kept in a variable so that it lives through the import call, and
        // the block ends it before the next answer is set up.
        auto r = tests::repondre(vues, "Annuler");
        d.importer();
    }
    EXPECT_EQ(vues.titres, QStringList{"Importer les clients"});
    EXPECT_EQ(vues.textes, QStringList{"2 nouveau(x) client(s) seront créés.\n1 client(s) existant(s) seront mis à "
                                       "jour.\n\nContinuer ?"});
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 2);
    // Cancelling must not rebuild the table, or the choice made for Beta would be lost.
    EXPECT_EQ(liste(t, 3, DialogueImportClients::COL_ACTION)->currentIndex(), 1);

    // Emptied so that the boxes of the cancelled attempt do not mix with those of the real import.
    vues = {};
    {
        auto r = tests::repondre(vues, "Importer");
        d.importer();
    }
    ASSERT_EQ(vues.titres, (QStringList{"Importer les clients", "Import terminé"}));
    // The five rows split into 2 created, 1 updated, 1 ignored and 1 in error. Unknown sales names
    // are collected from the whole file, including the ignored row ("Youssef") and the row in
    // error ("Inconnu").
    EXPECT_EQ(vues.textes[1], "2 client(s) créé(s), 1 mis à jour, 1 ignoré(s), 1 ligne(s) en erreur.\n\n"
                              "3 commercial(aux) ajouté(s) automatiquement dans Outils > Paramètres : « Salma », "
                              "« Youssef », « Inconnu ».");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Two clients at the start plus two created.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM clients"), 4);
    // Looked up by the id from before the import: the existing client was updated in place, not
    // replaced by a new one.
    EXPECT_EQ(conn().valeur("SELECT ville FROM clients WHERE id = ?", {dupont}).toString(), "Oujda");
}

TEST_F(FenetresImport, FichiersRefusesEtSecondFichier)
{
    client("Alpha");
    DialogueImportClients d;
    d.show();
    tests::BoitesNotees vues;
    {
        auto r = tests::repondre(vues, "OK");
        // A first file that is refused must leave the window as it was when opened: no path, no
        // row, no import.
        d.charger(tests::ecrire_octets("vide.csv", "\n"));
    }
    EXPECT_EQ(vues.titres, QStringList{"Fichier incompatible"});
    EXPECT_EQ(vues.textes, QStringList{"Le fichier est vide."});
    EXPECT_TRUE(d.chemin->text().isEmpty());
    EXPECT_EQ(d.tableau->rowCount(), 0);
    EXPECT_FALSE(d.bouton_importer->isEnabled());

    const QString premier = tests::ecrire_octets("a.csv", "Nom\nNeuf\nAlpha\n");
    d.charger(premier);
    ASSERT_TRUE(liste(d.tableau, 1, DialogueImportClients::COL_ACTION));
    // Moves the choice away from its default, so that the checks after the next valid file can
    // tell a new list from the old one.
    liste(d.tableau, 1, DialogueImportClients::COL_ACTION)->setCurrentIndex(1);
    vues = {};
    {
        auto r = tests::repondre(vues, "OK");
        d.charger(tests::ecrire_octets("sans_nom.csv", "Ville\nFès\n"));
    }
    EXPECT_TRUE(vues.textes.value(0).startsWith("Aucune colonne « Nom »"));
    // A refused file does not disturb the one already loaded: its path, its 2 rows and its
    // decision list remain, and it can still be imported.
    EXPECT_EQ(d.chemin->text(), premier);
    EXPECT_EQ(d.tableau->rowCount(), 2);
    EXPECT_EQ(d._combos_decision.size(), 1u);
    EXPECT_TRUE(d.bouton_importer->isEnabled());

    // Un second fichier : l'ancienne décision disparaît avec sa liste.
    d.charger(tests::ecrire_octets("b.csv", "Nom\nAlpha\nAutre\n"));
    EXPECT_TRUE(d._combos_decision.count(2));
    EXPECT_EQ(d._combos_decision.size(), 1u);
    // Back on the default choice, although "Ignorer" had been selected for the same client in the
    // previous file.
    EXPECT_EQ(liste(d.tableau, 0, DialogueImportClients::COL_ACTION)->currentIndex(), 0);
    // Row 1 held a list for the first file. It now stands for a new client, so the widget must be
    // gone and the cell left with an empty text.
    EXPECT_EQ(d.tableau->cellWidget(1, DialogueImportClients::COL_ACTION), nullptr);
    EXPECT_EQ(texte(d.tableau, 1, DialogueImportClients::COL_ACTION), "");

    // A header with no data is accepted rather than refused: the summary shows zeros and the
    // import stays inactive.
    d.charger(tests::ecrire_octets("entete.csv", "Nom;Ville\n"));
    EXPECT_EQ(d.resume->text(), "0 ligne(s) lue(s) : 0 nouveau(x) client(s), 0 déjà existant(s) (mise à jour des "
                                "informations, solde conservé par défaut), 0 ligne(s) ignorée(s) (voir la colonne "
                                "Statut).");
    EXPECT_FALSE(d.bouton_importer->isEnabled());
}

TEST_F(FenetresImport, LectureSeuleGardeImporterInactif)
{
    lecture_seule();
    client("Alpha");
    DialogueImportClients c;
    c.charger(tests::ecrire_octets("a.csv", "Nom\nNeuf\n"));
    // The preview still works in read-only mode; the import button is what stays inactive, even
    // with a valid row loaded.
    EXPECT_EQ(c.tableau->rowCount(), 1);
    EXPECT_FALSE(c.bouton_importer->isEnabled());
    DialogueImportEcheances e;
    e.charger(tests::ecrire_octets("e.csv", ENTETE_ECHEANCES + "Alpha;;10;Effet;1;15/10/2026;\n"));
    EXPECT_EQ(e.tableau->rowCount(), 1);
    EXPECT_FALSE(e.bouton_importer->isEnabled());
}

TEST_F(FenetresImport, EcheancesLesCinqSortesDeLignes)
{
    client("Alpha");
    // Two due dates that will exist in the database before the test file is read, one with a
    // number and one without. The same bytes are reused in that file to produce the two "already
    // present" cases.
    const QByteArray deja = "alpha;01/10/2026;10;Effet;N1;15/10/2026;\n"
                            "alpha;01/10/2026;20;Effet;;15/10/2026;\n";
    // Imported through the functions directly, without a window, as this is just preparation.
    app::import_echeances::executer_import(
        app::import_echeances::analyser_import(tests::ecrire_octets("deja.csv", ENTETE_ECHEANCES + deja)));
    // Rows in order: unknown payment mode, complete row, row without a number, then the two
    // already present.
    const QString fichier = tests::ecrire_octets("e.csv", ENTETE_ECHEANCES + "alpha;;1;Virement;9;15/10/2026;\n"
                                                                             "alpha;;1500,5;Chèque;N2;20/10/2026;\n"
                                                                             "Alpha;;30;Traite;;21/10/2026;\n" +
                                                              deja);
    DialogueImportEcheances d;
    d.show();
    d.charger(fichier);
    auto *t = d.tableau;
    ASSERT_EQ(t->rowCount(), 5);
    const QStringList statuts{"Mode de règlement inconnu : « Virement »", "À importer",
                              "À importer (numéro provisoire)", "Déjà présente", "Déjà présente (numéro provisoire)"};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(texte(t, r, die::COL_STATUT), statuts[r]);
        // The complete row keeps the default colour; the error is in "alerte" and the remaining
        // three, provisional number or already present, are in "proche".
        if (r == 1)
            EXPECT_EQ(t->item(r, die::COL_STATUT)->foreground().style(), Qt::NoBrush);
        else
            EXPECT_EQ(teinte(t, r, die::COL_STATUT), jeton(r == 0 ? "alerte" : "proche")) << r;
        QComboBox *choix = liste(t, r, die::COL_ACTION);
        // As with clients, a choice is offered just on rows already present, here 3 and 4. The
        // default is to ignore them, so importing the same file twice creates no duplicate unless
        // the user asks for it.
        EXPECT_EQ(choix != nullptr, r >= 3) << r;
        if (choix) {
            EXPECT_EQ(choix->currentText(), "Ignorer (déjà présente)");
            EXPECT_EQ(choix->itemText(1), "Importer quand même");
        } else {
            EXPECT_EQ(texte(t, r, die::COL_ACTION), "");
        }
    }
    // The file says "alpha": the preview shows the name as it is stored in the database.
    EXPECT_EQ(texte(t, 1, die::COL_CLIENT), "Alpha");
    EXPECT_EQ(texte(t, 1, die::COL_ECHEANCE), "20/10/2026");
    EXPECT_EQ(texte(t, 1, die::COL_MODE), app::config::MODE_CHEQUE_ECHEANCE);
    EXPECT_EQ(texte(t, 1, die::COL_NUMERO), "N2");
    // "1500,5" is read with a decimal comma. The amount is formatted without a currency, since the
    // header already gives it.
    EXPECT_EQ(texte(t, 1, die::COL_MONTANT), app::calculs::formater_montant(1500.5, QString()));
    EXPECT_FALSE(texte(t, 1, die::COL_MONTANT).contains("DH"));
    EXPECT_EQ(t->item(1, die::COL_MONTANT)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The provisional number is already visible in the preview, marked by its "SN-" prefix.
    EXPECT_TRUE(texte(t, 2, die::COL_NUMERO).startsWith("SN-"));
    EXPECT_EQ(texte(t, 3, die::COL_DATE), "01/10/2026");
    // The 4 importable rows include the 2 already present, and the 2 without a number are the new
    // one and the existing one.
    EXPECT_EQ(d.resume->text(), "5 ligne(s) lue(s) : 4 importable(s), 1 ligne(s) en erreur (voir la colonne "
                                "Statut), dont 2 sans numéro (un numéro provisoire leur sera donné).");

    EXPECT_FALSE(tests::capturer(d, "import_echeances").isNull());
    // Asks for the existing row without a number to be imported again; row 3 keeps its default and
    // is ignored.
    liste(t, 4, die::COL_ACTION)->setCurrentIndex(1);
    tests::BoitesNotees vues;
    {
        auto r = tests::repondre(vues, "Importer");
        d.importer();
    }
    ASSERT_EQ(vues.titres, (QStringList{"Importer les échéances", "Import terminé"}));
    // New and repeated due dates are announced separately: rows 1 and 2 are new, row 4 is imported
    // again.
    EXPECT_EQ(vues.textes[0], "2 nouvelle(s) échéance(s) seront créées.\n1 échéance(s) déjà présente(s) seront "
                              "importées quand même.\n\nContinuer ?");
    EXPECT_EQ(vues.textes[1], "3 échéance(s) créée(s), 1 ignorée(s) (déjà présentes), 1 ligne(s) en erreur.");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Two from the preparation plus three created here.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 5);
}

TEST_F(FenetresImport, EcheancesNomsIntrouvablesDansLeRapport)
{
    client("Alpha");
    QByteArray csv = ENTETE_ECHEANCES + "Alpha;;10;Effet;1;15/10/2026;\n";
    // Names run from n19 down to n01, so the report has to sort them itself. The padding to two
    // digits makes text order and number order the same.
    for (int i = 19; i >= 1; --i)
        csv += QStringLiteral("n%1;;1;Effet;1;15/10/2026;\n").arg(i, 2, 10, QChar('0')).toUtf8();
    // Three rows but two distinct names, because the report counts "zed" and "Zed" separately and
    // the repeated "zed" once.
    csv += "zed;;1;Effet;1;15/10/2026;\nZed;;1;Effet;1;15/10/2026;\nzed;;1;Effet;1;15/10/2026;\n";
    DialogueImportEcheances d;
    d.show();
    d.charger(tests::ecrire_octets("n.csv", csv));
    tests::BoitesNotees vues;
    {
        auto r = tests::repondre(vues, "Importer");
        d.importer();
    }
    ASSERT_EQ(vues.textes.size(), 2);
    // 19 + 3 = 22 rows in error, for 19 + 2 = 21 distinct names. The valid Alpha row is still
    // imported.
    QStringList attendu{"1 échéance(s) créée(s), 0 ignorée(s) (déjà présentes), 22 ligne(s) en erreur.", "",
                        "21 nom(s) de client introuvable(s) dans la base (orthographe différente, ou client pas "
                        "encore importé) :"};
    for (int i = 1; i <= 19; ++i)
        attendu << QStringLiteral("• n%1").arg(i, 2, 10, QChar('0'));
    // The list stops at 20 names, n01 to n19 and "zed"; the last one, "Zed", is just counted.
    attendu << "• zed" << "… et 1 autre(s).";
    EXPECT_EQ(vues.textes[1].split('\n'), attendu);
}

TEST_F(FenetresImport, EcheancesMoisClotureLaisseLaFenetreOuverte)
{
    client("Alpha");
    // March 2026 is closed, so the second row below, entered on 15/03/2026, cannot be written. The
    // rows around it are dated April and show what happens before and after the refusal.
    app::depot::cloturer_mois(2026, 3);
    DialogueImportEcheances d;
    d.show();
    d.charger(tests::ecrire_octets("c.csv", ENTETE_ECHEANCES + "Alpha;02/04/2026;10;Effet;1;15/05/2026;\n"
                                                               "Alpha;15/03/2026;12;Effet;2;15/05/2026;\n"
                                                               "Alpha;03/04/2026;13;Effet;3;15/05/2026;\n"));
    tests::BoitesNotees vues;
    {
        auto r = tests::repondre(vues, "Importer");
        // The refusal is not caught by the dialog: it leaves importer() as an exception, after the
        // confirmation was accepted.
        EXPECT_THROW(d.importer(), app::depot::PeriodeCloturee);
    }
    // Just the confirmation was shown; the exception comes before any report.
    EXPECT_EQ(vues.titres, QStringList{"Importer les échéances"});
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    // The first row was written before the refusal and is kept; the third was never reached.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations"), 1);
    // The window stays open with its full preview, so the user still sees the rows that were being
    // imported.
    EXPECT_EQ(d.tableau->rowCount(), 3);
}

} // namespace

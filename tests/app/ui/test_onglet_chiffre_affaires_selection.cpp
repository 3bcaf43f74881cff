// Page « Chiffre d'affaires » : récapitulatifs, clients cochés, textes de la carte et rapport imprimé.
#include "app/ui/onglet_chiffre_affaires.h"

#include "app/ui/impression_interne.h"
#include "chiffre_affaires_test.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "support/modaux.h"
#include "app/ui/widgets.h"

#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextTable>
#include <QTemporaryDir>

namespace depot = app::depot;
namespace oca = app::ui::onglet_chiffre_affaires;
using oca::OngletChiffreAffaires;
using oca::RecapActivites;

namespace {

// Fixture for the whole page: fichier() seeds the database, tableau_imprime() reads the report's
// HTML back as a grid of cells, and texte_du_pdf() sends the same HTML through the PDF writer and
// extracts its text. The helpers are static and hold nothing between calls, so a test keeps the
// returned ids itself.
class RecapCA : public tests::PageCA {
protected:
    // Nord : Alpha (1 000 en Tissage) et Beta (2 500, dont 500 non classés) ;
    // Chama sans commercial et sans chiffre ; Driss à Sud (300 en Teinture)
    struct Fichier {
        // Database ids, which the tests use to find a row with rang_de() or to compare with
        // selection_ids. Row numbers would not do, since sorting and filtering move the rows.
        qint64 alpha, beta, chama, driss;
    };
    // Totals to keep in mind when changing a figure: Alpha 1 000, Beta 2 500, Chama 0, Driss 300.
    // Several tests below hard-code sums of these, such as 3 500 for Nord or 2 800 once Alpha is
    // unticked.
    static Fichier fichier()
    {
        depot::definir_commerciaux({"Nord", "Sud"});
        depot::definir_activites({"Tissage", "Teinture"});
        Fichier f{};
        f.alpha = client("Alpha", "Rabat", "Nord");
        livraison(f.alpha, "2026-01-10", 1000.0, "Tissage");
        // Blanks and lower case matter here: the recap must still count Beta under "Nord", while
        // the printed report shows "nord", trimmed but with its case unchanged.
        f.beta = client("Beta", "Fès", " nord ");
        livraison(f.beta, "2026-01-10", 2000.0, " tissage ");
        // No activity is given, so these 500 make up the "Non classé" line of the activity recap.
        livraison(f.beta, "2026-01-11", 500.0);
        // A commercial made only of blanks counts as none: Chama lands under "Sans commercial" and
        // prints as an empty cell.
        f.chama = client("Chama", "Fès", "  ");
        f.driss = client("Driss", "Tanger", "Sud");
        livraison(f.driss, "2026-01-12", 300.0, "Teinture");
        return f;
    }

    // Cellules du tableau imprimé (en-têtes compris), blancs réduits, et leur alignement
    struct Tableau {
        QList<QStringList> cellules;
        QList<QList<bool>> a_droite;
    };
    // Lets Qt lay out the HTML and walks the tables that sit directly under the root frame; a
    // nested table would not be visited. Rows from several such tables would follow one another in
    // the same list, so a size check on the result also covers the number of tables.
    static Tableau tableau_imprime(const QString &html)
    {
        QTextDocument document;
        document.setHtml(html);
        Tableau t;
        for (QTextFrame *cadre : document.rootFrame()->childFrames()) {
            auto *table = qobject_cast<QTextTable *>(cadre);
            if (!table)
                continue;
            for (int r = 0; r < table->rows(); ++r) {
                QStringList ligne;
                QList<bool> droite;
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cellule = table->cellAt(r, c);
                    QTextCursor curseur = cellule.firstCursorPosition();
                    // Selecting from the first to the last position of the cell takes in all its
                    // blocks; in an empty cell both positions coincide and the text is empty.
                    curseur.setPosition(cellule.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    // Le texte riche réduit les blancs comme HTML
                    ligne << curseur.selectedText().simplified();
                    // Only the cell's first block is examined. The mask keeps the horizontal flag,
                    // so a vertical flag combined with it does not disturb the result.
                    droite << bool(cellule.firstCursorPosition().blockFormat().alignment() & Qt::AlignRight);
                }
                t.cellules << ligne;
                t.a_droite << droite;
            }
        }
        return t;
    }
    // Texte du PDF sans aucun blanc : l'extraction coupe les mots au hasard
    static QString texte_du_pdf(const QString &html)
    {
        // Declared before the PDF document, hence destroyed after it: the file is released before
        // its directory is removed.
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath("rapport.pdf");
        app::ui::impression::_ecrire_pdf(html, chemin, 150);
        QPdfDocument document(nullptr);
        EXPECT_EQ(document.load(chemin), QPdfDocument::Error::None);
        QString texte;
        for (int page = 0; page < document.pageCount(); ++page)
            texte += document.getAllText(page).text();
        // Expected strings must therefore be written without spaces too, for instance "100,00DH"
        // or "Aucuneligneàafficher.".
        return texte.remove(QRegularExpression("\\s"));
    }
};

// Calls the static calculation directly to pin down which lines appear. A listed activity is
// present even at zero, whereas "Non classé" appears once a client given to the function has a
// delivery or credit note without activity, even if it falls outside the period or the amounts
// cancel out.
TEST_F(RecapCA, RecapParActiviteSansPage)
{
    // The list has to be empty at this point, because each listed activity would otherwise yield a
    // line at 0.
    depot::definir_activites({});
    const qint64 vide = client("Vide");
    // Sans activité listée ni utilisée et sans opération de chiffre : rien
    EXPECT_TRUE(OngletChiffreAffaires::_calculer_recap_activites({*depot::obtenir_client(vide)},
                                                                 depot::operations_groupees(), "", "")
                    .isEmpty());

    depot::definir_activites({"Tissage", "Teinture"});
    // The expected lines follow the order of the list, with "Non classé" last. Traced example: "
    // tissage " for 250 less a goods credit note "TISSAGE" for 50 gives 200 under "Tissage", and
    // since both are classified no extra line is added.
    const struct {
        const char *nom;
        QList<std::tuple<QString, QString, double, QString>> operations;  // type, date, montant, activité
        RecapActivites attendu;
    } cas[] = {
        {"activité listée sans vente", {}, {{"Tissage", 0.0}, {"Teinture", 0.0}}},
        {"livraison non classée avant la période",
         {{"Livraison", "2025-12-01", 400.0, ""}},
         {{"Tissage", 0.0}, {"Teinture", 0.0}, {"Non classé", 0.0}}},
        {"livraison et avoir non classés de même montant",
         {{"Livraison", "2026-02-01", 150.0, ""}, {"Avoir financier", "2026-02-02", 150.0, "  "}},
         {{"Tissage", 0.0}, {"Teinture", 0.0}, {"Non classé", 0.0}}},
        {"un paiement n'ajoute jamais la ligne",
         {{"Paiement", "2026-02-01", 150.0, ""}},
         {{"Tissage", 0.0}, {"Teinture", 0.0}}},
        {"casse et blancs : compté sous le nom de la liste",
         {{"Livraison", "2026-02-01", 250.0, " tissage "}, {"Avoir marchandise", "2026-03-01", 50.0, "TISSAGE"}},
         {{"Tissage", 200.0}, {"Teinture", 0.0}}},
        {"non classé dans la période",
         {{"Livraison", "2026-02-01", 80.0, ""}, {"Livraison", "2026-02-01", 20.0, "Teinture"}},
         {{"Tissage", 0.0}, {"Teinture", 20.0}, {"Non classé", 80.0}}},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.nom);
        // Each case gets its own client, named after the case. Clients of earlier cases stay in
        // the database.
        const qint64 id = client(QString::fromUtf8(c.nom));
        for (const auto &[type, date, montant, activite] : c.operations)
            operation(id, type, date, montant, activite);
        // The groups hold the operations of earlier cases as well, so the result also proves that
        // only the clients passed as first argument are counted.
        const auto groupes = depot::operations_groupees();
        // The period starts on 2026-01-01 and has no end. The delivery of 400 dated 2025-12-01
        // therefore adds nothing to the amount but still brings up the "Non classé" line at 0.
        EXPECT_EQ(OngletChiffreAffaires::_calculer_recap_activites({*depot::obtenir_client(id)}, groupes,
                                                                   "2026-01-01", ""),
                  c.attendu);
    }
}

// La page ne garde que les lignes que le chiffre compte ; ses totaux sont ceux
// du calcul sur tout l'historique, période bornée ou ouverte.
TEST_F(RecapCA, PageCommeSurToutLHistorique)
{
    // The data mixes what could make the two calculations diverge: sales before the period, a
    // payment, a credit note, an operation without a date, and a client without operations.
    depot::definir_activites({"Tissage", "Teinture"});
    const qint64 avant = client("Avant");
    // Lies outside most of the periods tried, yet the page must not lose track of it: it alone
    // justifies a "Non classé" line for this client.
    operation(avant, "Livraison", "2025-12-01", 400.0, "");
    operation(avant, "Livraison", "2026-02-01", 40.0, "Tissage");
    operation(avant, "Paiement", "2026-02-01", 150.0, "");
    const qint64 dedans = client("Dedans");
    operation(dedans, "Livraison", "2026-02-01", 80.0, "");
    operation(dedans, "Avoir marchandise", "2026-03-01", 50.0, " tissage ");
    operation(dedans, "Livraison", "", 25.0, "");
    operation(dedans, "Livraison", "2026-02-03", 20.0, "Teinture");
    const qint64 classe = client("Classé");
    operation(classe, "Livraison", "2025-11-01", 70.0, "Teinture");
    operation(classe, "Livraison", "2026-04-01", 30.0, "Teinture");
    client("Vide");

    OngletChiffreAffaires p;
    // Covers a period with only a start, two closed ones, one open on both sides, and one with
    // only an end. For February 2026, Tissage is 40 (the credit note of March is out) and Teinture
    // is 20.
    const QList<std::pair<QString, QString>> periodes = {
        {"2026-01-01", ""}, {"2026-02-01", "2026-02-28"}, {"2026-03-01", "2026-12-31"}, {"", ""}, {"", "2025-12-31"}};
    for (const auto &[debut, fin] : periodes) {
        SCOPED_TRACE((debut + " → " + fin).toStdString());
        p.date_debut->definir_iso(debut);
        p.date_fin->definir_iso(fin);
        p.filtre_periode->setChecked(true);
        // From the second round on the box is already ticked, so setChecked() emits no signal;
        // this explicit call is what makes sure the new dates are applied before the comparison.
        p.rafraichir();
        const auto groupes = depot::operations_groupees();
        // The reference is computed from the full groups and all clients, archived or not, so it
        // owes nothing to what the page kept in memory.
        EXPECT_EQ(p._recap_activites, OngletChiffreAffaires::_calculer_recap_activites(
                                          depot::lister_clients(QString(), QString(), true), groupes, debut, fin));
        // Compares client by client as well, because two errors that cancel out would go unnoticed
        // in the recap. "Vide" has no operation and is checked through the recap alone.
        for (const qint64 id : {avant, dedans, classe})
            EXPECT_EQ(p._ca.at(id), app::calculs::calculer_chiffre_affaires(groupes.at(id), debut, fin)) << id;
    }
}

// Each recap follows the other filters but ignores its own, otherwise choosing one value would
// empty the other lines of that recap.
TEST_F(RecapCA, RecapsHorsDeLeurPropreFiltre)
{
    fichier();
    // "Est" has no client at all, which shows that a listed commercial keeps a line with amount 0
    // and count 0.
    depot::definir_commerciaux({"Nord", "Sud", "Est"});
    OngletChiffreAffaires p;
    // Nord is 1 000 + 2 500 with two clients, the second despite its " nord " spelling. Chama has
    // no sales but is still counted as one client without commercial.
    const oca::RecapCommerciaux tous{
        {"Nord", 3500.0, 2}, {"Sud", 300.0, 1}, {"Est", 0.0, 0}, {"Sans commercial", 0.0, 1}};
    EXPECT_EQ(p._recap, tous);
    // Tissage adds 1 000 from Alpha and 2 000 from Beta; the remaining 500 of Beta are
    // unclassified.
    const RecapActivites activites{{"Tissage", 3000.0}, {"Teinture", 300.0}, {"Non classé", 500.0}};
    EXPECT_EQ(p._recap_activites, activites);
    EXPECT_EQ(p.recap_commerciaux->text(),
              "CA par commercial (mêmes filtres, hors filtre commercial) :   Nord 3 500,00 DH (2)   ·   "
              "Sud 300,00 DH (1)   ·   Est 0,00 DH (0)   ·   Sans commercial 0,00 DH (1)");
    EXPECT_EQ(p.recap_activites->text(), "CA par activité (mêmes filtres, hors filtre activité) :   "
                                         "Tissage 3 000,00 DH   ·   Teinture 300,00 DH   ·   Non classé 500,00 DH");

    // Filtre commercial : le récap par commercial ne bouge pas, celui par activité suit
    choisir(p.filtre_commercial, "Sud");
    EXPECT_EQ(p._recap, tous);
    // Only Driss is left, and all his sales are in Teinture: Tissage stays at 0 because it is
    // listed, while "Non classé" disappears because no remaining sale needs it.
    EXPECT_EQ(p._recap_activites, (RecapActivites{{"Tissage", 0.0}, {"Teinture", 300.0}}));

    // Filtre activité : le récap par activité garde toutes les activités
    choisir(p.filtre_commercial, "(Tous)");
    choisir(p.filtre_activite, "Tissage");
    EXPECT_EQ(p._recap_activites, activites);
    // The amounts shrink to Tissage (1 000 + 2 000 for Nord) but the counts do not move: a client
    // with no sale in the chosen activity is still counted, as Sud shows with 0 and 1.
    EXPECT_EQ(p._recap, (oca::RecapCommerciaux{
                            {"Nord", 3000.0, 2}, {"Sud", 0.0, 1}, {"Est", 0.0, 0}, {"Sans commercial", 0.0, 1}}));
}

// On an empty database the recaps have no line and their labels are empty, with not even the
// introductory text.
TEST_F(RecapCA, RecapsVidesEtDetail)
{
    OngletChiffreAffaires p;
    EXPECT_TRUE(p._recap.isEmpty());
    EXPECT_TRUE(p._recap_activites.isEmpty());
    EXPECT_EQ(p.recap_commerciaux->text(), "");
    EXPECT_EQ(p.recap_activites->text(), "");

    client("Seul");
    // The client was added after the page was built, so the page must reread the database before
    // it can count it.
    p.actualiser_complet();
    EXPECT_EQ(p._recap, (oca::RecapCommerciaux{{"Sans commercial", 0.0, 1}}));

    // Showing or hiding the detail must only change visibility. The fill counter, compared at the
    // end, would reveal a needless recalculation.
    const int avant = p._remplissages;
    p.voir_detail->setChecked(true);
    // isHidden() reflects the widget's own hidden flag. isVisible() would be false throughout,
    // since the page itself is never shown in this test.
    EXPECT_FALSE(p.recap_commerciaux->isHidden());
    EXPECT_FALSE(p.recap_activites->isHidden());
    p.voir_detail->setChecked(false);
    EXPECT_TRUE(p.recap_commerciaux->isHidden());
    EXPECT_TRUE(p.recap_activites->isHidden());
    EXPECT_EQ(p._remplissages, avant);
}

// Follows the ticked clients through filters, activity changes and a deletion. The selection is a
// set of ids independent of the displayed rows, so its total and the displayed total can differ.
TEST_F(RecapCA, CasesCocheesEtLigneDeResume)
{
    const Fichier f = fichier();
    OngletChiffreAffaires p;
    EXPECT_EQ(p.resume->text(), "0 client sélectionné   ·   4 client(s) affiché(s)");
    EXPECT_EQ(p.ca_selectionne->text(), "0,00 DH");
    EXPECT_TRUE(p.bloc_selection->isHidden());

    // Des cases dont le total est nul laissent le bloc masqué
    p._case_ligne(rang_de(p, f.chama))->setChecked(true);
    EXPECT_EQ(p.resume->text(), "1 client sélectionné   ·   4 client(s) affiché(s)");
    EXPECT_TRUE(p.bloc_selection->isHidden());

    p._case_ligne(rang_de(p, f.chama))->setChecked(false);
    // The row is looked up again by id before each tick, since a fill may recreate or move the
    // rows. Alpha and Driss give 1 000 + 300.
    p._case_ligne(rang_de(p, f.alpha))->setChecked(true);
    p._case_ligne(rang_de(p, f.driss))->setChecked(true);
    EXPECT_FALSE(p.bloc_selection->isHidden());
    EXPECT_EQ(p.ca_selectionne->text(), "1 300,00 DH");

    // Driss masqué par la recherche : toujours coché et compté
    p.recherche->setText("Alpha");
    EXPECT_EQ(p.resume->text(), "2 clients sélectionnés (dont 1 masqué par les filtres, inclus dans le total)"
                                "   ·   1 client(s) affiché(s)");
    EXPECT_EQ(p.ca_selectionne->text(), "1 300,00 DH");
    // The displayed total follows the search, unlike the selected total just above, which still
    // includes the hidden client.
    EXPECT_EQ(p.ca_affiche->text(), "1 000,00 DH");
    p.recherche->setText("Zzz");
    EXPECT_EQ(p.resume->text(), "2 clients sélectionnés (dont 2 masqués par les filtres, inclus dans le total)"
                                "   ·   0 client(s) affiché(s)");
    p.recherche->clear();
    // The row was recreated when the search was cleared; its tick comes from selection_ids, not
    // from the former widget.
    EXPECT_TRUE(p._case_ligne(rang_de(p, f.driss))->isChecked());

    // L'activité change le total des mêmes clients cochés
    choisir(p.filtre_activite, "Teinture");
    // Still the same two ticked clients, but Alpha has nothing in Teinture, so only the 300 of
    // Driss remain.
    EXPECT_EQ(p.ca_selectionne->text(), "300,00 DH");
    EXPECT_EQ(p.titre_ca_affiche->text(), "CA Teinture des clients affichés :");
    // Chosen by the item's data rather than by its displayed text, as this entry is a special
    // value and not an activity name.
    choisir_donnee(p.filtre_activite, app::config::FILTRE_SANS_ACTIVITE);
    EXPECT_EQ(p.titre_ca_affiche->text(), "CA non classé des clients affichés :");
    choisir(p.filtre_activite, "(Toutes)");
    EXPECT_EQ(p.titre_ca_affiche->text(), "CA des clients affichés :");

    // Un client coché supprimé ailleurs sort du compte au remplissage suivant
    depot::supprimer_client(f.driss, true);
    p.rafraichir();
    // A deleted client leaves the set, whereas one hidden by a filter stays in it: the cleanup
    // must rely on what exists in the database, not on what is displayed.
    EXPECT_EQ(p.selection_ids, (QSet<qint64>{f.alpha}));
    EXPECT_EQ(p.resume->text(), "1 client sélectionné   ·   3 client(s) affiché(s)");
}

// The box works both ways: it reflects whether the displayed rows are all ticked, and a click on
// it ticks or unticks those rows only.
TEST_F(RecapCA, ToutSelectionner)
{
    const Fichier f = fichier();
    OngletChiffreAffaires p;
    EXPECT_FALSE(p.tout_selectionner->isChecked());

    // Cocher chaque ligne à la main coche « Tout sélectionner » ; en décocher une le décoche
    for (int r = 0; r < p.tableau->rowCount(); ++r)
        p._case_ligne(r)->setChecked(true);
    EXPECT_TRUE(p.tout_selectionner->isChecked());
    p._case_ligne(0)->setChecked(false);
    EXPECT_FALSE(p.tout_selectionner->isChecked());
    // Puts the fourth tick back, since the next steps start from a complete selection.
    p._case_ligne(0)->setChecked(true);

    // Le remplissage recrée les cases cochées sans rien signaler
    p.rafraichir();
    // If recreating the boxes emitted signals as a user's tick does, the selection or the general
    // box could change during the fill.
    EXPECT_EQ(p.selection_ids.size(), 4);
    EXPECT_TRUE(p.tout_selectionner->isChecked());

    // Décocher « Tout sélectionner » ne décoche que les lignes affichées
    p.recherche->setText("Alpha");
    EXPECT_TRUE(p.tout_selectionner->isChecked());
    // click() is used instead of setChecked() to go through the same signals as a user, including
    // clicked().
    p.tout_selectionner->click();
    EXPECT_FALSE(p._case_ligne(0)->isChecked());
    // Alpha was the only displayed row, so the three hidden clients keep their tick: 2 500 + 0 +
    // 300 gives the 2 800 checked next.
    EXPECT_EQ(p.selection_ids, (QSet<qint64>{f.beta, f.chama, f.driss}));
    EXPECT_EQ(p.ca_selectionne->text(), "2 800,00 DH");
    p.tout_selectionner->click();
    EXPECT_EQ(p.selection_ids.size(), 4);

    // Tableau vide : la case reste décochée
    p.recherche->setText("Zzz");
    // The click by itself would tick the box; with no row to select, the page must bring it back
    // to unticked and leave the hidden selection untouched.
    p.tout_selectionner->click();
    EXPECT_FALSE(p.tout_selectionner->isChecked());
    EXPECT_EQ(p.selection_ids.size(), 4);
}

TEST_F(RecapCA, RapportDesClientsAffiches)
{
    const Fichier f = fichier();
    // Gives Chama the highest figure, so the sorted order differs from both the alphabetical and
    // the creation order.
    livraison(f.chama, "2026-02-01", 12345.6);
    // An archived client stays in the report, marked after the name, because its sales still
    // belong to the total.
    depot::archiver_client(f.driss);
    depot::definir_parametre("entreprise", "Tavu SARL");
    OngletChiffreAffaires p;
    // Two calls on the same column leave the order descending, and the report must print the rows
    // in the page's order: 12 345,60, then 2 500, 1 000 and 300.
    p._trier(oca::COL_CA);
    p._trier(oca::COL_CA);
    const QString html = p._html_rapport();
    const Tableau t = tableau_imprime(html);
    // A fatal check, since the following lines index the rows directly: one header and four
    // clients.
    ASSERT_EQ(t.cellules.size(), 5);
    EXPECT_EQ(t.cellules[0], (QStringList{"Client", "Ville", "Commercial", "CA (DH)"}));
    EXPECT_EQ(t.cellules[1], (QStringList{"Chama", "Fès", "", "12 345,60 DH"}));
    EXPECT_EQ(t.cellules[2], (QStringList{"Beta", "Fès", "nord", "2 500,00 DH"}));
    EXPECT_EQ(t.cellules[3], (QStringList{"Alpha", "Rabat", "Nord", "1 000,00 DH"}));
    EXPECT_EQ(t.cellules[4], (QStringList{"Driss (archivé)", "Tanger", "Sud", "300,00 DH"}));
    // Only the amount column is right-aligned.
    EXPECT_EQ(t.a_droite[2], (QList<bool>{false, false, false, true}));
    EXPECT_TRUE(html.contains("Tavu SARL"));
    // The apostrophe may be written as is or as either numeric entity; all three forms display the
    // same.
    EXPECT_TRUE(html.contains("Chiffre d'affaires") || html.contains("Chiffre d&#x27;affaires")
                || html.contains("Chiffre d&#39;affaires"));

    // Les cases ne changent rien au rapport
    p._case_ligne(0)->setChecked(true);
    EXPECT_EQ(p._html_rapport(), html);

    QString titre;
    // Set up before imprimer(), so that the dialog is dismissed when it opens. The title is
    // captured by reference and read only after imprimer() has returned.
    tests::quand_modal<QDialog>([&](QDialog *d) {
        titre = d->windowTitle();
        d->reject();
    });
    p.imprimer();
    EXPECT_EQ(titre, "Chiffre d'affaires");
}

TEST_F(RecapCA, SousTitreEtNote)
{
    // The "auto" year starts the period on 1 January of the current year, so the deliveries are
    // dated in that same year and the total of 3 500 holds in both cases that check the note.
    const int an = QDate::currentDate().year();
    depot::definir_commerciaux({"Nord"});
    depot::definir_activites({});
    const qint64 a = client("Alpha", "", "Nord");
    livraison(a, QStringLiteral("%1-01-10").arg(an), 2000.0);
    const qint64 b = client("Beta", "", "Nord");
    livraison(b, QStringLiteral("%1-01-10").arg(an), 1500.0);
    client("Chama");
    OngletChiffreAffaires p;

    // Total and recaps as the report words them: 2 000 + 1 500, all for Nord. The activity list is
    // empty, so the only activity line is "Non classé".
    const QString note = "Total : 3 500,00 DH<br>Par commercial : Nord 3 500,00 DH · Sans commercial 0,00 DH"
                         "<br>Par activité : Non classé 3 500,00 DH";
    const struct {
        QString annee;
        QString activite;
        QString sous_titre;
    } cas[] = {
        {"toutes", {}, "3 client(s)"},
        {"auto", {}, QStringLiteral("3 client(s) — Du %1-01-01 au …").arg(an)},
        {"toutes", app::config::FILTRE_SANS_ACTIVITE, "3 client(s) — Activité : (Non classé)"},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.sous_titre.toStdString());
        // The year choice lives outside the page, so the refresh below is needed for the page to
        // take it into account.
        app::annee::definir(c.annee);
        choisir_donnee(p.filtre_activite, c.activite);
        p.rafraichir();
        const QString html = p._html_rapport();
        QTextDocument document;
        document.setHtml(html);
        // The trailing line break requires the subtitle to stop there: a filter mentioned by
        // mistake would make the check fail.
        EXPECT_TRUE(document.toPlainText().contains(c.sous_titre + "\n")) << document.toPlainText().toStdString();
        // The note is compared only without an activity filter, since the expected text describes
        // the unfiltered totals.
        if (c.activite.isEmpty()) {
            EXPECT_TRUE(html.contains(note)) << html.toStdString();
        }
    }
    choisir_donnee(p.filtre_activite, "");
    p.filtre_periode->setChecked(true);
    p.date_debut->definir_iso("2026-01-05");
    p.rafraichir();
    // Made after the refresh: the report must follow the filter directly. Nord keeps two of the
    // three clients, and the subtitle lists period then commercial.
    choisir(p.filtre_commercial, "Nord");
    QTextDocument document;
    document.setHtml(p._html_rapport());
    EXPECT_TRUE(document.toPlainText().contains("2 client(s) — Du 2026-01-05 au … — Commercial : Nord\n"));
}

// A name containing markup characters must reach the paper intact. Without escaping, "<SARL>"
// would be read as a tag and vanish from the text.
TEST_F(RecapCA, PdfDesNomsSpeciauxEtRapportVide)
{
    const qint64 id = client("Fer & Bois <SARL>", "Fès", "A&B'");
    livraison(id, "2026-01-10", 100.0);
    OngletChiffreAffaires p;
    const QString texte = texte_du_pdf(p._html_rapport());
    EXPECT_TRUE(texte.contains("Fer&Bois<SARL>")) << texte.toStdString();
    EXPECT_TRUE(texte.contains("Fès")) << texte.toStdString();
    // The commercial and amount cells touch each other once blanks are removed, which also shows
    // they sit on the same row.
    EXPECT_TRUE(texte.contains("A&B'100,00DH")) << texte.toStdString();
    // Avec TAVU_CAPTURE, le PDF est gardé pour être regardé
    if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
        app::ui::impression::_ecrire_pdf(p._html_rapport(), chemin, 150);
    }

    // A search without result must still produce a complete report, with a zero count, a sentence
    // in place of the rows and a zero total.
    p.recherche->setText("Personne");
    const QString vide = texte_du_pdf(p._html_rapport());
    EXPECT_TRUE(vide.contains("0client(s)")) << vide.toStdString();
    EXPECT_TRUE(vide.contains("Aucuneligneàafficher."));
    EXPECT_TRUE(vide.contains("Total:0,00DH"));
}

} // namespace

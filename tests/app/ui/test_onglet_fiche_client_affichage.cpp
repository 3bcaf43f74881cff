// Fiche client : filtre de période, chargement et rafraîchissement, total des
// impayés et ses liens, sur une vraie base client.
#include "app/ui/onglet_fiche_client.h"

#include "app/annee.h"
#include "app/calculs.h"
#include "app/config.h"
#include "app/depot.h"
#include "app/operations_test.h"
#include "app/ui/widgets.h"
#include "support/modaux.h"
#include "support/ecriture_test.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace fc = app::ui::onglet_fiche_client;
namespace widgets = app::ui::widgets;
using commun::Enregistrement;
using fc::OngletFicheClient;

namespace {

using Bornes = std::pair<QString, QString>;

// Fixture shared by the tests below. Its static helpers read the page through its table: column 0
// carries the operation id in Qt::UserRole and column 2 the type text. If the page moves either
// one, the helpers must follow, or the tests will look at the wrong cells.
class AffichageFiche : public tests::BaseOperations {
protected:
    // Rafraîchissements comptés par les lectures de la fiche du client (deux par rafraîchissement)
    static qsizetype lectures_client(const tests::CompteurRequetes &compteur)
    {
        // The result is a number of queries, not of refreshes, so callers compare it with a figure
        // measured around one known refresh instead of a fixed constant.
        qsizetype n = 0;
        for (const QString &r : compteur.requetes())
            n += r.contains(QStringLiteral("FROM clients"), Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
    // A missing cell gives an empty string, so a wrong row shows up as a failed comparison and not
    // as a null dereference.
    static QString type_ligne(OngletFicheClient &page, int rang)
    {
        QTableWidgetItem *item = page.tableau->item(rang, 2);
        return item ? item->text() : QString();
    }
    // Rows whose first cell has no valid id are skipped. An index in this list is therefore a
    // position among operations and may differ from the table row; use rang() to get the row.
    static QList<qint64> ids(OngletFicheClient &page)
    {
        QList<qint64> resultat;
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            if (QTableWidgetItem *item = page.tableau->item(r, 0); item && item->data(Qt::UserRole).isValid())
                resultat << item->data(Qt::UserRole).toLongLong();
        return resultat;
    }
    // Gives the table row of an operation, or -1 when the table doesn't show it. The validity
    // check comes before the conversion because an invalid QVariant converts to 0 and could pass
    // for an id.
    static int rang(OngletFicheClient &page, qint64 id)
    {
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            if (QTableWidgetItem *item = page.tableau->item(r, 0);
                item && item->data(Qt::UserRole).isValid() && item->data(Qt::UserRole).toLongLong() == id)
                return r;
        return -1;
    }
    // Selects the whole row and drops any earlier selection, as a click would. The id must be on
    // display, since rang() would otherwise give -1; callers take it from ids() just before.
    static void choisir(OngletFicheClient &page, qint64 id)
    {
        page.tableau->setCurrentCell(rang(page, id), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Texte du bouton « OK » cliqué après lecture de la boîte d'information
    static void lire_boite(QString *titre, QString *texte, Qt::TextFormat *format = nullptr)
    {
        // Call this before the action that opens the box, because that action blocks until the box
        // closes. The pointers are captured by value since the handler runs after lire_boite has
        // returned, so the strings they point to must live until then.
        tests::quand_modal<QMessageBox>([=](QMessageBox *boite) {
            *titre = boite->windowTitle();
            *texte = boite->text();
            if (format)
                *format = boite->textFormat();
            // Accepting the box ends its modal loop and gives control back to the code that opened
            // it. The texts are read first, while the box is still open.
            boite->accept();
        });
    }
};

// --- Filtre de période ---

TEST_F(AffichageFiche, BornesDuFiltre)
{
    const int an = QDate::currentDate().year();
    struct Cas {
        QString reglage;
        Bornes attendu;
    };
    // "auto" and the current year written as a number must give the same range, from 1 January
    // with no end. A past year is closed on both sides: "2024" gives 2024-01-01 to 2024-12-31. An
    // empty string means no bound on that side.
    const QList<Cas> cas{
        {"toutes", {"", ""}},
        {"auto", {QString("%1-01-01").arg(an), ""}},
        {QString::number(an), {QString("%1-01-01").arg(an), ""}},
        {"2024", {"2024-01-01", "2024-12-31"}},
    };
    OngletFicheClient page;
    for (const Cas &c : cas) {
        // The page was built before the loop, so each pass also checks that _dates_filtre()
        // follows a setting changed after construction.
        app::annee::definir(c.reglage);
        EXPECT_EQ(page._dates_filtre(), c.attendu) << c.reglage.toStdString();
    }
    // Case cochée : les champs tels quels, vide pour un champ vide ou illisible, début après fin accepté
    page.filtre_periode->setChecked(true);
    // The year setting is still "2024" from the last case, yet both bounds are empty: once the box
    // is ticked, the date fields replace the working year, even when they are blank.
    EXPECT_EQ(page._dates_filtre(), (Bornes{"", ""}));
    page.date_debut->ligne->setText("05/03/2026");
    page.date_fin->ligne->setText("31/02/2026");
    // 31 February doesn't exist, so the end becomes empty while the valid start is kept. Each
    // bound is read separately.
    EXPECT_EQ(page._dates_filtre(), (Bornes{"2026-03-05", ""}));
    page.date_fin->ligne->setText("01/01/2026");
    EXPECT_EQ(page._dates_filtre(), (Bornes{"2026-03-05", "2026-01-01"}));
}

// Measures the queries of one plain refresh, then requires each quick-period click to cost the
// same. A click ticks the box and sets two dates, and without a guard each of those changes could
// start its own refresh.
TEST_F(AffichageFiche, PeriodesRapidesUnSeulRafraichissement)
{
    const qint64 client = ajouter_client("Alpha");
    ajouter_operation(client, {{"date_operation", "2024-02-10"}, {"montant_livraison", 100.0}});
    ajouter_operation(client, {{"date_operation", "2025-02-10"}, {"montant_livraison", 50.0}});
    // Neither operation falls in 2023, so the ranges and rows seen after a click can't come from
    // the working year.
    app::annee::definir("2023");
    OngletFicheClient page;
    page.charger_client(client);
    qsizetype par_rafraichissement = 0;
    {
        tests::CompteurRequetes compteur(conn());
        page.rafraichir();
        par_rafraichissement = lectures_client(compteur);
    }
    // With a baseline of zero, the later equality checks would also pass for a page that never
    // refreshed.
    ASSERT_GT(par_rafraichissement, 0);

    struct Cas {
        QDate jour;
        bool mois;
        Bornes attendu;
        QString titre;
    };
    // The months cover both lengths of February, 29 days in 2024 and 28 in 2025, and a 30-day
    // month. The yearly case comes last on purpose: its 2025 range is the starting state for the
    // checks after the loop.
    const QList<Cas> cas{
        {QDate(2024, 2, 15), true, {"2024-02-01", "2024-02-29"}, "Solde client (fin de période)"},
        {QDate(2025, 2, 15), true, {"2025-02-01", "2025-02-28"}, "Solde client (fin de période)"},
        {QDate(2025, 4, 10), true, {"2025-04-01", "2025-04-30"}, "Solde client (fin de période)"},
        {QDate(2025, 6, 1), false, {"2025-01-01", "2025-12-31"}, "Solde client (fin de période)"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.jour.toString(Qt::ISODate).toStdString());
        // Done before the counter exists, so queries caused by the reset aren't charged to the
        // click.
        page._reinitialiser_periode();
        // The page asks this function for today's date, which lets the test choose it. The lambda
        // keeps its own copy of the date, so it doesn't depend on the loop variable.
        page._aujourdhui = [j = c.jour] { return j; };
        tests::CompteurRequetes compteur(conn());
        // The parentheses pick the button first, then its clicked() signal is emitted; emit itself
        // expands to nothing.
        emit(c.mois ? page.bouton_mois : page.bouton_annee)->clicked();
        EXPECT_EQ(lectures_client(compteur), par_rafraichissement);
        EXPECT_TRUE(page.filtre_periode->isChecked());
        EXPECT_TRUE(page.date_debut->isEnabled());
        EXPECT_EQ(page._dates_filtre(), c.attendu);
        EXPECT_EQ(page.titre_solde->text(), c.titre);
        EXPECT_EQ(page.titre_instance->text(), "Instance (fin de période)");
        EXPECT_EQ(page.titre_impaye->text(), "Total impayé (fin de période)");
        // The flag must be down again after the click; if it stayed up, later changes could be
        // taken for part of the same update.
        EXPECT_FALSE(page._actualisation);
    }
    // « Cette année » 2025 : seule la ligne de 2025, après le report de 2024
    ASSERT_EQ(page.tableau->rowCount(), 2);
    EXPECT_EQ(type_ligne(page, 0), "Report à l'ouverture");
    // The carried amount is the 100.00 delivery of 2024-02-10, the one dated before 1 January
    // 2025. The 50.00 delivery of 2025 belongs to the period and stays out of it.
    EXPECT_EQ(page.report->text(), "Report au 01/01/2025 : solde 100,00 DH, instance 100,00 DH");

    // Retaper la même date ne rafraîchit pas ; une autre date, une fois
    {
        tests::CompteurRequetes compteur(conn());
        page.date_debut->ligne->setText("01/01/2025");
        // setText() doesn't emit editingFinished, so the test sends the signal by hand to stand
        // for the user leaving the field.
        emit page.date_debut->ligne->editingFinished();
        EXPECT_EQ(lectures_client(compteur), 0);
        page.date_debut->ligne->setText("01/03/2025");
        emit page.date_debut->ligne->editingFinished();
        EXPECT_EQ(lectures_client(compteur), par_rafraichissement);
    }
    // Décocher puis recocher : les dates tapées reviennent
    page.filtre_periode->setChecked(false);
    // With the box unticked, the working year set at the start of the test applies again, hence
    // 2023 and a title that names its last day.
    EXPECT_EQ(page._dates_filtre(), (Bornes{"2023-01-01", "2023-12-31"}));
    EXPECT_FALSE(page.date_fin->isEnabled());
    EXPECT_EQ(page.titre_solde->text(), "Solde client au 31/12/2023");
    page.filtre_periode->setChecked(true);
    // The start is the date typed above, 1 March; the end is the one left by the yearly button.
    // Both survived while the box was unticked.
    EXPECT_EQ(page._dates_filtre(), (Bornes{"2025-03-01", "2025-12-31"}));

    // Un rafraîchissement qui échoue laisse le drapeau retombé et l'erreur à l'appelant
    conn().executer("ALTER TABLE operations RENAME TO operations_cachees");
    // The operations table is missing under its usual name, so reading it throws in the middle of
    // the update. The checks that follow make sure that cleanup also runs on this path.
    EXPECT_ANY_THROW(page._periode_mois());
    EXPECT_FALSE(page._actualisation);
    // If the table's signals stayed blocked after a failure, later selections would no longer
    // reach the page.
    EXPECT_FALSE(page.tableau->signalsBlocked());
    conn().executer("ALTER TABLE operations_cachees RENAME TO operations");
}

// --- Chargement et rafraîchissement ---

TEST_F(AffichageFiche, ReportEtTitresSelonLaPeriode)
{
    // Both clients get the same three deliveries, 100 in 2023, 40 in 2024 and 7 in 2025, so the
    // 150 starting balance is what sets them apart.
    const qint64 depart = ajouter_client("Départ", {{"solde_initial", 150.0}});
    const qint64 neutre = ajouter_client("Neutre");
    for (qint64 c : {depart, neutre}) {
        ajouter_operation(c, {{"date_operation", "2023-06-01"}, {"montant_livraison", 100.0}});
        ajouter_operation(c, {{"date_operation", "2024-06-01"}, {"montant_livraison", 40.0}});
        ajouter_operation(c, {{"date_operation", "2025-06-01"}, {"montant_livraison", 7.0}});
    }
    struct Cas {
        const char *nom;
        qint64 client;
        QString reglage;
        QString debut_filtre;  // non nul : case cochée avec ce début
        QString titre, report, premiere, solde;
        int lignes;
    };
    // Worked totals: 150 + 100 + 40 + 7 = 297 on four rows, counting the starting balance row.
    // Without it, 147 on three rows. For 2024, the carried 100 plus 40 gives 140 on two rows. With
    // a start but no end, the carried 100 plus 40 and 7 gives 147 on three rows.
    const QList<Cas> cas{
        {"toutes, départ", depart, "toutes", {}, "Solde client", "Solde de départ : solde 150,00 DH, instance 0,00 DH",
         "Solde de départ", "297,00 DH", 4},
        {"toutes, sans départ", neutre, "toutes", {}, "Solde client", "", "Livraison", "147,00 DH", 3},
        {"année passée", neutre, "2024", {}, "Solde client au 31/12/2024",
         "Report au 01/01/2024 : solde 100,00 DH, instance 100,00 DH", "Report à l'ouverture", "140,00 DH", 2},
        {"début seul", neutre, "2024", "2024-01-01", "Solde client",
         "Report au 01/01/2024 : solde 100,00 DH, instance 100,00 DH", "Report à l'ouverture", "147,00 DH", 3},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        app::annee::definir(c.reglage);
        OngletFicheClient page;
        page.charger_client(c.client);
        if (!c.debut_filtre.isNull()) {
            // The date is set before the box is ticked, so the refresh caused by ticking already
            // has its start. No rafraichir() follows, so ticking alone has to update the page.
            page.date_debut->definir_iso(c.debut_filtre);
            page.filtre_periode->setChecked(true);
        }
        EXPECT_EQ(page.titre_solde->text(), c.titre);
        // Both titles share the same ending, so one is derived from the other: "Solde client au
        // 31/12/2024" becomes "Instance au 31/12/2024".
        EXPECT_EQ(page.titre_instance->text(), QString(c.titre).replace("Solde client", "Instance"));
        EXPECT_EQ(page.report->text(), c.report);
        EXPECT_EQ(page.solde->text(), c.solde);
        EXPECT_EQ(page.tableau->rowCount(), c.lignes);
        EXPECT_EQ(type_ligne(page, 0), c.premiere);
    }
}

TEST_F(AffichageFiche, EnteteDuClientEtCouleursDuSolde)
{
    struct Cas {
        const char *nom;
        Enregistrement champs;
        QString nom_affiche, coordonnees, solde, legende;
        std::optional<QColor> couleur;
    };
    // A balance of 0.004 is under a cent: it shows as 0,00 with no legend and no colour. Above
    // zero the client owes money, below zero the client is ahead. Notes go to the tooltip and
    // aren't mixed into the contact line, which joins the filled fields with a middle dot.
    const QList<Cas> cas{
        {"archivé", {{"actif", 0}, {"telephone", "0612345678"}, {"commercial", "Ali"}, {"notes", "Paie le 5"},
                     {"solde_initial", 0.004}},
         "Dupont  (archivé)", "0612345678 · Commercial : Ali", "0,00 DH", "", std::nullopt},
        {"dette", {{"ville", "Fès"}, {"adresse", "2 rue X"}, {"solde_initial", 12345.6}, {"instance_initiale", 80.0}},
         "Dupont", "Fès · 2 rue X", "12 345,60 DH", "dette du client", widgets::couleur("dette")},
        {"avance", {{"solde_initial", -20.0}, {"instance_initiale", -20.0}}, "Dupont", "", "-20,00 DH",
         "avance du client", widgets::couleur("avance")},
    };
    app::annee::definir("toutes");
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        // The cases reuse the name Dupont, so the previous client is removed before the next one
        // is created.
        tests::ecrire(conn(), "DELETE FROM clients");
        conn().valider();
        const qint64 client = ajouter_client("Dupont", c.champs);
        OngletFicheClient page;
        page.charger_client(client);
        EXPECT_EQ(page.nom->text(), c.nom_affiche);
        EXPECT_EQ(page.coordonnees->text(), c.coordonnees);
        EXPECT_EQ(page.coordonnees->toolTip(), commun::texte_valeur(c.champs["notes"]));
        EXPECT_EQ(page.solde->text(), c.solde);
        EXPECT_EQ(page.legende->text(), c.legende);
        // No expected colour means that the style sheet must not mention a colour at all, rather
        // than name a neutral one.
        EXPECT_EQ(page.solde->styleSheet().contains("color"), c.couleur.has_value());
        if (c.couleur) {
            EXPECT_TRUE(page.solde->styleSheet().contains(c.couleur->name()));
        }
        // L'instance n'est jamais colorée
        EXPECT_EQ(page.instance->styleSheet(), widgets::style_solde(0.0));
    }
}

TEST_F(AffichageFiche, OperationsSansDateMasqueesParLeFiltre)
{
    const qint64 client = ajouter_client("Alpha");
    // The date is built from the current year so that the "auto" range, which starts on 1 January,
    // includes this operation whenever the test is run.
    const qint64 datee = ajouter_operation(client, {{"date_operation", QString("%1-01-05").arg(QDate::currentDate().year())}});
    const qint64 a = ajouter_operation(client, {{"date_operation", ""}, {"montant_livraison", 1.0}});
    const qint64 b = ajouter_operation(client, {{"date_operation", ""}, {"montant_livraison", 2.0}});
    app::annee::definir("auto");
    OngletFicheClient page;
    page.charger_client(client);
    EXPECT_EQ(page.avertissement->text(), "⚠ 2 opération(s) sans date masquée(s) par le filtre");
    EXPECT_EQ(page.avertissement->styleSheet(), "color: " + widgets::couleur("proche").name() + ";");
    // The undated operations belong to no period, so a filter with a bound hides them. The warning
    // above keeps that from going unnoticed.
    EXPECT_EQ(ids(page), QList<qint64>{datee});
    app::annee::definir("toutes");
    // Changing the setting doesn't redraw an open page, so the refresh is requested explicitly.
    page.rafraichir();
    EXPECT_EQ(page.avertissement->text(), "");
    // Without bounds the undated operations come back, listed after the dated one, and the warning
    // is cleared.
    EXPECT_EQ(ids(page), (QList<qint64>{datee, a, b}));
}

TEST_F(AffichageFiche, SelectionEtDefilementGardesPourLeMemeClient)
{
    app::annee::definir("toutes");
    const qint64 alpha = ajouter_client("Alpha");
    const qint64 beta = ajouter_client("Beta");
    QList<qint64> lignes;
    // Sixty rows overflow the small window. Days run from 01 to 28 and start again, so i = 27
    // gives 28 and i = 28 gives 01 and the date stays valid; the width of 2 pads the day with a
    // zero.
    for (int i = 0; i < 60; ++i)
        lignes << ajouter_operation(alpha, {{"date_operation", QString("2026-01-%1").arg(1 + i % 28, 2, 10, QChar('0'))},
                                            {"montant_livraison", 1.0}});
    ajouter_operation(beta, {{"date_operation", "2026-01-01"}, {"montant_livraison", 1.0}});
    OngletFicheClient page;
    page.resize(1000, 420);
    page.show();
    // The window has to be laid out before the scroll bar has a usable range. Unshown, its maximum
    // could be 0 and the scroll checks would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.charger_client(alpha);
    // Position 40 in display order, far enough down to need scrolling. It isn't the 41st operation
    // created, since the dates repeat.
    const qint64 choisie = ids(page)[40];
    choisir(page, choisie);
    page.tableau->verticalScrollBar()->setValue(page.tableau->verticalScrollBar()->maximum() / 2);
    const int defilement = page.tableau->verticalScrollBar()->value();
    ASSERT_GT(defilement, 0);

    page.rafraichir();
    // A refresh reloads the rows, so the selection has to be found again by operation id and the
    // scroll position put back to its former value.
    EXPECT_EQ(page._id_operation_selectionnee(), choisie);
    EXPECT_EQ(page.tableau->verticalScrollBar()->value(), defilement);
    EXPECT_FALSE(page.bouton_supprimer->isHidden());

    // La ligne choisie supprimée : plus rien de choisi, les boutons de ligne cachés
    tests::ecrire(conn(), "DELETE FROM operations WHERE id = ?", {choisie});
    conn().valider();
    page.rafraichir();
    EXPECT_FALSE(page._id_operation_selectionnee().has_value());
    EXPECT_TRUE(page.tableau->selectedItems().isEmpty());
    EXPECT_TRUE(page.bouton_supprimer->isHidden());

    // Le même client rechargé garde son filtre ; un autre client le perd et part du haut
    page.date_debut->definir_iso("2026-01-10");
    page.filtre_periode->setChecked(true);
    page.charger_client(alpha);
    EXPECT_TRUE(page.filtre_periode->isChecked());
    EXPECT_EQ(page.date_debut->valeur_iso(), "2026-01-10");
    // A row is selected before the change of client, so the empty selection checked further down
    // results from loading the other client.
    choisir(page, ids(page)[10]);
    page.charger_client(beta);
    EXPECT_FALSE(page.filtre_periode->isChecked());
    EXPECT_TRUE(page.date_debut->valeur_iso().isEmpty());
    EXPECT_FALSE(page.date_debut->isEnabled());
    EXPECT_EQ(page.tableau->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(page._id_operation_selectionnee().has_value());

    // Le client disparu : page vide
    choisir(page, ids(page)[0]);
    // The button is enabled by force so that the final check sees the page disable it, and not a
    // state that it already had.
    page.bouton_regle->setEnabled(true);
    // Operations go before their client, so no row refers to a client that has already been
    // removed.
    tests::ecrire(conn(), "DELETE FROM operations WHERE client_id = ?", {beta});
    tests::ecrire(conn(), "DELETE FROM clients WHERE id = ?", {beta});
    conn().valider();
    page.rafraichir();
    // rafraichir() finds no record for the loaded client and empties the page: the id is dropped,
    // the amounts return to zero and the texts are cleared.
    EXPECT_FALSE(page.client_id.has_value());
    EXPECT_EQ(page.nom->text(), "Aucun client sélectionné");
    for (QLabel *l : {page.solde, page.instance, page.impaye})
        EXPECT_EQ(l->text(), "0,00 DH");
    for (QLabel *l : {page.coordonnees, page.report, page.avertissement, page.legende, page.detail_impaye})
        EXPECT_TRUE(l->text().isEmpty());
    EXPECT_EQ(page.tableau->rowCount(), 0);
    EXPECT_FALSE(page.bouton_regle->isEnabled());
    EXPECT_TRUE(page._titre_en_evidence.isEmpty());
}

// Two checks share this page: a failed refresh must release the table's signals, and the page must
// then still react to a new sort order.
TEST_F(AffichageFiche, RafraichissementEnEchecRendLesSignaux)
{
    app::annee::definir("toutes");
    const qint64 client = ajouter_client("Alpha");
    OngletFicheClient page;
    page.charger_client(client);
    conn().executer("ALTER TABLE operations RENAME TO operations_cachees");
    EXPECT_ANY_THROW(page.rafraichir());
    EXPECT_FALSE(page.tableau->signalsBlocked());
    // The table gets its name back before the operations below are inserted into it.
    conn().executer("ALTER TABLE operations_cachees RENAME TO operations");
    // Le tri rafraîchit : les lignes suivent le nouvel ordre
    const qint64 tot = ajouter_operation(client, {{"date_operation", "2026-01-01"}, {"type_operation", "Paiement"},
                                                  {"date_echeance", "2026-05-01"}, {"montant_paye", 1.0}});
    // The two payments have opposite orders: tot comes first by operation date (1 January against
    // 2 January) and last by due date (May against February). A change of sort therefore swaps
    // them.
    const qint64 tard = ajouter_operation(client, {{"date_operation", "2026-01-02"}, {"type_operation", "Paiement"},
                                                   {"date_echeance", "2026-02-01"}, {"montant_paye", 1.0}});
    page.rafraichir();
    EXPECT_EQ(ids(page), (QList<qint64>{tot, tard}));
    // No refresh is requested here; changing the index must trigger it.
    page.tri->setCurrentIndex(2);
    EXPECT_EQ(ids(page), (QList<qint64>{tard, tot}));
}

// --- Impayés ---

TEST_F(AffichageFiche, TotalDesImpayesEtSesLiens)
{
    app::annee::definir("toutes");
    const qint64 client = ajouter_client("Alpha");
    OngletFicheClient page;
    page.charger_client(client);
    EXPECT_EQ(page.impaye->text(), "0,00 DH");
    EXPECT_EQ(page.impaye->styleSheet(), widgets::style_solde(0.0));
    EXPECT_EQ(page.detail_impaye->text(), "aucun impayé");
    EXPECT_EQ(page.detail_impaye->toolTip(), "");

    // An unpaid item and its later payments are tied by uid and impaye_uid. Here 1000 less the 400
    // received below leaves 600 due.
    ajouter_operation(client, {{"date_operation", "2026-01-05"}, {"type_operation", "Impayé"}, {"mode_paiement", "Effet"},
                               {"numero_cheque", "55"}, {"montant_paye", 1000.0}, {"uid", "u-55"}});
    ajouter_operation(client, {{"date_operation", "2026-01-09"}, {"type_operation", "Encaissement"},
                               {"mode_paiement", "Espèce"}, {"montant_paye", 400.0}, {"impaye_uid", "u-55"}});
    // Presque réglé : ni compté ni montré
    ajouter_operation(client, {{"date_operation", "2026-01-06"}, {"type_operation", "Impayé"},
                               {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "66"}, {"montant_paye", 100.0},
                               {"uid", "u-66"}});
    // 100 less 99.995 leaves 0.005, below a cent, so the cheque counts as settled.
    ajouter_operation(client, {{"date_operation", "2026-01-09"}, {"type_operation", "Encaissement"},
                               {"mode_paiement", "Espèce"}, {"montant_paye", 99.995}, {"impaye_uid", "u-66"}});
    // These two are marked as settled but have no linked payment. They stay out of the amount due
    // and are counted in the second link, which asks for the missing payment.
    for (const char *numero : {"71", "72"})
        ajouter_operation(client, {{"date_operation", "2026-01-07"}, {"type_operation", "Impayé"},
                                   {"mode_paiement", "Chèque à vue"}, {"numero_cheque", numero},
                                   {"montant_paye", 30.0}, {"uid", QString("u-") + numero}, {"regle_autrement", 1}});
    page.rafraichir();
    EXPECT_EQ(page.impaye->text(), "600,00 DH");
    EXPECT_EQ(page.impaye->styleSheet(), widgets::style_solde(600.0));
    // The first link takes its colour from the page's palette, so the expected text is built from
    // the palette in use instead of a fixed colour.
    const QString lien = "color:" + page.palette().color(QPalette::WindowText).name() + "; text-decoration: underline;";
    EXPECT_EQ(page.detail_impaye->text(),
              "<a href='impayes' style='" + lien + "'>1 chèque(s) / effet(s) impayé(s)</a><br><a href='a_completer' "
              "style='color:#c0392b; text-decoration: underline;'>⚠ 2 réglé(s) sans paiement enregistré</a>");
    EXPECT_EQ(page.detail_impaye->toolTip(), "Cliquer pour voir lesquels dans le tableau");

    // Arrêté avant la date de l'impayé ; une opération sans date passe toujours
    EXPECT_EQ(page.total_impaye("2026-01-04"), (std::pair<double, int>{0.0, 0}));
    // The limit day is included. The total is 1000 and not 600 because the 400 payment dates from
    // 9 January, after the limit; items dated the 6th and 7th are left out too.
    EXPECT_EQ(page.total_impaye("2026-01-05"), (std::pair<double, int>{1000.0, 1}));
    ajouter_operation(client, {{"date_operation", ""}, {"type_operation", "Impayé"}, {"mode_paiement", "Effet"},
                               {"numero_cheque", "88"}, {"montant_paye", 5.0}, {"uid", "u-88"}});
    // The 5.00 item has no date, so no limit can exclude it, even one that comes before the dated
    // items.
    EXPECT_EQ(page.total_impaye("2026-01-04"), (std::pair<double, int>{5.0, 1}));
}

// Follows a click on each link from end to end: the filter is dropped if it hides a target, the
// rows are highlighted, the first one is selected and a box lists them.
TEST_F(AffichageFiche, LienDesImpayesEclaireEtListe)
{
    const qint64 client = ajouter_client("Alpha");
    for (int i = 0; i < 5; ++i)
        ajouter_operation(client, {{"date_operation", "2026-03-01"}, {"montant_livraison", 10.0}});
    const qint64 effet = ajouter_operation(client, {{"date_operation", "2026-01-05"}, {"type_operation", "Impayé"},
                                                    {"mode_paiement", "Effet"}, {"numero_cheque", "55"},
                                                    {"montant_paye", 1000.0}, {"uid", "u-55"}});
    ajouter_operation(client, {{"date_operation", "2026-03-09"}, {"type_operation", "Encaissement"},
                               {"mode_paiement", "Espèce"}, {"montant_paye", 400.0}, {"impaye_uid", "u-55"}});
    // The operation date and the date of return differ, 7 and 8 March. The box must show the 8th;
    // the bill above has no date of return, so its operation date is shown.
    const qint64 cheque = ajouter_operation(client, {{"date_operation", "2026-03-07"}, {"type_operation", "Impayé"},
                                                     {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "9"},
                                                     {"date_impaye", "2026-03-08"}, {"montant_paye", 20.0},
                                                     {"uid", "u-9"}});
    // Undated and marked as settled, so it belongs to the second link's list and must not appear
    // in the first.
    const qint64 a_completer = ajouter_operation(client, {{"date_operation", ""}, {"type_operation", "Impayé"},
                                                          {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "12"},
                                                          {"montant_paye", 30.0}, {"uid", "u-12"},
                                                          {"regle_autrement", 1}});
    app::annee::definir("toutes");
    OngletFicheClient page;
    page.resize(1200, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.charger_client(client);
    // Le filtre cache l'effet de janvier : il tombe, la page se rafraîchit, tout est éclairé
    page.date_debut->definir_iso("2026-03-01");
    page.filtre_periode->setChecked(true);
    // Confirms that the filter really hides the bill, otherwise its removal below would show
    // nothing.
    ASSERT_FALSE(ids(page).contains(effet));

    QString titre, texte;
    Qt::TextFormat format = Qt::AutoText;
    lire_boite(&titre, &texte, &format);
    // The signal runs its slot directly, so the call returns once the box has been closed. That is
    // why the strings can be compared straight afterwards.
    emit page.detail_impaye->linkActivated("impayes");
    EXPECT_FALSE(page.filtre_periode->isChecked());
    EXPECT_FALSE(page.date_debut->isEnabled());
    EXPECT_EQ(titre, "Impayés de ce client");
    // Plain text keeps values from the client's records from being read as markup in the box.
    EXPECT_EQ(format, Qt::PlainText);
    // The remainder is shown for the partly paid bill, 1000 - 400 = 600, and omitted for the
    // cheque, on which nothing has been paid.
    EXPECT_EQ(texte, "• Effet n° 55 — 1 000,00 DH (reste 600,00 DH) — impayé du 05/01/2026\n"
                     "• Chèque à vue n° 9 — 20,00 DH — impayé du 08/03/2026\n\n"
                     "Ces lignes sont surlignées dans le tableau. Pour chacune : cliquez sur la ligne, puis « Effet "
                     "impayé ▾ » (ou « Chèque impayé ▾ ») › « Marquer réglé » ou « Représenter ».");
    for (qint64 id : {effet, cheque}) {
        QTableWidgetItem *item = page.tableau->item(rang(page, id), 4);
        EXPECT_EQ(item->background().color().name(), QColor(widgets::COULEUR_EVIDENCE).name()) << id;
        EXPECT_TRUE(item->font().bold()) << id;
    }
    // The first item of the list becomes the selected row, so the menu for unpaid items is already
    // showing with a label that fits a bill.
    EXPECT_EQ(page._id_operation_selectionnee(), effet);
    EXPECT_EQ(page.menu_impaye->text(), "Effet impayé");
    EXPECT_FALSE(page.menu_impaye->isHidden());
    EXPECT_EQ(page.impaye->toolTip(),
              "Chèques et effets revenus impayés et pas encore réglés (comme dans l'échéancier, état « Impayé »)");

    lire_boite(&titre, &texte);
    emit page.detail_impaye->linkActivated("a_completer");
    EXPECT_EQ(titre, "Réglés sans paiement enregistré");
    // The item has no date, so its line ends after the amount.
    EXPECT_EQ(texte, "• Chèque à vue n° 12 — 30,00 DH\n\nCes lignes sont surlignées dans le tableau. Pour chacune : "
                     "cliquez sur la ligne, puis « Effet impayé ▾ » (ou « Chèque impayé ▾ ») › « Ajouter le paiement "
                     "manquant… ».");
    EXPECT_EQ(page._id_operation_selectionnee(), a_completer);
    // The property marks the button as the suggested next step for the selected row.
    EXPECT_TRUE(page.bouton_completer->property("propose").toBool());
}

// Covers two quiet cases: a page with no client loaded, then a client with nothing unpaid. Neither
// may open a box, which would block the test.
TEST_F(AffichageFiche, LienSansImpayeNeFaitRien)
{
    OngletFicheClient page;
    page.montrer_impayes();
    const qint64 client = ajouter_client("Alpha");
    app::annee::definir("toutes");
    page.charger_client(client);
    // Sans impayé, aucune boîte ; une boîte ouverte par erreur est refermée et signalée
    QTimer::singleShot(1000, &page, [] {
        // An unexpected modal box runs its own event loop, so this timer still fires inside it,
        // records the failure and closes the box instead of leaving the test hanging. With the
        // page as context, the timer is dropped when the page is destroyed.
        if (QWidget *boite = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "boîte inattendue";
            boite->close();
        }
    });
    page.montrer_impayes("impayes");
    page.montrer_impayes("a_completer");
    EXPECT_TRUE(page.impaye->toolTip().isEmpty());
}

} // namespace

namespace {

// --- Capture (avec TAVU_CAPTURE_FICHE = dossier de sortie) ---

TEST_F(AffichageFiche, CaptureClientChargeEtImpayesEclaires)
{
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURE_FICHE");
    // Without an output folder the test is skipped. It produces pictures to look at and compares
    // none of them.
    if (dossier.isEmpty())
        GTEST_SKIP() << "sans TAVU_CAPTURE_FICHE";
    const qint64 client = ajouter_client("Dupont", {{"ville", "Fès"}, {"telephone", "0612345678"},
                                                    {"commercial", "Ali"}, {"solde_initial", 150.0}});
    ajouter_operation(client, {{"date_operation", "2026-01-02"}, {"numero_bl", "12"}, {"article", "Tissu"},
                               {"metrage", 10.0}, {"prix_unitaire", 150.0}, {"montant_livraison", 1500.0}});
    ajouter_operation(client, {{"date_operation", "2026-01-05"}, {"type_operation", "Impayé"}, {"mode_paiement", "Effet"},
                               {"numero_cheque", "55"}, {"montant_paye", 1000.0}, {"uid", "u-55"}});
    ajouter_operation(client, {{"date_operation", "2026-01-09"}, {"type_operation", "Encaissement"},
                               {"mode_paiement", "Espèce"}, {"montant_paye", 400.0}, {"impaye_uid", "u-55"}});
    ajouter_operation(client, {{"date_operation", "2026-01-10"}, {"type_operation", "Impayé"},
                               {"mode_paiement", "Chèque à vue"}, {"numero_cheque", "12"}, {"montant_paye", 30.0},
                               {"uid", "u-12"}, {"regle_autrement", 1}});
    app::annee::definir("toutes");
    OngletFicheClient page;
    page.resize(1366, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.charger_client(client);
    // Leaves the event loop time to paint the loaded rows before the picture is taken.
    QTest::qWait(200);
    page.grab().save(dossier + "/fiche_chargee.png");
    // Capturing by reference works here because the handler runs while montrer_impayes() is still
    // waiting on the box, so the page and the folder name are alive and the rows are already
    // highlighted.
    tests::quand_modal<QMessageBox>([&](QMessageBox *boite) {
        QTest::qWait(200);
        page.grab().save(dossier + "/fiche_impayes_eclaires.png");
        boite->grab().save(dossier + "/boite_impayes.png");
        boite->accept();
    });
    page.montrer_impayes("impayes");
}

} // namespace

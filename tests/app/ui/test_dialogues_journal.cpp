// Journal des modifications : titre, colonnes, dates, couleur des suppressions, filtre et limite.
#include "app/ui/dialogues.h"

#include "app/depot_journal.h"
#include "app/depot_test.h"
#include "app/ui/widgets.h"
#include "support/ecriture_test.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace depot = app::depot;
using app::ui::dialogues::DialogueJournal;

namespace {

// Plants journal lines, opens the change journal window on them and compares its title, cells,
// colours and count label. Tests call ecrire first and build DialogueJournal afterwards, since the
// window is expected to show what the table already holds. They then read cells back through
// colonne or item, with row 0 being the last line written. The filter is driven by typing in
// recherche, and the table and the count label are read again straight after.
class Journal : public tests::BaseClientPrete {
protected:
    // Lignes écrites par le vrai rédacteur du journal, dans l'ordre donné
    static void ecrire(const QList<QStringList> &lignes, std::optional<qint64> client_id = std::nullopt)
    {
        // The whole list goes into one transaction, closed by valider() after the last line, so
        // the 2500-line test does not validate line by line.
        commun::sqlite::TransactionEcriture tx(conn());
        // Each inner list must have four entries, as indexes 0 to 3 are read unchecked: they come
        // out in the window as columns 1 to 4.
        for (const QStringList &l : lignes)
            depot::_journaliser(l[0], l[1], std::nullopt, client_id, l[2], l[3]);
        tx.valider();
    }
    static QStringList colonne(const DialogueJournal &d, int c)
    {
        QStringList l;
        // A cell that was never set gives a null item, so the table must be filled in column c for
        // this to run.
        for (int r = 0; r < d.tableau->rowCount(); ++r)
            l << d.tableau->item(r, c)->text();
        return l;
    }
    static QString fin_resume()
    {
        // The leading space matters: callers put the row count in front, as in "3" + fin_resume().
        return " ligne(s). Le contenu d'une opération supprimée reste lisible ici, ce qui permet de la ressaisir "
               "en cas d'erreur.";
    }
};

TEST_F(Journal, ToutLeJournal)
{
    ecrire({{"Création", "client", "Dupont", "Nom : Dupont"},
            {"Suppression", "opération", "Dupont", "Livraison de 12 m"},
            {"Modification", "client", "Martin", "Ville : Fès"}});
    // Horodatages plantés : un lisible, un mal formé
    tests::ecrire(conn(), "UPDATE journal SET horodatage = '2025-03-07 14:05:09' WHERE action = 'Création'");
    // The malformed date is expected back unchanged, while the readable one becomes "07/03/2025
    // 14:05", without its seconds.
    tests::ecrire(conn(), "UPDATE journal SET horodatage = '07/03/2025 14h' WHERE action = 'Modification'");
    DialogueJournal d(nullptr, std::nullopt);
    EXPECT_EQ(d.windowTitle(), "Journal des modifications");
    EXPECT_EQ(d.size(), QSize(1100, 600));
    QStringList entetes;
    for (int c = 0; c < 5; ++c)
        entetes << d.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Date", "Action", "Élément", "Client", "Détail"}));
    EXPECT_FALSE(d.tableau->isSortingEnabled());
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(4), QHeaderView::Stretch);

    // Order follows writing, not the date text: '07/03/2025 14h' sorts below the dates that start
    // with the year, yet its row comes first.
    EXPECT_EQ(colonne(d, 1), (QStringList{"Modification", "Suppression", "Création"}));
    EXPECT_EQ(d.tableau->item(0, 0)->text(), "07/03/2025 14h");
    EXPECT_EQ(d.tableau->item(2, 0)->text(), "07/03/2025 14:05");
    EXPECT_EQ(colonne(d, 4), (QStringList{"Ville : Fès", "Livraison de 12 m", "Nom : Dupont"}));

    const QColor alerte = app::ui::widgets::couleur("alerte");
    EXPECT_EQ(d.tableau->item(1, 1)->foreground().color(), alerte);
    // The alert colour marks the action cell of a deletion, not the whole row.
    for (int c : {0, 2, 3, 4})
        EXPECT_NE(d.tableau->item(1, c)->foreground().color(), alerte);
    EXPECT_NE(d.tableau->item(0, 1)->foreground().color(), alerte);
    EXPECT_EQ(d.resume->text(), "3" + fin_resume());
}

TEST_F(Journal, UnClientEtLeFiltre)
{
    // Four lines in all: two for client 5, one for client 0 and one with no client.
    ecrire({{"Création", "client", "Dupont", "Nom : Dupont"}, {"Suppression", "opération", "Dupont", "Toile"}}, 5);
    ecrire({{"Création", "client", "Zero", "Nom : Zero"}}, 0);
    ecrire({{"Suppression", "client", "Martin", "Rayon CÔTE"}});

    DialogueJournal d(nullptr, 5, "Dupont");
    EXPECT_EQ(d.windowTitle(), "Journal des modifications — Dupont");
    EXPECT_EQ(colonne(d, 3), (QStringList{"Dupont", "Dupont"}));
    d.recherche->setText("suppression");
    EXPECT_EQ(colonne(d, 4), QStringList{"Toile"});

    // Zero is a valid client id here. Taken as "no client", it would show four rows instead of
    // one.
    DialogueJournal zero(nullptr, 0, "Zero");
    EXPECT_EQ(zero.windowTitle(), "Journal des modifications — Zero");
    EXPECT_EQ(zero.tableau->rowCount(), 1);

    DialogueJournal tout(nullptr, std::nullopt, QString());
    EXPECT_EQ(tout.tableau->rowCount(), 4);
    // Spaces alone do not filter. "suppression" finds "Suppression", but "ô" misses "CÔTE" while
    // "Ô" finds it, so case is ignored for plain letters and not for accented ones. "%ero" finds
    // Zero and "Dup_nt" finds both Dupont lines, because % and _ act as wildcards.
    const struct {
        QString filtre;
        int lignes;
    } cas[] = {
        {"   ", 4}, {"suppression", 2}, {"ô", 0}, {"Ô", 1}, {"%ero", 1}, {"Dup_nt", 2}, {"rien de tel", 0},
    };
    for (const auto &c : cas) {
        tout.recherche->setText(c.filtre);
        EXPECT_EQ(tout.tableau->rowCount(), c.lignes) << c.filtre.toStdString();
        EXPECT_EQ(tout.resume->text(), QString::number(c.lignes) + fin_resume());
    }
}

TEST_F(Journal, DeuxMilleLignesAuPlus)
{
    QList<QStringList> lignes;
    for (int i = 0; i < 2500; ++i)
        lignes << QStringList{"Création", "client", "Client", QStringLiteral("ligne %1").arg(i)};
    ecrire(lignes);
    DialogueJournal d(nullptr, std::nullopt);
    EXPECT_EQ(d.tableau->rowCount(), 2000);
    EXPECT_EQ(d.tableau->item(0, 4)->text(), "ligne 2499");
    EXPECT_EQ(d.tableau->item(1999, 4)->text(), "ligne 500");
    // The label counts the rows shown, not the 2500 stored.
    EXPECT_EQ(d.resume->text(), "2000" + fin_resume());
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

// La fenêtre se dessine ; avec TAVU_CAPTURE, l'image est gardée pour être regardée
TEST_F(Journal, FenetreDessinee)
{
    ecrire({{"Création", "client", "Dupont", "Nom : Dupont ; Ville : Rabat"},
            {"Suppression", "opération", "Dupont", "Date : 05/03/2026 ; Type : Livraison ; Article : Toile ; Métrage : 12,50"},
            {"Clôture", "période", "", "Mois clôturé : Février 2026"}});
    DialogueJournal d(nullptr, std::nullopt);
    d.show();
    // Pending events are handled first so that the layout is settled before the window is grabbed.
    QCoreApplication::processEvents();
    const QImage image = d.grab().toImage();
    ASSERT_FALSE(image.isNull());
    if (const QString chemin = qEnvironmentVariable("TAVU_CAPTURE"); !chemin.isEmpty()) {
        EXPECT_TRUE(image.save(chemin));
    }
}

} // namespace

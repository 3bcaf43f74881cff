// Dialogue « Gérer les dépôts » sur une vraie base de stock.
#include "tavustock/ui/dialogues.h"

#include "ecran_mouvements_test.h"
#include "pages_stock_test.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

using namespace tests::stock;
using tavustock::ui::dialogues::DialogueDepots;
namespace interne = tavustock::ui::dialogues::interne;

namespace {

// Répond aux invites de texte (une réponse par invite : un texte validé, ou
// rien pour Annuler) et note les boîtes de message avant de les fermer.
class Guichet {
public:
    // The callback keeps the address of this object, so a Guichet has to stay in place and alive
    // while windows may open. Create it before the click that opens one.
    Guichet()
        : repondeur_([this](QWidget* w) { servir(w); })
    {
    }

    // Used from the front, one per prompt. An empty text is not the same as no value: the first is
    // validated as typed, the second cancels. Assigning a new list drops whatever was left.
    std::deque<std::optional<QString>> reponses;
    // Titre, libellé et texte de départ de chaque invite
    QList<QStringList> invites;
    QList<QStringList> boites;  // titre, texte

private:
    // Sorts the window by type, records what it shows, then closes it. Every branch has to close
    // the window, or the modal loop that opened it would never return and the test would hang.
    void servir(QWidget* w)
    {
        if (auto* invite = qobject_cast<QInputDialog*>(w)) {
            invites.append({invite->windowTitle(), invite->labelText(), invite->textValue()});
            // A prompt too many fails the test but is still cancelled, so the run goes on.
            if (reponses.empty()) {
                ADD_FAILURE() << "invite sans réponse";
                invite->reject();
                return;
            }
            const auto reponse = reponses.front();
            reponses.pop_front();
            if (!reponse) {
                invite->reject();
                return;
            }
            // The text is set before accepting, since the caller reads it once the prompt has
            // closed.
            invite->setTextValue(*reponse);
            invite->accept();
        } else if (auto* boite = qobject_cast<QMessageBox*>(w)) {
            boites.append({boite->windowTitle(), boite->text()});
            boite->accept();
        } else {
            ADD_FAILURE() << "fenêtre modale inattendue : " << w->metaObject()->className();
            w->close();
        }
    }

    // Declared last, so it is built after the answers and lists that servir() uses and destroyed
    // before them.
    tests::RepondeurModal repondeur_;
};

// Rows are put into the base directly by SQL, then the dialogue is driven by real clicks. Tests
// compare the table with the base and the journal, to catch a display that changes without a write
// or the reverse.
class Depots : public EcranStock {
protected:
    // The list of errors is shared between tests, hence the clearing. Critical messages are
    // diverted into it, so that a test can tell them from the ordinary boxes collected by Guichet.
    void SetUp() override
    {
        EcranStock::SetUp();
        erreurs_signalees().clear();
        diagnostic::definir_boite_critique(
            [](const QString&, const QString& texte) { erreurs_signalees().append(texte); });
    }
    // The diversion is removed before the base fixture is taken down, so it does not outlast the
    // test.
    void TearDown() override
    {
        diagnostic::definir_boite_critique(nullptr);
        EcranStock::TearDown();
    }

    static QStringList colonne(const QTableWidget* t, int c)
    {
        QStringList sortie;
        for (int r = 0; r < t->rowCount(); ++r)
            sortie << t->item(r, c)->text();
        return sortie;
    }
    // The match is exact, case included; a missing name gives -1, which selects no row.
    static int ligne_de(const QTableWidget* t, const QString& nom) { return colonne(t, 0).indexOf(nom); }
    // Archived warehouses are counted too, as there is no filter on their state.
    static qint64 nombre_depots() { return conn().valeur(QStringLiteral("SELECT COUNT(*) FROM depots")).toLongLong(); }
    // An unchanged count shows that an action was dropped before any write.
    static qint64 nombre_journal()
    {
        return conn().valeur(QStringLiteral("SELECT COUNT(*) FROM journal")).toLongLong();
    }
};

TEST_F(Depots, ConstructionEtOrdreNocase)
{
    const qint64 b = depot_sql("b");
    const qint64 a = depot_sql("A");
    const qint64 e = depot_sql("É");
    depot_sql("Vieux", 0, 0);
    DialogueDepots d;
    EXPECT_EQ(d.windowTitle(), "Gérer les dépôts");
    EXPECT_EQ(d.size(), QSize(480, 420));
    EXPECT_EQ(d.tableau->horizontalHeaderItem(0)->text(), "Nom");
    EXPECT_EQ(d.tableau->horizontalHeaderItem(1)->text(), "Statut");
    EXPECT_EQ(d.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(d.tableau->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_FALSE(d.tableau->isSortingEnabled());
    EXPECT_EQ(d.inclure_archives->text(), "Inclure les dépôts archivés");
    EXPECT_FALSE(d.inclure_archives->isChecked());
    EXPECT_EQ(d.bouton_ajouter->text(), "Ajouter…");
    EXPECT_EQ(d.bouton_renommer->text(), "Renommer…");
    EXPECT_EQ(d.bouton_archiver->text(), "Archiver / réactiver");

    // La collation NOCASE ne replie que les lettres ASCII : « É » vient après « b ».
    EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"A", "b", "É"}));
    EXPECT_EQ(colonne(d.tableau, 1), (QStringList{"Actif", "Actif", "Actif"}));
    QList<qint64> ids;
    // The id travels with the cell of column 0 under role 1000, and not under Qt::UserRole, which
    // stays empty. Code reading the id must use the same role.
    for (int r = 0; r < d.tableau->rowCount(); ++r)
        ids << d.tableau->item(r, 0)->data(1000).toLongLong();
    EXPECT_EQ(ids, (QList<qint64>{a, b, e}));
    EXPECT_FALSE(d.tableau->item(0, 0)->data(Qt::UserRole).isValid());

    // Without a current row the result is empty, the case in which the buttons ask for a
    // selection.
    EXPECT_FALSE(d._depot_selectionne());
    // The current cell is in the status column, yet the id of "É" comes back: the row decides,
    // whichever column was clicked.
    d.tableau->setCurrentCell(2, 1);
    EXPECT_EQ(d._depot_selectionne(), e);

    d.inclure_archives->setChecked(true);
    // "Vieux" falls between "b" and "É": ASCII letters are compared without case, whereas "É"
    // begins with a byte above all of them.
    EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"A", "b", "Vieux", "É"}));
    EXPECT_EQ(colonne(d.tableau, 1), (QStringList{"Actif", "Actif", "Archivé", "Actif"}));
}

TEST_F(Depots, SansDepotLesDeuxActionsDemandentUneSelection)
{
    DialogueDepots d;
    EXPECT_EQ(d.tableau->rowCount(), 0);
    Guichet g;
    QTest::mouseClick(d.bouton_renommer, Qt::LeftButton);
    QTest::mouseClick(d.bouton_archiver, Qt::LeftButton);
    EXPECT_EQ(g.boites, (QList<QStringList>{{"Aucune sélection", "Sélectionnez un dépôt à renommer."},
                                            {"Aucune sélection", "Sélectionnez un dépôt."}}));
    // The selection is checked before the prompt, so no name is asked for when there is nothing to
    // rename.
    EXPECT_TRUE(g.invites.isEmpty());
}

TEST_F(Depots, AjoutNomPropreEtSaisiesSansEffet)
{
    depot_sql("Magasin");
    DialogueDepots d;
    Guichet g;
    // Annuler, vide, blancs et espaces insécables : rien d'écrit, rien de dit.
    g.reponses = {std::nullopt, QString(), QStringLiteral("   "), QStringLiteral("\u00A0\u00A0\u2009")};
    const qint64 journal = nombre_journal();
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(d.bouton_ajouter, Qt::LeftButton);
    EXPECT_EQ(nombre_depots(), 1);
    EXPECT_EQ(nombre_journal(), journal);
    EXPECT_TRUE(g.boites.isEmpty());
    // Four prompts prove that each click did open one; otherwise the unchanged counts would mean
    // nothing.
    ASSERT_EQ(g.invites.size(), 4);
    EXPECT_EQ(g.invites[0], (QStringList{"Nouveau dépôt", "Nom du dépôt :", ""}));

    // Blanks at both ends go and inner runs shrink to one space: "  Dépôt   Nord  " is stored as
    // "Dépôt Nord".
    g.reponses = {QStringLiteral("  Dépôt   Nord  ")};
    QTest::mouseClick(d.bouton_ajouter, Qt::LeftButton);
    EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"Dépôt Nord", "Magasin"}));
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM depots WHERE nom = 'Dépôt Nord' AND actif = 1").toLongLong(), 1);
    EXPECT_EQ(dernier_journal()["action"].toString(), "Création");
    EXPECT_TRUE(g.boites.isEmpty());
}

TEST_F(Depots, NomDejaPorteDonneImpossibleSansRienEcrire)
{
    depot_sql("Dépôt Nord");
    const qint64 magasin = depot_sql("Magasin");
    DialogueDepots d;
    Guichet g;
    // Taken before both attempts and compared after them, to show that a refusal leaves no trace
    // in the base.
    const QStringList avant = vidage(conn());

    // Ajout puis nouveau nom : le même nom une fois propre, casse comprise.
    g.reponses = {QStringLiteral(" Dépôt  Nord ")};
    QTest::mouseClick(d.bouton_ajouter, Qt::LeftButton);
    // The row is found by name, since the table is sorted and its position depends on the other
    // warehouses.
    d.tableau->setCurrentCell(ligne_de(d.tableau, "Magasin"), 0);
    g.reponses = {QStringLiteral("Dépôt Nord")};
    QTest::mouseClick(d.bouton_renommer, Qt::LeftButton);
    const QStringList attendu{"Impossible", "Un dépôt porte déjà le nom « Dépôt Nord »."};
    EXPECT_EQ(g.boites, (QList<QStringList>{attendu, attendu}));
    EXPECT_EQ(vidage(conn()), avant);
    EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"Dépôt Nord", "Magasin"}));
    // A name already in use is an expected refusal with its own box; it must not pass through the
    // critical error channel.
    EXPECT_TRUE(erreurs_signalees().isEmpty());

    // Une autre casse reste un autre dépôt.
    g.boites.clear();
    g.reponses = {QStringLiteral("dépôt nord")};
    // Magasin is still selected after the refusal, so this click renames it without choosing the
    // row again.
    QTest::mouseClick(d.bouton_renommer, Qt::LeftButton);
    EXPECT_TRUE(g.boites.isEmpty());
    EXPECT_EQ(depot::obtenir_depot(magasin)->valeur("nom").toString(), "dépôt nord");
}

TEST_F(Depots, RenommerAuMemeNomEcritQuandMeme)
{
    const qint64 id = depot_sql("Réserve");
    DialogueDepots d;
    Guichet g;
    d.tableau->setCurrentCell(0, 0);
    const qint64 journal = nombre_journal();
    // A cancelled prompt, then a name made only of a non-breaking space: neither adds to the
    // journal.
    g.reponses = {std::nullopt, QStringLiteral("\u00A0")};
    QTest::mouseClick(d.bouton_renommer, Qt::LeftButton);
    QTest::mouseClick(d.bouton_renommer, Qt::LeftButton);
    EXPECT_EQ(nombre_journal(), journal);
    ASSERT_EQ(g.invites.size(), 2);
    // The prompt starts from the current name, so validating it untouched is an ordinary case.
    EXPECT_EQ(g.invites[0], (QStringList{"Renommer le dépôt", "Nouveau nom :", "Réserve"}));

    // The warehouse does not clash with itself: the same name is accepted, with a new modification
    // date and one more journal entry.
    g.reponses = {QStringLiteral("Réserve")};
    QTest::mouseClick(d.bouton_renommer, Qt::LeftButton);
    const auto fiche = depot::obtenir_depot(id);
    // Comparing texts is enough here, because ISO dates sort in the order of time.
    EXPECT_GT(fiche->valeur("modifie_le").toString(), "2026-01-01T08:00:00");
    EXPECT_EQ(nombre_journal(), journal + 1);
    EXPECT_EQ(dernier_journal()["action"].toString(), "Modification");
    EXPECT_TRUE(g.boites.isEmpty());

    // The row is not selected again, so the selection has to survive the table refresh that
    // follows a renaming.
    g.reponses = {QStringLiteral(" Grande  réserve ")};
    QTest::mouseClick(d.bouton_renommer, Qt::LeftButton);
    EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"Grande réserve"}));
}

TEST_F(Depots, ArchiverPuisReactiverUnDepotQuiGardeSonStock)
{
    const qint64 nord = depot_sql("Nord");
    depot_sql("Sud");
    const qint64 article = article_sql("Vis");
    // Stock and a movement are attached first, to show that archiving changes only the state of
    // the warehouse and removes none of its history.
    stock_sql(article, nord, 12);
    mouvement_sql(article, nord, "Entrée", 12);
    DialogueDepots d;
    Guichet g;

    // Case décochée : le dépôt archivé quitte la liste.
    d.tableau->setCurrentCell(ligne_de(d.tableau, "Nord"), 0);
    QTest::mouseClick(d.bouton_archiver, Qt::LeftButton);
    EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"Sud"}));
    EXPECT_EQ(depot::obtenir_depot(nord)->valeur("actif").toLongLong(), 0);
    EXPECT_DOUBLE_EQ(depot::stock_article(article, nord), 12);
    EXPECT_EQ(conn().valeur("SELECT COUNT(*) FROM mouvements WHERE depot_id = ?", {nord}).toLongLong(), 1);

    // Case cochée : il reste, « Archivé », puis « Actif » au second appui.
    d.inclure_archives->setChecked(true);
    // The row had left the list, so it must be selected again. From here Nord goes from archived
    // to active, then archived, then active: each click reverses the stored state.
    d.tableau->setCurrentCell(ligne_de(d.tableau, "Nord"), 0);
    QTest::mouseClick(d.bouton_archiver, Qt::LeftButton);
    EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"Nord", "Sud"}));
    EXPECT_EQ(colonne(d.tableau, 1), (QStringList{"Actif", "Actif"}));
    d.tableau->setCurrentCell(ligne_de(d.tableau, "Nord"), 0);
    QTest::mouseClick(d.bouton_archiver, Qt::LeftButton);
    EXPECT_EQ(colonne(d.tableau, 1), (QStringList{"Archivé", "Actif"}));
    d.tableau->setCurrentCell(ligne_de(d.tableau, "Nord"), 0);
    QTest::mouseClick(d.bouton_archiver, Qt::LeftButton);
    EXPECT_EQ(colonne(d.tableau, 1), (QStringList{"Actif", "Actif"}));
    EXPECT_TRUE(g.boites.isEmpty());
}

TEST_F(Depots, LectureSeuleBoutonsGrisesLeResteUtilisable)
{
    depot_sql("Nord");
    depot_sql("Ancien", 0, 0);
    for (const QString role : {"lecture_seule", "employe", "admin"}) {
        SCOPED_TRACE(role.toStdString());
        // The role is set before the dialogue is built, and each turn of the loop builds a new
        // one.
        compte(role);
        DialogueDepots d;
        d.show();
        const bool verrou = role == "lecture_seule";
        // In read-only mode the three writing buttons are greyed but remain visible, with no
        // tooltip to explain it.
        for (QPushButton* b : {d.bouton_ajouter, d.bouton_renommer, d.bouton_archiver}) {
            EXPECT_EQ(b->isEnabled(), !verrou);
            EXPECT_TRUE(b->isVisible());
            EXPECT_TRUE(b->toolTip().isEmpty());
        }
        // Viewing stays open to every role, including the archived warehouses.
        d.inclure_archives->setChecked(true);
        EXPECT_EQ(colonne(d.tableau, 0), (QStringList{"Ancien", "Nord"}));
        QTest::mouseClick(d.bouton_fermer, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        // The close button ends with Accepted, whereas Escape gives Rejected; a caller cannot take
        // Accepted as a sign that something changed.
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
}

TEST_F(Depots, EchapRejette)
{
    DialogueDepots d;
    d.show();
    // The key is sent only once the window is really on screen; the test stops here if it never
    // appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(Depots, InviteRendLeTexteTelQuelEtLeDrapeau)
{
    QWidget parent;
    Guichet g;
    // The prompt hands the text back untouched, blanks and non-breaking space included; cleaning
    // it is left to the caller. The flag separates a cancelled prompt from a validated one.
    g.reponses = {QStringLiteral("  brut\u00A0 "), std::nullopt};
    const auto oui = interne::_demander_texte(&parent, "Titre", "Libellé :", "départ");
    EXPECT_EQ(oui.first, "  brut\u00A0 ");
    EXPECT_TRUE(oui.second);
    // Without a fourth argument the prompt starts empty, as the recorded list confirms.
    const auto non = interne::_demander_texte(&parent, "Titre", "Libellé :");
    EXPECT_FALSE(non.second);
    EXPECT_EQ(g.invites, (QList<QStringList>{{"Titre", "Libellé :", "départ"}, {"Titre", "Libellé :", ""}}));
}

// Image du dialogue gardée quand TAVU_CAPTURES nomme un dossier.
TEST_F(Depots, Capture)
{
    depot_sql("Magasin");
    depot_sql("Dépôt Nord");
    depot_sql("Réserve", 0, 0);
    DialogueDepots d;
    d.inclure_archives->setChecked(true);
    d.tableau->setCurrentCell(0, 0);
    d.show();
    // Pending events are handled first, so that layout and painting are done before the picture is
    // taken.
    QCoreApplication::processEvents();
    const QImage image = d.grab().toImage();
    // Checked on every run, even when no folder is named and nothing is saved.
    EXPECT_FALSE(image.isNull());
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        image.save(QDir(dossier).filePath(QStringLiteral("dialogue_depots.png")));
    }
}

}  // namespace

// Page « Mouvements », côté liste : filtres, titre et totaux, correction et
// suppression des mouvements sur une vraie base de stock.
#include "tavustock/ui/onglet_mouvements.h"

#include "ecran_mouvements_test.h"
#include "support/ecriture_test.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUuid>

#include <gtest/gtest.h>

namespace om = tavustock::ui::onglet_mouvements;
namespace depot = tavustock::depot;
using om::OngletMouvements;
using tests::stock::Boite;
using tests::stock::Enregistreur;

namespace {

// Compared in full with the text of the refusal box, so the accents and the typographic apostrophe
// must match the page's message character for character.
const QString LIE_TAVUCLIENT =
    QStringLiteral("Ce mouvement est lié à une opération TavuClient. Supprimez ou modifiez l’opération depuis TavuClient.");
// One message serves two refusals when a correction is saved: the article has been archived since,
// or the movement itself has been deleted.
const QString INTROUVABLE_CORRECTION = QStringLiteral("Mouvement ou article introuvable.");

// Shared ground for the list tests: two depots, two articles and 2025 as the working year. Rows
// come in by two routes that must not be confused. mouvement_sql writes only the movement row,
// which suits tests of filters, titles and order. depot::creer_mouvement also moves the stock, so
// the tests that check stock after a correction or a deletion use it for the rows concerned.
class ListeMouvements : public tests::stock::EcranStock {
protected:
    void SetUp() override
    {
        EcranStock::SetUp();
        // The expected titles name 2025, and rows dated in other years must stay out of the list
        // until a period or all years are chosen.
        annee_de_travail("2025");
        depot_a = depot::creer_depot("Dépôt A");
        depot_b = depot::creer_depot("Magasin B");
        tissu = depot::creer_article({{"nom", "Tissu"}, {"unite", "Mètre"}});
        // The barcode gives the article filter a second way to find this article, used by the
        // "article par code" case.
        ruban = depot::creer_article({{"nom", "Ruban"}, {"code_barres", "4006381333931"}});
    }

    // Mouvement écrit tel quel, sans toucher au stock stocké ; rend son uid.
    static QString mouvement_sql(qint64 article, qint64 depot_id, const QString& type, double quantite,
                                 const QString& date, const QString& notes = {}, const QString& motif = {},
                                 const QString& ref_externe = {})
    {
        // The uid is made here and returned because it is the key that choisir later looks for in
        // the table.
        const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Every row gets the same creation time, so the order seen in the list comes from
        // date_mouvement. The stock table is left alone: a "Sortie" of 4 written here does not
        // lower what stock() returns.
        tests::ecrire(conn(), "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, "
                        "notes, cree_le, modifie_le, motif, ref_externe, uid) "
                        "VALUES (?, ?, ?, ?, ?, ?, '2025-01-01T08:00:00', '2025-01-01T08:00:00', ?, ?, ?)",
                        {date, article, depot_id, type, quantite, notes, motif, ref_externe, uid});
        conn().valider();
        return uid;
    }

    // depot::creer_mouvement returns the numeric id while the table rows carry the uid, so tests
    // pass through here before calling choisir.
    static QString uid_de(qint64 mouvement_id)
    {
        return conn().valeur("SELECT uid FROM mouvements WHERE id = ?", {mouvement_id}).toString();
    }

    // Rend courante la ligne dont l'uid est donné.
    static void choisir(OngletMouvements& page, const QString& uid)
    {
        // The uid is read from the user data of the article cell, not from any visible text. A uid
        // that is not displayed, because it is filtered out or the page has not been refreshed
        // since the insert, adds a failure but does not stop the test, which then goes on with the
        // previous current row.
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            if (page.tableau->item(r, om::COL_ARTICLE)->data(Qt::UserRole).toString() == uid) {
                page.tableau->setCurrentCell(r, om::COL_ARTICLE);
                return;
            }
        ADD_FAILURE() << "ligne absente : " << uid.toStdString();
    }

    // Texts are returned from top to bottom as displayed, so comparing with a list checks the sort
    // order as well as the content. Each cell of the column must hold an item, since the pointer
    // is used without a check.
    static QStringList colonne(const OngletMouvements& page, int c)
    {
        QStringList sortie;
        for (int r = 0; r < page.tableau->rowCount(); ++r)
            sortie.append(page.tableau->item(r, c)->text());
        return sortie;
    }

    // Meant to be read before and after an action: the difference tells how many journal lines the
    // action wrote.
    static qint64 lignes_journal() { return conn().valeur("SELECT COUNT(*) FROM journal").toLongLong(); }

    qint64 depot_a = 0, depot_b = 0, tissu = 0, ruban = 0;
};

// Totals appear in the title only when the article filter finds an article; otherwise the title
// stops at the number of lines.
TEST_F(ListeMouvements, TitreLignesEtTotauxDUnArticle)
{
    OngletMouvements page;
    EXPECT_EQ(page.titre_liste->text(), "Mouvements — année 2025 · 0 ligne(s)");
    EXPECT_EQ(page.tableau->rowCount(), 0);

    mouvement_sql(tissu, depot_a, "Entrée", 1234.5, "2025-02-01", "arrivage");
    mouvement_sql(tissu, depot_b, "Sortie", 150, "2025-02-03");
    // "Casse/Perte" counts as an outgoing quantity: for Tissu in 2025 the title shows 150 + 50 =
    // 200,00 of sorties.
    mouvement_sql(tissu, depot_a, "Casse/Perte", 50, "2025-02-02", "", "Cassé");
    mouvement_sql(ruban, depot_a, "Entrée", 7, "2025-02-04");
    // One day before the working year, so its 99 must appear neither in the line count nor in the
    // entrées, which stay at 1 234,50.
    mouvement_sql(tissu, depot_a, "Entrée", 99, "2024-12-31");
    // The type number is the index in the filter: 0 for no filter, 2 for sorties alone, 3 for
    // casse/perte. With 2 the breakage row is left out, so sorties falls from 200,00 to 150,00.
    // Lower case, and spaces around the barcode, do not prevent a match. An unknown name such as
    // "Chaise" behaves like an empty filter: all four lines, no totals.
    const struct {
        const char* quoi;
        const char* article;
        int type;
        const char* titre;
        QStringList types;
    } cas[] = {
        {"tout", "", 0, "Mouvements — année 2025 · 4 ligne(s)", {"Entrée", "Sortie", "Casse/Perte", "Entrée"}},
        {"un article", "tissu", 0, "Mouvements — année 2025 · 3 ligne(s) · entrées 1 234,50 · sorties 200,00",
         {"Sortie", "Casse/Perte", "Entrée"}},
        {"sorties", "Tissu", 2, "Mouvements — année 2025 · sorties · 1 ligne(s) · entrées 0,00 · sorties 150,00",
         {"Sortie"}},
        {"casse", "", 3, "Mouvements — année 2025 · casse/perte · 1 ligne(s)", {"Casse/Perte"}},
        {"article par code", " 4006381333931 ", 0,
         "Mouvements — année 2025 · 1 ligne(s) · entrées 7,00 · sorties 0,00", {"Entrée"}},
        {"article introuvable", "Chaise", 0, "Mouvements — année 2025 · 4 ligne(s)",
         {"Entrée", "Sortie", "Casse/Perte", "Entrée"}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        page.filtre_article->setEditText(QString::fromUtf8(c.article));
        page.filtre_type->setCurrentIndex(c.type);
        // The explicit refresh is needed because setCurrentIndex emits no change signal when the
        // index stays the same, as it does between the first two cases.
        page.rafraichir();
        EXPECT_EQ(page.titre_liste->text(), QString::fromUtf8(c.titre));
        EXPECT_EQ(colonne(page, om::COL_TYPE), c.types);
    }

    // Cellules de la ligne la plus récente du tissu
    page.filtre_article->setEditText("Tissu");
    page.filtre_type->setCurrentIndex(0);
    page.rafraichir();
    EXPECT_EQ(page.tableau->item(0, om::COL_DATE)->text(), "03/02/2025");
    EXPECT_EQ(page.tableau->item(0, om::COL_ARTICLE)->text(), "Tissu");
    EXPECT_EQ(page.tableau->item(0, om::COL_DEPOT)->text(), "Magasin B");
    // Row 2 is the oldest of the three Tissu rows, as the list runs from the newest date to the
    // oldest.
    EXPECT_EQ(page.tableau->item(2, om::COL_QUANTITE)->text(), "1 234,50");
    EXPECT_EQ(page.tableau->item(2, om::COL_NOTES)->text(), "arrivage");
    // choisir relies on this hidden uid; without it no row could be picked for a correction or a
    // deletion.
    EXPECT_FALSE(page.tableau->item(0, om::COL_ARTICLE)->data(Qt::UserRole).toString().isEmpty());
}

// An adjustment has a signed quantity, and its sign decides the total it joins: -3 adds 3,00 to
// sorties and +2 adds 2,00 to entrées, while the quantity column keeps the minus sign.
TEST_F(ListeMouvements, AjustementsDansLesTotauxEtToutesLesAnnees)
{
    mouvement_sql(tissu, depot_a, "Ajustement inventaire", -3, "2025-05-01");
    mouvement_sql(tissu, depot_a, "Ajustement inventaire", 2, "2025-05-02");
    mouvement_sql(tissu, depot_a, "Entrée", 10, "2023-01-01");
    OngletMouvements page;
    page.filtre_article->setEditText("Tissu");
    page.rafraichir();
    EXPECT_EQ(page.titre_liste->text(), "Mouvements — année 2025 · 2 ligne(s) · entrées 2,00 · sorties 3,00");
    EXPECT_EQ(colonne(page, om::COL_QUANTITE), (QStringList{"2,00", "-3,00"}));
    // No call to rafraichir follows: changing the type must be enough to update the title.
    page.filtre_type->setCurrentIndex(4);
    EXPECT_EQ(page.titre_liste->text(),
              "Mouvements — année 2025 · ajustements inventaire · 2 ligne(s) · entrées 2,00 · sorties 3,00");

    // The page is not rebuilt; the refresh below picks up the new working year. The 2023 entry of
    // 10 then joins the +2 adjustment, giving entrées 12,00 over 3 lines.
    annee_de_travail("toutes");
    page.filtre_type->setCurrentIndex(0);
    page.rafraichir();
    EXPECT_EQ(page.titre_liste->text(), "Mouvements — toutes les années · 3 ligne(s) · entrées 12,00 · sorties 3,00");
}

// A chosen bound replaces the working year instead of narrowing it: with only an end date, the
// 2019 row appears although the year is 2025. The rows include a date with a time, an empty date
// and a truncated one, to fix how each is compared and shown.
TEST_F(ListeMouvements, PeriodeChoisieEtDatesMontrees)
{
    // As plain text this value sorts after "2025-03-05", yet the cases with that day as the end
    // bound must include it: the end bound covers the whole day. The cell shows the date without
    // the time.
    mouvement_sql(tissu, depot_a, "Entrée", 1, "2025-03-05 10:20:00");
    mouvement_sql(tissu, depot_a, "Entrée", 1, "2019-07-14");
    mouvement_sql(tissu, depot_a, "Entrée", 1, "");
    mouvement_sql(tissu, depot_a, "Entrée", 1, "2025-3");
    mouvement_sql(tissu, depot_a, "Entrée", 1, "2025-03-06");
    OngletMouvements page;
    // An empty date sorts before everything, so it passes when only the end is given and shows as
    // an empty cell. "2025-3" sorts after "2025-03-05" because '3' is greater than '0', so it
    // passes when only the start is given, and it is shown as it was stored. Reversed bounds are
    // not swapped; they give no line.
    const struct {
        const char* quoi;
        const char* du;
        const char* au;
        const char* titre;
        QStringList dates;
    } cas[] = {
        // Les dates se comparent comme des textes : « 2025-3 » vient après « 2025-12-31 »
        {"année", "", "", "Mouvements — année 2025 · 2 ligne(s)", {"06/03/2025", "05/03/2025"}},
        {"au seul", "", "2025-03-05", "Mouvements — période choisie · 3 ligne(s)", {"05/03/2025", "14/07/2019", ""}},
        {"du seul", "2025-03-05", "", "Mouvements — période choisie · 3 ligne(s)",
         {"2025-3", "06/03/2025", "05/03/2025"}},
        {"jour unique", "2025-03-05", "2025-03-05", "Mouvements — période choisie · 1 ligne(s)", {"05/03/2025"}},
        {"du après au", "2025-03-06", "2025-03-05", "Mouvements — période choisie · 0 ligne(s)", {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        // Both bounds are set in every case, even to empty, so that nothing remains from the case
        // before.
        page.filtre_debut->definir_iso(c.du);
        page.filtre_fin->definir_iso(c.au);
        page.rafraichir();
        EXPECT_EQ(page.titre_liste->text(), QString::fromUtf8(c.titre));
        EXPECT_EQ(colonne(page, om::COL_DATE), c.dates);
    }
}

// The table stops at 1000 rows, but the count and the totals cover all 1500: 1500 × 2 = 3 000,00,
// where summing the displayed rows would give 2 000,00.
TEST_F(ListeMouvements, MilleLignesAuPlusTotauxSurTout)
{
    // A single recursive statement generates the rows. i % 300 runs from 0 to 299, so dates go
    // from 1 January to 1 January + 299 days, which is 27 October 2025, the date expected on the
    // first row. Each date is shared by five rows.
    conn().executer(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
        "INSERT INTO mouvements (date_mouvement, article_id, depot_id, type_mouvement, quantite, cree_le, uid) "
        "SELECT date('2025-01-01', '+' || (i % 300) || ' days'), ?, ?, 'Entrée', 2, '2025-01-01T08:00:00', "
        "'u' || i FROM n",
        {tissu, depot_a});
    conn().valider();
    OngletMouvements page;
    page.filtre_article->setEditText("Tissu");
    page.rafraichir();
    EXPECT_EQ(page.tableau->rowCount(), 1000);
    EXPECT_EQ(page.titre_liste->text(),
              "Mouvements — année 2025 · 1500 ligne(s) · entrées 3 000,00 · sorties 0,00 (1 000 dernières affichées)");
    // Les plus récents d'abord
    EXPECT_EQ(page.tableau->item(0, om::COL_DATE)->text(), "27/10/2025");
    // Les colonnes retrouvent leur ajustement au contenu après le remplissage
    EXPECT_EQ(page.tableau->horizontalHeader()->sectionResizeMode(om::COL_DATE), QHeaderView::ResizeToContents);
    EXPECT_EQ(page.tableau->horizontalHeader()->sectionResizeMode(om::COL_NOTES), QHeaderView::Stretch);
}

TEST_F(ListeMouvements, FiltresDepotEtToutAfficher)
{
    mouvement_sql(tissu, depot_a, "Entrée", 1, "2025-03-05");
    mouvement_sql(tissu, depot_b, "Sortie", 1, "2025-03-06");
    mouvement_sql(ruban, depot_b, "Entrée", 1, "2019-03-06");
    // The rows are written before the page is built, so its first load already includes them.
    OngletMouvements page;
    // Le choix d'un dépôt rafraîchit à lui seul
    page.filtre_depot->setCurrentIndex(page.filtre_depot->findData(depot_b));
    // Of the two rows in depot B, the one from 2019 is outside the working year, which leaves one.
    EXPECT_EQ(page.titre_liste->text(), "Mouvements — année 2025 · 1 ligne(s)");
    // All five filters are now active at once. The only 2019 row is an entry of Ruban, so neither
    // the article nor the type matches and the list is empty.
    page.filtre_article->setEditText("Tissu");
    page.filtre_type->setCurrentIndex(2);
    page.filtre_debut->definir_iso("2019-01-01");
    page.filtre_fin->definir_iso("2019-12-31");
    page.rafraichir();
    EXPECT_EQ(page.tableau->rowCount(), 0);

    // The button must both reset the five filters and refresh: the title goes straight back to the
    // two 2025 rows, over all depots.
    page.bouton_effacer_filtres->click();
    EXPECT_EQ(page.filtre_article->currentText(), "");
    EXPECT_EQ(page.filtre_depot->currentText(), "Tous les dépôts");
    EXPECT_EQ(page.filtre_type->currentText(), "Tous");
    EXPECT_TRUE(page.filtre_debut->est_vide());
    EXPECT_TRUE(page.filtre_fin->est_vide());
    EXPECT_EQ(page.titre_liste->text(), "Mouvements — année 2025 · 2 ligne(s)");
}

// Checks an order of events: after a movement is saved, the list is reread before the notice
// opens. The row count is therefore taken while the notice is on screen, not after the click
// returns.
TEST_F(ListeMouvements, EnregistrementRafraichitLaListeAvantLAvis)
{
    OngletMouvements page;
    QString avis;
    // -1 can't be a row count, so it would show that the callback never ran.
    int lignes_a_l_avis = -1;
    // The callback has to close the box, as a modal box would otherwise keep click() from
    // returning.
    tests::RepondeurModal temoin([&](QWidget* w) {
        avis = w->windowTitle();
        lignes_a_l_avis = page.tableau->rowCount();
        w->close();
    });
    // Un mouvement écrit ailleurs : la liste le montre dès le rafraîchissement
    mouvement_sql(ruban, depot_a, "Entrée", 1, "2025-06-01");
    page.article->setEditText("Tissu");
    page.quantite->setValue(2);
    // Dated outside 2025, the saved movement itself stays out of the list. The single line counted
    // during the notice is therefore the Ruban row inserted after the page was built; a count of 0
    // would mean that the refresh came too late.
    page.date_mouvement->definir_iso("2024-12-31");
    page.bouton_enregistrer->click();
    EXPECT_EQ(temoin.boites(), 1);
    EXPECT_EQ(avis, "Mouvement enregistré");
    EXPECT_EQ(lignes_a_l_avis, 1);
}

// Follows one correction from start to end: refusal without a selection, filling of the form,
// saving, then return to entry mode.
TEST_F(ListeMouvements, CorrectionDUneSortie)
{
    // Made through the depot functions so that the stock is real: 20 - 5 = 15 in depot A before
    // the correction.
    depot::creer_mouvement(tissu, depot_a, "Entrée", 20, "2025-01-02");
    const qint64 sortie = depot::creer_mouvement(tissu, depot_a, "Sortie", 5, "2025-04-01", "client X");
    Enregistreur boites;
    OngletMouvements page;
    // A newly built page has no current row, so the request ends in an information box and edit
    // mode stays off.
    page.bouton_modifier->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0],
              (Boite{"Aucune sélection", "Sélectionnez un mouvement.", QMessageBox::Information}));
    EXPECT_FALSE(page._mode_edition);

    choisir(page, uid_de(sortie));
    page.bouton_modifier->click();
    ASSERT_TRUE(page._mode_edition);
    // The page remembers the movement by uid rather than by row, and a refresh or a new sort can't
    // change which movement is being corrected.
    EXPECT_EQ(page._mouvement_uid, uid_de(sortie));
    EXPECT_EQ(page.article->currentText(), "Tissu");
    EXPECT_EQ(page.depot->currentText(), "Dépôt A");
    EXPECT_EQ(page.type_mouvement->currentText(), "Sortie");
    EXPECT_DOUBLE_EQ(page.quantite->value(), 5);
    EXPECT_EQ(page.date_mouvement->date(), QDate(2025, 4, 1));
    EXPECT_EQ(page.notes->toPlainText(), "client X");
    EXPECT_EQ(page.bouton_enregistrer->text(), "Enregistrer la modification");
    EXPECT_TRUE(page.bouton_modifier->isHidden());
    EXPECT_FALSE(page.bouton_annuler->isHidden());

    // Sortie de 5 sur A devenue 8 sur B
    const qint64 journal_avant = lignes_journal();
    page.depot->setCurrentIndex(page.depot->findText("Magasin B"));
    page.quantite->setValue(8);
    page.bouton_enregistrer->click();
    // Still the single box from the first click: saving a correction shows no notice, unlike
    // saving a new movement.
    EXPECT_EQ(boites.boites().size(), 1u);
    // The old effect is undone before the new one is applied: A goes from 15 back to 20, and B
    // goes from 0 to -8. A negative stock is accepted.
    EXPECT_DOUBLE_EQ(stock(tissu, depot_a), 20);
    EXPECT_DOUBLE_EQ(stock(tissu, depot_b), -8);
    // The whole correction writes one journal line, not one for the cancelled effect and another
    // for the new one.
    EXPECT_EQ(lignes_journal(), journal_avant + 1);
    EXPECT_FALSE(page._mode_edition);
    EXPECT_FALSE(page._mouvement_uid);
    EXPECT_EQ(page.bouton_enregistrer->text(), "Enregistrer le mouvement");
    EXPECT_DOUBLE_EQ(page.quantite->value(), 0);
    // The corrected row keeps its date of 1 April, so it stays above the entry of 2 January.
    EXPECT_EQ(colonne(page, om::COL_DEPOT), (QStringList{"Magasin B", "Dépôt A"}));
    // The count is unchanged because the correction alters the existing movement instead of adding
    // one.
    EXPECT_EQ(nombre_mouvements(), 2);
}

// Three kinds of row are tried: transfer halves and adjustments are turned away with a box, while
// a row linked to TavuClient opens normally.
TEST_F(ListeMouvements, CorrectionRefuseeOuAnnulee)
{
    const QString transfert = mouvement_sql(tissu, depot_a, "Sortie", 2, "2025-04-03",
                                            "Transfert vers Magasin B (T-1A2B3C)", "Transfert");
    // No note and no code here: the reason "Transfert" alone is enough for the correction to be
    // refused.
    const QString transfert_sans_code = mouvement_sql(tissu, depot_a, "Sortie", 2, "2025-04-03", "", "Transfert");
    const QString ajustement = mouvement_sql(tissu, depot_a, "Ajustement inventaire", -3, "2025-04-02");
    // The external reference is what marks the link. It does not block opening the row for
    // correction, but it does block deletion, as SuppressionRefuseeOuDuTransfertEntier shows.
    const QString lie = mouvement_sql(tissu, depot_a, "Sortie", 4, "2025-04-01", "BL 12", "", "tavuclient:12");
    Enregistreur boites;
    OngletMouvements page;
    const Boite box_transfert{"Transfert",
                              "Cette ligne fait partie d’un transfert entre dépôts.\n\nPour la corriger : onglet "
                              "Transferts, supprimez le transfert puis refaites-le.",
                              QMessageBox::Information};
    for (const QString& uid : {transfert, transfert_sans_code}) {
        // Forgetting the earlier boxes lets the size check below count only those of this attempt.
        boites.oublier();
        choisir(page, uid);
        page.modifier_selection();
        ASSERT_EQ(boites.boites().size(), 1u);
        EXPECT_EQ(boites.boites()[0], box_transfert);
        EXPECT_FALSE(page._mode_edition);
    }
    // Un ajustement ne se corrige pas ici : le formulaire n'a ni son type ni sa quantité signée
    boites.oublier();
    choisir(page, ajustement);
    page.modifier_selection();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0].titre, "Ajustement inventaire");
    EXPECT_EQ(boites.boites()[0].icone, QMessageBox::Information);
    EXPECT_FALSE(page._mode_edition);

    // Un mouvement lié à TavuClient s'ouvre ; « Annuler » revient à la saisie
    boites.oublier();
    // Text typed before the correction is not kept: opening the row replaces it with "BL 12", and
    // cancelling leaves the notes empty rather than restoring "avant".
    page.notes->setPlainText("avant");
    choisir(page, lie);
    page.modifier_selection();
    EXPECT_TRUE(boites.boites().empty());
    EXPECT_TRUE(page._mode_edition);
    EXPECT_EQ(page.notes->toPlainText(), "BL 12");
    page.bouton_annuler->click();
    EXPECT_FALSE(page._mode_edition);
    EXPECT_FALSE(page._mouvement_uid);
    EXPECT_EQ(page.bouton_enregistrer->text(), "Enregistrer le mouvement");
    EXPECT_TRUE(page.bouton_annuler->isHidden());
    EXPECT_FALSE(page.bouton_modifier->isHidden());
    EXPECT_EQ(page.notes->toPlainText(), "");
    EXPECT_DOUBLE_EQ(page.quantite->value(), 0);
    // Cancelling clears the quantity and the notes but keeps the article.
    EXPECT_EQ(page.article->currentText(), "Tissu");
}

// The data changes underneath an open correction. Saving must then be refused without touching the
// stock, and the form must keep what was typed.
TEST_F(ListeMouvements, CorrectionDeLArticleArchiveOuDuMouvementSupprime)
{
    const qint64 entree = depot::creer_mouvement(tissu, depot_a, "Entrée", 10, "2025-04-01");
    const qint64 sortie = depot::creer_mouvement(ruban, depot_a, "Sortie", 3, "2025-04-02");
    Enregistreur boites;
    OngletMouvements page;

    // Article archivé après le chargement des listes
    choisir(page, uid_de(sortie));
    page.modifier_selection();
    ASSERT_TRUE(page._mode_edition);
    depot::archiver_article(ruban);
    // The lists are reloaded in the middle of the correction, so the archived article's name is
    // typed back by hand before saving.
    page.recharger_listes();
    page.article->setEditText("Ruban");
    page.bouton_enregistrer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0], (Boite{"Modification impossible", INTROUVABLE_CORRECTION, QMessageBox::Warning}));
    // Edit mode survives the refusal, which is why _annuler_edition is called before the next row
    // is opened.
    EXPECT_TRUE(page._mode_edition);
    EXPECT_DOUBLE_EQ(stock(ruban, depot_a), -3);
    page._annuler_edition();

    // Ligne supprimée pendant sa correction : le stock reste celui de la suppression
    choisir(page, uid_de(entree));
    page.modifier_selection();
    ASSERT_TRUE(page._mode_edition);
    // The deletion has already taken back the 10 units. A save that still applied would leave
    // something other than 0, for example 4 if the new quantity were added.
    depot::supprimer_mouvement(entree);
    boites.oublier();
    page.quantite->setValue(4);
    page.bouton_enregistrer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0], (Boite{"Modification impossible", INTROUVABLE_CORRECTION, QMessageBox::Warning}));
    EXPECT_DOUBLE_EQ(stock(tissu, depot_a), 0);
    EXPECT_DOUBLE_EQ(page.quantite->value(), 4);

    // Date vide : la date est demandée avant tout
    boites.oublier();
    // The entry is still deleted at this point, yet the only box is about the date: that check
    // comes before the movement is looked up.
    page.date_mouvement->clear();
    page.bouton_enregistrer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0].titre, "Date invalide");
}

// Runs through the three outcomes in turn: nothing selected, confirmation declined, confirmation
// accepted.
TEST_F(ListeMouvements, SuppressionDUnMouvementSimple)
{
    depot::creer_mouvement(tissu, depot_a, "Entrée", 10, "2025-04-01");
    const qint64 sortie = depot::creer_mouvement(tissu, depot_a, "Sortie", 4, "2025-04-02");
    Enregistreur boites;
    OngletMouvements page;
    page.bouton_supprimer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0],
              (Boite{"Aucune sélection", "Sélectionnez un mouvement.", QMessageBox::Information}));

    // Non : rien ne change, la liste n'est pas relue
    mouvement_sql(ruban, depot_a, "Entrée", 1, "2025-06-01");
    // Taken after the marker row is inserted, so that any difference found later can only come
    // from the declined deletion.
    const QStringList depart = etat();
    boites.oublier();
    choisir(page, uid_de(sortie));
    page.bouton_supprimer->click();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0],
              (Boite{"Confirmer la suppression", "Supprimer ce mouvement ?\n\nSon effet sur le stock sera également annulé.",
                     QMessageBox::Question}));
    EXPECT_EQ(boites.boites()[0].defaut, "Non");
    EXPECT_EQ(etat(), depart);
    // Three movements exist by now; still seeing two rows proves that declining did not reread the
    // list.
    EXPECT_EQ(page.tableau->rowCount(), 2);

    boites.oublier();
    boites.repondre(QMessageBox::Yes);
    choisir(page, uid_de(sortie));
    page.bouton_supprimer->click();
    EXPECT_EQ(boites.boites().size(), 1u);
    // The stock was 10 - 4 = 6; deleting the sortie gives the 4 back.
    EXPECT_DOUBLE_EQ(stock(tissu, depot_a), 10);
    // The row stays in the table with supprime_le filled in, so code that reads movements has to
    // leave such rows out itself.
    EXPECT_FALSE(conn().valeur("SELECT supprime_le FROM mouvements WHERE id = ?", {sortie}).toString().isEmpty());
    // One row has gone and the marker row has come in, so the number is the same as before but the
    // content differs, as the next check shows.
    EXPECT_EQ(page.tableau->rowCount(), 2);
    EXPECT_EQ(colonne(page, om::COL_ARTICLE), (QStringList{"Ruban", "Tissu"}));
}

// Every box is answered with Yes, so a row that survives was refused by the page and not by the
// answer. The cases are a linked row, half of a transfer, and a row with the transfer reason but
// no code.
TEST_F(ListeMouvements, SuppressionRefuseeOuDuTransfertEntier)
{
    const QString lie = mouvement_sql(tissu, depot_a, "Sortie", 4, "2025-04-01", "BL 12", "", "tavuclient:12");
    depot::creer_mouvement(tissu, depot_a, "Entrée", 10, "2025-01-01");
    // Creates two rows, one outgoing and one incoming, which brings the list to five. Stock
    // becomes 10 - 6 = 4 in A and 6 in B; the linked sortie was written raw and does not count.
    const QString code = depot::transferer(tissu, depot_a, depot_b, 6, "2025-04-05", "camion");
    const QString sans_code = mouvement_sql(ruban, depot_a, "Entrée", 2, "2025-04-06", "", "Transfert");
    Enregistreur boites(QMessageBox::Yes);
    OngletMouvements page;
    ASSERT_EQ(page.tableau->rowCount(), 5);

    choisir(page, lie);
    page.supprimer_selection();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0], (Boite{"Suppression impossible", LIE_TAVUCLIENT, QMessageBox::Warning}));
    EXPECT_TRUE(conn().valeur("SELECT supprime_le FROM mouvements WHERE uid = ?", {lie}).toString().isEmpty());

    // Une moitié de transfert propose le transfert entier
    boites.oublier();
    // The uids of the transfer rows were not returned, so the row is found by its note. The
    // expression has to match the whole text, hence the trailing ".*".
    page.tableau->setCurrentCell(colonne(page, om::COL_NOTES).indexOf(QRegularExpression("Transfert vers.*")),
                                 om::COL_ARTICLE);
    page.supprimer_selection();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0],
              (Boite{"Supprimer le transfert",
                     "Cette ligne fait partie du transfert " + code + ".\n\nSupprimer tout le transfert (sortie ET entrée) ?",
                     QMessageBox::Question}));
    // Both halves are undone together: A returns to 10 and B to 0, and the list goes from five
    // rows to three.
    EXPECT_DOUBLE_EQ(stock(tissu, depot_a), 10);
    EXPECT_DOUBLE_EQ(stock(tissu, depot_b), 0);
    EXPECT_EQ(page.tableau->rowCount(), 3);

    // Motif « Transfert » sans code : supprimé comme un mouvement seul
    boites.oublier();
    choisir(page, sans_code);
    page.supprimer_selection();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0].titre, "Confirmer la suppression");
    EXPECT_EQ(page.tableau->rowCount(), 2);
}

}  // namespace

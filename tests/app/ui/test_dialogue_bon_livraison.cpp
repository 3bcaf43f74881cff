// Éditeur de BL : fenêtre, modes, en-tête, chargement d'un bon et construction
// de ses lignes.
#include "bon_livraison_test.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"

#include "app/comptabilite.h"
#include "app/dates.h"

#include <QCompleter>
#include <QHeaderView>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace tests;
namespace depot = app::depot;
namespace bl = app::ui::dialogue_bon_livraison;
using bl::DialogueBonLivraison;
using app::pieces::LigneBonPreremplie;
using commun::Enregistrement;

namespace {

using EditeurBL = BaseEditeurBL;

// Builds a new note for a known client with two depots in stock, then reads the widgets one by
// one. The depots have to exist before the dialog is constructed, because the source list and the
// column layout are checked straight after it.
TEST_F(EditeurBL, NouveauBonAvecStock)
{
    stock_avec_depots({"Nord", "Sud"});
    const qint64 dupont = ajouter_client("Dupont");
    DialogueBonLivraison d(nullptr, dupont);

    EXPECT_EQ(d.windowTitle(), "Nouveau bon de livraison");
    EXPECT_EQ(libelles_entete(d),
              (QStringList{"Client", "Date", "N° BL", "Type de livraison", "Source par défaut"}));
    // The read-only client field is fetched by its object name, since champ_client is null when
    // the client is imposed. The assertion stops the test before that pointer is read.
    auto *client = d.findChild<QLineEdit *>("client_fixe");
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->isReadOnly());
    EXPECT_EQ(client->text(), "Dupont");
    EXPECT_EQ(d.champ_client, nullptr);
    EXPECT_EQ(d.date->valeur_iso(), app::dates::aujourdhui_iso());
    // The proposed number starts with the two-digit year of the note's date: mid(2, 2) turns
    // "2026-03-01" into "26". With a total length of 7, five digits remain for the counter, as in
    // 2600010.
    EXPECT_TRUE(d.numero_bl->text().startsWith(app::dates::aujourdhui_iso().mid(2, 2)));
    EXPECT_EQ(d.numero_bl->text().size(), 7);
    // _numero_auto keeps the number the dialog proposed. It equals the field here because nobody
    // has typed over it, and that equality is what separates a proposal from a number entered by
    // hand.
    EXPECT_EQ(d._numero_auto, d.numero_bl->text());
    EXPECT_EQ(textes(d.source_defaut), (QStringList{"", "Nord", "Sud"}));

    // A new note opens with three rows. The table and _lignes must have the same length, since
    // both are read with the same index, and these are assertions because _lignes[0] is
    // dereferenced further down.
    ASSERT_EQ(d.tableau->rowCount(), 3);
    ASSERT_EQ(d._lignes.size(), 3);
    EXPECT_EQ(d.tableau->columnCount(), 11);
    EXPECT_EQ(entete_colonne(d.tableau, bl::COL_METRAGE), "Quantité");
    EXPECT_EQ(entete_colonne(d.tableau, bl::COL_SOURCE), "Source");
    // Only the article column can be resized with the mouse. The column index is added to the
    // failure message, as the loop would otherwise not tell which one was wrong.
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(c),
                  c == bl::COL_ARTICLE ? QHeaderView::Interactive : QHeaderView::Fixed)
            << c;
    // Largeurs de départ (1 481 px en tout) réduites dans la même proportion :
    // à la première largeur, la dernière colonne est visible.
    EXPECT_LT(d.tableau->columnWidth(bl::COL_ARTICLE), 360);
    EXPECT_GT(d.tableau->columnWidth(bl::COL_ARTICLE), 330);
    // The upper bound catches a width that was not reduced, the lower one a reduction that goes
    // too far.
    EXPECT_LT(d.tableau->columnWidth(bl::COL_STOCK), 250);
    EXPECT_GT(d.tableau->columnWidth(bl::COL_STOCK), 235);
    {
        // The layout gives the table its final size only once the window is shown and its events
        // are processed, so the viewport width cannot be checked before this.
        d.show();
        QCoreApplication::processEvents();
        int somme = 0;
        // A hidden column counts for nothing, so the sum is the width the user sees. If it stays
        // within the viewport, no horizontal scrolling is needed.
        for (int c = 0; c < d.tableau->columnCount(); ++c)
            somme += d.tableau->isColumnHidden(c) ? 0 : d.tableau->columnWidth(c);
        EXPECT_LE(somme, d.tableau->viewport()->width());
        d.hide();
    }
    EXPECT_FALSE(d.tableau->isColumnHidden(bl::COL_SOURCE));
    EXPECT_FALSE(d.bouton_appliquer->isHidden());
    EXPECT_EQ(d.minimumSize(), QSize(1180, 560));
    EXPECT_EQ(d.size(), QSize(1450, 640));
    // In a QDialog, Return presses a button that is default or auto-default. With both switched
    // off, Return typed in a field can neither save the note nor delete a row.
    for (QPushButton *b : {d.bouton_ajouter, d.bouton_appliquer, d.bouton_enregistrer, d.bouton_annuler,
                           d._lignes[0]->supprimer.data()}) {
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
    }
    // Click focus only keeps the delete button out of the Tab order, so moving through the row
    // with the keyboard does not stop on it.
    EXPECT_EQ(d._lignes[0]->supprimer->focusPolicy(), Qt::ClickFocus);

    // Champs décimaux : 0 à 999 999 999,99 ; hors bornes ramené dedans.
    auto *champ = d._lignes[0]->metrage.data();
    EXPECT_EQ(champ->minimum(), 0.0);
    EXPECT_DOUBLE_EQ(champ->maximum(), 999999999.99);
    EXPECT_EQ(champ->decimals(), 2);
    champ->setValue(-5);
    EXPECT_EQ(champ->value(), 0.0);
    champ->setValue(2e9);
    EXPECT_DOUBLE_EQ(champ->value(), 999999999.99);

    // Client 0 : le champ en lecture seule, vide, jamais la liste.
    DialogueBonLivraison zero(nullptr, qint64(0));
    EXPECT_EQ(zero.champ_client, nullptr);
    EXPECT_EQ(zero.findChild<QLineEdit *>("client_fixe")->text(), "");
}

// Without a client id the dialog offers a list instead of the fixed field. Archived clients are
// left out, and the sort ignores case: a plain character comparison would put "Zoé" before
// "alain", because capitals come first.
TEST_F(EditeurBL, ClientChoisiDansLaListe)
{
    ajouter_client("Zoé");
    ajouter_client("alain");
    ajouter_client("Archivé", {{"actif", 0}});
    DialogueBonLivraison d;
    ASSERT_TRUE(d.champ_client);
    EXPECT_EQ(textes(d.champ_client), (QStringList{"", "alain", "Zoé"}));
    EXPECT_EQ(d.champ_client->currentIndex(), 0);
    // The blank first entry carries no data, so leaving the list untouched cannot pass for the
    // choice of a client.
    EXPECT_FALSE(d.champ_client->itemData(0).isValid());
    EXPECT_TRUE(d.champ_client->isEditable());
    // The list is editable for searching only. Typed text does not become a new entry, and the
    // completer matches it anywhere in a name, not just at the start.
    EXPECT_EQ(d.champ_client->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(d.champ_client->completer()->filterMode(), Qt::MatchContains);
}

// No depot is created here. The stock widgets still exist and are merely hidden, so their pointers
// remain usable. The test asks isHidden() because the dialog is not shown, and isVisible() would
// be false for every child whatever its own state.
TEST_F(EditeurBL, SansStock)
{
    const qint64 dupont = ajouter_client("Dupont");
    DialogueBonLivraison d(nullptr, dupont);
    EXPECT_EQ(libelles_entete(d), (QStringList{"Client", "Date", "N° BL", "Type de livraison"}));
    EXPECT_TRUE(d.source_defaut->isHidden());
    EXPECT_TRUE(d.bouton_appliquer->isHidden());
    EXPECT_TRUE(d.tableau->isColumnHidden(bl::COL_SOURCE));
    EXPECT_TRUE(d.tableau->isColumnHidden(bl::COL_STOCK));
    EXPECT_EQ(d.minimumSize(), QSize(900, 560));
    EXPECT_EQ(d.size(), QSize(1150, 640));
}

// Return mode is reached in two ways: a new note gets it from the "retour" argument, a stored one
// from the type "Avoir marchandise" of its operation, with no mode passed. Both must end up with
// the same labels, hence the shared loop.
TEST_F(EditeurBL, ModeRetour)
{
    stock_avec_depots({"Nord"});
    const qint64 dupont = ajouter_client("Dupont");
    const qint64 op = ajouter_operation(dupont, {{"type_operation", "Avoir marchandise"},
                                                 {"numero_bl", "R-2026-0003"},
                                                 {"date_operation", "2026-03-02"}});
    DialogueBonLivraison nouveau(nullptr, dupont, {}, {}, "retour");
    DialogueBonLivraison modifie(nullptr, dupont, {ligne(op)});
    // The pairs hold pointers because a dialog cannot be copied. Only the title differs between
    // the two cases.
    for (auto [d, titre] : {std::pair{&nouveau, "Nouveau bon de retour"},
                            std::pair{&modifie, "Modifier le bon de retour N° R-2026-0003"}}) {
        EXPECT_EQ(d->windowTitle(), titre);
        EXPECT_TRUE(d->retour);
        EXPECT_EQ(d->type_operation, "Avoir marchandise");
        EXPECT_EQ(libelles_entete(*d), (QStringList{"Client", "Date", "N° bon de retour", "Retour vers (par défaut)"}));
        EXPECT_EQ(entete_colonne(d->tableau, bl::COL_SOURCE), "Retour vers");
        EXPECT_EQ(entete_colonne(d->tableau, bl::COL_METRAGE), "Quantité");
        EXPECT_TRUE(d->type_livraison->isHidden());
        EXPECT_EQ(d->bouton_enregistrer->text(), "Enregistrer le bon de retour");
    }
    EXPECT_TRUE(nouveau.numero_bl->text().startsWith("R-"));
    // Une liste vide d'opérations fait un nouveau bon de livraison.
    DialogueBonLivraison vide(nullptr, dupont, {});
    EXPECT_EQ(vide.windowTitle(), "Nouveau bon de livraison");
    EXPECT_FALSE(vide.retour);
}

// Two operations under one number but with different dates form one note. The header takes the
// date of the first operation, 2026-03-03, and note_dates becomes visible to warn that the rows do
// not share it.
TEST_F(EditeurBL, BonEnregistreDeDeuxDates)
{
    const qint64 dupont = ajouter_client("Dupont");
    const qint64 a = ajouter_operation(dupont, {{"numero_bl", "2600007"}, {"date_operation", "2026-03-03"},
                                                {"article", "Toile"}, {"metrage", 12.5}, {"prix_unitaire", 30}});
    const qint64 b = ajouter_operation(dupont, {{"numero_bl", "2600007"}, {"date_operation", "2026-03-04"},
                                                {"type_livraison", "Express"}, {"article", "Fil"}});
    DialogueBonLivraison d(nullptr, dupont, {ligne(a), ligne(b)});
    EXPECT_EQ(d.windowTitle(), "Modifier le bon de livraison N° 2600007");
    // A stored note shows just its own rows, in the order given, without the blank ones that fill
    // a new note up to three.
    ASSERT_EQ(d._lignes.size(), 2);
    EXPECT_EQ(d._lignes[0]->operation_id, a);
    EXPECT_EQ(d._lignes[1]->operation_id, b);
    EXPECT_EQ(d._lignes[0]->article->currentText(), "Toile");
    EXPECT_EQ(d._lignes[0]->metrage->value(), 12.5);
    EXPECT_EQ(d._lignes[0]->prix->value(), 30.0);
    EXPECT_EQ(d.date->valeur_iso(), "2026-03-03");
    EXPECT_EQ(d.numero_bl->text(), "2600007");
    // An empty _numero_auto marks the number as already belonging to the note, not as a proposal.
    EXPECT_TRUE(d._numero_auto.isEmpty());
    EXPECT_FALSE(d.note_dates->isHidden());
    EXPECT_TRUE(d.note_origine->isHidden());
    // Only the second operation is given a delivery type, and the header still picks it up. The
    // value is found at the end of the list.
    EXPECT_EQ(d.type_livraison->currentText(), "Express");
    EXPECT_EQ(d.type_livraison->itemText(d.type_livraison->count() - 1), "Express");

    // Une seule date, sans type ni numéro : rien de montré, rien de proposé.
    const qint64 c = ajouter_operation(dupont, {{"date_operation", "2026-03-05"}});
    DialogueBonLivraison seul(nullptr, dupont, {ligne(c)});
    EXPECT_EQ(seul._lignes.size(), 1);
    EXPECT_TRUE(seul.note_dates->isHidden());
    EXPECT_EQ(seul.type_livraison->currentIndex(), 0);
    EXPECT_EQ(seul.numero_bl->text(), "");
    EXPECT_TRUE(seul._numero_auto.isEmpty());
}

// Each year has its own series. With 2500041 and 2600009 stored, a date in 2025 proposes 2500042
// and a date in 2026 proposes 2600010, whatever order the dates are entered in.
TEST_F(EditeurBL, NumeroSuitLaDate)
{
    const qint64 dupont = ajouter_client("Dupont");
    ajouter_operation(dupont, {{"numero_bl", "2500041"}, {"date_operation", "2025-06-01"}});
    ajouter_operation(dupont, {{"numero_bl", "2600009"}, {"date_operation", "2026-02-01"}});
    // setText() does not emit editingFinished, the signal a user causes by leaving the field. The
    // helper emits it by hand, otherwise the number would not be worked out again.
    auto changer_date = [](DialogueBonLivraison &d, const QString &texte) {
        d.date->setText(texte);
        emit d.date->editingFinished();
    };

    // The starting date is passed explicitly so that the expected number does not depend on the
    // day the test runs.
    DialogueBonLivraison d(nullptr, dupont, {}, "2026-03-01");
    EXPECT_EQ(d.numero_bl->text(), "2600010");
    changer_date(d, "01/03/2025");
    EXPECT_EQ(d.numero_bl->text(), "2500042");
    EXPECT_EQ(d._numero_auto, "2500042");
    changer_date(d, "01/03/2026");
    EXPECT_EQ(d.numero_bl->text(), "2600010");
    // The field now differs from _numero_auto, which still holds 2600010. The next change of date
    // therefore treats the number as typed by the user and leaves it alone.
    d.numero_bl->setText("2600500");
    changer_date(d, "01/03/2025");
    EXPECT_EQ(d.numero_bl->text(), "2600500");

    // Le numéro de l'appelant ne suit jamais la date hors mode comptable.
    DialogueBonLivraison donne(nullptr, dupont, {}, "2026-03-01", "livraison", {}, "SCAN-12");
    EXPECT_EQ(donne.numero_bl->text(), "SCAN-12");
    EXPECT_TRUE(donne._numero_auto.isEmpty());
    changer_date(donne, "01/03/2025");
    EXPECT_EQ(donne.numero_bl->text(), "SCAN-12");
    EXPECT_FALSE(donne.numero_bl->isReadOnly());
}

// The mode is stored before any dialog is built. For a delivery note, the caller's "SCAN-12" is
// dropped in favour of the next number, 2600001 as no note exists yet, and the field is locked. A
// return keeps the caller's number and stays editable.
TEST_F(EditeurBL, ModeComptableVerrouilleLeNumeroDesSeulsBL)
{
    const qint64 dupont = ajouter_client("Dupont");
    depot::definir_parametre(app::comptabilite::CLE_MODE, "1");

    DialogueBonLivraison d(nullptr, dupont, {}, "2026-03-01", "livraison", {}, "SCAN-12");
    EXPECT_EQ(d.numero_bl->text(), "2600001");
    EXPECT_TRUE(d.numero_bl->isReadOnly());
    EXPECT_EQ(d.numero_bl->styleSheet(), "background: #eef1f5; color: #334;");
    EXPECT_EQ(d.numero_bl->toolTip(),
              "Mode comptable : le numéro du BL (= numéro de facture) est donné par Tavu et ne se modifie pas.");

    DialogueBonLivraison r(nullptr, dupont, {}, "2026-03-01", "retour", {}, "R-9");
    EXPECT_EQ(r.numero_bl->text(), "R-9");
    EXPECT_FALSE(r.numero_bl->isReadOnly());
    EXPECT_TRUE(r.numero_bl->toolTip().startsWith("Proposé automatiquement"));

    // Un bon enregistré sans numéro garde un champ modifiable.
    const qint64 op = ajouter_operation(dupont, {{"date_operation", "2026-03-05"}});
    DialogueBonLivraison sans(nullptr, dupont, {ligne(op)});
    EXPECT_FALSE(sans.numero_bl->isReadOnly());
}

// Rows can arrive prefilled from orders, each with an optional origin. The dialog has to keep that
// origin on the row, fill the table up to three rows and name the orders concerned in a note.
TEST_F(EditeurBL, LignesPreRempliesEtPiecesLivrees)
{
    const qint64 dupont = ajouter_client("Dupont");
    // Returns the id of the inserted order, which the origins below refer to.
    auto piece = [&](const QString &numero) {
        return inserer("pieces",
                       {{"genre", "commande"}, {"client_id", dupont}, {"cree_le", "x"}, {"modifie_le", "x"}},
                       {{"numero", numero}});
    };
    const qint64 a = piece("BC-2026-0001");
    const qint64 b = piece("D-2026-0002");
    // An origin pairs the id of an order with a line in that order. origine_article remembers the
    // article as ordered, so that a later change of article on the row can be noticed.
    auto pre = [](std::optional<app::pieces::Origine> origine, const QString &article = "Toile") {
        LigneBonPreremplie l;
        l.article = article;
        l.metrage = 4;
        l.origine = origine;
        l.origine_article = article;
        return l;
    };

    struct Cas {
        QList<LigneBonPreremplie> lignes;
        int rangs;
        QString note;  // vide : cachée
    };
    // Two prefilled rows are padded to three, while five stay five. In the last case order a
    // appears twice but is named once, and id 999 matches no order, so its row is kept without
    // adding a number to the note.
    const QList<Cas> cas{
        {{pre(std::nullopt), pre(std::nullopt)}, 3, {}},
        {QList<LigneBonPreremplie>(5, pre(std::nullopt)), 5, {}},
        {{pre(std::pair{a, 0}), pre(std::pair{b, 1}), pre(std::pair{a, 2}), pre(std::pair{qint64(999), 0})},
         4,
         "Ce bon livre : BC-2026-0001, D-2026-0002. Vous pouvez baisser une quantité (livraison partielle) : le "
         "reste restera « à livrer » sur le bon de commande."},
    };
    for (const Cas &c : cas) {
        DialogueBonLivraison d(nullptr, dupont, {}, {}, "livraison", c.lignes);
        EXPECT_EQ(d.tableau->rowCount(), c.rangs);
        EXPECT_EQ(d._lignes[0]->article->currentText(), "Toile");
        EXPECT_EQ(d._lignes[0]->metrage->value(), 4.0);
        // Prefilling the article does not set an automatic price on the row.
        EXPECT_EQ(d._lignes[0]->prix_auto, std::nullopt);
        EXPECT_EQ(d.note_origine->isHidden(), c.note.isEmpty());
        EXPECT_EQ(d.note_origine->text(), c.note);
    }
    // One prefilled row leaves two blank ones behind it. The blank row at index 2 must not inherit
    // the origin of the first.
    DialogueBonLivraison d(nullptr, dupont, {}, {}, "livraison", {pre(std::pair{b, 3})});
    EXPECT_EQ(d._lignes[0]->origine, (std::pair{b, 3}));
    EXPECT_EQ(d._lignes[0]->origine_article, "Toile");
    EXPECT_EQ(d._lignes[2]->origine, std::nullopt);
}

// Covers how a row fills its lists from several places at once: the client's article names, the
// stock articles, the activities and the values stored on the operation itself.
TEST_F(EditeurBL, ConstructionDesLignes)
{
    stock_avec_depots({"Nord", "Sud"});
    // "TOILE" in stock and "Toile" in the client's list differ only by case, so a single entry is
    // expected, spelled as in the client's list.
    tavustock::depot::creer_article({{"nom", "TOILE"}, {"unite", "Mètre"}});
    tavustock::depot::creer_article({{"nom", "Bouton"}, {"unite", "Quantité"}});
    depot::ajouter_valeur_liste("article", "Toile");
    depot::definir_activites({"Tissu", "Mercerie"});
    depot::definir_correspondance_article("toile", "Tissu");
    // This activity is deliberately absent from the list defined above, to show that a mapping to
    // an unknown activity selects nothing.
    depot::definir_correspondance_article("Bouton", "Hors liste");
    const qint64 dupont = ajouter_client("Dupont");
    const qint64 op = ajouter_operation(dupont, {{"numero_bl", "12"},
                                                 {"date_operation", "2026-03-03"},
                                                 {"article", "Ancien article"},
                                                 {"activite", "Ancienne"},
                                                 {"source", ""},
                                                 {"type_remise", "Bizarre"},
                                                 {"remise", 3}});
    DialogueBonLivraison d(nullptr, dupont, {ligne(op)});
    ASSERT_EQ(d._lignes.size(), 1);
    const auto &l = *d._lignes[0];
    // Noms du client puis articles du stock qui n'y sont pas, casse ignorée.
    EXPECT_EQ(textes(l.article), (QStringList{"", "Toile", "Bouton", "Ancien article"}));
    // "Ancien article" is in neither source, so it is added last, at index 3. Without that entry,
    // opening an old note would lose the name it was saved with. The old activity is kept in the
    // same way.
    EXPECT_EQ(l.article->currentText(), "Ancien article");
    EXPECT_EQ(l.article->currentIndex(), 3);
    EXPECT_EQ(textes(l.activite).last(), "Ancienne");
    EXPECT_EQ(l.activite->currentText(), "Ancienne");
    // An unknown discount type falls back to the blank entry, but the amount of 3 is still loaded.
    EXPECT_EQ(l.type_remise->currentIndex(), 0);
    EXPECT_EQ(l.type_remise->currentData().toString(), "");
    EXPECT_EQ(l.remise->value(), 3.0);
    // The empty source stored on the operation is kept as it is.
    EXPECT_EQ(l.source->currentText(), "");

    // Une ligne ajoutée prend la source par défaut ; l'activité de l'article
    // quand elle est dans la liste, sinon rien.
    d.source_defaut->setCurrentText("Sud");
    LigneBonPreremplie toile;
    toile.article = "Toile";
    auto nouvelle = d._ajouter_ligne(toile);
    EXPECT_EQ(nouvelle->source->currentText(), "Sud");
    EXPECT_EQ(nouvelle->activite->currentText(), "Tissu");
    // The activity stays blank either way: the one given is empty and the one mapped to "Bouton"
    // is not in the list.
    LigneBonPreremplie bouton;
    bouton.article = "Bouton";
    bouton.activite = "";
    EXPECT_EQ(d._ajouter_ligne(bouton)->activite->currentText(), "");
    // An activity supplied with the row wins over the mapping, which would have given "Tissu" for
    // this article.
    LigneBonPreremplie avec_activite;
    avec_activite.article = "Toile";
    avec_activite.activite = "Mercerie";
    EXPECT_EQ(d._ajouter_ligne(avec_activite)->activite->currentText(), "Mercerie");
    // One loaded row and three added ones make four. Numbering starts at 1, so index 3 displays
    // "4", and the cell widget must be the one held by _lignes at that same index.
    EXPECT_EQ(d.tableau->item(3, bl::COL_NUM)->text(), "4");
    EXPECT_EQ(d.tableau->cellWidget(3, bl::COL_ARTICLE), d._lignes[3]->article.data());
}

// The working unit changes the label, not the stored value: "Prix/m" is displayed as "Prix/Qté"
// while the item data stays "Prix/m". The saved type therefore has to be looked up by data, since
// a search by label would find nothing.
TEST_F(EditeurBL, TypeDeRemiseEnQuantite)
{
    depot::definir_parametre("unite_travail", "quantite");
    const qint64 dupont = ajouter_client("Dupont");
    LigneBonPreremplie l;
    l.type_remise = "Prix/m";
    DialogueBonLivraison d(nullptr, dupont, {}, {}, "livraison", {l});
    const QComboBox *t = d._lignes[0]->type_remise;
    EXPECT_EQ(textes(t), (QStringList{"", "Prix/Qté", "Montant"}));
    EXPECT_EQ(t->itemData(1).toString(), "Prix/m");
    EXPECT_EQ(t->currentIndex(), 1);
    EXPECT_EQ(d._lignes[1]->type_remise->currentIndex(), 0);
}

TEST_F(EditeurBL, CompteEnLectureSeuleEtToucheEntree)
{
    const qint64 dupont = ajouter_client("Dupont");
    // The session is set before the dialog is built, and the buttons are checked right after
    // construction. Cancel has to stay enabled so that a read-only user can still leave the
    // window.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    DialogueBonLivraison d(nullptr, dupont);
    EXPECT_FALSE(d.bouton_ajouter->isEnabled());
    EXPECT_FALSE(d.bouton_appliquer->isEnabled());
    EXPECT_FALSE(d.bouton_enregistrer->isEnabled());
    EXPECT_TRUE(d.bouton_annuler->isEnabled());
    // The session is cleared before the second dialog. With the save button disabled, Return could
    // not trigger it and the check below would pass without proving anything.
    serveur_reseau::definir_session_active(nullptr);

    DialogueBonLivraison e(nullptr, dupont);
    bool enregistre = false;
    QObject::connect(e.bouton_enregistrer, &QPushButton::clicked, [&] { enregistre = true; });
    e.show();
    // The window has to be on screen before the fields are given focus and key presses.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    for (QWidget *champ : std::initializer_list<QWidget *>{e.numero_bl, e.date, e._lignes[0]->article.data()}) {
        champ->setFocus();
        QTest::keyClick(champ, Qt::Key_Return);
    }
    EXPECT_FALSE(enregistre);
    EXPECT_TRUE(e.isVisible());
    // Zero is also the value of QDialog::Rejected, so this line alone would not show that the
    // dialog is still open. The visibility check just above does.
    EXPECT_EQ(e.result(), 0);
}

// --- Captures (sous Xvfb, avec TAVU_CAPTURE_BL = dossier de sortie) ---

TEST_F(EditeurBL, Captures)
{
    // Without the variable the test is skipped, so an ordinary run writes no image. The folder
    // must already exist, since saving an image does not create it.
    const QString dossier = qEnvironmentVariable("TAVU_CAPTURE_BL");
    if (dossier.isEmpty())
        GTEST_SKIP() << "sans TAVU_CAPTURE_BL";
    stock_avec_depots({"Nord", "Sud"});
    const qint64 nord = tavustock::depot::depot_par_nom("Nord")->valeur("id").toLongLong();
    const qint64 toile = tavustock::depot::creer_article({{"nom", "Toile"}, {"unite", "Mètre"}});
    tavustock::depot::creer_mouvement(toile, nord, "Entrée", 70);
    const qint64 dupont = ajouter_client("Dupont");
    auto ligne_bl = [](double metrage) {
        LigneBonPreremplie l;
        l.article = "Toile";
        l.source = "Nord";
        l.metrage = metrage;
        l.prix = 30;
        return l;
    };
    // The two rows ask for 90 in total while only 70 came in, so the picture includes a shortage.
    DialogueBonLivraison livraison(nullptr, dupont, {}, {}, "livraison", {ligne_bl(40), ligne_bl(50)});
    livraison.show();
    // Waiting this way keeps the event loop running, which lets the window finish its layout and
    // painting before it is grabbed.
    QTest::qWait(300);
    livraison.grab().save(dossier + "/bl_livraison.png");
    DialogueBonLivraison retour(nullptr, dupont, {}, {}, "retour", {ligne_bl(10)});
    retour.show();
    QTest::qWait(300);
    retour.grab().save(dossier + "/bl_retour.png");
}

}  // namespace

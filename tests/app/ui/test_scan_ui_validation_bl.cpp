// Scan : validation d'un bon de livraison scanné, jusqu'au bon enregistré.
#include "app/ui/scan_ui.h"

#include "bon_livraison_test.h"

#include "app/dates.h"
#include "app/depot_clients.h"
#include "app/depot_listes.h"
#include "app/scan.h"
#include "app/ui/dialogue_bon_livraison.h"
#include "app/ui/widgets.h"
#include "support/boites_modales.h"
#include "support/modaux.h"

#include <QCheckBox>
#include <QCompleter>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace app::ui::scan_ui;
using app::ui::dialogue_bon_livraison::DialogueBonLivraison;
namespace depot = app::depot;
namespace scan = app::scan;
using commun::Enregistrement;

namespace {

// Takes the dialog that checks a scanned delivery note from a simulated reading to rows in the
// database. The helpers build the reading record, the fixture supplies one client, three articles
// and one activity, and the tests pass readings to recevoir_lecture, edit the widgets, then call
// valider. That call can open message boxes and the note editor, both modal, so whatever answers
// them has to be in place before it. The outcome is read from the widgets, the box texts, the
// dialog's resultat and the operations and scan_memoire tables.
QVariant table(const Enregistrement &e) { return QVariant::fromValue(e); }

// Without a price the record still has the key prix_unitaire, holding an invalid QVariant.
QVariant ligne_lue(const QVariant &designation, const QVariant &quantite, const QVariant &prix = QVariant())
{
    return table({{"designation", designation}, {"quantite", quantite}, {"prix_unitaire", prix}});
}

// The id b1 is the one dialogue() gives to the dialog. The fields sit one level down, under
// champs, so lecture({}) is a reading with no lines, date or number.
Enregistrement lecture(const Enregistrement &champs)
{
    return {{"type", "scan_lu"}, {"id", "b1"}, {"champs", table(champs)}};
}

// Copy of what a message box showed, taken while it is open because the box is closed straight
// after.
struct Boite {
    QString titre, texte;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
};

class ValidationBL : public tests::BaseEditeurBL {
protected:
    // The three articles are the list that the read designations are matched against. Tissu is the
    // activity chosen later in the editor, so it has to be defined here.
    void SetUp() override
    {
        BaseEditeurBL::SetUp();
        dupont = depot::creer_client({{"nom", "Dupont"}});
        for (const char *a : {"Toile coton", "Velours bleu", "Lin"})
            depot::ajouter_valeur_liste("article", a);
        depot::definir_activites({"Tissu"});
    }
    std::unique_ptr<DialogueValidationBL> dialogue()
    {
        return std::make_unique<DialogueValidationBL>(nullptr, Enregistrement{{"id", "b1"}, {"document", "bl"}});
    }
    // The cast is unchecked and cellWidget returns null for a row that does not exist, so r must
    // be below rowCount().
    static QComboBox *article(DialogueValidationBL &d, int r)
    {
        return static_cast<QComboBox *>(d.tableau->cellWidget(r, COL_ARTICLE));
    }
    // c has to be a column that holds a spin box, COL_QUANTITE or COL_PRIX in these tests, as the
    // cast would not notice another widget.
    static QDoubleSpinBox *nombre(DialogueValidationBL &d, int r, int c)
    {
        return static_cast<QDoubleSpinBox *>(d.tableau->cellWidget(r, c));
    }
    // Boîtes ouvertes pendant valider(), chacune lue puis fermée.
    static QList<Boite> valider_et_lire(DialogueValidationBL &d)
    {
        QList<Boite> boites;
        // Has to exist before valider(), which does not return while a modal box is open. Windows
        // other than QMessageBox are left alone, so the note editor can be handled by quand_modal.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            if (auto *m = qobject_cast<QMessageBox *>(w)) {
                boites.append({m->windowTitle(), m->text(), m->icon()});
                m->close();
            }
        });
        d.valider();
        return boites;
    }

    // Stays 0 until SetUp stores the id returned by creer_client.
    qint64 dupont = 0;
};

} // namespace

// Looks at the dialog before any reading, then after one of twelve lines. Twelve are needed so
// that a two-digit index, lignes[11], can be told apart from lignes[1].
TEST_F(ValidationBL, AspectEtLignesLues)
{
    auto d = dialogue();
    EXPECT_EQ(d->windowTitle(), "Bon de livraison scanné — à vérifier");
    EXPECT_EQ(d->bouton_valider->text(), "Continuer : créer le BL…");
    EXPECT_EQ(d->date->valeur_iso(), app::dates::aujourdhui_iso());
    EXPECT_EQ(d->numero->placeholderText(), "Vide = numéro automatique");
    QStringList entetes;
    for (int c = 0; c < 4; ++c)
        entetes << d->tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, QStringList({"Lu sur le document", "Article (votre liste)", "Quantité", "Prix (DH)"}));
    EXPECT_FALSE(d->tableau->verticalHeader()->isVisible());
    EXPECT_EQ(d->tableau->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(d->size(), QSize(1120, 640));

    d->recevoir_lecture(lecture({}));
    EXPECT_EQ(d->tableau->rowCount(), 0);

    QVariantList lignes;
    for (int i = 0; i < 12; ++i)
        lignes << ligne_lue(i == 0 ? "TOILE-COTON" : "Soie sauvage", i == 2 ? QVariant(0) : QVariant(2.5), 30);
    d->recevoir_lecture(lecture(
        {{"lignes", lignes},
         {"date", "31/02/2026"},
         {"numero_bl", " 4411 "},
         {"champs_douteux", QVariantList{"lignes[1].quantite", "lignes[11].prix", "lignes", "date", "lignes[3]"}},
         {"autres_lectures", table({{"total_ht", 10}, {"numero_bl", "4417"}, {"reference", "X"}})}}));
    ASSERT_EQ(d->tableau->rowCount(), 12);
    EXPECT_EQ(d->tableau->item(0, COL_LU)->text(), "TOILE-COTON");
    // Equality with this single flag means the read text can be neither edited nor selected.
    EXPECT_EQ(d->tableau->item(0, COL_LU)->flags(), Qt::ItemIsEnabled);
    EXPECT_EQ(article(*d, 0)->currentText(), "Toile coton");
    EXPECT_EQ(article(*d, 0)->styleSheet(), "");
    EXPECT_EQ(article(*d, 1)->currentText(), "Soie sauvage");
    // A non-empty style sheet is how the tests recognise a marked field; the exact colours are
    // left free.
    EXPECT_NE(article(*d, 1)->styleSheet(), "");
    EXPECT_EQ(article(*d, 1)->toolTip(),
              "Article absent de votre liste : choisissez-en un, ou gardez ce nom pour le créer");
    EXPECT_EQ(article(*d, 1)->completer()->filterMode(), Qt::MatchContains);
    // Row 1 is marked through lignes[1].quantite, row 2 because its quantity is 0, row 3 through
    // lignes[3] without a field name, and row 11 through its doubtful price. The bare entry
    // "lignes" marks nothing, otherwise rows 0, 4 and 10 would be marked too.
    const QList<std::pair<int, bool>> quantites_marquees = {{0, false}, {1, true}, {2, true}, {3, true},
                                                             {4, false}, {10, false}, {11, true}};
    for (const auto &[r, marquee] : quantites_marquees)
        EXPECT_EQ(!nombre(*d, r, COL_QUANTITE)->styleSheet().isEmpty(), marquee) << r;
    // Prices carry no mark, not even in row 11 where the price is the doubtful field.
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(nombre(*d, r, COL_PRIX)->styleSheet(), "") << r;
    // Date impossible : celle du jour reste, marquée.
    EXPECT_EQ(d->date->valeur_iso(), app::dates::aujourdhui_iso());
    EXPECT_NE(d->date->styleSheet(), "");
    EXPECT_EQ(d->numero->text(), "4411");
    // The alerts are compared as an ordered list. total_ht and numero_bl have their own wording,
    // while reference appears as the key with a capital.
    QStringList alertes;
    for (int i = 0; i < d->zone_alertes->count(); ++i)
        alertes << qobject_cast<QLabel *>(d->zone_alertes->itemAt(i)->widget())->text();
    EXPECT_EQ(alertes, QStringList({"⚠  Total HT : une autre lecture donne « 10 ».",
                                    "⚠  N° du BL : une autre lecture donne « 4417 ».",
                                    "⚠  Reference : une autre lecture donne « X »."}));

    // La marque reste quand l'utilisateur choisit un article de la liste.
    article(*d, 1)->setCurrentText("Lin");
    EXPECT_NE(article(*d, 1)->styleSheet(), "");
}

// A second reading replaces the first as long as the table is untouched. Once a cell has been
// edited, the next one is ignored as a whole, number included.
TEST_F(ValidationBL, RelectureSelonCeQuiAEteTouche)
{
    auto d = dialogue();
    const Enregistrement premiere = {{"lignes", QVariantList{ligne_lue("Lin", 3, 10)}}, {"numero_bl", "1"}};
    const Enregistrement seconde = {{"lignes", QVariantList{ligne_lue("Velours bleu", 4, 20), ligne_lue("Lin", 1, 5)}},
                                    {"numero_bl", "2"},
                                    {"date", "01/03/2026"}};
    d->recevoir_lecture(lecture(premiere));
    d->numero->setText("77");  // le numéro seul ne compte pas
    d->recevoir_lecture(lecture(seconde), true);
    EXPECT_EQ(d->tableau->rowCount(), 2);
    EXPECT_EQ(d->numero->text(), "2");
    EXPECT_EQ(d->date->valeur_iso(), "2026-03-01");

    // Moving one price from 20 to 21 is enough: the one-line reading that follows leaves two rows,
    // number 2 and the price of 21.
    nombre(*d, 0, COL_PRIX)->setValue(21);
    d->recevoir_lecture(lecture(premiere), true);
    EXPECT_EQ(d->tableau->rowCount(), 2);
    EXPECT_EQ(d->numero->text(), "2");
    EXPECT_EQ(nombre(*d, 0, COL_PRIX)->value(), 21.0);
}

// Corrects one cause at a time. A single box per attempt shows that validation stops at the first
// problem, in the order client, date, lines.
TEST_F(ValidationBL, RefusAvantLEditeur)
{
    auto d = dialogue();
    d->recevoir_lecture(lecture({{"lignes", QVariantList{ligne_lue("", 0), ligne_lue("Soie", 0)}}}));
    // Two lines were read but one row exists: the line with no designation and quantity 0 is
    // dropped, while "Soie" stays despite its quantity of 0.
    ASSERT_EQ(d->tableau->rowCount(), 1);
    QList<Boite> b = valider_et_lire(*d);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].titre, "Client manquant");

    d->client->definir(dupont);
    // An impossible date is refused with the same message as a missing one.
    d->date->setText("31/02/2026");
    b = valider_et_lire(*d);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].titre, "Date manquante");
    EXPECT_EQ(b[0].texte, "La date du bon est obligatoire (JJ/MM/AAAA).");

    d->date->definir_iso("2026-03-03");
    article(*d, 0)->setCurrentText("");
    b = valider_et_lire(*d);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].titre, "Aucune ligne");
    EXPECT_EQ(b[0].texte, "Aucune ligne de produit à enregistrer.");
    EXPECT_FALSE(d->resultat);

    // Une ligne avec un article et sans quantité, une autre avec une quantité
    // et sans article : l'éditeur les reçoit.
    auto e = dialogue();
    e->recevoir_lecture(lecture({{"lignes", QVariantList{ligne_lue("Lin", 0), ligne_lue("", 2)}}}));
    const QList<Enregistrement> lignes = e->_lignes();
    ASSERT_EQ(lignes.size(), 2);
    // The keys differ from those of the reading (designation, quantite, prix_unitaire), and their
    // order is part of the comparison.
    EXPECT_EQ(lignes[1].cles(), QStringList({"article", "metrage", "prix", "designation"}));
}

// The number 2600002 already belongs to another client, Martin. The same dialog is then validated
// twice, first with the editor cancelled, then with it saved.
TEST_F(ValidationBL, EditeurAnnuleOuvertDeNouveauPuisEnregistre)
{
    ajouter_operation(ajouter_client("Martin"), {{"numero_bl", "2600002"}, {"date_operation", "2026-03-01"}});
    auto d = dialogue();
    d->recevoir_lecture(lecture({{"destinataire", "Dupont"},
                                 {"numero_bl", " 2600002 "},
                                 {"lignes", QVariantList{ligne_lue("TOILE-COTON", 2, 30), ligne_lue("velour bleu", 1, 12),
                                                         ligne_lue("Soie", 4, 9)}}}));
    EXPECT_EQ(d->client->client_id(), dupont);
    d->date->definir_iso("2026-03-03");
    d->numero->setText(" 2600002 ");

    // Annulé : rien n'est appris, le dialogue reste ouvert.
    QList<QStringList> recus;
    // Registered before valider() because the editor blocks that call. It adds two entries to
    // recus, the article names and then the proposed number, before cancelling.
    tests::quand_modal<DialogueBonLivraison>([&](DialogueBonLivraison *e) {
        QStringList articles;
        for (const auto &l : e->_lignes)
            articles << l->article->currentText();
        recus << articles << QStringList{e->numero()};
        e->reject();
    });
    QList<Boite> b = valider_et_lire(*d);
    // The box is information and not a refusal: the editor still opens after it, which the two
    // entries in recus confirm.
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].titre, "Numéro déjà utilisé");
    EXPECT_EQ(b[0].texte, "Le BL n° 2600002 existe déjà : le logiciel proposera le numéro suivant.");
    EXPECT_EQ(b[0].icone, QMessageBox::Information);
    ASSERT_EQ(recus.size(), 2);
    // "velour bleu" reaches the editor as the listed "Velours bleu", while "Soie", close to
    // nothing in the list, keeps its read name.
    EXPECT_EQ(recus[0], QStringList({"Toile coton", "Velours bleu", "Soie"}));
    EXPECT_NE(recus[1][0], "2600002");
    EXPECT_FALSE(d->resultat);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM scan_memoire WHERE genre = 'article'"), 0);

    // Enregistré : les lignes du tableau telles quelles, puis appris.
    article(*d, 2)->setCurrentText("Lin");
    // With no number typed, the editor supplies its own, kept in numero to be compared with the
    // result and the stored rows.
    d->numero->clear();
    QString numero;
    tests::quand_modal<DialogueBonLivraison>([&](DialogueBonLivraison *e) {
        numero = e->numero();
        for (const auto &l : e->_lignes)
            l->activite->setCurrentText("Tissu");  // l'éditeur la demande
        e->enregistrer();
    });
    valider_et_lire(*d);
    ASSERT_TRUE(d->resultat);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->resultat->cles(), QStringList({"client_id", "numero_bl"}));
    EXPECT_EQ(d->resultat->valeur("numero_bl").toString(), numero);
    // One operation is stored per table line, all three under the same client and number.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM operations WHERE client_id = ? AND numero_bl = ? "
                      "AND type_operation = 'Livraison'",
                      {dupont, numero}),
              3);
    // What is learned links the read text to the article finally kept: "soie" now leads to "Lin",
    // chosen by hand. TOILE-COTON already matched the list apart from case and hyphen, so nothing
    // is stored for it.
    EXPECT_EQ(scan::_rappel("article", "velour bleu"), "Velours bleu");
    EXPECT_EQ(scan::_rappel("article", "soie"), "Lin");
    EXPECT_EQ(scan::_rappel("article", "toile coton"), "");
    EXPECT_EQ(scan::images_du_client(dupont).size(), 0);  // pas d'image reçue
}

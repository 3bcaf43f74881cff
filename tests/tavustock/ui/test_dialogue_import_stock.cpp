// Écran d'import du stock initial : fenêtre, chargement d'un fichier, refus,
// confirmation, compte rendu et droits.
#include "tavustock/ui/dialogue_import_stock.h"

#include "app/tableur_test.h"
#include "ecran_mouvements_test.h"
#include "permissions.h"
#include "support/captures.h"
#include "support/modaux.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace di = tavustock::ui::dialogue_import_stock;
using di::DialogueImportStock;
using namespace tests::stock;

namespace {

// Writes small semicolon-separated files, loads them into the import dialogue and checks the
// preview, the summary line, the import button and the boxes shown. Loading only analyses the
// lines and fills the table; the base is written by importer(), once its question has been
// answered with yes. A refused file leaves the previous preview in place, while an accepted one
// replaces it entirely. Modal windows need their recorder or responder in place before the call
// that opens them. The account's role is likewise set before the dialogue is built.
const QString ENTETE = QStringLiteral("Article;Dépôt;Quantité;Prix de revient\n");

QString fichier(const QString& nom, const QString& lignes)
{
    return tests::ecrire_octets(nom, (ENTETE + lignes).toUtf8());
}

// Lines run from "Article 0" with quantity 0 to "Article n-1" with quantity n-1; the single arg()
// fills both %1 marks. The names all differ, so no line replaces another and all n can be
// imported.
QString n_lignes(const QString& nom, int n)
{
    QString lignes;
    for (int i = 0; i < n; ++i)
        lignes += QStringLiteral("Article %1;Magasin;%1;\n").arg(i);
    return fichier(nom, lignes);
}

class ImportStockEcran : public EcranStock {
protected:
    // The index r counts table rows from 0, while the first cell gives the line of the file: row 0
    // shows "2".
    static QStringList rangee(const DialogueImportStock& d, int r)
    {
        QStringList v;
        for (int c = 0; c < d.tableau->columnCount(); ++c)
            v << d.tableau->item(r, c)->text();
        return v;
    }
};

TEST_F(ImportStockEcran, FenetreVide)
{
    DialogueImportStock d;
    EXPECT_EQ(d.windowTitle(), "Importer un stock initial");
    EXPECT_EQ(d.size(), QSize(760, 520));
    EXPECT_TRUE(d.chemin->isReadOnly());
    EXPECT_EQ(d.chemin->placeholderText(), "Aucun fichier choisi");
    QStringList entetes;
    for (int c = 0; c < d.tableau->columnCount(); ++c)
        entetes << d.tableau->horizontalHeaderItem(c)->text();
    EXPECT_EQ(entetes, (QStringList{"Ligne", "Article", "Dépôt", "Quantité", "Prix de revient", "Statut"}));
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(d.tableau->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(d.tableau->rowCount(), 0);
    EXPECT_EQ(d.resume->text(), "");
    EXPECT_FALSE(d.bouton_importer->isEnabled());
    QStringList boutons;
    // The list follows the order of the child objects, so adding or moving a button in the
    // dialogue changes this result.
    for (const auto* b : d.findChildren<QPushButton*>())
        boutons << b->text();
    EXPECT_EQ(boutons, (QStringList{"Télécharger un modèle…", "Choisir un fichier…", "Importer", "Fermer"}));
}

TEST_F(ImportStockEcran, ChargementStatutsNombresEtRemplacement)
{
    DialogueImportStock d;
    d.show();
    // One case per line: a written zero with a decimal comma in the price, an empty quantity, two
    // errors at once, then the same article and warehouse twice in different case.
    const QString chemin = fichier("stock.csv", "Tissu;Magasin;0;1234,5\n"
                                                "Vis;Magasin;;\n"
                                                "Colle;;abc;\n"
                                                "Sable;Magasin;2;\n"
                                                "sable;magasin;3;\n");
    d.charger(chemin);
    EXPECT_EQ(d.chemin->text(), chemin);
    ASSERT_EQ(d.tableau->rowCount(), 5);
    // A written zero is a real quantity, shown as "0,00". The empty quantity of the next row stays
    // empty and leaves the stock as it is.
    EXPECT_EQ(rangee(d, 0), (QStringList{"2", "Tissu", "Magasin", "0,00", "1 234,50", "À importer"}));
    EXPECT_EQ(rangee(d, 1), (QStringList{"3", "Vis", "Magasin", "", "", "À importer (quantité vide : stock inchangé)"}));
    // Both errors of the line are joined in one status; the first does not hide the second.
    EXPECT_EQ(rangee(d, 2)[5], "Article ou dépôt manquant ; Quantité illisible : « abc » n'est pas un nombre");
    EXPECT_EQ(rangee(d, 3)[5], "À importer (remplacée par la ligne 6)");
    EXPECT_FALSE(d.tableau->item(0, 1)->flags() & Qt::ItemIsEditable);
    // Only the Colle line is excluded, 5 − 1 = 4: a line replaced by a later one still counts as
    // importable.
    EXPECT_EQ(d.resume->text(), "5 ligne(s), 4 importable(s).");
    EXPECT_TRUE(d.bouton_importer->isEnabled());
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    tests::capturer(d, QStringLiteral("dialogue_import_stock"));

    // A longer file comes first, so that rows left over or appended would show: 12 lines, then 5,
    // must give 5 rows ending with "Article 4".
    d.charger(n_lignes("douze.csv", 12));
    d.charger(n_lignes("cinq.csv", 5));
    EXPECT_EQ(d.tableau->rowCount(), 5);
    EXPECT_EQ(rangee(d, 4)[1], "Article 4");

    // Que des erreurs, puis aucune ligne : rien à importer.
    d.charger(fichier("erreurs.csv", "A;;1;\n;B;1;\n"));
    EXPECT_EQ(d.resume->text(), "2 ligne(s), 0 importable(s).");
    EXPECT_FALSE(d.bouton_importer->isEnabled());
    // This file holds its header and nothing else: it is accepted, not refused, and empties the
    // preview.
    d.charger(fichier("vide.csv", ""));
    EXPECT_EQ(d.tableau->rowCount(), 0);
    EXPECT_EQ(d.resume->text(), "0 ligne(s), 0 importable(s).");
    EXPECT_FALSE(d.bouton_importer->isEnabled());
}

TEST_F(ImportStockEcran, FichierRefuseGardeLEtatPrecedent)
{
    DialogueImportStock d;
    const QString bon = n_lignes("bon.csv", 3);
    d.charger(bon);
    // Placed before the refused load, whose modal box would otherwise wait for a click.
    Enregistreur boites;
    d.charger(tests::ecrire_octets("notes.pdf", "%PDF"));
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0], (Boite{"Fichier incompatible", "Format non reconnu (.pdf).", QMessageBox::Warning}));
    EXPECT_EQ(d.chemin->text(), bon);
    EXPECT_EQ(d.tableau->rowCount(), 3);
    // The lines held in memory are checked besides the table, since both must still describe the
    // same earlier file.
    EXPECT_EQ(d._lignes.size(), 3u);
    EXPECT_EQ(d.resume->text(), "3 ligne(s), 3 importable(s).");
    EXPECT_TRUE(d.bouton_importer->isEnabled());
}

TEST_F(ImportStockEcran, ChoixDuFichierAnnuleOuFait)
{
    DialogueImportStock d;
    d.show();
    const QString chemin = n_lignes("choisi.csv", 2);
    QString titre;
    // Prepared first, because choisir_fichier() does not return until its window is closed. The
    // title is copied out while the window exists and compared afterwards.
    tests::quand_modal<QFileDialog>([&](QFileDialog* f) {
        titre = f->windowTitle();
        f->reject();
    });
    d.choisir_fichier();
    EXPECT_EQ(titre, "Choisir le fichier de stock");
    EXPECT_EQ(d.chemin->text(), "");
    EXPECT_EQ(d.tableau->rowCount(), 0);

    QStringList filtres;
    tests::quand_modal<QFileDialog>([&](QFileDialog* f) {
        filtres = f->nameFilters();
        f->selectFile(chemin);
        // Reached through QDialog, where accept() is public; as it is virtual, the version of
        // QFileDialog still runs and validates the selected file.
        static_cast<QDialog*>(f)->accept();  // QFileDialog::accept, protégée
    });
    d.choisir_fichier();
    EXPECT_EQ(filtres, (QStringList{"Tableurs (*.csv *.tsv *.txt *.xlsx *.xlsm *.xls *.ods)", "Tous les fichiers (*)"}));
    EXPECT_EQ(d.chemin->text(), chemin);
    EXPECT_EQ(d.tableau->rowCount(), 2);
}

TEST_F(ImportStockEcran, ConfirmationRefuseePuisImportEtCompteRendu)
{
    DialogueImportStock d;
    // One line with a quantity, one without, one lacking its warehouse: two can be imported, the
    // number announced in the question.
    d.charger(fichier("import.csv", "Tissu;Magasin;4;\nVis;Magasin;;\nColle;;1;\n"));
    Enregistreur boites(QMessageBox::No);
    d.importer();
    ASSERT_EQ(boites.boites().size(), 1u);
    EXPECT_EQ(boites.boites()[0], (Boite{"Importer le stock", "2 ligne(s) vont être importées.\n\nContinuer ?",
                                         QMessageBox::Question}));
    EXPECT_EQ(boites.boites()[0].defaut, "Annuler");
    // Refusing must write nothing at all, not even the warehouse named in the file, which the base
    // does not have yet.
    EXPECT_EQ(nombre_mouvements(), 0);
    EXPECT_FALSE(depot::depot_par_nom("Magasin"));
    EXPECT_EQ(d.result(), QDialog::Rejected);

    // Forgetting the first question puts the new one at index 0 and the report at index 1.
    boites.oublier();
    boites.repondre(QMessageBox::Yes);
    d.importer();
    ASSERT_EQ(boites.boites().size(), 2u);
    // Of the two imported lines only Tissu carries a quantity, so one is read back and one left as
    // it was; Colle is the line in error.
    EXPECT_EQ(boites.boites()[1],
              (Boite{"Import terminé",
                     "2 ligne(s) importée(s) — 1 quantité(s) relue(s) dans la base et conforme(s) au fichier.\n"
                     "1 ligne(s) sans quantité : stock laissé tel quel.\n1 ligne(s) en erreur (non importées).",
                     QMessageBox::Information}));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The warehouse and the article are looked up by name because the import itself created them.
    const qint64 magasin = depot::depot_par_nom("Magasin")->valeur("id").toLongLong();
    EXPECT_EQ(stock(depot::article_par_nom("Tissu")->valeur("id").toLongLong(), magasin), 4.0);
}

TEST_F(ImportStockEcran, CompteRenduSelonLeResultat)
{
    struct Cas {
        tavustock::import_stock::Resultat resultat;
        QString texte;
    };
    // In order: lines imported, lines in error, quantities read back, lines without quantity, and
    // the line numbers that differ. A count of zero drops its sentence, and an empty list drops
    // the warning.
    const std::vector<Cas> cas{
        {{3, 0, 3, 0, {}}, "3 ligne(s) importée(s) — 3 quantité(s) relue(s) dans la base et conforme(s) au fichier."},
        {{4, 2, 2, 0, {3, 7}},
         "4 ligne(s) importée(s) — 2 quantité(s) relue(s) dans la base et conforme(s) au fichier.\n"
         "2 ligne(s) en erreur (non importées).\n\n"
         "ATTENTION : la quantité relue ne correspond pas au fichier pour les lignes 3, 7."},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(di::_compte_rendu(c.resultat), c.texte);
}

TEST_F(ImportStockEcran, LectureSeuleJamaisImporter)
{
    compte(permissions::LECTURE_SEULE);
    DialogueImportStock d;
    EXPECT_FALSE(d.bouton_importer->isEnabled());
    d.charger(n_lignes("lecture.csv", 2));
    EXPECT_EQ(d.resume->text(), "2 ligne(s), 2 importable(s).");
    // The two lines are importable and the preview works, yet the role alone keeps the button
    // disabled after loading.
    EXPECT_FALSE(d.bouton_importer->isEnabled());

    compte(permissions::EMPLOYE);
    // A new dialogue is built after the change of account; the first one is not expected to follow
    // it.
    DialogueImportStock e;
    e.charger(n_lignes("employe.csv", 2));
    EXPECT_TRUE(e.bouton_importer->isEnabled());
}

}  // namespace

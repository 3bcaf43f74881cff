// Fenêtre d'import de la correspondance article / activité : aperçu trié,
// résumé, confirmation, compte rendu et export.
#include "app/ui/dialogue_import_articles.h"

#include "app/depot_listes.h"
#include "app/depot_test.h"
#include "app/tableur_test.h"
#include "app/tarifs.h"
#include "import_dialogues_test.h"
#include "serveur_reseau.h"
#include "support/captures.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using app::ui::dialogue_import_articles::DialogueImportArticles;
namespace dia = app::ui::dialogue_import_articles;

namespace {

// Fixture for the article import window. It adds a session reset after each test and a reader that
// turns one table column into its displayed texts, so order and formatting are checked in a single
// comparison.
class FenetreImportArticles : public tests::BaseClientPrete {
protected:
    void TearDown() override
    {
        // The session is set through a global call and outlives the test body. Clearing it here
        // also covers a test that stops early on an ASSERT, so no read-only role leaks into the
        // next one.
        serveur_reseau::definir_session_active(nullptr);
        BaseClientPrete::TearDown();
    }
    static QStringList colonne(QTableWidget *t, int c)
    {
        QStringList l;
        // item() returns null for a cell that was never given one, so this helper needs a column
        // filled on each row. Empty prices meet that rule: they come back as empty texts.
        for (int r = 0; r < t->rowCount(); ++r)
            l << t->item(r, c)->text();
        return l;
    }
};

TEST_F(FenetreImportArticles, DispositionTriEtResume)
{
    app::depot::definir_activites({"Tissu"});
    DialogueImportArticles d;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Importer la correspondance article / activité");
    EXPECT_EQ(d.size(), QSize(820, 600));
    EXPECT_EQ(d.chemin->text(), "Aucun fichier choisi");
    EXPECT_EQ(d.bouton_exporter->toolTip(),
              "Crée un Excel Article / Activité / Prix de base prêt à modifier puis réimporter.");
    EXPECT_EQ(d.intro->textFormat(), Qt::RichText);
    EXPECT_TRUE(d.intro->text().contains("<b>Article | Activité | Prix de base</b>"));
    EXPECT_EQ(d.tableau->horizontalHeaderItem(dia::COL_PRIX)->text(), "Prix de base (DH)");
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(dia::COL_ARTICLE), QHeaderView::Stretch);
    EXPECT_EQ(d.tableau->horizontalHeader()->sectionResizeMode(dia::COL_PRIX), QHeaderView::ResizeToContents);
    EXPECT_FALSE(d.bouton_importer->isEnabled());

    // Six articles, three of them with a price: 1234,5, an explicit 0 and -2. Broderie is not
    // among the declared activities, so it counts as new. vis and Vis differ by case alone and
    // both have to survive as separate articles.
    const QString fichier = tests::ecrire_octets("a.csv", "Article;Activité;Prix de base\n"
                                                          "Écrou;Tissu;1234,5\nvis;Tissu;0\nBoulon;Broderie;-2\n"
                                                          "zinc;Tissu;\nVis;Tissu;\nacier;Tissu;\n");
    d.charger(fichier);
    EXPECT_EQ(d.chemin->text(), fichier);
    // The order ignores case, with Boulon between acier and vis, but accents are not folded: Écrou
    // comes after zinc. vis stays before Vis, as in the file.
    EXPECT_EQ(colonne(d.tableau, dia::COL_ARTICLE), (QStringList{"acier", "Boulon", "vis", "Vis", "zinc", "Écrou"}));
    // A typed 0 shows as 0,00 while a missing price stays blank, so vis and Vis can be told apart.
    EXPECT_EQ(colonne(d.tableau, dia::COL_PRIX), (QStringList{"", "-2,00", "0,00", "", "", "1234,50"}));
    EXPECT_EQ(d.resume->text(), "6 article(s) reconnu(s) — format simple. 3 prix de base lu(s). 1 nouvelle(s) "
                                "activité(s) seront ajoutée(s) automatiquement dans Outils > Paramètres : « Broderie ».");
    EXPECT_TRUE(d.bouton_importer->isEnabled());
    EXPECT_FALSE(tests::capturer(d, "import_articles").isNull());

    // Un refus garde tout ; un fichier sans article désactive l'import.
    tests::BoitesNotees vues;
    {
        auto r = tests::repondre(vues, "OK");
        d.charger(tests::chemin_tmp("absent.csv"));
    }
    EXPECT_EQ(vues.titres, QStringList{"Fichier incompatible"});
    EXPECT_EQ(vues.textes, QStringList{"Le fichier n'existe pas."});
    EXPECT_EQ(d.chemin->text(), fichier);
    EXPECT_EQ(d.tableau->rowCount(), 6);
    EXPECT_TRUE(d.bouton_importer->isEnabled());
    // A header with no rows is a valid file, unlike the missing one. It replaces the six rows, and
    // the summary leaves out the price and activity sentences when there is nothing to count.
    d.charger(tests::ecrire_octets("vide.csv", "Article;Activité\n"));
    EXPECT_EQ(d.resume->text(), "0 article(s) reconnu(s) — format simple.");
    EXPECT_FALSE(d.bouton_importer->isEnabled());
}

TEST_F(FenetreImportArticles, ConfirmationRapportEtLectureSeule)
{
    app::depot::definir_activites({"Tissu"});
    // Fil has no price and belongs to an undeclared activity, hence 3 articles, 2 prices and 1 new
    // activity.
    const QString fichier =
        tests::ecrire_octets("a.csv", "Article;Activité;Prix de base\nCoton;Tissu;12,5\nFil;Broderie;\nLin;Tissu;3\n");
    DialogueImportArticles d;
    d.show();
    d.charger(fichier);
    tests::BoitesNotees vues;
    {
        auto r = tests::repondre(vues, "Annuler");
        d.importer();
    }
    EXPECT_EQ(vues.titres, QStringList{"Importer la correspondance"});
    EXPECT_EQ(vues.textes, QStringList{"3 article(s) vont être enregistrés.\n2 prix de base seront créés ou mis à "
                                       "jour.\n1 nouvelle(s) activité(s) seront ajoutée(s) aux Paramètres.\n\n"
                                       "Continuer ?"});
    EXPECT_TRUE(app::depot::lister_correspondance_articles().isEmpty());

    // Emptying the record keeps the first confirmation out of the list compared below. The same
    // dialog is used again, which shows that cancelling leaves the loaded rows ready to import.
    vues = {};
    {
        auto r = tests::repondre(vues, "Importer");
        d.importer();
    }
    ASSERT_EQ(vues.titres, (QStringList{"Importer la correspondance", "Import terminé"}));
    EXPECT_EQ(vues.textes[1], "3 article(s) enregistré(s).\n2 prix de base créés ou mis à jour.\n"
                              "Activités ajoutées automatiquement : Broderie.");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(app::depot::lister_correspondance_articles().size(), 3);
    EXPECT_EQ(app::tarifs::obtenir_prix_base("Coton"), 12.5);

    // The session is installed before the second dialog is built, so the role is known from
    // construction on. The same file still fills three preview rows; the button stays off because
    // of lecture_seule, not for lack of articles.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://principal", "jeton", QJsonObject{{"nom", "lecteur"}, {"role", "lecture_seule"}}));
    DialogueImportArticles lecteur;
    lecteur.charger(fichier);
    EXPECT_EQ(lecteur.tableau->rowCount(), 3);
    EXPECT_FALSE(lecteur.bouton_importer->isEnabled());
}

TEST_F(FenetreImportArticles, ExportRefuseOuTermine)
{
    DialogueImportArticles d;
    d.show();
    // La boîte d'enregistrement est remplacée par un chemin choisi d'avance.
    for (const auto &[nom, titre] : std::vector<std::pair<QString, QString>>{{"liste.ods", "Export impossible"},
                                                                          {"liste.xlsx", "Export terminé"}}) {
        const QString chemin = tests::chemin_tmp(nom);
        tests::BoitesNotees vues;
        // One responder handles both windows, the file chooser and then the message box. It
        // captures vues and chemin by reference; declared after them, it is destroyed first at the
        // end of each turn.
        auto r = std::make_unique<tests::RepondeurModal>([&](QWidget *w) {
            if (auto *boite = qobject_cast<QMessageBox *>(w)) {
                vues.titres << boite->windowTitle();
                vues.textes << boite->text();
                // Closing is put off to the event loop, after this callback has returned. With
                // boite as context, the call is dropped if the box is destroyed before then.
                QTimer::singleShot(0, boite, [boite] { boite->close(); });
            } else if (auto *choix = qobject_cast<QFileDialog *>(w)) {
                // The suggested name is read before selectFile() replaces it. The chooser adds a
                // title but no text, so textes[0] below belongs to the message box although its
                // title comes second.
                vues.titres << choix->windowTitle() + " | " + QFileInfo(choix->selectedFiles().value(0)).fileName();
                choix->selectFile(chemin);
                QMetaObject::invokeMethod(choix, "accept");
            }
        });
        d.exporter_liste();
        ASSERT_EQ(vues.titres, (QStringList{"Exporter la correspondance article / activité | "
                                            "correspondance_articles.xlsx",
                                            titre}))
            << nom.toStdString();
        if (titre == "Export impossible") {
            EXPECT_EQ(vues.textes[0], "Format non reconnu. Utilisez .xlsx ou .csv.");
            EXPECT_FALSE(QFile::exists(chemin));
        } else {
            EXPECT_EQ(vues.textes[0], "Le fichier contient les colonnes Article, Activité et Prix de base. Vous "
                                      "pouvez modifier les prix dans Excel puis réimporter ce même fichier.");
            EXPECT_TRUE(QFile::exists(chemin));
        }
    }
}

} // namespace

/*
 * Checks the button that saves an example Excel file and then offers to open it. The fixture
 * drives the whole exchange through cliquer, which answers the file dialog and the message box
 * that follows, and stores what both displayed for the tests to compare. The action that opens a
 * file is replaced by one that records the path, so no outside program starts. Real files are
 * written to the temporary folder and looked for afterwards, with cancelled, impossible and
 * failing cases beside the normal one.
 */
#include "app/ui/modele_bouton.h"

#include "../tableur_test.h"
#include "support/modaux.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace mb = app::ui::modele_bouton;

namespace {

class ModeleBouton : public ::testing::Test {
protected:
    void SetUp() override
    {
        mb::definir_action_ouvrir([this](const QString& chemin) {
            // The path is noted before the possible throw, so a failed opening still counts as an
            // attempt.
            ouverts << chemin;
            if (ouverture_echoue) throw std::runtime_error("aucun programme");
            return true;
        });
    }
    // The installed action holds a pointer to this fixture, so it must be removed before the
    // fixture is destroyed.
    void TearDown() override { mb::definir_action_ouvrir({}); }

    // Clique le bouton : le dialogue de fichier reçoit `chemin` (vide : annulé),
    // la boîte qui suit est notée puis reçoit `reponse`.
    void cliquer(const QString& type, const QString& chemin, QMessageBox::StandardButton reponse = QMessageBox::No)
    {
        // Must be set up before the click, because the click doesn't return until the modal
        // dialogs are closed.
        tests::quand_modal<QFileDialog>([=, this](QFileDialog* f) {
            legende = f->windowTitle();
            propose = QFileInfo(f->selectedFiles().value(0)).fileName();
            filtres = f->nameFilters();
            if (chemin.isEmpty()) {
                f->reject();
                return;
            }
            f->selectFile(chemin);
            // accept is a protected slot of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(f, "accept");
            tests::quand_modal<QMessageBox>([=, this](QMessageBox* b) {
                titre_boite = b->windowTitle();
                texte_boite = b->text();
                defaut = b->defaultButton() ? b->standardButton(b->defaultButton()) : QMessageBox::NoButton;
                // A question containing Yes receives the requested answer. A plain warning has no
                // such button and is closed with OK.
                b->button(b->standardButtons() & QMessageBox::Yes ? reponse : QMessageBox::Ok)->click();
            });
        });
        std::unique_ptr<QPushButton> bouton(mb::creer_bouton(&parent, type));
        bouton->click();
    }

    QWidget parent;
    QStringList ouverts;
    bool ouverture_echoue = false;
    QString legende, propose, titre_boite, texte_boite;
    QStringList filtres;
    QMessageBox::StandardButton defaut = QMessageBox::NoButton;
};

TEST_F(ModeleBouton, TexteEtInfobulle)
{
    std::unique_ptr<QPushButton> b(mb::creer_bouton(&parent, "clients"));
    // The button is not a child of the widget given to creer_bouton, so the caller owns it, here
    // through unique_ptr.
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("Télécharger un modèle\u2026"));
    EXPECT_EQ(b->toolTip(), "Enregistre un fichier Excel d'exemple, avec les bonnes colonnes et quelques lignes à "
                            "remplacer par vos données.");
    std::unique_ptr<QPushButton> autre(mb::creer_bouton(&parent, "clients", "Modèle"));
    EXPECT_EQ(autre->text(), "Modèle");
    EXPECT_EQ(autre->toolTip(), b->toolTip());
}

TEST_F(ModeleBouton, EnregistreEtProposeDOuvrir)
{
    const QString chemin = tests::chemin_tmp("mon_modele");
    cliquer("clients", chemin, QMessageBox::Yes);
    EXPECT_EQ(legende, "Enregistrer le modèle");
    EXPECT_EQ(propose, "Modele_clients.xlsx");
    EXPECT_EQ(filtres, QStringList{"Fichier Excel (*.xlsx)"});
    EXPECT_FALSE(tests::lire_membre_zip(chemin + ".xlsx", "xl/workbook.xml").isEmpty());
    // The sheet name may be written in the XML with its apostrophe escaped or not, and both forms
    // are valid.
    EXPECT_TRUE(tests::lire_membre_zip(chemin + ".xlsx", "xl/workbook.xml").contains("Mode d&apos;emploi") ||
                tests::lire_membre_zip(chemin + ".xlsx", "xl/workbook.xml").contains("Mode d'emploi"));
    EXPECT_EQ(titre_boite, "Modèle enregistré");
    EXPECT_EQ(texte_boite, "Le modèle a été enregistré :\n" + chemin + ".xlsx\n\nVoulez-vous l'ouvrir dans Excel ?");
    EXPECT_EQ(defaut, QMessageBox::Yes);
    EXPECT_EQ(ouverts, QStringList{QDir::toNativeSeparators(chemin + ".xlsx")});

    cliquer("tarifs", tests::chemin_tmp("b.xlsx"), QMessageBox::No);
    EXPECT_TRUE(QFileInfo::exists(tests::chemin_tmp("b.xlsx")));
    // Still the one path from the first click: answering No keeps the file but opens nothing.
    EXPECT_EQ(ouverts.size(), 1);
}

TEST_F(ModeleBouton, ExtensionAjouteeSaufXlsx)
{
    // The extension is recognised whatever its case, and ".xls" doesn't count as one, so "z.xls"
    // becomes "z.xls.xlsx".
    const std::pair<const char*, const char*> cas[] = {
        {"X.XLSX", "X.XLSX"}, {"y.XlSx", "y.XlSx"}, {"z.xls", "z.xls.xlsx"}};
    for (const auto& [saisi, ecrit] : cas) {
        cliquer("stock", tests::chemin_tmp(saisi));
        EXPECT_TRUE(QFileInfo::exists(tests::chemin_tmp(ecrit))) << ecrit;
    }
}

TEST_F(ModeleBouton, AnnulerNEcritRien)
{
    const QStringList avant = QDir(tests::dossier_tmp()).entryList(QDir::Files);
    cliquer("clients", QString());
    // Still empty, so no message box followed the cancelled dialog.
    EXPECT_EQ(titre_boite, "");
    EXPECT_EQ(QDir(tests::dossier_tmp()).entryList(QDir::Files), avant);
}

TEST_F(ModeleBouton, DestinationImpossibleAvertit)
{
    // Un fichier là où devrait être un dossier.
    tests::ecrire_octets("bouchon", "x");
    // Two ways to fail: the first path goes through a plain file as if it were a folder, and the
    // second, once ".xlsx" is added, names an existing folder.
    for (const QString& chemin : {tests::chemin_tmp("bouchon/m.xlsx"), tests::chemin_tmp("repertoire")}) {
        QDir(tests::dossier_tmp()).mkdir("repertoire.xlsx");
        // Cleared so that the title left by the first round can't satisfy the check in the second.
        titre_boite.clear();
        cliquer("clients", chemin);
        EXPECT_EQ(titre_boite, "Modèle");
        EXPECT_TRUE(texte_boite.startsWith("Impossible de créer le modèle : ")) << texte_boite.toStdString();
    }
    EXPECT_TRUE(ouverts.isEmpty());
}

TEST_F(ModeleBouton, EchecDOuvertureSansSuite)
{
    ouverture_echoue = true;
    cliquer("echeances", tests::chemin_tmp("e.xlsx"), QMessageBox::Yes);
    // The exception thrown by the action doesn't leave the click, and the count shows that opening
    // was really tried.
    EXPECT_EQ(ouverts.size(), 1);
}

}  // namespace

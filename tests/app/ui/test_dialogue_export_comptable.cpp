// Fenêtre « Export comptable du mois » : mois proposé, chemin, extension, échecs et résumé.
#include "app/ui/dialogue_comptabilite.h"

#include "app/comptabilite.h"
#include "app/dates_interne.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_parametres.h"
#include "app/depot_test.h"
#include "app/ui/fenetre_principale.h"
#include "app/ui/modele_bouton.h"
#include "support/boites_modales.h"
#include "support/captures.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace compta = app::comptabilite;
namespace fp = app::ui::fenetre_principale;
using app::ui::dialogue_comptabilite::DialogueExportComptable;

namespace {

// Runs the monthly accounting export without a real file chooser, spreadsheet program or calendar.
// SetUp points HOME at a temporary folder, fixes the date, and replaces both the chooser and the
// open action with lambdas that record their calls. A test sets reponse to the path the chooser
// should return, and an empty one acts as a cancel. exporter then clicks the create button and
// reports the box that followed. The replacements are set outside the fixture, so TearDown has to
// remove them.
class ExportComptable : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        // HOME leads into the test's folder, which makes the proposed path predictable and keeps
        // written files there.
        maison_ = QDir(tests::dossier_tmp()).filePath("maison");
        QDir().mkpath(maison_);
        home_.emplace("HOME", maison_);
        // Mid-March 2026, so the month offered by default is February 2026.
        app::dates::_fixer_aujourdhui(QDate(2026, 3, 15));
        // reponse is read at each call, so a test can change it between two exports of the same
        // window.
        fp::_definir_choix_fichier({}, [this](QWidget *, const fp::DemandeFichier &d) {
            demandes.push_back(d);
            return reponse;
        });
        app::ui::modele_bouton::definir_action_ouvrir([this](const QString &chemin) {
            // Only the path is noted: returning true reports success without launching anything.
            ouverts << chemin;
            return true;
        });
    }
    void TearDown() override
    {
        // The lambdas capture this fixture; left in place, they would be called with a dangling
        // pointer once it is destroyed.
        fp::_definir_choix_fichier({}, {});
        app::ui::modele_bouton::definir_action_ouvrir({});
        // RefusEtEchecGardentLaFenetre installs a throwing writer; clearing it here covers a test
        // that stops halfway.
        compta::interne::_definir_enregistreur({});
        app::dates::_fixer_aujourdhui(std::nullopt);
        // The optional lets the variable end here, before the base teardown, instead of when the
        // fixture is destroyed.
        home_.reset();
        BaseClientPrete::TearDown();
    }

    // Lance l'export ; chaque boîte est lue puis fermée par `bouton` (ou Échap)
    tests::BoiteLue exporter(DialogueExportComptable &d, const QString &bouton = {})
    {
        tests::BoiteLue vue;
        tests::RepondeurModal repondeur([&](QWidget *w) {
            auto *boite = qobject_cast<QMessageBox *>(w);
            if (boite) {
                vue.titre = boite->windowTitle();
                vue.texte = boite->text();
                for (QAbstractButton *b : boite->buttons())
                    if (!bouton.isEmpty() && b->text() == bouton) {
                        b->click();
                        // Leaves at once, so that a box already answered is not closed a second
                        // time below.
                        return;
                    }
            }
            // Reached for other widgets, and when no button bears the requested text.
            w->close();
        });
        // Shown first, so that isVisible() can later tell a window that stayed open from one that
        // closed.
        d.show();
        d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Zero means that no box appeared, as after a cancelled chooser.
        vue.nombre = repondeur.boites();
        return vue;
    }
    QString fichier(const QString &nom) const { return QDir(maison_).filePath(nom); }

    QString maison_;
    std::optional<tests::VariableTemporaire> home_;
    QString reponse;
    std::vector<fp::DemandeFichier> demandes;
    QStringList ouverts;
};

TEST_F(ExportComptable, MoisProposeEtFenetre)
{
    struct Cas {
        QDate jour;
        QString mois;
        int annee;
    };
    // January has to step back into the previous year, and 31 December has no matching day in
    // November: both must still give the right month.
    for (const Cas &c : {Cas{QDate(2026, 3, 15), "Février", 2026}, Cas{QDate(2026, 1, 10), "Décembre", 2025},
                         Cas{QDate(2026, 12, 31), "Novembre", 2026}}) {
        app::dates::_fixer_aujourdhui(c.jour);
        DialogueExportComptable d;
        EXPECT_EQ(d.mois->currentText(), c.mois);
        EXPECT_EQ(d.annee->value(), c.annee);
    }
    DialogueExportComptable d;
    EXPECT_EQ(d.windowTitle(), "Export comptable du mois");
    EXPECT_EQ(d.minimumWidth(), 440);
    EXPECT_EQ(d.mois->count(), 12);
    EXPECT_EQ(d.mois->itemText(0), "Janvier");
    EXPECT_EQ(d.annee->minimum(), 2000);
    EXPECT_EQ(d.annee->maximum(), 2100);
    EXPECT_FALSE(d.chemin);
    const auto *boutons = d.findChild<QDialogButtonBox *>();
    EXPECT_EQ(boutons->button(QDialogButtonBox::Ok)->text(), "Créer le fichier…");
    EXPECT_EQ(boutons->button(QDialogButtonBox::Cancel)->text(), "Fermer");
    EXPECT_FALSE(tests::capturer(d, "export_comptable").isNull());
}

TEST_F(ExportComptable, CheminProposeEtAnnulation)
{
    // The slash cannot stay in a file name: it becomes an underscore, "Sté A_B", in the proposed
    // path.
    app::depot::definir_parametre("entreprise", "Sté A/B");
    DialogueExportComptable d;
    // reponse is empty, so the chooser counts as cancelled: no box, and the window stays open.
    EXPECT_EQ(exporter(d).nombre, 0);
    ASSERT_EQ(demandes.size(), 1u);
    EXPECT_EQ(demandes[0].titre, "Enregistrer l'export comptable");
    EXPECT_EQ(demandes[0].filtre, "Fichier Excel (*.xlsx)");
    EXPECT_EQ(demandes[0].depart, QDir::toNativeSeparators(fichier("Export comptable 2026-02 Sté A_B.xlsx")));
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);

    // The starting folder is worked out at each click: the home folder at first, then Documents
    // once it exists, even in the same window.
    QDir().mkpath(fichier("Documents"));
    exporter(d);
    ASSERT_EQ(demandes.size(), 2u);
    EXPECT_EQ(demandes[1].depart, QDir::toNativeSeparators(fichier("Documents/Export comptable 2026-02 Sté A_B.xlsx")));
}

TEST_F(ExportComptable, ExtensionAjouteeAuBesoin)
{
    // The check ignores case, so MAJ.XLSX is kept, while ancien.xls gets a second extension
    // because .xls is not the format written.
    const std::vector<std::pair<QString, QString>> cas{
        {"sans", "sans.xlsx"}, {"MAJ.XLSX", "MAJ.XLSX"}, {"ancien.xls", "ancien.xls.xlsx"}};
    for (const auto &[saisi, ecrit] : cas) {
        reponse = fichier(saisi);
        // A new window for each case, since a successful export closes it.
        DialogueExportComptable d;
        const tests::BoiteLue vue = exporter(d);
        EXPECT_EQ(vue.titre, "Export terminé");
        EXPECT_EQ(d.chemin, fichier(ecrit));
        EXPECT_TRUE(QFile::exists(fichier(ecrit))) << ecrit.toStdString();
    }
    // The file is written under the completed name only, with no leftover under the typed one.
    EXPECT_FALSE(QFile::exists(fichier("sans")));
}

TEST_F(ExportComptable, RefusEtEchecGardentLaFenetre)
{
    reponse = fichier("ouvert.xlsx");
    // Throwing the access error stands for a file locked by Excel, with no need for a real lock.
    compta::interne::_definir_enregistreur([](const app::ecriture_xlsx::Classeur &, const QString &chemin) {
        throw compta::ErreurAccesRefuse("Permission non accordée", chemin);
    });
    DialogueExportComptable d;
    tests::BoiteLue vue = exporter(d);
    EXPECT_EQ(vue.nombre, 1);
    EXPECT_EQ(vue.titre, "Fichier ouvert");
    EXPECT_EQ(vue.texte, "Impossible d'écrire le fichier : il est peut-être ouvert dans Excel. Fermez-le puis recommencez.");
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.chemin);

    // Back to the real writer, which now fails because the folder "absent" does not exist. The
    // same window is used again, as after a refusal the user can retry.
    compta::interne::_definir_enregistreur({});
    reponse = fichier("absent/mois.xlsx");
    vue = exporter(d);
    EXPECT_EQ(vue.nombre, 1);
    EXPECT_EQ(vue.titre, "Échec de l'export");
    EXPECT_TRUE(vue.texte.startsWith("L'export a échoué :\n"));
    // The detail after the heading varies with the system, so it only has to be non-empty.
    EXPECT_GT(vue.texte.size(), QString("L'export a échoué :\n").size());
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.chemin);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(ExportComptable, ResumeEtOuverture)
{
    reponse = fichier("vide.xlsx");
    {
        DialogueExportComptable d;
        const tests::BoiteLue vue = exporter(d, "OK");
        EXPECT_EQ(vue.titre, "Export terminé");
        // A month without invoices still produces a file and a summary with zero totals.
        EXPECT_EQ(vue.texte, "Fichier créé :\n" + reponse + "\n\n0 facture(s) — ventes HT 0,00 DH, TVA 0,00 DH.");
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(ouverts.isEmpty());
    }

    int numero = 1;
    for (const QString nom : {"Alpha", "Beta", "Gamma"}) {
        const qint64 id = app::depot::creer_client({{"nom", nom}});
        // Dated in February 2026, the month the window proposes; a delivery in another month would
        // not count.
        app::depot::creer_operation(id, {{"date_operation", "2026-02-10"},
                                         {"type_operation", "Livraison"},
                                         {"numero_bl", "260000" + QString::number(numero++)},
                                         {"montant_livraison", 120.0}});
    }
    reponse = fichier("fevrier.xlsx");
    DialogueExportComptable d;
    const tests::BoiteLue vue = exporter(d, "Ouvrir le fichier");
    // Only the invoice count and the closing notice are compared; the amounts between them are
    // left out.
    EXPECT_TRUE(vue.texte.startsWith("Fichier créé :\n" + reponse + "\n\n3 facture(s) — ventes HT "));
    // None of the three clients was given an ICE, so all three are counted in the notice.
    EXPECT_TRUE(vue.texte.endsWith(" DH.\n\n3 client(s) facturé(s) sans ICE : voir l'onglet Récap."));
    EXPECT_EQ(ouverts, QStringList{QDir::toNativeSeparators(reponse)});
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

} // namespace

// Fenêtre principale de TavuClient : alertes de la barre d'état, sauvegardes,
// copies, dossier des sauvegardes et restauration.
#include "app/ui/fenetre_principale.h"

#include "app/config.h"
#include "app/depot_clients.h"
#include "app/depot_operations.h"
#include "app/depot_test.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/onglet_accueil.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_documents.h"
#include "app/ui/onglet_echeancier.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/sauvegarde_ui.h"
#include "sauvegarde_commune.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QUrl>

#include "support/ecriture_test.h"

#include <gtest/gtest.h>

namespace fp = app::ui::fenetre_principale;
namespace su = app::ui::sauvegarde_ui;
namespace externe = app::sauvegarde_externe;
namespace drive = app::sauvegarde_drive;

namespace {

// Both status bar reminders must carry this style while they show a text. The tests compare the
// whole string, so even a changed space in the window's style sheet makes them fail.
const QString STYLE_ALERTE = QStringLiteral("color: #b3261e; font-weight: bold;");

// Reçoit les adresses « file: » que la fenêtre demande d'ouvrir.
class OuvreurDeDossiers : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival with duplicates, so that a test can count the openings as well as
    // check their target.
    QList<QUrl> adresses;
public slots:
    // Qt calls this slot by its name, given as the string "ouvrir" to setUrlHandler. Renaming it
    // or changing its single QUrl parameter breaks the link at run time, not at compile time.
    void ouvrir(const QUrl &adresse) { adresses << adresse; }
};

// Fixture for the tests that replace the file choosers and configure backup copies. Its helpers
// only set up the state of the copies; a window shows it once one of its update methods is called.
class FenetreSauvegardes : public tests::BaseClientPrete {
protected:
    // The replaced choosers are global and may hold lambdas that capture a test's local variables
    // by reference. They are removed here, before the base class cleans up, so that no later test
    // can call one whose variables are gone.
    void TearDown() override
    {
        su::_definir_choix_fichiers(nullptr, nullptr);
        externe::_definir_racines_de_test(std::nullopt);
        fp::_definir_choix_fichier({});
        BaseClientPrete::TearDown();
    }

    // Copie sur clé configurée, la dernière il y a `jours` jours.
    static void cle_en_retard(int jours)
    {
        const QString cle = tests::racine_temporaire() + "/CLE";
        externe::configurer(cle);
        // Records a copy without making one. The date is counted back from now, so with `jours` at
        // 9 the reminder reads "9 j" whatever the day the tests run.
        externe::_noter_copie(QDateTime::currentDateTime().addDays(-jours), cle);
    }
    // Copie Google Drive configurée et jamais faite.
    static void drive_jamais_copie() { drive::definir(true, tests::racine_temporaire() + "/Mon Drive"); }
    // Switches both kinds of copy off, because the settings made for one case would otherwise
    // still count in the next.
    static void aucune_copie_configuree()
    {
        externe::definir_options(false);
        drive::definir(false);
    }
};

TEST_F(FenetreSauvegardes, RappelDesCopiesEnRetard)
{
    fp::FenetrePrincipale f;
    EXPECT_EQ(f.alerte_copie->text(), "");
    EXPECT_EQ(f.alerte_copie->toolTip(), "");

    struct Cas {
        const char *nom;
        bool cle, drive;
        QString texte;
    };
    // Each reminder brings its own three trailing spaces, so the text for two is the plain joining
    // of both, key first. The case without any copy comes last on purpose: it follows cases that
    // filled the label, and so shows that the text and the tooltip are really erased.
    const QList<Cas> cas{
        {"les deux", true, true, "⚠ Copie sur clé en retard (9 j)   ⚠ Aucune copie Google Drive   "},
        {"clé seule", true, false, "⚠ Copie sur clé en retard (9 j)   "},
        {"aucune", false, false, ""},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        aucune_copie_configuree();
        if (c.cle)
            cle_en_retard(9);
        if (c.drive)
            drive_jamais_copie();
        // Emptied by hand, so that a text found there after the update can only have been written
        // by that update.
        f.onglet_clients->etat_copie->clear();
        f.mettre_a_jour_alerte();  // le rappel des copies passe d'abord
        EXPECT_EQ(f.alerte_copie->text(), c.texte);
        if (!c.texte.isEmpty()) {
            EXPECT_EQ(f.alerte_copie->styleSheet(), STYLE_ALERTE);
            EXPECT_EQ(f.alerte_copie->toolTip(),
                      "Clé USB : branchez-la. Google Drive : vérifiez que l'application Google Drive est ouverte. "
                      "Copie immédiate : menu Fichier.");
        } else {
            EXPECT_EQ(f.alerte_copie->toolTip(), "");
        }
        // La liste des clients a refait son propre rappel.
        EXPECT_FALSE(f.onglet_clients->etat_copie->text().isEmpty());
    }
}

TEST_F(FenetreSauvegardes, AlerteDesTitresEnRetard)
{
    fp::FenetrePrincipale f;
    EXPECT_EQ(f.alerte->text(), "");
    const qint64 client = app::depot::creer_client({{"nom", "Retard"}});
    // Three cheques due yesterday and still "En attente" give the count of 3 expected below. The
    // dates are relative to today, so the titles are late on any day the test runs.
    for (int i = 0; i < 3; ++i)
        app::depot::creer_operation(client, {{"date_operation", QDate::currentDate().addDays(-20).toString(Qt::ISODate)},
                                             {"type_operation", "Paiement"},
                                             {"mode_paiement", "Chèque à échéance"}, {"statut_paiement", "En attente"},
                                             {"numero_cheque", QString::number(500 + i)},
                                             {"date_echeance", QDate::currentDate().addDays(-1).toString(Qt::ISODate)},
                                             {"montant_paye", 10.0}});
    cle_en_retard(9);
    // One call refreshes both labels: the late titles in `alerte` and, further down, the late key
    // copy in `alerte_copie`.
    f.mettre_a_jour_alerte();
    EXPECT_EQ(f.alerte->text(), "⚠ 3 chèque(s)/effet(s) en retard d'encaissement  ");
    EXPECT_EQ(f.alerte->styleSheet(), STYLE_ALERTE);
    EXPECT_EQ(f.alerte->toolTip(), "Cliquez pour voir l'onglet Échéancier (les filtres actifs sont remis à zéro, "
                                   "pour être sûr de tous les voir)");
    EXPECT_EQ(f.alerte_copie->text(), "⚠ Copie sur clé en retard (9 j)   ");  // rappel des copies compris

    // The rows go straight through SQL and the window is not told, so the alert can only disappear
    // because the next update counts the titles again.
    tests::ecrire(conn(), "DELETE FROM operations");
    f.mettre_a_jour_alerte();
    EXPECT_EQ(f.alerte->text(), "");
    EXPECT_EQ(f.alerte->toolTip(), "");
}

TEST_F(FenetreSauvegardes, ActionsDeSauvegardeEtDeCopie)
{
    fp::FenetrePrincipale f;
    // Counted beforehand, because the test relies on one more archive appearing and not on the
    // folder being empty at the start.
    const int archives = sauvegarde_commune::lister().size();
    // The action is passed as a function because its message box is modal: the call would block
    // until somebody closed the box, which the helper does after reading its title.
    EXPECT_EQ(tests::lire_et_fermer([&] { f.sauvegarder(); }).titre, "Sauvegarde effectuée");
    EXPECT_EQ(sauvegarde_commune::lister().size(), archives + 1);
    const QString choisie = tests::racine_temporaire() + "/choisie.zip";
    // Stands in for the dialog that asks where to save and always answers the same path. The
    // second argument, for the dialog that picks a file to open, is left unset.
    su::_definir_choix_fichiers([&](QWidget *, const QString &, const QString &, const QString &) { return choisie; },
                                nullptr);
    EXPECT_EQ(tests::lire_et_fermer([&] { f.sauvegarder_vers(); }).titre, "Sauvegarde effectuée");
    EXPECT_EQ(sauvegarde_commune::verifier(choisie).clients, 0);
    EXPECT_TRUE(QFile::exists(choisie));

    // Après une copie réussie, le rappel disparaît aussitôt.
    cle_en_retard(9);
    drive_jamais_copie();
    f.mettre_a_jour_copie();
    ASSERT_FALSE(f.alerte_copie->text().isEmpty());
    // The two copies are made one after the other to show that each one withdraws only its own
    // half of the reminder: the Google Drive part remains after the key copy and goes after the
    // second.
    EXPECT_EQ(tests::lire_et_fermer([&] { f.copier_sur_cle(); }).titre, "Copie effectuée");
    EXPECT_EQ(f.alerte_copie->text(), "⚠ Aucune copie Google Drive   ");
    EXPECT_EQ(tests::lire_et_fermer([&] { f.copier_sur_drive(); }).titre, "Copie effectuée");
    EXPECT_EQ(f.alerte_copie->text(), "");
}

TEST_F(FenetreSauvegardes, DossierDesSauvegardesCreepuisOuvert)
{
    const QString dossier = app::config::DOSSIER_SAUVEGARDES();
    // The folder is removed first, so that its presence at the end proves that the window creates
    // it before opening it.
    QDir(dossier).removeRecursively();
    ASSERT_FALSE(QDir(dossier).exists());
    OuvreurDeDossiers ouvreur;
    // The handler is global to the process and points to a local object. It must be unset before
    // `ouvreur` is destroyed, and until then no real file manager opens.
    QDesktopServices::setUrlHandler("file", &ouvreur, "ouvrir");
    fp::FenetrePrincipale f;
    f.ouvrir_dossier_sauvegardes();
    f.ouvrir_dossier_sauvegardes();  // déjà là : pas une erreur
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(QDir(dossier).exists());
    EXPECT_EQ(ouvreur.adresses, (QList<QUrl>{QUrl::fromLocalFile(dossier), QUrl::fromLocalFile(dossier)}));
}

TEST_F(FenetreSauvegardes, RestaurationSeulementQuandElleALieu)
{
    const qint64 dupont = app::depot::creer_client({{"nom", "Dupont"}});
    // The archive is made between the two clients, so it holds Dupont alone while the live
    // database holds Dupont and Martin. Counting clients afterwards tells the outcomes apart: 1
    // after a restoration, 2 otherwise.
    const QString archive = sauvegarde_commune::creer(tests::racine_temporaire() + "/reference.zip");
    app::depot::creer_client({{"nom", "Martin"}});
    fp::FenetrePrincipale f;
    QStringList titres_choix;
    QString reponse;
    // Installed once for all the cases: `reponse` is captured by reference, so each case changes
    // the answer by assigning it. An empty answer plays the cancelled dialog.
    su::_definir_choix_fichiers(nullptr, [&](QWidget *parent, const QString &titre, const QString &depart,
                                             const QString &filtres) {
        EXPECT_EQ(parent, &f);
        EXPECT_EQ(depart, sauvegarde_commune::dossier());
        EXPECT_EQ(filtres, "Sauvegarde Tavu (*.zip);;Ancienne sauvegarde TavuClient (*.db)");
        titres_choix << titre;
        return reponse;
    });

    struct Cas {
        const char *nom;
        QString fichier;
        QString bouton;  // réponse à la confirmation
        bool restauree;
    };
    // The case that restores must stay last, since it removes Martin and the two others expect
    // both clients.
    for (const Cas &c : {Cas{"dialogue annulé", "", "", false}, Cas{"confirmation annulée", archive, "Annuler", false},
                         Cas{"faite", archive, "Restaurer", true}}) {
        SCOPED_TRACE(c.nom);
        // Puts the window in a state that a restoration must undo: a client loaded, the documents
        // tab in front and a marker text in the schedule summary. A cancelled attempt must leave
        // all three as they are.
        f.onglet_fiche->charger_client(dupont);
        f.onglets->setCurrentIndex(fp::ONGLET_DOCUMENTS);
        f.onglet_echeancier->resume->setText("ancien");
        titres_choix.clear();
        reponse = c.fichier;
        QStringList boites;
        {
            tests::RepondeurModal repondeur([&](QWidget *w) {
                auto *boite = qobject_cast<QMessageBox *>(w);
                if (!boite) {
                    w->close();
                    return;
                }
                boites << boite->windowTitle();
                // Only a box with a check box gets the answer of the case, which singles out the
                // confirmation. The other message boxes are noted and closed, so the final
                // "Restauration effectuée" does not block the test.
                for (QAbstractButton *b : boite->buttons())
                    if (boite->checkBox() && b->text() == c.bouton) {
                        b->click();
                        return;
                    }
                boite->close();
            });
            f.restaurer();
        }

        EXPECT_EQ(titres_choix, (QStringList{"Choisir la sauvegarde à restaurer"}));
        // Without a file no box may appear. With one, the confirmation is expected, followed by
        // the success box only if it was accepted.
        const QStringList attendues = c.fichier.isEmpty() ? QStringList{}
                                      : c.restauree
                                          ? QStringList{"Restaurer la sauvegarde", "Restauration effectuée"}
                                          : QStringList{"Restaurer la sauvegarde"};
        EXPECT_EQ(boites, attendues);
        EXPECT_EQ(app::depot::lister_clients().size(), c.restauree ? 1 : 2);
        EXPECT_EQ(f.onglets->currentIndex(), c.restauree ? fp::ONGLET_CLIENTS : fp::ONGLET_DOCUMENTS);
        EXPECT_EQ(f.onglet_fiche->client_id.has_value(), !c.restauree);
        EXPECT_EQ(f.onglet_echeancier->resume->text() != "ancien", c.restauree);
    }
}

} // namespace

#include "test_fenetre_principale_sauvegardes.moc"

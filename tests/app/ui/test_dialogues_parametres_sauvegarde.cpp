// Fenêtre « Paramètres » : onglet Sauvegarde et enregistrement de tous les réglages.
#include "app/ui/dialogues.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_apparence.h"
#include "app/depot_listes.h"
#include "app/depot_parametres.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/widgets.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace depot = app::depot;
namespace dlg = app::ui::dialogues;
namespace se = app::sauvegarde_externe;
namespace sd = app::sauvegarde_drive;

namespace {

// Checks the backup tab and the effects of saving by filling the fields, calling enregistrer and
// reading back the settings, the files and the boxes shown, kept as Vue values. Together the tests
// fix the order of a save: the USB folder, then the Drive folder, then the settings and last the
// images. A refused folder therefore leaves the settings unwritten, while a refused image comes
// after them. The drive roots, the HOME variable and the session are replaced for the tests, so
// the real computer does not affect the results.
struct Vue {
    QString titre, texte;
};

// Shared tools for the save tests: a recorder of written keys, a save that answers its own boxes,
// and a controlled home folder.
class ParametresSauvegarde : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        QDir().mkpath(maison);
        // An empty list means that no removable drive is plugged in, whatever the computer really
        // has.
        se::_definir_racines_de_test(QStringList{});
    }
    void TearDown() override
    {
        // A missing value, unlike an empty list, removes the replacement so that later tests do
        // not inherit it.
        se::_definir_racines_de_test(std::nullopt);
        serveur_reseau::definir_session_active(nullptr);
        app::base_donnees::fermer();
    }
    static void connecter(const QString &role)
    {
        serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
            "http://127.0.0.1:8091", "jeton", QJsonObject{{"nom_utilisateur", "marie"}, {"role", role}}));
    }
    // Clés écrites dans parametres à partir de maintenant, dans l'ordre.
    static void noter_ecritures()
    {
        auto &c = app::base_donnees::connexion();
        // Call this after building the window, or writes made at opening would be counted too. A
        // second call fails while the table and trigger still exist, which is why callers that
        // repeat it drop both first.
        c.executer("CREATE TEMP TABLE ecrites (cle TEXT)");
        // The trigger fires on insertions, so a plain UPDATE of parametres would not be listed.
        c.executer("CREATE TEMP TRIGGER ecrite AFTER INSERT ON parametres BEGIN "
                   "INSERT INTO ecrites VALUES (NEW.cle); END");
        c.valider();
    }
    static QStringList ecrites()
    {
        QStringList cles;
        // Sorting by rowid gives the keys in the order they were written, which the tests compare
        // as well.
        for (const auto &l : app::base_donnees::connexion().lignes("SELECT cle FROM ecrites ORDER BY rowid"))
            cles << l.valeur(0).toString();
        return cles;
    }
    // Enregistre en lisant chaque boîte montrée ; `reponse` choisit le bouton.
    QList<Vue> enregistrer(dlg::DialogueParametres &f, const QString &reponse = {})
    {
        QList<Vue> vues;
        // The title and text are copied while the box is open. If the requested button exists it
        // is clicked, and otherwise the box is closed, so a save cannot stay blocked on an
        // unexpected message.
        tests::RepondeurModal repondeur([&](QWidget *w) {
            auto *boite = qobject_cast<QMessageBox *>(w);
            if (boite)
                vues << Vue{boite->windowTitle(), boite->text()};
            if (boite && !reponse.isEmpty())
                for (QAbstractButton *b : boite->buttons())
                    if (b->text() == reponse) {
                        b->click();
                        return;
                    }
            w->close();
        });
        // This returns once its boxes are closed, so vues is complete at that point.
        f.enregistrer();
        return vues;
    }
    static QString image(const QString &nom)
    {
        QImage i(4, 4, QImage::Format_RGB32);
        i.fill(Qt::blue);
        const QString chemin = tests::racine_temporaire() + "/" + nom;
        i.save(chemin, "PNG");
        return chemin;
    }
    // SetUp creates this folder, and HOME points to the same path, so a test can make Google Drive
    // appear by adding a subfolder.
    const QString maison = tests::racine_temporaire() + "/maison";
    const tests::VariableTemporaire home{"HOME", tests::racine_temporaire() + "/maison"};
};

TEST_F(ParametresSauvegarde, SansReglages)
{
    dlg::DialogueParametres f;
    EXPECT_EQ(f.usb_etat->text(), "Aucun dossier choisi.");
    EXPECT_FALSE(f.usb_actif->isChecked());
    // With no settings saved, the USB copy proposes every 7 days and 8 copies kept.
    EXPECT_EQ(f.usb_intervalle->value(), 7);
    EXPECT_EQ(f.usb_copies->value(), 8);
    // Both copy counts start at 2, so a single copy cannot be chosen.
    EXPECT_EQ(QList<int>({f.usb_copies->minimum(), f.usb_copies->maximum()}), QList<int>({2, 60}));
    EXPECT_EQ(QList<int>({f.drive_copies->minimum(), f.drive_copies->maximum()}), QList<int>({2, 365}));
    EXPECT_EQ(QList<int>({f.usb_intervalle->minimum(), f.usb_intervalle->maximum(), f.drive_intervalle->minimum(),
                          f.drive_intervalle->maximum()}),
              QList<int>({1, 60, 1, 60}));
    EXPECT_EQ(f.usb_intervalle->suffix(), " jours");
    EXPECT_EQ(f.drive_intervalle->suffix(), " jour(s)");
    EXPECT_EQ(f.drive_etat->text(), "Aucun dossier choisi.   (Google Drive pour ordinateur introuvable sur ce PC)");

    QDir().mkpath(maison + "/Google Drive");
    // A second window is needed because the first one wrote its Drive text before the folder
    // existed.
    dlg::DialogueParametres g;
    EXPECT_EQ(g.drive_etat->text(), "Aucun dossier choisi.   (Google Drive trouvé ici : " + maison + "/Google Drive)");
    QString depart;
    // The replaced picker notes the folder it is asked to start from and returns an empty path, as
    // if cancelled.
    g.choisir_dossier = [&](const QString &, const QString &d) {
        depart = d;
        return QString();
    };
    g.choisir_dossier_drive();
    // With no folder chosen yet, the picker starts in the Drive folder that was found.
    EXPECT_EQ(depart, maison + "/Google Drive");
}

TEST_F(ParametresSauvegarde, EtatDeLaCle)
{
    const QString racine = tests::racine_temporaire() + "/CLE";
    // This folder plays a plugged-in key: it has to be declared as a root for the path below it to
    // be seen as being on a key.
    se::_definir_racines_de_test(QStringList{racine});
    se::configurer(racine + "/Tavu");
    {
        dlg::DialogueParametres f;
        EXPECT_EQ(f.usb_etat->text(), racine + "/Tavu   (clé détectée)");
    }
    // Deleting the root plays unplugging the key. The saved path remains, and only the state in
    // brackets changes.
    QDir(racine).removeRecursively();
    dlg::DialogueParametres f;
    EXPECT_EQ(f.usb_etat->text(), racine + "/Tavu   (clé non branchée en ce moment)");

    // Un dossier sur le disque des données : la question d'abord.
    const QString sur_le_disque = tests::racine_temporaire() + "/ailleurs";
    f.choisir_dossier = [&](const QString &, const QString &) { return sur_le_disque; };
    // The box is unticked first, so that finding it ticked at the end proves that accepting a
    // folder did it.
    f.usb_actif->setChecked(false);
    QString question;
    {
        // Each answer lives in its own block, so the first responder is gone before the second is
        // installed.
        tests::RepondeurModal r([&](QWidget *w) {
            auto *b = qobject_cast<QMessageBox *>(w);
            question = b->windowTitle();
            for (QAbstractButton *bouton : b->buttons())
                if (bouton->text() == "Choisir un autre dossier")
                    bouton->click();
        });
        f.choisir_dossier_usb();
    }
    EXPECT_EQ(question, "Ce dossier n'est pas sur une clé");
    // Choosing another folder leaves no trace: no pending path, and the box stays unticked.
    EXPECT_EQ(f._nouveau_dossier, std::nullopt);
    EXPECT_FALSE(f.usb_actif->isChecked());
    {
        tests::RepondeurModal r([&](QWidget *w) {
            for (QAbstractButton *bouton : qobject_cast<QMessageBox *>(w)->buttons())
                if (bouton->text() == "Utiliser quand même")
                    bouton->click();
        });
        f.choisir_dossier_usb();
    }
    // Once accepted, the folder is displayed as new and still to be saved.
    EXPECT_EQ(f.usb_etat->text(), sur_le_disque + "   (nouveau, à enregistrer)");
    EXPECT_TRUE(f.usb_actif->isChecked());
}

TEST_F(ParametresSauvegarde, SanteTroisLignes)
{
    dlg::DialogueParametres f;
    auto *actualiser = f._groupe_sante->findChild<QPushButton *>();
    ASSERT_NE(actualiser, nullptr);
    // Refreshing several times shows whether the old lines are replaced or pile up: three must
    // remain, not three more per click.
    for (int i = 0; i < 3; ++i)
        actualiser->click();
    // Objects given to deleteLater are destroyed when this event is delivered. No event loop is
    // running here, so it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(f._sante_lignes->count(), 3);
    QStringList textes;
    QStringList couleurs;
    for (int i = 0; i < 3; ++i) {
        // Each line holds two labels in order of creation: a coloured mark, then the text.
        const auto etiquettes = f._sante_lignes->itemAt(i)->widget()->findChildren<QLabel *>();
        ASSERT_EQ(etiquettes.size(), 2);
        couleurs << etiquettes[0]->styleSheet();
        textes << etiquettes[1]->text();
    }
    EXPECT_EQ(textes[2], "Dernière copie sur Google Drive : jamais  (non configurée)");
    // Grey marks a copy that is not configured, unlike the red of the first line.
    EXPECT_EQ(couleurs[2], "color: #9aa0a6; font-size: 14pt;");
    EXPECT_EQ(couleurs[0], "color: #d14343; font-size: 14pt;");
}

TEST_F(ParametresSauvegarde, ClesEcritesSelonLeRole)
{
    struct Cas {
        std::optional<QString> role;
        QStringList cles;
    };
    // The keys are grouped by the right needed to write them. The expected list joins the groups
    // in writing order, so a save that wrote the same keys in another order would fail.
    const QStringList affichage = {"theme", "taille_texte", "unite_travail"};
    const QStringList accueil = {"apparence_nom_utilisateur", "apparence_logo_position"};
    const QStringList listes = {"commerciaux", "activites", "types_livraison"};
    const QStringList entreprise = {"entreprise", "tva", "documents_pied_page", "documents_logo"};
    const QStringList reseau = {"mode_poste", "adresse_poste_principal"};
    for (const Cas &c : {Cas{std::nullopt, entreprise + listes + affichage + reseau + accueil},
                         Cas{QString("employe"), listes + affichage + accueil},
                         Cas{QString("lecture_seule"), affichage + accueil}}) {
        SCOPED_TRACE(c.role.value_or("admin").toStdString());
        if (c.role)
            connecter(*c.role);
        // The name is reset at each turn, because the case without a session has just replaced it
        // with "Tissus Atlas".
        depot::definir_parametre("entreprise", "Avant");
        dlg::DialogueParametres f;
        // The field is changed even for roles that may not save it. With a role set "Avant" must
        // survive, and without one the name is stored trimmed.
        f.entreprise->setText("  Tissus Atlas ");
        f.commerciaux->setPlainText("Karim");
        // Recording starts after the reset and the opening, so the list holds the keys of the save
        // alone.
        noter_ecritures();
        const QList<Vue> vues = enregistrer(f);
        EXPECT_TRUE(vues.isEmpty());
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(ecrites(), c.cles);
        EXPECT_EQ(depot::parametre("entreprise"), c.role ? "Avant" : "Tissus Atlas");
        // Both objects are removed so that the next turn can create them again.
        app::base_donnees::connexion().executer("DROP TABLE temp.ecrites");
        app::base_donnees::connexion().executer("DROP TRIGGER temp.ecrite");
    }
}

TEST_F(ParametresSauvegarde, TvaEtListesEcrites)
{
    struct Cas {
        double taux;
        QString ecrit;
    };
    // The rate is stored with a point and no useless zeros, although the field displays it with
    // two decimals: 7.5 is written "7.5" and 20 is written "20".
    for (const Cas& c : {Cas{20, "20"}, Cas{7.5, "7.5"}, Cas{19.6, "19.6"}, Cas{0, "0"}, Cas{100, "100"}, Cas{5.25, "5.25"}}) {
        dlg::DialogueParametres f;
        f.tva->setValue(c.taux);
        enregistrer(f);
        EXPECT_EQ(depot::parametre("tva"), c.ecrit) << c.taux;
    }
    dlg::DialogueParametres f;
    // The fields are not cleaned alike. Activities lose blank lines and outer spaces, and the
    // footer loses its trailing blank lines but keeps the one between its two lines.
    f.activites->setPlainText("\n   \n  Tissage ");
    f.commerciaux->setPlainText("");
    // Saving keeps the repeated line, so "Camion" is stored twice.
    f.types_livraison->setPlainText("Camion\nCamion");
    f.pied_documents->setPlainText("Ligne 1\n\nLigne 2\n\n\n");
    // The label is chosen here, but the code "gauche" is what gets stored.
    f.position_logo->setCurrentText("Gauche");
    enregistrer(f);
    EXPECT_EQ(depot::parametre("activites"), "Tissage");
    EXPECT_EQ(depot::parametre("commerciaux"), "");
    EXPECT_EQ(depot::parametre("types_livraison"), "Camion\nCamion");
    EXPECT_EQ(depot::parametre("documents_pied_page"), "Ligne 1\n\nLigne 2");
    EXPECT_EQ(depot::parametre("apparence_logo_position"), "gauche");
}

TEST_F(ParametresSauvegarde, Images)
{
    const QString apparence = app::config::DOSSIER_DONNEES() + "/apparence";
    // Both images are installed first, so that replacing one and removing the other have real
    // files to act on.
    depot::definir_logo(image("ancien.png"));
    depot::definir_fond_ecran(image("fond.png"));
    // Without this check, the later test that the file is gone could pass for a file that was
    // never there.
    ASSERT_TRUE(QFile::exists(apparence + "/apparence_logo.png"));
    {
        dlg::DialogueParametres f;
        const QString jpg = tests::racine_temporaire() + "/nouveau.jpg";
        QImage(4, 4, QImage::Format_RGB32).save(jpg, "JPG");
        // The pending values are set directly, without going through the picker or the remove
        // button.
        f._nouveau_logo = jpg;
        f._retirer_fond_demande = true;
        EXPECT_TRUE(enregistrer(f).isEmpty());
    }
    // The stored name carries the extension, so replacing a PNG with a JPG changes the setting and
    // must also delete the old file.
    EXPECT_EQ(depot::parametre("apparence_logo"), "apparence_logo.jpg");
    EXPECT_FALSE(QFile::exists(apparence + "/apparence_logo.png"));
    EXPECT_TRUE(QFile::exists(apparence + "/apparence_logo.jpg"));
    EXPECT_EQ(depot::parametre("apparence_fond_ecran"), "");
    EXPECT_FALSE(QFile::exists(apparence + "/apparence_fond_ecran.png"));

    {
        dlg::DialogueParametres f;
        // A save with no image change must not touch the two image keys.
        noter_ecritures();
        enregistrer(f);
        EXPECT_FALSE(ecrites().contains("apparence_logo"));
        EXPECT_FALSE(ecrites().contains("apparence_fond_ecran"));
        app::base_donnees::connexion().executer("DROP TABLE temp.ecrites");
        app::base_donnees::connexion().executer("DROP TRIGGER temp.ecrite");
    }

    struct Cas {
        QString fichier, texte;
    };
    // The message gives the extension in lower case, so "fond.GIF" is reported as ".gif", and a
    // name without one as "(aucun)".
    for (const Cas &c : {Cas{"fond.GIF", "Format d'image non reconnu : .gif"}, Cas{"fond", "Format d'image non reconnu : (aucun)"}}) {
        QFile(tests::racine_temporaire() + "/" + c.fichier).open(QIODevice::WriteOnly);
        dlg::DialogueParametres f;
        f._nouveau_fond = tests::racine_temporaire() + "/" + c.fichier;
        // A valid logo is pending as well. The stored logo must stay the JPG, so a refused
        // background also stops the logo change.
        f._nouveau_logo = image("autre.png");
        f.theme->setCurrentIndex(f.theme->findData("clair"));
        const QList<Vue> vues = enregistrer(f);
        ASSERT_EQ(vues.size(), 1);
        EXPECT_EQ(vues[0].titre, "Image de fond invalide");
        EXPECT_EQ(vues[0].texte, c.texte);
        // The window is not accepted, yet the theme is already stored: the refusal does not undo
        // the settings written before it.
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(depot::parametre("theme"), "clair");
        EXPECT_EQ(depot::parametre("apparence_logo"), "apparence_logo.jpg");
    }
}

TEST_F(ParametresSauvegarde, DossiersInutilisables)
{
    // An ordinary file is used as the parent folder. No folder can be created beneath it, so the
    // failure does not depend on access rights.
    QFile fichier(tests::racine_temporaire() + "/fichier");
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.close();
    {
        dlg::DialogueParametres f;
        f._nouveau_dossier = fichier.fileName() + "/cle";
        f.theme->setCurrentIndex(f.theme->findData("sombre"));
        const QList<Vue> vues = enregistrer(f);
        ASSERT_EQ(vues.size(), 1);
        EXPECT_EQ(vues[0].titre, "Dossier inutilisable");
        EXPECT_TRUE(vues[0].texte.startsWith("Impossible d'écrire dans ce dossier :\n")) << vues[0].texte.toStdString();
        EXPECT_TRUE(vues[0].texte.endsWith("\n\nLa clé est peut-être protégée en écriture ou pleine."));
        // The second argument is returned when the key is missing, so "absent" proves that the
        // theme was not written at all.
        EXPECT_EQ(depot::parametre("theme", "absent"), "absent");
        EXPECT_FALSE(QFile::exists(se::_fichier_reglages()));
    }
    dlg::DialogueParametres f;
    // The USB part is valid this time and only the Drive folder fails.
    f.usb_intervalle->setValue(12);
    f._dossier_drive = fichier.fileName() + "/Drive";
    const QList<Vue> vues = enregistrer(f);
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].titre, "Dossier Google Drive inutilisable");
    EXPECT_TRUE(vues[0].texte.endsWith("\n\nVérifiez que l'application Google Drive est ouverte et connectée."));
    // The USB settings are saved before the Drive folder is tried, so the 12 days remain although
    // the save stops there.
    EXPECT_EQ(se::charger_reglages().value("usb_intervalle_jours").toInt(), 12);
    EXPECT_EQ(depot::parametre("theme", "absent"), "absent");
}

TEST_F(ParametresSauvegarde, ThemeSombreAppliqueAvantLaFermeture)
{
    dlg::DialogueParametres f;
    f.theme->setCurrentIndex(f.theme->findData("sombre"));
    // The save must change the look of the running application as well as store the choice.
    enregistrer(f);
    EXPECT_EQ(depot::parametre("theme"), "sombre");
    // Lightness runs from 0 to 255, so a window colour below 128 is in the dark half.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

}  // namespace

// Actions de sauvegarde du menu Fichier : sauvegarde, copies, restauration
// avec ses vérifications et sa confirmation.
#include "app/ui/sauvegarde_ui.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "serveur_reseau.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace se = app::sauvegarde_externe;
namespace sd = app::sauvegarde_drive;
namespace su = app::ui::sauvegarde_ui;
namespace sc = sauvegarde_commune;

namespace {

// Copy of what a message box showed, kept because the box itself may be gone when the test makes
// its checks. defaut and echap hold button texts and stay empty without such a button; case_cochee
// has no value when the box has no check box, which differs from an unticked one.
struct Boite {
    QString titre, texte;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QStringList boutons{};
    QString defaut{}, echap{};
    std::optional<bool> case_cochee{};
};

// Chaque boîte modale est lue puis reçoit la réponse `repondre` (par défaut : fermée).
class Boites {
public:
    // Receives the live box, after its content has been copied into vues. The function must close
    // it or click a button, otherwise the modal call under test stays blocked.
    std::function<void(QMessageBox *)> repondre;
    // Grows from one call of pendant to the next; a test that counts boxes per action clears it in
    // between.
    QList<Boite> vues;
    // Stays true once a box has appeared under an override cursor; clearing vues does not reset
    // it.
    bool curseur_pendant = false;

    // The responder exists only while this call runs, so the action must open its boxes before it
    // returns.
    void pendant(const std::function<void()> &action)
    {
        tests::RepondeurModal repondeur([this](QWidget *w) {
            auto *boite = qobject_cast<QMessageBox *>(w);
            // Other modal windows are closed without being recorded, so they do not count in vues.
            if (!boite) {
                w->close();
                return;
            }
            Boite b{boite->windowTitle(), boite->text(), boite->icon()};
            for (QAbstractButton *bouton : boite->buttons())
                b.boutons << bouton->text();
            if (boite->defaultButton())
                b.defaut = boite->defaultButton()->text();
            if (boite->escapeButton())
                b.echap = boite->escapeButton()->text();
            if (boite->checkBox())
                b.case_cochee = boite->checkBox()->isChecked();
            curseur_pendant = curseur_pendant || QApplication::overrideCursor();
            // Recorded before the answer, which may change the check box or close the box.
            vues << b;
            if (repondre)
                repondre(boite);
            else
                boite->close();
        });
        action();
    }
};

// Each test starts with one client in the database, hence the counts of 1 read back from the
// archives.
class ActionsSauvegarde : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        app::depot::creer_client({{"nom", "Dupont"}});
    }
    // The file choosers, the copy hook and the session are global. Some of the functions installed
    // capture local variables of a test by reference, so they must be removed before another test
    // can call them.
    void TearDown() override
    {
        su::_definir_choix_fichiers(nullptr, nullptr);
        se::_definir_racines_de_test(std::nullopt);
        se::_definir_crochet_de_test(nullptr);
        serveur_reseau::definir_session_active(nullptr);
        app::base_donnees::fermer();
    }
    // Compares the whole text of the button. If none matches, nothing is clicked and the box stays
    // open.
    static void cliquer(QMessageBox *boite, const QString &texte)
    {
        for (QAbstractButton *b : boite->buttons())
            if (b->text() == texte)
                b->click();
    }
    QMainWindow fenetre;
    Boites boites;
};

TEST_F(ActionsSauvegarde, Description)
{
    sc::Verification combinee;
    combinee.clients = 12;
    combinee.operations = 340;
    // The article count appears in the sentence only with this flag; the second case leaves it
    // unset and has no stock part.
    combinee.tavustock = true;
    combinee.articles = 57;
    // The text keeps hours and minutes and drops the seconds. Without a date, as in the second
    // case, the whole line disappears.
    combinee.date = "2024-03-05T14:07:09";
    EXPECT_EQ(su::_description(combinee),
              "12 client(s) et 340 opération(s), 57 article(s) de stock\nSauvegarde du 2024-03-05 à 14:07");
    sc::Verification ancienne;
    ancienne.clients = 3;
    ancienne.ancien_format = true;
    EXPECT_EQ(su::_description(ancienne), "3 client(s) et 0 opération(s)");
}

TEST_F(ActionsSauvegarde, SauvegarderMaintenantEtVers)
{
    QString chemin;
    boites.pendant([&] { chemin = su::sauvegarder_maintenant(&fenetre); });
    // Opening the archive again proves that the returned path leads to a usable backup, not merely
    // to an existing file.
    EXPECT_EQ(sc::verifier(chemin).clients, 1);
    EXPECT_EQ(fenetre.statusBar()->currentMessage(), "Sauvegarde créée : " + chemin);
    ASSERT_EQ(boites.vues.size(), 1);
    EXPECT_EQ(boites.vues[0].titre, "Sauvegarde effectuée");
    EXPECT_EQ(boites.vues[0].texte, "TavuClient et TavuStock ont été sauvegardés ensemble ici :\n\n" + chemin);

    const QString dossier = tests::racine_temporaire();
    struct Cas {
        QString choisi;
        std::optional<QString> attendu;
    };
    // An empty choice means cancelled: no value and no box. A name without extension receives
    // .zip, while .ZIP is accepted as it is, so the extension is compared without regard to case.
    for (const Cas &c : {Cas{"", std::nullopt}, Cas{dossier + "/x", dossier + "/x.zip"},
                         Cas{dossier + "/X.ZIP", dossier + "/X.ZIP"}}) {
        QString titre, depart, filtres;
        // Replaces the file dialog and keeps what it was asked to show. It is installed again on
        // each round because it refers to variables of that round.
        su::_definir_choix_fichiers(
            [&](QWidget *, const QString &t, const QString &d, const QString &f) {
                titre = t;
                depart = d;
                filtres = f;
                return c.choisi;
            },
            nullptr);
        boites.vues.clear();
        std::optional<QString> r;
        boites.pendant([&] { r = su::sauvegarder_vers(&fenetre); });
        EXPECT_EQ(r, c.attendu);
        EXPECT_EQ(titre, "Sauvegarder vers…");
        // The dialog proposes a file name inside the usual backup folder.
        EXPECT_EQ(depart, QDir(sc::dossier()).filePath("sauvegarde_tavu.zip"));
        EXPECT_EQ(filtres, "Sauvegarde Tavu (*.zip)");
        EXPECT_EQ(boites.vues.size(), c.attendu ? 1 : 0);
        if (c.attendu) {
            EXPECT_EQ(sc::verifier(*c.attendu).clients, 1);
        }
    }
}

TEST_F(ActionsSauvegarde, RestaurationRefuseeAvantDeLireLeFichier)
{
    const QString abime = tests::racine_temporaire() + "/abime.zip";
    QFile f(abime);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These few bytes are not a zip archive. The same file serves for the three attempts, so the
    // box shown tells which check stopped the restoration.
    f.write("abîmé");
    f.close();

    app::depot::definir_mode_poste("secondaire");
    // Starts at true so that the refusal has to come from the call.
    bool r = true;
    boites.pendant([&] { r = su::restaurer_depuis(&fenetre, abime); });
    EXPECT_FALSE(r);
    ASSERT_EQ(boites.vues.size(), 1);
    // The secondary role is reported although the file is damaged too: this check comes before the
    // reading of the archive.
    EXPECT_EQ(boites.vues[0].titre, "Restaurer sur le poste principal");
    EXPECT_TRUE(boites.vues[0].texte.startsWith("Ce poste est un poste SECONDAIRE"));

    // Back on the main machine, the same file gets as far as the verification and is refused
    // there.
    app::depot::definir_mode_poste("principal");
    boites.vues.clear();
    boites.pendant([&] { r = su::restaurer_depuis(&fenetre, abime); });
    EXPECT_FALSE(r);
    ASSERT_EQ(boites.vues.size(), 1);
    EXPECT_EQ(boites.vues[0].titre, "Sauvegarde inutilisable");
    EXPECT_EQ(boites.vues[0].icone, QMessageBox::Warning);
    EXPECT_TRUE(boites.vues[0].texte.startsWith("Ce fichier ne peut pas être restauré :\n\n"));
    // The refusal comes before the safety archive of the current state is written, so no trace is
    // left in the backup folder.
    EXPECT_TRUE(QDir(sc::dossier()).entryList({"tavu_avant_restauration_*"}).isEmpty());

    // Un compte en lecture seule ne restaure pas, même sans passer par le menu.
    serveur_reseau::definir_session_active(std::make_shared<serveur_reseau::Session>(
        "http://127.0.0.1:8091", "jeton", QJsonObject{{"nom_utilisateur", "lea"}, {"role", "lecture_seule"}}));
    boites.vues.clear();
    boites.pendant([&] { r = su::restaurer_depuis(&fenetre, abime); });
    EXPECT_FALSE(r);
    ASSERT_EQ(boites.vues.size(), 1);
    // The title is not the one for a damaged file: the read-only account is stopped before the
    // archive is examined.
    EXPECT_EQ(boites.vues[0].titre, "Restaurer la sauvegarde");
}

TEST_F(ActionsSauvegarde, ConfirmationPuisRestauration)
{
    // Archived with one client. The second client and the address are added afterwards, so a real
    // restoration shows as a return to one client and an empty address.
    const QString archive = sc::creer(tests::racine_temporaire() + "/reference.zip");
    app::depot::creer_client({{"nom", "Martin"}});
    app::depot::definir_parametre("adresse_poste_principal", "10.0.0.9");

    // Annuler : rien ne change.
    boites.repondre = [](QMessageBox *b) { cliquer(b, "Annuler"); };
    bool r = true;
    boites.pendant([&] { r = su::restaurer_depuis(&fenetre, archive); });
    EXPECT_FALSE(r);
    ASSERT_EQ(boites.vues.size(), 1);
    const Boite confirmation = boites.vues[0];
    EXPECT_EQ(confirmation.titre, "Restaurer la sauvegarde");
    EXPECT_EQ(confirmation.icone, QMessageBox::Warning);
    EXPECT_TRUE(confirmation.texte.startsWith("Cette sauvegarde contient 1 client(s) et 0 opération(s)\nSauvegarde du "));
    EXPECT_TRUE(confirmation.texte.endsWith("Restaurer ?"));
    EXPECT_TRUE(confirmation.boutons.contains("Restaurer"));
    // Enter and Escape both lead to cancelling, so replacing the data takes a deliberate click.
    EXPECT_EQ(confirmation.defaut, "Annuler");
    EXPECT_EQ(confirmation.echap, "Annuler");
    // Ticked by default; the second part of the test has to untick it itself.
    EXPECT_EQ(confirmation.case_cochee, true);
    EXPECT_EQ(app::depot::lister_clients().size(), 2);

    // Case décochée : les réglages du poste sont ceux de la sauvegarde.
    boites.vues.clear();
    // The check box tells the confirmation from the final report, which is simply closed. It is
    // unticked before the click because the click ends the box.
    boites.repondre = [](QMessageBox *b) {
        if (b->checkBox()) {
            b->checkBox()->setChecked(false);
            cliquer(b, "Restaurer");
        } else {
            b->close();
        }
    };
    boites.pendant([&] { r = su::restaurer_depuis(&fenetre, archive); });
    EXPECT_TRUE(r);
    EXPECT_EQ(app::depot::lister_clients().size(), 1);
    // The address did not exist when the archive was made, so it comes back empty.
    EXPECT_EQ(app::depot::parametre("adresse_poste_principal"), "");
    ASSERT_EQ(boites.vues.size(), 2);
    EXPECT_EQ(boites.vues[1].titre, "Restauration effectuée");
    EXPECT_TRUE(boites.vues[1].texte.startsWith(
        "La sauvegarde a été restaurée (TavuClient et TavuStock).\n\nL'état précédent est conservé ici :\n" +
        sc::dossier() + "/tavu_avant_restauration_"));
    EXPECT_EQ(fenetre.statusBar()->currentMessage(), "Sauvegarde restaurée.");
    // A wait cursor left in place would affect the whole application, so it must be removed once
    // the restoration is over.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ActionsSauvegarde, ErreurDuSystemePendantLaRestauration)
{
    // Written outside the backup folder, so that it survives the removal below and can still be
    // verified and confirmed.
    const QString archive = sc::creer(tests::racine_temporaire() + "/reference.zip");
    // Le dossier des sauvegardes remplacé par un fichier : l'archive de sécurité ne s'écrit pas.
    QDir(sc::dossier()).removeRecursively();
    // Opening for writing creates an ordinary file under the name of the folder, so no archive can
    // be created inside it.
    QFile f(sc::dossier());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    boites.repondre = [](QMessageBox *b) {
        if (b->checkBox())
            cliquer(b, "Restaurer");
        else
            b->close();
    };
    bool r = true;
    boites.pendant([&] { r = su::restaurer_depuis(&fenetre, archive); });
    EXPECT_FALSE(r);
    // The confirmation, then the error: the failure of the system ends in a box and a false
    // result, not in an exception reaching the caller.
    ASSERT_EQ(boites.vues.size(), 2);
    EXPECT_EQ(boites.vues[1].titre, "Restauration impossible");
    EXPECT_EQ(boites.vues[1].icone, QMessageBox::Critical);
    EXPECT_FALSE(boites.vues[1].texte.isEmpty());
    // Neither of the two boxes appeared under the wait cursor, so the cursor is removed before the
    // error is shown.
    EXPECT_FALSE(boites.curseur_pendant);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ActionsSauvegarde, CopiesMaintenant)
{
    struct Cas {
        const char *nom;
        // Runs just before the copy and sets up the state the case needs, on top of what the
        // earlier cases left.
        std::function<void()> preparer;
        bool drive;
        QString titre;
        QMessageBox::Icon icone;
        QString texte_debut;
        QString texte_fin;
    };
    const QString cle = tests::racine_temporaire() + "/CLE";
    const QString drive = tests::racine_temporaire() + "/Mon Drive";
    // The order matters: the unconfigured cases come first, before a later case records a key or a
    // Drive folder.
    const QList<Cas> cas = {
        {"clé non configurée", [] {}, false, "Copie sur clé USB", QMessageBox::Information,
         "La copie sur clé n'est pas configurée", ""},
        {"Drive non configuré", [] {}, true, "Copie sur Google Drive", QMessageBox::Warning,
         "La copie sur Google Drive n'est pas configurée", ""},
        {"clé absente",
         [&] {
             se::_definir_racines_de_test(QStringList{});
             se::configurer(cle);
             QDir(cle).removeRecursively();
         },
         false, "Copie sur clé USB", QMessageBox::Warning, "La clé USB n'est pas branchée", ""},
        {"clé faite, deux anciennes retirées",
         [&] {
             se::configurer(cle);
             // Two copies are kept. With the three old files and the new one there are four, so
             // two are removed, the number given at the end of the message.
             se::definir_options(std::nullopt, std::nullopt, 2);
             for (const char *n : {"sauvegarde_2020-01-01.zip", "sauvegarde_2020-01-02.zip", "sauvegarde_2020-01-03.zip"})
                 QFile(cle + "/" + n).open(QIODevice::WriteOnly);
         },
         false, "Copie effectuée", QMessageBox::Information,
         "TavuClient et TavuStock ont été copiés et vérifiés sur la clé :\n\n" + cle + "/sauvegarde_",
         ".zip\n2 ancienne(s) copie(s) supprimée(s) pour ne garder que les plus récentes."},
        {"Drive faite", [&] { sd::definir(false, drive); }, true, "Copie effectuée", QMessageBox::Information,
         "TavuClient et TavuStock ont été copiés et vérifiés dans Google Drive :\n\n" + drive + "/tavu_drive_",
         ".zip\n\nL'application Google Drive l'envoie sur Internet dans quelques instants."},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        c.preparer();
        // Stays empty when the copy is refused before reaching the hooked step; the cursor is then
        // not checked.
        std::optional<bool> curseur_pendant_la_copie;
        // Observes the cursor from inside the copy, which a check made after the return could not
        // do. It is installed again on each round because it captures that round's variable.
        se::_definir_crochet_de_test([&](const QString &etape, const QString &) {
            if (etape == "avant_comptage")
                curseur_pendant_la_copie = QApplication::overrideCursor() != nullptr;
        });
        boites.vues.clear();
        boites.pendant([&] { c.drive ? su::copier_sur_drive(&fenetre) : su::copier_sur_cle(&fenetre); });
        ASSERT_EQ(boites.vues.size(), 1);
        EXPECT_EQ(boites.vues[0].titre, c.titre);
        EXPECT_EQ(boites.vues[0].icone, c.icone);
        // The archive name varies in the middle of the text, so only the start and the end are
        // compared. An empty texte_fin accepts any ending.
        EXPECT_TRUE(boites.vues[0].texte.startsWith(c.texte_debut)) << boites.vues[0].texte.toStdString();
        EXPECT_TRUE(boites.vues[0].texte.endsWith(c.texte_fin)) << boites.vues[0].texte.toStdString();
        if (curseur_pendant_la_copie) {
            // The wait cursor is expected during the Drive copy but not during the key copy.
            EXPECT_EQ(*curseur_pendant_la_copie, c.drive);
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The window is shared by the cases, so this is the message left by the last one, the
    // successful Drive copy.
    EXPECT_EQ(fenetre.statusBar()->currentMessage(), "Copie sur Google Drive effectuée.");
}

}  // namespace

// Fenêtre principale de TavuClient : alertes de la barre d'état, sauvegardes,
// copies, dossier des sauvegardes et restauration.
#include "app/ui/fenetre_principale.h"

#include "app/config.h"
#include "app/depot.h"
#include "app/depot_test.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/onglet_accueil.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_documents.h"
#include "app/ui/onglet_echeancier.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/sauvegarde_ui.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace fp = app::ui::fenetre_principale;
namespace su = app::ui::sauvegarde_ui;
namespace externe = app::sauvegarde_externe;
namespace drive = app::sauvegarde_drive;

namespace {

const QString STYLE_ALERTE = QStringLiteral("color: #b3261e; font-weight: bold;");

// Reçoit les adresses « file: » que la fenêtre demande d'ouvrir.
class OuvreurDeDossiers : public QObject {
    Q_OBJECT
public:
    QList<QUrl> adresses;
public slots:
    void ouvrir(const QUrl &adresse) { adresses << adresse; }
};

class FenetreSauvegardes : public tests::BaseClientPrete {
protected:
    void SetUp() override
    {
        BaseClientPrete::SetUp();
        su::_actions_provisoires().clear();
    }
    void TearDown() override
    {
        externe::_definir_etat_provisoire(std::nullopt);
        drive::_definir_etat_provisoire(std::nullopt);
        su::_definir_restauration_provisoire({});
        fp::_definir_choix_fichier({});
        BaseClientPrete::TearDown();
    }

    static externe::EtatCopie cle_en_retard(int jours)
    {
        externe::EtatCopie e;
        e.configure = true;
        e.due = true;
        e.derniere = QDate::currentDate().addDays(-jours);
        e.jours = jours;
        return e;
    }
    static drive::EtatDrive drive_jamais_copie()
    {
        drive::EtatDrive e;
        e.configure = true;
        e.due = true;
        e.en_retard = true;
        return e;
    }
};

TEST_F(FenetreSauvegardes, RappelDesCopiesEnRetard)
{
    fp::FenetrePrincipale f;
    EXPECT_EQ(f.alerte_copie->text(), "");
    EXPECT_EQ(f.alerte_copie->toolTip(), "");

    struct Cas {
        const char *nom;
        std::optional<externe::EtatCopie> cle;
        std::optional<drive::EtatDrive> drive;
        QString texte;
    };
    const QList<Cas> cas{
        {"les deux", cle_en_retard(9), drive_jamais_copie(),
         "⚠ Copie sur clé en retard (9 j)   ⚠ Aucune copie Google Drive   "},
        {"clé seule", cle_en_retard(9), std::nullopt, "⚠ Copie sur clé en retard (9 j)   "},
        {"aucune", std::nullopt, std::nullopt, ""},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        externe::_definir_etat_provisoire(c.cle);
        drive::_definir_etat_provisoire(c.drive);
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
    f.onglet_echeancier->_en_retard_provisoire = 3;
    externe::_definir_etat_provisoire(cle_en_retard(9));
    f.mettre_a_jour_alerte();
    EXPECT_EQ(f.alerte->text(), "⚠ 3 chèque(s)/effet(s) en retard d'encaissement  ");
    EXPECT_EQ(f.alerte->styleSheet(), STYLE_ALERTE);
    EXPECT_EQ(f.alerte->toolTip(), "Cliquez pour voir l'onglet Échéancier (les filtres actifs sont remis à zéro, "
                                   "pour être sûr de tous les voir)");
    EXPECT_EQ(f.alerte_copie->text(), "⚠ Copie sur clé en retard (9 j)   ");  // rappel des copies compris

    f.onglet_echeancier->_en_retard_provisoire = 0;
    f.mettre_a_jour_alerte();
    EXPECT_EQ(f.alerte->text(), "");
    EXPECT_EQ(f.alerte->toolTip(), "");
}

TEST_F(FenetreSauvegardes, ActionsDeSauvegardeEtDeCopie)
{
    fp::FenetrePrincipale f;
    f.sauvegarder();
    f.sauvegarder_vers();
    EXPECT_EQ(su::_actions_provisoires(), (QStringList{"sauvegarder_maintenant", "sauvegarder_vers"}));

    // Après une copie réussie, le rappel disparaît aussitôt.
    externe::_definir_etat_provisoire(cle_en_retard(9));
    drive::_definir_etat_provisoire(drive_jamais_copie());
    f.mettre_a_jour_copie();
    ASSERT_FALSE(f.alerte_copie->text().isEmpty());
    externe::_definir_etat_provisoire(std::nullopt);
    f.copier_sur_cle();
    EXPECT_EQ(f.alerte_copie->text(), "⚠ Aucune copie Google Drive   ");
    drive::_definir_etat_provisoire(std::nullopt);
    f.copier_sur_drive();
    EXPECT_EQ(f.alerte_copie->text(), "");
    EXPECT_EQ(su::_actions_provisoires().mid(2), (QStringList{"copier_sur_cle", "copier_sur_drive"}));
}

TEST_F(FenetreSauvegardes, DossierDesSauvegardesCreepuisOuvert)
{
    const QString dossier = app::config::DOSSIER_SAUVEGARDES();
    QDir(dossier).removeRecursively();
    ASSERT_FALSE(QDir(dossier).exists());
    OuvreurDeDossiers ouvreur;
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
    fp::FenetrePrincipale f;
    const qint64 dupont = app::depot::creer_client({{"nom", "Dupont"}});
    fp::DemandeFichier demande;
    QString reponse;
    fp::_definir_choix_fichier([&](QWidget *parent, const fp::DemandeFichier &d) {
        EXPECT_EQ(parent, &f);
        demande = d;
        return reponse;
    });
    bool restauree = false;
    su::_definir_restauration_provisoire([&](const QString &) { return restauree; });

    struct Cas {
        const char *nom;
        QString fichier;
        bool restauree;
    };
    for (const Cas &c : {Cas{"dialogue annulé", "", false}, Cas{"refusée ou annulée", "/tmp/a.zip", false},
                         Cas{"faite", "/tmp/b.zip", true}}) {
        SCOPED_TRACE(c.nom);
        f.onglet_fiche->charger_client(dupont);
        f.onglets->setCurrentIndex(fp::ONGLET_DOCUMENTS);
        su::_actions_provisoires().clear();
        f.onglet_accueil->appels.clear();
        reponse = c.fichier;
        restauree = c.restauree;

        f.restaurer();

        EXPECT_EQ(demande.titre, "Choisir la sauvegarde à restaurer");
        EXPECT_EQ(demande.depart, app::config::DOSSIER_SAUVEGARDES());
        EXPECT_EQ(demande.filtre, "Sauvegarde Tavu (*.zip);;Ancienne sauvegarde TavuClient (*.db)");
        EXPECT_EQ(su::_actions_provisoires(),
                  c.fichier.isEmpty() ? QStringList{} : QStringList{"restaurer_depuis " + c.fichier});
        EXPECT_EQ(f.onglets->currentIndex(), c.restauree ? fp::ONGLET_CLIENTS : fp::ONGLET_DOCUMENTS);
        EXPECT_EQ(f.onglet_fiche->client_id.has_value(), !c.restauree);
        EXPECT_EQ(f.onglet_accueil->appels, c.restauree ? QStringList{"rafraichir"} : QStringList{});
    }
}

} // namespace

#include "test_fenetre_principale_sauvegardes.moc"

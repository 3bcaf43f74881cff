// Changement de rôle du poste depuis l'écran de connexion, et adresse du principal.
#include "dialogue_login.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/depot_parametres.h"
#include "dialogue_choix_poste.h"
#include "serveur_reseau_test.h"
#include "support/guichet.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <quazip/quazip.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sr = serveur_reseau;
namespace depot = app::depot;

namespace {

// Base client neuve, aucun serveur dans ce processus ; le principal est éteint.
class RolePoste : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // A connection left open is closed first, so that initialiser() opens the base of this
        // test.
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
        // The port comes from port_ferme(), so the dialogs are built against an address where
        // nobody answers.
        eteint = QString("http://127.0.0.1:%1").arg(tests::port_ferme());
    }
    void TearDown() override { app::base_donnees::fermer(); }

    static QStringList sauvegardes()
    {
        // A missing folder gives an empty list, the same result as no backup. The name filter
        // leaves out other kinds of backup.
        return QDir(app::config::DOSSIER_SAUVEGARDES())
            .entryList({"tavu_avant_retour_secondaire_*"}, QDir::Files, QDir::Name);
    }
    static void ajouter_client()
    {
        // One row in clients is enough for the base to count as holding data, which
        // _etait_secondaire() looks at.
        app::base_donnees::connexion().executer_script(
            "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('Amine', '2025-01-01', '2025-01-01');");
    }

    QString eteint;
};

// Réponse au dialogue de l'adresse du principal : l'adresse, puis OK.
std::function<void(QWidget*)> saisir_adresse(const QString& texte)
{
    // The text is captured by value because the function runs later, when the caller's temporary
    // string is gone. The ASSERT below leaves this function alone, not the whole test.
    return [texte](QWidget* w) {
        auto* a = qobject_cast<DialogueAdressePoste*>(w);
        ASSERT_TRUE(a);
        a->adresse->setText(texte);
        a->valider();
    };
}

// Prend le port 8091 sur toutes les interfaces ; -1 quand un autre programme le tient.
int prendre_8091()
{
    const int prise = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR lets the bind succeed while old connections on the port are still winding down.
    // It does not get past a socket that is listening there.
    int oui = 1;
    ::setsockopt(prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port has to be in network byte order, hence htons().
    a.sin_port = htons(sr::PORT_DEFAUT);
    // Binding is not enough: with SO_REUSEADDR on both sides, another socket could still bind the
    // port as long as nobody listens on it. If either call fails, the socket is closed here and
    // the caller has nothing to release.
    if (::bind(prise, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(prise, 1) != 0) {
        ::close(prise);
        return -1;
    }
    return prise;
}

// Un seul test prend le port 8091 : deux à la fois se gêneraient.
TEST_F(RolePoste, RedevenirPrincipal)
{
    // The starting point is a secondary post that knows its principal. Both values are checked
    // again later, after the refusals and after the change.
    depot::definir_mode_poste("secondaire");
    depot::definir_adresse_poste_principal("http://192.168.1.50:8091");
    tests::Guichet guichet;
    DialogueLogin d(nullptr, eteint);
    // Counts the closings of the dialog: 0 means that it stayed open for another try, 1 that it
    // finished.
    QSignalSpy fin(&d, &QDialog::finished);

    guichet.cliquer(QMessageBox::No);
    d.bouton_principal->click();
    EXPECT_EQ(guichet.vue("Redevenir le poste principal").texte,
              "Ce poste va de nouveau garder les données lui-même, et les autres postes pourront s'y connecter.\n\n"
              "À faire seulement si ce poste ÉTAIT le poste principal (ou s'il doit le devenir). Continuer ?");
    EXPECT_EQ(guichet.vue("Redevenir le poste principal").icone, QMessageBox::Question);
    // Fermer la question vaut Non.
    d.redevenir_principal();
    EXPECT_EQ(fin.count(), 0);
    EXPECT_EQ(depot::mode_poste(), "secondaire");

    // Port déjà pris (par ce test, ou par un autre programme).
    const int prise = prendre_8091();
    guichet.cliquer(QMessageBox::Yes);
    d.redevenir_principal();
    // The port is released before any check, and only if this test took it, because the successful
    // change further down needs it free.
    if (prise >= 0)
        ::close(prise);
    const tests::BoiteVue vue = guichet.vue("Serveur local");
    EXPECT_EQ(vue.icone, QMessageBox::Critical);
    EXPECT_TRUE(vue.texte.startsWith("Impossible de démarrer le serveur local : ")) << vue.texte.toStdString();
    // Longer than the fixed beginning, so the box must also give the reason for the failure.
    EXPECT_GT(vue.texte.size(), QString("Impossible de démarrer le serveur local : ").size());
    // The server has to start before the mode is saved: after a failure the post is still
    // secondary, and no restart is asked for.
    EXPECT_EQ(depot::mode_poste(), "secondaire");
    EXPECT_FALSE(d.redemarrer);
    EXPECT_EQ(fin.count(), 0);

    // The failure has been checked by now, but success cannot be tested while another program
    // holds the port.
    if (prise < 0)
        GTEST_SKIP() << "le port 8091 est tenu par un autre programme";
    // Without this, the "Serveur local" box of the failed attempt would still be listed and the
    // test would be skipped every time.
    guichet.oublier();
    guichet.cliquer(QMessageBox::Yes);
    d.redevenir_principal();
    if (guichet.titres().contains("Serveur local"))
        GTEST_SKIP() << "le port 8091 a été pris entre-temps";
    EXPECT_EQ(depot::mode_poste(), "principal");
    // The post records its own base as the known one, since it now keeps the data itself.
    EXPECT_EQ(depot::parametre("base_connue"), depot::identifiant_base());
    EXPECT_TRUE(d.redemarrer);
    ASSERT_EQ(fin.count(), 1);
    // Nobody has logged in, so the dialog ends as rejected. The redemarrer flag is what tells this
    // ending from a plain cancel.
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The old address is kept: it is one of the two signs that _etait_secondaire() looks for.
    EXPECT_EQ(depot::adresse_poste_principal(), "http://192.168.1.50:8091");
    // No port is given, so this also shows that the server really answers on the default one.
    EXPECT_TRUE(sr::tester_adresse("127.0.0.1").first);

    // Un second passage au principal garde le serveur en marche.
    depot::definir_mode_poste("secondaire");
    DialogueLogin encore(nullptr, eteint);
    guichet.cliquer(QMessageBox::Yes);
    encore.redevenir_principal();
    EXPECT_TRUE(encore.redemarrer);
    EXPECT_FALSE(guichet.titres().contains("Serveur local"));
    // TearDown() closes the base but not the server, which would go on holding port 8091 after
    // this test.
    sr::demarrer_serveur()->arreter();
}

TEST_F(RolePoste, RedevenirSecondaire)
{
    // No mode is saved: a new base counts as principal, as the check after the cancelled address
    // shows.
    depot::definir_adresse_poste_principal("http://192.168.1.50:8091");
    ajouter_client();
    tests::Guichet guichet;
    DialogueLogin d(nullptr, eteint);
    QSignalSpy fin(&d, &QDialog::finished);

    guichet.cliquer(QMessageBox::No);
    d.redevenir_secondaire();
    EXPECT_TRUE(guichet.vue("Poste secondaire").texte.startsWith(
        "Ce poste va de nouveau se connecter au poste principal (vérifiez son adresse à l'étape suivante). Ses "
        "données ne sont PAS effacées.\n\nAprès la connexion, choisissez « Fusionner (même entreprise) »"));

    // Adresse annulée : rien n'est fait.
    guichet.cliquer(QMessageBox::Yes);
    // The confirmation comes first and the address second. Cancelling the address must leave no
    // trace, so the backup and the change of mode have to wait until it is accepted.
    guichet.traiter([](QWidget* w) {
        auto* a = qobject_cast<DialogueAdressePoste*>(w);
        ASSERT_TRUE(a);
        a->reject();
    });
    d.redevenir_secondaire();
    EXPECT_TRUE(sauvegardes().isEmpty());
    EXPECT_EQ(depot::mode_poste(), "principal");
    EXPECT_EQ(fin.count(), 0);

    guichet.cliquer(QMessageBox::Yes);
    guichet.traiter(saisir_adresse("192.168.1.60"));
    d.redevenir_secondaire();
    EXPECT_EQ(depot::mode_poste(), "secondaire");
    EXPECT_EQ(depot::adresse_poste_principal(), "http://192.168.1.60:8091");
    EXPECT_TRUE(d.redemarrer);
    EXPECT_EQ(fin.count(), 1);
    // Exactly one backup: the refused and the cancelled attempts made none, and element 0 is read
    // just below.
    ASSERT_EQ(sauvegardes().size(), 1);
    // A name such as tavu_avant_retour_secondaire_2025-01-31_14h0530.zip fits: the date, then two
    // digits, an "h" and four digits.
    EXPECT_TRUE(QRegularExpression("^tavu_avant_retour_secondaire_\\d{4}-\\d\\d-\\d\\d_\\d\\dh\\d{4}\\.zip$")
                    .match(sauvegardes()[0])
                    .hasMatch())
        << sauvegardes()[0].toStdString();
    QuaZip zip(QDir(app::config::DOSSIER_SAUVEGARDES()).filePath(sauvegardes()[0]));
    // Opening the archive and finding its content shows a real backup, where the name alone would
    // also suit an empty file.
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    EXPECT_TRUE(zip.getFileNameList().contains("contenu.json"));
}

TEST_F(RolePoste, SauvegardeImpossibleNEmpechePasLeRetour)
{
    QDir(app::config::DOSSIER_SAUVEGARDES()).removeRecursively();
    // The parent folder must exist for the file below to be created.
    QDir().mkpath(QFileInfo(app::config::DOSSIER_SAUVEGARDES()).path());
    // An empty file takes the place of the backup folder, so no archive can be written inside it.
    QFile bouchon(app::config::DOSSIER_SAUVEGARDES());
    ASSERT_TRUE(bouchon.open(QIODevice::WriteOnly));
    bouchon.close();
    tests::Guichet guichet;
    DialogueLogin d(nullptr, eteint);
    guichet.cliquer(QMessageBox::Yes);
    guichet.traiter(saisir_adresse("192.168.1.60"));
    d.redevenir_secondaire();
    EXPECT_EQ(depot::mode_poste(), "secondaire");
    EXPECT_TRUE(d.redemarrer);
    // The file is still there, so the backup did fail, and nothing removed the obstacle to make
    // room for a folder.
    EXPECT_TRUE(QFileInfo(app::config::DOSSIER_SAUVEGARDES()).isFile());
    // Aucune boîte de message pour cet échec.
    EXPECT_EQ(guichet.titres(), QStringList{"Poste secondaire"});
}

TEST_F(RolePoste, EtaitSecondaire)
{
    // Both signs are needed together: an address alone or data alone does not make a former
    // secondary post.
    struct Cas {
        const char* nom;
        bool adresse;
        bool donnees;
        bool attendu;
    };
    for (const Cas& c : {Cas{"adresse et données", true, true, true}, Cas{"adresse seule", true, false, false},
                         Cas{"données seules", false, true, false}, Cas{"rien", false, false, false}}) {
        SCOPED_TRACE(c.nom);
        // The cases share one base, so both signs are wiped before each of them.
        app::base_donnees::connexion().executer_script(
            "DELETE FROM clients; DELETE FROM parametres WHERE cle = 'adresse_poste_principal';");
        if (c.adresse)
            depot::definir_adresse_poste_principal("http://192.168.1.50:8091");
        if (c.donnees)
            ajouter_client();
        EXPECT_EQ(DialogueLogin::_etait_secondaire(), c.attendu);
    }
    // Base illisible : faux.
    depot::definir_adresse_poste_principal("http://192.168.1.50:8091");
    // The address is set, so the missing tables are what gives false here. The error has to be
    // absorbed by the method and not thrown at the login screen.
    app::base_donnees::connexion().executer_script("DROP TABLE operations; DROP TABLE clients;");
    EXPECT_FALSE(DialogueLogin::_etait_secondaire());
}

TEST_F(RolePoste, ModifierLAdresse)
{
    // Port 0 lets the system pick a free one, which is read back on the next line. The test thus
    // stays away from port 8091.
    auto serveur = sr::_demarrer("127.0.0.1", 0);
    const QString premier = QString("http://127.0.0.1:%1").arg(serveur->port());
    depot::definir_mode_poste("secondaire");
    tests::Guichet guichet;
    DialogueLogin d(nullptr, premier);
    // The server runs on a base without any account, so the dialog opens in creation mode. The
    // rest of the test depends on it, hence the ASSERT.
    ASSERT_TRUE(d._mode_creation);

    // Rejecting the window must change neither the address nor the mode of the dialog.
    guichet.traiter([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    d.bouton_adresse->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.url_serveur, premier);
    EXPECT_TRUE(d._mode_creation);

    guichet.traiter(saisir_adresse(" 10.1.2.3 "));
    d.modifier_adresse();
    EXPECT_EQ(d.url_serveur, "http://10.1.2.3:8091");
    // No server is expected to answer at the new address, so creation mode is dropped. The form
    // already on screen stays as it was, with its title, button and confirmation field, as the
    // next checks show.
    EXPECT_FALSE(d._mode_creation);
    EXPECT_EQ(depot::mode_poste(), "secondaire");
    EXPECT_EQ(d.windowTitle(), "Créer le compte administrateur");
    EXPECT_EQ(d.bouton_valider->text(), "Créer mon compte");
    EXPECT_NE(d.confirmation, nullptr);
    serveur->arreter();
}

}  // namespace

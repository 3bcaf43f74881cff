// Demande d'installation, lancement à la fermeture, ménage des anciens
// installateurs et vérification de fond au démarrage.
#include "mise_a_jour_test.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "serveur_reseau.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

namespace maj = app::mise_a_jour;
namespace sr = serveur_reseau;

namespace {

// Adds an open client base to the test site, because permission to install depends on the poste's
// mode, which is stored there.
class InstallationMaj : public tests::AvecSiteMaj {
protected:
    void SetUp() override
    {
        AvecSiteMaj::SetUp();
        app::base_donnees::fermer();
        app::base_donnees::initialiser();
    }
    void TearDown() override
    {
        // The active session is shared by the whole process; left in place, it would make the next
        // test look connected to a principal.
        sr::definir_session_active(nullptr);
        app::base_donnees::fermer();
    }

    // Un « installateur » qui écrit ses arguments dans un fichier.
    QByteArray script() const
    {
        // Quoting "$@" keeps each argument whole, one per line, so a path with spaces would still
        // come out as a single entry. The file's existence also tells whether the script ran at
        // all.
        return "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + sortie().toUtf8() + "\"\n";
    }
    static QString sortie() { return tests::racine_temporaire() + "/arguments.txt"; }

    // Installateur prêt dans le dossier, rendu par le travail de fond sans réseau.
    QString installateur_pret(const QByteArray& octets)
    {
        const QString chemin = maj::dossier_mises_a_jour() + "/Installer_Tavu_1.29.0.exe";
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
        f.close();
        // The digest is computed from the bytes just written, so the file in place is accepted as
        // it is. The site has no route for /i.exe here, so a download could not supply it.
        maj::preparer_en_fond({{"version", "1.29.0"},
                               {"installateur", site.adresse() + "/i.exe"},
                               {"sha256", sha(octets)}});
        // Preparation runs in the background; without this wait a request for installation could
        // come too early and be refused.
        EXPECT_TRUE(attendre_que([] { return maj::installateur_pret().has_value(); }));
        return chemin;
    }

    // Le principal de ce poste secondaire répond `version` sur /sante (rien : muet).
    void secondaire_avec_principal(const std::optional<QString>& version)
    {
        app::depot::definir_mode_poste("secondaire");
        // The version is captured by value because the route answers requests after this function
        // has returned.
        site.route("/sante", [version](const httplib::Request&, httplib::Response& r) {
            if (!version) {
                r.status = 500;
                return;
            }
            r.set_content(QJsonDocument(QJsonObject{{"heure", "2026-12-27 10:00:00"}, {"base", "x"},
                                                    {"version", *version}})
                              .toJson()
                              .toStdString(),
                          "application/json");
        });
        // The session must point at the test site, since that is where the principal's version is
        // asked for through /sante.
        sr::definir_session_active(std::make_shared<sr::Session>(
            site.adresse(), "jeton", QJsonObject{{"nom_utilisateur", "marie"}, {"role", "employe"}}));
    }
};

// A secondary must not get ahead of its principal. A poste in its initial mode is allowed at once
// without any request, while a secondary needs a session and then a principal whose version is at
// least the one to install.
TEST_F(InstallationMaj, AutorisationDuPoste)
{
    EXPECT_EQ(maj::autorisation_poste("1.29.0"), std::make_pair(true, QString()));
    EXPECT_EQ(site.requetes(), 0);
    app::depot::definir_mode_poste("secondaire");
    EXPECT_EQ(maj::autorisation_poste("1.29.0"),
              std::make_pair(false, QString::fromUtf8("Connectez-vous d'abord au poste principal.")));
    secondaire_avec_principal(std::nullopt);
    // A principal that gives no version is treated as too old, with a message that can't name its
    // version.
    EXPECT_EQ(maj::autorisation_poste("1.29.0").second,
              QString::fromUtf8("Le poste principal doit d'abord être mis à jour en version 1.29.0."));
    secondaire_avec_principal("1.28.1");
    EXPECT_EQ(maj::autorisation_poste("1.29.0").second,
              QString::fromUtf8(
                  "Le poste principal est encore en version 1.28.1 : mettez-le d'abord à jour en version 1.29.0."));
    // Equal, equal with the last zero left out, and newer all pass, by the same comparison of
    // parts as for published versions.
    for (const char* v : {"1.29.0", "1.29", "1.30.0"}) {
        secondaire_avec_principal(QString(v));
        EXPECT_TRUE(maj::autorisation_poste("1.29.0").first) << v;
    }
    // Mode illisible (base fermée, fichier devenu un dossier) : permis.
    app::base_donnees::fermer();
    QFile::remove(app::config::FICHIER_BASE());
    // A missing file could simply be created again; a directory of that name can't be opened as a
    // database, so reading the mode really fails.
    QDir().mkpath(app::config::FICHIER_BASE());
    EXPECT_TRUE(maj::autorisation_poste("1.29.0").first);
}

TEST_F(InstallationMaj, DemandeRetenueRemplaceeAnnulee)
{
    // Without a prepared installer there is nothing to launch, so the request is refused and
    // nothing is stored.
    EXPECT_FALSE(maj::demander_installation("fermeture"));
    EXPECT_FALSE(maj::demande_en_cours());
    const QString chemin = installateur_pret(script());
    EXPECT_FALSE(maj::demander_installation("demain"));
    EXPECT_FALSE(maj::demande_en_cours());
    ASSERT_TRUE(maj::demander_installation("fermeture"));
    // An unknown moment is refused and leaves the earlier request as it was; a valid one, as
    // below, replaces it.
    EXPECT_FALSE(maj::demander_installation("demain"));
    EXPECT_EQ(maj::demande_en_cours()->valeur("quand").toString(), "fermeture");
    ASSERT_TRUE(maj::demander_installation("maintenant"));
    commun::Enregistrement copie = *maj::demande_en_cours();
    EXPECT_EQ(copie.valeur("quand").toString(), "maintenant");
    EXPECT_EQ(copie.valeur("chemin").toString(), chemin);
    EXPECT_EQ(copie.valeur("version").toString(), "1.29.0");
    EXPECT_EQ(copie.valeur("sha256").toString(), sha(script()));
    // Changing the record received must not alter the pending request, since callers get a copy.
    copie.definir("quand", "plus tard");
    EXPECT_EQ(maj::demande_en_cours()->valeur("quand").toString(), "maintenant");
    maj::annuler_demande();
    EXPECT_FALSE(maj::demande_en_cours());
}

TEST_F(InstallationMaj, LigneDeCommande)
{
    // The log path is quoted because the parameters form one line of text; the launch test shows
    // it arriving as a single argument without its quotes.
    EXPECT_EQ(maj::parametres_ligne(),
              "/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /RELANCER=1 /LOG=\"" +
                  QDir::toNativeSeparators(maj::dossier_mises_a_jour() + "/installation.log") + "\"");
}

// Path of a successful launch: the request is taken, the file checked, the program started, the
// request cleared and a line written. With no request the call returns false and leaves the
// journal empty.
TEST_F(InstallationMaj, LancementVerifieALaFin)
{
    EXPECT_FALSE(maj::lancer_installation_demandee());
    EXPECT_TRUE(journal().isEmpty());

    installateur_pret(script());
    ASSERT_TRUE(maj::demander_installation("fermeture"));
    EXPECT_TRUE(maj::lancer_installation_demandee());
    EXPECT_FALSE(maj::demande_en_cours());
    EXPECT_EQ(journal().last(), QString::fromUtf8("installation de la version 1.29.0 lancée"));
    // The launch returns without waiting for the program, so the test waits for its output. The
    // size of a file that doesn't exist yet is 0, which keeps the wait going.
    ASSERT_TRUE(attendre_que([] { return QFile(sortie()).size() > 0; }));
    QFile f(sortie());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(arguments, QStringList({"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS",
                                      "/RELANCER=1", "/LOG=" + maj::dossier_mises_a_jour() + "/installation.log"}));
}

// Each change is made after the request was accepted, so the check has to be repeated at launch;
// the one done during preparation is not enough.
TEST_F(InstallationMaj, InstallateurChangeAbsentOuNonProgramme)
{
    const QString chemin = installateur_pret(script());
    struct Cas {
        const char* nom;
        std::function<void()> geste;
        QString ligne;
    };
    const QString annule = QString::fromUtf8("installateur absent ou modifié : installation annulée");
    // The added # is harmless to the shell, so nothing but the digest can reveal it. An emptied
    // digest must cancel the launch rather than mean that there is nothing to compare.
    const Cas cas[] = {
        {"changé d'un octet",
         [&] {
             QFile f(chemin);
             f.open(QIODevice::Append);
             f.write("#");
         },
         annule},
        {"effacé", [&] { QFile::remove(chemin); }, annule},
        {"empreinte vide", [&] { maj::etat().demande.definir("sha256", ""); }, annule},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The file is written afresh for each case, as the one before may have altered or deleted
        // it.
        QFile f(chemin);
        f.open(QIODevice::WriteOnly);
        f.write(script());
        f.close();
        ASSERT_TRUE(maj::demander_installation("maintenant"));
        c.geste();
        EXPECT_FALSE(maj::lancer_installation_demandee());
        // The request is dropped on failure too, so a cancelled installation is not tried again at
        // the next closing.
        EXPECT_FALSE(maj::demande_en_cours());
        EXPECT_EQ(journal().last(), c.ligne);
    }
    EXPECT_FALSE(QFile::exists(sortie()));
}

TEST_F(InstallationMaj, FichierQuiNEstPasUnProgramme)
{
    // The length is given by hand and takes in the closing zero: 3 bytes, 17 characters and 1 make
    // 21. The digest matches these bytes, so the failure can come only from starting the program.
    installateur_pret(QByteArray("\x7f\x01\x02 pas un programme", 21));
    ASSERT_TRUE(maj::demander_installation("fermeture"));
    EXPECT_FALSE(maj::lancer_installation_demandee());
    EXPECT_TRUE(journal().last().startsWith(QString::fromUtf8("installation non lancée : "))) << journal().last().toStdString();
}

TEST_F(InstallationMaj, DossierOuvertAuxAutresRefuse)
{
    const QString chemin = installateur_pret(script());
    ASSERT_TRUE(maj::demander_installation("fermeture"));
    // Despite the test's name, the right to write is opened on the installer itself, not on its
    // folder. The contents and digest are unchanged, so it is the permission alone that stops the
    // launch, with a reason in the journal.
    QFile::setPermissions(chemin, QFileInfo(chemin).permissions() | QFileDevice::WriteOther);
    EXPECT_FALSE(maj::lancer_installation_demandee());
    EXPECT_TRUE(journal().last().startsWith(QString::fromUtf8("installation non lancée : ")));
    EXPECT_FALSE(QFile::exists(sortie()));
}

TEST_F(InstallationMaj, MenageDesAnciensInstallateurs)
{
    const QString d = maj::dossier_mises_a_jour();
    for (const char* nom : {"Installer_Tavu_1.28.1.exe", "Installer_Tavu_1.27.0.exe", "Installer_Tavu_1.29.0.part",
                            "Installer_Tavu_1.29.0.exe", "Installer_Tavu_nouvelle.exe", "autre_1.0.exe",
                            "mises_a_jour.log"}) {
        QFile f(d + "/" + nom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Among files named Installer_Tavu_, only a complete installer newer than the installed
    // version survives. The installed 1.28.1 and the older 1.27.0 go, as do the name without a
    // number and the partial download, even though the latter is for 1.29.0. Other names are never
    // touched.
    maj::nettoyer_anciens_installateurs("1.28.1");
    QStringList restes = QDir(d).entryList(QDir::Files);
    // Sorting makes the comparison independent of the listing order; capitals come before small
    // letters, hence Installer first.
    restes.sort();
    EXPECT_EQ(restes, QStringList({"Installer_Tavu_1.29.0.exe", "autre_1.0.exe", "mises_a_jour.log"}));
    QFile fichier(tests::racine_temporaire() + "/fichier");
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    tests::VariableTemporaire v("TAVU_DOSSIER_MAJ", fichier.fileName() + "/maj");
    EXPECT_NO_THROW(maj::nettoyer_anciens_installateurs("1.28.1"));
}

class VerificationDeFond : public tests::AvecSiteMaj {};

TEST_F(VerificationDeFond, RendLaMainAussitotEtAnnonceUneFois)
{
    // An old installer is left in the folder so that its disappearance shows that the background
    // work also cleans up.
    QFile vieux(maj::dossier_mises_a_jour() + "/Installer_Tavu_1.0.exe");
    ASSERT_TRUE(vieux.open(QIODevice::WriteOnly));
    vieux.close();
    std::atomic<bool> servie{false};
    site.route("/version.json", [&](const httplib::Request&, httplib::Response& r) {
        // The answer takes 300 ms while the call below must return in under 200, so a version that
        // waited for the site would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        r.set_content("{\"version\":\"1.29.0\",\"message\":\"\"}", "application/json");
        servie = true;
    });
    QSignalSpy trouvees(maj::notifieur(), &maj::_Notifieur::trouvee);
    EXPECT_FALSE(maj::resultat_connu());
    QElapsedTimer chrono;
    chrono.start();
    maj::lancer_verification("1.28.1");
    EXPECT_LT(chrono.elapsed(), 200);
    ASSERT_TRUE(attendre_que([&] { return trouvees.count() == 1; }));
    // The file is already gone when the announcement arrives, so cleaning up doesn't wait for a
    // later run.
    EXPECT_FALSE(QFile::exists(vieux.fileName()));
    commun::Enregistrement copie = *maj::resultat_connu();
    EXPECT_EQ(copie.valeur("version").toString(), "1.29.0");
    copie.definir("version", "9");
    EXPECT_EQ(maj::resultat_connu()->valeur("version").toString(), "1.29.0");
    // The published file names no installer: the version is announced, but no download starts and
    // no preparation is left marked as running.
    EXPECT_FALSE(maj::etat_telechargement());
    EXPECT_FALSE(maj::etat().en_preparation);
}

TEST_F(VerificationDeFond, SansReseauRienMaisMenageFait)
{
    QFile vieux(maj::dossier_mises_a_jour() + "/Installer_Tavu_1.29.0.part");
    ASSERT_TRUE(vieux.open(QIODevice::WriteOnly));
    vieux.close();
    maj::reglages().url_version = "http://127.0.0.1:1/version.json";
    QSignalSpy trouvees(maj::notifieur(), &maj::_Notifieur::trouvee);
    maj::lancer_verification("1.28.1");
    // Cleaning up must not depend on the site being reached. Its effect is also the sign that the
    // background work has started, since no signal will come.
    ASSERT_TRUE(attendre_que([&] { return !QFile::exists(vieux.fileName()); }));
    // The pause and the processing of events give a wrongly emitted signal time to arrive; checked
    // at once, a count of zero would prove little.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(trouvees.count(), 0);
    EXPECT_FALSE(maj::resultat_connu());
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(VerificationDeFond, AvecInstallateurTelechargeEnsuite)
{
    const QByteArray contenu("#!/bin/sh\nexit 0\n");
    servir("/i.exe", contenu);
    // The published digest is that of the bytes served at /i.exe, so the download passes its check
    // and can be announced as ready.
    servir("/version.json",
           "{\"version\":\"1.29.0\",\"installateur\":\"" + site.adresse().toUtf8() + "/i.exe\",\"sha256\":\"" +
               sha(contenu).toLatin1() + "\"}",
           "application/json");
    QSignalSpy pretes(maj::notifieur(), &maj::_Notifieur::prete);
    maj::lancer_verification("1.28.1");
    ASSERT_TRUE(attendre_que([&] { return pretes.count() == 1; }));
    // The local name is built from the version, not from the i.exe of the address; the cleanup
    // relies on that version to tell old installers from new ones.
    EXPECT_EQ(maj::installateur_pret()->valeur("chemin").toString(),
              maj::dossier_mises_a_jour() + "/Installer_Tavu_1.29.0.exe");
}

}  // namespace

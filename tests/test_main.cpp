// Le lanceur : démarrage jusqu'à la session (dans un processus enfant, vraies
// bases et vrai serveur du poste), connexion et travaux du début de journée.
#include "main.h"

#include "app/base_donnees.h"
#include "app/depot_clients.h"
#include "app/depot_parametres.h"
#include "app/liaison_test.h"
#include "app/mise_a_jour.h"
#include "app/sauvegarde_externe.h"
#include "articles_communs.h"
#include "commun/erreurs.h"
#include "diagnostic.h"
#include "instance_unique.h"
#include "sauvegarde_commune.h"
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/enfant_test.h"
#include "taches_fond.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"
#include "tavustock/depot.h"
#include "support/ecriture_test.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <thread>

using namespace tests;
namespace sr = serveur_reseau;

namespace {

// --- Côté enfant ---

void dire(const QString& ligne)
{
    // Output to a pipe is buffered in blocks. Flushing each line keeps announcements in order with
    // the traces and saves them if the process ends abruptly.
    std::fputs((ligne + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Fichiers témoins partagés avec l'enfant, qui hérite du dossier de données.
QString fichier_signal(const QString& nom) { return QDir(qEnvironmentVariable("FEROLAN_DONNEES")).filePath(nom); }

// The access list is empty on purpose: the admin role opens the modules without having them
// listed, as the preloading test of Boucle shows.
std::shared_ptr<sr::Session> session_admin(const QString& url)
{
    return std::make_shared<sr::Session>(
        url, QStringLiteral("jeton"),
        QJsonObject{{"nom_utilisateur", "admin"}, {"role", "admin"}, {"acces_modules", QJsonArray{}}});
}

// Voisins des scénarios : chaque boîte modale est notée puis fermée, chaque
// dialogue d'utilisateur est annoncé sur la sortie ; la connexion est acceptée.
void preparer_voisins()
{
    // This is a reference to the launcher's own table of replaceable functions, so each assignment
    // changes what demarrer() will call. A scenario calls preparer_voisins() first, then overrides
    // the entries it needs; the reverse order would lose its overrides.
    lanceur::Voisins& v = lanceur::voisins();
    v.creer_application = [] {
        // The default entry is called explicitly, since calling through v would come back to this
        // same lambda. The application must exist before the object that watches its modal boxes.
        auto application = lanceur::voisins_par_defaut().creer_application();
        new RepondeurModal([](QWidget* boite) {
            dire(QStringLiteral("BOITE ") + boite->windowTitle());
            // Queued, so the box is rejected on a later turn of the event loop, after this
            // callback has returned, and not while it is still being handled.
            QMetaObject::invokeMethod(boite, "reject", Qt::QueuedConnection);
        });
        return application;
    };
    // Returning false means the user cancelled. Scenarios that reach this choice therefore end
    // with the trace "choix du poste annule : arret" and code 0.
    v.choisir_poste = [] {
        dire(QStringLiteral("CHOIX POSTE"));
        return false;
    };
    v.saisir_adresse_poste = [] {
        dire(QStringLiteral("ADRESSE POSTE"));
        return false;
    };
    v.se_connecter = [](const QString& url) {
        dire(QStringLiteral("CONNEXION ") + url);
        // The launcher expects the login screen to have set the active session. In the result, the
        // first flag means connected and the second asks for the login to be opened again; both
        // false means cancelled.
        sr::definir_session_active(session_admin(url));
        return lanceur::ResultatConnexion{true, false};
    };
    v.boite_critique = [](const QString& titre, const QString& texte) {
        dire(QStringLiteral("CRITIQUE ") + titre + QStringLiteral(" | ") + texte);
    };
}

[[noreturn]] void demarrer_scenario()
{
    // QApplication keeps using argv after construction, so the array and the text it points to are
    // static. The closing null pointer follows the usual argv convention.
    static char nom[] = "TavuGestion";
    static char* argv[] = {nom, nullptr};
    lanceur::demarrer(1, argv);
}

TAVU_SCENARIO_ENFANT(lanceur_normal)
{
    preparer_voisins();
    // The lambda set by preparer_voisins() is copied before being replaced, then captured by
    // value. Looking it up through voisins() at call time would make the new lambda call itself
    // without end.
    auto connexion = lanceur::voisins().se_connecter;
    lanceur::voisins().se_connecter = [connexion](const QString& url) {
        // Le serveur du principal répond avant l'écran de connexion.
        const auto reponse = sr::_session_http().envoyer(QStringLiteral("GET"), url + QStringLiteral("/sante"));
        dire(QStringLiteral("SANTE %1").arg(reponse.statut));
        // L'harmonisation automatique est en service dès la base ouverte.
        dire(QStringLiteral("AUTOMATIQUE %1").arg(articles_communs::_automatique));
        return connexion(url);
    };
    demarrer_scenario();
}

TAVU_SCENARIO_ENFANT(lanceur_attend_a_la_connexion)
{
    preparer_voisins();
    lanceur::voisins().se_connecter = [](const QString&) {
        // The marker file tells the parent that the login stage is reached, so the channel and the
        // server are already in place. The loop then keeps the process responsive until the parent
        // creates "fin". Polling runs every 50 ms, and after 60 seconds the loop quits by itself
        // so that a failed parent does not leave this process behind.
        QFile marque(fichier_signal(QStringLiteral("au_login")));
        marque.open(QIODevice::WriteOnly);
        marque.close();
        QEventLoop boucle;
        QTimer guet;
        QObject::connect(&guet, &QTimer::timeout, [&] {
            if (QFileInfo::exists(fichier_signal(QStringLiteral("fin"))))
                boucle.quit();
        });
        guet.start(50);
        QTimer::singleShot(60000, &boucle, &QEventLoop::quit);
        boucle.exec();
        return lanceur::ResultatConnexion{};
    };
    demarrer_scenario();
}

TAVU_SCENARIO_ENFANT(lanceur_choix_annule)
{
    preparer_voisins();
    lanceur::voisins().choisir_poste = [] {
        // Listening here succeeds only if nothing holds the port, which shows that the server is
        // not started before the role of the workstation is known. The probe frees the port when
        // the lambda returns.
        QTcpServer essai;
        dire(essai.listen(QHostAddress::AnyIPv4, sr::PORT_DEFAUT) ? QStringLiteral("PORT LIBRE")
                                                                  : QStringLiteral("PORT PRIS"));
        return false;
    };
    demarrer_scenario();
}

// Le choix du poste montre une vraie fenêtre, puis attend l'icône des fenêtres.
TAVU_SCENARIO_ENFANT(lanceur_premiere_fenetre)
{
    preparer_voisins();
    lanceur::voisins().choisir_poste = [] {
        QDialog dialogue;
        // Showing the dialog without exec() lets the loop below process events by hand. The icon
        // is set after the first window appears, so it can only arrive while events are handled;
        // the wait is limited to 5 seconds.
        dialogue.show();
        QElapsedTimer attente;
        attente.start();
        while (QApplication::windowIcon().isNull() && attente.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        dire(QApplication::windowIcon().isNull() ? QStringLiteral("ICONE ABSENTE") : QStringLiteral("ICONE POSEE"));
        return false;
    };
    demarrer_scenario();
}

TAVU_SCENARIO_ENFANT(lanceur_sans_adresse)
{
    preparer_voisins();
    demarrer_scenario();
}

TAVU_SCENARIO_ENFANT(lanceur_services_en_echec)
{
    preparer_voisins();
    // Both optional services throw at startup. The launcher should trace each failure and still
    // get as far as the choice of workstation.
    lanceur::voisins().installer_colonnes = [] { throw commun::Erreur(QStringLiteral("colonnes cassées")); };
    lanceur::voisins().surveiller_ecrans = [](QApplication*) { throw commun::Erreur(QStringLiteral("écrans cassés")); };
    demarrer_scenario();
}

TAVU_SCENARIO_ENFANT(lanceur_quitte_apres_ecritures)
{
    preparer_voisins();
    lanceur::voisins().choisir_poste = [] { return false; };
    app::base_donnees::initialiser();
    app::depot::creer_client({{"nom", "Alami"}});
    tavustock::base_donnees::initialiser();
    tavustock::depot::creer_depot("Dépôt du fil principal");
    // Un autre fil écrit et garde sa connexion ouverte jusqu'à la fin du programme.
    static std::promise<void> ecrit;
    std::thread([] {
        tavustock::depot::creer_depot("Dépôt d'un autre fil");
        app::depot::creer_client({{"nom", "Bennani"}});
        ecrit.set_value();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
    ecrit.get_future().wait();
    demarrer_scenario();
}

// --- Côté parent ---

QByteArray lire_fichier(const QString& chemin)
{
    // A file that cannot be opened and an empty file both give an empty array, so comparing two
    // results does not tell them apart.
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lignes de trace d'un enfant (sans l'horodatage) et ses annonces.
struct Sortie {
    QStringList traces;
    QStringList annonces;
};

Sortie lire_sortie(const QByteArray& brut)
{
    Sortie s;
    for (const QString& ligne : QString::fromUtf8(brut).split(u'\n', Qt::SkipEmptyParts)) {
        // The trace prefix is cut by length: 7 characters for "[Tavu] ", 19 for the date and time,
        // 2 for the spaces that follow. Continuation lines of an error report have no prefix and
        // so land among the announcements, which is why some tests search the raw output instead.
        if (ligne.startsWith(QLatin1String("[Tavu] ")))
            s.traces.append(ligne.mid(7 + 19 + 2));
        else
            s.annonces.append(ligne);
    }
    return s;
}

// `attendues` apparaissent dans `lignes` dans cet ordre (d'autres peuvent s'intercaler).
::testing::AssertionResult dans_l_ordre(const QStringList& lignes, const QStringList& attendues)
{
    // The search restarts just after the last match, so one line cannot satisfy two expectations.
    // Expecting "ecran d'accueil" three times therefore needs three such lines.
    qsizetype depuis = 0;
    for (const QString& a : attendues) {
        const qsizetype i = lignes.indexOf(a, depuis);
        if (i < 0)
            return ::testing::AssertionFailure() << "manque « " << a.toStdString() << " » dans :\n"
                                                 << lignes.join(u'\n').toStdString();
        depuis = i + 1;
    }
    return ::testing::AssertionSuccess();
}

bool commence_par(const QStringList& lignes, const QString& debut)
{
    return std::any_of(lignes.begin(), lignes.end(), [&](const QString& l) { return l.startsWith(debut); });
}

void stocker_mode(const QString& mode, const QString& adresse = QString())
{
    // Prepares the stored role as an earlier run would have left it. The connection is closed at
    // the end so that the child opens the file by itself with no handle kept here. An empty
    // address is not stored, which leaves the workstation without one.
    app::base_donnees::initialiser();
    app::depot::definir_mode_poste(mode);
    if (!adresse.isEmpty())
        app::depot::definir_adresse_poste_principal(adresse);
    app::base_donnees::fermer();
}

// Ces tests lancent le serveur du poste sur son port fixe : un autre programme
// qui le tient déjà les rendrait faux, ils sont alors sautés.
class LanceurPort8091 : public TestAvecDonnees {
protected:
    void SetUp() override
    {
        TestAvecDonnees::SetUp();
        // The probe is local to SetUp, so the port is free again before the test body starts a
        // child that needs it. A skip in SetUp also prevents the test body from running.
        QTcpServer essai;
        if (!essai.listen(QHostAddress::AnyIPv4, sr::PORT_DEFAUT))
            GTEST_SKIP() << "port " << sr::PORT_DEFAUT << " tenu par un autre programme : "
                         << essai.errorString().toStdString();
    }
};
class Lanceur : public TestAvecDonnees {};

TEST_F(LanceurPort8091, DemarrageNormalJusquALaSession)
{
    stocker_mode(QStringLiteral("principal"));
    const ResultatEnfant r = lancer_enfant("lanceur_normal");
    // Checked first with ASSERT: the exit code and output mean nothing if the child had to be
    // given up on.
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    const Sortie s = lire_sortie(r.sortie);
    EXPECT_TRUE(dans_l_ordre(
        s.traces, {"=== lancement de Tavu ===", "modules charges, creation de la fenetre Qt",
                   QStringLiteral("version %1, exe=%2, donnees=%3")
                       .arg(app::config::VERSION, app::config::DANS_UN_EXE ? "True" : "False",
                            QFileInfo(app::config::DOSSIER_DONNEES()).absoluteFilePath()),
                   "base TavuClient ouverte", "theme applique", "poste principal", "ecran de connexion", "connecte"}));
    // The health check is announced before the connection, so the server already answers when the
    // login screen opens. The address is the loopback one because this workstation is its own main
    // workstation.
    EXPECT_TRUE(dans_l_ordre(s.annonces, {"SANTE 200", "AUTOMATIQUE 1", "CONNEXION http://127.0.0.1:8091"}));

    // La base est au dernier schéma, en journal WAL.
    EXPECT_EQ(app::depot::parametre(QStringLiteral("version_schema")), QString::number(app::base_donnees::VERSION_SCHEMA));
    EXPECT_EQ(app::base_donnees::connexion().valeur(QStringLiteral("PRAGMA journal_mode")).toString(), "wal");
}

TEST_F(LanceurPort8091, SecondLancementRameneLePremierEtSArrete)
{
    stocker_mode(QStringLiteral("principal"));
    // Started by hand because it must stay alive while the second launch runs, whereas
    // lancer_enfant() returns a finished result. The variable goes into a copy of the environment,
    // so this process and the second launch do not see it.
    QProcess premier;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("TAVU_TEST_ENFANT"), QStringLiteral("lanceur_attend_a_la_connexion"));
    premier.setProcessEnvironment(environnement);
    premier.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), {});
    ASSERT_TRUE(premier.waitForStarted(10000));
    // At most 400 waits of 50 ms, or 20 seconds. The ASSERT after the loop tells arrival from
    // timeout.
    for (int i = 0; i < 400 && !QFileInfo::exists(fichier_signal(QStringLiteral("au_login"))); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(fichier_signal(QStringLiteral("au_login"))));

    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // This one is the real program, not a test scenario, and it inherits the same data folder and
    // environment. It must find the first process through the channel and stop before it opens the
    // database.
    second.start(QStringLiteral(TAVU_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const Sortie s = lire_sortie(second.readAllStandardOutput());
    EXPECT_TRUE(s.traces.contains("TavuGestion est deja ouvert : il est ramene devant, ce lancement s'arrete"));
    EXPECT_FALSE(s.traces.contains("base TavuClient ouverte"));
    EXPECT_EQ(s.traces.last(), "fin normale (code 0)");

    // Creating this file releases the first process from its loop. Its login then returns an empty
    // result, which the launcher treats as a cancelled login with code 0.
    QFile fin(fichier_signal(QStringLiteral("fin")));
    fin.open(QIODevice::WriteOnly);
    fin.close();
    ASSERT_TRUE(premier.waitForFinished(30000));
    const Sortie p = lire_sortie(premier.readAllStandardOutput());
    EXPECT_TRUE(p.traces.contains("connexion annulee : arret"));
    EXPECT_EQ(premier.exitCode(), 0);
}

TEST_F(LanceurPort8091, PortPrisBoiteCritiqueEtCodeUn)
{
    stocker_mode(QStringLiteral("principal"));
    // SetUp found the port free and let it go; it is now held for the whole test so that the
    // child's server cannot listen.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, sr::PORT_DEFAUT));
    const ResultatEnfant r = lancer_enfant("lanceur_normal");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 1);
    const Sortie s = lire_sortie(r.sortie);
    // The end of the message is the system's own text for EADDRINUSE, built at run time because
    // its wording depends on the platform.
    EXPECT_TRUE(s.annonces.contains(QStringLiteral("CRITIQUE TavuGestion - serveur local | "
                                                   "Impossible de démarrer le serveur local : ") +
                                    QString::fromStdString(std::error_code(EADDRINUSE, std::generic_category()).message())))
        << s.annonces.join(u'\n').toStdString();
    EXPECT_FALSE(commence_par(s.annonces, "CONNEXION"));
    EXPECT_FALSE(s.traces.contains("ecran de connexion"));
    EXPECT_EQ(s.traces.last(), "fin normale (code 1)");
}

TEST_F(LanceurPort8091, PremiereInstallationAnnuleeSansServeurNiMode)
{
    const ResultatEnfant r = lancer_enfant("lanceur_choix_annule");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 0);
    const Sortie s = lire_sortie(r.sortie);
    EXPECT_TRUE(dans_l_ordre(s.traces, {"theme applique", "premiere installation : choix principal / secondaire",
                                        "choix du poste annule : arret", "fin normale (code 0)"}));
    EXPECT_TRUE(s.annonces.contains("PORT LIBRE"));
    // Cancelling stores nothing, so the next start will still be treated as a first installation.
    EXPECT_FALSE(app::depot::mode_poste_configure());
}

// Les repères du démarrage vont jusqu'à la première fenêtre, dans l'ordre et
// leurs temps croissants ; l'icône, posée après cette fenêtre, lui arrive.
TEST_F(Lanceur, ReperesJusquALaPremiereFenetrePuisIcone)
{
    const ResultatEnfant r = lancer_enfant("lanceur_premiere_fenetre");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    const Sortie s = lire_sortie(r.sortie);
    // Group 1 is the elapsed time and group 2 the step name. Traces that do not match are other
    // messages and are skipped.
    static const QRegularExpression repere(QStringLiteral("^demarrage \\+(\\d+) ms : (.+)$"));
    QStringList etapes;
    qint64 precedent = -1;
    for (const QString& ligne : s.traces) {
        const QRegularExpressionMatch m = repere.match(ligne);
        if (!m.hasMatch())
            continue;
        etapes.append(m.captured(2));
        // Equality is accepted because two steps can fall within the same millisecond. Starting
        // from -1 lets the first step be at 0.
        EXPECT_GE(m.captured(1).toLongLong(), precedent) << ligne.toStdString();
        precedent = m.captured(1).toLongLong();
    }
    EXPECT_TRUE(dans_l_ordre(etapes, {"diagnostics prets", "application Qt creee", "instance unique", "base TavuClient",
                                      "theme", diagnostic::ETAPE_PREMIERE_FENETRE}));
    // dans_l_ordre() tolerates extra lines, so a first-window mark written twice would go
    // unnoticed without this count.
    EXPECT_EQ(etapes.count(diagnostic::ETAPE_PREMIERE_FENETRE), 1);
    EXPECT_TRUE(s.annonces.contains("ICONE POSEE")) << s.annonces.join(u'\n').toStdString();
    EXPECT_TRUE(dans_l_ordre(s.traces, {"choix du poste annule : arret", "fin normale (code 0)"}));
}

// Après une fin normale, chaque fichier .db copié seul tient toutes les lignes,
// celles des autres fils comprises, et aucun journal WAL ne reste à côté.
TEST_F(Lanceur, FinNormaleChaqueBaseSeuleTientToutesSesLignes)
{
    const ResultatEnfant r = lancer_enfant("lanceur_quitte_apres_ecritures");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    // Each database received one row from the main thread and one from the other thread, hence 2
    // in both. A count of 1 would mean that the writes of one thread are missing from the main
    // file.
    const struct {
        QString fichier;
        const char* requete;
        qint64 attendu;
    } bases[] = {
        {app::config::FICHIER_BASE(), "SELECT COUNT(*) FROM clients WHERE nom IN ('Alami', 'Bennani')", 2},
        {tavustock::config::FICHIER_BASE(), "SELECT COUNT(*) FROM depots WHERE nom LIKE 'Dépôt %'", 2},
    };
    for (const auto& b : bases) {
        SCOPED_TRACE(b.fichier.toStdString());
        EXPECT_FALSE(QFileInfo::exists(b.fichier + "-wal"));
        // Only the .db file is copied. A row still waiting in the WAL journal would be absent from
        // the copy, which is opened read-only and counted alone.
        const QString seul = racine_temporaire() + "/seul_" + QFileInfo(b.fichier).fileName();
        ASSERT_TRUE(QFile::copy(b.fichier, seul));
        commun::sqlite::Connexion c(seul, commun::sqlite::Connexion::Mode::LectureSeule);
        EXPECT_EQ(c.valeur(b.requete).toLongLong(), b.attendu);
    }
}

TEST_F(Lanceur, SecondaireSansAdresseAnnuleAvantToutLogin)
{
    stocker_mode(QStringLiteral("secondaire"));
    const ResultatEnfant r = lancer_enfant("lanceur_sans_adresse");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 0);
    const Sortie s = lire_sortie(r.sortie);
    EXPECT_TRUE(s.annonces.contains("ADRESSE POSTE"));
    EXPECT_FALSE(commence_par(s.annonces, "CONNEXION"));
    EXPECT_TRUE(dans_l_ordre(s.traces, {"poste secondaire", "ecran de connexion", "connexion annulee : arret",
                                        "fin normale (code 0)"}));
}

// Base client illisible, vide (avec des sauvegardes) ou d'une version plus
// récente : un message en français qui dit quoi faire, l'arrêt en code 1, et
// le fichier laissé octet pour octet tel qu'il était.
TEST_F(Lanceur, BaseIllisibleVideOuPlusRecenteRefuseeSansRienEcrire)
{
    const QString fichier = app::config::FICHIER_BASE();
    const QString sauvegarde = app::config::DOSSIER_SAUVEGARDES() + "/tavu_2026-03-01_10h00.zip";
    // Each case builds a different unusable file and lists fragments of the message it must cause.
    // The lambdas capture the paths above by reference, which is valid because they run inside
    // this function.
    const struct {
        const char* cas;
        std::function<void()> preparer;
        QStringList attendus;  // morceaux du message critique
    } cas[] = {
        {"pas une base",
         [&] {
             QDir().mkpath(QFileInfo(fichier).path());
             QFile f(fichier);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         },
         {"ne peut pas être lu : ce n'est pas une base de données, ou elle est endommagée.",
          "Aucune sauvegarde ne se trouve dans"}},
        {"vide avec une sauvegarde",
         [&] {
             QDir().mkpath(QFileInfo(fichier).path());
             QDir().mkpath(QFileInfo(sauvegarde).path());
             // The temporary QFile creates the file and closes it at once, leaving 0 bytes. With
             // an archive present, an empty database means lost data and not a first installation.
             QFile(fichier).open(QIODevice::WriteOnly);
             QFile z(sauvegarde);
             ASSERT_TRUE(z.open(QIODevice::WriteOnly));
             z.write("PK");
         },
         {"est vide (0 octet)", "La sauvegarde la plus récente est « tavu_2026-03-01_10h00.zip »"}},
        {"plus récente",
         [&] {
             // Starts from a real database in the current schema and changes only the version
             // number. This way the refusal can come from the version alone and not from a damaged
             // file.
             stocker_mode(QStringLiteral("secondaire"));
             tests::ecrire(app::base_donnees::connexion(),
                           "UPDATE parametres SET valeur = '99' WHERE cle = 'version_schema'");
             app::base_donnees::fermer();
         },
         {"Cette base a été créée par une version plus récente de TavuGestion. Mettez le programme à jour avant de "
          "l'ouvrir."}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // The connection is closed before the folder is deleted, otherwise this process would keep
        // a handle on a file that no longer exists. Each case then starts from an empty folder.
        app::base_donnees::fermer();
        QDir(app::config::DOSSIER_DONNEES()).removeRecursively();
        c.preparer();
        const QByteArray avant = lire_fichier(fichier);
        const ResultatEnfant r = lancer_enfant("lanceur_sans_adresse");
        ASSERT_TRUE(r.fini);
        EXPECT_EQ(r.code, 1);
        // The output is searched as one text and not by lines, because the expected fragments may
        // sit on a later line than the one starting with "CRITIQUE".
        const QString sortie = QString::fromUtf8(r.sortie);
        EXPECT_TRUE(sortie.contains("CRITIQUE TavuGestion - base de données | ")) << sortie.toStdString();
        for (const QString& morceau : c.attendus)
            EXPECT_TRUE(sortie.contains(morceau)) << morceau.toStdString() << "\n" << sortie.toStdString();
        EXPECT_FALSE(sortie.contains("base TavuClient ouverte"));
        EXPECT_FALSE(sortie.contains("CHOIX POSTE"));
        // Opening a database can change it, through its journal mode or a schema update for
        // instance. Comparing all bytes shows that the refusal comes before any such write.
        EXPECT_EQ(lire_fichier(fichier), avant);
    }

    // Vide sans aucune sauvegarde : une première installation, comme avant.
    app::base_donnees::fermer();
    QDir(app::config::DOSSIER_DONNEES()).removeRecursively();
    QDir().mkpath(QFileInfo(fichier).path());
    QFile(fichier).open(QIODevice::WriteOnly);
    const ResultatEnfant r = lancer_enfant("lanceur_sans_adresse");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 0);
    // Same empty file as in the second case but with no archive: startup goes on to the choice of
    // workstation. The presence of a backup makes the difference.
    EXPECT_TRUE(QString::fromUtf8(r.sortie).contains("CHOIX POSTE"));
}

TEST_F(Lanceur, BaseIllisibleErreurTraceeEtCodeUn)
{
    // Un dossier à la place du fichier de la base : l'ouverture échoue.
    ASSERT_TRUE(QDir().mkpath(app::config::FICHIER_BASE()));
    // The path of the database is now a folder, so SQLite cannot open it. Unlike the cases of the
    // previous test, this ends with an "ERREUR : " trace as the last line instead of a normal end.
    const ResultatEnfant r = lancer_enfant("lanceur_sans_adresse");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 1);
    const Sortie s = lire_sortie(r.sortie);
    ASSERT_FALSE(s.traces.isEmpty());
    EXPECT_TRUE(s.traces.last().startsWith("ERREUR : ")) << s.traces.last().toStdString();
    EXPECT_FALSE(s.traces.contains("base TavuClient ouverte"));
    EXPECT_TRUE(QFileInfo::exists(QDir(diagnostic::dossier_diagnostic()).filePath(diagnostic::FICHIER_DEMARRAGE)));
}

TEST_F(Lanceur, ColonnesEtEcransEnEchecLeDemarrageContinue)
{
    const ResultatEnfant r = lancer_enfant("lanceur_services_en_echec");
    ASSERT_TRUE(r.fini);
    EXPECT_EQ(r.code, 0);
    const Sortie s = lire_sortie(r.sortie);
    // Each failure is traced with its own prefix, and startup then continues to the choice of
    // workstation. Finding both shows that the first failure did not skip the second service.
    EXPECT_TRUE(commence_par(s.traces, "colonnes a la carte indisponibles : "));
    EXPECT_TRUE(commence_par(s.traces, "surveillance des ecrans indisponible : "));
    // Le rapport de l'échec suit le préfixe.
    EXPECT_TRUE(QString::fromUtf8(r.sortie).contains("colonnes cassées"));
    EXPECT_TRUE(dans_l_ordre(s.traces, {"base TavuClient ouverte", "choix du poste annule : arret"}));
}

// --- Connexion, dans le processus du test ---

class ConnexionDuLanceur : public TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::initialiser();
        // The whole table is copied and put back in TearDown. The tests install lambdas that
        // capture their local variables by reference, so these must not outlive the test.
        sauvegarde_ = lanceur::voisins();
    }
    void TearDown() override
    {
        lanceur::voisins() = sauvegarde_;
        sr::definir_session_active(nullptr);
    }
    lanceur::Voisins sauvegarde_;
};

TEST_F(ConnexionDuLanceur, AdresseSaisieePuisChangementDeRoleRouvreALAdresseRecalculee)
{
    app::depot::definir_mode_poste(QStringLiteral("secondaire"));
    int saisies = 0;
    QStringList adresses;
    // Stands for the address entry screen: it stores the address and returns true, after which the
    // launcher reads it back to build the URL.
    lanceur::voisins().saisir_adresse_poste = [&] {
        ++saisies;
        app::depot::definir_adresse_poste_principal(QStringLiteral("10.0.0.5"));
        return true;
    };
    lanceur::voisins().se_connecter = [&](const QString& url) {
        adresses.append(url);
        if (adresses.size() == 1) {
            // L'utilisateur fait de ce poste le principal depuis l'écran.
            app::depot::definir_mode_poste(QStringLiteral("principal"));
            return lanceur::ResultatConnexion{false, true};
        }
        return lanceur::ResultatConnexion{true, false};
    };
    EXPECT_TRUE(lanceur::_se_connecter());
    EXPECT_EQ(saisies, 1);
    EXPECT_EQ(adresses, QStringList({"http://10.0.0.5:8091", "http://127.0.0.1:8091"}));
}

TEST_F(ConnexionDuLanceur, RefusSansRedemarrageAbandonne)
{
    int ecrans = 0;
    lanceur::voisins().se_connecter = [&](const QString&) {
        ++ecrans;
        return lanceur::ResultatConnexion{false, false};
    };
    EXPECT_FALSE(lanceur::_se_connecter());
    EXPECT_EQ(ecrans, 1);
}

// --- Mise en accord du stock ---

QStringList lignes_de_trace()
{
    QFile f(QDir(diagnostic::dossier_diagnostic()).filePath(diagnostic::FICHIER_TRACE));
    // No trace file simply means that nothing was traced, so an empty list is returned and not a
    // failure.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lignes;
    // Sans l'horodatage ; les lignes d'une pile restent entières.
    static const QRegularExpression horodatage(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}  "));
    for (QString l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        lignes.append(l.remove(horodatage));
    return lignes;
}

class MiseEnAccordStock : public BaseLiaison {
protected:
    void SetUp() override
    {
        BaseLiaison::SetUp();
        QFile::remove(QDir(diagnostic::dossier_diagnostic()).filePath(diagnostic::FICHIER_TRACE));
    }
    // Ni opérations ni base de stock, journal de traces vide.
    void repartir()
    {
        // Operations go before clients because they refer to a client. Both deletions are
        // committed before the stock side is reset, and the stock connection is closed before its
        // folder is removed.
        tests::ecrire(conn(), "DELETE FROM operations");
        tests::ecrire(conn(), "DELETE FROM clients");
        conn().valider();
        tavustock::base_donnees::fermer();
        QDir(donnees_stock()).removeRecursively();
        QFile::remove(QDir(diagnostic::dossier_diagnostic()).filePath(diagnostic::FICHIER_TRACE));
    }
    // Base de stock avec un dépôt, un article et un client.
    void preparer_stock()
    {
        creer_base_stock();
        nord = tavustock::depot::creer_depot("Dépôt Nord");
        toile = tavustock::depot::creer_article({{"nom", "Toile"}});
        client = ajouter_client("Dupont");
        // Closed so that the function under test opens the stock database by itself, as it would
        // at startup.
        tavustock::base_donnees::fermer();
    }
    void livraison_sans_sortie() const
    {
        // Recorded on the client side only, with no matching exit in the stock. The article and
        // depot names are those created in preparer_stock(), which lets the delivery be matched to
        // stock rows.
        ajouter_operation(client, {{"date_operation", "2025-03-14"}, {"article", "Toile"}, {"source", "Dépôt Nord"},
                                   {"metrage", 10.0}});
    }
    // Du stock qu'aucun mouvement n'explique.
    void stock_inexplique() const
    {
        // The quantity is written straight into the table, bypassing the functions that would
        // record a movement. The commit is needed because the connection is closed just after and
        // an open transaction would be lost.
        tests::ecrire(stock(), "INSERT INTO stock (article_id, depot_id, quantite) VALUES (?, ?, 5)", {toile, nord});
        stock().valider();
        tavustock::base_donnees::fermer();
    }
    qint64 nord = 0, toile = 0, client = 0;
};

TEST_F(MiseEnAccordStock, SansBaseDeStockRienNiTraceNiFichier)
{
    lanceur::_mettre_stock_en_accord();
    // A workstation that has not used the stock must not get a stock database merely because it
    // started.
    EXPECT_FALSE(base_stock_existe());
    EXPECT_TRUE(lignes_de_trace().isEmpty());
}

TEST_F(MiseEnAccordStock, CorrectionsTraceesSelonLeRoleDuPoste)
{
    const QString livraisons = "stock : 1 livraison(s) remise(s) en accord avec TavuClient";
    const QString reprises = "stock : 1 quantite(s) de stock initial reprise(s) en mouvements";
    struct Cas {
        const char* mode;
        bool livraison;
        bool stock_seul;
        QStringList attendu;
    };
    // The second and third cases hold the same unexplained stock and differ only in role: the main
    // workstation turns it into a movement, the secondary leaves it and traces nothing. The last
    // case shows that a stock already in agreement is silent too.
    const Cas cas[] = {
        {"principal", true, false, {livraisons}},
        {"principal", false, true, {reprises}},
        {"secondaire", false, true, {}},
        {"principal", false, false, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.mode) + (c.livraison ? " livraison" : "") + (c.stock_seul ? " stock" : ""));
        repartir();
        preparer_stock();
        app::depot::definir_mode_poste(c.mode);
        if (c.livraison)
            livraison_sans_sortie();
        if (c.stock_seul)
            stock_inexplique();
        lanceur::_mettre_stock_en_accord();
        // The full list is compared, so an additional or repeated trace fails as well as a missing
        // one.
        EXPECT_EQ(lignes_de_trace(), c.attendu);
    }
}

TEST_F(MiseEnAccordStock, ErreurTraceeEtLeDemarrageContinue)
{
    QDir().mkpath(QFileInfo(tavustock::config::FICHIER_BASE()).path());
    QFile f(tavustock::config::FICHIER_BASE());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes without an SQLite header. The file exists, so it is opened, and SQLite rejects it
    // when it is read.
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_NO_THROW(lanceur::_mettre_stock_en_accord());
    // Une seule trace : le préfixe, puis la pile et l'erreur sur les lignes suivantes.
    const QStringList lignes = lignes_de_trace();
    ASSERT_FALSE(lignes.isEmpty());
    EXPECT_TRUE(lignes[0].startsWith("mise en accord du stock impossible : ")) << lignes[0].toStdString();
    EXPECT_TRUE(lignes.last().contains("file is not a database")) << lignes.last().toStdString();
}

// --- Fenêtres gardées, boucle de l'accueil et arrêt ---

// Fenêtre de module de test : à son affichage, joue `geste` au prochain tour.
class FenetreTest : public fenetres_gardees::FenetreGardee {
public:
    explicit FenetreTest(QString module) : module(std::move(module)) {}
    void _onglet_change(int) override {}
    void mettre_a_jour_copie() override {}
    QString module;
    std::function<void(FenetreTest&)> geste;
    int affichages = 0;

protected:
    void showEvent(QShowEvent* evenement) override
    {
        // The gesture is delayed to the next turn of the event loop because it may hide or close
        // the window, which should not happen in the middle of its own showEvent. With this as
        // context, the timer is dropped if the window is destroyed first.
        fenetres_gardees::FenetreGardee::showEvent(evenement);
        ++affichages;
        if (geste)
            QTimer::singleShot(0, this, [this] { geste(*this); });
    }
    void closeEvent(QCloseEvent* evenement) override
    {
        // The closing is noted first, whatever follows. The window is then either hidden and kept
        // for reuse or, if that is declined, really closed by the base class.
        fenetres_gardees::noter_fermeture(*this);
        if (!fenetres_gardees::cacher_au_lieu_de_fermer(*this, evenement))
            fenetres_gardees::FenetreGardee::closeEvent(evenement);
    }
};

class Boucle : public TestAvecDonnees {
protected:
    void SetUp() override
    {
        app::base_donnees::initialiser();
        sauvegarde_ = lanceur::voisins();
        lanceur::Voisins& v = lanceur::voisins();
        v.creer_fenetre_client = [this] { return construire("tavuclient"); };
        v.creer_fenetre_stock = [this] { return construire("tavustock"); };
        // Plays the home screen from a prepared queue. An empty queue stands for closing the
        // screen, which ends the loop; a loop that uses all its choices therefore shows the home
        // screen once more than there are choices.
        v.executer_accueil = [this]() -> std::optional<QString> {
            ++accueils;
            if (choix.empty())
                return std::nullopt;
            const std::optional<QString> c = choix.front();
            choix.pop_front();
            return c;
        };
        v.se_connecter = [this](const QString&) {
            ++connexions;
            // An empty result is a cancelled login, so a test that loses its session ends instead
            // of looping.
            return lanceur::ResultatConnexion{};
        };
        v.relancer = [this] { ++relances; };
        v.dans_un_exe = [] { return true; };
        connecter("admin", {});
        QFile::remove(QDir(diagnostic::dossier_diagnostic()).filePath(diagnostic::FICHIER_TRACE));
    }
    void TearDown() override
    {
        lanceur::_oublier_fenetres();
        // deleteLater() only takes effect when its event is delivered, and no loop runs here.
        // Delivering it now destroys the windows while the fixture they may call back is still
        // alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lanceur::_compte_des_fenetres.reset();
        lanceur::voisins() = sauvegarde_;
        sr::definir_session_active(nullptr);
        app::mise_a_jour::annuler_demande();
    }
    static void connecter(const QString& role, const QStringList& acces, const QString& nom = "marie")
    {
        sr::definir_session_active(std::make_shared<sr::Session>(
            "http://127.0.0.1:8091", "jeton",
            QJsonObject{{"nom_utilisateur", nom}, {"role", role}, {"acces_modules", QJsonArray::fromStringList(acces)}}));
    }
    FenetreTest* construire(const QString& module)
    {
        // Recorded before the possible exception, so a failed attempt is counted as well.
        constructions.append(module);
        // Pendant la construction préalable : le message d'attente et le curseur d'attente.
        if (QApplication::overrideCursor())
            sous_attente.append(module);
        if (echec.contains(module))
            throw commun::Erreur("construction impossible");
        // Returned without a parent: the launcher takes charge of the window and decides when to
        // destroy it. The gesture is copied in now, so tests must fill gestes before the
        // construction.
        auto* f = new FenetreTest(module);
        if (gestes.contains(module))
            f->geste = gestes.value(module);
        return f;
    }
    // Le message d'attente existe encore (visible ou en attente de destruction).
    static bool message_d_attente()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<QLabel*>(w); l && l->text() == "  Chargement de TavuGestion…  ")
                return true;
        return false;
    }

    lanceur::Voisins sauvegarde_;
    QStringList constructions;
    QStringList sous_attente;
    QStringList echec;
    QHash<QString, std::function<void(FenetreTest&)>> gestes;
    std::deque<std::optional<QString>> choix;
    int accueils = 0;
    int connexions = 0;
    int relances = 0;
};

TEST_F(Boucle, PrechargementSelonLesDroitsPuisRienQuandToutEstConstruit)
{
    lanceur::_precharger_modules();
    EXPECT_EQ(constructions, QStringList({"tavuclient", "tavustock"}));
    // The wait cursor was set during both constructions; the check after the traces shows that it
    // is removed at the end.
    EXPECT_EQ(sous_attente, constructions);
    EXPECT_EQ(lignes_de_trace(), QStringList({"module prechargé : tavuclient", "module prechargé : tavustock"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The waiting label is destroyed through a deferred deletion, so the event must be delivered
    // before looking for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(message_d_attente());
    for (const auto& [cle, fenetre] : lanceur::_fenetres) {
        ASSERT_TRUE(fenetre);
        // A preloaded window has not been shown yet. It is marked to be hidden on closing instead
        // of destroyed, and stays paused until it is opened.
        EXPECT_TRUE(fenetre->_garder_en_memoire);
        EXPECT_TRUE(fenetre->_en_pause);
    }

    // Tout est déjà construit : ni attente ni construction.
    constructions.clear();
    sous_attente.clear();
    lanceur::_precharger_modules();
    EXPECT_TRUE(constructions.isEmpty());
    EXPECT_FALSE(message_d_attente());

    // Un compte du seul stock : une construction.
    lanceur::_oublier_fenetres();
    // This account may open the stock only. The windows were forgotten first, so the single
    // construction comes from the rights and not from a window kept earlier.
    connecter("employe", {"tavustock"});
    lanceur::_precharger_modules();
    EXPECT_EQ(constructions, QStringList({"tavustock"}));
}

TEST_F(Boucle, PrechargementEnEchecTraceEtContinue)
{
    echec = {"tavustock"};
    EXPECT_NO_THROW(lanceur::_precharger_modules());
    // La pile de l'erreur suit la ligne de l'échec.
    const QStringList lignes = lignes_de_trace();
    ASSERT_GE(lignes.size(), 2);
    EXPECT_EQ(lignes[0], "module prechargé : tavuclient");
    EXPECT_TRUE(lignes[1].startsWith("prechargement de tavustock impossible : ")) << lignes[1].toStdString();
    EXPECT_TRUE(lignes.last().contains("construction impossible"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The failed module leaves no entry, and the cursor was restored despite the exception. The
    // first module, built before the failure, is kept.
    EXPECT_FALSE(lanceur::_fenetres.contains("tavustock"));
}

TEST_F(Boucle, UneFenetreParCompteReconstruiteApresChangementOuDestruction)
{
    auto* client = lanceur::_fenetre_module("tavuclient");
    auto* stock = lanceur::_fenetre_module("tavustock");
    EXPECT_EQ(lanceur::_fenetre_module("tavuclient"), client);
    connecter("admin", {});  // même compte, nouvelle connexion
    // connecter() creates a new session object each time, so the reuse shows that accounts are
    // compared by content and not by pointer.
    EXPECT_EQ(lanceur::_fenetre_module("tavuclient"), client);
    EXPECT_EQ(constructions.size(), 2);

    // Autre rôle : les deux fenêtres partent pour de bon, seule la demandée revient.
    QPointer<fenetres_gardees::FenetreGardee> ancien_client(client), ancien_stock(stock);
    connecter("employe", {"tavuclient", "tavustock"});
    auto* nouveau = lanceur::_fenetre_module("tavustock");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ancien_client);
    EXPECT_FALSE(ancien_stock);
    EXPECT_EQ(constructions, QStringList({"tavuclient", "tavustock", "tavustock"}));
    // Destroying windows on a change of account must not be taken for the user closing the
    // program.
    EXPECT_FALSE(fenetres_gardees::quitter_demande());

    // Une entrée morte est reconstruite.
    delete nouveau;
    EXPECT_NE(lanceur::_fenetre_module("tavustock"), nullptr);
    EXPECT_EQ(constructions.size(), 4);
}

TEST_F(Boucle, RetourALAccueilMemeFenetreReprise)
{
    // Each display goes straight back to the home screen. Two choices plus the empty queue make
    // three home screens, with the same client window shown twice. The stock window is built
    // without being chosen, which is the preloading at work.
    gestes["tavuclient"] = [](FenetreTest& f) { fenetres_gardees::retour_accueil(f); };
    choix = {QString("tavuclient"), QString("tavuclient")};
    lanceur::_boucle_accueil();
    EXPECT_EQ(accueils, 3);
    EXPECT_EQ(constructions, QStringList({"tavuclient", "tavustock"}));
    auto* client = static_cast<FenetreTest*>(lanceur::_fenetres["tavuclient"].data());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->affichages, 2);
    EXPECT_TRUE(client->isHidden());
    EXPECT_TRUE(dans_l_ordre(lignes_de_trace(), {"ecran d'accueil", "module choisi : tavuclient", "ecran d'accueil",
                                                 "module choisi : tavuclient", "ecran d'accueil",
                                                 "ecran d'accueil ferme : arret"}));
}

TEST_F(Boucle, CroixDuModuleArreteSansNouvelAccueil)
{
    gestes["tavustock"] = [](FenetreTest& f) { f.close(); };
    // The second choice must stay unused: closing the module window ends the program, so the home
    // screen appears just once.
    choix = {QString("tavustock"), QString("tavuclient")};
    lanceur::_boucle_accueil();
    EXPECT_EQ(accueils, 1);
    EXPECT_EQ(lignes_de_trace().last(), "module ferme (croix ou Quitter) : arret");
}

TEST_F(Boucle, SessionPerdueFenetreDetruiteEtConnexionDemandee)
{
    gestes["tavuclient"] = [](FenetreTest& f) {
        // Reproduces a session that ends while a module is open: no active session, and a window
        // closed for good and destroyed. The launcher asks for a login before any new home screen;
        // the login is cancelled here, so the loop stops.
        sr::definir_session_active(nullptr);
        f._fermeture_definitive = true;
        f.setAttribute(Qt::WA_DeleteOnClose);
        f.close();
    };
    choix = {QString("tavuclient")};
    lanceur::_boucle_accueil();
    EXPECT_EQ(accueils, 1);
    EXPECT_EQ(connexions, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(lanceur::_fenetres["tavuclient"]);
}

TEST_F(Boucle, FenetreFermeeSansSignalFinitQuandMemeSonAffichage)
{
    // Fermée pour de bon sans destruction : le filet arrête l'attente.
    gestes["tavuclient"] = [](FenetreTest& f) {
        // Closed for good but not destroyed, so waiting for its destruction would hang. The home
        // screen comes back, and the empty queue then ends the loop: 2 displays.
        f._fermeture_definitive = true;
        f.close();
    };
    choix = {QString("tavuclient")};
    lanceur::_boucle_accueil();
    EXPECT_EQ(accueils, 2);
}

TEST_F(Boucle, TavuStockDeuxFoisUneSeuleSauvegardeDuJour)
{
    app::depot::creer_client({{"nom", "Dupont"}});
    const QString archive_du_jour = QDir(sauvegarde_commune::dossier())
                                        .filePath("tavu_auto_" + QDate::currentDate().toString("yyyy-MM-dd") + ".zip");
    // Copie sur clé toujours due et toujours refusée (clé pleine) : chaque
    // lancement laisse un résultat à prendre.
    const QString cle = QDir(tests::racine_temporaire()).filePath("CLE");
    app::sauvegarde_externe::_definir_racines_de_test(QStringList{cle});
    app::sauvegarde_externe::configurer(cle);
    app::sauvegarde_externe::_definir_place_libre_de_test(0);
    QList<bool> archives;
    int copies = 0;
    // This flag is global to the process, and another test may already have set it. Without the
    // reset, the first opening would not count as the first.
    lanceur::_tavustock_initialise = false;
    gestes["tavustock"] = [&](FenetreTest& f) {
        // Deleting the archive answers whether this opening had made one, and clears the way for
        // the next. The stock gives true then false, since it saves on its first opening only; the
        // client gives true twice. A result of the copy to the key is waiting every time, hence 4.
        archives << QFile::remove(archive_du_jour);
        copies += app::sauvegarde_externe::prendre_resultat_auto().has_value();
        fenetres_gardees::retour_accueil(f);
    };
    gestes["tavuclient"] = gestes["tavustock"];
    choix = {QString("tavustock"), QString("tavustock"), QString("tavuclient"), QString("tavuclient")};
    lanceur::_boucle_accueil();
    // Both overrides are global, so they are withdrawn once the loop is over and do not affect
    // later tests.
    app::sauvegarde_externe::_definir_racines_de_test(std::nullopt);
    app::sauvegarde_externe::_definir_place_libre_de_test(std::nullopt);
    EXPECT_TRUE(lanceur::_tavustock_initialise);
    EXPECT_EQ(archives, QList<bool>({true, false, true, true}));
    EXPECT_EQ(copies, 4);
}

// Une base de stock illisible : le message en français, aucune fenêtre
// construite, retour à l'accueil, le fichier tel qu'il était.
TEST_F(Boucle, BaseDeStockIllisibleMessageEtRetourALAccueil)
{
    QStringList boites;
    lanceur::voisins().boite_critique = [&](const QString& titre, const QString& texte) {
        boites.append(titre + " | " + texte);
    };
    // The connection must be closed first, or the launcher could go on with the database already
    // open and not notice the damaged file.
    tavustock::base_donnees::fermer();
    const QString fichier = tavustock::config::FICHIER_BASE();
    QDir().mkpath(QFileInfo(fichier).path());
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QByteArray avant = lire_fichier(fichier);
    EXPECT_NO_THROW(lanceur::_ouvrir_tavustock());
    ASSERT_EQ(boites.size(), 1);
    EXPECT_TRUE(boites[0].contains("Le fichier de la base TavuStock « ")) << boites[0].toStdString();
    EXPECT_TRUE(boites[0].contains("ne peut pas être lu")) << boites[0].toStdString();
    EXPECT_FALSE(constructions.contains("tavustock"));
    EXPECT_EQ(lire_fichier(fichier), avant);
}

int arreter()
{
    // _arreter() ends by throwing the exit status instead of ending the process, which makes it
    // possible to test here. A return without exception gives -1, a value that no test expects.
    try {
        lanceur::_arreter();
    } catch (const lanceur::DemandeSortie& sortie) {
        return sortie.statut;
    }
    return -1;
}

TEST_F(Boucle, ArretFermeLesFenetresEtLaSessionSurLeServeur)
{
    // Port 0 lets the system pick a free port, so this test does not depend on the fixed one. A
    // real account is created to obtain a token that the server knows.
    auto serveur = sr::_demarrer("127.0.0.1", 0);
    const QString adresse = QStringLiteral("http://127.0.0.1:%1").arg(serveur->port());
    const auto session = sr::creer_premier_compte(adresse, "marie", "motdepasse1", "0612345678");
    sr::definir_session_active(session);
    QPointer<fenetres_gardees::FenetreGardee> client(lanceur::_fenetre_module("tavuclient"));

    EXPECT_EQ(arreter(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(client);
    EXPECT_TRUE(lanceur::_fenetres.empty());
    EXPECT_EQ(sr::session_active(), nullptr);
    // Le jeton ne vaut plus rien sur le serveur.
    try {
        // The local session object still holds its token even though it is no longer active. A
        // refusal with 401 shows that the session was closed on the server and not just forgotten
        // here.
        sr::lister_comptes(*session);
        ADD_FAILURE() << "le jeton devrait être refusé";
    } catch (const sr::ErreurConnexion& e) {
        EXPECT_EQ(e.code(), 401) << e.message().toStdString();
    }
    EXPECT_EQ(relances, 0);
    serveur->arreter();
}

TAVU_SCENARIO_ENFANT(arret_attend_les_taches)
{
    // Hors de « offscreen », les tâches tournent sur leur propre fil.
    qputenv("QT_QPA_PLATFORM", "minimal");
    // Still running when _arreter() is called. The state is read after the call, so "TACHE FINIE"
    // shows that the shutdown waited for it.
    taches_fond::lancer(QStringLiteral("lente"), [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    try {
        lanceur::_arreter();
    } catch (const lanceur::DemandeSortie& sortie) {
        dire(QStringLiteral("SORTIE %1").arg(sortie.statut));
    }
    dire(taches_fond::en_cours() ? QStringLiteral("TACHE EN COURS") : QStringLiteral("TACHE FINIE"));
    // _Exit does not flush the standard streams and runs no destructors, so the buffers are
    // emptied by hand first.
    std::fflush(nullptr);
    std::_Exit(0);
}

TEST_F(Boucle, ArretAttendLaFinDesTachesDeFond)
{
    const ResultatEnfant r = lancer_enfant("arret_attend_les_taches");
    ASSERT_TRUE(r.fini);
    const Sortie s = lire_sortie(r.sortie);
    EXPECT_TRUE(s.traces.contains("attente de la fin des sauvegardes en arriere-plan"));
    EXPECT_EQ(s.annonces, QStringList({"SORTIE 0", "TACHE FINIE"}));
}

TEST_F(Boucle, InstallateurDemandeEtRelanceSelonLeCas)
{
    namespace maj = app::mise_a_jour;
    // Un installateur prêt dans le dossier des mises à jour (repris sans réseau) ;
    // effacé avant la fin quand le cas veut un lancement manqué.
    const QByteArray script("#!/bin/sh\nexit 0\n");
    const QString chemin = QDir(maj::dossier_mises_a_jour()).filePath(maj::_nom_fichier("1.29.0"));
    const auto poser_installateur = [&] {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
    };
    poser_installateur();
    // The hash is computed from the very script written to disk, so the file already there is
    // accepted and the address does not have to answer.
    maj::preparer_en_fond({{"version", "1.29.0"},
                           {"installateur", "http://127.0.0.1:1/i.exe"},
                           {"sha256", QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex())}});
    // The preparation runs in the background, so its result is polled for up to 5 seconds (500
    // times 10 ms).
    for (int i = 0; i < 500 && !maj::installateur_pret(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(maj::installateur_pret());
    struct Cas {
        const char* quand;
        bool lance;
        bool exe;
        int relances;
    };
    // Relaunching needs three things together: installation asked for now, an installer that did
    // not start, and a packaged program. Only the first case has them all. The others each drop
    // one: no packaged program, installation on closing, or an installer that starts.
    const Cas cas[] = {
        {"maintenant", false, true, 1},
        {"maintenant", false, false, 0},
        {"fermeture", false, true, 0},
        {"maintenant", true, true, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.quand) + (c.lance ? " lancé" : " en échec") + (c.exe ? " exe" : ""));
        QFile::remove(QDir(diagnostic::dossier_diagnostic()).filePath(diagnostic::FICHIER_TRACE));
        relances = 0;
        lanceur::voisins().dans_un_exe = [&] { return c.exe; };
        // The channel is taken in each case so that the shutdown has something to release, as in a
        // running program.
        ASSERT_TRUE(instance_unique::devenir_instance());
        poser_installateur();
        // The order matters: the file must exist for the request to be accepted, and is removed
        // only afterwards so that the launch itself fails. It is written again in each turn
        // because the previous one may have deleted it.
        ASSERT_TRUE(maj::demander_installation(c.quand));
        if (!c.lance)
            QFile::remove(chemin);
        EXPECT_EQ(arreter(), 0);
        EXPECT_EQ(relances, c.relances);
        EXPECT_FALSE(maj::demande_en_cours());
        const QStringList lignes = lignes_de_trace();
        EXPECT_TRUE(lignes.contains("lancement de l'installateur de mise a jour"));
        EXPECT_EQ(lignes.contains("installateur non lance (voir mises_a_jour.log)"), !c.lance);
        // Canal libéré avant la relance : un autre exemplaire peut le reprendre.
        if (c.relances) {
            // If the channel were still held, the relaunched program would find this one, take
            // itself for a second launch and stop.
            EXPECT_FALSE(instance_unique::deja_ouvert(QString(), 200));
        }
        instance_unique::liberer();
    }
}

}  // namespace

// Les boutons standard de Qt parlent français une fois la traduction posée.
TEST(TraductionQt, BoutonsStandardEnFrancais)
{
    // The translation must be installed before the button box is created, because the standard
    // texts are looked up when the buttons are made.
    ASSERT_TRUE(lanceur::_installer_traduction_qt());
    QDialogButtonBox boutons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(boutons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
}

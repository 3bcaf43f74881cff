// Canal d'exemplaire unique : nom, prise locale privée, « montrer » et retour au premier plan.
#include "instance_unique.h"

#include "support/donnees_test.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

using tests::VariableTemporaire;

const QString NOM_TEST = QStringLiteral("TavuGestion-instance-test");

class InstanceUnique : public tests::TestAvecDonnees {
protected:
    void SetUp() override
    {
        // The folder must be private to its owner or chemin_canal() rejects it. The rights left by
        // mkpath depend on the process umask, so they are set explicitly.
        QDir().mkpath(execution_);
        ::chmod(QFile::encodeName(execution_).constData(), 0700);
    }
    // Runs even when an ASSERT ended the test early, so no channel stays open for the next one.
    // Releasing twice is allowed.
    void TearDown() override { instance_unique::liberer(); }

    // Fenêtre maximisée puis réduite, comme une fenêtre envoyée dans la barre des tâches.
    void reduire_maximisee(QWidget& fenetre)
    {
        fenetre.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
        // The minimized flag is added to the current state instead of replacing it. The maximized
        // flag therefore survives, and a test can check that the window comes back maximized.
        fenetre.setWindowState(fenetre.windowState() | Qt::WindowMinimized);
        ASSERT_TRUE(fenetre.isMinimized());
    }

    // Client à la main : chaque morceau part dans sa propre écriture, lue à part.
    void envoyer(const QList<QByteArray>& morceaux)
    {
        QLocalSocket prise;
        prise.connectToServer(instance_unique::chemin_canal(NOM_TEST));
        ASSERT_TRUE(prise.waitForConnected(1000));
        for (const QByteArray& morceau : morceaux) {
            prise.write(morceau);
            prise.flush();
            prise.waitForBytesWritten(1000);
            // The wait runs the event loop, where the server side lives too, so each piece is read
            // before the next is written. Without it, "mon" and "trer" could arrive as one
            // "montrer".
            QTest::qWait(150);
        }
        prise.disconnectFromServer();
        QTest::qWait(150);
    }

    // Must stay declared before xdg_, which is initialised from it: members are built in
    // declaration order.
    const QString execution_ = tests::dossier_tmp() + "/execution";
    VariableTemporaire xdg_{"XDG_RUNTIME_DIR", execution_};
};

TEST_F(InstanceUnique, NomDuCanal)
{
    // Characters other than ASCII letters, digits, "-" and "_" become "_". The emoji takes two
    // UTF-16 units but gives one "_", so replacement goes by whole characters. An empty name falls
    // back to "utilisateur".
    const struct {
        QString connexion;
        QString attendu;
    } cas[] = {
        {"jean dupont", "TavuGestion-instance-jean_dupont"},
        {"josé", "TavuGestion-instance-jos_"},
        {"jose", "TavuGestion-instance-jose"},
        {"A-z_0.9", "TavuGestion-instance-A-z_0_9"},
        {QString::fromUcs4(U"\U0001F600x"), "TavuGestion-instance-_x"},
        {"", "TavuGestion-instance-utilisateur"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(instance_unique::nom_canal(c.connexion), c.attendu) << qPrintable(c.connexion);
    // Deux noms qui ne diffèrent que par de tels caractères partagent un canal.
    EXPECT_EQ(instance_unique::nom_canal("josé"), instance_unique::nom_canal("josè"));
    // Without an argument the name depends on the account running the tests, so only the prefix
    // and a non-empty ending can be checked.
    EXPECT_TRUE(instance_unique::nom_canal().startsWith("TavuGestion-instance-"));
    EXPECT_GT(instance_unique::nom_canal().size(), QString("TavuGestion-instance-").size());
}

TEST_F(InstanceUnique, PriseDansUnDossierPriveSeulement)
{
    EXPECT_EQ(instance_unique::chemin_canal(NOM_TEST), execution_ + "/" + NOM_TEST);
    // Un dossier d'exécution ouvert aux autres n'est pas pris : repli sur un dossier privé.
    ::chmod(QFile::encodeName(execution_).constData(), 0755);
    const QString repli = QDir::tempPath() + QStringLiteral("/tavu-%1").arg(::geteuid());
    EXPECT_EQ(instance_unique::chemin_canal(NOM_TEST), repli + "/" + NOM_TEST);
    struct stat etat {};
    // lstat does not follow links, so the mode read is that of the entry itself and not of a
    // link's target.
    ASSERT_EQ(::lstat(QFile::encodeName(repli).constData(), &etat), 0);
    EXPECT_EQ(etat.st_mode & 0777, 0700u);
    // Un repli qui n'est pas un vrai dossier privé : pas de canal.
    ASSERT_TRUE(QDir(repli).removeRecursively());
    // The fallback is now a link to a folder. The path comes back empty, and both functions answer
    // false instead of throwing.
    ASSERT_TRUE(QFile::link(tests::dossier_tmp(), repli));
    EXPECT_TRUE(instance_unique::chemin_canal(NOM_TEST).isEmpty());
    EXPECT_FALSE(instance_unique::devenir_instance(NOM_TEST));
    EXPECT_FALSE(instance_unique::deja_ouvert(NOM_TEST, 100));
}

TEST_F(InstanceUnique, SecondLancementRameneLaFenetreDevant)
{
    EXPECT_FALSE(instance_unique::deja_ouvert(NOM_TEST, 200));
    ASSERT_TRUE(instance_unique::devenir_instance(NOM_TEST));

    QMainWindow fenetre;
    reduire_maximisee(fenetre);
    // Des octets autour du mot, envoyés avant que la connexion soit prise.
    envoyer({"xxmontrerxx"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fenetre.isMinimized(); }, 3000));
    EXPECT_TRUE(fenetre.isMaximized());
    EXPECT_TRUE(fenetre.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &fenetre; }, 3000));

    // Le client bloquant du vrai second lancement.
    fenetre.setWindowState(fenetre.windowState() | Qt::WindowMinimized);
    // Client and server share this thread, so the call must succeed without a reply. The window
    // reacts once qWaitFor runs the event loop.
    EXPECT_TRUE(instance_unique::deja_ouvert(NOM_TEST));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fenetre.isMinimized(); }, 3000));
}

TEST_F(InstanceUnique, AutresMessagesIgnores)
{
    ASSERT_TRUE(instance_unique::devenir_instance(NOM_TEST));
    QMainWindow fenetre;
    reduire_maximisee(fenetre);
    // Wrong case, the word cut across two writes, an empty write and a truncated word. The second
    // shows that the word is looked for within one read, not across reads.
    const QList<QList<QByteArray>> messages = {{"MONTRER"}, {"mon", "trer"}, {""}, {"montre"}};
    for (const auto& message : messages) {
        SCOPED_TRACE(message.join('|').constData());
        envoyer(message);
        EXPECT_TRUE(fenetre.isMinimized());
    }
}

TEST_F(InstanceUnique, LeDialogueModalPasseDevant)
{
    ASSERT_TRUE(instance_unique::devenir_instance(NOM_TEST));
    QMainWindow fenetre;
    fenetre.show();
    QDialog dialogue(&fenetre);
    dialogue.setWindowModality(Qt::ApplicationModal);
    dialogue.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogue));
    dialogue.setWindowState(dialogue.windowState() | Qt::WindowMinimized);
    // Checks the precondition: Qt sees the dialog as the active modal. The main window was not
    // minimized, so only the dialog's state tells whether the right window was restored.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialogue);

    envoyer({"montrer"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogue.isMinimized(); }, 3000));
    EXPECT_TRUE(dialogue.isVisible());
}

TEST_F(InstanceUnique, PriseLaisseeParUnExemplaireMortRetiree)
{
    // Une prise liée puis abandonnée : le fichier reste, personne n'écoute.
    const QByteArray chemin = QFile::encodeName(instance_unique::chemin_canal(NOM_TEST));
    // Raw system calls are used because closing a bound Unix socket leaves its file on disk, which
    // is what a killed process leaves.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is kept back, so the path stays terminated.
    std::strncpy(adresse.sun_path, chemin.constData(), sizeof adresse.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromUtf8(chemin)));
    EXPECT_FALSE(instance_unique::deja_ouvert(NOM_TEST, 200));

    // Binding to an existing path fails, so the dead file has to be removed before listening.
    ASSERT_TRUE(instance_unique::devenir_instance(NOM_TEST));
    EXPECT_TRUE(instance_unique::deja_ouvert(NOM_TEST));
}

TEST_F(InstanceUnique, ApresLiberationPersonneNEcoute)
{
    ASSERT_TRUE(instance_unique::devenir_instance(NOM_TEST));
    EXPECT_TRUE(instance_unique::deja_ouvert(NOM_TEST));
    instance_unique::liberer();
    instance_unique::liberer();  // sans effet la seconde fois
    EXPECT_FALSE(instance_unique::deja_ouvert(NOM_TEST, 200));
    // Le nouveau processus reprend le même nom.
    EXPECT_TRUE(instance_unique::devenir_instance(NOM_TEST));
    EXPECT_TRUE(instance_unique::deja_ouvert(NOM_TEST));
}

}  // namespace

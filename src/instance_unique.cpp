/*
 * Keeps one running copy of the program per user through a local socket. A launch calls
 * deja_ouvert first: it connects, sends the message and returns true, so the caller can stop. When
 * nobody answers, devenir_instance listens on the same path and keeps the server in g_serveur
 * until liberer. An incoming message queues montrer_fenetre_ouverte on the event loop, so the
 * application object must exist and its loop must run. Both sides get the path from chemin_canal,
 * and when it is empty neither connects nor listens.
 */
#include "instance_unique.h"

#include "diagnostic.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instance_unique {

namespace {

QPointer<QLocalServer> g_serveur;

QString nom_connexion()
{
    if (const passwd* compte = ::getpwuid(::geteuid()); compte && compte->pw_name && *compte->pw_name)
        return QString::fromLocal8Bit(compte->pw_name);
    return qEnvironmentVariable("USER");
}

bool caractere_permis(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'_' ||
           c == U'-';
}

// Dossier à nous seul : un dossier véritable (pas un lien), à notre compte,
// fermé aux autres ; un autre utilisateur ne peut y prendre le nom du canal.
bool dossier_prive(const QString& chemin)
{
    struct stat etat {};
    // lstat looks at the link itself, where stat would follow it to a directory elsewhere.
    if (::lstat(QFile::encodeName(chemin).constData(), &etat) != 0)
        return false;
    // 077 covers the rights of group and others: mode 0700 gives 0 and passes, 0750 gives 050 and
    // is refused.
    return S_ISDIR(etat.st_mode) && etat.st_uid == ::geteuid() && (etat.st_mode & 077) == 0;
}

QString dossier_du_canal()
{
    const QString execution = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!execution.isEmpty() && dossier_prive(execution))
        return execution;
    const QString secours = QDir::tempPath() + QStringLiteral("/tavu-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(secours).constData(), 0700);
    // mkdir also fails when an earlier run left the folder, so its result is ignored and this
    // check decides for old and new folders alike.
    return dossier_prive(secours) ? secours : QString();
}

QString nom_ou_defaut(const QString& nom) { return nom.isEmpty() ? nom_canal() : nom; }

void lire(QLocalSocket* connexion)
{
    // Chaque lecture est jugée seule : rien n'est gardé d'une lecture à l'autre.
    if (connexion->readAll().contains(MESSAGE_MONTRER))
        QTimer::singleShot(0, qApp, diagnostic::garde(montrer_fenetre_ouverte));
}

void nouvelle_connexion()
{
    while (g_serveur && g_serveur->hasPendingConnections()) {
        QLocalSocket* connexion = g_serveur->nextPendingConnection();
        if (!connexion)
            break;
        QObject::connect(connexion, &QLocalSocket::readyRead, connexion,
                         diagnostic::garde([connexion] { lire(connexion); }));
        QObject::connect(connexion, &QLocalSocket::disconnected, connexion, &QObject::deleteLater);
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are read at once.
        if (connexion->bytesAvailable() > 0)
            lire(connexion);
    }
}

QWidget* fenetre_a_montrer()
{
    // A modal dialog comes first because it can block the windows behind it: raising one of those
    // would give the user nothing to act on.
    if (QWidget* modale = QApplication::activeModalWidget())
        return modale;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* derniere = nullptr;
    for (QWidget* fenetre : QApplication::topLevelWidgets())
        if (fenetre->isVisible() && fenetre->isWindow())
            derniere = fenetre;
    return derniere;
}

}  // namespace

QString nom_canal(const QString& nom_connexion)
{
    QString suffixe;
    // One underscore for each refused code point: « rené.b » ends as « ren__b ».
    for (const char32_t c : nom_connexion.toUcs4())
        suffixe += caractere_permis(c) ? QChar(c) : QChar(u'_');
    if (suffixe.isEmpty())
        suffixe = QStringLiteral("utilisateur");
    return QStringLiteral("TavuGestion-instance-") + suffixe;
}

QString nom_canal() { return nom_canal(nom_connexion()); }

QString chemin_canal(const QString& nom)
{
    const QString dossier = dossier_du_canal();
    return dossier.isEmpty() ? QString() : dossier + u'/' + nom;
}

bool deja_ouvert(const QString& nom, int delai_ms)
{
    const QString chemin = chemin_canal(nom_ou_defaut(nom));
    if (chemin.isEmpty())
        return false;
    QLocalSocket prise;
    prise.connectToServer(chemin);
    if (!prise.waitForConnected(delai_ms))
        return false;
    prise.write(MESSAGE_MONTRER);
    prise.flush();
    prise.waitForBytesWritten(delai_ms);
    prise.disconnectFromServer();
    return true;
}

bool devenir_instance(const QString& nom)
{
    const QString chemin = chemin_canal(nom_ou_defaut(nom));
    if (chemin.isEmpty())
        return false;
    auto* serveur = new QLocalServer(QCoreApplication::instance());
    serveur->setSocketOptions(QLocalServer::UserAccessOption);
    // Listening is tried before any removal, and the removal relies on deja_ouvert having found no
    // one: taking away the socket of a live copy would cut it off from later launches.
    if (!serveur->listen(chemin)) {
        // Prise laissée par un exemplaire arrêté brutalement.
        QLocalServer::removeServer(chemin);
        if (!serveur->listen(chemin)) {
            delete serveur;
            return false;
        }
    }
    QObject::connect(serveur, &QLocalServer::newConnection, serveur, diagnostic::garde(nouvelle_connexion));
    delete g_serveur.data();
    g_serveur = serveur;
    return true;
}

void liberer()
{
    if (!g_serveur)
        return;
    g_serveur->close();
    delete g_serveur.data();
    g_serveur = nullptr;
}

void montrer_fenetre_ouverte()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QWidget* fenetre = fenetre_a_montrer();
    if (!fenetre)
        return;
    // Clears only the minimised bit, so a maximised window comes back maximised.
    if (fenetre->windowState() & Qt::WindowMinimized)
        fenetre->setWindowState((fenetre->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    fenetre->show();
    fenetre->raise();
    fenetre->activateWindow();
    QApplication::alert(fenetre, 3000);
}

}  // namespace instance_unique

/*
 * Drives a principal running in a child process and, separately, simulates one with an in-process
 * HTTP server. The first exchanges single lines with the child: each command written to its input
 * must be matched by one reply read from its output, so calls follow one another in strict order.
 * The second sends each request through one function that logs it, then applies the test's script
 * or a default answer. Its log, scripts, base identity and token counter are shared between server
 * threads and the test under one mutex. The last function combines the stub with a synchronisation
 * on another thread to run code in the middle of a pass.
 */
#include "principal_test.h"

#include "app/config.h"
#include "sync_moteur.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace tests {

namespace {

const QString EXECUTABLE = QStringLiteral(TAVU_PRINCIPAL_DE_TEST);

// Being marked noreturn, it can end a function that must return a value, as in
// PrincipalDeTest::commande.
[[noreturn]] void echec(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Ligne suivante de la sortie du processus, sans la fin de ligne.
QString lire_ligne(QProcess& processus, int delai_ms)
{
    // One deadline covers the whole wait, however many partial reads it takes.
    QDeadlineTimer limite(delai_ms);
    // The buffer is looked at before the process state, so a full line written just before the
    // child ended is still returned.
    while (!processus.canReadLine()) {
        if (processus.state() == QProcess::NotRunning || limite.hasExpired())
            echec(QStringLiteral("principal de test muet : ") + QString::fromUtf8(processus.readAllStandardError()));
        // The remaining time may reach 0 between the test above and this call; the wait is then 1
        // ms and the next turn reports the timeout.
        processus.waitForReadyRead(int(std::max<qint64>(1, limite.remainingTime())));
    }
    return QString::fromUtf8(processus.readLine()).trimmed();
}

QStringList arguments_de(const QString& dossier)
{
    return {QStringLiteral("--dossier"), dossier};
}

}  // namespace

// --- Principal dans son processus ---

PrincipalDeTest::PrincipalDeTest(QList<CompteDeTest> comptes) : comptes_(std::move(comptes)) {}

// Stops the child before the members are destroyed, so it no longer uses the temporary folder when
// that is removed. Exceptions are swallowed because one leaving a destructor would end the test
// program.
PrincipalDeTest::~PrincipalDeTest()
{
    try {
        arreter();
    } catch (...) {
    }
}

// Passes each account as four fields joined by colons, for example
// "admin:motdepasse1:admin:tavuclient,tavustock". The same list is sent again on a restart, where
// the child keeps the accounts already in its folder.
void PrincipalDeTest::demarrer(int port)
{
    QStringList arguments = arguments_de(dossier_.path());
    arguments << QStringLiteral("--port") << QString::number(port);
    for (const CompteDeTest& c : comptes_)
        arguments << QStringLiteral("--compte")
                  << QStringList{c.nom, c.mot_de_passe, c.role, c.modules.join(QLatin1Char(','))}.join(QLatin1Char(':'));
    processus_ = std::make_unique<QProcess>();
    processus_->setProgram(EXECUTABLE);
    processus_->setArguments(arguments);
    processus_->start();
    if (!processus_->waitForStarted(10000))
        echec(QStringLiteral("principal de test introuvable : ") + EXECUTABLE);
    // The child prints this line only once its databases, accounts and server are ready, so the
    // delay is longer than the one for starting the process.
    const QString annonce = lire_ligne(*processus_, 30000);
    if (!annonce.startsWith(QStringLiteral("PORT ")))
        echec(QStringLiteral("annonce inattendue : ") + annonce);
    // Skips the five characters of "PORT ": "PORT 45123" gives 45123. When 0 was asked for, this
    // is where the real port becomes known.
    port_ = annonce.mid(5).toInt();
}

// Closing the write channel ends the child's reading loop, which then stops its server and closes
// its databases. Calling this twice is harmless, since the second call finds no process.
void PrincipalDeTest::arreter()
{
    if (!processus_)
        return;
    if (processus_->state() != QProcess::NotRunning) {
        processus_->closeWriteChannel();
        if (!processus_->waitForFinished(10000)) {
            processus_->kill();
            processus_->waitForFinished(5000);
        }
    }
    processus_.reset();
}

void PrincipalDeTest::redemarrer()
{
    // arreter leaves port_ alone. Asking for the same port again keeps the addresses held by
    // already open sessions valid.
    const int port = port_;
    arreter();
    demarrer(port);
}

QString PrincipalDeTest::adresse() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

// The text must hold on one line: a second line would produce a second reply, which the next
// command would take for its own.
QString PrincipalDeTest::commande(const QString& ligne)
{
    if (!processus_)
        echec(QStringLiteral("principal de test arrêté"));
    processus_->write(ligne.toUtf8() + '\n');
    processus_->waitForBytesWritten(5000);
    const QString reponse = lire_ligne(*processus_, 30000);
    if (reponse == QStringLiteral("OK"))
        return {};
    if (reponse.startsWith(QStringLiteral("OK ")))
        return reponse.mid(3);
    echec(QStringLiteral("« ") + ligne + QStringLiteral(" » : ") + reponse);
}

void PrincipalDeTest::executer(const QString& base, const QString& sql)
{
    // Line breaks become spaces to respect the one-line rule, on a copy since replace changes the
    // string in place. SQL on several lines must therefore not use "--" comments, which would run
    // to the end of the joined text.
    commande(QStringLiteral("executer ") + base + QLatin1Char(' ') + QString(sql).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

QList<commun::Enregistrement> PrincipalDeTest::requete(const QString& base, const QString& sql)
{
    const QString reponse =
        commande(QStringLiteral("requete ") + base + QLatin1Char(' ') + QString(sql).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    QList<commun::Enregistrement> lignes;
    for (const QJsonValue& ligne : QJsonDocument::fromJson(reponse.toUtf8()).array())
        lignes.append(sync_moteur::_depuis_json(ligne.toObject()));
    return lignes;
}

qint64 PrincipalDeTest::receptions() { return commande(QStringLiteral("receptions")).toLongLong(); }

QString PrincipalDeTest::identite_base() { return commande(QStringLiteral("base")); }

std::shared_ptr<serveur_reseau::Session> PrincipalDeTest::connecter(const QString& nom, const QString& mot_de_passe)
{
    return serveur_reseau::se_connecter(adresse(), nom, mot_de_passe);
}

ResultatPasse passe_secondaire(const QString& dossier, const QString& adresse, const QString& nom,
                               const QString& mot_de_passe)
{
    QProcess processus;
    processus.start(EXECUTABLE, arguments_de(dossier) << QStringLiteral("--passe") << adresse << nom << mot_de_passe);
    ResultatPasse resultat;
    if (!processus.waitForFinished(60000)) {
        processus.kill();
        processus.waitForFinished(5000);
        resultat.erreurs = QStringLiteral("passe trop longue");
        return resultat;
    }
    // An exit code means nothing after a crash, so -1 is kept for that case. It is also the value
    // left by a timeout.
    resultat.code = processus.exitStatus() == QProcess::NormalExit ? processus.exitCode() : -1;
    resultat.sortie = QString::fromUtf8(processus.readAllStandardOutput()).trimmed();
    resultat.erreurs = QString::fromUtf8(processus.readAllStandardError()).trimmed();
    return resultat;
}

// --- Bouchon ---

BouchonPrincipal::BouchonPrincipal() : http_(std::make_unique<httplib::Server>())
{
    // Runs on the server's threads. The delay is spent after traiter has logged the request and
    // released the mutex, so a test can see a request in the log while its answer is still
    // pending.
    const auto recevoir = [this](const httplib::Request& requete, httplib::Response& reponse) {
        RequeteRecue recue{QString::fromStdString(requete.method), QString::fromStdString(requete.path),
                           QJsonDocument::fromJson(QByteArray::fromStdString(requete.body)).object(),
                           QString::fromStdString(requete.get_header_value("Authorization"))
                               .remove(QStringLiteral("Bearer "))};
        const ReponseBouchon choisie = traiter(recue);
        if (choisie.delai_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(choisie.delai_ms));
        reponse.status = choisie.statut;
        reponse.set_content(QJsonDocument(choisie.corps).toJson(QJsonDocument::Compact).toStdString(),
                            "application/json");
    };
    // One request per connection, so no idle connection kept open by a client holds a server
    // thread at shutdown.
    http_->set_keep_alive_max_count(1);
    http_->Get(".*", recevoir);
    http_->Post(".*", recevoir);
    // Binding before the thread starts makes the port known to adresse without any
    // synchronisation.
    port_ = http_->bind_to_any_port("127.0.0.1");
    fil_ = std::thread([this] { http_->listen_after_bind(); });
    // Returns only once the server is listening, so the test can connect at once and the
    // destructor stops a server that is really running.
    while (!http_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

BouchonPrincipal::~BouchonPrincipal()
{
    // Stopping makes the listening call return, without which the join would never end.
    http_->stop();
    fil_.join();
}

QString BouchonPrincipal::adresse() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

// The script runs later on a server thread, outside the mutex, so any variable it shares with the
// test needs its own protection.
void BouchonPrincipal::script(const QString& methode, const QString& chemin, Script script)
{
    std::lock_guard garde(verrou_);
    scripts_[{methode, chemin}] = std::move(script);
}

void BouchonPrincipal::repondre(const QString& methode, const QString& chemin, int statut, const QJsonObject& corps,
                                int delai_ms)
{
    script(methode, chemin, [=](const RequeteRecue&) { return ReponseBouchon{statut, corps, delai_ms}; });
}

void BouchonPrincipal::definir_base(const QString& base)
{
    std::lock_guard garde(verrou_);
    base_ = base;
}

QStringList BouchonPrincipal::journal() const
{
    std::lock_guard garde(verrou_);
    QStringList lignes;
    for (const RequeteRecue& r : requetes_)
        lignes.append(r.methode + QLatin1Char(' ') + r.chemin);
    return lignes;
}

QList<RequeteRecue> BouchonPrincipal::requetes() const
{
    std::lock_guard garde(verrou_);
    return requetes_;
}

void BouchonPrincipal::vider_journal()
{
    std::lock_guard garde(verrou_);
    requetes_.clear();
}

// Builds the session directly, without a call to /connexion. Its token "jeton-0" cannot be
// confused with one handed out by the stub, whose counter is incremented before use and so starts
// at 1.
std::shared_ptr<serveur_reseau::Session> BouchonPrincipal::session(const QJsonObject& utilisateur,
                                                                   const QString& mot_de_passe, bool hors_ligne) const
{
    const QJsonObject fiche = utilisateur.isEmpty()
                                  ? QJsonObject{{"nom_utilisateur", "admin"}, {"role", "admin"}}
                                  : utilisateur;
    auto session = std::make_shared<serveur_reseau::Session>(adresse(), QStringLiteral("jeton-0"), fiche, hors_ligne);
    session->_definir_mot_de_passe(mot_de_passe);
    return session;
}

ReponseBouchon BouchonPrincipal::traiter(const RequeteRecue& requete)
{
    Script script;
    QString base;
    int jeton = 0;
    {
        // Everything needed is copied under the mutex and used after its release. A script can
        // thus call journal or repondre without blocking on a mutex its own thread holds, and a
        // slow one does not hold up other requests.
        std::lock_guard garde(verrou_);
        requetes_.append(requete);
        const auto trouve = scripts_.find({requete.methode, requete.chemin});
        if (trouve != scripts_.end())
            script = trouve->second;
        base = base_;
        // The counter advances on every request, not just on connections: /sante, /connexion,
        // /sante, /connexion hand out jeton-2, then jeton-4.
        jeton = ++jetons_;
    }
    if (script)
        return script(requete);
    if (requete.chemin == QStringLiteral("/sante")) {
        QJsonObject corps{{"ok", true},
                          {"heure", QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                          {"version", app::config::VERSION}};
        if (!base.isEmpty())
            corps.insert(QStringLiteral("base"), base);
        return {200, corps};
    }
    if (requete.chemin == QStringLiteral("/connexion")) {
        const QString nom = requete.corps.value(QStringLiteral("nom_utilisateur")).toString();
        return {200,
                {{"jeton", QStringLiteral("jeton-%1").arg(jeton)},
                 {"nom_utilisateur", nom},
                 {"role", "admin"},
                 {"acces_modules", QJsonArray{"tavuclient", "tavustock"}}}};
    }
    if (requete.chemin.startsWith(QStringLiteral("/donnees/")))
        return requete.methode == QStringLiteral("GET") ? ReponseBouchon{200, {{"items", QJsonArray()}}}
                                                        : ReponseBouchon{200, {{"ok", true}}};
    return {404, {{"erreur", "Route inconnue."}}};
}

bool pendant_une_passe(BouchonPrincipal& bouchon, const std::function<void()>& pendant, int delai_ms)
{
    const QString liste = QStringLiteral("/donnees/suppressions");
    bouchon.repondre(QStringLiteral("GET"), liste, 200, {{"items", QJsonArray()}}, delai_ms);
    // The log is emptied first, otherwise a request from an earlier pass would end the wait below
    // too soon.
    bouchon.vider_journal();
    bool reussie = false;
    std::thread fil([&] {
        // An exception leaving the thread's function would end the whole program, so a failed pass
        // simply leaves reussie false. That variable is read only after the join, which makes a
        // plain bool enough.
        try {
            sync_moteur::synchroniser(bouchon.session());
            reussie = true;
        } catch (...) {
        }
    });
    while (!bouchon.journal().contains(QStringLiteral("GET ") + liste))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The pass is now waiting for its delayed answer. To stay inside it, the callback must take
    // less time than delai_ms.
    pendant();
    fil.join();
    // Puts back an immediate answer for this route. A script the test had set on it earlier is not
    // restored.
    bouchon.repondre(QStringLiteral("GET"), liste, 200, {{"items", QJsonArray()}});
    return reussie;
}

}  // namespace tests

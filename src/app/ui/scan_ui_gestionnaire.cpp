// Connexion au relais du scan dans son propre fil, et messages du poste.
#include "app/ui/scan_ui.h"

#include "app/depot_clients.h"
#include "app/scan.h"
#include "diagnostic.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantList>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace app::ui::scan_ui {

namespace ws = app::scan_ws;

namespace {

// Keeps a WebSocket link to the scan relay in a background thread and turns its messages into Qt
// signals. The manager and its thread share only a Canal: outgoing texts wait in its queue, and
// incoming events come back as queued calls to _rapport, in the manager's own thread. Each start
// gets a new Canal and a new generation number, so a stopped or replaced thread can finish late
// without changing anything. After each connection the manager sends the client list and the
// current wait again, because the queue is emptied on opening.
enum Genre { RAPPORT_ETAT, RAPPORT_TELEPHONES, RAPPORT_RECU, RAPPORT_LU, RAPPORT_PRECISE, RAPPORT_ERREUR };

std::mutex g_verrou_reglages;
std::optional<ReglagesFilScan> g_reglages_de_test;

// Copies the settings under the lock, then fills in what is left unset. demarrer calls this once
// per thread, so a change of test settings takes effect only at the next start.
ReglagesFilScan reglages_du_fil()
{
    ReglagesFilScan r;
    {
        const std::lock_guard verrou(g_verrou_reglages);
        if (g_reglages_de_test)
            r = *g_reglages_de_test;
    }
    if (!r.horloge)
        r.horloge = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    // By default the wait lasts exactly the seconds asked for; a test can return a shorter time
    // and leave the doubling of the delay untouched.
    if (!r.attente)
        r.attente = [](double secondes) { return secondes; };
    return r;
}

void tracer(const QString &texte)
{
    diagnostic::ajouter_ligne_trace((diagnostic::horodatage() + QStringLiteral("  ") + texte + QStringLiteral("\r\n")).toUtf8());
}

// Échec d'un message reçu qui n'est pas de la forme attendue ; `genre` suit « Scan : ».
struct ErreurMessage {
    QString genre;
};

// Le gestionnaire a disparu (sortie du programme) : le fil s'arrête sans rien dire.
struct GestionnaireDisparu {};

// « nombre » d'un message « telephones » : une valeur fausse vaut 0.
int nombre_de_telephones(const commun::Valeur &v)
{
    // Null, zero or empty values stop here, before the conversions below could reject them.
    if (commun::est_faux(v))
        return 0;
    switch (commun::genre(v)) {
    case commun::Genre::Entier:
        return static_cast<int>(v.toLongLong());
    // Decimals are cut towards zero, so 2.9 gives 2. Infinity and NaN leave the switch and end in
    // the exception.
    case commun::Genre::Reel:
        if (std::isfinite(v.toDouble()))
            return static_cast<int>(std::trunc(v.toDouble()));
        break;
    // Surrounding spaces are accepted: " 3 " gives 3, while "abc" ends in the exception.
    case commun::Genre::Texte: {
        bool lu = false;
        const int n = v.toString().trimmed().toInt(&lu, 10);
        if (lu)
            return n;
        break;
    }
    default:
        break;
    }
    // Caught in boucle, which shows the error, closes the connection and tries again after the
    // delay.
    throw ErreurMessage{QStringLiteral("ErreurNombre")};
}

} // namespace

void _definir_reglages_fil_de_test(const std::optional<ReglagesFilScan> &reglages)
{
    const std::lock_guard verrou(g_verrou_reglages);
    g_reglages_de_test = reglages;
}

// Ce que le fil partage avec le gestionnaire : l'arrêt, la file d'envoi, et
// le gestionnaire lui-même, effacé par son destructeur.
struct GestionnaireScan::Canal {
    // Guards every field below; both threads go through it.
    std::mutex verrou;
    std::condition_variable signal;
    bool arret = false;
    // Set by the thread as its last step. It differs from arret, which is only a request.
    bool fini = false;
    std::deque<QString> file;
    // Null once the manager is destroyed or has moved to another Canal; rapporter then throws and
    // the thread ends.
    GestionnaireScan *gestionnaire = nullptr;
    quint64 generation = 0;

    bool arret_demande()
    {
        const std::lock_guard v(verrou);
        return arret;
    }
    void demander_arret()
    {
        {
            const std::lock_guard v(verrou);
            arret = true;
        }
        signal.notify_all();
    }
    // Does not wake the thread: the text leaves at the next turn of the loop in une_connexion.
    void mettre(const QString &texte)
    {
        const std::lock_guard v(verrou);
        file.push_back(texte);
    }
    std::deque<QString> tout_prendre()
    {
        const std::lock_guard v(verrou);
        std::deque<QString> textes;
        // Swapping empties the queue in one step, so the lock is released before any network
        // sending begins.
        textes.swap(file);
        return textes;
    }
    // Attend l'arrêt au plus `secondes` ; vrai s'il est demandé.
    bool attendre_arret(double secondes)
    {
        std::unique_lock v(verrou);
        // The predicate also covers a stop requested before the wait began, which returns at once.
        // A negative delay counts as zero.
        return signal.wait_for(v, std::chrono::duration<double>(std::max(0.0, secondes)), [this] { return arret; });
    }
    // Returns false when the time runs out with the thread still running.
    bool attendre_fin(double secondes)
    {
        std::unique_lock v(verrou);
        return signal.wait_for(v, std::chrono::duration<double>(secondes), [this] { return fini; });
    }

    // Porte un rapport au gestionnaire, dans son fil à lui.
    void rapporter(int genre, const QString &code = {}, const QString &texte = {}, int nombre = 0,
                   const ws::Message &message = {})
    {
        // Held until the call is posted. The destructor clears gestionnaire under the same lock,
        // so the object cannot vanish between the test and invokeMethod; Qt then drops a call
        // still pending for a destroyed object.
        const std::lock_guard v(verrou);
        GestionnaireScan *g = gestionnaire;
        if (!g)
            throw GestionnaireDisparu{};
        const quint64 gen = generation;
        QMetaObject::invokeMethod(
            g, [g, gen, genre, code, texte, nombre, message] { g->_rapport(gen, genre, code, texte, nombre, message); },
            Qt::QueuedConnection);
    }

    void boucle(const QString &adresse, const QString &cle, const ReglagesFilScan &reglages);
    void une_connexion(ws::ConnexionWs &connexion, double &delai, const ReglagesFilScan &reglages);
    void distribuer(const ws::Message &message);
};

// Runs one connection after another until a stop, a definitive refusal or the loss of the manager.
// A failure of any other kind is reported, then followed by a wait and a new attempt.
void GestionnaireScan::Canal::boucle(const QString &adresse, const QString &cle, const ReglagesFilScan &reglages)
{
    // Successive failures wait 2, 4, 8, 16, then 30 seconds at most. une_connexion receives this
    // variable by reference and puts it back to 2 once a connection opens.
    double delai = 2;
    while (!arret_demande()) {
        // Declared outside the try so that it can still be closed after an exception; it stays
        // null when the address is rejected.
        std::unique_ptr<ws::ConnexionWs> connexion;
        try {
            connexion = std::make_unique<ws::ConnexionWs>(adresse, ws::Entetes{{QStringLiteral("X-Cle-Tavu"), cle}});
        } catch (const std::invalid_argument &) {
            // Adresse illisible : traitée comme un relais injoignable.
        }
        bool definitif = false;
        try {
            if (!connexion) {
                rapporter(RAPPORT_ETAT, CONNEXION, QStringLiteral("Connexion au relais…"));
                throw ws::ErreurWs(QStringLiteral("Relais injoignable : adresse invalide"));
            }
            une_connexion(*connexion, delai, reglages);
        } catch (const GestionnaireDisparu &) {
            return;
        } catch (const ws::ErreurWs &e) {
            // An error that arrives after a stop request ends the thread without showing a failure
            // to the user.
            if (arret_demande())
                return;
            // Retrying cannot cure a refused key or an unknown link, so these statuses end the
            // thread. A later call to demarrer can start a new one, since fini will then be true.
            if (e.statut == 401) {
                rapporter(RAPPORT_ETAT, ERREUR, QStringLiteral("Clé TavuGestion refusée par le relais."));
                definitif = true;
            } else if (e.statut == 400 || e.statut == 404) {
                rapporter(RAPPORT_ETAT, ERREUR, QStringLiteral("Liaison inconnue du relais : refaites un QR code."));
                definitif = true;
            } else {
                rapporter(RAPPORT_ETAT, ERREUR, QStringLiteral("Pas de connexion au relais (nouvel essai automatique)."));
            }
        } catch (const ErreurMessage &e) {
            rapporter(RAPPORT_ETAT, ERREUR, QStringLiteral("Scan : ") + e.genre);
        } catch (const std::exception &e) {
            tracer(QStringLiteral("scan : ") + QString::fromLocal8Bit(e.what()));
            rapporter(RAPPORT_ETAT, ERREUR, QStringLiteral("Scan : ErreurInterne"));
        }
        if (connexion)
            connexion->fermer();
        if (definitif)
            return;
        // Waits on the condition variable rather than sleeping, so a stop cuts even a 30-second
        // delay short.
        if (attendre_arret(reglages.attente(delai)))
            return;
        delai = std::min(delai * 2, 30.0);
    }
}

// Returns only on a stop request; every failure leaves as an exception that boucle sorts out.
// Sending and receiving alternate in this one thread, so a queued text waits until the current
// recevoir returns.
void GestionnaireScan::Canal::une_connexion(ws::ConnexionWs &connexion, double &delai,
                                            const ReglagesFilScan &reglages)
{
    rapporter(RAPPORT_ETAT, CONNEXION, QStringLiteral("Connexion au relais…"));
    connexion.ouvrir();
    delai = 2;
    // Ce qui attendait d'une connexion précédente n'est pas envoyé.
    tout_prendre();
    // Comes after the queue is emptied. The manager queues its messages on receiving this state,
    // so in the reverse order they could be thrown away.
    rapporter(RAPPORT_ETAT, CONNECTE);
    double dernier_ping = reglages.horloge();
    while (!arret_demande()) {
        for (const QString &texte : tout_prendre())
            connexion.envoyer(texte);
        // Checked once per turn, so the real gap is a little over 25 seconds, by up to one
        // listening period.
        if (reglages.horloge() - dernier_ping > 25.0) {
            connexion.envoyer(ws::PING);
            dernier_ping = reglages.horloge();
        }
        const std::optional<QString> texte = connexion.recevoir(reglages.ecoute);
        if (!texte)
            continue;
        // Text that is not readable JSON is skipped and the link stays open, whereas valid JSON
        // that is not an object raises an error and forces a new connection.
        const std::optional<commun::Valeur> valeur = ws::lire_json(*texte);
        if (!valeur)
            continue;
        if (arret_demande())
            return;
        if (!ws::est_objet(*valeur))
            throw ErreurMessage{QStringLiteral("ErreurFormat")};
        distribuer(ws::objet(*valeur));
    }
}

// Only the phone count is decoded here; scan messages travel whole to the manager. A type that is
// missing, not text or unknown matches no branch and is ignored.
void GestionnaireScan::Canal::distribuer(const ws::Message &m)
{
    const commun::Valeur type_ = m.valeur(QStringLiteral("type"));
    const QString type = commun::genre(type_) == commun::Genre::Texte ? type_.toString() : QString();
    if (type == u"telephones")
        rapporter(RAPPORT_TELEPHONES, {}, {}, nombre_de_telephones(m.valeur(QStringLiteral("nombre"))));
    else if (type == u"scan_recu")
        rapporter(RAPPORT_RECU, {}, {}, 0, m);
    else if (type == u"scan_lu")
        rapporter(RAPPORT_LU, {}, {}, 0, m);
    else if (type == u"scan_precise")
        rapporter(RAPPORT_PRECISE, {}, {}, 0, m);
    else if (type == u"scan_erreur" || type == u"scan_precise_erreur")
        rapporter(RAPPORT_ERREUR, {}, {}, 0, m);
}

// The manager listens to its own signals. These connections are made first, and Qt calls slots in
// connection order, so etat and telephones are already up to date when outside listeners run.
GestionnaireScan::GestionnaireScan(QObject *parent) : QObject(parent)
{
    connect(this, &GestionnaireScan::etat_change, this, &GestionnaireScan::_noter_etat);
    connect(this, &GestionnaireScan::telephones_change, this, &GestionnaireScan::_noter_telephones);
}

GestionnaireScan::~GestionnaireScan()
{
    // Un fil encore vivant ne peut plus rien porter ici : il s'arrête seul.
    if (_canal) {
        {
            const std::lock_guard v(_canal->verrou);
            _canal->gestionnaire = nullptr;
        }
        _canal->demander_arret();
    }
}

// After arreter the generation is 0 and the answer is no, even if the old thread is still
// finishing; this lets relancer start a new one without waiting.
bool GestionnaireScan::_fil_actif() const
{
    if (!_canal || _generation == 0)
        return false;
    const std::lock_guard v(_canal->verrou);
    return !_canal->fini;
}

void GestionnaireScan::demarrer()
{
    if (_fil_actif())
        return;
    if (!scan::actif()) {
        emit etat_change(ARRETE, QString());
        return;
    }
    // Read in the manager's thread and copied into the new one, so changed settings need a restart
    // through relancer.
    const QString adresse = scan::adresse_ws();
    const QString cle = scan::cle();
    if (_canal) {
        // L'ancien fil, fini ou en train de finir, ne parle plus au gestionnaire.
        const std::lock_guard v(_canal->verrou);
        _canal->gestionnaire = nullptr;
    }
    // A new Canal rather than a reset one: the old thread keeps its own stop flag and queue, and
    // cannot be revived by accident.
    _canal = std::make_shared<Canal>();
    _canal->gestionnaire = this;
    // The number grows at each start, so reports already queued by an earlier thread cannot match
    // it.
    _generation = ++_derniere;
    _canal->generation = _generation;
    const ReglagesFilScan reglages = reglages_du_fil();
    // The thread holds its own shared_ptr, so the Canal remains valid even if the manager is
    // destroyed first.
    std::thread fil([canal = _canal, adresse, cle, reglages] {
        pthread_setname_np(pthread_self(), "tavu-scan");
        // boucle already handles this exception around the connection, but rapporter can also
        // throw it from inside a catch block there, and that one arrives here.
        try {
            canal->boucle(adresse, cle, reglages);
        } catch (const GestionnaireDisparu &) {
            // Sortie du programme : plus personne à prévenir.
        }
        {
            const std::lock_guard v(canal->verrou);
            canal->fini = true;
        }
        canal->signal.notify_all();
    });
    fil.detach();
}

// The Canal is picked up before the generation goes to 0, so only the first stop of a running
// thread waits. Waiting cannot deadlock on reports, which are merely posted and never block the
// thread.
void GestionnaireScan::arreter(bool attendre)
{
    const std::shared_ptr<Canal> canal = _generation != 0 ? _canal : nullptr;
    if (_canal)
        _canal->demander_arret();
    // Reports already in the event queue are now refused by _rapport and cannot overwrite the
    // stopped state.
    _generation = 0;
    // Limited to 1.5 seconds, as the thread may be busy in a network call; past that time it
    // finishes alone.
    if (attendre && canal)
        canal->attendre_fin(1.5);
    emit etat_change(ARRETE, QString());
}

void GestionnaireScan::relancer()
{
    arreter();
    demarrer();
}

// Runs in the manager's thread through the event queue, so it can touch members and emit signals
// without a lock.
void GestionnaireScan::_rapport(quint64 generation, int genre, const QString &code, const QString &texte,
                                int nombre, const ws::Message &m)
{
    // Un fil arrêté (ou remplacé) ne change plus rien.
    if (generation == 0 || generation != _generation)
        return;
    switch (genre) {
    case RAPPORT_ETAT:
        emit etat_change(code, texte);
        break;
    case RAPPORT_TELEPHONES:
        emit telephones_change(nombre);
        break;
    case RAPPORT_RECU:
        emit scan_recu(m);
        break;
    case RAPPORT_LU:
        emit scan_lu(m);
        break;
    case RAPPORT_PRECISE:
        emit scan_precise(m);
        break;
    case RAPPORT_ERREUR:
        emit scan_erreur(m);
        break;
    }
}

void GestionnaireScan::_noter_etat(const QString &code, const QString &texte)
{
    // Must be set before _tout_renvoyer, because _envoyer refuses everything while etat is not
    // CONNECTE.
    etat = code;
    message = texte;
    if (code == CONNECTE)
        _tout_renvoyer();
    else
        telephones = 0;
}

void GestionnaireScan::_noter_telephones(int nombre) { telephones = nombre; }

// Records the awaited document and announces it. An absent, zero or unknown client gives a wait
// without a client; the wait is kept so that it can be sent again after a reconnection.
void GestionnaireScan::attendre(const QString &document, std::optional<qint64> client_id)
{
    std::optional<commun::Enregistrement> client;
    if (client_id && *client_id != 0)
        client = depot::obtenir_client(*client_id);
    AttenteScan attente{document, std::nullopt, std::nullopt, std::nullopt};
    if (client) {
        attente.client = commun::texte_valeur(client->valeur(QStringLiteral("nom")));
        // Two identifiers go out: client_id carries the uid field, while reference carries the
        // local number as text, which client_attendu reads back.
        attente.client_id = commun::texte_valeur(client->valeur(QStringLiteral("uid")));
        attente.reference = QString::number(*client_id);
    }
    _attente = attente;
    _envoyer_attente();
}

void GestionnaireScan::fin_attente()
{
    // Cleared before sending, since _envoyer_attente chooses between the two messages by whether a
    // wait exists.
    _attente.reset();
    _envoyer_attente();
}

// Rebuilds the local number from the reference: "42" gives 42. No wait, no client or an unreadable
// text gives an empty result.
std::optional<qint64> GestionnaireScan::client_attendu() const
{
    if (!_attente || !_attente->reference || _attente->reference->isEmpty())
        return std::nullopt;
    bool lu = false;
    const qint64 id = _attente->reference->toLongLong(&lu, 10);
    return lu ? std::optional(id) : std::nullopt;
}

void GestionnaireScan::_envoyer_attente()
{
    if (!_attente) {
        _envoyer({{QStringLiteral("type"), QStringLiteral("fin_attente")}});
        return;
    }
    // Missing client details are sent as null values, so the keys are present in each wait
    // message.
    auto texte_ou_nul = [](const std::optional<QString> &v) { return v ? commun::Valeur(*v) : commun::Valeur(); };
    ws::Message m{{QStringLiteral("type"), QStringLiteral("attente")},
                  {QStringLiteral("document"), _attente->document},
                  {QStringLiteral("client"), texte_ou_nul(_attente->client)},
                  {QStringLiteral("client_id"), texte_ou_nul(_attente->client_id)},
                  {QStringLiteral("reference"), texte_ou_nul(_attente->reference)}};
    try {
        const scan::Indices indices = scan::indices();
        m.definir(QStringLiteral("indices"),
                  ws::valeur_objet({{QStringLiteral("noms"), QVariant(indices.noms)},
                                    {QStringLiteral("banques"), QVariant(indices.banques)}}));
    } catch (const std::exception &e) {
        // Sans aides à la lecture, l'attente part quand même.
        tracer(QStringLiteral("scan : aides à la lecture indisponibles : ")
                                        + QString::fromLocal8Bit(e.what()));
    }
    _envoyer(m);
}

// Drops the message when not connected instead of storing it; _tout_renvoyer sends the current
// state on the next connection.
void GestionnaireScan::_envoyer(const ws::Message &m)
{
    if (!_canal || etat != CONNECTE)
        return;
    _canal->mettre(ws::ecrire_message(m));
}

namespace {

ws::Message message_clients()
{
    QVariantList liste;
    for (const scan::ClientTelephone &c : scan::liste_clients_pour_telephone())
        liste.append(ws::valeur_objet({{QStringLiteral("id"), c.id}, {QStringLiteral("nom"), c.nom}}));
    return {{QStringLiteral("type"), QStringLiteral("clients")}, {QStringLiteral("liste"), liste}};
}

} // namespace

void GestionnaireScan::_tout_renvoyer()
{
    // The failure is contained here so that the wait below is still sent.
    try {
        _envoyer(message_clients());
    } catch (const std::exception &e) {
        // La liste repartira à la prochaine connexion.
        tracer(QStringLiteral("scan : liste des clients non envoyée : ")
                                        + QString::fromLocal8Bit(e.what()));
    }
    _envoyer_attente();
}

// Unlike _tout_renvoyer, lets an error from reading the clients reach the caller.
void GestionnaireScan::envoyer_clients() { _envoyer(message_clients()); }

GestionnaireScan *gestionnaire()
{
    static QPointer<GestionnaireScan> unique;
    // Kept apart from the pointer: once the application has destroyed the manager, unique is null
    // and stays so, and callers receive null instead of a second manager created during exit.
    static bool cree = false;
    if (!cree) {
        cree = true;
        unique = new GestionnaireScan(QCoreApplication::instance());
        if (QCoreApplication *application = QCoreApplication::instance()) {
            GestionnaireScan *g = unique;
            // Stops the thread with a short wait while the application object still exists.
            QObject::connect(application, &QCoreApplication::aboutToQuit, g, [g] { g->arreter(true); });
        }
    }
    return unique;
}

} // namespace app::ui::scan_ui

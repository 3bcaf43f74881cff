// Client WebSocket du relais du scan, écrit sur une prise TCP (TLS au besoin).
#include "app/scan_ws.h"

#include "serveur_reseau_interne.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringDecoder>
#include <QUrl>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace app::scan_ws {

namespace {

using Horloge = std::chrono::steady_clock;

// Speaks the client side of the WebSocket protocol over a non-blocking TCP socket, with TLS for
// https and wss addresses. The constructor only splits the address; ouvrir connects, asks for the
// HTTP upgrade and checks the reply, after which envoyer and recevoir exchange messages. Prise
// does the raw input and output within a deadline and throws EchecPrise, which the public methods
// turn into ErreurWs. Bytes that arrive early wait in _tampon, from which _lire serves the frames.
// _sock is set once the socket is ready and released by fermer.
const QString INJOIGNABLE = QStringLiteral("Relais injoignable : ");
const QString COUPEE = QStringLiteral("Connexion coupée : ");
const QString DELAI_DEPASSE = QStringLiteral("délai d'attente dépassé");
// Constant set by the WebSocket standard. The server hashes it together with our key to prove that
// it understood the upgrade, so with any other value the check in ouvrir would fail.
const QByteArray GUID_WS = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
// Bounds the reply to the upgrade, which would otherwise grow for as long as the other end sends
// no blank line.
constexpr qsizetype TAILLE_ENTETE_MAX = 65536;

// Échec du système ou de TLS sur la prise ; `delai` quand l'attente est dépassée.
struct EchecPrise {
    QString texte;
    bool delai = false;
};

EchecPrise echec_systeme(int erreur)
{
    return {QString::fromLocal8Bit(std::strerror(erreur)), false};
}

QString texte_openssl()
{
    const unsigned long code = ERR_get_error();
    // Only the first error is reported. The rest of the queue is emptied, as SSL_get_error would
    // take leftovers for errors of a later call.
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("erreur TLS");
    char tampon[256];
    ERR_error_string_n(code, tampon, sizeof tampon);
    return QString::fromLatin1(tampon);
}

// Une écriture TLS sur une prise fermée par l'autre bout ne doit pas tuer le
// processus : SIGPIPE est bloqué le temps de l'appel, et un signal resté en
// suspens est consommé.
class SansSigpipe {
public:
    SansSigpipe()
    {
        sigemptyset(&tube_);
        sigaddset(&tube_, SIGPIPE);
        // The mask is changed for the calling thread only, and the former one is kept for the
        // destructor.
        pthread_sigmask(SIG_BLOCK, &tube_, &avant_);
    }
    ~SansSigpipe()
    {
        // If SIGPIPE was already blocked before, a pending one may belong to the caller, so it is
        // left alone.
        if (!sigismember(&avant_, SIGPIPE)) {
            const timespec aussitot{};
            // The zero timeout takes pending signals without waiting. This must precede the
            // restoring of the mask, which would otherwise deliver the signal at once.
            while (sigtimedwait(&tube_, nullptr, &aussitot) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &avant_, nullptr);
    }
    SansSigpipe(const SansSigpipe&) = delete;
    SansSigpipe& operator=(const SansSigpipe&) = delete;

private:
    sigset_t tube_;
    sigset_t avant_;
};

Horloge::time_point echeance(double secondes)
{
    // The steady clock ignores changes of the system time. Microseconds keep fractions of a
    // second: 0.25 gives 250000.
    return Horloge::now() + std::chrono::microseconds(static_cast<qint64>(secondes * 1e6));
}

// Attend `evenements` sur la prise jusqu'à l'échéance ; faux quand elle est passée.
bool attendre(int fd, short evenements, Horloge::time_point fin)
{
    for (;;) {
        // The remainder is computed again at each turn, so a wait interrupted by a signal does not
        // start its delay over.
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Horloge::now()).count();
        if (reste < 0)
            return false;
        pollfd p{fd, evenements, 0};
        // The remainder is cut to whole milliseconds, so the extra one avoids spinning on a zero
        // timeout: 0.4 ms left gives 0, and poll waits 1. The cap keeps the value within an int.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<qint64>(reste, 1 << 30)) + 1);
        // Error and hang-up events also end the wait with true; the caller's next operation on the
        // socket then reports the cause.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            throw echec_systeme(errno);
        if (n == 0 && Horloge::now() >= fin)
            return false;
    }
}

bool boucle_locale(const QString& hote)
{
    // An exact comparison is enough here, since the constructor puts the host in lower case.
    if (hote == u"localhost")
        return true;
    const QHostAddress adresse(hote);
    return !adresse.isNull() && adresse.isLoopback();
}

bool est_adresse_ip(const QString& hote)
{
    return !QHostAddress(hote).isNull();
}

QString sans_crochets(const QString& hote)
{
    // An IPv6 host keeps its brackets in _hote for the Host line, but name resolution,
    // QHostAddress and the certificate check need it bare.
    return hote.startsWith(u'[') && hote.endsWith(u']') ? hote.mid(1, hote.size() - 2) : hote;
}

QByteArray aleatoire(int nombre)
{
    QByteArray octets(nombre, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(octets.data()), nombre) != 1)
        throw std::runtime_error("générateur aléatoire indisponible");
    return octets;
}

// Ouvre une prise TCP non bloquante vers l'hôte, dans le délai.
int connecter(const QString& hote, int port, double delai)
{
    // One deadline covers the attempts on all the addresses together. With a delay of 12 seconds,
    // a first address that takes 5 to fail leaves at most 7 to the next.
    const auto fin = echeance(delai);
    addrinfo indications{};
    indications.ai_family = AF_UNSPEC;
    indications.ai_socktype = SOCK_STREAM;
    addrinfo* liste = nullptr;
    const QByteArray nom = sans_crochets(hote).toUtf8();
    const int r = ::getaddrinfo(nom.constData(), QByteArray::number(port).constData(), &indications, &liste);
    if (r != 0)
        throw EchecPrise{QString::fromLocal8Bit(::gai_strerror(r)), false};
    // Frees the address list on every way out, exceptions included.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> garde(liste, ::freeaddrinfo);
    EchecPrise dernier{QStringLiteral("aucune adresse"), false};
    for (addrinfo* a = liste; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            dernier = echec_systeme(errno);
            continue;
        }
        try {
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                // EINPROGRESS is the normal answer of a non-blocking connect; the socket becomes
                // writable once the attempt has ended.
                if (errno != EINPROGRESS)
                    throw echec_systeme(errno);
                if (!attendre(fd, POLLOUT, fin))
                    throw EchecPrise{DELAI_DEPASSE, true};
                // Being writable only says that the attempt is over. SO_ERROR tells whether it
                // succeeded.
                int erreur = 0;
                socklen_t taille = sizeof erreur;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erreur, &taille);
                if (erreur != 0)
                    throw echec_systeme(erreur);
            }
            // Turns off the grouping of small packets, so that short frames leave without delay.
            const int oui = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
            return fd;
        } catch (const EchecPrise& e) {
            ::close(fd);
            // The failure is kept and the next address is tried, so the error finally thrown is
            // that of the last attempt. After a timeout the shared deadline is spent and the loop
            // stops.
            dernier = e;
            if (e.delai)
                break;
        }
    }
    throw dernier;
}

}  // namespace

std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> _contexte_ssl()
{
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> contexte(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!contexte)
        throw EchecPrise{texte_openssl(), false};
    // Makes the handshake fail when the certificate chain does not lead to a known root. The host
    // name is checked separately, in chiffrer.
    SSL_CTX_set_verify(contexte.get(), SSL_VERIFY_PEER, nullptr);
    // An end that closes TCP without the TLS closing message then counts as the end of the stream
    // rather than as a protocol error.
    SSL_CTX_set_options(contexte.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(contexte.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_default_verify_paths(contexte.get());
    // Racines livrées avec le programme, puis l'autorité des tests ; un
    // fichier absent laisse les racines du système seules.
    QStringList fichiers;
    // applicationDirPath needs an application object, which may not exist yet.
    if (QCoreApplication::instance())
        fichiers << QCoreApplication::applicationDirPath() + QStringLiteral("/cacert.pem");
    fichiers << serveur_reseau::_autorites_de_test();
    for (const QString& fichier : fichiers)
        if (!fichier.isEmpty() && QFileInfo::exists(fichier))
            SSL_CTX_load_verify_locations(contexte.get(), QFile::encodeName(fichier).constData(), nullptr);
    // Root files that could not be loaded leave errors in the queue; they must not be blamed on
    // the handshake that follows.
    ERR_clear_error();
    return contexte;
}

// La prise ouverte : TCP, et TLS par-dessus pour une adresse chiffrée. `delai`
// borne chaque opération, jusqu'à ce que `recevoir` le change.
struct ConnexionWs::Prise {
    int fd = -1;
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> contexte{nullptr, SSL_CTX_free};
    SSL* ssl = nullptr;
    double delai = 12.0;

    ~Prise()
    {
        // SSL_free does not close a descriptor given through SSL_set_fd, so the socket is closed
        // separately, after it.
        if (ssl)
            SSL_free(ssl);
        if (fd >= 0)
            ::close(fd);
    }

    // Attend ce que TLS demande après un appel qui n'a pas abouti.
    void attendre_tls(int resultat, Horloge::time_point fin, bool* fin_de_flux = nullptr)
    {
        // SSL_get_error relies on the error queue and errno of the call just made, which is why
        // callers clear both before each TLS call.
        const int erreur = SSL_get_error(ssl, resultat);
        if (erreur == SSL_ERROR_WANT_READ || erreur == SSL_ERROR_WANT_WRITE) {
            // The direction to wait for comes from TLS, not from the operation under way: a read
            // may need to write first, and the reverse.
            if (!attendre(fd, erreur == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, fin))
                throw EchecPrise{DELAI_DEPASSE, true};
            return;
        }
        // Only recevoir passes fin_de_flux. For the handshake and for writing, a closed stream is
        // a failure and goes on to the throw below.
        if (erreur == SSL_ERROR_ZERO_RETURN && fin_de_flux) {
            *fin_de_flux = true;
            return;
        }
        if (erreur == SSL_ERROR_SYSCALL && errno != 0)
            throw echec_systeme(errno);
        // A refused certificate is reported with its own reason, ahead of the general OpenSSL
        // text.
        if (erreur == SSL_ERROR_SSL && SSL_get_verify_result(ssl) != X509_V_OK)
            throw EchecPrise{QString::fromLatin1(X509_verify_cert_error_string(SSL_get_verify_result(ssl))), false};
        // Here errno is 0: the other end closed the connection without an error from the system.
        if (erreur == SSL_ERROR_SYSCALL && fin_de_flux) {
            *fin_de_flux = true;
            return;
        }
        throw EchecPrise{texte_openssl(), false};
    }

    void chiffrer(const QString& hote)
    {
        contexte = _contexte_ssl();
        ssl = SSL_new(contexte.get());
        if (!ssl || SSL_set_fd(ssl, fd) != 1)
            throw EchecPrise{texte_openssl(), false};
        const QString nom = sans_crochets(hote);
        const QByteArray octets = nom.toUtf8();
        // An IP address is checked against the addresses listed in the certificate, and no server
        // name is sent, as that extension carries names only.
        if (est_adresse_ip(nom)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), octets.constData());
        } else {
            SSL_set_tlsext_host_name(ssl, octets.constData());
            // Without this, a valid certificate issued for any other name would be accepted.
            SSL_set1_host(ssl, octets.constData());
        }
        // A single deadline for the whole handshake, however many exchanges it takes.
        const auto fin = echeance(delai);
        const SansSigpipe sans_sigpipe;
        for (;;) {
            ERR_clear_error();
            errno = 0;
            const int r = SSL_connect(ssl);
            if (r == 1)
                return;
            attendre_tls(r, fin);
        }
    }

    void envoyer_tout(const QByteArray& octets)
    {
        const auto fin = echeance(delai);
        qsizetype envoye = 0;
        const SansSigpipe sans_sigpipe;
        while (envoye < octets.size()) {
            // The cap of 1 MiB keeps the length within an int. When TLS asks to wait, envoye does
            // not move, so the next turn offers the same bytes again, as SSL_write requires.
            const int morceau = static_cast<int>(std::min<qsizetype>(octets.size() - envoye, 1 << 20));
            if (ssl) {
                ERR_clear_error();
                errno = 0;
                const int r = SSL_write(ssl, octets.constData() + envoye, morceau);
                if (r > 0)
                    envoye += r;
                else
                    attendre_tls(r, fin);
                continue;
            }
            // MSG_NOSIGNAL plays the part of SansSigpipe for a plain socket: a closed connection
            // gives an error and no signal.
            const ssize_t r = ::send(fd, octets.constData() + envoye, morceau, MSG_NOSIGNAL);
            if (r >= 0) {
                envoye += r;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!attendre(fd, POLLOUT, fin))
                    throw EchecPrise{DELAI_DEPASSE, true};
            } else if (errno != EINTR) {
                throw echec_systeme(errno);
            }
        }
    }

    // Au plus `maximum` octets ; vide quand l'autre bout a fermé le flux.
    QByteArray recevoir(int maximum)
    {
        const auto fin = echeance(delai);
        QByteArray octets(maximum, Qt::Uninitialized);
        if (ssl) {
            const SansSigpipe sans_sigpipe;
            for (;;) {
                ERR_clear_error();
                errno = 0;
                // Reading is tried before waiting, because OpenSSL may already hold decrypted
                // bytes that poll cannot see on the socket.
                const int r = SSL_read(ssl, octets.data(), maximum);
                if (r > 0) {
                    octets.truncate(r);
                    return octets;
                }
                bool fin_de_flux = false;
                attendre_tls(r, fin, &fin_de_flux);
                if (fin_de_flux)
                    return {};
            }
        }
        for (;;) {
            const ssize_t r = ::recv(fd, octets.data(), maximum, 0);
            if (r >= 0) {
                octets.truncate(static_cast<qsizetype>(r));
                return octets;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!attendre(fd, POLLIN, fin))
                    throw EchecPrise{DELAI_DEPASSE, true};
            } else if (errno != EINTR) {
                throw echec_systeme(errno);
            }
        }
    }
};

// Splits the address without touching the network; a wrong port throws std::invalid_argument.
ConnexionWs::ConnexionWs(const QString& adresse, const Entetes& entetes, double delai_connexion)
    : _entetes(entetes), _delai_connexion(delai_connexion)
{
    QString reste = adresse;
    const qsizetype diese = reste.indexOf(u'#');
    if (diese >= 0)
        reste.truncate(diese);
    const qsizetype deux_points = reste.indexOf(u':');
    const QString schema = deux_points >= 0 ? reste.left(deux_points).toLower() : QString();
    reste = deux_points >= 0 ? reste.mid(deux_points + 1) : reste;
    // Any other scheme, or none, counts as unencrypted, and ouvrir then accepts only a loopback
    // host.
    _securise = schema == u"https" || schema == u"wss";

    QString autorite;
    if (reste.startsWith(u"//")) {
        reste = reste.mid(2);
        // The host part ends at the first "/" or "?", whichever comes earlier, or at the end of
        // the text.
        qsizetype fin = reste.size();
        for (const QChar c : {u'/', u'?'}) {
            const qsizetype i = reste.indexOf(c);
            if (i >= 0 && i < fin)
                fin = i;
        }
        autorite = reste.left(fin);
        reste = reste.mid(fin);
    }
    const qsizetype arobase = autorite.lastIndexOf(u'@');
    // User details placed before the last "@" are dropped and not sent.
    if (arobase >= 0)
        autorite = autorite.mid(arobase + 1);
    const qsizetype crochet = autorite.lastIndexOf(u']');
    const qsizetype separateur = autorite.lastIndexOf(u':');
    int port = 0;
    // Colons inside the brackets of an IPv6 host are part of it; only one placed after the closing
    // bracket announces a port.
    if (separateur >= 0 && separateur > crochet) {
        const QString chiffres = autorite.mid(separateur + 1);
        autorite.truncate(separateur);
        if (!chiffres.isEmpty()) {
            // Five digits at most, so that toInt cannot overflow. "99999" is read and then refused
            // by the upper bound, while "80a" becomes -1 and is refused too.
            bool lu = chiffres.size() <= 5;
            for (const QChar c : chiffres)
                lu = lu && c >= u'0' && c <= u'9';
            port = lu ? chiffres.toInt() : -1;
            if (port < 0 || port > 65535)
                throw std::invalid_argument("port invalide : " + chiffres.toStdString());
        }
    }
    _hote = autorite.toLower();
    // A port that is absent, empty or 0 takes the default of the scheme.
    _port = port != 0 ? port : (_securise ? 443 : 80);

    const qsizetype interrogation = reste.indexOf(u'?');
    QString chemin = interrogation >= 0 ? reste.left(interrogation) : reste;
    const QString requete = interrogation >= 0 ? reste.mid(interrogation + 1) : QString();
    // The request line needs a path: an address with only "?a=1" after the host asks for "/?a=1".
    if (chemin.isEmpty())
        chemin = QStringLiteral("/");
    _chemin = requete.isEmpty() ? chemin : chemin + u'?' + requete;
}

ConnexionWs::~ConnexionWs()
{
    fermer();
}

bool ConnexionWs::ouverte() const
{
    return _sock != nullptr;
}

void ConnexionWs::ouvrir()
{
    // Un saut de ligne dans un en-tête (une clé collée avec son retour à la
    // ligne) couperait la requête en deux.
    for (const auto& [nom, valeur] : _entetes)
        for (const QString& texte : {nom, valeur})
            if (texte.contains(u'\r') || texte.contains(u'\n'))
                throw ErreurWs(INJOIGNABLE + QStringLiteral("en-tête invalide"));
    // La clé du relais irait en clair : seulement vers ce poste lui-même.
    if (!_securise && !boucle_locale(sans_crochets(_hote)))
        throw ErreurWs(INJOIGNABLE + QStringLiteral("adresse non chiffrée"));

    // The socket stays local until TCP and TLS have both succeeded, so a half-open connection does
    // not show in ouverte(). On failure its destructor closes what was opened.
    auto prise = std::make_unique<Prise>();
    prise->delai = _delai_connexion;
    try {
        prise->fd = connecter(_hote, _port, _delai_connexion);
        if (_securise)
            prise->chiffrer(_hote);
    } catch (const EchecPrise& e) {
        throw ErreurWs(INJOIGNABLE + e.texte);
    }
    _sock = std::move(prise);

    try {
        // The protocol asks for 16 random bytes in base64, new for each connection.
        const QByteArray cle = aleatoire(16).toBase64();
        const QString hote = _port == 80 || _port == 443 ? _hote : _hote + u':' + QString::number(_port);
        QStringList lignes = {
            QStringLiteral("GET ") + _chemin + QStringLiteral(" HTTP/1.1"),
            QStringLiteral("Host: ") + hote,
            QStringLiteral("Upgrade: websocket"),
            QStringLiteral("Connection: Upgrade"),
            QStringLiteral("Sec-WebSocket-Key: ") + QString::fromLatin1(cle),
            QStringLiteral("Sec-WebSocket-Version: 13"),
            QStringLiteral("User-Agent: TavuGestion"),
        };
        for (const auto& [nom, valeur] : _entetes)
            lignes << nom + QStringLiteral(": ") + valeur;
        QByteArray recu;
        qsizetype fin_entete = -1;
        try {
            _sock->envoyer_tout((lignes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")).toUtf8());
            // The reply may come in several blocks. The blank line is searched in the whole of
            // recu, as it can be cut between two of them.
            while (fin_entete < 0) {
                const QByteArray bloc = _sock->recevoir(4096);
                if (bloc.isEmpty())
                    throw ErreurWs(QStringLiteral("Le relais a fermé la connexion."));
                recu += bloc;
                if (recu.size() > TAILLE_ENTETE_MAX)
                    throw ErreurWs(QStringLiteral("Réponse du relais illisible."));
                fin_entete = recu.indexOf("\r\n\r\n");
            }
        } catch (const EchecPrise& e) {
            throw ErreurWs(INJOIGNABLE + e.texte);
        }
        const QByteArray entete = recu.left(fin_entete);
        const qsizetype fin_ligne = entete.indexOf("\r\n");
        const QStringList mots =
            QString::fromLatin1(fin_ligne >= 0 ? entete.left(fin_ligne) : entete).simplified().split(u' ', Qt::SkipEmptyParts);
        bool lu = false;
        const int statut = mots.size() >= 2 ? mots.at(1).toInt(&lu, 10) : 0;
        // Only 101 confirms the change of protocol. Another status is passed on in the error, and
        // an unreadable one becomes 0.
        if (!lu || statut != 101) {
            const int vu = lu ? statut : 0;
            throw ErreurWs(QStringLiteral("Le relais a refusé la connexion (%1).").arg(vu), vu);
        }
        // The hash takes the base64 text of the key as it was sent, not the 16 bytes behind it.
        const QByteArray attendu = QCryptographicHash::hash(cle + GUID_WS, QCryptographicHash::Sha1).toBase64();
        if (!QString::fromLatin1(entete).toLower().contains(QString::fromLatin1(attendu).toLower()))
            throw ErreurWs(QStringLiteral("Réponse du relais inattendue."));
        // The relay may send frames right behind its reply. They begin 4 bytes after the marker,
        // past the blank line, and would be lost if they were not kept for _lire.
        _tampon = recu.mid(fin_entete + 4);
    } catch (...) {
        // Whatever the failure, the socket is released, so ouverte() is false and ouvrir can be
        // called again.
        fermer();
        throw;
    }
}

void ConnexionWs::fermer()
{
    // La prise est retirée d'abord : fermer deux fois ne fait rien.
    std::unique_ptr<Prise> prise = std::move(_sock);
    _sock.reset();
}

// Returns exactly the number of bytes asked for. When the delay expires, what has already arrived
// stays in _tampon, and a later call resumes from there.
QByteArray ConnexionWs::_lire(qint64 nombre)
{
    while (_tampon.size() < nombre) {
        const QByteArray bloc = _sock->recevoir(65536);
        if (bloc.isEmpty())
            throw ErreurWs(QStringLiteral("Connexion coupée."));
        _tampon += bloc;
    }
    const QByteArray octets = _tampon.left(nombre);
    _tampon.remove(0, nombre);
    return octets;
}

// Sends one complete frame, without splitting the content. It serves both the messages of envoyer
// and the answers to pings in _recevoir.
void ConnexionWs::_trame(int code, const QByteArray& contenu)
{
    if (!_sock)
        throw ErreurWs(COUPEE + QStringLiteral("connexion fermée"));
    const qsizetype n = contenu.size();
    QByteArray trame;
    // At most 14 bytes are added to the content: 2 of header, 8 of extended length and 4 of mask.
    trame.reserve(n + 14);
    // The high bit marks the last frame of a message: code 1 gives 0x81 and code 10 gives 0x8A.
    trame.append(char(0x80 | code));
    // The second byte carries the mask bit and a short length, or 126 or 127 to announce 2 or 8
    // length bytes, high byte first. A length of 100 gives 0xE4, and 300 gives 0xFE 0x01 0x2C.
    if (n < 126) {
        trame.append(char(0x80 | n));
    } else if (n < 65536) {
        trame.append(char(0xFE));
        trame.append(char((n >> 8) & 0xFF));
        trame.append(char(n & 0xFF));
    } else {
        trame.append(char(0xFF));
        for (int decalage = 56; decalage >= 0; decalage -= 8)
            trame.append(char((quint64(n) >> decalage) & 0xFF));
    }
    QByteArray masque;
    try {
        // The protocol requires a client to mask each frame with a new random value, and a server
        // to refuse unmasked ones.
        masque = aleatoire(4);
    } catch (const std::runtime_error& e) {
        throw ErreurWs(COUPEE + QString::fromUtf8(e.what()));
    }
    trame.append(masque);
    for (qsizetype i = 0; i < n; ++i)
        trame.append(char(contenu.at(i) ^ masque.at(i % 4)));
    try {
        _sock->envoyer_tout(trame);
    } catch (const EchecPrise& e) {
        throw ErreurWs(COUPEE + e.texte);
    }
}

void ConnexionWs::envoyer(const QString& texte)
{
    _trame(1, texte.toUtf8());
}

// An empty result means that nothing came within the delay and the connection can still be used;
// ErreurWs means that it cannot go on. The socket is not released here: that is left to fermer or
// to the destructor.
std::optional<QString> ConnexionWs::recevoir(double delai)
{
    if (!_sock)
        throw ErreurWs(QStringLiteral("Connexion fermée."));
    try {
        return _recevoir(delai);
    } catch (const EchecPrise& e) {
        throw ErreurWs(COUPEE + e.texte);
    }
}

std::optional<QString> ConnexionWs::_recevoir(double delai)
{
    QByteArray message;
    bool commence = false;
    for (;;) {
        // The caller's delay applies only while nothing of a message has arrived. Once a byte is
        // waiting or a fragment has been read, the rest must follow within delai_suite.
        _sock->delai = !commence && _tampon.isEmpty() ? delai : delai_suite;
        QByteArray tete;
        try {
            tete = _lire(2);
        } catch (const EchecPrise& e) {
            if (!e.delai)
                throw;
            // Between messages an expired delay is the ordinary case. In the middle of a
            // fragmented message it is an error, since the fragments already taken from _tampon
            // would be lost.
            if (!commence)
                return std::nullopt;
            throw ErreurWs(QStringLiteral("Connexion trop lente."));
        }
        _sock->delai = delai_suite;
        // Example: 0x81 0x05 is a final text frame of 5 unmasked bytes.
        const auto premier = quint8(tete.at(0));
        const auto second = quint8(tete.at(1));
        const bool fin = premier & 0x80;
        const int code = premier & 0x0F;
        quint64 longueur = second & 0x7F;
        if (longueur == 126) {
            const QByteArray l = _lire(2);
            longueur = (quint64(quint8(l.at(0))) << 8) | quint8(l.at(1));
        } else if (longueur == 127) {
            const QByteArray l = _lire(8);
            longueur = 0;
            // Eight bytes, highest first. The result stays unsigned, so that a huge value is
            // caught by the limit below and does not turn negative.
            for (const char c : l)
                longueur = (longueur << 8) | quint8(c);
        }
        // Un relais qui annonce des gigaoctets ne doit pas épuiser la mémoire.
        if (longueur > quint64(taille_max) || quint64(message.size()) + longueur > quint64(taille_max))
            throw ErreurWs(QStringLiteral("Message du relais trop long."));
        const QByteArray masque = (second & 0x80) ? _lire(4) : QByteArray();
        // The length has passed the limit by now, so the conversion to a signed number cannot
        // overflow.
        QByteArray contenu = _lire(qint64(longueur));
        if (!masque.isEmpty())
            for (qsizetype i = 0; i < contenu.size(); ++i)
                contenu[i] = char(contenu.at(i) ^ masque.at(i % 4));
        switch (code) {
        case 8:
            throw ErreurWs(QStringLiteral("Le relais a fermé la connexion."));
        case 9:
            // A ping is answered with a pong of the same content. Control frames may arrive
            // between two fragments, so message and commence are left untouched.
            _trame(10, contenu);
            continue;
        case 10:
            continue;
        default:
            // Text, binary and continuation frames are all appended in the same way.
            message += contenu;
            commence = true;
            // The text is decoded only when the message is whole, because a fragment may end in
            // the middle of a UTF-8 character.
            if (fin)
                return QString::fromUtf8(message);
        }
    }
}

}  // namespace app::scan_ws

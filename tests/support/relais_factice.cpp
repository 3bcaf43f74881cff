/*
 * Plays a relay that serves HTTP and WebSocket on one loopback port, in clear or over TLS, writing
 * both protocols by hand so that tests can impose any reply, frame or cut. One thread accepts
 * connections and gives each its own thread, where the request header is read and its target
 * chooses between the two protocols. Tests set replies and read what was received through shared
 * state guarded by one mutex, with a condition variable announcing news. Every blocking loop looks
 * at the stop flag at short intervals, which lets the destructor join all threads.
 */
#include "relais_factice.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tests {

namespace {

using namespace std::chrono_literals;

QByteArray json(const QJsonObject& objet)
{
    return QJsonDocument(objet).toJson(QJsonDocument::Compact);
}

// A made-up 21 by 21 pattern, not a readable code. The cell depends on the parity of i * 7 + j * 3
// plus the token's length: for "jeton-1", of length 7, the first row starts 1, 0, 1. Two tokens of
// equal length give the same grid.
QJsonArray qr_de(const QString& jeton)
{
    QJsonArray lignes;
    for (int i = 0; i < 21; ++i) {
        QString ligne;
        for (int j = 0; j < 21; ++j)
            ligne += ((i * 7 + j * 3 + jeton.size()) % 2) ? u'1' : u'0';
        lignes.append(ligne);
    }
    return lignes;
}

// Thrown to leave a connection from any depth, when the peer has gone or the relay is stopping.
// servir catches it, so the end of a connection is not an error for the test.
struct Coupure {};

}  // namespace

// Builds one WebSocket frame. The fin flag and the opcode are separate arguments so that tests can
// also form fragments and control frames.
QByteArray trame_ws(int code, const QByteArray& contenu, bool fin, bool masquer)
{
    QByteArray t;
    // The top bit marks the last fragment and the low bits carry the opcode: a complete text frame
    // starts with 0x81.
    t.append(char((fin ? 0x80 : 0) | code));
    const char bit = masquer ? char(0x80) : char(0);
    const qsizetype n = contenu.size();
    // The length takes the shortest of three forms, in big-endian order. 5 fits in the second
    // byte; 300 is written as 126, then 1 and 44; from 65536 on, 127 is followed by eight bytes.
    // The mask flag shares the second byte.
    if (n < 126) {
        t.append(char(bit | n));
    } else if (n < 65536) {
        t.append(char(bit | 126));
        t.append(char(n >> 8));
        t.append(char(n & 0xFF));
    } else {
        t.append(char(bit | 127));
        for (int d = 56; d >= 0; d -= 8)
            t.append(char((quint64(n) >> d) & 0xFF));
    }
    if (!masquer)
        return t + contenu;
    // A fixed mask makes the bytes of a masked frame predictable. It precedes the content, and
    // each byte is combined with mask byte i % 4, so "A" (0x41) in first place becomes 0x50.
    const QByteArray masque("\x11\x22\x33\x44", 4);
    t += masque;
    for (qsizetype i = 0; i < n; ++i)
        t.append(char(contenu.at(i) ^ masque.at(i % 4)));
    return t;
}

QByteArray reponse_101(const QString& cle_ws)
{
    // The WebSocket standard has the client check this value: the Base64 form of the SHA-1 of its
    // own key followed by a fixed identifier. Any other value makes it refuse the opening.
    const QByteArray accept =
        QCryptographicHash::hash(cle_ws.toLatin1() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
            .toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
           + accept + "\r\n\r\n";
}

// Une connexion acceptée, en clair ou TLS ; chaque attente revient vérifier l'arrêt.
struct RelaisFactice::Flux {
    int fd = -1;
    SSL* ssl = nullptr;
    const std::atomic<bool>* arret = nullptr;
    // Bytes received but not yet consumed. A read may go past the end of a header or a frame, and
    // the surplus waits here for the next step.
    QByteArray tampon;

    // Flux owns both the descriptor and the TLS object. Freeing the latter does not close a
    // descriptor attached with SSL_set_fd, so it is closed here, afterwards.
    ~Flux()
    {
        if (ssl)
            SSL_free(ssl);
        if (fd >= 0)
            ::close(fd);
    }

    // Des octets lus, vide au bout de `attente` sans rien ; Coupure à la fin du flux.
    QByteArray un_peu(std::chrono::milliseconds attente)
    {
        const auto fin = std::chrono::steady_clock::now() + attente;
        char bloc[65536];
        for (;;) {
            if (*arret)
                throw Coupure{};
            // Bytes already decrypted inside OpenSSL are invisible to poll, which would wait
            // although data is ready. The poll is skipped in that case.
            if (!(ssl && SSL_pending(ssl) > 0)) {
                pollfd p{fd, POLLIN, 0};
                // Waits in slices of 20 ms so that a stop is noticed quickly, whatever the total
                // delay asked for.
                if (::poll(&p, 1, 20) <= 0) {
                    if (std::chrono::steady_clock::now() >= fin)
                        return {};
                    continue;
                }
            }
            if (ssl) {
                const int r = SSL_read(ssl, bloc, sizeof bloc);
                if (r > 0)
                    return QByteArray(bloc, r);
                const int e = SSL_get_error(ssl, r);
                // Only part of a TLS record has arrived, or the handshake layer needs another
                // turn: this is not the end of the stream, so the wait resumes.
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
                    continue;
                throw Coupure{};
            }
            const ssize_t r = ::recv(fd, bloc, sizeof bloc, 0);
            if (r <= 0)
                throw Coupure{};
            return QByteArray(bloc, int(r));
        }
    }

    // Returns exactly n bytes and leaves the rest in tampon; with n at 0 it returns at once. The
    // long delay is only an upper bound for one wait, since the loop goes on until enough bytes
    // arrive or Coupure is thrown.
    QByteArray lire(qsizetype n)
    {
        while (tampon.size() < n)
            tampon += un_peu(3600s);
        const QByteArray o = tampon.left(n);
        tampon.remove(0, n);
        return o;
    }

    void ecrire(const QByteArray& octets)
    {
        qsizetype envoye = 0;
        // A single call may accept only part of the data, so the loop continues from the first
        // byte not yet sent.
        while (envoye < octets.size()) {
            const int r = ssl ? SSL_write(ssl, octets.constData() + envoye, int(octets.size() - envoye))
                              : int(::send(fd, octets.constData() + envoye, octets.size() - envoye, MSG_NOSIGNAL));
            if (r <= 0)
                throw Coupure{};
            envoye += r;
        }
    }
};

RelaisFactice::RelaisFactice(const QString& cle_attendue) : cle_(cle_attendue)
{
    demarrer(QStringLiteral("127.0.0.1"));
}

RelaisFactice::RelaisFactice(const QString& cle_attendue, const CertificatsTest& certificats)
    : cle_(cle_attendue), tls_(true)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // The context is handed to its owner before the certificates are loaded, so it is released
    // even if the exception below leaves the constructor. The custom deleter restores the type
    // that void hides.
    contexte_ = std::shared_ptr<void>(ctx, [](void* c) { SSL_CTX_free(static_cast<SSL_CTX*>(c)); });
    if (SSL_CTX_use_certificate_chain_file(ctx, certificats.certificat.toStdString().c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, certificats.cle.toStdString().c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("relais TLS de test invalide");
    // A client sends a server name during the TLS handshake for a host name, not for an IP
    // address. The socket itself still listens on 127.0.0.1.
    demarrer(QStringLiteral("localhost"));
}

void RelaisFactice::demarrer(const QString& hote)
{
    // Un poste qui coupe au milieu d'une écriture TLS ne doit pas arrêter le test.
    std::signal(SIGPIPE, SIG_IGN);
    hote_ = hote;
    ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int oui = 1;
    ::setsockopt(ecoute_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    // The zeroed structure leaves the port at 0, so the system picks a free one, and getsockname
    // then writes it back into the same structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t taille = sizeof a;
    if (::bind(ecoute_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ecoute_, 16) != 0
        || ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&a), &taille) != 0)
        throw std::runtime_error("port de test introuvable");
    port_ = ntohs(a.sin_port);
    // Started last, once the socket is listening and the host and port are set. These no longer
    // change, so adresse reads them without the mutex.
    fil_ = std::thread([this] { accepter(); });
}

// The accepting thread is joined first because it is the one that adds to connexions_. After that
// the list can be walked without a lock, and the listening socket is closed when no thread uses
// it.
RelaisFactice::~RelaisFactice()
{
    arret_ = true;
    changement_.notify_all();
    if (fil_.joinable())
        fil_.join();
    for (std::thread& t : connexions_)
        t.join();
    ::close(ecoute_);
}

void RelaisFactice::accepter()
{
    while (!arret_) {
        // A plain accept could block forever after the last connection; polling for 20 ms at a
        // time lets the loop see arret_.
        pollfd p{ecoute_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            connexions_.emplace_back([this, fd] { servir(fd); });
    }
}

void RelaisFactice::servir(int fd)
{
    Flux flux;
    flux.fd = fd;
    flux.arret = &arret_;
    QString sni;
    try {
        if (tls_) {
            flux.ssl = SSL_new(static_cast<SSL_CTX*>(contexte_.get()));
            SSL_set_fd(flux.ssl, fd);
            // 200000 microseconds, or 200 ms. This limit makes a blocked SSL_accept come back with
            // a "want read" result, so the loop below can check arret_ even when the client stays
            // silent.
            timeval t{0, 200000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
            int r = 0;
            while ((r = SSL_accept(flux.ssl)) != 1) {
                const int e = SSL_get_error(flux.ssl, r);
                if (arret_ || (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE))
                    return;
            }
            if (const char* nom = SSL_get_servername(flux.ssl, TLSEXT_NAMETYPE_host_name))
                sni = QString::fromUtf8(nom);
        }
        qsizetype fin = -1;
        while ((fin = flux.tampon.indexOf("\r\n\r\n")) < 0)
            flux.tampon += flux.un_peu(3600s);
        const QByteArray entete = flux.tampon.left(fin);
        // Skips the four bytes of the blank line. What follows, the start of a body or of the
        // first frames, stays in the buffer.
        flux.tampon.remove(0, fin + 4);
        const QStringList lignes = QString::fromUtf8(entete).split(QStringLiteral("\r\n"));
        const QString cible = lignes.value(0).section(u' ', 1, 1);
        if (cible.startsWith(QStringLiteral("/ws/pc"))) {
            QString cle_poste, cle_ws;
            for (const QString& l : lignes.mid(1)) {
                const QString nom = l.section(u':', 0, 0).trimmed().toLower();
                // Only the first colon separates name and value: "Host: localhost:8080" keeps
                // "localhost:8080" as its value.
                const QString valeur = l.section(u':', 1).trimmed();
                if (nom == u"x-cle-tavu")
                    cle_poste = valeur;
                else if (nom == u"sec-websocket-key")
                    cle_ws = valeur;
            }
            {
                // Recorded before any decision on the key or token, so refused attempts appear in
                // ouvertures too.
                const std::lock_guard v(verrou_);
                ouvertures_.append({lignes, sni, cle_ws});
            }
            changement_.notify_all();
            const QString jeton = QUrlQuery(cible.section(u'?', 1)).queryItemValue(QStringLiteral("jeton"));
            servir_ws(flux, lignes, cle_poste, jeton, cle_ws);
        } else {
            servir_http(flux, entete, flux.tampon);
        }
    } catch (const Coupure&) {
    }
}

void RelaisFactice::servir_http(Flux& flux, const QByteArray& entete, const QByteArray& reste)
{
    const QStringList lignes = QString::fromUtf8(entete).split(QStringLiteral("\r\n"));
    const QString cible = lignes.value(0).section(u' ', 1, 1);
    RequeteRelais requete;
    requete.methode = lignes.value(0).section(u' ', 0, 0);
    requete.chemin = cible.section(u'?', 0, 0);
    for (const auto& [nom, valeur] : QUrlQuery(cible.section(u'?', 1)).queryItems(QUrl::FullyDecoded))
        requete.parametres.insert(nom, valeur);
    // Without a Content-Length header the length stays 0 and the body is empty, which suits a GET.
    qsizetype longueur = 0;
    for (const QString& l : lignes.mid(1)) {
        const QString nom = l.section(u':', 0, 0).trimmed().toLower();
        if (nom == u"x-cle-tavu")
            requete.cle = l.section(u':', 1).trimmed();
        else if (nom == u"content-length")
            longueur = l.section(u':', 1).trimmed().toLongLong();
    }
    flux.tampon = reste;
    requete.corps = flux.lire(longueur);
    int statut = 200;
    QByteArray corps;
    repondre(requete, statut, corps);
    // The length counts encoded bytes, not characters. Each connection carries one request: servir
    // returns after this and Flux closes the socket, as the header announces.
    flux.ecrire("HTTP/1.1 " + QByteArray::number(statut) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(corps.size()) + "\r\nConnection: close\r\n\r\n" + corps);
}

void RelaisFactice::servir_ws(Flux& flux, const QStringList&, const QString& cle_poste, const QString& jeton,
                              const QString& cle_ws)
{
    std::function<QByteArray(const QString&)> imposee;
    int statut = 0;
    QList<PasWs> scenario;
    {
        // The settings are copied once at the opening, so a change made by the test applies to the
        // next connection, not to this one. An imposed opening wins over an imposed status, which
        // wins over the checks: a wrong key gives 401, then an unknown token 404.
        const std::lock_guard v(verrou_);
        imposee = ouverture_imposee_;
        statut = statut_ws_;
        scenario = scenario_;
        if (!imposee && !statut) {
            if (cle_poste != cle_)
                statut = 401;
            else if (!liaisons_.contains(jeton))
                statut = 404;
        }
    }
    if (imposee) {
        const QByteArray reponse = imposee(cle_ws);
        // An empty imposed reply closes the connection without answering anything.
        if (reponse.isEmpty())
            return;
        flux.ecrire(reponse);
    } else if (statut) {
        flux.ecrire("HTTP/1.1 " + QByteArray::number(statut) + " Refus\r\nContent-Length: 0\r\n\r\n");
        return;
    } else {
        flux.ecrire(reponse_101(cle_ws));
    }
    // The scenario is played before the connection is counted, so a step that closes leaves
    // connecte false throughout. Otherwise the normal exchange follows the last step.
    for (const PasWs& pas : scenario) {
        if (!pas.octets.isEmpty())
            flux.ecrire(pas.octets);
        if (pas.pause_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(pas.pause_ms));
        if (pas.fermer)
            return;
    }
    {
        const std::lock_guard v(verrou_);
        ++connectes_;
        // Forgets a cut asked for before this connection, which would otherwise close it straight
        // away.
        couper_ = false;
    }
    changement_.notify_all();
    // Its destructor undoes the count on every way out, whether a requested cut or a Coupure
    // thrown by a read or write. The notification wakes a test waiting for the disconnection.
    struct Fin {
        RelaisFactice* r;
        ~Fin()
        {
            {
                const std::lock_guard v(r->verrou_);
                --r->connectes_;
            }
            r->changement_.notify_all();
        }
    } fin{this};
    // One thread serves both directions in turn: it sends what is queued, reads for up to 20 ms,
    // then decodes. Received pings and closes are recorded like other frames and get no reply.
    for (;;) {
        std::deque<QString> sortants;
        {
            const std::lock_guard v(verrou_);
            if (couper_) {
                couper_ = false;
                return;
            }
            // Empties the shared queue in one step, so the writes, which may block, are done
            // without the mutex.
            sortants.swap(a_pousser_);
        }
        for (const QString& texte : sortants)
            flux.ecrire(trame_ws(1, texte.toUtf8()));
        flux.tampon += flux.un_peu(20ms);
        // Chaque trame complète reçue est notée.
        for (;;) {
            const QByteArray& t = flux.tampon;
            if (t.size() < 2)
                break;
            qsizetype pos = 2;
            // The low seven bits hold the length, or 126 or 127 to announce a longer form. The
            // casts to quint8 matter because char may be signed, and a negative byte would spoil
            // the shifts: 126, 1, 44 must give 300.
            quint64 n = quint8(t.at(1)) & 0x7F;
            if (n == 126) {
                if (t.size() < 4)
                    break;
                n = (quint64(quint8(t.at(2))) << 8) | quint8(t.at(3));
                pos = 4;
            } else if (n == 127) {
                if (t.size() < 10)
                    break;
                n = 0;
                for (int i = 2; i < 10; ++i)
                    n = (n << 8) | quint8(t.at(i));
                pos = 10;
            }
            const bool masquee = quint8(t.at(1)) & 0x80;
            // A masked text of 5 bytes takes 2 + 4 + 5 = 11 bytes.
            const qsizetype total = pos + (masquee ? 4 : 0) + qsizetype(n);
            // The frame is not complete yet: its bytes stay in the buffer and decoding starts over
            // from its first byte after the next read.
            if (t.size() < total)
                break;
            TrameRecue trame;
            // The raw bytes are kept beside the decoded content so that tests can check the exact
            // encoding. These are copies, since the buffer is cut just below.
            trame.brute = t.left(total);
            trame.fin = quint8(t.at(0)) & 0x80;
            trame.code = quint8(t.at(0)) & 0x0F;
            trame.masquee = masquee;
            trame.masque = masquee ? t.mid(pos, 4) : QByteArray();
            trame.contenu = t.mid(pos + (masquee ? 4 : 0), qsizetype(n));
            if (masquee)
                for (qsizetype i = 0; i < trame.contenu.size(); ++i)
                    trame.contenu[i] = char(trame.contenu.at(i) ^ trame.masque.at(i % 4));
            flux.tampon.remove(0, total);
            {
                const std::lock_guard v(verrou_);
                trames_.append(trame);
            }
            changement_.notify_all();
        }
    }
}

// The caller presets the status to 200, so only the failing branches change it.
void RelaisFactice::repondre(const RequeteRelais& requete, int& statut, QByteArray& corps)
{
    std::optional<ReponseImposee> imposee;
    {
        // An imposed reply is looked up by path alone, whatever the method, and comes before the
        // key check. The request is recorded in every case.
        const std::lock_guard verrou(verrou_);
        requetes_.append(requete);
        if (imposees_.contains(requete.chemin))
            imposee = imposees_.value(requete.chemin);
    }
    changement_.notify_all();
    if (imposee) {
        // Muet : attend l'arrêt, par pas courts, sans répondre à temps.
        while (imposee->muet && !arret_)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Leaves without writing any reply: servir catches this and the connection is closed.
        if (arret_)
            throw Coupure{};
        statut = imposee->statut;
        corps = imposee->corps;
        return;
    }
    const std::lock_guard verrou(verrou_);
    if (requete.cle != cle_) {
        statut = 401;
        corps = json({{"erreur", "Clé refusée"}});
        return;
    }
    const QString jeton = requete.parametres.value(QStringLiteral("jeton"));
    if (requete.methode == u"POST" && requete.chemin == u"/api/liaisons") {
        const QString nouveau = QStringLiteral("jeton-%1").arg(++compteur_);
        liaisons_.insert(nouveau);
        corps = json({{"jeton", nouveau},
                      {"adresse_telephone", "https://relais.test/t/" + nouveau},
                      {"qr", qr_de(nouveau)}});
    } else if (requete.methode == u"GET" && requete.chemin == u"/api/qr") {
        if (!liaisons_.contains(jeton)) {
            statut = 404;
            corps = json({{"erreur", "Liaison inconnue"}});
            return;
        }
        corps = json({{"adresse_telephone", "https://relais.test/t/" + jeton}, {"qr", qr_de(jeton)}});
    } else if (requete.methode == u"POST" && requete.chemin == u"/api/supprimer") {
        // Removing an unknown token succeeds as well, so the call can be repeated.
        liaisons_.remove(jeton);
        corps = json({{"ok", true}});
    } else {
        statut = 404;
        corps = json({{"erreur", "Route inconnue"}});
    }
}

QString RelaisFactice::adresse() const
{
    return (tls_ ? QStringLiteral("https") : QStringLiteral("http")) + QStringLiteral("://") + hote_ + QLatin1Char(':')
           + QString::number(port_);
}

// The path is compared without its query string, and the reply stays in force until another one
// replaces it.
void RelaisFactice::imposer(const QString& chemin, const ReponseImposee& reponse)
{
    const std::lock_guard verrou(verrou_);
    imposees_.insert(chemin, reponse);
}

QList<RequeteRelais> RelaisFactice::requetes() const
{
    const std::lock_guard verrou(verrou_);
    return requetes_;
}

QSet<QString> RelaisFactice::liaisons() const
{
    const std::lock_guard verrou(verrou_);
    return liaisons_;
}

void RelaisFactice::ajouter_liaison(const QString& jeton)
{
    const std::lock_guard verrou(verrou_);
    liaisons_.insert(jeton);
}

// The function is called on the connection's thread, outside the mutex, with the client's
// WebSocket key. An empty function restores the normal opening.
void RelaisFactice::imposer_ouverture(std::function<QByteArray(const QString&)> reponse)
{
    const std::lock_guard verrou(verrou_);
    ouverture_imposee_ = std::move(reponse);
}

// 0 restores the normal checks of key and token.
void RelaisFactice::imposer_statut_ws(int statut)
{
    const std::lock_guard verrou(verrou_);
    statut_ws_ = statut;
}

void RelaisFactice::imposer_scenario(const QList<PasWs>& pas)
{
    const std::lock_guard verrou(verrou_);
    scenario_ = pas;
}

// The text waits in the queue until a connection reaches its exchange loop, so it may be pushed
// before the client connects.
void RelaisFactice::pousser(const QString& texte)
{
    const std::lock_guard verrou(verrou_);
    a_pousser_.push_back(texte);
}

// The first connection loop to see the flag clears it and closes, before sending what is queued.
// With several connections open, one call closes only one.
void RelaisFactice::couper()
{
    const std::lock_guard verrou(verrou_);
    couper_ = true;
}

QList<OuvertureWs> RelaisFactice::ouvertures() const
{
    const std::lock_guard verrou(verrou_);
    return ouvertures_;
}

QList<TrameRecue> RelaisFactice::trames() const
{
    const std::lock_guard verrou(verrou_);
    return trames_;
}

QStringList RelaisFactice::messages() const
{
    const std::lock_guard verrou(verrou_);
    QStringList textes;
    // Only frames with the text opcode are kept. The later fragments of a split message have
    // opcode 0, so they must be looked for in trames.
    for (const TrameRecue& t : trames_)
        if (t.code == 1)
            textes << QString::fromUtf8(t.contenu);
    return textes;
}

bool RelaisFactice::connecte() const
{
    const std::lock_guard verrou(verrou_);
    return connectes_ > 0;
}

// The condition is called without the mutex, because it may itself call connecte or messages,
// which lock it. A notification arriving between the test and the wait costs at most 10 ms, and
// the condition is tested at least once even with ms at 0.
bool RelaisFactice::attendre(const std::function<bool()>& condition, int ms) const
{
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= fin)
            return false;
        std::unique_lock verrou(verrou_);
        changement_.wait_for(verrou, 10ms);
    }
    return true;
}

}  // namespace tests

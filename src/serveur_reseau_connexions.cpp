// Les connexions du serveur des postes : une salle d'attente où une connexion
// muette ne coûte qu'un descripteur, un petit groupe de fils qui lisent chacun
// une requête entière dans un délai et une taille bornés, une requête par connexion.
#include "serveur_reseau_interne.h"

#include "app/base_donnees.h"
#include "tavustock/base_donnees.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace serveur_reseau {

namespace {

using Horloge = std::chrono::steady_clock;

// Connexions muettes gardées au plus ; au-delà, la plus ancienne est fermée.
constexpr size_t MAX_EN_ATTENTE = 512;
// Octets permis pour la ligne de requête, les en-têtes et le découpage en morceaux.
constexpr qint64 MARGE_EN_TETES = 64 * 1024;
// Temps laissé au poste pour lire une réponse de refus avant la fermeture.
constexpr auto DELAI_VIDANGE = std::chrono::seconds(1);

// Atomic because `_definir_delai_requete` can change it while the waiting-room thread and the
// workers are reading it.
std::atomic<int> delai_requete_ms{DELAI_REQUETE_SECONDES * 1000};

Horloge::duration delai_requete() { return std::chrono::milliseconds(delai_requete_ms.load()); }

int millisecondes_jusqua(Horloge::time_point echeance)
{
    // The cast drops fractions, so 1.9 ms left counts as 1. A deadline already past gives a
    // negative count, which the clamp turns into 0: `poll` reads a negative timeout as "wait
    // forever", while 0 means "look once and return".
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(echeance - Horloge::now()).count();
    return int(std::clamp<long long>(reste, 0, 60'000));
}

// Vrai quand la prise a l'événement voulu avant l'échéance.
bool attendre(int prise, short evenement, Horloge::time_point echeance)
{
    // The loop turns again after a signal (EINTR) only, and the time left is computed afresh, so
    // repeated signals cannot push the deadline back.
    for (;;) {
        pollfd p{prise, evenement, 0};
        const int n = ::poll(&p, 1, millisecondes_jusqua(echeance));
        // `poll` also counts a hang-up or an error as an event, so true means that the next call
        // on the socket will not block, not that bytes are there.
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

void adresse_et_port(const sockaddr_storage& a, std::string& ip, int& port)
{
    char texte[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, texte, sizeof texte);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, texte, sizeof texte);
        port = ntohs(v6->sin6_port);
    }
    // For a family other than IPv4 or IPv6 the text is still empty here and `port` keeps the value
    // the caller gave it.
    ip = texte;
}

// Le flux d'une requête : toute la lecture avant l'échéance, pas plus de `reste` octets.
class FluxBorne : public httplib::Stream {
public:
    FluxBorne(int prise, Horloge::time_point echeance, qint64 permis)
        : prise_(prise), echeance_(echeance), reste_(permis)
    {
    }

    // Bytes already in the buffer count as readable. Asking the socket alone would wait for data
    // the stream has already received.
    bool is_readable() const override { return debut_ < fin_ || attendre(prise_, POLLIN, echeance_); }

    bool is_writable() const override
    {
        return attendre(prise_, POLLOUT, Horloge::now() + std::chrono::seconds(TIMEOUT_SECONDES));
    }

    ssize_t read(char* ptr, size_t size) override
    {
        // The socket is touched only when the buffer is used up. With 30 bytes left and 100 asked
        // for, the call returns 30 and the next one refills. A closed connection, a spent quota
        // and a passed deadline all return -1; `etat()` tells the last two apart.
        if (debut_ == fin_ && !remplir())
            return -1;
        const size_t n = std::min(size, fin_ - debut_);
        std::copy_n(tampon_ + debut_, n, ptr);
        debut_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        // One deadline covers the whole write, so a post that takes the answer in small sips
        // cannot renew its time with each piece.
        const auto echeance = Horloge::now() + std::chrono::seconds(TIMEOUT_SECONDES);
        size_t envoye = 0;
        while (envoye < size) {
            // On a timeout or an error the bytes already sent are reported, and -1 is kept for the
            // case where nothing left.
            if (!attendre(prise_, POLLOUT, echeance))
                return envoye ? ssize_t(envoye) : -1;
            // Without MSG_NOSIGNAL, writing to a connection the post has closed would raise
            // SIGPIPE, which by default ends the whole process.
            const ssize_t n = ::send(prise_, ptr + envoye, size - envoye, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return envoye ? ssize_t(envoye) : -1;
            envoye += size_t(n);
        }
        return ssize_t(envoye);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage a{};
        socklen_t taille = sizeof a;
        if (::getpeername(prise_, reinterpret_cast<sockaddr*>(&a), &taille) == 0)
            adresse_et_port(a, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage a{};
        socklen_t taille = sizeof a;
        if (::getsockname(prise_, reinterpret_cast<sockaddr*>(&a), &taille) == 0)
            adresse_et_port(a, ip, port);
    }

    socket_t socket() const override { return prise_; }

    EtatLecture etat() const { return etat_; }

private:
    bool remplir()
    {
        // The quota is judged when more bytes are asked for, so a request that uses exactly its
        // allowance and needs nothing further stays Complete.
        if (reste_ <= 0) {
            etat_ = EtatLecture::TropVolumineuse;
            return false;
        }
        for (;;) {
            if (!attendre(prise_, POLLIN, echeance_)) {
                etat_ = EtatLecture::DelaiDepasse;
                return false;
            }
            // The read is capped by what is left of the quota: with 1000 bytes allowed, at most
            // 1000 are taken although the buffer holds 16384. `reste_` therefore never drops below
            // zero.
            const ssize_t n = ::recv(prise_, tampon_, size_t(std::min<qint64>(sizeof tampon_, reste_)), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // A post that hangs up, or a socket error, leaves the state at Complete; only the
            // quota and the deadline change it.
            if (n <= 0)
                return false;
            reste_ -= n;
            debut_ = 0;
            fin_ = size_t(n);
            return true;
        }
    }

    int prise_;
    Horloge::time_point echeance_;
    qint64 reste_;
    char tampon_[16 * 1024];
    size_t debut_ = 0;
    size_t fin_ = 0;
    EtatLecture etat_ = EtatLecture::Complete;
};

// Points to a stream on the stack of `servir`, for the length of one request. It lets the
// library's error handler, which is not handed the stream, learn why reading stopped.
thread_local const FluxBorne* flux_du_fil = nullptr;

void fermer(int prise)
{
    ::shutdown(prise, SHUT_RDWR);
    ::close(prise);
}

// Après un refus en cours de lecture : la réponse part, le reste envoyé est
// lu et jeté un court instant, pour que le poste voie la réponse au lieu d'une
// connexion coupée.
void vidanger_puis_fermer(int prise)
{
    ::shutdown(prise, SHUT_WR);
    // The deadline is fixed once for the whole drain, so a post that never stops sending is still
    // cut off after DELAI_VIDANGE.
    const auto echeance = Horloge::now() + DELAI_VIDANGE;
    char poubelle[16 * 1024];
    while (attendre(prise, POLLIN, echeance))
        if (::recv(prise, poubelle, sizeof poubelle, 0) <= 0)
            break;
    ::close(prise);
}

// La file de tâches de la bibliothèque : la connexion acceptée passe tout de
// suite à la salle d'attente, sur le fil qui accepte.
class FileImmediate : public httplib::TaskQueue {
public:
    // Runs the task inline on the accepting thread. This holds up no other connection because
    // `process_and_close_socket` merely files the socket and returns.
    void enqueue(std::function<void()> tache) override { tache(); }
    void shutdown() override {}
};

}  // namespace

EtatLecture _etat_lecture_du_fil() { return flux_du_fil ? flux_du_fil->etat() : EtatLecture::Complete; }

void _definir_delai_requete(int millisecondes)
{
    delai_requete_ms = millisecondes > 0 ? millisecondes : DELAI_REQUETE_SECONDES * 1000;
}

// A socket moves from `attente` to `a_servir` and then to a local variable of one worker. It sits
// in one place at a time, and whoever holds it must close it. `fin` is also read and written under
// `verrou`.
struct ServeurHttpBorne::Prive {
    struct EnAttente {
        int prise;
        Horloge::time_point arrivee;
    };

    std::mutex verrou;
    std::condition_variable pret;
    std::vector<EnAttente> attente;  // sous verrou
    std::deque<int> a_servir;        // sous verrou
    bool fin = false;
    int reveil = -1;
    std::thread fil_attente;
    std::vector<std::thread> fils;
};

ServeurHttpBorne::ServeurHttpBorne(int fils_de_travail) : d_(std::make_unique<Prive>())
{
    // The library takes ownership of the returned pointer and deletes it when listening ends.
    new_task_queue = [] { return new FileImmediate; };
    // Created before the threads, since the waiting-room thread polls it from its first turn.
    // Being non-blocking, neither a write to a full counter nor a read of an empty one can stall a
    // thread.
    d_->reveil = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d_->fil_attente = std::thread([this] { surveiller_l_attente(); });
    for (int i = 0; i < std::max(1, fils_de_travail); ++i)
        d_->fils.emplace_back([this] { travailler(); });
}

ServeurHttpBorne::~ServeurHttpBorne() { arreter_les_fils(); }

void ServeurHttpBorne::arreter_les_fils()
{
    {
        // `fin` is set under the lock so that a worker cannot test its wait condition, miss the
        // change and then sleep through the notification. A second call finds it set and returns
        // at once.
        std::lock_guard garde(d_->verrou);
        if (d_->fin)
            return;
        d_->fin = true;
    }
    reveiller();
    d_->pret.notify_all();
    if (d_->fil_attente.joinable())
        d_->fil_attente.join();
    for (std::thread& fil : d_->fils)
        if (fil.joinable())
            fil.join();
    // The threads are joined by now, so no one else uses these sockets. Connections that were
    // ready but not yet taken by a worker are closed without an answer.
    std::lock_guard garde(d_->verrou);
    for (const auto& a : d_->attente)
        fermer(a.prise);
    d_->attente.clear();
    for (int prise : d_->a_servir)
        fermer(prise);
    d_->a_servir.clear();
    ::close(d_->reveil);
}

void ServeurHttpBorne::reveiller()
{
    const uint64_t un = 1;
    // The write adds 1 to the eventfd counter; several wake-ups before the next read merge into
    // one.
    [[maybe_unused]] const ssize_t n = ::write(d_->reveil, &un, sizeof un);
}

bool ServeurHttpBorne::process_and_close_socket(socket_t prise)
{
    {
        std::lock_guard garde(d_->verrou);
        if (d_->fin) {
            fermer(prise);
            return false;
        }
        // New sockets go to the back and the waiting-room thread keeps the order, so the front is
        // the oldest. With 512 waiting, the next arrival closes the first and the count stays at
        // 512.
        if (d_->attente.size() >= MAX_EN_ATTENTE) {
            fermer(d_->attente.front().prise);
            d_->attente.erase(d_->attente.begin());
        }
        d_->attente.push_back({prise, Horloge::now()});
    }
    reveiller();
    return true;
}

void ServeurHttpBorne::surveiller_l_attente()
{
    // Keeps the result of the last `poll` for the next turn, where it is matched to the waiting
    // sockets by descriptor. It is empty on the first turn, so nothing counts as ready then.
    std::vector<pollfd> sondes;
    for (;;) {
        Horloge::time_point prochaine = Horloge::now() + std::chrono::seconds(60);
        {
            std::lock_guard garde(d_->verrou);
            if (d_->fin)
                return;
            // Les muettes trop longtemps sont fermées ; celles qui parlent vont aux fils.
            const auto maintenant = Horloge::now();
            std::vector<Prive::EnAttente> restent;
            bool a_servir = false;
            for (const auto& a : d_->attente) {
                const auto it = std::find_if(sondes.begin(), sondes.end(),
                                             [&](const pollfd& p) { return p.fd == a.prise; });
                // Hang-ups and errors count as well: the worker's read then fails and the socket
                // is closed there.
                if (it != sondes.end() && it->revents != 0) {
                    d_->a_servir.push_back(a.prise);
                    a_servir = true;
                } else if (maintenant - a.arrivee >= delai_requete()) {
                    fermer(a.prise);
                } else {
                    restent.push_back(a);
                    // The next wake-up is set by the connection that will expire first, or comes
                    // after 60 seconds when none is due sooner.
                    prochaine = std::min(prochaine, a.arrivee + delai_requete());
                }
            }
            d_->attente = std::move(restent);
            if (a_servir)
                d_->pret.notify_all();
            sondes.assign(1, pollfd{d_->reveil, POLLIN, 0});
            for (const auto& a : d_->attente)
                sondes.push_back(pollfd{a.prise, POLLIN, 0});
        }
        // The lock is released before this wait, otherwise no connection could be filed meanwhile.
        // The extra millisecond makes up for the rounding down: with 0.4 ms left, a timeout of 0
        // would spin until the deadline.
        const int n = ::poll(sondes.data(), nfds_t(sondes.size()), millisecondes_jusqua(prochaine) + 1);
        if (n < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (n > 0 && sondes[0].revents != 0) {
            uint64_t valeur = 0;
            // Reading resets the counter to zero. Left unread, it would make every later `poll`
            // return at once.
            [[maybe_unused]] const ssize_t lu = ::read(d_->reveil, &valeur, sizeof valeur);
        }
        if (n <= 0)
            for (pollfd& p : sondes)
                p.revents = 0;
    }
}

void ServeurHttpBorne::travailler()
{
    for (;;) {
        int prise = -1;
        {
            std::unique_lock verrou(d_->verrou);
            d_->pret.wait(verrou, [this] { return d_->fin || !d_->a_servir.empty(); });
            // Stopping wins over sockets still queued; `arreter_les_fils` closes those.
            if (d_->fin)
                break;
            prise = d_->a_servir.front();
            d_->a_servir.pop_front();
        }
        servir(prise);
    }
    app::base_donnees::fermer_connexion_du_fil();
    tavustock::base_donnees::fermer_connexion_du_fil();
}

void ServeurHttpBorne::servir(int prise)
{
    // The deadline starts when a worker picks up the socket, not when the connection arrived. The
    // quota covers headers and body together.
    FluxBorne flux(prise, Horloge::now() + delai_requete(), TAILLE_MAX_REQUETE + MARGE_EN_TETES);
    flux_du_fil = &flux;
    bool fermee = false;
    // The `true` asks the library to close after this response, which gives one request per
    // connection.
    process_request(flux, true, fermee, nullptr);
    flux_du_fil = nullptr;
    // Un corps refusé sans être lu reste dans la prise : la fermer tout de suite
    // enverrait au poste une coupure au lieu de la réponse.
    if (flux.etat() == EtatLecture::Complete && !attendre(prise, POLLIN, Horloge::now()))
        fermer(prise);
    else
        vidanger_puis_fermer(prise);
}

}  // namespace serveur_reseau

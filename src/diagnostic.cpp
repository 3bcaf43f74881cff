/*
 * Records launches, traces, crashes, stalled loading and unexpected errors in text journals. At
 * start the missing standard streams are opened, a trace line is written, then the crash journal
 * is opened, its signal handlers installed and a watchdog armed; ending the diagnostic cancels the
 * watchdog. A fatal signal or an expired watchdog makes every listed thread in turn write its own
 * stack, coordinated through a few atomics. Exceptions take another path: they become a report
 * that goes to the error journal, then to a message box or to stderr.
 */
#include "diagnostic.h"

#include "app/config.h"
#include "commun/dossiers.h"
#include "commun/erreurs.h"
#include "commun/pile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace diagnostic {

namespace dossiers = commun::dossiers;

// --- Écritures de bas niveau (sûres dans un gestionnaire de signal) ------------

namespace {

// Runs inside signal handlers, so it only calls write and allocates nothing. Partial writes
// continue from where they stopped; any error but EINTR drops the rest silently, since a handler
// has nobody to tell.
void ecrire_brut(int fd, const char* octets, size_t taille)
{
    while (taille > 0) {
        const ssize_t ecrits = ::write(fd, octets, taille);
        if (ecrits < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        octets += ecrits;
        taille -= size_t(ecrits);
    }
}

// Same loop as ecrire_brut, but failure is reported and errno still holds the cause, which
// ecrire_sortie_standard reads to recognise a closed pipe.
bool ecrire_tout(int fd, const QByteArray& octets)
{
    const char* p = octets.constData();
    size_t reste = size_t(octets.size());
    while (reste > 0) {
        const ssize_t ecrits = ::write(fd, p, reste);
        if (ecrits < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += ecrits;
        reste -= size_t(ecrits);
    }
    return true;
}

void ecrire_c(int fd, const char* texte) { ecrire_brut(fd, texte, std::strlen(texte)); }

// Formats by hand because printf is not allowed in a signal handler. Digits fill the buffer from
// its end: -120 places 0, 2, 1, then the sign in front. A 64-bit value needs at most 20 characters
// of the 24.
void ecrire_entier(int fd, long valeur)
{
    char tampon[24];
    char* fin = tampon + sizeof tampon;
    char* p = fin;
    const bool negatif = valeur < 0;
    // Negating as unsigned avoids the overflow that -valeur would cause for the smallest long.
    unsigned long reste = negatif ? 0UL - static_cast<unsigned long>(valeur) : static_cast<unsigned long>(valeur);
    do {
        *--p = char('0' + reste % 10);
        reste /= 10;
    } while (reste > 0);
    if (negatif)
        *--p = '-';
    ecrire_brut(fd, p, size_t(fin - p));
}

pid_t fil_courant() { return pid_t(::syscall(SYS_gettid)); }

// Ajoute `octets` au fichier `nom` de `dossier`, créé avec ses parents ; un
// fichier plus gros que `taille_max` (si positive) est d'abord effacé. Avec
// `sans_lien`, un lien symbolique à la place du fichier n'est pas suivi ; sans
// `creer_dossier`, un dossier absent n'est pas créé.
bool ajouter_au_fichier(const QString& dossier, const QString& nom, const QByteArray& octets,
                        qint64 taille_max = -1, bool sans_lien = false, bool creer_dossier = true)
{
    try {
        if (creer_dossier)
            dossiers::creer_dossier(dossier);
    } catch (...) {
        // Dossier impossible : l'appelant apprend que la ligne est perdue.
        return false;
    }
    const QByteArray chemin = QFile::encodeName(dossiers::joindre(dossier, nom));
    struct stat etat {};
    // The file is removed whole, not shortened: once over the limit, the journal starts again with
    // the line being added. A file exactly at the limit is kept.
    if (taille_max >= 0 && ::stat(chemin.constData(), &etat) == 0 && etat.st_size > taille_max)
        ::unlink(chemin.constData());
    // O_APPEND places each write at the current end of the file, even when another process writes
    // to the same journal.
    const int fd = ::open(chemin.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (sans_lien ? O_NOFOLLOW : 0),
                          0666);
    if (fd < 0)
        return false;
    const bool ok = ecrire_tout(fd, octets);
    ::close(fd);
    return ok;
}

// Écrit sur la sortie standard sans qu'un tube fermé (SIGPIPE) n'arrête le processus.
void ecrire_sortie_standard(const QByteArray& octets)
{
    // The direct write below bypasses the stdio buffer, so text already waiting there goes out
    // first to keep the order.
    std::fflush(stdout);
    sigset_t tube, avant;
    sigemptyset(&tube);
    sigaddset(&tube, SIGPIPE);
    // SIGPIPE is blocked for this thread only. A write to a closed pipe then fails with EPIPE and
    // leaves the signal pending instead of ending the process.
    if (pthread_sigmask(SIG_BLOCK, &tube, &avant) != 0)
        return;
    errno = 0;
    const bool ok = ecrire_tout(STDOUT_FILENO, octets);
    // The pending SIGPIPE is consumed before the mask is restored, or it would strike at that
    // moment. If the caller had already blocked it, a pending one may be the caller's and is left
    // alone.
    if (!ok && errno == EPIPE && !sigismember(&avant, SIGPIPE)) {
        const timespec aussitot{};
        while (sigtimedwait(&tube, nullptr, &aussitot) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &avant, nullptr);
}

QByteArray entete(const QString& suite) { return ("\n=== " + horodatage() + suite + " ===\n").toUtf8(); }

}  // namespace

QString dossier_diagnostic() { return dossiers::dossier_commun_tavu(); }

QString dossier_temporaire()
{
    // TEMP wins over TMPDIR. With neither set the result is empty, which the callers take as the
    // current folder.
    for (const char* variable : {"TEMP", "TMPDIR"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return qEnvironmentVariable(variable);
    return QString();
}

QString horodatage() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// --- Flux standard et journal de traces ------------------------------------------

void _ouvrir_flux_manquants()
{
    // With a closed stream, the next file opened could receive its number and collect text meant
    // for the console.
    for (const int flux : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(flux, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int nul = ::open("/dev/null", O_WRONLY);
        // open returns the lowest free number. If that is the stream itself, it is kept as is.
        // With 0 and 1 both closed, open gives 0, which is copied onto 1 and then closed.
        if (nul >= 0 && nul != flux) {
            ::dup2(nul, flux);
            ::close(nul);
        }
    }
}

void _trace(const QString& message, bool creer_dossier)
{
    try {
        const QByteArray ligne = (horodatage() + QStringLiteral("  ") + message + u'\n').toUtf8();
        ecrire_sortie_standard("[Tavu] " + ligne);
        // The temporary folder is only a fallback: the first folder that accepts the line ends the
        // loop.
        for (const QString& dossier : {dossier_diagnostic(), dossier_temporaire()}) {
            // "" : le dossier courant.
            if (!creer_dossier && !dossier.isEmpty() && !QFileInfo(dossier).isDir())
                continue;
            if (ajouter_au_fichier(dossier, FICHIER_TRACE, ligne, TAILLE_MAX_TRACE, false, creer_dossier))
                return;
        }
    } catch (...) {
        // Une trace perdue ne doit jamais gêner l'appelant.
    }
}

bool ajouter_ligne_trace(const QByteArray& ligne)
{
    try {
        // Unlike _trace, there is no fallback folder and no timestamp is added: the caller
        // supplies the complete line, newline included.
        return ajouter_au_fichier(dossier_diagnostic(), FICHIER_TRACE, ligne, TAILLE_MAX_TRACE, true);
    } catch (...) {
        // La trace ne peut pas se tracer elle-même : la ligne est dite perdue.
        return false;
    }
}

// --- Journal des plantages : gestionnaire de signal et relevé des piles -----------

namespace {

// Stays at -1 until the crash journal is open. The descriptor is then kept so that handlers can
// write without building a path or opening a file.
std::atomic<int> g_fd_plantage{-1};
// Fil à qui l'on demande sa pile, et signal de fin de son écriture.
std::atomic<pid_t> g_fil_attendu{0};
std::atomic<bool> g_fil_fini{false};
// Un seul relevé à la fois : le fil qui écrit, 0 sinon.
std::atomic<pid_t> g_releveur{0};

constexpr int SIGNAUX_FATALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int CADRES_MAX = 64;
// Bounds an array on the stack, as handlers must not allocate; threads beyond this number are not
// listed.
constexpr int FILS_MAX = 512;

// A function and not a constant, because glibc works out SIGRTMIN at run time.
int signal_pile() { return SIGRTMIN + 4; }

const char* nom_signal(int numero)
{
    switch (numero) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "?";
    }
}

// « fil 1234 (nom) : » puis la pile du fil appelant.
void ecrire_pile_du_fil(int fd, pid_t fil, const char* precision)
{
    ecrire_c(fd, "\nfil ");
    ecrire_entier(fd, fil);
    char chemin[64] = "/proc/self/task/";
    {
        char chiffres[24];
        int n = 0;
        // Digits come out in reverse: 1234 is stored as 4, 3, 2, 1, then read backwards to give
        // /proc/self/task/1234/comm. The 6 bytes copied at the end include the final zero.
        for (long v = fil; v > 0 && n < 23; v /= 10)
            chiffres[n++] = char('0' + v % 10);
        size_t p = std::strlen(chemin);
        while (n > 0)
            chemin[p++] = chiffres[--n];
        std::memcpy(chemin + p, "/comm", 6);
    }
    const int comm = ::open(chemin, O_RDONLY | O_CLOEXEC);
    if (comm >= 0) {
        char nom[32];
        const ssize_t lus = ::read(comm, nom, sizeof nom - 1);
        ::close(comm);
        if (lus > 0) {
            // The kernel ends the name with a newline, removed here to keep the heading on one
            // line.
            const ssize_t taille = nom[lus - 1] == '\n' ? lus - 1 : lus;
            ecrire_c(fd, " (");
            ecrire_brut(fd, nom, size_t(taille));
            ecrire_c(fd, ")");
        }
    }
    ecrire_c(fd, precision);
    ecrire_c(fd, " :\n");
    void* adresses[CADRES_MAX];
    // backtrace sees only the thread that calls it, which is why every other thread is sent a
    // signal to run this function itself. The symbols go straight to the descriptor, without
    // malloc.
    const int n = ::backtrace(adresses, CADRES_MAX);
    ::backtrace_symbols_fd(adresses, n, fd);
}

void sur_signal_pile(int)
{
    // The signal can land between a system call and the reading of its errno in the interrupted
    // code, so the value is put back on exit.
    const int errno_avant = errno;
    const int fd = g_fd_plantage.load();
    const pid_t moi = fil_courant();
    // A thread that answers after its wait has expired no longer finds its own id here and writes
    // nothing, so a late stack does not mix with the next one.
    if (fd >= 0 && g_fil_attendu.load() == moi) {
        ecrire_pile_du_fil(fd, moi, "");
        g_fil_fini.store(true);
    }
    errno = errno_avant;
}

// Identifiants des fils du processus, lus sans allocation.
int lister_fils(pid_t (&fils)[FILS_MAX])
{
    const int dossier = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier < 0)
        return 0;
    int nombre = 0;
    alignas(8) char tampon[4096];
    for (;;) {
        // Called directly because opendir allocates memory, which may deadlock if the fault
        // happened inside malloc.
        const long lus = ::syscall(SYS_getdents64, dossier, tampon, sizeof tampon);
        // 0 marks the end and a negative value an error; in both cases the ids read so far are
        // still used.
        if (lus <= 0)
            break;
        for (long pos = 0; pos < lus;) {
            // Entrée linux_dirent64 : ino (8), off (8), reclen (2), type (1), nom.
            unsigned short longueur;
            std::memcpy(&longueur, tampon + pos + 16, sizeof longueur);
            const char* nom = tampon + pos + 19;
            long valeur = 0;
            // Entries such as "." and ".." fail the digit test and are skipped.
            bool chiffres = *nom != '\0';
            for (const char* c = nom; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    chiffres = false;
                    break;
                }
                valeur = valeur * 10 + (*c - '0');
            }
            if (chiffres && nombre < FILS_MAX)
                fils[nombre++] = pid_t(valeur);
            pos += longueur;
        }
    }
    ::close(dossier);
    return nombre;
}

void attendre_ms(long ms)
{
    timespec duree{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep puts the time left back into duree, so an interrupted wait resumes instead of
    // starting over.
    while (::nanosleep(&duree, &duree) != 0 && errno == EINTR) {
    }
}

// Claims the single place for writing stacks, trying about once per millisecond for some two
// seconds. False means only that this very thread already holds it, having faulted during its own
// dump; its caller must then not write.
bool prendre_releve()
{
    const pid_t moi = fil_courant();
    for (int essai = 0; essai < 2000; ++essai) {
        pid_t libre = 0;
        // On failure the exchange puts the current holder's id into libre. That is why libre is
        // compared with moi next and set to 0 again at each try.
        if (g_releveur.compare_exchange_strong(libre, moi))
            return true;
        if (libre == moi)
            return false;  // faute pendant notre propre relevé
        attendre_ms(1);
    }
    return true;  // relevé voisin bloqué : on écrit quand même
}

void rendre_releve() { g_releveur.store(0); }

// La pile du fil appelant, puis celle de chaque autre fil, qui l'écrit lui-même
// depuis son gestionnaire de signal_pile().
void ecrire_piles_de_tous_les_fils(int fd, const char* precision_appelant)
{
    const pid_t moi = fil_courant();
    // The caller writes its stack directly and first, so the thread at fault is on record even if
    // the others never answer.
    ecrire_pile_du_fil(fd, moi, precision_appelant);
    pid_t fils[FILS_MAX];
    const int nombre = lister_fils(fils);
    for (int i = 0; i < nombre; ++i) {
        if (fils[i] == moi)
            continue;
        // The flag is cleared before the thread is named and signalled; cleared later, it could
        // erase an answer already given.
        g_fil_fini.store(false);
        g_fil_attendu.store(fils[i]);
        bool fini = false;
        // A thread that ended after the listing makes tgkill fail and is noted as unavailable
        // without waiting.
        if (::syscall(SYS_tgkill, ::getpid(), fils[i], signal_pile()) == 0) {
            // Up to 500 pauses of 1 ms, about half a second per thread, so one that cannot answer
            // does not hold up the others.
            for (int attente = 0; attente < 500 && !(fini = g_fil_fini.load()); ++attente)
                attendre_ms(1);
        }
        g_fil_attendu.store(0);
        if (!fini) {
            ecrire_c(fd, "\nfil ");
            ecrire_entier(fd, fils[i]);
            ecrire_c(fd, " : pile indisponible\n");
        }
    }
}

// With no journal, or for a fault during this thread's own dump, it goes straight to the default
// action. The signal is blocked while its handler runs, so the one raised at the end takes effect
// when the handler returns.
void sur_signal_fatal(int numero, siginfo_t*, void*)
{
    const int fd = g_fd_plantage.load();
    if (fd >= 0 && prendre_releve()) {
        ecrire_c(fd, "\n--- plantage : signal ");
        ecrire_entier(fd, numero);
        ecrire_c(fd, " (");
        ecrire_c(fd, nom_signal(numero));
        ecrire_c(fd, ") ---\n");
        ecrire_piles_de_tous_les_fils(fd, " [en faute]");
        ecrire_c(fd, "\n--- fin du relevé ---\n");
        ::fsync(fd);
        rendre_releve();
    }
    // Le traitement par défaut (arrêt, image mémoire) reprend la main.
    ::signal(numero, SIG_DFL);
    ::raise(numero);
}

void installer_gestionnaires()
{
    // Pile de secours : une faute par débordement de pile doit encore être écrite.
    static char pile_secours[256 * 1024];
    stack_t secours{};
    // The kernel keeps this address after the function returns, hence the static buffer.
    secours.ss_sp = pile_secours;
    secours.ss_size = sizeof pile_secours;
    ::sigaltstack(&secours, nullptr);

    // backtrace charge sa bibliothèque au premier appel : jamais dans un gestionnaire.
    void* amorce[1];
    ::backtrace(amorce, 1);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = sur_signal_fatal;
    // SA_ONSTACK selects the spare stack. SA_RESETHAND restores the default action on entry, so a
    // second fault with the same signal cannot loop through the handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (const int numero : SIGNAUX_FATALS)
        ::sigaction(numero, &action, nullptr);

    struct sigaction pile {};
    sigemptyset(&pile.sa_mask);
    pile.sa_handler = sur_signal_pile;
    // This signal interrupts healthy threads: SA_RESTART lets their restartable system calls
    // resume instead of failing with EINTR.
    pile.sa_flags = SA_RESTART | SA_ONSTACK;
    ::sigaction(signal_pile(), &pile, nullptr);
}

// Runs on the watchdog's thread and takes the same claim as a crash, so the two dumps normally do
// not interleave.
void releve_blocage(std::chrono::milliseconds delai)
{
    const int fd = g_fd_plantage.load();
    if (fd < 0 || !prendre_releve())
        return;
    ecrire_c(fd, "\n--- blocage : chargement toujours en cours après ");
    ecrire_entier(fd, long(delai.count()));
    ecrire_c(fd, " ms, piles de tous les fils ---\n");
    ecrire_piles_de_tous_les_fils(fd, " [veilleur]");
    ecrire_c(fd, "\n--- fin du relevé ---\n");
    rendre_releve();
}

// Veilleur du chargement : relève les piles une fois, sauf annulation avant le délai.
class Veilleur {
public:
    // Destroying a std::thread that is still joinable ends the program, so the thread is stopped
    // and joined first.
    ~Veilleur() { annuler(); }

    void armer(std::chrono::milliseconds delai)
    {
        // Any earlier watch is stopped and joined before the lock is taken: assigning over a
        // joinable thread would terminate the process.
        annuler();
        std::lock_guard verrou(mutex_);
        annule_ = false;
        fil_ = std::thread([this, delai] { veiller(delai); });
    }

    void annuler()
    {
        {
            // Setting the flag under the mutex prevents a lost wake-up between the watchdog's test
            // and its sleep. The lock is released before the join, because the watchdog needs it
            // to wake. If a dump has already begun, the join waits for its end.
            std::lock_guard verrou(mutex_);
            annule_ = true;
        }
        condition_.notify_all();
        if (fil_.joinable() && fil_.get_id() != std::this_thread::get_id())
            fil_.join();
    }

private:
    void veiller(std::chrono::milliseconds delai)
    {
        std::unique_lock verrou(mutex_);
        // True means cancelled, whether before or during the wait; false means the delay ran out
        // with loading still going on.
        if (condition_.wait_for(verrou, delai, [this] { return annule_; }))
            return;
        // Released so that annuler can set its flag during a long dump.
        verrou.unlock();
        releve_blocage(delai);
    }

    std::mutex mutex_;
    std::condition_variable condition_;
    bool annule_ = true;
    std::thread fil_;
};

Veilleur& veilleur()
{
    static Veilleur v;
    return v;
}

// Traçage des chargements.
std::atomic<bool> g_tracage{false};
QMutex g_mutex_charges;
QSet<QString>& noms_traces()
{
    static QSet<QString> noms;
    return noms;
}

const QSet<QString> PREMIERS_SEGMENTS_SUIVIS = {
    QStringLiteral("app"),           QStringLiteral("tavustock"),         QStringLiteral("serveur_reseau"),
    QStringLiteral("sync_moteur"),   QStringLiteral("sync_suppressions"), QStringLiteral("articles_communs"),
    QStringLiteral("permissions"),   QStringLiteral("dialogue_login"),    QStringLiteral("dialogue_choix_poste"),
    QStringLiteral("sauvegarde_commune"), QStringLiteral("hors_ligne"),
};

bool segment_suivi(const QString& nom)
{
    // "app.config" is judged on "app". "QtCore" passes as a Qt module, but "Qt" alone and "Qtile"
    // do not, since the third character must be an upper-case letter.
    const QString premier = nom.section(u'.', 0, 0);
    // Les modules de Qt : « QtCore », « QtWidgets »...
    const bool module_qt = premier.startsWith(QLatin1String("Qt")) && premier.size() > 2 && premier[2].isUpper();
    return module_qt || PREMIERS_SEGMENTS_SUIVIS.contains(premier);
}

}  // namespace

namespace {

// Premier dossier où le journal des plantages s'ouvre et reçoit son en-tête.
int ouvrir_journal_plantage()
{
    for (const QString& dossier : {dossier_diagnostic(), dossier_temporaire()}) {
        try {
            dossiers::creer_dossier(dossier);
        } catch (...) {
            // Dossier impossible : le suivant sert de secours.
            continue;
        }
        const QByteArray chemin = QFile::encodeName(dossiers::joindre(dossier, FICHIER_PLANTAGE));
        const int fd = ::open(chemin.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        // The header doubles as a write test: a folder where the file opens but refuses the text
        // is dropped for the next one.
        if (ecrire_tout(fd, entete(QStringLiteral(" lancement"))))
            return fd;
        ::close(fd);
    }
    return -1;
}

}  // namespace

Origine _activer_diagnostic(std::chrono::milliseconds delai)
{
    try {
        // A repeated call only adds a launch header to the open journal and arms the watchdog
        // again; the handlers are installed once, with the first opening.
        const int ouvert = g_fd_plantage.load();
        if (ouvert >= 0) {
            ecrire_tout(ouvert, entete(QStringLiteral(" lancement")));
        } else if (const int fd = ouvrir_journal_plantage(); fd >= 0) {
            // Stored before the handlers are installed, so a fault just afterwards already finds
            // where to write.
            g_fd_plantage.store(fd);
            installer_gestionnaires();
        }
        if (g_fd_plantage.load() >= 0)
            veilleur().armer(delai);
    } catch (...) {
        // Sans journal des plantages, le démarrage continue.
    }
    // The previous state is returned so that _fin_diagnostic can restore it: tracing that was
    // already on stays on.
    return Origine{g_tracage.exchange(true)};
}

void _fin_diagnostic(const Origine& origine)
{
    g_tracage.store(origine.tracage_avant);
    veilleur().annuler();
}

void tracer_chargement(const QString& nom)
{
    if (!g_tracage.load() || nom.isEmpty() || !segment_suivi(nom))
        return;
    {
        // The lock covers only the set of names and is released before the slower file writing. A
        // name is marked before its line is written, so two threads loading it together leave one
        // line.
        QMutexLocker verrou(&g_mutex_charges);
        if (noms_traces().contains(nom))
            return;
        noms_traces().insert(nom);
    }
    _trace(QStringLiteral("  chargement : ") + nom);
}

Origine preparer_processus(std::chrono::milliseconds delai)
{
    // Comes first because the trace below writes to standard output and opens files.
    _ouvrir_flux_manquants();
    _trace(QStringLiteral("=== lancement de Tavu ==="));
    return _activer_diagnostic(delai);
}

QString ecrire_journal_demarrage(const QString& detail)
{
    const QByteArray entree = entete(QString()) + detail.toUtf8();
    // The empty last entry makes the current folder the final resort. The caller gets the path
    // actually written, or an empty text if all three failed.
    for (const QString& dossier : {dossier_diagnostic(), dossier_temporaire(), QString()})
        if (ajouter_au_fichier(dossier, FICHIER_DEMARRAGE, entree))
            return dossiers::joindre(dossier, FICHIER_DEMARRAGE);
    return QString();
}

// --- Erreurs imprévues ---------------------------------------------------------

namespace {

std::atomic<BoiteCritique> g_boite{nullptr};

QString type_courant()
{
    // Null when the exception has no C++ type that can be read, hence the fixed text.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? commun::pile::nom_de_type(*type) : QStringLiteral("exception inconnue");
}

bool application_graphique()
{
    // Tested by class name, which needs no QtWidgets header. Before the application object exists
    // the answer is false and reports go to stderr.
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->inherits("QApplication");
}

bool fil_graphique()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

[[noreturn]] void sur_terminaison()
{
    if (std::current_exception())
        signaler_exception(std::current_exception());
    // abort raises SIGABRT, so once the crash handlers are installed the stacks of the threads are
    // written as well.
    std::abort();
}

}  // namespace

QString RapportErreur::texte() const
{
    QString resultat;
    if (!pile.isEmpty())
        resultat += QStringLiteral("Pile d'appels :\n") + pile;
    resultat += type + QStringLiteral(" : ") + message + u'\n';
    return resultat;
}

RapportErreur rapport_exception(std::exception_ptr erreur)
{
    RapportErreur rapport;
    try {
        // Rethrowing lets the catch clauses sort the exception by type. The pointer must not be
        // null. typeid on the caught reference gives the actual derived type, not the base named
        // in the clause.
        std::rethrow_exception(erreur);
    } catch (const commun::Erreur& e) {
        rapport = {commun::pile::nom_de_type(typeid(e)), e.message(), commun::pile::decrire(e.pile())};
    } catch (const std::exception& e) {
        // Pas de pile gardée au lancement : celle du point où l'erreur est rapportée.
        rapport = {commun::pile::nom_de_type(typeid(e)), QString::fromUtf8(e.what()),
                   commun::pile::decrire(commun::pile::capturer(1))};
    } catch (...) {
        // Exception d'un type inconnu : rapportée sans message.
        rapport = {type_courant(), QString(), commun::pile::decrire(commun::pile::capturer(1))};
    }
    return rapport;
}

QString chemin_journal_erreurs()
{
    return dossiers::joindre(app::config::DOSSIER_DONNEES(), FICHIER_ERREURS);
}

void definir_boite_critique(BoiteCritique boite) { g_boite.store(boite); }

void _signaler_erreur(const QString& type_erreur, const QString& erreur, const QString& trace)
{
    const QString rapport = RapportErreur{type_erreur, erreur, trace}.texte();
    // The journal is written before anything is shown, so the detail is kept even if the box never
    // appears.
    try {
        ajouter_au_fichier(app::config::DOSSIER_DONNEES(), FICHIER_ERREURS, entete(QString()) + rapport.toUtf8());
    } catch (...) {
        // Le journal manque ; la boîte est montrée quand même.
    }
    const BoiteCritique boite = g_boite.load();
    if (!boite || !application_graphique()) {
        std::fputs(rapport.toUtf8().constData(), stderr);
        std::fflush(stderr);
        return;
    }
    const QString titre = app::config::NOM_APPLICATION + QStringLiteral(" - erreur");
    // Both values are placed in a single pass, so a "%2" inside the error message is not taken for
    // the path's marker.
    const QString texte = QStringLiteral("Une erreur imprévue s'est produite :\n\n%1\n\n"
                                         "Le détail est enregistré dans :\n%2")
                              .arg(erreur, chemin_journal_erreurs());
    // Widgets belong to the graphical thread. From another thread the call is queued there and
    // this function returns at once, which is why the lambda holds copies of the texts.
    if (fil_graphique())
        boite(titre, texte);
    else
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [boite, titre, texte] { boite(titre, texte); }, Qt::QueuedConnection);
}

void signaler_exception(std::exception_ptr erreur)
{
    // Nothing may escape from here, as sur_terminaison calls it while the program is already
    // ending.
    try {
        const RapportErreur rapport = rapport_exception(erreur);
        _signaler_erreur(rapport.type, rapport.message, rapport.pile);
    } catch (...) {
        // Dernier recours : le rapport lui-même a échoué.
        std::fputs("TavuGestion : erreur imprévue impossible à rapporter\n", stderr);
    }
}

void installer_gestionnaire_erreurs() { std::set_terminate(sur_terminaison); }

}  // namespace diagnostic

#include "taches_fond.h"

#include "app/base_donnees.h"
#include "commun/sqlite.h"
#include "diagnostic.h"
#include "tavustock/base_donnees.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace taches_fond {

namespace {

using namespace std::chrono_literals;

// Le fil lui-même est détaché dès son départ : on ne suit que sa fin.
struct Fil {
    std::shared_future<void> fin;  // prête quand le corps de la tâche est fini

    bool vivant() const { return fin.wait_for(0s) != std::future_status::ready; }
};

struct Etat {
    std::mutex verrou;     // une tâche le tient de son début à la fermeture de ses connexions
    std::mutex fils_lock;  // ne garde que `fils`
    std::vector<Fil> fils;
    // Tours dans l'ordre des lancements : chaque tâche attend que le sien vienne.
    std::mutex tours_lock;
    std::condition_variable tour_suivant;
    quint64 tours_donnes = 0;
    quint64 tour_servi = 0;
};

// Jamais détruit : une tâche abandonnée à la sortie du programme ne touche
// pas un objet mort, et ses fils ne sont jamais joints de force.
Etat& etat()
{
    static Etat* const instance = new Etat;
    return *instance;
}

// Nom du fil pour le système, tronqué à 15 octets sans couper un caractère.
void nommer_fil(const QString& nom)
{
    QByteArray octets = nom.toUtf8();
    if (octets.size() > 15) {
        qsizetype fin = 15;
        while (fin > 0 && (static_cast<unsigned char>(octets[fin]) & 0xC0) == 0x80)
            --fin;
        octets.truncate(fin);
    }
    pthread_setname_np(pthread_self(), octets.constData());
}

}  // namespace

bool SYNCHRONE()
{
    static const bool valeur = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    return valeur;
}

void lancer(const QString& nom, Fonction fonction)
{
    if (SYNCHRONE()) {
        _executer(nom, fonction);
        return;
    }
    Etat& e = etat();
    quint64 tour = 0;
    {
        const std::lock_guard garde(e.tours_lock);
        tour = e.tours_donnes++;
    }
    auto fini = std::make_shared<std::promise<void>>();
    Fil nouveau{fini->get_future().share()};
    std::thread([nom, fonction = std::move(fonction), fini, tour, &e] {
        nommer_fil(QStringLiteral("tavu-") + nom);
        {
            std::unique_lock attente(e.tours_lock);
            e.tour_suivant.wait(attente, [&] { return e.tour_servi == tour; });
        }
        _executer(nom, fonction);
        {
            const std::lock_guard garde(e.tours_lock);
            ++e.tour_servi;
        }
        e.tour_suivant.notify_all();
        fini->set_value();
    }).detach();
    const std::lock_guard garde(e.fils_lock);
    // Les fils finis sont retirés.
    const auto finis = std::stable_partition(e.fils.begin(), e.fils.end(), [](const Fil& f) { return f.vivant(); });
    e.fils.erase(finis, e.fils.end());
    e.fils.push_back(std::move(nouveau));
}

bool en_cours()
{
    Etat& e = etat();
    const std::lock_guard garde(e.fils_lock);
    return std::any_of(e.fils.begin(), e.fils.end(), [](const Fil& f) { return f.vivant(); });
}

bool attendre(double delai_max)
{
    using Horloge = std::chrono::steady_clock;
    // Un délai démesuré (ou NaN) reste représentable : une année au plus.
    const double secondes = delai_max < 3.2e7 ? delai_max : 3.2e7;
    const auto limite = Horloge::now() + std::chrono::duration_cast<Horloge::duration>(std::chrono::duration<double>(secondes));
    for (;;) {
        std::vector<std::shared_future<void>> vivants;
        {
            Etat& e = etat();
            const std::lock_guard garde(e.fils_lock);
            for (const Fil& f : e.fils)
                if (f.vivant())
                    vivants.push_back(f.fin);
        }
        if (vivants.empty())
            return true;
        const auto reste = limite - Horloge::now();
        if (reste <= Horloge::duration::zero())
            return false;
        vivants.front().wait_for(std::min<Horloge::duration>(reste, 500ms));
    }
}

void _noter(const QString& message) { diagnostic::_trace(message, false); }

void _executer(const QString& nom, const Fonction& fonction)
{
    const std::lock_guard tour(etat().verrou);
    try {
        fonction();
    } catch (...) {
        _noter(QStringLiteral("tache « ") + nom + QStringLiteral(" » en echec : ")
               + diagnostic::rapport_exception(std::current_exception()).texte());
    }
    _fermer_connexions_du_fil();
}

void _fermer_connexions_du_fil()
{
    if (commun::sqlite::est_fil_principal())
        return;
    try {
        app::base_donnees::fermer_connexion_du_fil();
    } catch (...) {
        // Fin du fil : SQLite ferme de toute façon sa connexion avec lui.
    }
    try {
        tavustock::base_donnees::fermer_connexion_du_fil();
    } catch (...) {
        // Fin du fil : SQLite ferme de toute façon sa connexion avec lui.
    }
}

}  // namespace taches_fond

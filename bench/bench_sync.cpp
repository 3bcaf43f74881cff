// Une passe de synchronisation sans rien de changé, face à son plancher : les
// mêmes allers-retours nus sur la boucle locale (GET /sante, autant que de
// requêtes dans une passe). Le principal tourne dans son processus
// (« principal_de_test »), ce poste-ci est le secondaire ; les deux tiennent
// les mêmes données après une première passe.
#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "bench_commun.h"
#include "serveur_reseau.h"
#include "sync_moteur.h"
#include "tavustock/base_donnees.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <stdexcept>

namespace {

using bench_commun::rapide;

// Requêtes d'une passe : /sante, les marques, puis onze listes de tables.
constexpr int REQUETES_PAR_PASSE = 13;

const QString D1 = QStringLiteral("2026-01-01 10:00:00");

// Waits for one complete line of the child's output and returns it without its line ending. A line
// already buffered is returned even if the process has since stopped, because canReadLine() is
// tested first. A stopped process or an expired limit throws, with the child's error output in the
// message.
QString lire_ligne(QProcess& processus)
{
    // One limit of 120 s for the whole wait: output that arrives without a line ending does not
    // restart it.
    QDeadlineTimer limite(120000);
    while (!processus.canReadLine()) {
        if (processus.state() == QProcess::NotRunning || limite.hasExpired())
            throw std::runtime_error("principal muet : " + processus.readAllStandardError().toStdString());
        // Kept at 1 ms or more, since the limit may run out between the test above and this call.
        processus.waitForReadyRead(int(std::max<qint64>(1, limite.remainingTime())));
    }
    return QString::fromUtf8(processus.readLine()).trimmed();
}

// Suite 0..n-1 en SQL, pour les insertions en masse.
QString suite(int n)
{
    // The seed row 0 counts as one, so recursion stops at n - 1: n = 3 puts 2 in the condition and
    // gives 0, 1, 2. An n of 0 or 1 still gives one row. The trailing space lets an INSERT be
    // appended directly.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(n - 1);
}

// Le principal, ses données, une session et une première passe, une fois par processus.
class PosteDeMesure {
public:
    // Built on the first call, so whichever benchmark runs first pays for the setup, and both then
    // share the same principal and session. If the constructor throws, the next call tries again
    // from the start.
    static PosteDeMesure& instance()
    {
        static PosteDeMesure poste;
        return poste;
    }

    const std::shared_ptr<serveur_reseau::Session>& session() const { return session_; }
    int port() const { return port_; }

    // Closing the child's input comes first and gives it 10 s to finish by itself; it is killed
    // only after that.
    ~PosteDeMesure()
    {
        processus_.closeWriteChannel();
        if (!processus_.waitForFinished(10000))
            processus_.kill();
    }

private:
    // The order matters: the port must be read before anything can connect, and the principal is
    // filled before login so that the first pass has rows to exchange. If a step throws, this
    // destructor does not run, but the QProcess member still ends the child.
    PosteDeMesure()
    {
        processus_.setProgram(QStringLiteral(TAVU_PRINCIPAL_DE_TEST));
        processus_.setArguments({QStringLiteral("--dossier"), dossier_.path(), QStringLiteral("--compte"),
                                 QStringLiteral("admin:motdepasse1:admin:tavuclient,tavustock")});
        processus_.start();
        if (!processus_.waitForStarted(10000))
            throw std::runtime_error("principal_de_test introuvable");
        const QString annonce = lire_ligne(processus_);
        if (!annonce.startsWith(QStringLiteral("PORT ")))
            throw std::runtime_error("annonce inattendue : " + annonce.toStdString());
        // Skips the five characters of the prefix: "PORT 8123" gives 8123.
        port_ = annonce.mid(5).toInt();
        remplir();

        tavustock::base_donnees::initialiser();
        const QString adresse = QStringLiteral("http://127.0.0.1:%1").arg(port_);
        // The role and the principal's address are stored in this process's client base before the
        // login and the first pass.
        app::depot::definir_mode_poste(QStringLiteral("secondaire"));
        app::depot::definir_adresse_poste_principal(adresse);
        app::base_donnees::connexion().valider();
        session_ = serveur_reseau::se_connecter(adresse, QStringLiteral("admin"), QStringLiteral("motdepasse1"));
        // Times the first pass for the printed line only; it does not enter the benchmark results.
        QElapsedTimer chrono;
        chrono.start();
        const sync_moteur::ResumeSynchronisation premiere = sync_moteur::synchroniser(session_);
        std::printf("Première passe (%lld ms) : %s\n", static_cast<long long>(chrono.elapsed()),
                    premiere.texte_court().toUtf8().constData());
        // La suivante relit ce que la première a écrit ici ; ensuite, rien ne change plus.
        sync_moteur::synchroniser(session_);
    }

    // Sends one command line and blocks until its reply, so that replies stay matched to commands.
    // The line ending closes the command: the SQL must therefore hold no line break, and the base
    // name no space. A reply other than OK is thrown as the error text.
    void executer(const QString& base, const QString& sql)
    {
        processus_.write((QStringLiteral("executer ") + base + QLatin1Char(' ') + sql).toUtf8() + '\n');
        processus_.waitForBytesWritten(5000);
        const QString reponse = lire_ligne(processus_);
        if (reponse != QStringLiteral("OK"))
            throw std::runtime_error(reponse.toStdString());
    }

    // 10 000 opérations sur 200 clients et les tables du stock (moins en mode rapide).
    void remplir()
    {
        const int clients = rapide() ? 20 : 200;
        const int operations = rapide() ? 200 : 10000;
        const int articles = rapide() ? 10 : 100;
        const int mouvements = rapide() ? 50 : 2000;
        const int achats = rapide() ? 20 : 500;
        const int fournisseurs = rapide() ? 5 : 20;
        // The uids follow the row number, c-0, c-1 and so on, which lets the operations below find
        // their client.
        executer(QStringLiteral("client"),
                 suite(clients) + QStringLiteral("INSERT INTO clients (uid, nom, cree_le, modifie_le) "
                                                 "SELECT 'c-' || i, 'Client ' || i, '%1', '%1' FROM n")
                                      .arg(D1));
        // Clients are looked up by uid, not by a supposed id, so they must already be inserted.
        // The remainder spreads the rows evenly: with 200 clients, operation 405 goes to c-5.
        executer(QStringLiteral("client"),
                 suite(operations)
                     + QStringLiteral("INSERT INTO operations (client_id, uid, type_operation, date_operation, "
                                      "montant_livraison, cree_le, modifie_le) "
                                      "SELECT (SELECT id FROM clients WHERE uid = 'c-' || (i % %1)), 'o-' || i, "
                                      "'Livraison', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 100 + i, "
                                      "'%2', '%2' FROM n")
                           .arg(clients)
                           .arg(D1));
        executer(QStringLiteral("client"),
                 suite(articles) + QStringLiteral("INSERT INTO tarifs_articles (article, prix_base, modifie_le) "
                                                  "SELECT 'Article ' || i, 10 + i, '%1' FROM n")
                                       .arg(D1));
        // Depots and articles go in before the movements and purchases, which refer to them by
        // number.
        executer(QStringLiteral("stock"),
                 QStringLiteral("INSERT INTO depots (uid, nom, cree_le, modifie_le) VALUES "
                                "('d-0', 'Dépôt 0', '%1', '%1'), ('d-1', 'Dépôt 1', '%1', '%1')")
                     .arg(D1));
        executer(QStringLiteral("stock"),
                 suite(articles) + QStringLiteral("INSERT INTO articles (uid, nom, cree_le, modifie_le) "
                                                  "SELECT 'a-' || i, 'Article ' || i, '%1', '%1' FROM n")
                                       .arg(D1));
        // Articles and depots are given directly as ids counted from 1, which supposes a stock
        // base that was empty before this filling. With 100 articles, row 250 takes article 51,
        // depot 1 and quantity 251.
        executer(QStringLiteral("stock"),
                 suite(mouvements)
                     + QStringLiteral("INSERT INTO mouvements (uid, date_mouvement, article_id, depot_id, "
                                      "type_mouvement, quantite, cree_le, modifie_le) "
                                      "SELECT 'm-' || i, '2025-06-01', 1 + i % %1, 1 + i % 2, 'Entrée', 1 + i, "
                                      "'%2', '%2' FROM n")
                           .arg(articles)
                           .arg(D1));
        executer(QStringLiteral("stock"),
                 suite(fournisseurs) + QStringLiteral("INSERT INTO fournisseurs (uid, nom, cree_le, modifie_le) "
                                                      "SELECT 'f-' || i, 'Fournisseur ' || i, '%1', '%1' FROM n")
                                           .arg(D1));
        // Same numbering from 1 for suppliers and articles: with 20 suppliers and 100 articles,
        // row 45 takes supplier 6 and article 46. The depot is always the first.
        executer(QStringLiteral("stock"),
                 suite(achats) + QStringLiteral("INSERT INTO achats (uid, fournisseur_id, article_id, depot_id, "
                                                "date_achat, quantite, prix_unitaire, cree_le, modifie_le) "
                                                "SELECT 'h-' || i, 1 + i % %1, 1 + i % %2, 1, '2025-07-01', 2, 5, "
                                                "'%3', '%3' FROM n")
                                     .arg(fournisseurs)
                                     .arg(articles)
                                     .arg(D1));
        // As many payments as purchases, with the same remainder, so payment i goes to the
        // supplier of purchase i.
        executer(QStringLiteral("stock"),
                 suite(achats) + QStringLiteral("INSERT INTO paiements_fournisseurs (uid, fournisseur_id, "
                                                "date_paiement, montant, cree_le, modifie_le) "
                                                "SELECT 'p-' || i, 1 + i % %1, '2025-07-02', 10, '%2', '%2' FROM n")
                                     .arg(fournisseurs)
                                     .arg(D1));
    }

    // Declared before the process, hence destroyed after it: the folder is not removed while the
    // child may still be using it.
    QTemporaryDir dossier_;
    QProcess processus_;
    int port_ = 0;
    std::shared_ptr<serveur_reseau::Session> session_;
};

void BM_passe_sync_sans_changement(benchmark::State& etat)
{
    // Taken before the loop, so that starting, filling and the first passes stay out of the
    // measured time.
    const auto& session = PosteDeMesure::instance().session();
    for (auto _ : etat) {
        const sync_moteur::ResumeSynchronisation resume = sync_moteur::synchroniser(session);
        // A pass that exchanged rows did other work than the one measured here: the run is marked
        // as failed instead of giving a misleading time.
        if (resume.a_change()) {
            // La bibliothèque garde le pointeur : le texte doit durer.
            static std::string message;
            message = ("la passe a échangé : " + resume.texte_court()).toStdString();
            // SkipWithError does not leave the loop by itself, hence the break.
            etat.SkipWithError(message.c_str());
            break;
        }
    }
}

// Plancher : autant d'allers-retours nus que la passe fait de requêtes.
void BM_plancher_passe_sync_sans_changement(benchmark::State& etat)
{
    // Goes through the same instance, so the bare requests reach the very process that serves the
    // passes.
    const int port = PosteDeMesure::instance().port();
    for (auto _ : etat)
        for (int i = 0; i < REQUETES_PAR_PASSE; ++i) {
            // A new client for each request, so each round trip pays for its own connection.
            httplib::Client client("127.0.0.1", port);
            const httplib::Result reponse = client.Get("/sante");
            // The result is empty when no response came back, so it must be tested before its
            // status is read.
            if (!reponse || reponse->status != 200) {
                etat.SkipWithError("aller-retour manqué");
                return;
            }
            benchmark::DoNotOptimize(reponse->body.size());
        }
}

// Both use the same unit and one iteration stands for one pass, so the two times compare directly.
BENCHMARK(BM_passe_sync_sans_changement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_passe_sync_sans_changement)->Unit(benchmark::kMillisecond);

}  // namespace

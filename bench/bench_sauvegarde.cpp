// Sauvegarde combinée d'une base client de 200 Mo face à « sqlite3 .backup »
// puis « zip -6 » faits de même : l'API de sauvegarde de SQLite, toutes les
// pages en une étape, puis l'archive deflate de niveau 6 de QuaZip.
#include "app/base_donnees.h"
#include "app/config.h"
#include "bench_commun.h"
#include "bench_sauvegarde_donnees.h"
#include "commun/sqlite.h"
#include "sauvegarde_commune.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <sqlite3.h>
#include <zlib.h>

#include <stdexcept>

namespace {

using commun::sqlite::Connexion;

using bench_commun::rapide;

qint64 taille_visee() { return rapide() ? (2LL << 20) : (200LL << 20); }

QTemporaryDir& dossier()
{
    static QTemporaryDir d;
    return d;
}

// Fichier d'une base client de la taille visée : la base du banc, puis des
// clients de 2 000 opérations jusqu'à la taille. Écrit une fois par processus.
QString base_a_sauvegarder()
{
    static const QString chemin = [] {
        const QString fichier = dossier().filePath(QStringLiteral("grosse.db"));
        app::base_donnees::sauvegarder(fichier);
        const auto conn = commun::sqlite::ouvrir_fichier(fichier);
        int lot = 0;
        while (conn->valeur(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"))
                   .toLongLong() < taille_visee()) {
            const qint64 premier = bench_donnees::inserer_clients(*conn, 10, QStringLiteral("Sauvegarde %1").arg(++lot));
            for (qint64 client = premier; client < premier + 10; ++client)
                bench_donnees::inserer_operations(*conn, client, 2000);
        }
        return fichier;
    }();
    return chemin;
}

// Le temps d'une mesure, la base client du banc prend le contenu de la grosse
// base, puis reprend le sien : les autres mesures gardent leurs données.
class BaseEmpruntee {
public:
    BaseEmpruntee()
    {
        app::base_donnees::sauvegarder(avant_);
        Connexion& conn = app::base_donnees::connexion();
        commun::sqlite::copier_fichier_dans_base(base_a_sauvegarder(), conn);
        // Tout dans le fichier de la base, comme après une journée de travail.
        conn.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    ~BaseEmpruntee()
    {
        try {
            Connexion& conn = app::base_donnees::connexion();
            commun::sqlite::copier_fichier_dans_base(avant_, conn);
            conn.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } catch (...) {
            // Les mesures suivantes le verront à leurs données ; rien à sauver ici.
        }
    }
    BaseEmpruntee(const BaseEmpruntee&) = delete;
    BaseEmpruntee& operator=(const BaseEmpruntee&) = delete;

private:
    const QString avant_ = dossier().filePath(QStringLiteral("avant.db"));
};

int iterations() { return rapide() ? 1 : 5; }

void BM_sauvegarde_combinee(benchmark::State& etat)
{
    BaseEmpruntee base;
    const QString archive = dossier().filePath(QStringLiteral("projet.zip"));
    for (auto _ : etat)
        sauvegarde_commune::creer(archive);
    etat.counters["base_Mo"] = QFileInfo(app::config::FICHIER_BASE()).size() / 1048576.0;
    etat.counters["archive_Mo"] = QFileInfo(archive).size() / 1048576.0;
}

// « sqlite3 base .backup copie.db »
void copier_par_l_api(const QString& source, const QString& copie)
{
    QFile::remove(copie);
    sqlite3* lue = nullptr;
    sqlite3* ecrite = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &lue, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_open_v2(QFile::encodeName(copie).constData(), &ecrite, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("ouverture impossible");
    sqlite3_backup* copie_en_cours = sqlite3_backup_init(ecrite, "main", lue, "main");
    const int etape = copie_en_cours ? sqlite3_backup_step(copie_en_cours, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(copie_en_cours);
    sqlite3_close(ecrite);
    sqlite3_close(lue);
    if (etape != SQLITE_DONE)
        throw std::runtime_error("copie impossible");
}

// « zip -6 archive.zip copie.db »
void zipper(const QString& fichier, const QString& archive)
{
    QFile::remove(archive);
    QuaZip zip(archive);
    QFile entree(fichier);
    if (!zip.open(QuaZip::mdCreate) || !entree.open(QIODevice::ReadOnly))
        throw std::runtime_error("archive impossible");
    QuaZipFile membre(&zip);
    if (!membre.open(QIODevice::WriteOnly, QuaZipNewInfo(QFileInfo(fichier).fileName(), fichier), nullptr, 0,
                     Z_DEFLATED, 6))
        throw std::runtime_error("membre impossible");
    while (!entree.atEnd())
        membre.write(entree.read(1 << 20));
    membre.close();
    zip.close();
}

void BM_plancher_sauvegarde_combinee(benchmark::State& etat)
{
    BaseEmpruntee base;
    const QString copie = dossier().filePath(QStringLiteral("copie.db"));
    const QString archive = dossier().filePath(QStringLiteral("plancher.zip"));
    for (auto _ : etat) {
        copier_par_l_api(app::config::FICHIER_BASE(), copie);
        zipper(copie, archive);
    }
    etat.counters["archive_Mo"] = QFileInfo(archive).size() / 1048576.0;
}

BENCHMARK(BM_sauvegarde_combinee)->Iterations(iterations())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plancher_sauvegarde_combinee)->Iterations(iterations())->Unit(benchmark::kMillisecond);

}  // namespace

// Tâches de fond : une à la fois, chacune sur son fil avec ses connexions,
// échecs notés au journal de traces, attente bornée ; mode synchrone hors écran.
#include "taches_fond.h"

#include "app/base_donnees.h"
#include "commun/erreurs.h"
#include "support/donnees_test.h"
#include "support/enfant_test.h"
#include "tavustock/base_donnees.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace {

using commun::sqlite::Connexion;
using Horloge = std::chrono::steady_clock;
using tests::VariableTemporaire;

// An unreadable or missing file gives an empty array, the same as an empty file. fils_tavu relies
// on this: a thread that ends between the listing and the read yields an empty name, which fails
// the prefix test and is skipped.
QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString trace_commune() { return tests::dossier_programdata() + "/Tavu/tavu_trace.log"; }

// Noms des fils du processus qui commencent par « tavu- ».
QStringList fils_tavu()
{
    QStringList noms;
    // Linux shows one directory per thread of the process here, with the thread's name in its comm
    // file. That file ends with a newline, hence the trimming.
    for (const QString& fil : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString nom = QString::fromUtf8(lire("/proc/self/task/" + fil + "/comm")).trimmed();
        if (nom.startsWith("tavu-"))
            noms.append(nom);
    }
    // The directories are named by thread number, so sorting by name makes the joined text
    // independent of which thread was created first.
    noms.sort();
    return noms;
}

QString nom_du_fil()
{
    // Linux thread names hold at most 15 bytes plus the terminator, so 32 is ample. The zeroed
    // buffer gives an empty string if the call fails.
    char nom[32] = {};
    pthread_getname_np(pthread_self(), nom, sizeof nom);
    return QString::fromUtf8(nom);
}

// Noms des fils « tavu- » quand leur nombre vaut `attendus`, au plus 2 s d'attente.
QStringList fils_tavu_quand(int attendus)
{
    // Threads start and end on their own schedule, so the list is polled every 10 ms. At the
    // deadline the last list is returned as it is, and the caller's output then shows which names
    // were really there.
    const auto limite = Horloge::now() + std::chrono::seconds(2);
    QStringList noms = fils_tavu();
    while (noms.size() != attendus && Horloge::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        noms = fils_tavu();
    }
    return noms;
}

// Écriture laissée en attente sur la connexion du fil, dans une transaction
// ouverte à la main : elle tient le verrou d'écriture tant que la connexion
// reste ouverte.
void ecriture_en_attente(Connexion& c, const QString& sql)
{
    // SQLite refuses a BEGIN inside an open transaction. Nothing here commits: the write is meant
    // to be rolled back when the connection closes.
    if (!c.en_transaction())
        c.executer("BEGIN");
    c.executer(sql);
}

// Vrai quand ce fil obtient le verrou d'écriture sans attendre : aucune autre
// connexion ne le tient. Rien n'est écrit.
bool verrou_libre(Connexion& c)
{
    // With no busy timeout, BEGIN IMMEDIATE fails at once if another connection holds the write
    // lock, instead of waiting for it and hiding the conflict. Both ways out put 5000 ms back.
    c.executer("PRAGMA busy_timeout = 0");
    try {
        c.executer("BEGIN IMMEDIATE");
    } catch (const commun::sqlite::ErreurSqlite&) {
        c.executer("PRAGMA busy_timeout = 5000");
        return false;
    }
    c.annuler();
    c.executer("PRAGMA busy_timeout = 5000");
    return true;
}

// Retarde la fin du fil qui le crée après ses connexions : celles que le fil
// laisserait ouvertes ne se fermeraient qu'après ce délai.
struct FinRetardee {
    // False by default, so the delay applies just to a thread that arms its own instance.
    bool arme = false;
    ~FinRetardee()
    {
        if (arme)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
};

void dire(const char* cle, const QString& valeur)
{
    // Flushed line by line, because output that goes to a pipe is otherwise held in a buffer and
    // would be lost if the child died abruptly.
    std::printf("%s=%s\n", cle, valeur.toUtf8().constData());
    std::fflush(stdout);
}
// The explicit QString matters: a bare string literal would convert to bool before it converted to
// QString, and this overload would call itself endlessly.
void dire(const char* cle, bool valeur) { dire(cle, QString(valeur ? "oui" : "non")); }

// Reads back what dire printed. The cut is at the first '=', so "a=b=c" gives key "a" and value
// "b=c"; a repeated key keeps its last value. Looking up an absent key in the const map gives an
// empty string.
QMap<QString, QString> lignes_de(const QByteArray& sortie)
{
    QMap<QString, QString> valeurs;
    for (const QString& ligne : QString::fromUtf8(sortie).split('\n'))
        if (ligne.contains('=') && !ligne.startsWith("[Tavu]"))
            valeurs.insert(ligne.section('=', 0, 0), ligne.section('=', 1));
    return valeurs;
}

// Une tâche lancée pendant qu'une autre tourne, celle-ci tenant une écriture
// en attente sur chaque base ; puis une tâche qui lève et une qui la suit.
TAVU_SCENARIO_ENFANT(deux_taches_a_la_suite)
{
    app::base_donnees::initialiser();
    tavustock::base_donnees::initialiser();
    dire("synchrone", taches_fond::SYNCHRONE());

    // The two promises fix the interleaving: a_prete says that a holds both write locks, and
    // liberer_a keeps a blocked until b has been launched and the state observed.
    std::promise<void> a_prete, liberer_a;
    auto liberation = liberer_a.get_future().share();
    QString nom_a, nom_b;
    bool b_client_libre = false, b_stock_libre = false;
    // Stays at -1 if b does not get to the count, which sets that case apart from the expected 0.
    qint64 b_clients = -1;
    taches_fond::lancer("a", [&] {
        nom_a = nom_du_fil();
        ecriture_en_attente(app::base_donnees::connexion(),
                            "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('de a', 'x', 'x')");
        ecriture_en_attente(tavustock::base_donnees::connexion(),
                            "INSERT INTO depots (nom, cree_le, modifie_le) VALUES ('de a', 'x', 'x')");
        // Objects local to a thread are destroyed in reverse order of construction. This one is
        // built after the connections were obtained, so its 400 ms pause comes before the closing
        // of connections left to the thread's end. In that case b would start while the locks were
        // still held and would print "non".
        thread_local FinRetardee fin;
        fin.arme = true;
        a_prete.set_value();
        liberation.wait();
    });
    // b est lancé pendant que a tient son tour.
    a_prete.get_future().wait();
    taches_fond::lancer("b", [&] {
        nom_b = nom_du_fil();
        b_client_libre = verrou_libre(app::base_donnees::connexion());
        b_stock_libre = verrou_libre(tavustock::base_donnees::connexion());
        b_clients = app::base_donnees::connexion().valeur("SELECT COUNT(*) FROM clients").toLongLong();
        // b leaves a write pending too, so that the check of libre_a_la_fin also covers the
        // connections of a task that had to wait its turn.
        ecriture_en_attente(app::base_donnees::connexion(),
                            "INSERT INTO clients (nom, cree_le, modifie_le) VALUES ('de b', 'x', 'x')");
    });
    // Must come before a is released: a is blocked and b is waiting, so both threads exist. Two
    // names here show that a waiting task already has its own thread.
    dire("fils_pendant", fils_tavu_quand(2).join(','));
    dire("en_cours_pendant", taches_fond::en_cours());
    liberer_a.set_value();

    bool d_a_tourne = false;
    // The exception has to end in the log without stopping the queue; d is launched behind it to
    // show that the next task still runs.
    taches_fond::lancer("c", [] { throw commun::ErreurValeur(QStringLiteral("sauvegarde impossible")); });
    taches_fond::lancer("d", [&] { d_a_tourne = true; });
    dire("en_cours_apres_lancement", taches_fond::en_cours());
    dire("attendre", taches_fond::attendre(20));
    dire("en_cours_a_la_fin", taches_fond::en_cours());
    dire("fils_a_la_fin", fils_tavu_quand(0).join(','));
    dire("nom_a", nom_a);
    dire("nom_b", nom_b);
    dire("b_client_libre", b_client_libre);
    dire("b_stock_libre", b_stock_libre);
    dire("b_clients", QString::number(b_clients));
    dire("d_a_tourne", d_a_tourne);
    dire("libre_a_la_fin", verrou_libre(app::base_donnees::connexion()));
    return 0;
}

TAVU_SCENARIO_ENFANT(attente_bornee)
{
    // Returns the answer of attendre together with the elapsed time in seconds, measured on a
    // clock that does not jump.
    const auto mesurer = [](double delai) {
        const auto debut = Horloge::now();
        const bool fini = taches_fond::attendre(delai);
        return std::pair{fini, std::chrono::duration<double>(Horloge::now() - debut).count()};
    };
    const auto [vide, duree_vide] = mesurer(5);
    dire("sans_tache", vide);
    dire("sans_tache_rapide", duree_vide < 0.05);

    std::promise<void> fin;
    // A shared_future can be copied into the lambda, unlike a plain future, so the task holds its
    // own handle on the signal.
    auto attente = fin.get_future().share();
    taches_fond::lancer("longue", [attente] { attente.wait(); });
    // Zero and negative limits are both expected to mean "answer now": false while the task runs,
    // in under 0.05 s.
    for (const double delai : {0.0, -1.0}) {
        const auto [fini, duree] = mesurer(delai);
        dire(delai == 0 ? "zero" : "negatif", fini);
        dire(delai == 0 ? "zero_rapide" : "negatif_rapide", duree < 0.05);
    }
    // The task cannot end before fin is set, so this call uses up its whole limit. The duration is
    // printed raw and the parent process checks its range.
    const auto [fini, duree] = mesurer(0.3);
    dire("limite", fini);
    dire("limite_duree", QString::number(duree));
    // Reaching the limit gives up the waiting, not the task, which is still running here and
    // finishes once fin is set.
    dire("continue", taches_fond::en_cours());
    fin.set_value();
    dire("apres", taches_fond::attendre(5));
    return 0;
}

TAVU_SCENARIO_ENFANT(cent_taches_a_la_suite)
{
    // The tasks run on different threads. The lock keeps the list intact even if two of them
    // overlapped, so that a fault would show up as a wrong order and not as a crash.
    std::mutex verrou;
    QStringList ordre;
    // The index is captured by value, since the loop has moved on by the time a task runs; the
    // list and the lock are shared by reference.
    for (int i = 0; i < 100; ++i)
        taches_fond::lancer(QString::number(i), [&, i] {
            const std::lock_guard garde(verrou);
            ordre.append(QString::number(i));
        });
    dire("attendre", taches_fond::attendre(60));
    dire("ordre", ordre.join(','));
    return 0;
}

class TachesFond : public tests::TestAvecDonnees {
protected:
    // Starts each test without the log or data of an earlier one.
    // NoteSansDossierTavuNiDossierTemporaire depends on this folder being absent.
    void SetUp() override { QDir(tests::dossier_programdata()).removeRecursively(); }
};

TEST_F(TachesFond, DeuxTachesUneAUneChacuneAvecSesConnexions)
{
    // The note about c is looked for in trace_commune(), inside this folder. Without the folder,
    // notes go elsewhere, as the last test shows.
    QDir().mkpath(tests::dossier_programdata() + "/Tavu");
    // The child inherits the environment. Without this variable it leaves the synchronous mode and
    // uses real threads, which the "synchrone" line confirms.
    const VariableTemporaire sans_ecran("QT_QPA_PLATFORM", std::nullopt);
    const tests::ResultatEnfant enfant = tests::lancer_enfant("deux_taches_a_la_suite");
    ASSERT_TRUE(enfant.fini);
    ASSERT_EQ(enfant.code, 0) << enfant.erreurs.toStdString();
    const auto v = lignes_de(enfant.sortie);
    EXPECT_EQ(v["synchrone"], "non");
    EXPECT_EQ(v["fils_pendant"], "tavu-a,tavu-b");
    EXPECT_EQ(v["en_cours_pendant"], "oui");
    EXPECT_EQ(v["en_cours_apres_lancement"], "oui");
    EXPECT_EQ(v["attendre"], "oui");
    EXPECT_EQ(v["en_cours_a_la_fin"], "non");
    EXPECT_EQ(v["fils_a_la_fin"], "");
    EXPECT_EQ(v["nom_a"], "tavu-a");
    EXPECT_EQ(v["nom_b"], "tavu-b");
    // b commence après la fermeture des connexions de a, qui annule son écriture.
    EXPECT_EQ(v["b_client_libre"], "oui");
    EXPECT_EQ(v["b_stock_libre"], "oui");
    EXPECT_EQ(v["b_clients"], "0");
    EXPECT_EQ(v["d_a_tourne"], "oui");
    EXPECT_EQ(v["libre_a_la_fin"], "oui");

    // Une seule note, de plusieurs lignes, suivie d'une ligne vide.
    const QString journal = QString::fromUtf8(lire(trace_commune()));
    // One note for four tasks: c failed, while a, b and d leave no trace.
    EXPECT_EQ(journal.count("en echec"), 1) << journal.toStdString();
    // The pattern covers the whole log: timestamp, two spaces, heading, at least two non-empty
    // lines, then one blank line. The \z demands the very end of the text, where $ would also
    // accept a position before a final newline.
    const QRegularExpression note(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  tache « c » en echec : ((?:.+\n){2,})\n\z)");
    const auto trouve = note.match(journal);
    ASSERT_TRUE(trouve.hasMatch()) << journal.toStdString();
    EXPECT_TRUE(trouve.captured(1).endsWith("commun::ErreurValeur : sauvegarde impossible\n"))
        << trouve.captured(1).toStdString();
}

// Lancées coup sur coup, sans attente entre deux lancements : elles tournent
// dans l'ordre où elles ont été lancées.
TEST_F(TachesFond, CentTachesDansLOrdreDeLeurLancement)
{
    const VariableTemporaire sans_ecran("QT_QPA_PLATFORM", std::nullopt);
    const tests::ResultatEnfant enfant = tests::lancer_enfant("cent_taches_a_la_suite");
    ASSERT_TRUE(enfant.fini);
    ASSERT_EQ(enfant.code, 0) << enfant.erreurs.toStdString();
    const auto v = lignes_de(enfant.sortie);
    EXPECT_EQ(v["attendre"], "oui");
    QStringList attendu;
    for (int i = 0; i < 100; ++i)
        attendu.append(QString::number(i));
    EXPECT_EQ(v["ordre"], attendu.join(','));
}

TEST_F(TachesFond, AttenteBornee)
{
    const VariableTemporaire sans_ecran("QT_QPA_PLATFORM", std::nullopt);
    const tests::ResultatEnfant enfant = tests::lancer_enfant("attente_bornee");
    ASSERT_TRUE(enfant.fini);
    ASSERT_EQ(enfant.code, 0) << enfant.erreurs.toStdString();
    const auto v = lignes_de(enfant.sortie);
    EXPECT_EQ(v["sans_tache"], "oui");
    EXPECT_EQ(v["sans_tache_rapide"], "oui");
    for (const char* cas : {"zero", "negatif"}) {
        EXPECT_EQ(v[cas], "non") << cas;
        EXPECT_EQ(v[QString(cas) + "_rapide"], "oui") << cas;
    }
    EXPECT_EQ(v["limite"], "non");
    // A missing or unreadable number becomes 0 and fails the lower bound. The upper bound leaves
    // half a second for a slow machine.
    const double duree = v["limite_duree"].toDouble();
    EXPECT_GE(duree, 0.3);
    EXPECT_LE(duree, 0.8);
    EXPECT_EQ(v["continue"], "oui");
    EXPECT_EQ(v["apres"], "oui");
}

TEST_F(TachesFond, HorsEcranLaTacheTourneSurLeFilDeLAppelant)
{
    // The rest of the test makes sense just in this mode, so it stops here if the test process is
    // not running synchronously.
    ASSERT_TRUE(taches_fond::SYNCHRONE());
    QDir().mkpath(tests::dossier_programdata() + "/Tavu");
    const std::thread::id appelant = std::this_thread::get_id();
    // A default id matches no running thread, so the comparison below also fails if the task did
    // not run at all.
    std::thread::id fil_de_la_tache;
    QStringList fils_pendant;
    taches_fond::lancer("synchrone", [&] {
        fil_de_la_tache = std::this_thread::get_id();
        fils_pendant = fils_tavu();
    });
    EXPECT_EQ(fil_de_la_tache, appelant);
    EXPECT_TRUE(fils_pendant.isEmpty());
    EXPECT_FALSE(taches_fond::en_cours());
    const auto debut = Horloge::now();
    EXPECT_TRUE(taches_fond::attendre(5));
    EXPECT_LT(Horloge::now() - debut, std::chrono::milliseconds(50));

    // L'échec est noté avant que lancer ne rende la main ; la suivante tourne.
    bool suivante = false;
    // The exception must not come out of lancer, or it would end this test. The log is read
    // straight afterwards, with no call to attendre.
    taches_fond::lancer("x", [] { throw std::runtime_error("disque plein"); });
    EXPECT_TRUE(QString::fromUtf8(lire(trace_commune())).contains("tache « x » en echec : "));
    taches_fond::lancer("y", [&] { suivante = true; });
    EXPECT_TRUE(suivante);
}

TEST_F(TachesFond, NoteSansDossierTavuNiDossierTemporaire)
{
    const QString temporaire = tests::racine_temporaire() + "/temp";
    const QString courant = tests::racine_temporaire() + "/courant";
    QDir().mkpath(temporaire);
    QDir().mkpath(courant);
    const QString avant = QDir::currentPath();
    // The current directory belongs to the whole process, so it is put back before the checks,
    // which use paths built from the temporary root.
    QDir::setCurrent(courant);
    {
        const VariableTemporaire temp("TEMP", temporaire);
        taches_fond::_noter("vers TEMP");
    }
    {
        // Both variables have to be absent for the note to fall back to the current directory.
        const VariableTemporaire temp("TEMP", std::nullopt);
        const VariableTemporaire tmpdir("TMPDIR", std::nullopt);
        taches_fond::_noter("vers le dossier courant");
    }
    {
        // Dossier impossible (sous un fichier ordinaire) : la note se perd sans bruit.
        QFile(tests::racine_temporaire() + "/fichier").open(QIODevice::WriteOnly);
        // The file created just above is an ordinary one, so no directory can exist beneath it.
        const VariableTemporaire temp("TEMP", tests::racine_temporaire() + "/fichier/dessous");
        const VariableTemporaire tmpdir("TMPDIR", std::nullopt);
        taches_fond::_noter("perdue");
    }
    QDir::setCurrent(avant);
    // Writing a note must not create the missing data folder.
    EXPECT_FALSE(QFileInfo::exists(tests::dossier_programdata()));
    // Anchored at both ends, so the file in TEMP holds this single note and the two later ones did
    // not land there.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  vers TEMP\n$)")
                    .match(QString::fromUtf8(lire(temporaire + "/tavu_trace.log")))
                    .hasMatch());
    EXPECT_TRUE(QString::fromUtf8(lire(courant + "/tavu_trace.log")).endsWith("  vers le dossier courant\n"));
    EXPECT_FALSE(QFileInfo::exists(tests::racine_temporaire() + "/fichier/dessous"));
}

}  // namespace

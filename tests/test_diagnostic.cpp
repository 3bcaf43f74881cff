// Journal de traces, journal des plantages, relevé des piles et rapport d'erreur.
#include "diagnostic.h"

#include "commun/erreurs.h"
#include "support/donnees_test.h"
#include "support/enfant_test.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

// Hors de l'espace anonyme : ces noms doivent paraître dans les piles relevées.
[[gnu::noinline]] void planter_expres_pour_le_test()
{
    ::raise(SIGSEGV);
    asm volatile("" ::: "memory");  // pas d'appel terminal : ce cadre reste dans la pile
}
// Kept as a separate frame so that its name can be searched for in the dump. The duration must be
// longer than the delay given to the diagnostic, or the main thread would have left this function
// before the dump.
[[gnu::noinline]] void chargement_bloque_pour_le_test(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
[[gnu::noinline]] void lever_pour_le_rapport() { throw commun::ErreurValeur(QStringLiteral("valeur refusée")); }

namespace {

using tests::VariableTemporaire;

// A file that cannot be opened reads as empty. An isEmpty() check therefore also accepts a file
// that was never created.
QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first: section(0, -2) drops the last part, so "/a/b/c.log" gives
// "/a/b". ASSERT_TRUE needs a void function and leaves only this one, not the calling test.
void ecrire(const QString& chemin, const QByteArray& contenu)
{
    QDir().mkpath(chemin.section(u'/', 0, -2));
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenu);
}

// Two spaces separate the time from the text. Group 1 is the text alone, which lets tests compare
// lines without depending on the clock.
const QRegularExpression LIGNE_DE_TRACE(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  (.*)$"));

class Diagnostic : public tests::TestAvecDonnees {
protected:
    QString journal(const QString& nom) const { return tests::dossier_programdata() + "/Tavu/" + nom; }
    // Un chemin sous un fichier ordinaire : aucun dossier ne peut y être créé.
    QString chemin_bloque(const QString& nom) const
    {
        // Blocking with an ordinary file works even when the tests run as root, where withdrawn
        // write permissions would not stop anything.
        const QString fichier = tests::racine_temporaire() + "/bloque_" + nom;
        ecrire(fichier, "x");
        return fichier + "/dessous";
    }
    // Removes the timestamps and blank lines. A line in the wrong format is kept with a marker in
    // front, so it breaks the comparison instead of vanishing from it.
    QStringList lignes_de_trace(const QString& chemin) const
    {
        QStringList resultat;
        for (const QString& ligne : QString::fromUtf8(lire(chemin)).split(u'\n', Qt::SkipEmptyParts)) {
            const auto trouve = LIGNE_DE_TRACE.match(ligne);
            resultat << (trouve.hasMatch() ? trouve.captured(1) : QStringLiteral("<mal formée> ") + ligne);
        }
        return resultat;
    }
};

// --- Journal de traces ---------------------------------------------------------

TEST_F(Diagnostic, TraceAuJournalEtSurLaSortie)
{
    testing::internal::CaptureStdout();
    diagnostic::_trace(QStringLiteral("première étape"));
    diagnostic::_trace(QStringLiteral("seconde"));
    const QString sortie = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_EQ(lignes_de_trace(journal("tavu_trace.log")), (QStringList{"première étape", "seconde"}));
    const QStringList echo = sortie.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(echo.size(), 2);
    for (const QString& ligne : echo) {
        ASSERT_TRUE(ligne.startsWith("[Tavu] ")) << qPrintable(ligne);
        // "[Tavu] " is 7 characters long; what follows must have the same format as a line of the
        // log file.
        EXPECT_TRUE(LIGNE_DE_TRACE.match(ligne.mid(7)).hasMatch()) << qPrintable(ligne);
    }
    EXPECT_TRUE(echo[0].endsWith("  première étape"));
}

TEST_F(Diagnostic, JournalDeTracesRemisAZeroAuDelaDeSaTaille)
{
    // The limit of 200000 bytes is inclusive and looks at the size before the new line is added:
    // at 199999 the file is kept although the line takes it past the limit, and at 200001 it
    // starts again from nothing.
    const struct {
        qint64 taille;
        bool garde;
    } cas[] = {{199999, true}, {200000, true}, {200001, false}, {500000, false}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.taille);
        ecrire(journal("tavu_trace.log"), QByteArray(c.taille, 'a'));
        testing::internal::CaptureStdout();
        diagnostic::_trace(QStringLiteral("suite"));
        testing::internal::GetCapturedStdout();
        const QByteArray contenu = lire(journal("tavu_trace.log"));
        if (c.garde) {
            EXPECT_TRUE(contenu.startsWith(QByteArray(c.taille, 'a')));
            EXPECT_TRUE(contenu.endsWith("  suite\n"));
            // The filler holds no line break, so the single one found belongs to the added line,
            // which directly follows the old content.
            EXPECT_EQ(contenu.count('\n'), 1);
        } else {
            EXPECT_EQ(lignes_de_trace(journal("tavu_trace.log")), QStringList{"suite"});
        }
    }
}

TEST_F(Diagnostic, TraceReplieeSurLeDossierTemporairePuisPerdue)
{
    const QString temp = tests::racine_temporaire() + "/temp";
    // This override lasts for the whole test, while those on TEMP are confined to blocks so that
    // each fallback is tried from a known state.
    VariableTemporaire programdata("PROGRAMDATA", chemin_bloque("programdata"));
    {
        VariableTemporaire variable_temp("TEMP", temp);
        testing::internal::CaptureStdout();
        diagnostic::_trace(QStringLiteral("repli"));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(lignes_de_trace(temp + "/tavu_trace.log"), QStringList{"repli"});
    }
    // Sans TEMP, TMPDIR sert de dossier temporaire.
    {
        VariableTemporaire sans_temp("TEMP", std::nullopt);
        testing::internal::CaptureStdout();
        diagnostic::_trace(QStringLiteral("tmpdir"));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(lignes_de_trace(tests::dossier_tmp() + "/tavu_trace.log"), QStringList{"tmpdir"});
    }
    VariableTemporaire temp_bloque("TEMP", chemin_bloque("temp"));
    testing::internal::CaptureStdout();
    diagnostic::_trace(QStringLiteral("perdue"));
    // When no folder can take the line it is lost to the files only: it still appears on standard
    // output, and no error comes out of the call.
    EXPECT_TRUE(QString::fromStdString(testing::internal::GetCapturedStdout()).endsWith("  perdue\n"));
    // The files written by the two earlier steps must not have grown, which proves that the lost
    // line did not end up in an old fallback.
    EXPECT_EQ(lignes_de_trace(temp + "/tavu_trace.log"), QStringList{"repli"});
    EXPECT_EQ(lignes_de_trace(tests::dossier_tmp() + "/tavu_trace.log"), QStringList{"tmpdir"});
}

TEST_F(Diagnostic, LigneFormeeAjouteeTelleQuelleSansSecoursNiLien)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(diagnostic::ajouter_ligne_trace("2024-03-07 18:05:09  affichage : a\r\n"));
    EXPECT_TRUE(diagnostic::ajouter_ligne_trace("b\r\n"));
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
    // The line is stored byte for byte, with its own date and its \r\n ending. Nothing is stamped,
    // and nothing is echoed to standard output, unlike with _trace.
    EXPECT_EQ(lire(journal("tavu_trace.log")), "2024-03-07 18:05:09  affichage : a\r\nb\r\n");

    // Un lien symbolique à la place du journal n'est pas suivi.
    const QString cible = tests::racine_temporaire() + "/ailleurs.log";
    ecrire(cible, "");
    // The real log must go first, because QFile::link does not replace an existing file.
    ASSERT_TRUE(QFile::remove(journal("tavu_trace.log")));
    ASSERT_TRUE(QFile::link(cible, journal("tavu_trace.log")));
    EXPECT_FALSE(diagnostic::ajouter_ligne_trace("c\r\n"));
    EXPECT_TRUE(lire(cible).isEmpty());

    // Dossier des diagnostics impossible : perdue, sans repli sur TEMP.
    const QString temp = tests::racine_temporaire() + "/temp";
    VariableTemporaire programdata("PROGRAMDATA", chemin_bloque("programdata"));
    VariableTemporaire variable_temp("TEMP", temp);
    // The return value is the only sign of the loss: this function neither falls back to TEMP nor
    // prints the line, whereas _trace does both.
    EXPECT_FALSE(diagnostic::ajouter_ligne_trace("d\r\n"));
    EXPECT_FALSE(QFile::exists(temp + "/tavu_trace.log"));
}

// Sortie standard fermée au lancement : rouverte sur /dev/null, elle ne laisse
// pas un fichier ouvert ensuite prendre sa place et recevoir les traces.
TAVU_SCENARIO_ENFANT(sortie_fermee)
{
    // Must run before any file is opened. The system hands out the lowest free descriptor, so with
    // 1 closed the next file would get number 1 and collect everything printed to standard output.
    diagnostic::_ouvrir_flux_manquants();
    const QString chemin = qEnvironmentVariable("TMPDIR") + "/donnees_enfant.txt";
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        return 2;
    diagnostic::_trace(QStringLiteral("sortie fermée"));
    fichier.close();
    return (fichier.handle() != STDOUT_FILENO && lire(chemin).isEmpty()) ? 0 : 1;
}

TEST_F(Diagnostic, SortieFermeeRouverteSurLeNul)
{
    // Standard output is closed in the child alone; the parent keeps its own for the test report.
    const tests::ResultatEnfant enfant = tests::lancer_enfant("sortie_fermee", [] { ::close(STDOUT_FILENO); });
    ASSERT_TRUE(enfant.fini);
    EXPECT_EQ(enfant.code, 0) << enfant.erreurs.constData();
    EXPECT_TRUE(lire(tests::dossier_tmp() + "/donnees_enfant.txt").isEmpty());
    EXPECT_EQ(lignes_de_trace(journal("tavu_trace.log")), QStringList{"sortie fermée"});
}

// --- Traçage des chargements -------------------------------------------------------

TEST_F(Diagnostic, ChargementsTracesUneFoisPendantLeTracage)
{
    testing::internal::CaptureStdout();
    // Sent before the tracing is switched on, so it must leave no line; "app.apres", sent after
    // the end, must leave none either.
    diagnostic::tracer_chargement(QStringLiteral("app.avant"));
    const diagnostic::Origine origine = diagnostic::_activer_diagnostic();
    // Covers a repeat, an empty name and near misses. "application" and "Qtx" start like accepted
    // names without being one, so a loose prefix test would let them in; "dialogue_comptes" shows
    // that not every dialogue is traced.
    for (const char* nom : {"app.base_donnees", "app.base_donnees", "app.ui.theme", "serveur_reseau",
                            "dialogue_login", "QtWidgets", "", "inconnu.module", "application", "Qtx",
                            "dialogue_comptes", "hors_ligne.cache"})
        diagnostic::tracer_chargement(QString::fromUtf8(nom));
    diagnostic::_fin_diagnostic(origine);
    diagnostic::tracer_chargement(QStringLiteral("app.apres"));
    testing::internal::GetCapturedStdout();

    // The text itself begins with two spaces, on top of the two that follow the time. The order is
    // that of the first calls.
    EXPECT_EQ(lignes_de_trace(journal("tavu_trace.log")),
              (QStringList{"  chargement : app.base_donnees", "  chargement : app.ui.theme",
                           "  chargement : serveur_reseau", "  chargement : dialogue_login",
                           "  chargement : QtWidgets", "  chargement : hors_ligne.cache"}));
}

TEST_F(Diagnostic, PreparerLeProcessusTraceLeLancementPuisOuvreLeJournal)
{
    testing::internal::CaptureStdout();
    // The returned origin has to be handed to _fin_diagnostic, as with _activer_diagnostic;
    // otherwise the diagnostic would still be active when the next test starts.
    const diagnostic::Origine origine = diagnostic::preparer_processus();
    diagnostic::_fin_diagnostic(origine);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lignes_de_trace(journal("tavu_trace.log")), QStringList{"=== lancement de Tavu ==="});
    EXPECT_TRUE(QFile::exists(journal("tavu_plantage.log")));
}

// --- Journal des plantages ----------------------------------------------------------

int nombre(const QByteArray& texte, const QByteArray& motif) { return int(texte.count(motif)); }

TEST_F(Diagnostic, ChaqueLancementAjouteSonEnTete)
{
    ecrire(journal("tavu_plantage.log"), "lancement précédent\n");
    const diagnostic::Origine origine = diagnostic::_activer_diagnostic();
    diagnostic::_fin_diagnostic(origine);
    const QByteArray contenu = lire(journal("tavu_plantage.log"));
    EXPECT_TRUE(contenu.startsWith("lancement précédent\n"));
    // The final $ requires the header to be the last thing in the file: a normal start and end add
    // nothing after it. The leading line break sets it apart from the previous launch.
    const QRegularExpression entete(QStringLiteral("\n=== \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d lancement ===\n$"));
    EXPECT_TRUE(entete.match(QString::fromUtf8(contenu)).hasMatch()) << contenu.constData();
    EXPECT_EQ(nombre(contenu, " lancement ===\n"), 1);
}

TEST_F(Diagnostic, JournalDesPlantagesDansLeDossierTemporaire)
{
    VariableTemporaire programdata("PROGRAMDATA", chemin_bloque("programdata"));
    VariableTemporaire temp("TEMP", tests::racine_temporaire() + "/temp");
    diagnostic::_fin_diagnostic(diagnostic::_activer_diagnostic());
    EXPECT_EQ(nombre(lire(tests::racine_temporaire() + "/temp/tavu_plantage.log"), " lancement ===\n"), 1);
}

TEST_F(Diagnostic, ReleveDesPilesUneSeuleFoisApresLeDelai)
{
    // Un second fil, pour vérifier que chaque fil donne sa pile.
    std::mutex mutex;
    std::condition_variable condition;
    bool fin = false;
    std::thread voisin([&] {
        // Linux limits thread names to 15 characters; a longer one would be refused and the search
        // for "(tavu-voisin)" would fail.
        pthread_setname_np(pthread_self(), "tavu-voisin");
        std::unique_lock verrou(mutex);
        // The predicate covers spurious wake-ups, and also the case where fin was set before this
        // thread began to wait.
        condition.wait(verrou, [&] { return fin; });
    });

    // The dump is due after 150 ms, well inside the 800 ms block. A repeated dump would have time
    // to show up at 300, 450 or 600 ms, so the count of 1 further down does prove that it happens
    // once.
    const diagnostic::Origine origine = diagnostic::_activer_diagnostic(std::chrono::milliseconds(150));
    chargement_bloque_pour_le_test(800);
    diagnostic::_fin_diagnostic(origine);
    // Longer than the 150 ms delay, so that a dump wrongly started after the end would also be in
    // the file when it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard verrou(mutex);
        fin = true;
    }
    condition.notify_all();
    // The thread must be joined before it is destroyed, or std::thread ends the program. This is
    // why the checks that could leave the test early come only afterwards.
    voisin.join();

    const QByteArray contenu = lire(journal("tavu_plantage.log"));
    EXPECT_EQ(nombre(contenu, "--- blocage"), 1) << contenu.constData();
    EXPECT_EQ(nombre(contenu, "--- fin du relevé ---"), 1);
    // The thread that takes the dump appears in it too, under its own mark, so it can be told
    // apart from the threads of the program.
    EXPECT_EQ(nombre(contenu, "[veilleur]"), 1);
    EXPECT_EQ(nombre(contenu, "(tavu-voisin)"), 1);
    EXPECT_EQ(nombre(contenu, "pile indisponible"), 0);
    // La pile du fil principal, arrêté dans ce test.
    EXPECT_TRUE(contenu.contains("chargement_bloque_pour_le_test")) << contenu.constData();
}

TEST_F(Diagnostic, FinDuDiagnosticAvantLeDelaiAnnuleLeReleve)
{
    const diagnostic::Origine origine = diagnostic::_activer_diagnostic(std::chrono::milliseconds(300));
    diagnostic::_fin_diagnostic(origine);
    // Waits twice the 300 ms delay: a timer that had not been cancelled would have fired by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const QByteArray contenu = lire(journal("tavu_plantage.log"));
    EXPECT_EQ(nombre(contenu, " lancement ===\n"), 1);
    // The launch header uses "===", so any "---" in the file would come from a dump.
    EXPECT_EQ(nombre(contenu, "---"), 0) << contenu.constData();
}

TAVU_SCENARIO_ENFANT(plantage)
{
    diagnostic::_activer_diagnostic();
    std::thread voisin([] {
        pthread_setname_np(pthread_self(), "tavu-voisin");
        for (;;)
            ::pause();
    });
    voisin.detach();
    // Gives the neighbour time to set its name and reach pause(). Without the wait, the crash
    // could be recorded before "tavu-voisin" exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    planter_expres_pour_le_test();
    // Reached only if the signal did not end the process. The child would then exit normally, and
    // the parent's check on enfant.plante would fail.
    return 0;
}

TEST_F(Diagnostic, PlantageEcritLesPilesDeTousLesFils)
{
    const tests::ResultatEnfant enfant = tests::lancer_enfant("plantage");
    ASSERT_TRUE(enfant.fini);
    EXPECT_TRUE(enfant.plante);
    // For a crashed child, code holds the signal number. The process must still die from SIGSEGV
    // itself after the stacks are written, not exit with a status chosen by the handler.
    EXPECT_EQ(enfant.code, SIGSEGV);
    const QByteArray contenu = lire(journal("tavu_plantage.log"));
    EXPECT_EQ(nombre(contenu, " lancement ===\n"), 1);
    EXPECT_EQ(nombre(contenu, "--- plantage : signal 11 (SIGSEGV) ---"), 1) << contenu.constData();
    EXPECT_EQ(nombre(contenu, "[en faute]"), 1);
    EXPECT_TRUE(contenu.contains("planter_expres_pour_le_test")) << contenu.constData();
    EXPECT_EQ(nombre(contenu, "(tavu-voisin)"), 1);
    EXPECT_TRUE(contenu.contains("--- fin du relevé ---"));
}

// --- Rapport d'une exception ----------------------------------------------------------

TEST_F(Diagnostic, RapportDUneException)
{
    // The report is built inside the catch block, where std::current_exception() still refers to
    // the exception. If nothing was thrown an empty report comes back, and the checks on the type
    // fail.
    const auto rapport_de = [](auto lever) {
        try {
            lever();
        } catch (...) {
            return diagnostic::rapport_exception(std::current_exception());
        }
        return diagnostic::RapportErreur{};
    };
    const diagnostic::RapportErreur erreur = rapport_de([] { lever_pour_le_rapport(); });
    EXPECT_EQ(erreur.type, QStringLiteral("commun::ErreurValeur"));
    EXPECT_EQ(erreur.message, QStringLiteral("valeur refusée"));
    // By the time of the catch this function's frame is already unwound, so its name can only be
    // there if the stack was recorded at the moment of the throw.
    EXPECT_TRUE(erreur.pile.contains(QStringLiteral("lever_pour_le_rapport()"))) << qPrintable(erreur.pile);
    EXPECT_TRUE(erreur.texte().startsWith(QStringLiteral("Pile d'appels :\n  #0 ")));
    EXPECT_TRUE(erreur.texte().endsWith(QStringLiteral("\ncommun::ErreurValeur : valeur refusée\n")));

    const diagnostic::RapportErreur standard = rapport_de([] { throw std::out_of_range("hors limites"); });
    EXPECT_EQ(standard.type, QStringLiteral("std::out_of_range"));
    EXPECT_EQ(standard.message, QStringLiteral("hors limites"));
    // The stack does not depend on the project's own exception classes: one from the standard
    // library has it too, with what() as the message.
    EXPECT_FALSE(standard.pile.isEmpty());

    const diagnostic::RapportErreur autre = rapport_de([] { throw 42; });
    EXPECT_EQ(autre.type, QStringLiteral("int"));
    // An int has no message to read, but its type name is still reported, so even such a throw
    // leaves a usable trace.
    EXPECT_TRUE(autre.message.isEmpty());
}

}  // namespace

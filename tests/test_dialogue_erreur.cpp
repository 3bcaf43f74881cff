// Erreurs de démarrage, erreurs imprévues de la boucle d'événements et gardes du lanceur.
#include "dialogue_erreur.h"

#include "commun/erreurs.h"
#include "diagnostic.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/enfant_test.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

using tests::VariableTemporaire;

// Copy of what a modal showed, taken before it is closed, so a test can still read it once the
// widget is gone.
struct BoiteVue {
    QString titre;
    QString texte;  // texte d'une QMessageBox, vide pour un autre dialogue
};

// The tab belongs to the marker: removing the marker leaves just the title, a tab and the text,
// which boites_ecrites then splits into two fields.
const QByteArray MARQUE_BOITE = QByteArrayLiteral("BOITE\t");

// Puts a text on one line. Backslashes must be doubled first: done second, that step would also
// double the backslash just added for a newline, and desechapper would give back a backslash and
// an n. Tabs are left as they are, so a title or text holding one gives a line with too many
// fields, which boites_ecrites drops.
QString echapper(QString texte) { return texte.replace(u'\\', QLatin1String("\\\\")).replace(u'\n', QLatin1String("\\n")); }

QString desechapper(const QString& texte)
{
    QString resultat;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        // A backslash at the very end has no partner and is copied as it is. After a backslash, n
        // gives a newline and other characters stand for themselves.
        if (texte[i] == u'\\' && i + 1 < texte.size())
            resultat += texte[++i] == u'n' ? QChar(u'\n') : texte[i];
        else
            resultat += texte[i];
    }
    return resultat;
}

// Retient puis ferme chaque boîte modale ; dans un enfant, l'écrit aussi sur la
// sortie standard (« BOITE titre texte ») pour le test parent.
class FermeurBoites {
public:
    // Without the argument, the test reads vues() in its own process. A child passes true, since
    // the parent cannot read its memory and needs the boxes on standard output.
    explicit FermeurBoites(bool ecrire_sur_sortie = false)
        : ecrire_sur_sortie_(ecrire_sur_sortie), repondeur_([this](QWidget* modale) { fermer(modale); })
    {
    }
    const QList<BoiteVue>& vues() const { return vues_; }

private:
    // Runs while the modal is open, so the order matters: title and text are recorded first, then
    // the box is closed, which lets the code that opened it go on.
    void fermer(QWidget* modale)
    {
        auto* boite = qobject_cast<QMessageBox*>(modale);
        vues_.append({modale->windowTitle(), boite ? boite->text() : QString()});
        if (ecrire_sur_sortie_) {
            const QString ligne = echapper(vues_.last().titre) + u'\t' + echapper(vues_.last().texte) + u'\n';
            std::fputs((MARQUE_BOITE + ligne.toUtf8()).constData(), stdout);
            // Standard output to a pipe is usually buffered in blocks; flushing after each box
            // keeps its line even if the child later ends abruptly.
            std::fflush(stdout);
        }
        // reject() ends a dialog's exec() with the Rejected result. A modal that is not a QDialog
        // has no reject(), so it is simply closed.
        if (auto* dialogue = qobject_cast<QDialog*>(modale))
            dialogue->reject();
        else
            modale->close();
    }

    QList<BoiteVue> vues_;
    bool ecrire_sur_sortie_;
    // Must stay the last member. Members are built in declaration order and destroyed in reverse,
    // so the list and the flag that fermer() uses exist before the responder can call it and
    // outlive it.
    tests::RepondeurModal repondeur_;
};

// Dans un enfant sans application : l'application Qt créée plus tard (la
// provisoire des erreurs de démarrage) reçoit son fermeur.
void fermer_les_boites_des_applications_futures()
{
    // Qt runs this routine from the application's constructor, so it must be registered before the
    // code that creates the application. The lambda captures nothing because qAddPreRoutine takes
    // a plain function pointer.
    qAddPreRoutine([] {
        auto* fermeur = new FermeurBoites(true);
        // No scope of the caller matches the life of the coming application, so the closer is
        // allocated on the heap and deleted when the application object is destroyed.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [fermeur] { delete fermeur; });
    });
}

// Finds the boxes in the whole output of a child. Lines without the marker are skipped, so other
// output can be mixed in; this works because echapper keeps each box on a single line.
QList<BoiteVue> boites_ecrites(const QByteArray& sortie)
{
    QList<BoiteVue> boites;
    for (const QByteArray& ligne : sortie.split('\n')) {
        if (!ligne.startsWith(MARQUE_BOITE))
            continue;
        // Example: after the marker, the line holds T, a tab, then a\nb in escaped form. The split
        // gives T and a\nb, and desechapper turns the second into a, a newline and b.
        const QList<QByteArray> champs = ligne.mid(MARQUE_BOITE.size()).split('\t');
        if (champs.size() == 2)
            boites.append({desechapper(QString::fromUtf8(champs[0])), desechapper(QString::fromUtf8(champs[1]))});
    }
    return boites;
}

const QString TITRE = QStringLiteral("TavuGestion - erreur");

// A missing or unreadable file reads as empty, so entrees() gives an empty list for a journal that
// was never written and the size checks of the tests report it.
QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Entrées « \n=== heure ===\n » suivies de leur texte.
QStringList entrees(const QString& chemin)
{
    // Both newlines around the header are part of the separator, so each entry starts exactly at
    // its text and keeps its own final newline.
    static const QRegularExpression entete(QStringLiteral("\n=== \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ===\n"));
    const QString contenu = QString::fromUtf8(lire(chemin));
    QStringList morceaux = contenu.split(entete);
    // The split of a sound journal starts with an empty piece, the nothing before the first
    // header: header then abc gives an empty string and abc, and abc is returned. Text before the
    // first header makes that piece non-empty; the whole content then comes back as one marked
    // entry, so the comparison fails and shows it.
    if (morceaux.isEmpty() || !morceaux.takeFirst().isEmpty())
        return {QStringLiteral("<contenu inattendu> ") + contenu};
    return morceaux;
}

// Fait tourner la boucle d'événements jusqu'à `condition` (5 s au plus).
template <class Condition>
bool attendre(Condition condition)
{
    // qWaitFor processes events between two checks, so timers, posted events and calls queued from
    // another thread do run during the wait. It returns false when the time is up.
    return QTest::qWaitFor(condition, 5000);
}

class DialogueErreur : public tests::TestAvecDonnees {
protected:
    // Acts on the test process alone. Child scenarios run in another process and call installer()
    // themselves when they need it.
    void SetUp() override { dialogue_erreur::installer(); }
    QString journal_demarrage() const { return tests::dossier_programdata() + "/Tavu/tavu_demarrage.log"; }
    QString journal_erreurs() const { return donnees_client() + "/erreurs.log"; }
    QString trace() const { return QString::fromUtf8(lire(tests::dossier_programdata() + "/Tavu/tavu_trace.log")); }
    // Fait de `chemin` un dossier : aucun fichier ne peut y être ouvert.
    static void bloquer(const QString& chemin) { QDir().mkpath(chemin); }

    // Lives as long as the fixture, so boxes opened during a test are closed instead of blocking
    // it. Google Test builds a new fixture for each test, hence each count starts from zero.
    FermeurBoites fermeur;
};

// --- Erreur de démarrage ---------------------------------------------------------

TEST_F(DialogueErreur, ErreurDeDemarrageEcritToutEtMontreLaFin)
{
    // The detail is 500 letters followed by 1500 other characters, 2000 in all. The journal must
    // hold all 2000, the box just the last 1500; the repeated digits make a cut at the wrong place
    // visible.
    const QString debut(500, u'a');
    QString fin;
    for (int i = 0; i < 1500; ++i)
        fin += QChar(u'0' + i % 10);
    // This character is one QChar but two bytes in UTF-8, so fin is 1500 characters and 1501
    // bytes. A cut counted in bytes would fall in the middle of it and break the expected text.
    fin[0] = u'é';
    const QString detail = debut + fin;

    dialogue_erreur::_erreur_de_demarrage(detail);

    EXPECT_EQ(entrees(journal_demarrage()), QStringList{detail});
    ASSERT_EQ(fermeur.vues().size(), 1);
    EXPECT_EQ(fermeur.vues()[0].titre, TITRE);
    EXPECT_EQ(fermeur.vues()[0].texte, "TavuGestion n'a pas pu démarrer :\n\n" + fin + "\n\nDétail : " + journal_demarrage());
}

TEST_F(DialogueErreur, ErreurDeDemarrageSansAucunJournalMontreQuandMemeLaBoite)
{
    const QString temp = tests::racine_temporaire() + "/temp";
    const QString courant = tests::racine_temporaire() + "/courant";
    // The three places for the startup journal are taken by folders of the same name. mkpath also
    // creates the parents, which is why setCurrent(courant) can succeed below.
    bloquer(journal_demarrage());
    bloquer(temp + "/tavu_demarrage.log");
    bloquer(courant + "/tavu_demarrage.log");
    VariableTemporaire variable_temp("TEMP", temp);
    const QString avant = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(courant));

    dialogue_erreur::_erreur_de_demarrage(QStringLiteral("rien d'écrit"));
    // The current directory belongs to the whole process. It is put back before the assertions,
    // since a failing ASSERT leaves the function at once and later tests would then run from
    // courant.
    QDir::setCurrent(avant);

    ASSERT_EQ(fermeur.vues().size(), 1);
    // With nothing written anywhere, the box still shows the message and names the first location,
    // the one under ProgramData.
    EXPECT_EQ(fermeur.vues()[0].texte,
              "TavuGestion n'a pas pu démarrer :\n\nrien d'écrit\n\nDétail : " + journal_demarrage());
}

TEST_F(DialogueErreur, ErreurDeDemarrageNommeLeJournalVraimentEcrit)
{
    const QString courant = tests::racine_temporaire() + "/courant";
    bloquer(journal_demarrage());
    QDir().mkpath(courant);
    // With the first location blocked and neither TEMP nor TMPDIR set, the current directory is
    // the place where the entry is expected.
    VariableTemporaire variable_temp("TEMP", std::nullopt);
    VariableTemporaire tmpdir("TMPDIR", std::nullopt);
    const QString avant = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(courant));

    dialogue_erreur::_erreur_de_demarrage(QStringLiteral("dans le dossier courant"));
    QDir::setCurrent(avant);

    EXPECT_EQ(entrees(courant + "/tavu_demarrage.log"), QStringList{"dans le dossier courant"});
    ASSERT_EQ(fermeur.vues().size(), 1);
    EXPECT_TRUE(fermeur.vues()[0].texte.endsWith("\n\nDétail : " + courant + "/tavu_demarrage.log"))
        << qPrintable(fermeur.vues()[0].texte);
}

// Étape de chargement qui échoue avant toute application Qt : trace, journal,
// boîte sur une application provisoire et code 1.
TAVU_SCENARIO_ENFANT(chargement_en_echec)
{
    // Comes before the guard because the temporary application is built while the failure is being
    // reported. Without a closer, its modal box would wait for a click and the child would not
    // end.
    fermer_les_boites_des_applications_futures();
    const diagnostic::Origine origine = diagnostic::preparer_processus();
    // The second traced step is the one that throws, so the trace must end with its name. The
    // guard turns the exception into false, and the scenario turns false into exit code 1.
    const bool ok = dialogue_erreur::premiere_garde([] {
        diagnostic::tracer_chargement(QStringLiteral("app.config"));
        diagnostic::tracer_chargement(QStringLiteral("app.base_donnees"));
        throw commun::ErreurFichier(QStringLiteral("base illisible"), QStringLiteral("/x"));
    });
    diagnostic::_fin_diagnostic(origine);
    return ok ? 0 : 1;
}

TEST_F(DialogueErreur, EchecDUneEtapeDeChargementAvantLApplication)
{
    const tests::ResultatEnfant enfant = tests::lancer_enfant("chargement_en_echec");
    ASSERT_TRUE(enfant.fini);
    EXPECT_FALSE(enfant.plante);
    EXPECT_EQ(enfant.code, 1) << enfant.erreurs.constData();

    const QStringList lignes = trace().split(u'\n', Qt::SkipEmptyParts);
    // One launch line and two loading lines. SkipEmptyParts removes the empty piece that follows
    // the last newline, which would otherwise count as a fourth.
    ASSERT_EQ(lignes.size(), 3) << qPrintable(trace());
    EXPECT_TRUE(lignes[0].endsWith("  === lancement de Tavu ==="));
    EXPECT_TRUE(lignes[2].endsWith("  chargement : app.base_donnees"));

    const QStringList journal = entrees(journal_demarrage());
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].startsWith("Pile d'appels :\n")) << qPrintable(journal[0]);
    EXPECT_TRUE(journal[0].endsWith("commun::ErreurFichier : base illisible\n")) << qPrintable(journal[0]);
    EXPECT_TRUE(QString::fromUtf8(enfant.erreurs).contains("commun::ErreurFichier : base illisible"));

    const QList<BoiteVue> boites = boites_ecrites(enfant.sortie);
    ASSERT_EQ(boites.size(), 1) << enfant.sortie.constData();
    EXPECT_EQ(boites[0].titre, TITRE);
    EXPECT_TRUE(boites[0].texte.startsWith("TavuGestion n'a pas pu démarrer :\n\n"));
    // Three newlines, not two: the first ends the detail itself, the other two separate it from
    // the path. In the tests above, the detail has no final newline and just two appear.
    EXPECT_TRUE(boites[0].texte.endsWith("commun::ErreurFichier : base illisible\n\n\nDétail : " + journal_demarrage()))
        << qPrintable(boites[0].texte);
}

// --- Seconde garde -------------------------------------------------------------------

TEST_F(DialogueErreur, SecondeGardeTraceLaFinOuLErreur)
{
    // Redirects standard output while the guard reports the error. The captured text is thrown
    // away, but GetCapturedStdout() must be called to put the output back.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dialogue_erreur::seconde_garde([] { return 3; }), 3);
    EXPECT_TRUE(fermeur.vues().isEmpty());

    // The return type is written out because a lambda that just throws would be deduced as
    // returning void, while the guard hands back an exit code: 3 above, 1 here.
    EXPECT_EQ(dialogue_erreur::seconde_garde([]() -> int { throw std::logic_error("incohérence"); }), 1);
    testing::internal::GetCapturedStdout();

    const QString texte = trace();
    EXPECT_TRUE(texte.contains("  fin normale (code 3)\n"));
    EXPECT_TRUE(texte.contains("  ERREUR : Pile d'appels :\n"));
    EXPECT_TRUE(texte.contains("std::logic_error : incohérence\n"));
    const QStringList demarrage = entrees(journal_demarrage());
    ASSERT_EQ(demarrage.size(), 1);
    EXPECT_TRUE(demarrage[0].endsWith("std::logic_error : incohérence\n"));
    const QStringList erreurs = entrees(journal_erreurs());
    ASSERT_EQ(erreurs.size(), 1);
    EXPECT_TRUE(erreurs[0].endsWith("std::logic_error : incohérence\n"));
    // One exception is reported twice, as a startup error and then as an unexpected error: one
    // entry in each journal and two boxes, in that order. The successful call before it added
    // none.
    ASSERT_EQ(fermeur.vues().size(), 2);
    EXPECT_TRUE(fermeur.vues()[0].texte.startsWith("TavuGestion n'a pas pu démarrer :"));
    EXPECT_TRUE(fermeur.vues()[1].texte.startsWith("Une erreur imprévue s'est produite :"));
}

// --- Erreurs imprévues dans la boucle d'événements ----------------------------------------

// Widget dont le gestionnaire d'événements lève sur un événement à lui.
class WidgetFragile : public QWidget {
public:
    static const QEvent::Type TYPE;
    bool event(QEvent* evenement) override
    {
        bool resultat = false;
        // The exception is caught inside event(), before it can cross Qt's event delivery.
        // resultat then keeps its initial false, so the event counts as not handled.
        diagnostic::garder([&] {
            if (evenement->type() == TYPE)
                throw commun::ErreurValeur(QStringLiteral("événement refusé"));
            resultat = QWidget::event(evenement);
        });
        return resultat;
    }
};
// registerEventType() reserves a number not used by other registered events in the process, so
// events sent by Qt do not set off the exception.
const QEvent::Type WidgetFragile::TYPE = QEvent::Type(QEvent::registerEventType());

TEST_F(DialogueErreur, ErreurDansUnRappelSignaleeEtLaBoucleContinue)
{
    QObject source;
    WidgetFragile fragile;
    const struct {
        const char* nom;
        std::function<void()> declencher;
        QString message;
        QString type;
    } cas[] = {
        {"minuterie",
         [] { QTimer::singleShot(0, diagnostic::garde([] { throw commun::Erreur(QStringLiteral("minuterie en échec")); })); },
         "minuterie en échec", "commun::Erreur"},
        {"slot",
         [&] {
             // setObjectName emits the signal with the new name, which the slot throws back as its
             // message. The connection is single-shot, so it goes away after this one call.
             QObject::connect(&source, &QObject::objectNameChanged, &source,
                              diagnostic::garde([](const QString& nom) { throw std::runtime_error(nom.toStdString()); }),
                              Qt::SingleShotConnection);
             source.setObjectName(QStringLiteral("slot en échec"));
         },
         "slot en échec", "std::runtime_error"},
        {"gestionnaire", [&] { QCoreApplication::postEvent(&fragile, new QEvent(WidgetFragile::TYPE)); },
         "événement refusé", "commun::ErreurValeur"},
    };
    // Journal and recorded boxes are not cleared between cases, so the expected totals are 1, 2
    // and 3, and the last entry is the one of the current case.
    int n = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ++n;
        bool suite = false;
        c.declencher();
        // This timer is started after the failure is triggered; seeing it fire shows that the loop
        // kept turning once the error was reported.
        QTimer::singleShot(50, [&] { suite = true; });
        ASSERT_TRUE(attendre([&] { return suite && fermeur.vues().size() == n; }));

        const QStringList journal = entrees(journal_erreurs());
        ASSERT_EQ(journal.size(), n);
        EXPECT_TRUE(journal.last().startsWith("Pile d'appels :\n")) << qPrintable(journal.last());
        EXPECT_TRUE(journal.last().endsWith(c.type + " : " + c.message + "\n")) << qPrintable(journal.last());
        EXPECT_EQ(fermeur.vues().last().titre, TITRE);
        EXPECT_EQ(fermeur.vues().last().texte, "Une erreur imprévue s'est produite :\n\n" + c.message +
                                                   "\n\nLe détail est enregistré dans :\n" + journal_erreurs());
    }
}

TEST_F(DialogueErreur, BoiteMontreeMemeSansJournalDesErreurs)
{
    bloquer(journal_erreurs());
    // The arguments are the type, the message and the call stack, here empty. The journal path is
    // a folder, so no entry can be written, yet the box must appear and still name that path.
    diagnostic::_signaler_erreur("T", "sans journal", "");
    ASSERT_EQ(fermeur.vues().size(), 1);
    EXPECT_TRUE(fermeur.vues()[0].texte.endsWith("\n\nLe détail est enregistré dans :\n" + journal_erreurs()));
}

TEST_F(DialogueErreur, ErreurDUnAutreFilMontreeSurLeFilGraphique)
{
    std::thread fil([] { diagnostic::_signaler_erreur("T", "depuis un fil", ""); });
    fil.join();
    // Checked before the event loop runs again: the entry is already there once the thread has
    // ended. The box, on the other hand, needs the loop of the graphical thread, hence the wait
    // that follows.
    EXPECT_EQ(entrees(journal_erreurs()).size(), 1);
    ASSERT_TRUE(attendre([&] { return fermeur.vues().size() == 1; }));
    EXPECT_TRUE(fermeur.vues()[0].texte.contains("depuis un fil"));
}

// Filet de l'application : une exception sortie d'un événement sans garde.
TAVU_SCENARIO_ENFANT(filet_de_l_application)
{
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so these
    // locals are declared before it and destroyed after it.
    int argc = 1;
    char nom[] = "test";
    char* argv[] = {nom, nullptr};
    dialogue_erreur::ApplicationGardee application(argc, argv);
    application.setQuitOnLastWindowClosed(false);  // la boîte fermée n'arrête pas la boucle
    dialogue_erreur::installer();
    FermeurBoites fermeur(true);
    QTimer::singleShot(0, [] { throw commun::Erreur(QStringLiteral("sans garde")); });
    // Code 7 needs two things: exactly one box seen, and a loop still alive 300 ms after the
    // exception. Another number of boxes gives 8.
    QTimer::singleShot(300, [&] { application.exit(fermeur.vues().size() == 1 ? 7 : 8); });
    return application.exec();
}

TEST_F(DialogueErreur, FiletDeLApplicationRattrapeEtContinue)
{
    const tests::ResultatEnfant enfant = tests::lancer_enfant("filet_de_l_application");
    ASSERT_TRUE(enfant.fini);
    EXPECT_EQ(enfant.code, 7) << enfant.erreurs.constData() << enfant.sortie.constData();
    const QStringList journal = entrees(journal_erreurs());
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].endsWith("commun::Erreur : sans garde\n"));
    const QList<BoiteVue> boites = boites_ecrites(enfant.sortie);
    ASSERT_EQ(boites.size(), 1);
    EXPECT_TRUE(boites[0].texte.startsWith("Une erreur imprévue s'est produite :\n\nsans garde\n\n"));
}

// Avant l'application Qt : l'entrée et l'erreur standard, pas de boîte.
TAVU_SCENARIO_ENFANT(erreur_avant_l_application)
{
    // No box is expected here. If one did open on a new application, it would be closed and
    // written out, so the parent would see a failed check rather than a child that hangs.
    fermer_les_boites_des_applications_futures();
    dialogue_erreur::installer();
    // The stack brings its own final newline. The entry is the stack heading, the stack, then
    // type, colon and message on the last line, the same text in the journal and on standard
    // error.
    diagnostic::_signaler_erreur(QStringLiteral("commun::Erreur"), QStringLiteral("trop tôt"), QStringLiteral("  #0 f\n"));
    return 0;
}

TEST_F(DialogueErreur, ErreurAvantLApplicationSansBoite)
{
    const tests::ResultatEnfant enfant = tests::lancer_enfant("erreur_avant_l_application");
    ASSERT_TRUE(enfant.fini);
    EXPECT_EQ(enfant.code, 0);
    EXPECT_EQ(entrees(journal_erreurs()), QStringList{"Pile d'appels :\n  #0 f\ncommun::Erreur : trop tôt\n"});
    EXPECT_TRUE(QString::fromUtf8(enfant.erreurs).contains("Pile d'appels :\n  #0 f\ncommun::Erreur : trop tôt\n"));
    EXPECT_TRUE(boites_ecrites(enfant.sortie).isEmpty());
}

// --- Premier plan ---------------------------------------------------------------------

TEST_F(DialogueErreur, DevantRendLeDialogueEtLeRameneDevant)
{
    QDialog dialogue;
    EXPECT_EQ(dialogue_erreur::_devant(&dialogue, true), &dialogue);
    EXPECT_TRUE(dialogue.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QDialog autre;
    // Without the second argument, the dialog is returned without the stay-on-top flag.
    EXPECT_FALSE(dialogue_erreur::_devant(&autre)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    dialogue.showMinimized();
    // The dialog is restored through the event loop, not by the call itself, hence the wait. A
    // hidden window is not minimized either, so visibility is checked separately.
    ASSERT_TRUE(attendre([&] { return !dialogue.isMinimized(); }));
    EXPECT_TRUE(dialogue.isVisible());
}

}  // namespace

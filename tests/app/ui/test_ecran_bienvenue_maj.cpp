// Bandeau des mises à jour de l'écran d'accueil : avancement, états, liens.
#include "app/ui/ecran_bienvenue.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "app/mise_a_jour.h"
#include "app/mise_a_jour_interne.h"
#include "support/boites_modales.h"
#include "support/donnees_test.h"
#include "support/site_factice.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace maj = app::mise_a_jour;
namespace eb = app::ui::ecran_bienvenue;
using eb::EcranBienvenue;

namespace {

// Start of each progress text. It ends with a space so that the tests can append the percentage or
// the size directly.
const QString ENTETE = QString::fromUtf8("Téléchargement de la mise à jour… ");

// Builds the exact HTML expected for a link of the banner. The target is inserted as it is, so the
// caller must pass it already escaped.
QString lien(const QString& cible, const QString& libelle)
{
    return "<a style=\"color:#d8fff3;\" href=\"" + cible + "\">" + libelle + "</a>";
}

TEST(ProgressionMaj, TexteDAvancement)
{
    // One "Mo" is 1024 × 1024 bytes here.
    const qint64 mo = 1048576;
    struct Cas {
        std::optional<commun::Enregistrement> etat;
        QString fin;
    };
    // Without a state or with an empty one, the text is "0 Mo". A known percentage shows the sizes
    // only when the total is not zero: 15 of 36 gives both, while 0 of 0 gives "0 %". Without a
    // percentage, the received size is rounded to a whole number, with halves going to the even
    // one: 1.5 and 2.5 both give 2, and 0.5 gives 0.
    const Cas cas[] = {
        {std::nullopt, "0 Mo"},
        {commun::Enregistrement{}, "0 Mo"},
        {commun::Enregistrement{{"pourcent", qint64(0)}, {"recu", 0}, {"total", 0}}, "0 %"},
        {commun::Enregistrement{{"pourcent", qint64(42)}, {"recu", 15 * mo}, {"total", 36 * mo}},
         "42 % (15 Mo sur 36 Mo)"},
        {commun::Enregistrement{{"pourcent", QVariant()}, {"recu", 3 * mo / 2}}, "2 Mo"},
        {commun::Enregistrement{{"pourcent", QVariant()}, {"recu", 5 * mo / 2}}, "2 Mo"},
        {commun::Enregistrement{{"recu", mo / 2}, {"total", QVariant()}}, "0 Mo"},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(eb::texte_progression(c.etat), ENTETE + c.fin);
}

class BandeauMaj : public tests::TestAvecDonnees {
protected:
    void SetUp() override { app::base_donnees::initialiser(); }
    void TearDown() override { app::base_donnees::fermer(); }
    // Puts a ready update straight into the shared state, so the banner can be tested in that
    // state without any download. The version can be changed to test a mismatch with the announced
    // one.
    static void poser_pret(const QString& version = "1.29.0")
    {
        maj::etat().pret = {{"version", version}, {"message", ""}, {"installateur", "https://a.test/i"},
                            {"chemin", "/x/i.exe"}, {"sha256", "ab"}};
    }
};

TEST_F(BandeauMaj, EtatsDuBandeau)
{
    EcranBienvenue e;
    EXPECT_TRUE(e.banniere_maj->isHidden());
    const QString annonce = QString::fromUtf8("🔔 Une nouvelle version de TavuGestion est disponible.");
    // An empty message gives the general sentence, and with neither a link nor an installer there
    // is nothing after it.
    e.afficher_maj({{"version", "1.29.0"}, {"message", ""}});
    EXPECT_EQ(e.banniere_maj->text(), annonce);
    EXPECT_FALSE(e.banniere_maj->isHidden());

    // The message replaces the general sentence. In the address, & and the quotes are escaped,
    // since a bare quote would end the href attribute early.
    e.afficher_maj({{"version", "1.29.0"}, {"message", "Nouveau"}, {"lien", "https://a.test/p?x=1&y=\"2\""}});
    EXPECT_EQ(e.banniere_maj->text(),
              QString::fromUtf8("🔔 Nouveau  ") + lien("https://a.test/p?x=1&amp;y=&quot;2&quot;", "Télécharger"));

    // Téléchargement : 0 Mo avant tout état, puis l'avancement, puis l'échec.
    const commun::Enregistrement fond{{"version", "1.29.0"}, {"installateur", "https://a.test/i"}, {"lien", "https://a.test/p"}};
    // The record has an installer address, so the banner adds a download line. No progress is
    // known yet, hence "0 Mo".
    e.afficher_maj(fond);
    EXPECT_EQ(e.banniere_maj->text(), annonce + "<br>" + ENTETE + "0 Mo");
    maj::etat().etat = {{"etat", "telechargement"}, {"pourcent", qint64(7)}, {"recu", 0}, {"total", 0}};
    // The argument is empty, yet the banner shows 7 %: the figures come from the shared state, and
    // the call only asks for a redraw. The total is 0, so no sizes are shown.
    e._progression_maj({});
    EXPECT_EQ(e.banniere_maj->text(), annonce + "<br>" + ENTETE + "7 %");
    maj::etat().etat = {{"etat", "echec"}, {"erreur", "pas de connexion internet"}};
    // After a failure, the banner gives the reason and two ways out: a retry link, handled inside
    // the application, and the page from the record's own link.
    e._progression_maj({});
    EXPECT_EQ(e.banniere_maj->text(),
              annonce + QString::fromUtf8("<br>Le téléchargement automatique n'a pas abouti : pas de connexion internet. ") +
                  lien("tavu:reessayer", "Réessayer") + " &nbsp;·&nbsp; " +
                  lien("https://a.test/p", "Télécharger depuis le site"));

    // Prêt : le prêt de la même version remplace la fiche annoncée.
    poser_pret();
    e.afficher_maj(fond);
    EXPECT_EQ(e.banniere_maj->text(), annonce + QString::fromUtf8("<br>La version 1.29.0 est prête : ") +
                                          lien("tavu:maintenant", "Installer maintenant") + " &nbsp;·&nbsp; " +
                                          lien("tavu:fermeture", "À la fermeture"));
    // À la fermeture, puis Annuler.
    e._lien_maj("tavu:fermeture");
    EXPECT_EQ(e.banniere_maj->text(), annonce +
                                          QString::fromUtf8("<br>La version 1.29.0 s'installera à la fermeture de TavuGestion. ") +
                                          lien("tavu:annuler", "Annuler"));
    e._lien_maj("tavu:annuler");
    EXPECT_FALSE(maj::demande_en_cours());
    EXPECT_TRUE(e.banniere_maj->text().contains("tavu:maintenant"));
    // En attente : poste secondaire sans session.
    app::depot::definir_mode_poste("secondaire");
    e.afficher_maj(fond);
    // A secondary workstation with no session is told to connect first and gets no install link.
    EXPECT_EQ(e.banniere_maj->text(),
              annonce + QString::fromUtf8("<br>La version 1.29.0 est prête. Connectez-vous d'abord au poste principal."));
}

TEST_F(BandeauMaj, PretDUneAutreVersionNeRemplacePasLAnnonce)
{
    // The ready version is 1.28.9 and the announced one 1.29.0. Because they differ, the
    // announcement wins over what was shown on opening.
    poser_pret("1.28.9");
    EcranBienvenue e;  // le prêt connu est montré à l'ouverture
    EXPECT_TRUE(e.banniere_maj->text().contains("1.28.9"));
    e.afficher_maj({{"version", "1.29.0"}, {"message", "Annonce"}});
    EXPECT_EQ(e.banniere_maj->text(), QString::fromUtf8("🔔 Annonce"));
}

TEST_F(BandeauMaj, LiensDuBandeau)
{
    poser_pret();
    EcranBienvenue e;
    // Mot inconnu : seulement redessiné.
    e._lien_maj("tavu:autre");
    EXPECT_FALSE(maj::demande_en_cours());
    // Permission refusée : boîte « Mise à jour », rien demandé.
    app::depot::definir_mode_poste("secondaire");
    // The message box is modal and blocks until it is closed. The helper runs the action, closes
    // the box and returns what it displayed.
    tests::BoiteLue vue = tests::lire_et_fermer([&] { e._lien_maj("tavu:fermeture"); });
    EXPECT_EQ(vue.titre, "Mise à jour");
    EXPECT_EQ(vue.texte, QString::fromUtf8("Connectez-vous d'abord au poste principal."));
    EXPECT_FALSE(maj::demande_en_cours());
    // Back to the main workstation, so that the next requests get past the permission check and
    // reach the question.
    app::depot::definir_mode_poste("principal");
    // Installer maintenant, réponse Non : rien ne change.
    QString question;
    {
        // The responder answers modal boxes for as long as it lives. The braces end its life
        // before the next one takes over with the opposite answer.
        tests::RepondeurModal non([&](QWidget* w) {
            if (auto* b = qobject_cast<QMessageBox*>(w)) {
                // Title and text are joined so that one comparison checks both, and they are read
                // before the click closes the box.
                question = b->windowTitle() + "|" + b->text();
                b->button(QMessageBox::No)->click();
            }
        });
        e._lien_maj("tavu:maintenant");
    }
    EXPECT_EQ(question,
              QString::fromUtf8("Installer la mise à jour|TavuGestion va se fermer pour installer la version 1.29.0, "
                                "puis se rouvrir tout seul (environ une minute).\n\nUne sauvegarde est faite avant. "
                                "Windows va demander « Autoriser cette application ? » : cliquez sur Oui.\n\n"
                                "Installer maintenant ?"));
    EXPECT_FALSE(maj::demande_en_cours());
    // Oui : l'écran se ferme refusé, sans choix, la demande « maintenant » posée.
    e.show();
    {
        tests::RepondeurModal oui([](QWidget* w) {
            if (auto* b = qobject_cast<QMessageBox*>(w))
                b->button(QMessageBox::Yes)->click();
        });
        e._lien_maj("tavu:maintenant");
    }
    EXPECT_EQ(e.result(), QDialog::Rejected);
    EXPECT_FALSE(e.isVisible());
    EXPECT_FALSE(e.choix);
    ASSERT_TRUE(maj::demande_en_cours());
    // The request stays recorded after the screen has closed. With no module chosen, it is what
    // tells an immediate installation from a plain refusal.
    EXPECT_EQ(maj::demande_en_cours()->valeur("quand").toString(), "maintenant");
}

// Le lien vient du fichier de version : seules les pages web s'ouvrent.
class PagesOuvertes : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this method by name through Qt's meta-object system. It must
    // therefore stay a slot of a Q_OBJECT class, which is also why the .moc file is included at
    // the end.
    void ouvrir(const QUrl& u) { urls.append(u); }
};

TEST_F(BandeauMaj, SeulsLesLiensWebSOuvrent)
{
    PagesOuvertes pages;
    // Handlers are also set for the schemes that must not open. If one of those links got through,
    // it would be recorded in the list instead of starting something on the machine.
    for (const char* schema : {"http", "https", "file", "smb", "tavugestion"})
        QDesktopServices::setUrlHandler(schema, &pages, "ouvrir");
    EcranBienvenue e;
    e._lien_maj("https://a.test/page");
    e._lien_maj("http://a.test/page");
    e._lien_maj("file:///bin/sh");
    e._lien_maj("smb://serveur/x.exe");
    // The comparison covers order and count: the two web pages and nothing from file or smb.
    EXPECT_EQ(pages.urls, QList<QUrl>({QUrl("https://a.test/page"), QUrl("http://a.test/page")}));
}

TEST_F(BandeauMaj, SignauxDesFilsDeFondEtEcranDetruit)
{
    // Allocated on the heap so that the test can destroy it while a signal is still waiting.
    auto* e = new EcranBienvenue;
    // The signal is emitted from another thread, so Qt queues it for the screen's thread. The join
    // guarantees that it has been emitted, yet the banner stays hidden until the events are
    // processed.
    std::thread([] { emit maj::notifieur()->trouvee({{"version", "1.29.0"}, {"message", "Depuis un fil"}}); }).join();
    EXPECT_TRUE(e->banniere_maj->isHidden());
    QCoreApplication::processEvents();
    EXPECT_EQ(e->banniere_maj->text(), QString::fromUtf8("🔔 Depuis un fil"));
    // This second signal is still in the queue when the screen is deleted. Qt drops the events
    // posted to a destroyed object, so processing them must touch nothing.
    std::thread([] { emit maj::notifieur()->trouvee({{"version", "1.30.0"}}); }).join();
    delete e;
    EXPECT_NO_FATAL_FAILURE(QCoreApplication::processEvents());
    // Un écran ouvert après la vérification montre la fiche connue aussitôt.
    maj::etat().resultat = {{"version", "1.29.0"}, {"message", "Connue"}};
    // No signal is sent this time: the constructor itself reads the result kept in the shared
    // state.
    EcranBienvenue apres;
    EXPECT_EQ(apres.banniere_maj->text(), QString::fromUtf8("🔔 Connue"));
}

TEST_F(BandeauMaj, DeBoutEnBoutAnnonceTelechargementPret)
{
    tests::SiteFactice site;
    // 17 bytes repeated 2000 times, which makes an installer of 34,000 bytes.
    const QByteArray contenu = QByteArray("#!/bin/sh\nexit 0\n").repeated(2000);
    // Atomic because the test thread writes it while the server's handler reads it from another
    // thread.
    std::atomic<bool> liberer{false};
    // Holds back the response until the test has seen the progress text. Without this wait, a fast
    // local download could finish before the first check.
    site.route("/i.exe", [&](const httplib::Request&, httplib::Response& r) {
        while (!liberer)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r.set_content(contenu.toStdString(), "application/octet-stream");
    });
    // Computed from the same bytes as those served, so the digest announced in version.json
    // matches the downloaded file.
    const QString empreinte =
        QString::fromLatin1(QCryptographicHash::hash(contenu, QCryptographicHash::Sha256).toHex());
    site.route("/version.json", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(("{\"version\":\"1.29.0\",\"installateur\":\"" + site.adresse() + "/i.exe\",\"sha256\":\"" +
                       empreinte + "\"}")
                          .toStdString(),
                      "application/json");
    });
    // Must be set before the check is launched, so that it queries the local site.
    maj::reglages().url_version = site.adresse() + "/version.json";
    EcranBienvenue e;
    // The current version is given as 1.28.1, so the 1.29.0 served counts as newer.
    maj::lancer_verification("1.28.1");
    // Waits at most about 500 × 5 ms, or 2.5 seconds, and stops as soon as the text appears. qWait
    // also runs the event loop, without which the signals from the background threads would never
    // reach the banner.
    for (int i = 0; i < 500 && !e.banniere_maj->text().contains(ENTETE); ++i)
        QTest::qWait(5);
    EXPECT_TRUE(e.banniere_maj->text().contains(ENTETE));
    // Only now can the installer's response leave, which moves the banner from downloading to
    // ready.
    liberer = true;
    for (int i = 0; i < 500 && !e.banniere_maj->text().contains("tavu:maintenant"); ++i)
        QTest::qWait(5);
    EXPECT_TRUE(e.banniere_maj->text().contains("tavu:maintenant"));
}

}  // namespace

#include "test_ecran_bienvenue_maj.moc"

// Téléchargement vérifié de l'installateur : fichier réutilisé, avancement,
// limites, essais et raisons en clair, relance.
#include "mise_a_jour_test.h"

#include <QSignalSpy>

namespace maj = app::mise_a_jour;

namespace {

// Fixture whose announced installer is a fixed body served by the fake site. Tests that want a
// success put `contenu` behind the path given to `infos`; the others change one element, such as
// the hash, the address or the response, and look at what `telecharger` leaves behind.
class TelechargementMaj : public tests::AvecSiteMaj {
protected:
    // The 28-byte script repeated 40 times gives 1120 bytes, cut to exactly 1000. The size and
    // progress checks below rely on that figure.
    const QByteArray contenu = QByteArray("#!/bin/sh\necho installateur\n").repeated(40).left(1000);

    // An empty `empreinte` stands for the true hash of `contenu`. A test that serves another body
    // as the valid installer must pass that body's hash, otherwise the download ends as a
    // mismatch.
    commun::Enregistrement infos(const QString& chemin = "/i.exe", const QString& empreinte = {}) const
    {
        return {{"version", "1.29.0"},
                {"installateur", site.adresse() + chemin},
                {"sha256", empreinte.isEmpty() ? sha(contenu) : empreinte}};
    }
    static QString dossier() { return maj::dossier_mises_a_jour(); }
    // The name is tied to version 1.29.0 announced by `infos`. If one changes without the other,
    // this returns false whatever is on disk, and the checks that no partial file remains would
    // pass for nothing.
    static bool partiel_present() { return QFile::exists(dossier() + "/Installer_Tavu_1.29.0.part"); }
    // États publiés pendant `action`, dans l'ordre.
    static QList<commun::Enregistrement> etats_pendant(const std::function<void()>& action)
    {
        QList<commun::Enregistrement> etats;
        // The connection lives as long as this object, so the lambda, which holds a reference to
        // the local list, is no longer called once the function has returned. The direct
        // connection records each state at the moment it is emitted, without needing an event
        // loop.
        QObject contexte;
        QObject::connect(maj::notifieur(), &maj::_Notifieur::progression, &contexte,
                         [&](const commun::Enregistrement& e) { etats.append(e); }, Qt::DirectConnection);
        action();
        return etats;
    }
};

TEST(NomInstallateur, ChiffresEtPointsSeulement)
{
    EXPECT_EQ(maj::_nom_fichier("1.29.0"), "Installer_Tavu_1.29.0.exe");
    // Characters other than digits and dots are dropped, so "1.29.0-beta" shares its file name
    // with "1.29.0". When nothing is left, as with "beta", the word "nouvelle" takes the place of
    // the version.
    EXPECT_EQ(maj::_nom_fichier("1.29.0-beta"), "Installer_Tavu_1.29.0.exe");
    EXPECT_EQ(maj::_nom_fichier(""), "Installer_Tavu_nouvelle.exe");
    EXPECT_EQ(maj::_nom_fichier("beta"), "Installer_Tavu_nouvelle.exe");
    // The Arabic-Indic digit is kept: the filter accepts Unicode digits, not just 0 to 9.
    EXPECT_EQ(maj::_nom_fichier(QString::fromUtf8("1.٢")), QString::fromUtf8("Installer_Tavu_1.٢.exe"));
}

TEST(RaisonEnClair, TableDesMotsCles)
{
    struct Cas {
        QString erreur;
        QString raison;
    };
    // The order in which keywords are tried matters: the third text speaks both of a timeout and
    // of a connection, and the slow-connection reason must win. Text that matches nothing is shown
    // as it is, cut to 120 characters, so 200 letters become 120.
    const Cas cas[] = {
        {"", "erreur inconnue"},
        {"empreinte incorrecte", QString::fromUtf8("le fichier reçu ne correspond pas à la version annoncée")},
        {"read timed out or connection cut", QString::fromUtf8("la connexion internet est trop lente ou s'est coupée")},
        {"connection failed", "pas de connexion internet"},
        {QString::fromUtf8("réponse 503"), QString::fromUtf8("le site a répondu une erreur (réponse 503)")},
        {"Permission denied", QString::fromUtf8("impossible d'écrire le fichier sur ce PC (dossier protégé ou disque plein)")},
        {"fichier trop gros", "fichier trop gros"},
        {QString(200, u'x'), QString(120, u'x')},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(maj::_message_erreur(c.erreur), c.raison) << c.erreur.toStdString();
}

TEST_F(TelechargementMaj, FichierDejaLaEtBonReutiliseSansReseau)
{
    // The file is laid down under the very name derived from version 1.29.0, with bytes that match
    // the announced hash. Both conditions are needed for the download to be skipped.
    QFile f(dossier() + "/Installer_Tavu_1.29.0.exe");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenu);
    f.close();
    QSignalSpy pretes(maj::notifieur(), &maj::_Notifieur::prete);
    const auto etats = etats_pendant([&] {
        maj::preparer_en_fond(infos());
        // The preparation runs in the background, hence the wait inside the recorded action. An
        // ASSERT in a lambda leaves just the lambda, so after a timeout the checks below would
        // still run.
        ASSERT_TRUE(attendre_que([] { return maj::installateur_pret().has_value(); }));
    });
    // Reuse is silent on the progress side: no state and no request, yet `prete` is still emitted
    // once with the path, so listeners learn of the installer in the same way as after a download.
    EXPECT_TRUE(etats.isEmpty());
    EXPECT_EQ(site.requetes(), 0);
    ASSERT_EQ(pretes.count(), 1);
    EXPECT_EQ(pretes.at(0).at(0).value<commun::Enregistrement>().valeur("chemin").toString(), f.fileName());
    EXPECT_FALSE(maj::etat_telechargement());
}

TEST_F(TelechargementMaj, FichierDejaLaMaisAutreRemplace)
{
    QFile f(dossier() + "/Installer_Tavu_1.29.0.exe");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name is right but the hash is not, so the presence of the file is not enough: one
    // request is made and the new bytes take the place of the old ones.
    f.write("ancien");
    f.close();
    servir("/i.exe", contenu);
    const auto chemin = maj::telecharger(infos());
    ASSERT_TRUE(chemin);
    EXPECT_EQ(site.requetes(), 1);
    EXPECT_EQ(maj::empreinte_fichier(*chemin), sha(contenu));
}

TEST_F(TelechargementMaj, AvancementJamaisACent)
{
    servir("/i.exe", contenu);
    std::optional<QString> chemin;
    const auto etats = etats_pendant([&] { chemin = maj::telecharger(infos()); });
    ASSERT_TRUE(chemin);
    // The whole body fits in a single chunk, so there is the starting state at 0 and then one
    // state at 1000 of 1000. That would be 100 percent, but the published value is capped at 99;
    // the end is shown by the state disappearing, not by a figure.
    ASSERT_EQ(etats.size(), 2);
    EXPECT_EQ(etats.at(0).valeur("pourcent").toLongLong(), 0);
    EXPECT_EQ(etats.at(0).valeur("recu").toLongLong(), 0);
    EXPECT_EQ(etats.at(0).valeur("total").toLongLong(), 0);
    EXPECT_EQ(etats.at(1).valeur("etat").toString(), "telechargement");
    EXPECT_EQ(etats.at(1).valeur("pourcent").toLongLong(), 99);
    EXPECT_EQ(etats.at(1).valeur("recu").toLongLong(), 1000);
    EXPECT_EQ(etats.at(1).valeur("total").toLongLong(), 1000);
    EXPECT_FALSE(maj::etat_telechargement());
    EXPECT_EQ(*chemin, dossier() + "/Installer_Tavu_1.29.0.exe");
    EXPECT_FALSE(partiel_present());
}

TEST_F(TelechargementMaj, SansTailleAnnonceeChaqueMorceauPublie)
{
    const QByteArray gros = QByteArray(600000, 'z');
    site.route("/i.exe", [gros](const httplib::Request&, httplib::Response& r) {
        // The body is captured by value because httplib calls this provider after the route
        // handler has returned. It is called again with a growing offset until `done` closes the
        // chunked body.
        r.set_chunked_content_provider("application/octet-stream", [gros](size_t decalage, httplib::DataSink& sortie) {
            if (decalage >= static_cast<size_t>(gros.size())) {
                sortie.done();
                return true;
            }
            // The server writes six pieces of 100000 bytes, which do not line up with the
            // 262144-byte steps expected below. The number of states therefore depends on how the
            // client groups what it reads, not on how the server cuts it.
            const size_t n = std::min<size_t>(100000, gros.size() - decalage);
            sortie.write(gros.constData() + decalage, n);
            return true;
        });
    });
    std::optional<QString> chemin;
    const auto etats = etats_pendant([&] { chemin = maj::telecharger(infos("/i.exe", sha(gros))); });
    ASSERT_TRUE(chemin);
    // L'état de départ, puis un par morceau de 256 Kio : 262144, 524288, 600000.
    ASSERT_EQ(etats.size(), 4);
    for (int i = 1; i < 4; ++i) {
        // With no announced length there is nothing to divide by: the percentage is null rather
        // than 0, and `total` stays at 0 while `recu` goes on growing.
        EXPECT_TRUE(etats.at(i).valeur("pourcent").isNull());
        EXPECT_EQ(etats.at(i).valeur("total").toLongLong(), 0);
    }
    EXPECT_EQ(etats.at(3).valeur("recu").toLongLong(), 600000);
}

TEST_F(TelechargementMaj, TailleLimite)
{
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999.
    maj::reglages().taille_max = contenu.size();
    servir("/i.exe", contenu);
    EXPECT_TRUE(maj::telecharger(infos()));
    // Without this removal the second call would find a valid file already there and reuse it, and
    // the lower limit would never be tried.
    QFile::remove(dossier() + "/Installer_Tavu_1.29.0.exe");
    maj::reglages().taille_max = contenu.size() - 1;
    EXPECT_FALSE(maj::telecharger(infos()));
    EXPECT_EQ(maj::etat_telechargement()->valeur("erreur").toString(), "fichier trop gros");
    // The accepted download wrote nothing to the log, so the three lines come from the refused
    // one: a file that is too big is tried three times, like an error from the site.
    EXPECT_EQ(journal().size(), 3);
    EXPECT_FALSE(partiel_present());
}

TEST_F(TelechargementMaj, ErreurDuSiteTroisEssais)
{
    for (const int statut : {404, 503}) {
        site.route("/i.exe", [statut](const httplib::Request&, httplib::Response& r) { r.status = statut; });
        // The list is shared by both rounds of the loop, so it is emptied to count the pauses of
        // one status at a time.
        pauses.clear();
        EXPECT_FALSE(maj::telecharger(infos()));
        // Pauses fall between tries, so three tries give two of them, 2 then 4, and none after the
        // last failure.
        EXPECT_EQ(pauses, QList<int>({2, 4}));
        EXPECT_EQ(maj::etat_telechargement()->valeur("erreur").toString(),
                  QString::fromUtf8("le site a répondu une erreur (réponse %1)").arg(statut));
    }
    const QStringList lignes = journal();
    // Two statuses with three tries each give six lines: indexes 0 to 2 belong to 404 and 3 to 5
    // to 503.
    ASSERT_EQ(lignes.size(), 6);
    EXPECT_EQ(lignes.at(0), QString::fromUtf8("téléchargement de la mise à jour (essai 1) : réponse 404"));
    EXPECT_EQ(lignes.at(2), QString::fromUtf8("téléchargement de la mise à jour (essai 3) : réponse 404"));
    EXPECT_EQ(maj::etat_telechargement()->valeur("etat").toString(), "echec");
}

TEST_F(TelechargementMaj, RedirectionsSuiviesEtAdresseFinaleTestee)
{
    // A second loopback address gives a really different host while staying on this machine, so
    // the redirect leaves the authorised site.
    tests::SiteFactice ailleurs(QStringLiteral("127.0.0.2"));
    ailleurs.route("/i.exe", [this](const httplib::Request&, httplib::Response& r) {
        r.set_content(contenu.toStdString(), "application/octet-stream");
    });
    const QString interdite = ailleurs.adresse() + "/i.exe";
    site.route("/vers-ailleurs", [interdite](const httplib::Request&, httplib::Response& r) {
        r.set_redirect(interdite.toStdString());
    });
    site.route("/vers-ici", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/i.exe"); });
    servir("/i.exe", contenu);
    bool partiel_vu = false;
    QObject contexte;
    QObject::connect(maj::notifieur(), &maj::_Notifieur::progression, &contexte,
                     [&] { partiel_vu = partiel_vu || partiel_present(); }, Qt::DirectConnection);
    EXPECT_FALSE(maj::telecharger(infos("/vers-ailleurs")));
    // The partial file is looked for each time progress is published, not just at the end, since a
    // cleanup after the refusal would otherwise hide that something had been written.
    EXPECT_FALSE(partiel_vu);
    EXPECT_EQ(maj::etat_telechargement()->valeur("erreur").toString(),
              QString::fromUtf8("site non autorisé : ") + interdite);
    // The redirect is followed before the final address is judged, so the other site does receive
    // a request on each of the three tries. The refusal concerns the body, which is not kept.
    EXPECT_EQ(ailleurs.requetes(), 3);
    EXPECT_TRUE(maj::telecharger(infos("/vers-ici")));
}

TEST_F(TelechargementMaj, EmpreinteFausseUnSeulEssai)
{
    QByteArray change = contenu;
    // One byte changes and the length stays at 1000, so the size cannot reveal the difference and
    // the hash has to.
    change[10] = 'X';
    servir("/i.exe", change);
    EXPECT_FALSE(maj::telecharger(infos()));
    // Unlike an HTTP error or an oversized file, a wrong hash ends the download at the first try.
    EXPECT_EQ(site.requetes(), 1);
    EXPECT_EQ(journal(), QStringList({"empreinte incorrecte pour " + site.adresse() + "/i.exe"}));
    EXPECT_EQ(maj::etat_telechargement()->valeur("erreur").toString(),
              QString::fromUtf8("le fichier reçu ne correspond pas à la version annoncée"));
    EXPECT_FALSE(partiel_present());
    EXPECT_FALSE(QFile::exists(dossier() + "/Installer_Tavu_1.29.0.exe"));
}

TEST_F(TelechargementMaj, SiteMuetOuFermeRaisonDuReseau)
{
    site.route("/muet.exe", [](const httplib::Request&, httplib::Response& r) {
        // The response promises 1000 bytes, delivers 3, stalls for 800 ms and then returns false,
        // which makes httplib give up the transfer. The client thus has a body that starts but
        // never completes.
        r.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sortie) {
            sortie.write("abc", 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            return false;
        });
    });
    EXPECT_FALSE(maj::telecharger(infos("/muet.exe"), 1));
    EXPECT_EQ(maj::etat_telechargement()->valeur("erreur").toString(),
              QString::fromUtf8("la connexion internet est trop lente ou s'est coupée"));
    commun::Enregistrement ferme = infos();
    // This case relies on nothing listening on port 1 of the local machine, so that the connection
    // itself fails.
    ferme.definir("installateur", "http://127.0.0.1:1/i.exe");
    EXPECT_FALSE(maj::telecharger(ferme, 1));
    EXPECT_EQ(maj::etat_telechargement()->valeur("erreur").toString(), "pas de connexion internet");
}

TEST_F(TelechargementMaj, RefusSansRienEcrireNiPublier)
{
    const auto etats = etats_pendant([&] {
        // A SHA-256 written in hexadecimal has 64 characters; 63 is refused on its form alone.
        // This refusal, like that of the foreign host below, comes before any request, log line or
        // published state.
        EXPECT_FALSE(maj::telecharger(infos("/i.exe", QString(63, u'a'))));
        commun::Enregistrement interdite = infos();
        interdite.definir("installateur", "https://ailleurs.test/i.exe");
        EXPECT_FALSE(maj::telecharger(interdite));
    });
    EXPECT_TRUE(etats.isEmpty());
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_EQ(site.requetes(), 0);
}

TEST_F(TelechargementMaj, RelanceEtPreparationUnique)
{
    EXPECT_FALSE(maj::reessayer());
    // Un site qui attend un signal du test tient le travail en cours.
    std::atomic<bool> liberer{false};
    std::atomic<int> premiers{0};
    site.route("/i.exe", [&](const httplib::Request&, httplib::Response& r) {
        ++premiers;
        while (!liberer)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Once `liberer` is true it stays so, and later tries get their 404 at once instead of
        // waiting in the loop.
        r.status = 404;
    });
    maj::preparer_en_fond(infos());
    ASSERT_TRUE(attendre_que([&] { return premiers.load() == 1; }));
    // A second request made while the first is running is ignored rather than queued: the stored
    // record must still point to /i.exe, which is also what a later restart will use.
    maj::preparer_en_fond(infos("/autre.exe"));
    EXPECT_FALSE(maj::reessayer());
    {
        // The background work shares this state, so the record is read under its lock.
        const std::lock_guard v(maj::etat().verrou);
        EXPECT_EQ(maj::etat().infos_preparees.valeur("installateur").toString(), site.adresse() + "/i.exe");
    }
    liberer = true;
    ASSERT_TRUE(attendre_que([] { return !maj::etat().en_preparation; }));
    EXPECT_EQ(maj::etat_telechargement()->valeur("etat").toString(), "echec");
    // Après l'échec, la relance repart sur le même installateur.
    servir("/i.exe", contenu);
    QList<commun::Enregistrement> etats;
    QObject contexte;
    // There is no direct connection here: states emitted from another thread are queued to the
    // thread of `contexte`, so the list is modified in the test's own thread.
    QObject::connect(maj::notifieur(), &maj::_Notifieur::progression, &contexte,
                     [&](const commun::Enregistrement& e) { etats.append(e); });
    EXPECT_TRUE(maj::reessayer());
    ASSERT_TRUE(attendre_que([] { return maj::installateur_pret().has_value(); }));
    ASSERT_FALSE(etats.isEmpty());
    EXPECT_EQ(etats.at(0).valeur("etat").toString(), "telechargement");
    // Once an installer is ready there is nothing left to restart, so the answer is false again,
    // as it was before any preparation and during one.
    EXPECT_FALSE(maj::reessayer());
}

}  // namespace

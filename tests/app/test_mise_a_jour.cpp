// Vérification de la version publiée : comparaison, lecture tolérante, adresses
// permises, dossier et journal des mises à jour.
#include "mise_a_jour_test.h"

#include <QJsonObject>
#include <QSignalSpy>

namespace maj = app::mise_a_jour;
using tests::AvecSiteMaj;

namespace {

// Versions are compared part by part as numbers, a missing part counting as zero: 1.21 equals
// 1.21.0, and 1.3 is older than 1.21 because 3 < 21. Leading zeros don't matter. Within a part the
// digits are joined and the rest dropped, so 30-beta2 reads as 302 and beats 30.
TEST(VersionsMaj, ComparaisonPartieParPartie)
{
    struct Cas {
        const char* en_ligne;
        const char* installee;
        bool plus_recente;
    };
    // Twenty-five digits exceed any 64-bit integer, so a conversion to a built-in integer type
    // would overflow. Comparison has to work on the digits themselves.
    const QString vingt_cinq = QStringLiteral("1234567890123456789012345");
    const Cas cas[] = {
        {"1.21", "1.21.0", false},
        {"1.21.1", "1.21", true},
        {"1.3", "1.21", false},
        {"1.30", "1.21", true},
        {"1.30-beta2", "1.30.5", true},
        {"", "0", false},
        {"v", "0.0", false},
        {" 2.0 ", "1.99", true},
        {"1.007", "1.7", false},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(maj::plus_recent(c.en_ligne, c.installee), c.plus_recente) << c.en_ligne << " / " << c.installee;
    // A 25-digit part beats a 24-digit one even though the latter is all nines; comparing the
    // texts character by character would say the opposite.
    EXPECT_TRUE(maj::plus_recent("1." + vingt_cinq, "1.999999999999999999999999"));
    EXPECT_FALSE(maj::plus_recent("1." + vingt_cinq, "1." + vingt_cinq + ".0"));
    EXPECT_TRUE(maj::plus_recent("1.1234567890123456789012346", "1." + vingt_cinq));
    // An empty part between two dots becomes 0 rather than vanishing, otherwise the parts after it
    // would shift and be compared with the wrong ones.
    EXPECT_EQ(maj::_nombres("1..2"), QStringList({"1", "0", "2"}));
    EXPECT_EQ(maj::_nombres(""), QStringList({"0"}));
    EXPECT_EQ(maj::_nombres("1.30-beta2"), QStringList({"1", "302"}));
}

// Reading goes in two steps: strict JSON first, then, if that fails, a search for the known text
// members in the damaged text. Callers get an empty optional when neither yields anything.
TEST(VersionsMaj, LectureToleranteDuFichier)
{
    // JSON strict : la valeur telle quelle.
    const auto valide = maj::lire_version_json(R"({"version":"1.29","version":"1.30","x":[1]})");
    ASSERT_TRUE(valide && valide->isObject());
    // With a repeated key the last value wins, and a version given as text keeps its final zero.
    EXPECT_EQ(valide->toObject().value("version").toString(), "1.30");
    // Virgule oubliée : les cinq membres texte, échappements décodés.
    const auto abime = maj::lire_version_json(
        "{\"version\":\"1.29.0\" \"message\":\"Dites \\\"oui\\\"\",\"lien\":\"https://x\"\n"
        "\"installateur\":\"https://allowed.test/i.exe\",, \"sha256\":\"AB\\u00e9\"}");
    // Two commas are missing and one is doubled, so a strict parser rejects the text; the members
    // must still be found one by one, escaped quotes included.
    ASSERT_TRUE(abime && abime->isObject());
    const QJsonObject o = abime->toObject();
    EXPECT_EQ(o.value("version").toString(), "1.29.0");
    EXPECT_EQ(o.value("message").toString(), "Dites \"oui\"");
    EXPECT_EQ(o.value("lien").toString(), "https://x");
    EXPECT_EQ(o.value("installateur").toString(), "https://allowed.test/i.exe");
    EXPECT_EQ(o.value("sha256").toString(), QString::fromUtf8("ABé"));
    // Saut de ligne brut : JSON invalide, valeur gardée telle quelle ; \q gardé
    // avec sa barre pendant que les autres se décodent.
    const auto brut = maj::lire_version_json("{\"message\":\"a\nb\",\"lien\":\"c\\qd\",\"version\":\"\\u0031\"}");
    ASSERT_TRUE(brut && brut->isObject());
    EXPECT_EQ(brut->toObject().value("message").toString(), "a\nb");
    EXPECT_EQ(brut->toObject().value("lien").toString(), "c\\qd");
    EXPECT_EQ(brut->toObject().value("version").toString(), "1");
    // No known member can be found, which must give no result rather than an empty object.
    EXPECT_FALSE(maj::lire_version_json("rien d'utile"));
    const auto liste = maj::lire_version_json("[1, 2]");
    ASSERT_TRUE(liste);
    // Valid JSON comes back whatever its root, so the caller must check for an object itself;
    // verifier announces nothing for an array or a bare string.
    EXPECT_TRUE(liste->isArray());
    const auto texte = maj::lire_version_json("\"1.30\"");
    ASSERT_TRUE(texte);
    EXPECT_TRUE(texte->isString());
}

TEST(VersionsMaj, AdressesPermisesEtEmpreintes)
{
    maj::reglages().hotes_autorises = {"allowed.test", "code.test"};
    struct Cas {
        const char* url;
        bool permise;
    };
    const Cas cas[] = {
        {"http://localhost:8080/i.exe", true},
        {"http://127.0.0.1/i.exe", true},
        {"https://localhost/i.exe", false},
        {"http://allowed.test/i.exe", false},
        {"ftp://allowed.test/i.exe", false},
        {"https://allowed.test/i.exe", true},
        {"https://dl.allowed.test/i.exe", true},
        {"https://evilallowed.test/i.exe", false},
        {"https://allowed.test.evil/i.exe", false},
        {"HTTPS://DL.ALLOWED.TEST/i.exe", true},
        {"https://user@allowed.test:444/i.exe", true},
        {"pas une adresse", false},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(maj::adresse_autorisee(c.url), c.permise) << c.url;
    // A digest is exactly 64 lower-case hexadecimal characters. Capitals are refused at this
    // level, so whoever reads a published digest has to lower its case first, as verifier does.
    const QString bonne(64, u'a');
    EXPECT_TRUE(maj::_empreinte_valide(bonne));
    EXPECT_FALSE(maj::_empreinte_valide(QString(63, u'a')));
    EXPECT_FALSE(maj::_empreinte_valide(QString(65, u'a')));
    EXPECT_FALSE(maj::_empreinte_valide(QString(63, u'a') + "g"));
    EXPECT_FALSE(maj::_empreinte_valide(QString(64, u'A')));
}

class VerificationMaj : public AvecSiteMaj {};

TEST_F(VerificationMaj, FicheDeLaVersionPlusRecente)
{
    const QString empreinte(64, u'c');
    struct Cas {
        QByteArray corps;
        bool annoncee;
        bool avec_installateur;
    };
    // Each value is padded with spaces to check that verifier trims them before comparing versions
    // and filling the record.
    const QByteArray base = "\"version\":\" 1.29.0 \",\"message\":\" Nouveautés \",\"lien\":\" https://allowed.test/p \"";
    // A faulty installer entry doesn't hide the new version: it is announced without a download.
    // That covers a digest of 63 or 65 characters and an address that is null, false or empty. A
    // byte order mark before the JSON is tolerated. The same version as installed, an array or a
    // bare string gives no record.
    const Cas cas[] = {
        {"{" + base + ",\"installateur\":\" https://dl.allowed.test/i.exe \",\"sha256\":\"" +
             empreinte.toUpper().toLatin1() + "\"}",
         true, true},
        {"{" + base + ",\"installateur\":\"https://allowed.test/i.exe\",\"sha256\":\"" + QByteArray(63, 'c') + "\"}",
         true, false},
        {"{" + base + ",\"installateur\":\"https://allowed.test/i.exe\",\"sha256\":\"" + QByteArray(65, 'c') + "\"}",
         true, false},
        {"{" + base + ",\"installateur\":null,\"sha256\":\"" + empreinte.toLatin1() + "\"}", true, false},
        {"{" + base + ",\"installateur\":false}", true, false},
        {"{" + base + ",\"installateur\":\"\"}", true, false},
        {"\xEF\xBB\xBF{" + base + "}", true, false},
        {"{\"version\":\"1.28.1\"}", false, false},
        {"[{\"version\":\"9\"}]", false, false},
        {"\"9.0\"", false, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.corps.toStdString());
        servir("/version.json", c.corps, "application/json");
        const auto fiche = maj::verifier("1.28.1");
        ASSERT_EQ(fiche.has_value(), c.annoncee);
        if (!fiche)
            continue;
        EXPECT_EQ(fiche->valeur("version").toString(), "1.29.0");
        EXPECT_EQ(fiche->valeur("message").toString(), QString::fromUtf8("Nouveautés"));
        EXPECT_EQ(fiche->valeur("lien").toString(), "https://allowed.test/p");
        // Address and digest are kept or dropped together, so a record that holds an installer
        // also holds the means to check it.
        EXPECT_EQ(fiche->contient("installateur"), c.avec_installateur);
        EXPECT_EQ(fiche->contient("sha256"), c.avec_installateur);
        if (c.avec_installateur) {
            EXPECT_EQ(fiche->valeur("installateur").toString(), "https://dl.allowed.test/i.exe");
            // The file published the digest in capitals; the record holds it in lower case.
            EXPECT_EQ(fiche->valeur("sha256").toString(), empreinte);
        }
    }
}

// The body is read even under status 500. A version written as the number 1.30 loses its zero and
// becomes 1.3, which is still newer than 1.2 but would count as older than 1.21.
TEST_F(VerificationMaj, NombreEtPageDErreurLus)
{
    site.route("/version.json", [](const httplib::Request&, httplib::Response& r) {
        r.status = 500;
        r.set_content("{\"version\":1.30}", "application/json");
    });
    const auto fiche = maj::verifier("1.2");
    ASSERT_TRUE(fiche);
    EXPECT_EQ(fiche->valeur("version").toString(), "1.3");
}

TEST_F(VerificationMaj, SilenceSansReseauNiSiteFiable)
{
    // The spy shows that verifier just returns its result: the count stays at zero even after the
    // successful read at the end.
    QSignalSpy trouvees(maj::notifieur(), &maj::_Notifieur::trouvee);
    // Port fermé.
    maj::reglages().url_version = "http://127.0.0.1:1/version.json";
    EXPECT_FALSE(maj::verifier("1.0"));
    // Site trop lent.
    site.route("/lent.json", [](const httplib::Request&, httplib::Response& r) {
        // The case holds as long as this pause is longer than the waiting time set for the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        r.set_content("{\"version\":\"9\"}", "application/json");
    });
    maj::reglages().url_version = site.adresse() + "/lent.json";
    EXPECT_FALSE(maj::verifier("1.0"));
    // Certificat d'une autorité inconnue.
    const tests::CertificatsTest certificats =
        tests::creer_certificats_test(tests::racine_temporaire() + "/certs");
    const tests::CertificatsTest autre = tests::creer_certificats_test(tests::racine_temporaire() + "/autres", "autre");
    tests::SiteFactice sur(certificats);
    sur.route("/version.json", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("{\"version\":\"9\"}", "application/json");
    });
    maj::reglages().url_version = sur.adresse() + "/version.json";
    // The site's certificate comes from the first authority while the second is the one accepted,
    // so the connection has to fail.
    maj::reglages().certificats_ac = autre.autorite;
    EXPECT_FALSE(maj::verifier("1.0"));
    // La même, signée par l'autorité acceptée : lue.
    maj::reglages().certificats_ac = certificats.autorite;
    // Same site and same answer with just the accepted authority changed, which proves that the
    // refusal above came from the certificate.
    EXPECT_TRUE(maj::verifier("1.0"));
    EXPECT_EQ(trouvees.count(), 0);
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(VerificationMaj, DossierEtJournal)
{
    {
        // Each case has its own block so that its variable object is destroyed before the next one
        // sets another value. Neither a nor b exists yet, so the whole path must be created.
        tests::VariableTemporaire v("TAVU_DOSSIER_MAJ", tests::racine_temporaire() + "/a/b/maj");
        const QString dossier = maj::dossier_mises_a_jour();
        EXPECT_TRUE(QFileInfo(dossier).isDir());
        EXPECT_EQ(QFileInfo(dossier).permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        maj::_noter(QString::fromUtf8("installation de la version 1.29.0 lancée"));
        const QStringList lignes = journal();
        ASSERT_EQ(lignes.size(), 1);
        EXPECT_EQ(lignes.at(0), QString::fromUtf8("installation de la version 1.29.0 lancée"));
        QFile f(dossier + "/mises_a_jour.log");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The helper journal() gives the lines without their time, so the raw file is read to
        // check that each entry starts with date and time.
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ")));
    }
    {
        tests::VariableTemporaire v("TAVU_DOSSIER_MAJ", QString());
        EXPECT_EQ(maj::dossier_mises_a_jour(), QDir::currentPath());
    }
    {
        // Parent qui est un fichier : pas de dossier, pas de ligne, pas d'erreur.
        QFile fichier(tests::racine_temporaire() + "/fichier");
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.close();
        tests::VariableTemporaire v("TAVU_DOSSIER_MAJ", fichier.fileName() + "/maj");
        // Asking for the folder may throw, but writing a line or deleting a file must not: a lost
        // journal line can't be allowed to stop an update. Deleting is also tried on a directory
        // and must stay quiet.
        EXPECT_THROW(maj::dossier_mises_a_jour(), std::runtime_error);
        EXPECT_NO_THROW(maj::_noter("perdu"));
        EXPECT_NO_THROW(maj::_supprimer(fichier.fileName() + "/maj/x"));
        EXPECT_NO_THROW(maj::_supprimer(tests::racine_temporaire()));
    }
}

TEST_F(VerificationMaj, SignalDUnFilDeFondRecuEnFile)
{
    QObject recepteur;
    QThread* fil_recu = nullptr;
    commun::Enregistrement recu;
    // Naming recepteur as context ties the slot to the thread that object lives in, so a signal
    // emitted from another thread is queued instead of running there.
    QObject::connect(maj::notifieur(), &maj::_Notifieur::trouvee, &recepteur,
                     [&](const commun::Enregistrement& e) {
                         fil_recu = QThread::currentThread();
                         recu = e;
                     });
    std::thread([] { emit maj::notifieur()->trouvee({{"version", "1.29.0"}}); }).join();
    // The emitting thread has already ended, yet nothing has arrived: delivery waits until this
    // thread processes its events.
    EXPECT_EQ(fil_recu, nullptr);
    ASSERT_TRUE(attendre_que([&] { return fil_recu != nullptr; }));
    EXPECT_EQ(fil_recu, QCoreApplication::instance()->thread());
    EXPECT_EQ(recu.valeur("version").toString(), "1.29.0");
}

}  // namespace

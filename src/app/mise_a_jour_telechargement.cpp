// Téléchargement de fond de l'installateur, vérifié par son SHA-256.
#include "app/mise_a_jour.h"
#include "app/mise_a_jour_interne.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <httplib.h>

#include <stdexcept>
#include <thread>

namespace app::mise_a_jour {

namespace {

// Received data is regrouped into pieces of this size before being hashed and written, which
// limits disk writes and progress calculations whatever the size of the network packets.
constexpr qint64 TAILLE_MORCEAU = 262144;
constexpr qint64 TAILLE_BLOC = 1048576;
constexpr int REDIRECTIONS_MAX = 10;

// Échec d'un essai, avec le texte que le journal et la raison en clair lisent.
struct EchecEssai : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Empreinte reçue différente de l'annoncée : pas d'autre essai.
struct EmpreinteIncorrecte {};

// The percentage is a QVariant so that a null value can say that the total size is unknown, which
// 0 could not.
commun::Enregistrement etat_telechargement_de(const QString& version, const QVariant& pourcent, qint64 recu,
                                              qint64 total)
{
    return {{QStringLiteral("etat"), QStringLiteral("telechargement")},
            {QStringLiteral("version"), version},
            {QStringLiteral("pourcent"), pourcent},
            {QStringLiteral("recu"), recu},
            {QStringLiteral("total"), total}};
}

// The state receives the plain sentence from _message_erreur, while telecharger logs the raw text.
void publier_echec(const QString& version, const QString& erreur)
{
    _publier_etat({{QStringLiteral("etat"), QStringLiteral("echec")},
                   {QStringLiteral("version"), version},
                   {QStringLiteral("erreur"), _message_erreur(erreur)}});
}

// Texte d'une erreur du client HTTP, avec les mots que la raison en clair reconnaît.
QString texte_erreur_http(httplib::Error erreur)
{
    // These words are chosen for the tests in _message_erreur: "connection timed out" is reported
    // as a slow connection and "connection failed" as no connection. The certificate text matches
    // none of them and is shown as it stands. Changing a text here can change the message shown.
    switch (erreur) {
    case httplib::Error::Connection:
        return QStringLiteral("connection failed");
    case httplib::Error::ConnectionTimeout:
        return QStringLiteral("connection timed out");
    case httplib::Error::Read:
        return QStringLiteral("read timed out or connection cut");
    case httplib::Error::Write:
        return QStringLiteral("write failed: connection cut");
    case httplib::Error::SSLConnection:
        return QStringLiteral("secure connection failed");
    case httplib::Error::SSLServerVerification:
        return QStringLiteral("certificat du site refusé");
    default:
        return QString::fromStdString(httplib::to_string(erreur));
    }
}

void regler_delais(httplib::Client& client)
{
    // The client takes seconds and microseconds separately, so the remainder must be converted:
    // 2500 ms gives 2 s and 500000 µs.
    const auto fixer = [](std::chrono::milliseconds d, auto&& poser) {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
        poser(s.count(), std::chrono::duration_cast<std::chrono::microseconds>(d - s).count());
    };
    fixer(reglages().delai_connexion, [&](auto s, auto us) { client.set_connection_timeout(s, us); });
    fixer(reglages().delai_lecture, [&](auto s, auto us) {
        client.set_read_timeout(s, us);
        client.set_write_timeout(s, us);
    });
}

// Un essai : GET en flux, redirections suivies à la main pour tester
// l'adresse finale avant le premier octet du corps.
QString un_essai(QString url, const QString& attendue, const QString& version, const QString& partiel,
                 const QString& final)
{
    // Ten redirections are followed, which makes at most eleven requests. The client, file, hash
    // and counters are created anew on each pass, so nothing from an earlier answer enters the
    // result.
    for (int saut = 0; saut <= REDIRECTIONS_MAX; ++saut) {
        const QUrl adresse(url);
        if (!adresse.isValid() || adresse.host().isEmpty())
            throw EchecEssai("adresse illisible : " + url.toStdString());
        // port() is -1 when the address names no port; it is then left out and the client uses the
        // scheme's default.
        const QString base = adresse.scheme() + QStringLiteral("://") + adresse.host() +
                             (adresse.port() > 0 ? QLatin1Char(':') + QString::number(adresse.port()) : QString());
        httplib::Client client(base.toStdString());
        regler_delais(client);
        client.set_follow_location(false);
        client.enable_server_certificate_verification(true);
        if (!reglages().certificats_ac.isEmpty())
            client.set_ca_cert_path(reglages().certificats_ac.toStdString());
        QString chemin = adresse.path(QUrl::FullyEncoded);
        if (chemin.isEmpty())
            chemin = QStringLiteral("/");
        if (adresse.hasQuery())
            chemin += QLatin1Char('?') + adresse.query(QUrl::FullyEncoded);

        QString redirection;
        std::optional<QString> refus;
        QFile fichier(partiel);
        QCryptographicHash empreinte(QCryptographicHash::Sha256);
        QByteArray morceau;
        qint64 recu = 0;
        qint64 total = 0;
        bool pourcent_publie = false;
        QVariant dernier_pourcent;

        const auto traiter = [&](const QByteArray& piece) {
            if (piece.isEmpty())
                return;
            recu += piece.size();
            // The limit applies to the bytes really received, so it holds even if Content-Length
            // is missing or false. The piece that exceeds it is not written.
            if (recu > reglages().taille_max)
                throw EchecEssai("fichier trop gros");
            empreinte.addData(piece);
            if (fichier.write(piece) != piece.size())
                throw EchecEssai("écriture impossible : " + fichier.errorString().toStdString());
            // Capped at 99 because the hash and the rename still have to succeed. For a total of
            // 1048576 bytes, the four pieces of 262144 give 25, 50, 75, then 99 instead of 100.
            const QVariant pourcent =
                total != 0 ? QVariant(static_cast<qint64>(std::min<qint64>(recu * 100 / total, 99))) : QVariant();
            // An unchanged percentage is not published again, which spares listeners many
            // identical signals. With an unknown total the percentage stays null, so each piece is
            // published to show the byte count moving.
            if (pourcent.isNull() || !pourcent_publie || pourcent != dernier_pourcent) {
                pourcent_publie = true;
                dernier_pourcent = pourcent;
                _publier_etat(etat_telechargement_de(version, pourcent, recu, total));
            }
        };

        std::exception_ptr erreur_interne;
        const httplib::Result reponse = client.Get(
            chemin.toStdString(), httplib::Headers{},
            [&](const httplib::Response& r) {
                // Returning false stops the request before the body is read; the reason is kept in
                // redirection or refus and handled after Get.
                if (r.status >= 300 && r.status < 400 && r.has_header("Location")) {
                    redirection = QString::fromStdString(r.get_header_value("Location"));
                    return false;
                }
                if (r.status != 200) {
                    refus = QStringLiteral("réponse ") + QString::number(r.status);
                    return false;
                }
                // By now url has been replaced at each hop, so this tests the address that serves
                // the body and not just the one telecharger accepted.
                if (!adresse_autorisee(url)) {
                    refus = QStringLiteral("site non autorisé : ") + url;
                    return false;
                }
                bool ok = false;
                const qint64 annonce = QString::fromStdString(r.get_header_value("Content-Length")).toLongLong(&ok);
                // A missing, unreadable or negative length becomes 0, which traiter treats as an
                // unknown total and which also avoids a division by zero.
                total = ok && annonce >= 0 ? annonce : 0;
                // The file is opened only once the answer is accepted, so redirections and
                // refusals leave no partial file. Truncating discards the remains of an
                // interrupted download.
                if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    refus = QStringLiteral("écriture impossible : ") + fichier.errorString();
                    return false;
                }
                return true;
            },
            [&](const char* donnees, size_t longueur) {
                try {
                    morceau.append(donnees, static_cast<qsizetype>(longueur));
                    // One network packet may complete no piece or several, hence the loop; what is
                    // left waits for the next call.
                    while (morceau.size() >= TAILLE_MORCEAU) {
                        traiter(morceau.left(TAILLE_MORCEAU));
                        morceau.remove(0, TAILLE_MORCEAU);
                    }
                } catch (...) {
                    // The exception is kept and rethrown after Get, so that it does not cross the
                    // HTTP library's own code.
                    erreur_interne = std::current_exception();
                    return false;
                }
                return true;
            });
        // These tests come before the one on reponse: a callback that returned false makes Get
        // report an error too, and its generic text would hide the real cause.
        if (erreur_interne)
            std::rethrow_exception(erreur_interne);
        if (!redirection.isEmpty()) {
            // Location may be relative: "/fichiers/a.exe" keeps the scheme and host of the current
            // address.
            url = adresse.resolved(QUrl(redirection)).toString();
            continue;
        }
        if (refus)
            throw EchecEssai(refus->toStdString());
        if (!reponse)
            throw EchecEssai(texte_erreur_http(reponse.error()).toStdString());
        // Handles the tail smaller than one piece. For 600000 bytes, two pieces cover 524288 and
        // 75712 remain; without this call the file would be cut short and its hash wrong.
        traiter(morceau);
        fichier.close();
        if (fichier.error() != QFileDevice::NoError)
            throw EchecEssai("écriture impossible : " + fichier.errorString().toStdString());
        if (QString::fromLatin1(empreinte.result().toHex()) != attendue)
            throw EmpreinteIncorrecte{};
        // QFile::rename does not overwrite an existing file, so the old one must go first. The
        // final name appears only after the hash has matched, so an interrupted download stays
        // under the "part" name.
        _supprimer(final);
        if (!QFile::rename(partiel, final))
            throw EchecEssai("renommage impossible du fichier téléchargé");
        // Fin heureuse : l'état se vide sans signal, l'installateur est là.
        {
            const std::lock_guard verrou(etat().verrou);
            etat().etat = {};
        }
        return final;
    }
    throw EchecEssai("trop de redirections");
}

// Body of the background thread. The ready record is the announced one plus the local path, and it
// is stored before the signal so that slots can read it through installateur_pret.
void travail(commun::Enregistrement infos)
{
    try {
        const std::optional<QString> chemin = telecharger(infos);
        if (chemin) {
            commun::Enregistrement pret = infos;
            pret.definir(QStringLiteral("chemin"), *chemin);
            {
                const std::lock_guard verrou(etat().verrou);
                etat().pret = pret;
            }
            emit notifieur()->prete(pret);
        }
    } catch (...) {
        // Dossier impossible à créer, erreur inattendue : le travail de fond
        // s'arrête sans rien montrer, un nouvel essai reste possible.
    }
    // Reached on success and on failure alike. It comes after pret is stored, so preparer_en_fond
    // sees at every moment either a preparation under way or a ready installer, and does not start
    // a second download.
    etat().en_preparation = false;
}

}  // namespace

// Keeps only digits and dots, so text received from outside cannot bring a path separator into the
// name. "v1.4.2-beta" gives "Installer_Tavu_1.4.2.exe"; a version with neither digit nor dot gives
// "Installer_Tavu_nouvelle.exe".
QString _nom_fichier(const QString& version)
{
    QString garde;
    for (const QChar ch : version)
        if (ch == u'.' || ch.isDigit())
            garde.append(ch);
    if (garde.isEmpty())
        garde = QStringLiteral("nouvelle");
    return QStringLiteral("Installer_Tavu_") + garde + QStringLiteral(".exe");
}

// Returns lowercase hexadecimal, the form that comparisons must use. Reading by blocks avoids
// loading the whole installer into memory.
QString empreinte_fichier(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw std::runtime_error("Fichier illisible : " + fichier.errorString().toStdString());
    QCryptographicHash empreinte(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray bloc = fichier.read(TAILLE_BLOC);
        if (bloc.isEmpty())
            break;
        empreinte.addData(bloc);
    }
    // An empty block means either the end or a read failure. Without this test, a file read
    // halfway would return the hash of its beginning.
    if (fichier.error() != QFileDevice::NoError)
        throw std::runtime_error("Fichier illisible : " + fichier.errorString().toStdString());
    return QString::fromLatin1(empreinte.result().toHex());
}

void _publier_etat(const commun::Enregistrement& nouvel_etat)
{
    {
        const std::lock_guard verrou(etat().verrou);
        etat().etat = nouvel_etat;
    }
    // Emitted after the lock is released, since a slot run directly may call etat_telechargement,
    // which takes the same mutex.
    emit notifieur()->progression(nouvel_etat);
}

QString _message_erreur(const QString& erreur)
{
    // The order of the tests decides: "connection timed out" contains words from two groups and
    // must meet the timeout group first. "réponse 404" gives the site error with that text in
    // brackets. An unrecognised text is returned cut to 120 characters.
    const QString bas = erreur.toLower();
    const auto contient = [&](std::initializer_list<const char*> mots) {
        for (const char* mot : mots)
            if (bas.contains(QString::fromUtf8(mot)))
                return true;
        return false;
    };
    if (contient({"empreinte"}))
        return QStringLiteral("le fichier reçu ne correspond pas à la version annoncée");
    if (contient({"timed out", "timeout", "délai"}))
        return QStringLiteral("la connexion internet est trop lente ou s'est coupée");
    if (contient({"connection", "resolve", "getaddrinfo", "max retries", "network"}))
        return QStringLiteral("pas de connexion internet");
    if (contient({"réponse"}))
        return QStringLiteral("le site a répondu une erreur (") + erreur + QLatin1Char(')');
    if (contient({"permission", "access", "denied", "space", "espace"}))
        return QStringLiteral("impossible d'écrire le fichier sur ce PC (dossier protégé ou disque plein)");
    return erreur.isEmpty() ? QStringLiteral("erreur inconnue") : erreur.left(120);
}

// Returns the path of a file whose hash matches, or nothing. A refused address or malformed hash
// ends without publishing a state, whereas a failed download leaves an "echec" state.
std::optional<QString> telecharger(const commun::Enregistrement& infos, int essais)
{
    const QString url = commun::texte_valeur(infos.valeur(QStringLiteral("installateur")));
    const QString attendue = commun::texte_valeur(infos.valeur(QStringLiteral("sha256"))).toLower();
    if (!adresse_autorisee(url) || !_empreinte_valide(attendue))
        return std::nullopt;
    const QString version = commun::texte_valeur(infos.valeur(QStringLiteral("version")));
    const QString final = QDir(dossier_mises_a_jour()).filePath(_nom_fichier(version));
    // An installer left by an earlier run is reused if its hash still matches, without any network
    // access.
    if (QFileInfo::exists(final)) {
        try {
            if (empreinte_fichier(final) == attendue)
                return final;
        } catch (const std::runtime_error&) {
            // Illisible : effacé puis téléchargé à nouveau.
        }
        _supprimer(final);
    }
    // Replaces the four characters of ".exe"; the clean-up at startup recognises this ending.
    const QString partiel = final.left(final.size() - 4) + QStringLiteral(".part");
    _publier_etat(etat_telechargement_de(version, qint64(0), 0, 0));
    QString derniere_erreur;
    for (int essai = 1; essai <= essais; ++essai) {
        try {
            // EmpreinteIncorrecte does not derive from std::exception, so it bypasses the retry
            // branch.
            return un_essai(url, attendue, version, partiel, final);
        } catch (const EmpreinteIncorrecte&) {
            _noter(QStringLiteral("empreinte incorrecte pour ") + url);
            _supprimer(partiel);
            publier_echec(version, QStringLiteral("empreinte incorrecte"));
            return std::nullopt;
        } catch (const std::exception& e) {
            derniere_erreur = QString::fromUtf8(e.what());
            _noter(QStringLiteral("téléchargement de la mise à jour (essai ") + QString::number(essai) +
                   QStringLiteral(") : ") + derniere_erreur);
            _supprimer(partiel);
            // The pause grows with each attempt and is skipped after the last: three attempts wait
            // 2 then 4 seconds.
            if (essai < essais && reglages().attendre)
                reglages().attendre(2 * essai);
        }
    }
    publier_echec(version, derniere_erreur);
    return std::nullopt;
}

void preparer_en_fond(const commun::Enregistrement& infos)
{
    {
        const std::lock_guard verrou(etat().verrou);
        // Test and set happen under one lock, so two simultaneous calls cannot both start a
        // thread. The record is kept so that reessayer can use it after a failure.
        if (etat().en_preparation || !etat().pret.vide())
            return;
        etat().en_preparation = true;
        etat().infos_preparees = infos;
    }
    notifieur();
    std::thread(travail, infos).detach();
}

bool reessayer()
{
    commun::Enregistrement infos;
    {
        const std::lock_guard verrou(etat().verrou);
        if (etat().infos_preparees.vide() || !etat().pret.vide() || etat().en_preparation)
            return false;
        infos = etat().infos_preparees;
    }
    // Called once the lock is released, because preparer_en_fond takes the same mutex. It repeats
    // the checks, so a preparation begun in between is not doubled.
    preparer_en_fond(infos);
    return true;
}

std::optional<commun::Enregistrement> installateur_pret()
{
    const std::lock_guard verrou(etat().verrou);
    if (etat().pret.vide())
        return std::nullopt;
    return etat().pret;
}

// Nothing is returned before the first download or after a success, which empties the state; after
// a failure the "echec" record remains until another state is published.
std::optional<commun::Enregistrement> etat_telechargement()
{
    const std::lock_guard verrou(etat().verrou);
    if (etat().etat.vide())
        return std::nullopt;
    return etat().etat;
}

}  // namespace app::mise_a_jour

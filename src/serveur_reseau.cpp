// Côté poste : session, hachage des mots de passe, adresses, client HTTP du fil
// et appels au poste principal.
#include "serveur_reseau.h"
#include "serveur_reseau_interne.h"

#include "commun/texte.h"
#include "hors_ligne.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <unordered_map>

namespace serveur_reseau {

// --- Erreurs ---

ErreurConnexion::ErreurConnexion(const QString& message, std::optional<int> code)
    : commun::Erreur(message), code_(code) {}

ErreurAuthentification::ErreurAuthentification(const QString& message, int statut)
    : commun::Erreur(message), statut_(statut) {}

// The detail becomes the message of the base class, which nom_du_genre returns when the kind has
// no wording of its own.
ErreurTransport::ErreurTransport(Genre genre, const QString& detail)
    : commun::Erreur(detail), genre_(genre) {}

QString ErreurTransport::nom_du_genre() const
{
    switch (genre_) {
    case Genre::Delai:
        return QStringLiteral("délai dépassé");
    case Genre::Injoignable:
        return QStringLiteral("connexion impossible");
    case Genre::AdresseInvalide:
        return QStringLiteral("adresse invalide");
    // Leaves the switch to return the technical detail, the only description available for this
    // kind.
    case Genre::Autre:
        break;
    }
    return message();
}

// --- Session ---

namespace {

QString sans_barre_finale(QString adresse)
{
    while (adresse.endsWith(QLatin1Char('/')))
        adresse.chop(1);
    return adresse;
}

// A value that is not an array gives an empty list and entries that are not text are dropped, so
// malformed access rights grant nothing.
QStringList liste_de_textes(const QJsonValue& valeur)
{
    QStringList liste;
    for (const QJsonValue& v : valeur.toArray())
        if (v.isString())
            liste.append(v.toString());
    return liste;
}

}  // namespace

// The password is not a parameter: a session built this way has none until _definir_mot_de_passe
// is called, and retablir_session cannot renew it before then.
Session::Session(const QString& url_serveur, const QString& jeton, const QJsonObject& utilisateur,
                 bool hors_ligne)
    : url_serveur_(sans_barre_finale(url_serveur)),
      jeton_(jeton),
      utilisateur_(utilisateur),
      hors_ligne_(hors_ligne) {}

// Like the other getters, returns a copy made under the lock, so another thread may renew the
// session while the caller keeps using its value.
QString Session::url_serveur() const
{
    std::lock_guard garde(verrou_);
    return url_serveur_;
}

QString Session::jeton() const
{
    std::lock_guard garde(verrou_);
    return jeton_;
}

QJsonObject Session::utilisateur() const
{
    std::lock_guard garde(verrou_);
    return utilisateur_;
}

bool Session::hors_ligne() const
{
    std::lock_guard garde(verrou_);
    return hors_ligne_;
}

std::optional<QString> Session::_mot_de_passe() const
{
    std::lock_guard garde(verrou_);
    return mot_de_passe_;
}

void Session::_definir_mot_de_passe(const std::optional<QString>& mot_de_passe)
{
    std::lock_guard garde(verrou_);
    mot_de_passe_ = mot_de_passe;
}

// Token, user and offline flag change under one lock. Each getter locks separately, though, so two
// successive calls may fall on either side of a renewal. The address and the remembered password
// are kept.
void Session::renouveler(const QString& jeton, const QJsonObject& utilisateur)
{
    std::lock_guard garde(verrou_);
    jeton_ = jeton;
    utilisateur_ = utilisateur;
    hors_ligne_ = false;
}

// Replaces the value when the key already exists; the other user fields stay untouched.
void Session::modifier_utilisateur(const QString& cle, const QJsonValue& valeur)
{
    std::lock_guard garde(verrou_);
    utilisateur_.insert(cle, valeur);
}

// Takes no lock itself, since utilisateur() does and returns a copy. A missing role gives an empty
// string, which matches none of the known roles.
QString Session::role() const { return utilisateur().value(QStringLiteral("role")).toString(); }

QStringList Session::acces_modules() const
{
    return liste_de_textes(utilisateur().value(QStringLiteral("acces_modules")));
}

bool Session::a_acces_a(const QString& cle) const
{
    // An administrator passes whatever the list holds, even for a key it does not mention.
    return role() == QStringLiteral("admin") || acces_modules().contains(cle);
}

// --- État du processus ---

namespace {

// Protects both the active session and the time of the last synchronisation, which belong to the
// process and not to one session.
std::mutex verrou_etat;
std::shared_ptr<Session> session_courante;
std::optional<QDateTime> moment_derniere_synchro;

}  // namespace

// The returned shared_ptr keeps the session alive for its caller, even if another thread replaces
// or clears the active one meanwhile.
std::shared_ptr<Session> session_active()
{
    std::lock_guard garde(verrou_etat);
    return session_courante;
}

void definir_session_active(std::shared_ptr<Session> session)
{
    std::lock_guard garde(verrou_etat);
    session_courante = std::move(session);
}

// Has no value until definir_derniere_synchro has been called once.
std::optional<QDateTime> derniere_synchro()
{
    std::lock_guard garde(verrou_etat);
    return moment_derniere_synchro;
}

void definir_derniere_synchro(const QDateTime& moment)
{
    std::lock_guard garde(verrou_etat);
    moment_derniere_synchro = moment;
}

// --- Droits par table ---

namespace {

// Keys looked for in the acces_modules list of an account. The fournisseurs key has the same text
// as one of the tables below but is used here as a right.
const QString CLIENT = QStringLiteral("tavuclient");
const QString STOCK = QStringLiteral("tavustock");
const QString FOURNISSEURS = QStringLiteral("fournisseurs");

// Les trois familles de tables : côté client, stock, fournisseurs.
const QStringList TABLES_CLIENT = {"clients", "operations", "tarifs_articles", "tarifs_clients", "pieces"};
const QStringList TABLES_STOCK = {"depots", "articles", "mouvements"};
const QStringList TABLES_FOURNISSEURS = {"fournisseurs", "achats", "paiements_fournisseurs"};

// Clés qui ouvrent la lecture de la table.
QStringList cles_de_lecture(const QString& table)
{
    // One matching key is enough for reading. The articles table gives tavustock and tavuclient,
    // so either module may read it, while writing it takes tavustock alone.
    if (TABLES_CLIENT.contains(table))
        return {CLIENT};
    if (TABLES_STOCK.contains(table))
        return {STOCK, CLIENT};
    // The reading key differs from the writing key of the same tables, which is fournisseurs in
    // cle_d_ecriture.
    if (TABLES_FOURNISSEURS.contains(table))
        return {STOCK};
    // An unknown table gives no key, so it stays closed to everyone but an administrator.
    return {};
}

// La clé qui ouvre l'écriture de la table, vide pour une autre table.
QString cle_d_ecriture(const QString& table)
{
    if (TABLES_CLIENT.contains(table))
        return CLIENT;
    if (TABLES_STOCK.contains(table))
        return STOCK;
    if (TABLES_FOURNISSEURS.contains(table))
        return FOURNISSEURS;
    return {};
}

}  // namespace

bool peut_lire(const QJsonObject& utilisateur, const QString& table)
{
    // Tested before the table, so an administrator can read even a table that belongs to no
    // family.
    if (utilisateur.value(QStringLiteral("role")).toString() == QStringLiteral("admin"))
        return true;
    // The lecture_seule role needs no special case for reading: like other accounts it depends on
    // its modules.
    const QStringList acces = liste_de_textes(utilisateur.value(QStringLiteral("acces_modules")));
    for (const QString& cle : cles_de_lecture(table))
        if (acces.contains(cle))
            return true;
    return false;
}

bool peut_ecrire(const QJsonObject& utilisateur, const QString& table)
{
    const QString role = utilisateur.value(QStringLiteral("role")).toString();
    // Comes before any look at the modules, so this role cannot write even when its list contains
    // the right key.
    if (role == QStringLiteral("lecture_seule"))
        return false;
    if (role == QStringLiteral("admin"))
        return true;
    const QString cle = cle_d_ecriture(table);
    // An unknown table has an empty key. Testing for it first keeps an empty string in the
    // account's list from opening that table.
    return !cle.isEmpty() && liste_de_textes(utilisateur.value(QStringLiteral("acces_modules"))).contains(cle);
}

// --- Mots de passe ---

namespace {

// Both sizes are in bytes and fix the stored format: verifier_mot_de_passe refuses other lengths,
// so changing one would reject the passwords already hashed.
constexpr int OCTETS_SEL = 16;
constexpr int OCTETS_HACHE = 32;

// The same password, salt and iteration count give the same bytes, which is what makes checking
// possible. Changing the iteration count would therefore make existing hashes fail.
QByteArray pbkdf2(const QString& mot_de_passe, const QByteArray& sel)
{
    const QByteArray utf8 = mot_de_passe.toUtf8();
    QByteArray resultat(OCTETS_HACHE, Qt::Uninitialized);
    // OpenSSL returns 1 for success. Throwing otherwise keeps the uninitialized buffer from being
    // taken for a hash.
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(sel.constData()),
                          int(sel.size()), ITERATIONS_PBKDF2, EVP_sha256(), OCTETS_HACHE,
                          reinterpret_cast<unsigned char*>(resultat.data())) != 1)
        throw std::runtime_error("PBKDF2 indisponible");
    return resultat;
}

}  // namespace

QByteArray _octets_aleatoires(int nombre)
{
    QByteArray octets(nombre, Qt::Uninitialized);
    // The buffer starts uninitialized, so a failed draw must throw rather than return bytes that
    // are not random.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(octets.data()), nombre) != 1)
        throw std::runtime_error("générateur aléatoire indisponible");
    return octets;
}

QString hacher_mot_de_passe(const QString& mot_de_passe)
{
    // A fresh salt for each call means that hashing the same password twice gives two different
    // texts. The salt is stored in front of the hash because checking needs it.
    const QByteArray sel = _octets_aleatoires(OCTETS_SEL);
    // The text is 32 hex characters of salt, a dollar sign and 64 of hash, 97 in all.
    return QString::fromLatin1(sel.toHex()) + QLatin1Char('$') + QString::fromLatin1(pbkdf2(mot_de_passe, sel).toHex());
}

bool verifier_mot_de_passe(const QString& mot_de_passe, const QString& stocke)
{
    try {
        const qsizetype dollar = stocke.indexOf(QLatin1Char('$'));
        if (dollar < 0)
            return false;
        const QStringView sel_hex = QStringView(stocke).left(dollar);
        const QStringView hache_hex = QStringView(stocke).mid(dollar + 1);
        using commun::texte::est_hexadecimal;
        // 16 and 32 bytes make 32 and 64 hex characters. The digits must be checked here because
        // fromHex skips invalid characters, which would silently shorten the salt.
        if (sel_hex.size() != 2 * OCTETS_SEL || hache_hex.size() != 2 * OCTETS_HACHE || !est_hexadecimal(sel_hex)
            || !est_hexadecimal(hache_hex))
            return false;
        // The hash is recomputed with the stored salt and compared as lower-case hex, the form
        // hacher_mot_de_passe writes.
        const QByteArray calcule = pbkdf2(mot_de_passe, QByteArray::fromHex(sel_hex.toLatin1())).toHex();
        const QByteArray attendu = hache_hex.toLatin1();
        // CRYPTO_memcmp takes the same time wherever the first difference lies, so the duration
        // says nothing about the hash. The length check above guarantees that both sides hold 64
        // characters.
        return CRYPTO_memcmp(calcule.constData(), attendu.constData(), size_t(calcule.size())) == 0;
    } catch (...) {
        // Empreinte illisible : mot de passe refusé.
        return false;
    }
}

QString normaliser_numero_secours(const QString& texte)
{
    QString reste;
    // Separators go first, so that a plus sign written after a space or a parenthesis still ends
    // up in front.
    for (QChar c : commun::texte::nettoyer(texte))
        if (!commun::texte::est_blanc(c) && c != u'-' && c != u'.' && c != u'(' && c != u')')
            reste.append(c);
    // A plus counts only at the start. The entry +12 (3)4-5 becomes +12345, while a plus found
    // after a letter is dropped with that letter.
    QString resultat = reste.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString();
    for (QChar c : reste)
        if (c.isDigit())
            resultat.append(QChar(u'0' + c.digitValue()));
    return resultat;
}

// --- Adresses ---

namespace {

bool hote_acceptable(QStringView hote)
{
    if (hote.isEmpty())
        return false;
    // Brackets surround an IPv6 address. At least one character is required between them, and only
    // hex digits, colons and dots are allowed: [::1] passes, [] does not.
    if (hote.startsWith(u'[')) {
        if (hote.size() < 3 || !hote.endsWith(u']'))
            return false;
        for (QChar c : hote.mid(1, hote.size() - 2))
            if (!(c == u':' || c == u'.' || commun::texte::est_hexadecimal(QStringView(&c, 1))))
                return false;
        return true;
    }
    // Letters of any script are accepted for machine names. Signs such as @, spaces or a stray
    // colon are refused, so user@poste is not a valid host.
    for (QChar c : hote)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
            return false;
    return true;
}

}  // namespace

QString normaliser_adresse_serveur(const QString& texte)
{
    const QString brut = commun::texte::nettoyer(texte);
    // An empty entry is not an error here: callers receive an empty string and choose their own
    // message.
    if (brut.isEmpty())
        return {};
    // Prepared once for the three points that refuse; it quotes the entry as cleaned, not the part
    // being examined.
    const commun::ErreurValeur refus(QStringLiteral("Adresse invalide : ") + brut);

    QString schema = QStringLiteral("http");
    QStringView reste(brut);
    const qsizetype separateur = reste.indexOf(u"://");
    if (separateur >= 0) {
        schema = reste.left(separateur).toString().toLower();
        reste = reste.mid(separateur + 3);
    }
    if (schema != QStringLiteral("http") && schema != QStringLiteral("https"))
        throw refus;

    // Keeps what comes before the first slash, question mark or hash: poste:9000/x?y is cut to
    // poste:9000, and the rest is dropped.
    qsizetype fin = reste.size();
    for (QChar c : {u'/', u'?', u'#'}) {
        const qsizetype i = reste.indexOf(c);
        if (i >= 0 && i < fin)
            fin = i;
    }
    const QStringView autorite = reste.left(fin);
    const qsizetype crochet = autorite.lastIndexOf(u']');
    const qsizetype deux_points = autorite.lastIndexOf(u':');
    // A colon introduces a port only after the closing bracket. In [::1] the last colon is at 2
    // and the bracket at 4, so there is no port; in [::1]:9000 the colon at 5 comes after it.
    const bool port_donne = deux_points >= 0 && deux_points > crochet;
    const QStringView hote = port_donne ? autorite.left(deux_points) : autorite;
    if (!hote_acceptable(hote))
        throw refus;

    int port = PORT_DEFAUT;
    if (port_donne) {
        const QStringView chiffres = autorite.mid(deux_points + 1);
        // Checking ASCII digits by hand refuses forms that toInt would accept, such as +80. Five
        // characters are enough for the largest port.
        bool lu = !chiffres.isEmpty() && chiffres.size() <= 5;
        for (QChar c : chiffres)
            lu = lu && c >= u'0' && c <= u'9';
        // Unreadable digits become 0 and fall to the range test with the rest. 70000 is read
        // correctly, then refused; an address ending in a bare colon is refused too.
        port = lu ? chiffres.toInt() : 0;
        if (port < 1 || port > 65535)
            throw refus;
    }
    // The port is written even when it is the default, so equal addresses have one form and
    // normalising the result again changes nothing.
    return schema + QStringLiteral("://") + hote.toString() + QLatin1Char(':') + QString::number(port);
}

QString adresse_serveur_pour_ce_poste(const QString& mode_poste, const QString& adresse_principal)
{
    // Any mode other than secondaire, an unknown one included, calls the server on this same
    // machine and ignores the configured address.
    if (mode_poste != QStringLiteral("secondaire"))
        return QStringLiteral("http://127.0.0.1:") + QString::number(PORT_DEFAUT);
    // Needed because normalising an empty entry returns an empty string without throwing.
    if (commun::texte::nettoyer(adresse_principal).isEmpty())
        throw ErreurConnexion(QStringLiteral("Aucune adresse de poste principal n'est configurée. "
                                             "Allez dans Outils > Paramètres pour la renseigner."));
    // A malformed address leaves here as ErreurValeur, whereas a missing one gave ErreurConnexion;
    // callers may meet both.
    return normaliser_adresse_serveur(adresse_principal);
}

QString message_principal_injoignable(const QString& adresse)
{
    return QStringLiteral("Le poste principal ne répond pas à l'adresse ") + adresse
           + QStringLiteral(".\n\nVérifiez, dans l'ordre :\n"
                            "1. Sur le poste principal, Tavu est OUVERT (l'écran de connexion suffit).\n"
                            "2. L'adresse : sur le poste principal, Outils > Paramètres > onglet Réseau affiche "
                            "l'adresse exacte à saisir ici (ex. 192.168.1.50:8091).\n"
                            "3. Les deux PC sont sur le même réseau (même box / même Wi-Fi).\n"
                            "4. Le pare-feu Windows du poste principal laisse passer Tavu (réinstallez Tavu avec "
                            "le dernier installateur, il le règle tout seul).");
}

// --- Client HTTP du fil ---

QJsonDocument ReponseHttp::json() const
{
    // The HTTP status is not judged here: an error reply with a JSON body is returned like any
    // other.
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(corps, &erreur);
    if (erreur.error != QJsonParseError::NoError)
        throw commun::ErreurValeur(QStringLiteral("Réponse qui n'est pas du JSON (code %1).").arg(statut));
    return document;
}

namespace {

// Fichier des autorités de certification du système, vide s'il n'est pas trouvé.
std::string autorites_du_systeme()
{
    // The location depends on the system, so the first file that exists is used.
    for (const char* chemin : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                               "/etc/ssl/cert.pem"})
        if (QFileInfo::exists(QString::fromLatin1(chemin)))
            return chemin;
    return {};
}

// Autorité de test qui remplace celles du système (tests seulement).
std::string& autorites_de_test()
{
    // A local static is built at first use, so it is ready whatever the order in which other
    // globals are initialised.
    static std::string fichier;
    return fichier;
}

ErreurTransport echec_de_transport(httplib::Error erreur, bool delai_ecoule)
{
    using G = ErreurTransport::Genre;
    const QString detail = QString::fromStdString(httplib::to_string(erreur));
    switch (erreur) {
    case httplib::Error::Connection:
        return ErreurTransport(G::Injoignable, detail);
    case httplib::Error::ConnectionTimeout:
        return ErreurTransport(G::Delai, detail);
    // The library gives the same error for a timeout and for a broken connection. The time spent,
    // measured by the caller, tells them apart.
    case httplib::Error::Read:
    case httplib::Error::Write:
        return ErreurTransport(delai_ecoule ? G::Delai : G::Autre, detail);
    default:
        return ErreurTransport(G::Autre, detail);
    }
}

}  // namespace

namespace {

std::atomic<int>& delai_appels_ms()
{
    // Zero means that no delay is imposed and each call keeps its own.
    static std::atomic<int> delai{0};
    return delai;
}

}  // namespace

struct ClientHttp::Prive {
    // Un client par « schéma://hôte:port », pour réutiliser ses connexions.
    std::unordered_map<std::string, std::unique_ptr<httplib::Client>> clients;

    httplib::Client& client(const std::string& origine, bool chiffre)
    {
        // operator[] creates an empty slot for a new origin, and the client is built only then;
        // later calls find it already configured.
        auto& place = clients[origine];
        if (!place) {
            place = std::make_unique<httplib::Client>(origine);
            place->set_keep_alive(true);
            // envoyer has already percent-encoded the path. A second encoding would turn %20 into
            // %2520.
            place->set_url_encode(false);
            if (chiffre) {
                place->enable_server_certificate_verification(true);
                // Read only when a client is created: changing the test file later has no effect
                // on an origin this thread has already contacted over https.
                const std::string autorites = autorites_de_test().empty() ? autorites_du_systeme() : autorites_de_test();
                // With no file found the library's own default applies; verification stays enabled
                // either way.
                if (!autorites.empty())
                    place->set_ca_cert_path(autorites);
            }
        }
        return *place;
    }
};

ClientHttp::ClientHttp() : d_(std::make_unique<Prive>()) {}
// Defined here, where Prive is complete, because unique_ptr needs the full type in order to delete
// it.
ClientHttp::~ClientHttp() = default;

ReponseHttp ClientHttp::envoyer(const QString& methode, const QString& adresse, const EntetesHttp& entetes,
                                const std::optional<EntetesHttp>& parametres, int delai_secondes,
                                const QByteArray& corps, const QString& type_contenu)
{
    using G = ErreurTransport::Genre;
    const QUrl url(adresse, QUrl::StrictMode);
    const QString schema = url.scheme().toLower();
    // Checked before any connection, so a bad address has its own kind of error and does not pass
    // for a network failure.
    if (!url.isValid() || url.host().isEmpty() || (schema != QStringLiteral("http") && schema != QStringLiteral("https")))
        throw ErreurTransport(G::AdresseInvalide, QStringLiteral("adresse invalide : ") + adresse);
    const bool chiffre = schema == QStringLiteral("https");
    // The usual port of the scheme is made explicit, so an address with it and one without share a
    // client.
    const int port = url.port(chiffre ? 443 : 80);
    const QString hote = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets. They are put back, otherwise its colons would
    // run into the one before the port.
    const QString origine = schema + QStringLiteral("://") + (hote.contains(QLatin1Char(':')) ? "[" + hote + "]" : hote)
                            + QLatin1Char(':') + QString::number(port);

    // Starts from the query already in the address: ?x=1 with a parameter y=2 gives ?x=1&y=2.
    QUrlQuery requete(url);
    // Names and values are encoded before being added, because a raw & would begin another
    // parameter: a&b is sent as a%26b.
    if (parametres)
        for (const auto& [nom, valeur] : *parametres)
            requete.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(nom)),
                                 QString::fromUtf8(QUrl::toPercentEncoding(valeur)));
    QString chemin = url.path(QUrl::FullyEncoded);
    // An HTTP request line needs a path, even for an address that stops at the host.
    if (chemin.isEmpty())
        chemin = QStringLiteral("/");
    const QString texte_requete = requete.query(QUrl::FullyEncoded);
    if (!texte_requete.isEmpty())
        chemin += QLatin1Char('?') + texte_requete;

    httplib::Request demande;
    // HTTP methods are case-sensitive, and the comparisons with POST and PUT below rely on upper
    // case.
    demande.method = methode.toUpper().toStdString();
    demande.path = chemin.toStdString();
    for (const auto& [nom, valeur] : entetes)
        demande.set_header(nom.toStdString(), valeur.toStdString());
    // POST and PUT carry a content type even with an empty body; other methods get one only when
    // there is something to send.
    if (!corps.isEmpty() || demande.method == "POST" || demande.method == "PUT") {
        demande.body = corps.toStdString();
        demande.set_header("Content-Type", type_contenu.toStdString());
    }

    httplib::Client& client = d_->client(origine.toStdString(), chiffre);
    const int impose = delai_appels_ms().load();
    // An imposed delay, in milliseconds, replaces the one asked for by the call, which is in
    // seconds.
    const std::chrono::milliseconds delai(impose > 0 ? impose : delai_secondes * 1000);
    const auto secondes = static_cast<time_t>(delai.count() / 1000);
    // The library wants seconds and microseconds apart: 1500 ms gives 1 and 500000.
    const auto microsecondes = static_cast<time_t>(delai.count() % 1000 * 1000);
    // Set again for each request because the client is reused and the previous call may have had
    // another delay.
    client.set_connection_timeout(secondes, microsecondes);
    client.set_read_timeout(secondes, microsecondes);
    client.set_write_timeout(secondes, microsecondes);
    const auto debut = std::chrono::steady_clock::now();
    auto resultat = client.send(demande);
    // False means that no reply came at all. A 404 or a 500 is a reply and is returned normally
    // for the caller to judge.
    if (!resultat) {
        const auto duree = std::chrono::steady_clock::now() - debut;
        // A wait may end slightly early, so a tenth of the delay, at most 100 ms, is tolerated.
        // With 5000 ms a failure counts as a timeout from 4900 ms, and with 300 ms from 270.
        const bool delai_ecoule = duree >= delai - std::min(delai / 10, std::chrono::milliseconds(100));
        throw echec_de_transport(resultat.error(), delai_ecoule);
    }
    ReponseHttp reponse;
    reponse.statut = resultat->status;
    reponse.corps = QByteArray::fromStdString(resultat->body);
    return reponse;
}

void _definir_delai_appels(int millisecondes)
{
    // Zero or a negative number removes the imposed delay.
    delai_appels_ms() = std::max(millisecondes, 0);
}

void _definir_autorites_de_test(const QString& fichier)
{
    autorites_de_test() = fichier.toStdString();
}

QString _autorites_de_test()
{
    return QString::fromStdString(autorites_de_test());
}

ClientHttp& _session_http()
{
    // One client per thread: connections are reused within a thread and never shared between two,
    // so ClientHttp needs no lock. The reference must not be passed to another thread.
    thread_local ClientHttp client;
    return client;
}

// --- Appels au poste principal ---

namespace {

const QString SESSION_EXPIREE = QStringLiteral("Session expirée, reconnectez-vous.");

// The exception is built without an HTTP status, which lets retablir_session tell a network
// failure from a refusal by the server.
ErreurConnexion erreur_de_transport(const ErreurTransport& e)
{
    switch (e.genre()) {
    case ErreurTransport::Genre::Delai:
        return ErreurConnexion(QStringLiteral("Le serveur ne répond pas (délai dépassé)."));
    case ErreurTransport::Genre::Injoignable:
        return ErreurConnexion(QStringLiteral("Impossible de joindre le serveur. Vérifiez l'adresse et le réseau."));
    default:
        return ErreurConnexion(QStringLiteral("Erreur de connexion : ") + e.message());
    }
}

// Le résultat d'une réponse : un objet JSON pour un succès, sinon ErreurConnexion.
QJsonObject lire_reponse(const ReponseHttp& reponse)
{
    const int statut = reponse.statut;
    const QString inattendue = QStringLiteral("Réponse inattendue du serveur (code %1).").arg(statut);
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(reponse.corps, &erreur);
    // The body must be JSON whatever the status. An HTML page sent with a 502 therefore gives the
    // unexpected reply message with that code.
    if (erreur.error != QJsonParseError::NoError)
        throw ErreurConnexion(inattendue, statut);
    if (statut >= 200 && statut < 300) {
        if (!document.isObject())
            throw ErreurConnexion(inattendue, statut);
        return document.object();
    }
    // If the body is not an object or has no text under erreur, the result is empty and a general
    // message with the status takes its place.
    QString message = document.object().value(QStringLiteral("erreur")).toString();
    if (message.isEmpty())
        message = QStringLiteral("Erreur du serveur (code %1).").arg(statut);
    throw ErreurConnexion(message, statut);
}

QJsonObject appeler(const QString& methode, const QString& base, const QString& chemin, const QString& jeton = {},
                    const std::optional<QJsonObject>& corps = std::nullopt, int delai = TIMEOUT_SECONDES)
{
    EntetesHttp entetes;
    // Calls made before login have no token and send no Authorization header.
    if (!jeton.isEmpty())
        entetes.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + jeton});
    // An absent body and an empty object differ: the first sends nothing, the second sends {}.
    const QByteArray octets = corps ? QJsonDocument(*corps).toJson(QJsonDocument::Compact) : QByteArray();
    ReponseHttp reponse;
    try {
        reponse = _session_http().envoyer(methode, base + chemin, entetes, std::nullopt, delai, octets);
    } catch (const ErreurTransport& e) {
        throw erreur_de_transport(e);
    }
    return lire_reponse(reponse);
}

QJsonObject obtenir(const Session& session, const QString& chemin)
{
    // Address and token are read from the session at each call, so a renewed token is used from
    // the next request on.
    return appeler(QStringLiteral("GET"), session.url_serveur(), chemin, session.jeton());
}

QJsonObject poster(const Session& session, const QString& chemin, const QJsonObject& corps)
{
    return appeler(QStringLiteral("POST"), session.url_serveur(), chemin, session.jeton(), corps);
}

// Adresse normalisée pour un appel ; un refus devient ErreurConnexion.
QString adresse_d_appel(const QString& adresse)
{
    QString normalisee;
    try {
        normalisee = normaliser_adresse_serveur(adresse);
    } catch (const commun::ErreurValeur& e) {
        throw ErreurConnexion(e.message());
    }
    // normaliser_adresse_serveur accepts an empty entry, but a call needs an address, so it is
    // refused here.
    if (normalisee.isEmpty())
        throw ErreurConnexion(QStringLiteral("Indiquez l'adresse du serveur."));
    return normalisee;
}

std::shared_ptr<Session> session_de_connexion(const QString& adresse, const QJsonObject& reponse,
                                              const QString& mot_de_passe)
{
    // The whole reply becomes the user record, from which role() and acces_modules() later read.
    // The session is returned without being made the active one.
    auto session = std::make_shared<Session>(adresse, reponse.value(QStringLiteral("jeton")).toString(), reponse);
    // Kept in memory for retablir_session, which logs in again with it, and for
    // definir_numero_secours.
    session->_definir_mot_de_passe(mot_de_passe);
    return session;
}

QJsonArray liste_de(const QJsonObject& reponse, const QString& cle)
{
    const QJsonValue valeur = reponse.value(cle);
    // A missing key is refused too, so that a malformed reply is not mistaken for an empty list.
    if (!valeur.isArray())
        throw ErreurConnexion(QStringLiteral("Réponse inattendue du serveur (code 200)."), 200);
    return valeur.toArray();
}

QJsonValue nul_ou(const std::optional<QString>& texte)
{
    // An explicit null keeps the key in the request instead of leaving it out.
    return texte ? QJsonValue(*texte) : QJsonValue(QJsonValue::Null);
}

}  // namespace

// Reports bad entries and failed connections through the pair rather than by exception: the
// boolean is the result and the text can be shown as it is.
std::pair<bool, QString> tester_adresse(const QString& texte)
{
    QString adresse;
    try {
        adresse = normaliser_adresse_serveur(texte);
    } catch (const commun::ErreurValeur& e) {
        return {false, e.message()};
    }
    if (adresse.isEmpty())
        return {false, QStringLiteral("Aucune adresse indiquée.")};
    try {
        const QJsonObject reponse =
            appeler(QStringLiteral("GET"), adresse, QStringLiteral("/sante"), {}, std::nullopt, TIMEOUT_TEST_ADRESSE_SECONDES);
        // A reply whose ok is not true falls through to the same message as a failed call.
        if (reponse.value(QStringLiteral("ok")).toBool())
            return {true, QStringLiteral("Le poste principal répond à l'adresse ") + adresse + QLatin1Char('.')};
    } catch (const ErreurConnexion&) {
    }
    return {false, message_principal_injoignable(adresse)};
}

bool aucun_compte_existe(const QString& adresse)
{
    // False covers both an existing account and a server that cannot be reached; the answer alone
    // does not tell which. The address only loses its final slashes, so it must already carry its
    // scheme.
    try {
        return appeler(QStringLiteral("GET"), sans_barre_finale(adresse), QStringLiteral("/premier-compte"))
            .value(QStringLiteral("aucun_compte"))
            .toBool(false);
    } catch (const ErreurConnexion&) {
        return false;
    }
}

std::shared_ptr<Session> creer_premier_compte(const QString& adresse, const QString& nom_utilisateur,
                                              const QString& mot_de_passe, const QString& numero_secours)
{
    // Normalised before the request, and the session keeps this form for its later calls.
    const QString base = adresse_d_appel(adresse);
    const QJsonObject reponse = appeler(QStringLiteral("POST"), base, QStringLiteral("/premier-compte"), {},
                                        QJsonObject{{"nom_utilisateur", nom_utilisateur},
                                                    {"mot_de_passe", mot_de_passe},
                                                    {"numero_secours", numero_secours},
                                                    {"poste_nom", QSysInfo::machineHostName()}});
    return session_de_connexion(base, reponse, mot_de_passe);
}

std::shared_ptr<Session> se_connecter(const QString& adresse, const QString& nom_utilisateur,
                                      const QString& mot_de_passe)
{
    const QString base = adresse_d_appel(adresse);
    const QJsonObject reponse = appeler(QStringLiteral("POST"), base, QStringLiteral("/connexion"), {},
                                        QJsonObject{{"nom_utilisateur", nom_utilisateur},
                                                    {"mot_de_passe", mot_de_passe},
                                                    {"poste_nom", QSysInfo::machineHostName()}});
    return session_de_connexion(base, reponse, mot_de_passe);
}

void deconnecter(Session& session)
{
    // The destructor clears the active session even when the request below throws, so the user is
    // logged out locally with the server unreachable. The exception still reaches the caller.
    struct Effacement {
        Session& session;
        ~Effacement()
        {
            std::lock_guard garde(verrou_etat);
            // Compared by address, so logging out an old session does not remove another one that
            // has become active.
            if (session_courante.get() == &session)
                session_courante.reset();
        }
    } effacement{session};
    poster(session, QStringLiteral("/deconnexion"), {});
}

void changer_mot_de_passe(Session& session, const QString& ancien, const QString& nouveau)
{
    // A refusal throws here, and the remembered password then stays the old one, still accepted by
    // the server.
    poster(session, QStringLiteral("/changer-mot-de-passe"), {{"ancien", ancien}, {"nouveau", nouveau}});
    session._definir_mot_de_passe(nouveau);
}

void definir_numero_secours(Session& session, const QString& numero_secours,
                            const std::optional<QString>& ancien_mot_de_passe)
{
    // Sans mot de passe donné, celui de l'ouverture de la session, gardé en mémoire.
    const std::optional<QString> mot_de_passe = ancien_mot_de_passe ? ancien_mot_de_passe : session._mot_de_passe();
    // If neither source has a password, the field is sent as null and the decision is left to the
    // server.
    poster(session, QStringLiteral("/definir-numero-secours"),
           {{"numero_secours", numero_secours}, {"ancien_mot_de_passe", nul_ou(mot_de_passe)}});
}

QString mot_de_passe_oublie(const QString& adresse, const QString& nom_utilisateur, const QString& numero_secours)
{
    // The temporary password comes from the reply; an empty string means that the server did not
    // include one.
    return appeler(QStringLiteral("POST"), adresse_d_appel(adresse), QStringLiteral("/mot-de-passe-oublie"), {},
                   QJsonObject{{"nom_utilisateur", nom_utilisateur}, {"numero_secours", numero_secours}})
        .value(QStringLiteral("mot_de_passe_temporaire"))
        .toString();
}

void retablir_session(Session& session)
{
    const std::optional<QString> mot_de_passe = session._mot_de_passe();
    // Without a remembered password no new login is possible. The error carries 401, the same
    // status as a refused login, so callers handle both alike.
    if (!mot_de_passe || mot_de_passe->isEmpty())
        throw ErreurConnexion(SESSION_EXPIREE, 401);
    const QString nom = session.utilisateur().value(QStringLiteral("nom_utilisateur")).toString();
    std::shared_ptr<Session> nouvelle;
    try {
        // Creates a separate session that serves only to carry the new token and user; the
        // caller's own is left as it was if this fails.
        nouvelle = se_connecter(session.url_serveur(), nom, *mot_de_passe);
    } catch (const ErreurConnexion& e) {
        const auto code = e.code();
        // A code without a value equals none of these, so network failures are rethrown unchanged.
        // Only a refusal by the server makes the offline record be forgotten, and it is then
        // reported as 401.
        if (code == 400 || code == 401 || code == 403) {
            hors_ligne::oublier(nom);
            throw ErreurConnexion(e.message(), 401);
        }
        throw;
    }
    // The existing object is updated rather than replaced, so everyone already holding it uses the
    // new token.
    session.renouveler(nouvelle->jeton(), nouvelle->utilisateur());
    // Must follow the renewal, so that what is memorised for offline use is the fresh user.
    hors_ligne::memoriser(session);
}

QJsonObject identite_serveur(const Session& session)
{
    QJsonObject identite;
    try {
        const QJsonObject reponse = obtenir(session, QStringLiteral("/sante"));
        // Only these three fields are copied, and one missing from the reply is left out rather
        // than set to null.
        for (const QString cle : {"heure", "base", "version"})
            if (reponse.contains(cle))
                identite.insert(cle, reponse.value(cle));
    } catch (const ErreurConnexion&) {
        // A failed call gives an empty object, so callers test for the fields they need instead of
        // catching an exception.
        return {};
    }
    return identite;
}

std::optional<QString> heure_serveur(const Session& session)
{
    const QJsonValue heure = identite_serveur(session).value(QStringLiteral("heure"));
    // Covers both an unreachable server and a reply without a usable time.
    if (!heure.isString())
        return std::nullopt;
    return heure.toString();
}

QJsonArray lister_donnees(const Session& session, const QString& table)
{
    return liste_de(obtenir(session, QStringLiteral("/donnees/") + table), QStringLiteral("items"));
}

ListeDepuis lister_donnees_depuis(const Session& session, const QString& table, std::optional<qint64> depuis)
{
    QString chemin = QStringLiteral("/donnees/") + table;
    // A rank of 0 is still sent, as ?depuis=0; only an absent value leaves the parameter out.
    if (depuis)
        chemin += QStringLiteral("?depuis=") + QString::number(*depuis);
    const QJsonObject reponse = obtenir(session, chemin);
    ListeDepuis liste{liste_de(reponse, QStringLiteral("items")), std::nullopt};
    const QJsonValue rang = reponse.value(QStringLiteral("depuis"));
    // Without a number in the reply the rank stays unset, and the caller can tell that from a rank
    // of 0.
    if (rang.isDouble())
        liste.depuis = rang.toInteger();
    return liste;
}

QJsonObject envoyer_donnee(const Session& session, const QString& table, const QJsonObject& donnees)
{
    return poster(session, QStringLiteral("/donnees/") + table, donnees);
}

QJsonArray lister_comptes(const Session& session)
{
    return liste_de(obtenir(session, QStringLiteral("/comptes")), QStringLiteral("comptes"));
}

qint64 creer_compte(const Session& session, const QString& nom_utilisateur, const QString& mot_de_passe,
                    const QString& role, const QStringList& acces_modules)
{
    // A reply without a numeric id gives 0; a refusal by the server throws before that.
    return poster(session, QStringLiteral("/comptes"),
                  {{"nom_utilisateur", nom_utilisateur},
                   {"mot_de_passe", mot_de_passe},
                   {"role", role},
                   {"acces_modules", QJsonArray::fromStringList(acces_modules)}})
        .value(QStringLiteral("id"))
        .toInteger();
}

void modifier_compte(const Session& session, qint64 id, const QString& role, const QStringList& acces_modules)
{
    // Role and modules are sent together, so the caller must supply both even to change one.
    poster(session, QStringLiteral("/comptes/modifier"),
           {{"id", id}, {"role", role}, {"acces_modules", QJsonArray::fromStringList(acces_modules)}});
}

void definir_mot_de_passe_compte(const Session& session, qint64 id, const QString& mot_de_passe)
{
    poster(session, QStringLiteral("/comptes/mot-de-passe"), {{"id", id}, {"mot_de_passe", mot_de_passe}});
}

void supprimer_compte(const Session& session, qint64 id)
{
    // The reply is ignored: returning normally means that the server accepted, and a refusal
    // arrives as ErreurConnexion.
    poster(session, QStringLiteral("/comptes/supprimer"), {{"id", id}});
}

QJsonArray lister_postes_connectes(const Session& session)
{
    return liste_de(obtenir(session, QStringLiteral("/postes-connectes")), QStringLiteral("postes"));
}

}  // namespace serveur_reseau

// Vérification de la version publiée, services communs de la mise à jour.
#include "app/mise_a_jour.h"
#include "app/mise_a_jour_interne.h"

#include "app/config.h"
#include "commun/dossiers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <httplib.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#ifndef TAVU_URL_VERSION
#define TAVU_URL_VERSION "https://www.tavugestion.invalid/version.json"
#endif
#ifndef TAVU_HOTES_AUTORISES
#define TAVU_HOTES_AUTORISES "tavugestion.invalid,depot-un.invalid,depot-deux.invalid"
#endif

namespace app::mise_a_jour {

namespace {

Reglages reglages_installation()
{
    Reglages r;
    r.url_version = QString::fromUtf8(TAVU_URL_VERSION);
    r.hotes_autorises = QString::fromUtf8(TAVU_HOTES_AUTORISES).split(u',', Qt::SkipEmptyParts);
    r.attendre = [](int secondes) { std::this_thread::sleep_for(std::chrono::seconds(secondes)); };
    return r;
}

// --- JSON strict ---------------------------------------------------------------
// Le lecteur de Qt tolère des caractères de contrôle bruts et des échappements
// inconnus : la grammaire est contrôlée ici avant de lui confier le décodage.

class ControleJson {
public:
    explicit ControleJson(const QByteArray& t) : t_(t) {}

    bool valide()
    {
        blancs();
        if (!valeur())
            return false;
        blancs();
        return i_ == t_.size();
    }

private:
    bool fin() const { return i_ >= t_.size(); }
    char c() const { return fin() ? '\0' : t_.at(i_); }
    void blancs()
    {
        while (!fin() && (c() == ' ' || c() == '\t' || c() == '\n' || c() == '\r'))
            ++i_;
    }
    bool mot(const char* m)
    {
        const qsizetype n = qstrlen(m);
        if (t_.mid(i_, n) != m)
            return false;
        i_ += n;
        return true;
    }
    bool chiffres()
    {
        const qsizetype debut = i_;
        while (!fin() && c() >= '0' && c() <= '9')
            ++i_;
        return i_ > debut;
    }
    bool nombre()
    {
        if (c() == '-')
            ++i_;
        if (c() == '0')
            ++i_;
        else if (!chiffres())
            return false;
        if (c() == '.') {
            ++i_;
            if (!chiffres())
                return false;
        }
        if (c() == 'e' || c() == 'E') {
            ++i_;
            if (c() == '+' || c() == '-')
                ++i_;
            if (!chiffres())
                return false;
        }
        return true;
    }
    bool texte()
    {
        if (c() != '"')
            return false;
        ++i_;
        while (!fin()) {
            const auto octet = static_cast<unsigned char>(c());
            if (octet == '"') {
                ++i_;
                return true;
            }
            if (octet < 0x20)
                return false;
            if (octet == '\\') {
                ++i_;
                const char e = c();
                if (e == 'u') {
                    for (int k = 1; k <= 4; ++k) {
                        const char h = i_ + k < t_.size() ? t_.at(i_ + k) : '\0';
                        if (!std::isxdigit(static_cast<unsigned char>(h)))
                            return false;
                    }
                    i_ += 4;
                } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                    return false;
                }
            }
            ++i_;
        }
        return false;
    }
    bool valeur()
    {
        if (++profondeur_ > 512)
            return false;
        bool ok = false;
        switch (c()) {
        case '{':
            ok = objet();
            break;
        case '[':
            ok = liste();
            break;
        case '"':
            ok = texte();
            break;
        case 't':
            ok = mot("true");
            break;
        case 'f':
            ok = mot("false");
            break;
        case 'n':
            ok = mot("null");
            break;
        default:
            ok = nombre();
        }
        --profondeur_;
        return ok;
    }
    // Suite d'éléments entre deux signes ; un objet a des paires « clé : valeur ».
    bool suite(char fermeture, bool paires)
    {
        ++i_;
        blancs();
        if (c() == fermeture) {
            ++i_;
            return true;
        }
        for (;;) {
            blancs();
            if (paires) {
                if (!texte())
                    return false;
                blancs();
                if (c() != ':')
                    return false;
                ++i_;
                blancs();
            }
            if (!valeur())
                return false;
            blancs();
            if (c() == ',') {
                ++i_;
                continue;
            }
            if (c() != fermeture)
                return false;
            ++i_;
            return true;
        }
    }
    bool objet() { return suite('}', true); }
    bool liste() { return suite(']', false); }

    const QByteArray& t_;
    qsizetype i_ = 0;
    int profondeur_ = 0;
};

// Valeur d'un texte JSON strict, rien s'il ne l'est pas.
std::optional<QJsonValue> decoder_strict(const QString& texte)
{
    const QByteArray octets = texte.toUtf8();
    if (!ControleJson(octets).valide())
        return std::nullopt;
    // Une valeur seule (texte, nombre) passe par une liste d'un élément.
    const QJsonDocument document = QJsonDocument::fromJson("[" + octets + "]");
    if (!document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

const QStringList MEMBRES = {QStringLiteral("version"), QStringLiteral("message"), QStringLiteral("lien"),
                             QStringLiteral("installateur"), QStringLiteral("sha256")};

QString chiffres_sans_zeros(const QString& partie)
{
    QString chiffres;
    for (const QChar ch : partie)
        if (ch >= u'0' && ch <= u'9')
            chiffres.append(ch);
    qsizetype debut = 0;
    while (debut < chiffres.size() - 1 && chiffres.at(debut) == u'0')
        ++debut;
    chiffres = chiffres.mid(debut);
    return chiffres.isEmpty() ? QStringLiteral("0") : chiffres;
}

int comparer_nombres(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

Reglages& reglages()
{
    static Reglages r = reglages_installation();
    return r;
}

Etat& etat()
{
    static Etat e;
    return e;
}

QString URL_VERSION() { return reglages().url_version; }
QStringList HOTES_AUTORISES() { return reglages().hotes_autorises; }

_Notifieur* notifieur()
{
    static _Notifieur* instance = [] {
        qRegisterMetaType<commun::Enregistrement>();
        return new _Notifieur;
    }();
    return instance;
}

QString _texte_membre(const QJsonValue& valeur)
{
    switch (valeur.type()) {
    case QJsonValue::String:
        return valeur.toString();
    case QJsonValue::Double: {
        const double d = valeur.toDouble();
        return d == 0 ? QString() : QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return valeur.toBool() ? QStringLiteral("true") : QString();
    case QJsonValue::Array:
        return valeur.toArray().isEmpty()
                   ? QString()
                   : QString::fromUtf8(QJsonDocument(valeur.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return valeur.toObject().isEmpty()
                   ? QString()
                   : QString::fromUtf8(QJsonDocument(valeur.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

std::optional<QJsonValue> lire_version_json(const QString& texte)
{
    if (auto valeur = decoder_strict(texte))
        return valeur;
    QJsonObject trouves;
    for (const QString& nom : MEMBRES) {
        const QRegularExpression motif(QLatin1Char('"') + QRegularExpression::escape(nom) +
                                       QStringLiteral(R"re("\s*:\s*"((?:[^"\\]|\\[^\n])*)")re"));
        const QRegularExpressionMatch m = motif.match(texte);
        if (!m.hasMatch())
            continue;
        const QString capture = m.captured(1);
        const auto decode = decoder_strict(QLatin1Char('"') + capture + QLatin1Char('"'));
        trouves.insert(nom, decode && decode->isString() ? decode->toString() : capture);
    }
    if (trouves.isEmpty())
        return std::nullopt;
    return QJsonValue(trouves);
}

QStringList _nombres(const QString& version)
{
    QStringList resultat;
    for (const QString& partie : version.trimmed().split(u'.'))
        resultat.append(chiffres_sans_zeros(partie));
    return resultat;
}

bool plus_recent(const QString& en_ligne, const QString& installee)
{
    QStringList a = _nombres(en_ligne);
    QStringList b = _nombres(installee);
    while (a.size() < b.size())
        a.append(QStringLiteral("0"));
    while (b.size() < a.size())
        b.append(QStringLiteral("0"));
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int ordre = comparer_nombres(a.at(i), b.at(i));
        if (ordre != 0)
            return ordre > 0;
    }
    return false;
}

bool adresse_autorisee(const QString& url)
{
    const QUrl adresse(url, QUrl::StrictMode);
    if (!adresse.isValid())
        return false;
    const QString hote = adresse.host().toLower();
    const QString schema = adresse.scheme().toLower();
    if (schema == QLatin1String("http") &&
        (hote == QLatin1String("127.0.0.1") || hote == QLatin1String("localhost")))
        return true;
    if (schema != QLatin1String("https") || hote.isEmpty())
        return false;
    for (const QString& autorise : HOTES_AUTORISES()) {
        const QString domaine = autorise.toLower();
        if (hote == domaine || hote.endsWith(QLatin1Char('.') + domaine))
            return true;
    }
    return false;
}

bool _empreinte_valide(const QString& texte)
{
    static const QRegularExpression motif(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return motif.match(texte).hasMatch();
}

QString dossier_mises_a_jour()
{
    QString dossier;
    if (qEnvironmentVariableIsSet("TAVU_DOSSIER_MAJ")) {
        dossier = qEnvironmentVariable("TAVU_DOSSIER_MAJ");
        if (dossier.isEmpty())
            dossier = QDir::currentPath();
    } else {
        dossier = commun::dossiers::joindre(config::DOSSIER_RACINE(), QStringLiteral("mises_a_jour"));
    }
    const QFileInfo info(dossier);
    if (info.isDir())
        return dossier;
    // Dossier réservé au propriétaire : l'installateur lancé à la fermeture y est
    // vérifié, personne d'autre ne doit pouvoir le remplacer.
    if (!QDir().mkpath(dossier) || !QFileInfo(dossier).isDir())
        throw std::runtime_error("Impossible de créer le dossier des mises à jour : " + dossier.toStdString());
    QFile::setPermissions(dossier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dossier;
}

void _noter(const QString& message)
{
    try {
        QFile journal(QDir(dossier_mises_a_jour()).filePath(QStringLiteral("mises_a_jour.log")));
        if (!journal.open(QIODevice::Append | QIODevice::WriteOnly))
            return;
        const QString ligne = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                              QLatin1Char(' ') + message + QLatin1Char('\n');
        journal.write(ligne.toUtf8());
    } catch (const std::exception&) {
        // Une ligne de journal perdue ne gêne jamais l'appelant.
    }
}

void _supprimer(const QString& chemin)
{
    // Fichier absent, verrouillé, dossier : l'échec du système est avalé.
    QFile::remove(chemin);
}

std::optional<commun::Enregistrement> verifier(const QString& version_installee)
{
    QString texte;
    try {
        const QUrl url(URL_VERSION());
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        const QString base = url.scheme() + QStringLiteral("://") + url.host() +
                             (url.port() > 0 ? QLatin1Char(':') + QString::number(url.port()) : QString());
        httplib::Client client(base.toStdString());
        const auto delai = reglages().delai_version;
        const auto secondes = std::chrono::duration_cast<std::chrono::seconds>(delai);
        const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(delai - secondes);
        client.set_connection_timeout(secondes.count(), micro.count());
        client.set_read_timeout(secondes.count(), micro.count());
        client.set_write_timeout(secondes.count(), micro.count());
        client.set_follow_location(true);
        client.enable_server_certificate_verification(true);
        if (!reglages().certificats_ac.isEmpty())
            client.set_ca_cert_path(reglages().certificats_ac.toStdString().c_str());
        const QString chemin = url.path(QUrl::FullyEncoded).isEmpty() ? QStringLiteral("/")
                                                                      : url.path(QUrl::FullyEncoded);
        const QString requete = chemin + (url.hasQuery() ? QLatin1Char('?') + url.query(QUrl::FullyEncoded) : QString());
        const httplib::Result reponse = client.Get(requete.toStdString());
        if (!reponse)
            return std::nullopt;
        QByteArray corps = QByteArray::fromStdString(reponse->body);
        if (corps.startsWith("\xEF\xBB\xBF"))
            corps.remove(0, 3);
        texte = QString::fromUtf8(corps);
    } catch (const std::exception&) {
        // Réseau absent, nom introuvable, certificat refusé : rien à annoncer.
        return std::nullopt;
    }
    const std::optional<QJsonValue> valeur = lire_version_json(texte);
    if (!valeur || !valeur->isObject())
        return std::nullopt;
    const QJsonObject fichier = valeur->toObject();
    const QString version = _texte_membre(fichier.value(QStringLiteral("version"))).trimmed();
    if (version.isEmpty() || !plus_recent(version, version_installee))
        return std::nullopt;
    commun::Enregistrement fiche{
        {QStringLiteral("version"), version},
        {QStringLiteral("message"), _texte_membre(fichier.value(QStringLiteral("message"))).trimmed()},
        {QStringLiteral("lien"), _texte_membre(fichier.value(QStringLiteral("lien"))).trimmed()}};
    const QString installateur = _texte_membre(fichier.value(QStringLiteral("installateur"))).trimmed();
    const QString empreinte = _texte_membre(fichier.value(QStringLiteral("sha256"))).trimmed().toLower();
    if (!installateur.isEmpty() && adresse_autorisee(installateur) && _empreinte_valide(empreinte)) {
        fiche.definir(QStringLiteral("installateur"), installateur);
        fiche.definir(QStringLiteral("sha256"), empreinte);
    }
    return fiche;
}

}  // namespace app::mise_a_jour

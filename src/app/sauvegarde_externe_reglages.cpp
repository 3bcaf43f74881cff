// Fichiers de réglages des copies externes : lecture tolérante, écriture
// atomique, un verrou par fichier pour les fils qui les changent ensemble.
#include "app/sauvegarde_externe_interne.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace app::sauvegarde_externe::interne {

namespace {

// Loads and saves JSON settings driven by an ordered list of defaults, and supplies the path, date
// and file helpers that go with them. charger overlays the file's known keys on the defaults, and
// texte_json writes back only the keys of that list. enregistrer and modifier hold the mutex kept
// here for the path's text, then write a temporary file and rename it over the real one. That
// mutex is not recursive, so the function passed to modifier must not call either of them for the
// same path.
std::mutex& verrou_du_fichier(const QString& chemin)
{
    static std::mutex garde;
    static std::map<QString, std::unique_ptr<std::mutex>> verrous;
    const std::lock_guard<std::mutex> tenu(garde);
    auto& v = verrous[chemin];
    if (!v)
        v = std::make_unique<std::mutex>();
    return *v;
}

[[noreturn]] void lever(const char* quoi, const std::filesystem::path& chemin, int code)
{
    throw std::filesystem::filesystem_error(quoi, chemin, std::error_code(code, std::generic_category()));
}

QByteArray valeur_json(const QJsonValue& v)
{
    // Un tableau compact d'un seul membre, crochets ôtés : Qt garde les
    // caractères non ASCII tels quels.
    const QByteArray texte = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // A key such as usb_actif is first written as ["usb_actif"]; dropping the first and last bytes
    // leaves the quoted, escaped string.
    return texte.mid(1, texte.size() - 2);
}

void enregistrer_sans_verrou(const QString& chemin, const Defauts& defauts, const QJsonObject& reglages)
{
    const std::filesystem::path fichier = chemin_fs(chemin);
    creer_dossier(fichier.parent_path());
    std::filesystem::path temporaire = fichier;
    // "x.json" gives "x.json.tmp" in the same folder, so the rename stays within one file system.
    temporaire.replace_extension(".json.tmp");
    ecrire_fichier(temporaire, texte_json(defauts, reglages));
    // The rename swaps the whole file at once. charger takes no lock and depends on this to see
    // either the old text or the new one, not a half-written file.
    std::filesystem::rename(temporaire, fichier);
}

}  // namespace

QByteArray texte_json(const Defauts& defauts, const QJsonObject& reglages)
{
    QByteArray texte = "{\n";
    for (qsizetype i = 0; i < defauts.size(); ++i) {
        const auto& [cle, defaut] = defauts[i];
        // Walking the defaults fixes the order of the keys and drops any key that is not in the
        // list.
        const QJsonValue v = reglages.contains(cle) ? reglages.value(cle) : defaut;
        texte += "  " + valeur_json(cle) + ": " + valeur_json(v);
        texte += i + 1 < defauts.size() ? ",\n" : "\n";
    }
    return texte + "}";
}

QJsonObject charger(const QString& chemin, const Defauts& defauts)
{
    QJsonObject reglages;
    // Defaults go in first, so each early return below still gives a complete object.
    for (const auto& [cle, defaut] : defauts)
        reglages.insert(cle, defaut);
    const auto contenu = lire_fichier(chemin_fs(chemin));
    if (!contenu)
        return reglages;
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(*contenu, &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return reglages;
    const QJsonObject lu = document.object();
    for (const auto& [cle, defaut] : defauts) {
        // The value is taken whatever its JSON type, which is why readers such as entier check the
        // type themselves.
        if (lu.contains(cle))
            reglages.insert(cle, lu.value(cle));
    }
    return reglages;
}

void enregistrer(const QString& chemin, const Defauts& defauts, const QJsonObject& reglages)
{
    const std::lock_guard<std::mutex> tenu(verrou_du_fichier(chemin));
    enregistrer_sans_verrou(chemin, defauts, reglages);
}

QJsonObject modifier(const QString& chemin, const Defauts& defauts, const std::function<void(QJsonObject&)>& changer)
{
    const std::lock_guard<std::mutex> tenu(verrou_du_fichier(chemin));
    // Read inside the lock: two threads that both loaded first would each save without the other's
    // change.
    QJsonObject reglages = charger(chemin, defauts);
    changer(reglages);
    enregistrer_sans_verrou(chemin, defauts, reglages);
    return reglages;
}

int entier(const QJsonObject& reglages, const QString& cle, int defaut)
{
    const QJsonValue v = reglages.value(cle);
    if (!v.isDouble())
        return defaut;
    const double d = v.toDouble();
    // Written as a negation so that NaN is refused too; the bounds keep the cast below within the
    // range of int.
    if (!(d > -1e9 && d < 1e9))
        return defaut;
    // Drops the fraction, so 5.9 gives 5.
    return static_cast<int>(d);
}

std::optional<QDateTime> lire_moment(const QString& texte)
{
    if (texte.isEmpty())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(texte, Qt::ISODate);
    if (moment.isValid())
        return moment;
    const QDate jour = QDate::fromString(texte, Qt::ISODate);
    if (jour.isValid())
        return QDateTime(jour, QTime(0, 0));
    return std::nullopt;
}

int jours_entre(const QDate& debut, const QDate& fin)
{
    // The result is signed: 1 March to 8 March gives 7, and the reverse gives -7.
    return static_cast<int>(debut.daysTo(fin));
}

std::filesystem::path chemin_fs(const QString& chemin)
{
    // Goes through Qt's file name encoding so that accented names give the same bytes as QFile
    // uses; depuis_fs is the reverse.
    return std::filesystem::path(QFile::encodeName(chemin).toStdString());
}

QString depuis_fs(const std::filesystem::path& chemin)
{
    return QFile::decodeName(QByteArray::fromStdString(chemin.native()));
}

void creer_dossier(const std::filesystem::path& dossier)
{
    // The parent of a bare file name is an empty path, and there is then nothing to create.
    if (dossier.empty())
        return;
    std::filesystem::create_directories(dossier);
}

void ecrire_fichier(const std::filesystem::path& fichier, const QByteArray& contenu)
{
    const int fd = ::open(fichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        lever("Impossible d'écrire le fichier", fichier, errno);
    qsizetype ecrit = 0;
    // write may accept fewer bytes than asked, so the loop resumes after those already written.
    while (ecrit < contenu.size()) {
        const ssize_t n = ::write(fd, contenu.constData() + ecrit, static_cast<size_t>(contenu.size() - ecrit));
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before close, which may change errno.
            const int code = errno;
            ::close(fd);
            lever("Impossible d'écrire le fichier", fichier, code);
        }
        ecrit += n;
    }
    // Sur le disque avant tout renommage : une coupure ne laisse pas un fichier vide.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int code = errno;
        ::close(fd);
        lever("Impossible d'écrire le fichier", fichier, code);
    }
    // Some file systems report a delayed write error only at close, so its result counts as well.
    if (::close(fd) != 0)
        lever("Impossible d'écrire le fichier", fichier, errno);
}

std::optional<QByteArray> lire_fichier(const std::filesystem::path& fichier)
{
    QFile f(depuis_fs(fichier));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty array, not nullopt; charger then fails to parse it and returns
    // the defaults.
    return f.readAll();
}

}  // namespace app::sauvegarde_externe::interne

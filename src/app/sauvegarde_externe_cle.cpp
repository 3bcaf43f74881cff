// Clé USB : disques candidats, repère du dossier choisi, dossier retrouvé
// quel que soit son point de montage.
#include "app/sauvegarde_externe.h"

#include "app/config.h"
#include "app/sauvegarde_externe_interne.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUuid>

#include <mutex>
#include <sys/stat.h>
#include <system_error>

namespace app::sauvegarde_externe {

namespace in = interne;
namespace fs = std::filesystem;

namespace {

// Recognises a backup folder on a key even after its mount point has changed. configurer writes a
// JSON marker with an identifier into the chosen folder, then stores in the settings that
// identifier, the path relative to the mount and the last full path. trouver_dossier_cle tries the
// last path, then the relative path under each candidate mount, and accepts only a folder whose
// marker carries the stored identifier. Candidates come from /proc/self/mountinfo, filtered by
// type and device, unless a test list is set; this mutex guards that list.
std::mutex g_verrou_racines;
std::optional<QStringList> g_racines_de_test;

// Octal des blancs et barres obliques inverses de mountinfo (« \040 »).
QString decoder_champ(const QByteArray& champ)
{
    QByteArray sortie;
    for (qsizetype i = 0; i < champ.size(); ++i) {
        // Three characters must follow the backslash; a shorter tail is copied unchanged.
        if (champ[i] == '\\' && i + 3 < champ.size()) {
            bool ok = false;
            // In "CLE\040USB" the digits 040 read in base 8 give 32, a space; i then moves 3
            // further and the loop's own step passes the last digit.
            const int code = champ.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                sortie += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        sortie += champ[i];
    }
    // Decoded only once all the bytes are assembled, so a multi-byte character written as several
    // escapes comes out whole.
    return QFile::decodeName(sortie);
}

bool systeme_ecarte(const QString& type)
{
    static const QStringList ecartes = {
        QStringLiteral("nfs"),      QStringLiteral("nfs4"),    QStringLiteral("cifs"),
        QStringLiteral("smb3"),     QStringLiteral("smbfs"),   QStringLiteral("sshfs"),
        QStringLiteral("9p"),       QStringLiteral("afs"),     QStringLiteral("ceph"),
        QStringLiteral("glusterfs"), QStringLiteral("davfs"),  QStringLiteral("iso9660"),
        QStringLiteral("udf"),      QStringLiteral("squashfs"), QStringLiteral("tmpfs"),
        QStringLiteral("ramfs"),    QStringLiteral("overlay"),
    };
    // Plain types must match exactly, while the two fuse names match as prefixes and so cover
    // longer variants.
    return ecartes.contains(type) || type.startsWith(QStringLiteral("fuse.sshfs")) ||
           type.startsWith(QStringLiteral("fuse.rclone"));
}

bool peripherique_ecarte(const QString& nom)
{
    // These are prefixes, so "sr" rejects "sr0"; "zram" needs its own entry because "zram0" does
    // not start with "ram".
    static const QStringList prefixes = {QStringLiteral("loop"), QStringLiteral("ram"), QStringLiteral("zram"),
                                         QStringLiteral("sr"), QStringLiteral("nbd")};
    for (const QString& p : prefixes) {
        if (nom.startsWith(p))
            return true;
    }
    return false;
}

bool disque_local_du_systeme(const QString& nom)
{
    // The kernel lists block devices here under their short names, partitions included, so "sda1"
    // is found as well as "sda".
    return QFileInfo::exists(QStringLiteral("/sys/class/block/") + nom);
}

// Chemin sans séparateur final ni « . » ou « .. ».
fs::path normal(const fs::path& chemin)
{
    fs::path p = chemin.lexically_normal();
    // "/media/cle/" normalises to a path with an empty file name, and parent_path then gives
    // "/media/cle". The root "/" has no relative part and is left as it is.
    if (p.has_relative_path() && !p.has_filename())
        p = p.parent_path();
    return p;
}

// Compares whole components rather than text, so "/media/cle" does not contain "/media/cle2". A
// path counts as inside itself.
bool est_dans(const fs::path& racine, const fs::path& chemin)
{
    auto r = racine.begin();
    auto c = chemin.begin();
    for (; r != racine.end(); ++r, ++c) {
        if (c == chemin.end() || *r != *c)
            return false;
    }
    return true;
}

// Gives an empty string when the marker is missing, is not a JSON object or has no text
// identifier; configurer takes that as a folder not marked yet.
QString identifiant_du_repere(const QString& dossier)
{
    const auto contenu = in::lire_fichier(in::chemin_fs(dossier) / in::chemin_fs(NOM_REPERE));
    if (!contenu)
        return QString();
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(*contenu, &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return QString();
    const QJsonValue v = document.object().value(QStringLiteral("identifiant"));
    return v.isString() ? v.toString() : QString();
}

std::optional<dev_t> volume(const fs::path& chemin)
{
    std::error_code erreur;
    fs::path p = fs::absolute(chemin, erreur);
    if (erreur)
        return std::nullopt;
    p = normal(p);
    // Climbs to the nearest existing ancestor, so a folder not created yet is given the volume it
    // would be created on. The root is its own parent, which ends the loop.
    while (!fs::exists(p, erreur) && p.parent_path() != p)
        p = p.parent_path();
    struct stat etat {};
    if (::stat(p.c_str(), &etat) != 0)
        return std::nullopt;
    return etat.st_dev;
}

}  // namespace

namespace interne {

QStringList racines_montees(const QByteArray& mountinfo, const std::function<bool(const QString&)>& disque_local)
{
    QStringList racines;
    for (const QByteArray& ligne : mountinfo.split('\n')) {
        const QList<QByteArray> champs = ligne.split(' ');
        // The number of optional fields before "-" varies, so type and source are located from
        // that separator. In "36 25 8:17 / /media/cle rw shared:1 - vfat /dev/sdb1 rw" it has
        // index 7, the type 8 and the source 9.
        const qsizetype tiret = champs.indexOf("-");
        // With no optional field the separator has index 6, the lowest valid value; a missing one
        // gives -1 and the line is skipped.
        if (champs.size() < 5 || tiret < 6 || tiret + 2 >= champs.size())
            continue;
        // Un montage d'un sous-dossier (lien d'un dossier ou d'un fichier) n'est pas un disque.
        if (decoder_champ(champs[3]) != QStringLiteral("/"))
            continue;
        const QString point = decoder_champ(champs[4]);
        const QString type = decoder_champ(champs[tiret + 1]);
        const QString source = decoder_champ(champs[tiret + 2]);
        if (systeme_ecarte(type) || !source.startsWith(QStringLiteral("/dev/")))
            continue;
        // Follows links, since a /dev/mapper name usually points to a "dm-0" style device, the
        // name /sys uses. The result is empty when the source does not exist, and the name is then
        // taken from the source itself.
        const QString reel = QFileInfo(source).canonicalFilePath();
        const QString nom = QFileInfo(reel.isEmpty() ? source : reel).fileName();
        if (nom.isEmpty() || peripherique_ecarte(nom) || !disque_local(nom))
            continue;
        // A mount point can appear on several lines when mounts are stacked on it; it is kept
        // once.
        if (!racines.contains(point))
            racines.append(point);
    }
    std::sort(racines.begin(), racines.end(), [](const QString& a, const QString& b) {
        if ((a == QStringLiteral("/")) != (b == QStringLiteral("/")))
            return a == QStringLiteral("/");
        return a < b;
    });
    return racines;
}

}  // namespace interne

QStringList racines_candidates()
{
    {
        // The lock covers only the copy of the test list and is released before the mount table is
        // read.
        const std::lock_guard<std::mutex> tenu(g_verrou_racines);
        if (g_racines_de_test)
            return *g_racines_de_test;
    }
    const auto contenu = in::lire_fichier("/proc/self/mountinfo");
    if (!contenu)
        return {};
    return in::racines_montees(*contenu, disque_local_du_systeme);
}

// An empty optional restores the real mounts, whereas an empty list means that no disk is mounted.
void _definir_racines_de_test(const std::optional<QStringList>& racines)
{
    const std::lock_guard<std::mutex> tenu(g_verrou_racines);
    g_racines_de_test = racines;
}

bool _repere_valide(const QString& dossier, const QString& identifiant)
{
    const auto contenu = in::lire_fichier(in::chemin_fs(dossier) / in::chemin_fs(NOM_REPERE));
    if (!contenu)
        return false;
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(*contenu, &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue v = document.object().value(QStringLiteral("identifiant"));
    return v.isString() && v.toString() == identifiant;
}

std::optional<QString> trouver_dossier_cle()
{
    const Reglages r = charger_reglages();
    const QString identifiant = r.value(QStringLiteral("usb_identifiant")).toString();
    // Without a stored identifier no marker can be matched, so the search stops before touching
    // any disk.
    if (identifiant.isEmpty())
        return std::nullopt;
    const QString relatif = r.value(QStringLiteral("usb_relatif")).toString();
    QStringList essais;
    const QString dernier = r.value(QStringLiteral("usb_dernier_chemin")).toString();
    if (!dernier.isEmpty())
        essais.append(dernier);
    // An empty relative path means that the backup folder is the mount point itself.
    for (const QString& racine : racines_candidates())
        essais.append(relatif.isEmpty() ? racine : in::depuis_fs(in::chemin_fs(racine) / in::chemin_fs(relatif)));
    for (const QString& essai : essais) {
        // The marker decides, not the path: a different key mounted at the same place is passed
        // over.
        if (QFileInfo(essai).isDir() && _repere_valide(essai, identifiant))
            return essai;
    }
    return std::nullopt;
}

bool meme_disque_que_les_donnees(const QString& dossier)
{
    const auto a = volume(in::chemin_fs(dossier));
    const auto b = volume(in::chemin_fs(config::DOSSIER_DONNEES()));
    // If either volume cannot be determined the answer is false, so true means that both were read
    // and are equal.
    return a && b && *a == *b;
}

// The folder and marker are written before the settings, so a failure there throws and leaves the
// previous settings as they were.
Reglages configurer(const QString& dossier, const std::optional<QStringList>& racines)
{
    const fs::path chemin = normal(fs::absolute(in::chemin_fs(dossier)));
    in::creer_dossier(chemin);
    // An identifier already on the key is reused, so settings that recorded it earlier still
    // recognise the folder.
    QString identifiant = identifiant_du_repere(in::depuis_fs(chemin));
    if (identifiant.isEmpty())
        identifiant = QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray repere = "{\"application\": \"Ferolan\", \"identifiant\": \"" + identifiant.toUtf8() + "\"}";
    in::ecrire_fichier(chemin / in::chemin_fs(NOM_REPERE), repere);

    // Les points de montage s'emboîtent (tout est sous « / ») : la racine du
    // dossier est le montage le plus profond qui le contient.
    fs::path racine = chemin.root_path();
    for (const QString& candidate : racines.value_or(racines_candidates())) {
        const fs::path r = normal(in::chemin_fs(candidate));
        // Depth is the number of path components. For "/media/cle/sauvegardes", the candidate "/"
        // counts 1 and "/media/cle" counts 3, so the latter wins and the relative path becomes
        // "sauvegardes".
        if (est_dans(r, chemin) && std::distance(r.begin(), r.end()) > std::distance(racine.begin(), racine.end()))
            racine = r;
    }
    QString relatif = in::depuis_fs(chemin.lexically_relative(racine));
    // "." means that the folder is the mount point; it is stored as an empty string, the form
    // trouver_dossier_cle tests for.
    if (relatif == QStringLiteral(".") || relatif.startsWith(QStringLiteral("..")))
        relatif.clear();

    return in::modifier(_fichier_reglages(), REGLAGES_DEFAUT(), [&](Reglages& r) {
        r.insert(QStringLiteral("usb_actif"), true);
        r.insert(QStringLiteral("usb_identifiant"), identifiant);
        r.insert(QStringLiteral("usb_relatif"), relatif);
        r.insert(QStringLiteral("usb_dernier_chemin"), in::depuis_fs(chemin));
    });
}

}  // namespace app::sauvegarde_externe

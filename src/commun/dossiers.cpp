/*
 * Works out where the program's files live and converts paths between Qt and std::filesystem.
 * racine_des_donnees makes the main choice: it keeps the executable's folder if a data folder is
 * already there or a write probe succeeds, and otherwise falls back to dossier_commun_tavu. Apart
 * from the probe file, these functions only compute paths; creer_dossier is what makes a folder.
 */
#include "commun/dossiers.h"

#include "commun/erreurs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace commun::dossiers {

namespace {

const QString SONDE_ECRITURE = QStringLiteral(".tavu_essai_ecriture");

QString depuis_chemin(const std::filesystem::path& chemin)
{
    return QFile::decodeName(QByteArray::fromStdString(chemin.native()));
}

}  // namespace

std::filesystem::path en_chemin(const QString& chemin)
{
    return std::filesystem::path(QFile::encodeName(chemin).toStdString());
}

QString joindre(const QString& dossier, const QString& nom)
{
    // An absolute `nom` replaces `dossier`: ("/a", "/b") gives "/b", while ("/a/", "b") gives
    // "/a/b" without a doubled slash.
    if (dossier.isEmpty() || nom.startsWith(u'/'))
        return nom;
    if (dossier.endsWith(u'/'))
        return dossier + nom;
    return dossier + u'/' + nom;
}

QString premier_nom_libre(const QString& dossier, const QString& debut, const QString& extension)
{
    QString chemin = joindre(dossier, debut + extension);
    // The number is formatted on its own, so a "%1" inside `debut` stays literal. The name is
    // tested, not reserved: no file is created here.
    for (int n = 2; QFileInfo::exists(chemin); ++n)
        chemin = joindre(dossier, debut + QStringLiteral("_%1").arg(n) + extension);
    return chemin;
}

QString dossier_commun_tavu()
{
    QString racine;
    if (qEnvironmentVariableIsSet("PROGRAMDATA"))
        racine = qEnvironmentVariable("PROGRAMDATA");
    else if (!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
        racine = qEnvironmentVariable("XDG_DATA_HOME");
    else
        racine = joindre(QDir::homePath(), QStringLiteral(".local/share"));
    return joindre(racine, QStringLiteral("Tavu"));
}

QString dossier_de_l_exe()
{
    std::error_code erreur;
    // Une AppImage tourne depuis un montage temporaire : son fichier lancé fait foi.
    const std::filesystem::path lance = qEnvironmentVariableIsEmpty("APPIMAGE")
                                            ? std::filesystem::path("/proc/self/exe")
                                            : en_chemin(qEnvironmentVariable("APPIMAGE"));
    const auto exe = std::filesystem::canonical(lance, erreur);
    if (erreur)
        return QDir::currentPath();
    return depuis_chemin(exe.parent_path());
}

bool inscriptible(const QString& dossier)
{
    QFile sonde(joindre(dossier, SONDE_ECRITURE));
    if (!sonde.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    sonde.close();
    // A folder that lets the probe be created but not removed counts as not writable.
    return sonde.remove();
}

QString racine_des_donnees(const QString& dossier_exe)
{
    // Existing data wins over the probe, so a read-only folder that already holds data is still
    // chosen.
    for (const char* marque : {"donnees", "donnees_tavustock"})
        if (QFileInfo::exists(joindre(dossier_exe, QString::fromLatin1(marque))))
            return dossier_exe;
    if (inscriptible(dossier_exe))
        return dossier_exe;
    return dossier_commun_tavu();
}

void creer_dossier(const QString& chemin)
{
    if (chemin.isEmpty())
        return;  // le dossier de travail
    std::error_code erreur;
    // The error_code overload lets the failure leave as ErreurFichier, with the path attached.
    std::filesystem::create_directories(en_chemin(chemin), erreur);
    if (erreur)
        throw ErreurFichier(QStringLiteral("Impossible de créer le dossier « %1 » : %2")
                                .arg(chemin, QString::fromLocal8Bit(erreur.message())),
                            chemin);
}

}  // namespace commun::dossiers

// Fichiers de sauvegarde des deux bases : contrôle d'un fichier et copie de son
// contenu dans la base ouverte.
#include "commun/sqlite.h"

#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <climits>
#include <cmath>

namespace commun::sqlite {

namespace {

// Copie du fichier reconstruite à la taille de page de la base ouverte, puis
// copiée dans celle-ci ; le dossier de conversion disparaît dans tous les cas.
void copier_avec_conversion(const QString& fichier_source, Connexion& cible, std::chrono::milliseconds attente_max)
{
    const qint64 taille_page = cible.valeur(QStringLiteral("PRAGMA page_size")).toLongLong();
    QTemporaryDir dossier(QDir::tempPath() + QStringLiteral("/tavu_restauration_XXXXXX"));
    if (!dossier.isValid())
        throw ErreurFichier(
            QStringLiteral("Impossible de créer le dossier de conversion : %1").arg(dossier.errorString()),
            QDir::tempPath());
    const QString copie = dossier.filePath(QStringLiteral("copie.db"));
    // Le journal WAL d'un fichier qui en a un suit sa base : sans lui, la copie
    // perdrait ce que la vérification a vu.
    for (const QString& suffixe : {QString(), QStringLiteral("-wal")}) {
        const QString origine = fichier_source + suffixe;
        if (!suffixe.isEmpty() && !QFileInfo::exists(origine))
            continue;
        if (!QFile::copy(origine, copie + suffixe))
            throw ErreurFichier(QStringLiteral("Impossible de copier « %1 » pour la conversion.").arg(origine),
                                origine);
    }
    // La connexion se ferme avant que le dossier ne soit effacé.
    const auto conversion = ouvrir_fichier(copie);
    // Une base en WAL ne peut pas changer de taille de page : le mode d'abord.
    conversion->executer(QStringLiteral("PRAGMA journal_mode = DELETE"));
    conversion->executer(QStringLiteral("PRAGMA page_size = %1").arg(taille_page));
    conversion->executer(QStringLiteral("VACUUM"));
    copier_base(*conversion, cible, attente_max);
}

}  // namespace

const QString MESSAGE_BASE_ENDOMMAGEE = QStringLiteral(
    "Base endommagée : le contrôle d'intégrité de ce fichier a échoué, il ne peut pas être restauré. Choisissez "
    "une autre sauvegarde.");

std::unique_ptr<Connexion> ouvrir_fichier(const QString& chemin, Connexion::Mode mode)
{
    auto conn = std::make_unique<Connexion>(QFileInfo(chemin).absoluteFilePath(), mode);
    conn->executer(QStringLiteral("PRAGMA busy_timeout = 5000"));
    return conn;
}

SauvegardeControlee controler_sauvegarde(const QString& fichier, const QStringList& tables,
                                         const QString& refus_tables)
{
    if (!QFileInfo(fichier).isFile())
        return {nullptr, QStringLiteral("Le fichier n'existe pas."), {}};
    std::unique_ptr<Connexion> conn;
    try {
        conn = ouvrir_fichier(fichier, Connexion::Mode::LectureSeule);
    } catch (const ErreurSqlite& e) {
        return {nullptr, QStringLiteral("Fichier illisible : ") + e.message(), {}};
    }

    QString integrite;
    try {
        integrite = conn->valeur(QStringLiteral("PRAGMA integrity_check")).toString();
    } catch (const ErreurSqlite&) {
        return {nullptr, QStringLiteral("Ce fichier n'est pas une base SQLite."), {}};
    }
    if (integrite != QStringLiteral("ok"))
        return {nullptr, MESSAGE_BASE_ENDOMMAGEE, integrite.section(u'\n', 0, 0)};

    QSet<QString> presentes;
    for (const auto& ligne : conn->lignes(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        presentes.insert(ligne.valeur(0).toString());
    for (const QString& requise : tables)
        if (!presentes.contains(requise))
            return {nullptr, refus_tables, {}};
    return {std::move(conn), QString(), {}};
}

void copier_fichier_dans_base(const QString& fichier_source, Connexion& cible, std::chrono::milliseconds attente_max)
{
    cible.valider();
    {
        const auto source = ouvrir_fichier(fichier_source, Connexion::Mode::LectureSeule);
        try {
            copier_base(*source, cible, attente_max);
            return;
        } catch (const ErreurSqlite& e) {
            // Une page corrompue, un fichier qui n'est pas une base : tels quels.
            if (!e.operationnelle())
                throw;
        }
    }
    copier_avec_conversion(fichier_source, cible, attente_max);
}

}  // namespace commun::sqlite

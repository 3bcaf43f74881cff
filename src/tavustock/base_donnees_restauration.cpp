// Vérification d'un fichier de base de stock et restauration dans la base ouverte.
#include "tavustock/base_donnees.h"

#include "commun/dossiers.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/nombres.h"
#include "tavustock/base_donnees_interne.h"
#include "tavustock/config.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <climits>
#include <cmath>

namespace tavustock::base_donnees {

namespace {

// Chemin absolu : ouvert tel quel (jamais lu comme une URI), un « ? » ou un
// « # » du nom ne peut pas désigner un autre fichier.
std::unique_ptr<Connexion> ouvrir_en_lecture(const QString& fichier)
{
    return _ouvrir_simple(QFileInfo(fichier).absoluteFilePath(), Connexion::Mode::LectureSeule);
}

// Version lue d'une valeur stockée : nombre tronqué, ou texte d'un entier décimal.
std::optional<int> lire_version(const QVariant& valeur)
{
    std::optional<qint64> entier;
    switch (commun::genre(valeur)) {
    case commun::Genre::Entier:
        entier = valeur.toLongLong();
        break;
    case commun::Genre::Reel:
        if (std::isfinite(valeur.toDouble()) && std::fabs(valeur.toDouble()) < 1e18)
            entier = static_cast<qint64>(std::trunc(valeur.toDouble()));
        break;
    case commun::Genre::Texte:
        entier = commun::nombres::lire_entier(valeur.toString());
        break;
    default:
        break;
    }
    if (!entier || *entier < INT_MIN || *entier > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*entier);
}

// Échecs de la copie directe qui justifient une conversion (tailles de page
// différentes sous WAL : SQLITE_READONLY).
bool a_convertir(const ErreurSqlite& erreur)
{
    switch (erreur.code()) {
    case SQLITE_ERROR: case SQLITE_PERM: case SQLITE_ABORT: case SQLITE_READONLY:
    case SQLITE_INTERRUPT: case SQLITE_IOERR: case SQLITE_FULL: case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL: case SQLITE_EMPTY: case SQLITE_SCHEMA:
        return true;
    default:
        return false;
    }
}

// Copie du fichier reconstruite à la taille de page de la base ouverte, puis
// copiée dans celle-ci ; le dossier de conversion disparaît dans tous les cas.
void copier_avec_conversion(const QString& fichier_source, Connexion& cible)
{
    const qint64 taille_page = cible.valeur(QStringLiteral("PRAGMA page_size")).toLongLong();
    QTemporaryDir dossier(QDir::tempPath() + QStringLiteral("/tavu_restauration_XXXXXX"));
    if (!dossier.isValid())
        throw commun::ErreurFichier(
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
            throw commun::ErreurFichier(
                QStringLiteral("Impossible de copier « %1 » pour la conversion.").arg(origine), origine);
    }
    // La connexion se ferme avant que le dossier ne soit effacé.
    const auto conversion = _ouvrir_simple(copie);
    // Une base en WAL ne peut pas changer de taille de page : le mode d'abord.
    conversion->executer(QStringLiteral("PRAGMA journal_mode = DELETE"));
    conversion->executer(QStringLiteral("PRAGMA page_size = %1").arg(taille_page));
    conversion->executer(QStringLiteral("VACUUM"));
    commun::sqlite::copier_base(*conversion, cible, commun::sqlite::SANS_LIMITE);
}

}  // namespace

ResumeSauvegarde verifier_sauvegarde(const QString& fichier_source)
{
    if (!QFileInfo(fichier_source).isFile())
        throw SauvegardeInvalide(QStringLiteral("Le fichier n'existe pas."));
    std::unique_ptr<Connexion> conn;
    try {
        conn = ouvrir_en_lecture(fichier_source);
    } catch (const ErreurSqlite& e) {
        throw SauvegardeInvalide(QStringLiteral("Fichier illisible : ") + e.message());
    }

    QString integrite;
    try {
        integrite = conn->valeur(QStringLiteral("PRAGMA integrity_check")).toString();
    } catch (const ErreurSqlite&) {
        throw SauvegardeInvalide(QStringLiteral("Ce fichier n'est pas une base SQLite."));
    }
    if (integrite != QStringLiteral("ok"))
        throw SauvegardeInvalide(QStringLiteral("Base endommagee : ") + integrite);

    QSet<QString> tables;
    for (const auto& ligne : conn->lignes(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        tables.insert(ligne.valeur(0).toString());
    for (const char* requise : {"articles", "depots", "stock"})
        if (!tables.contains(QString::fromLatin1(requise)))
            throw SauvegardeInvalide(QStringLiteral("Ce fichier ne contient pas les tables articles, depots et stock."));

    ResumeSauvegarde resume;
    resume.articles = conn->valeur(QStringLiteral("SELECT COUNT(*) FROM articles")).toLongLong();
    resume.depots = conn->valeur(QStringLiteral("SELECT COUNT(*) FROM depots")).toLongLong();
    if (tables.contains(QStringLiteral("parametres"))) {
        if (const auto ligne = conn->premiere_ligne(
                QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'version_schema'")))
            resume.version = lire_version(ligne->valeur(0)).value_or(1);
    }
    return resume;
}

void _copier_dans_la_base(const QString& fichier_source)
{
    Connexion& cible = connexion();
    cible.valider();
    {
        const auto source = ouvrir_en_lecture(fichier_source);
        try {
            commun::sqlite::copier_base(*source, cible, commun::sqlite::SANS_LIMITE);
            return;
        } catch (const ErreurSqlite& e) {
            if (!a_convertir(e))
                throw;
        }
    }
    copier_avec_conversion(fichier_source, cible);
}

QString _chemin_avant_restauration(const QString& horodatage)
{
    const QString debut = QStringLiteral("avant_restauration_") + horodatage;
    QString chemin = commun::dossiers::joindre(config::DOSSIER_SAUVEGARDES(), debut + QStringLiteral(".db"));
    for (int n = 2; QFileInfo::exists(chemin); ++n)
        chemin = commun::dossiers::joindre(config::DOSSIER_SAUVEGARDES(), debut + QStringLiteral("_%1.db").arg(n));
    return chemin;
}

QString restaurer(const QString& fichier_source)
{
    verifier_sauvegarde(fichier_source);
    const QString horodatage = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss"));
    const QString surete = sauvegarder(_chemin_avant_restauration(horodatage));
    _copier_dans_la_base(fichier_source);
    initialiser();
    return surete;
}

}  // namespace tavustock::base_donnees

// Restauration des deux bases ensemble depuis une sauvegarde.
#include "sauvegarde_commune.h"

#include "app/base_donnees.h"
#include "app/depot_parametres.h"
#include "commun/dossiers.h"
#include "taches_fond.h"
#include "tavustock/base_donnees.h"
#include "tavustock/config.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>

namespace sauvegarde_commune {

namespace {

// Guards the hook below, which may be set from one thread while a restoration reads it on another.
std::mutex g_verrou_crochet;
std::function<void(const QString&)> g_crochet_copie_stock;

// The name starts with tavu_ and ends in .zip, so the safety archive appears in lister() with the
// others.
QString nom_de_securite()
{
    const QString debut = QStringLiteral("tavu_avant_restauration_") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH'h'mmss"));
    return commun::dossiers::premier_nom_libre(dossier(), debut, QStringLiteral(".zip"));
}

// Base de stock mise en place sur un poste qui n'en avait pas : copiée à côté
// puis renommée, pour ne jamais laisser une base à moitié copiée.
void mettre_en_place_stock(const QString& extrait)
{
    const QString destination = tavustock::config::FICHIER_BASE();
    const QString provisoire = destination + QStringLiteral(".partiel");
    // The stock module is closed before its file is put in place and initialised again once the
    // rename is done.
    tavustock::base_donnees::fermer();
    // QFile::copy refuses to overwrite, so a leftover from an interrupted attempt would block the
    // copy.
    QFile::remove(provisoire);
    try {
        if (!QFile::copy(extrait, provisoire))
            throw commun::ErreurFichier(
                QStringLiteral("Impossible de copier la base de stock vers « %1 ».").arg(provisoire), provisoire);
        std::function<void(const QString&)> crochet;
        {
            // The hook is copied under the lock and called outside it, so it can itself change the
            // hook without deadlock.
            const std::lock_guard<std::mutex> tenu(g_verrou_crochet);
            crochet = g_crochet_copie_stock;
        }
        // Runs between copy and rename: if it throws, the partial file is deleted and the
        // destination is never created.
        if (crochet)
            crochet(provisoire);
        std::error_code erreur;
        std::filesystem::rename(commun::dossiers::en_chemin(provisoire), commun::dossiers::en_chemin(destination),
                                erreur);
        if (erreur)
            throw commun::ErreurFichier(QStringLiteral("Impossible de mettre la base de stock en place : %1")
                                            .arg(QString::fromStdString(erreur.message())),
                                        destination);
    } catch (...) {
        QFile::remove(provisoire);
        throw;
    }
    // Outside the try because the partial file no longer exists by now; an error here leaves the
    // new database in place.
    tavustock::base_donnees::initialiser();
}

void restaurer_archive(const QString& fichier, bool garder_comptes)
{
    QTemporaryDir travail(QDir::tempPath() + QStringLiteral("/tavu_restauration_XXXXXX"));
    if (!travail.isValid())
        throw commun::ErreurFichier(
            QStringLiteral("Impossible de créer le dossier temporaire : %1").arg(travail.errorString()), QDir::tempPath());
    // Extracted again because the folder used by verifier was deleted when it returned.
    _extraire(fichier, travail.path());
    app::base_donnees::restaurer(travail.filePath(NOM_CLIENTS), garder_comptes);
    const QString stock = travail.filePath(NOM_STOCK);
    // An archive without stock leaves the stock database of this machine as it is.
    if (!QFileInfo(stock).isFile())
        return;
    commun::dossiers::creer_dossier(tavustock::config::DOSSIER_DONNEES());
    // An existing stock database is replaced by its own module; otherwise the file is installed
    // directly.
    if (QFileInfo(tavustock::config::FICHIER_BASE()).isFile())
        tavustock::base_donnees::restaurer(stock);
    else
        mettre_en_place_stock(stock);
}

}  // namespace

void _definir_crochet_copie_stock_de_test(std::function<void(const QString&)> crochet)
{
    const std::lock_guard<std::mutex> tenu(g_verrou_crochet);
    g_crochet_copie_stock = std::move(crochet);
}

QString restaurer(const QString& fichier, bool garder_comptes)
{
    // Aucune tâche ne doit lire ou copier une base pendant qu'elle est remplacée.
    taches_fond::attendre();
    // Done before anything is written: a refused file throws here, with no safety archive made and
    // no database changed.
    const Verification v = verifier(fichier);
    // Saves the current state before the first replacement. If it fails, the restoration stops;
    // otherwise its path is returned to the caller.
    const QString securite = creer(nom_de_securite());
    if (v.ancien_format)
        app::base_donnees::restaurer(fichier, garder_comptes);
    else
        restaurer_archive(fichier, garder_comptes);
    // Sur le principal, les postes secondaires doivent voir que ses données ont changé.
    if (app::depot::mode_poste() == QStringLiteral("principal"))
        app::depot::nouvelle_identite_base();
    return securite;
}

}  // namespace sauvegarde_commune

// Sauvegardes du jour et de fermeture, faites en arrière-plan.
#include "sauvegarde_commune.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "commun/dossiers.h"
#include "commun/sqlite.h"
#include "diagnostic.h"
#include "taches_fond.h"
#include "tavustock/base_donnees.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace sauvegarde_commune {

namespace {

// Garde les `jours_conserves` dernières archives du jour, par nom ; une
// archive qui ne s'efface pas reste, sans un mot.
void tourner_archives_du_jour(int jours_conserves)
{
    QStringList archives =
        QDir(dossier()).entryList({PREFIXE_AUTO + QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i + jours_conserves < archives.size(); ++i)
        QFile::remove(commun::dossiers::joindre(dossier(), archives[i]));
}

}  // namespace

bool _a_sauvegarder()
{
    commun::sqlite::Connexion& conn = app::base_donnees::connexion();
    if (!app::base_donnees::_table_existe(conn, QStringLiteral("clients")))
        return false;
    return conn.valeur(QStringLiteral("SELECT COUNT(*) FROM clients")).toLongLong() > 0 || _stock_utilise();
}

std::optional<QString> automatique(int jours_conserves)
{
    if (!_a_sauvegarder())
        return std::nullopt;
    const QString chemin = commun::dossiers::joindre(
        dossier(), PREFIXE_AUTO + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".zip"));
    if (!QFileInfo::exists(chemin))
        creer(chemin);
    tourner_archives_du_jour(jours_conserves);
    return chemin;
}

std::optional<QString> fermeture()
{
    if (!_a_sauvegarder())
        return std::nullopt;
    return creer(commun::dossiers::joindre(dossier(), NOM_FERMETURE));
}

void _valider_ecritures_en_cours()
{
    for (commun::sqlite::Connexion* connexion : {app::base_donnees::_connexion(), tavustock::base_donnees::_connexion()}) {
        if (!connexion)
            continue;
        try {
            connexion->valider();
        } catch (...) {
            // La sauvegarde prendra ce qui était déjà validé.
        }
    }
}

void automatique_en_fond()
{
    _valider_ecritures_en_cours();
    taches_fond::lancer(QStringLiteral("sauvegarde-du-jour"), [] { automatique(); });
}

void _travail_de_fermeture()
{
    try {
        fermeture();
    } catch (...) {
        taches_fond::_noter(QStringLiteral("sauvegarde de fermeture en echec : ") +
                            diagnostic::rapport_exception(std::current_exception()).texte());
    }
    // Une erreur de la copie sur clé finit la tâche : le coureur la note.
    if (const auto resultat = app::sauvegarde_externe::copier_si_necessaire())
        app::sauvegarde_externe::_noter_resultat(*resultat);
    try {
        if (const auto resultat = app::sauvegarde_drive::copier_si_necessaire())
            app::sauvegarde_drive::_noter_resultat(*resultat);
    } catch (const std::exception& e) {
        // La copie Google Drive sera retentée à la prochaine occasion.
        taches_fond::_noter(QStringLiteral("copie Google Drive de fermeture en echec : ") + QString::fromUtf8(e.what()));
    }
}

void fermeture_en_fond()
{
    _valider_ecritures_en_cours();
    taches_fond::lancer(QStringLiteral("sauvegarde-fermeture"), [] { _travail_de_fermeture(); });
}

}  // namespace sauvegarde_commune

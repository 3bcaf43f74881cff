// Copie vérifiée de l'archive combinée dans le dossier Google Drive : écrite
// et vérifiée en local, puis copiée d'un bloc.
#include "app/sauvegarde_drive.h"

#include "app/sauvegarde_externe_interne.h"
#include "commun/dossiers.h"
#include "commun/erreurs.h"
#include "sauvegarde_commune.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace app::sauvegarde_drive {

namespace in = app::sauvegarde_externe::interne;
namespace fs = std::filesystem;

namespace {

// Anchored at both ends, so a file ending in .partiel or any other file of the folder is not taken
// for a finished copy.
const QRegularExpression MOTIF_COPIE(QStringLiteral("^tavu_drive_[0-9]{4}-[0-9]{2}-[0-9]{2}\\.zip$"));
const QRegularExpression MOTIF_PARTIEL(QStringLiteral("^tavu_drive_[0-9]{4}-[0-9]{2}-[0-9]{2}\\.zip\\.partiel$"));

in::CaseResultat& case_auto()
{
    static in::CaseResultat c;
    return c;
}

// The final dot is removed from the error text because the sentence adds its own.
QString message_erreur(const QString& texte)
{
    return QStringLiteral("La copie sur Google Drive a échoué : ") + in::sans_point_final(texte) +
           QStringLiteral(". Vos copies précédentes n'ont pas été touchées.");
}

// Retire les copies partielles ; une qui résiste n'arrête pas les autres.
void nettoyer_partiels(const QString& dossier)
{
    // The error_code overloads keep a locked file from throwing. Opening the folder can still
    // throw, which copier_maintenant catches through essayer.
    for (const fs::directory_entry& entree : fs::directory_iterator(in::chemin_fs(dossier))) {
        std::error_code erreur;
        if (entree.is_regular_file(erreur) && MOTIF_PARTIEL.match(in::depuis_fs(entree.path().filename())).hasMatch())
            fs::remove(entree.path(), erreur);
    }
}

// Builds and checks the archive in a temporary folder, so the synchronised folder receives only a
// file that passed verifier_copie. QTemporaryDir removes its folder on leaving, including by
// exception.
void preparer_localement(const QString& nom, const QString& partiel)
{
    QTemporaryDir travail(QDir::tempPath() + QStringLiteral("/tavu_drive_XXXXXX"));
    if (!travail.isValid())
        throw commun::ErreurFichier(
            QStringLiteral("Impossible de créer le dossier temporaire : %1").arg(travail.errorString()), QDir::tempPath());
    const QString locale = travail.filePath(nom);
    sauvegarde_commune::creer(locale);
    in::verifier_copie(locale);
    fs::copy_file(in::chemin_fs(locale), in::chemin_fs(partiel), fs::copy_options::overwrite_existing);
}

// Clears leftovers, writes under the partial name, then renames. The final name appears only at
// the last step, so an interruption leaves a .partiel file that the next run removes.
void ecrire_copie(const QString& dossier, const QString& nom, const QString& partiel, const QString& copie)
{
    nettoyer_partiels(dossier);
    preparer_localement(nom, partiel);
    in::etape(QStringLiteral("copie_partielle"), partiel);
    if (fs::file_size(in::chemin_fs(partiel)) == 0)
        throw commun::ErreurFichier(QStringLiteral("copie vide"), partiel);
    // Both names are in the same folder, so this is a plain rename. A second copy on the same day
    // has the same name and replaces the first.
    fs::rename(in::chemin_fs(partiel), in::chemin_fs(copie));
}

}  // namespace

ResultatCopie _resultat(bool ok, const QString& code, const QString& message, const std::optional<QString>& chemin,
                        const QStringList& supprimees)
{
    return app::sauvegarde_externe::_resultat(ok, code, message, chemin, supprimees);
}

// Makes the copy whether or not it is due, and reports the outcome as a code: non_configure,
// dossier_absent, erreur or ok. Old copies are rotated only after the new one is in place, so a
// failed copy costs none of them.
ResultatCopie copier_maintenant(std::optional<QDateTime> maintenant)
{
    const QDateTime moment = maintenant.value_or(QDateTime::currentDateTime());
    const Reglages r = charger_reglages();
    const QString dossier = r.value(QStringLiteral("drive_dossier")).toString();
    if (dossier.isEmpty())
        return _resultat(false, QStringLiteral("non_configure"),
                         QStringLiteral("La copie sur Google Drive n'est pas configurée (Outils > Paramètres > "
                                        "Sauvegarde)."));
    // A missing folder is reported and not created, since a new one wouldn't be the folder that
    // Google Drive synchronises.
    if (!QFileInfo(dossier).isDir())
        return _resultat(false, QStringLiteral("dossier_absent"),
                         QStringLiteral("Dossier Google Drive introuvable (%1). L'application Google Drive est-elle "
                                        "ouverte et connectée sur ce PC ?")
                             .arg(dossier));
    const QString nom = QStringLiteral("tavu_drive_%1.zip").arg(moment.date().toString(QStringLiteral("yyyy-MM-dd")));
    const QString copie = commun::dossiers::joindre(dossier, nom);
    const QString partiel = copie + QStringLiteral(".partiel");
    if (const auto texte = in::essayer([&] { ecrire_copie(dossier, nom, partiel, copie); })) {
        in::effacer_sans_erreur(partiel);
        return _resultat(false, QStringLiteral("erreur"), message_erreur(*texte));
    }
    // The setting can't go below NB_COPIES_MIN, whatever value was saved.
    const int a_garder = std::max(NB_COPIES_MIN, in::entier(r, QStringLiteral("drive_nb_copies"), NB_COPIES_DEFAUT));
    const QStringList supprimees =
        in::tourner(dossier, MOTIF_COPIE, a_garder, copie, [](const fs::path& p) { fs::remove(p); });
    try {
        _noter_copie(moment);
    } catch (const fs::filesystem_error&) {
        // La copie est faite ; sa date non notée, elle reste due.
    }
    return _resultat(true, QStringLiteral("ok"), QStringLiteral("Copie effectuée : ") + copie, copie, supprimees);
}

// Automatic variant: copies only if due, and returns nothing when there is nothing to report. A
// missing setting or folder is also passed over in silence, while a real failure is returned.
std::optional<ResultatCopie> copier_si_necessaire(std::optional<QDateTime> maintenant)
{
    // The time is read once and handed on, so the test and the copy use the same day even around
    // midnight.
    const QDateTime moment = maintenant.value_or(QDateTime::currentDateTime());
    if (!etat(moment.date()).due)
        return std::nullopt;
    ResultatCopie r = copier_maintenant(moment);
    if (r.code == QStringLiteral("dossier_absent") || r.code == QStringLiteral("non_configure"))
        return std::nullopt;
    return r;
}

// Leaves a result in the shared slot of case_auto, from which prendre_resultat_auto takes it.
void _noter_resultat(const ResultatCopie& resultat)
{
    case_auto().noter(resultat);
}

std::optional<ResultatCopie> prendre_resultat_auto()
{
    return case_auto().prendre();
}

}  // namespace app::sauvegarde_drive

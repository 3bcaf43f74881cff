// Copie vérifiée de l'archive combinée sur la clé, rotation des anciennes
// copies et remise des résultats automatiques aux fenêtres.
#include "app/sauvegarde_externe.h"

#include "app/base_donnees.h"
#include "app/config.h"
#include "app/sauvegarde_externe_interne.h"
#include "commun/dossiers.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"
#include "sauvegarde_commune.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace app::sauvegarde_externe {

namespace in = interne;
namespace fs = std::filesystem;

namespace {

// Puts a verified, dated copy of the data on the key and then trims the older ones.
// copier_maintenant checks the settings, finds the folder and has ecrire_copie build a ".partiel"
// file, verify it and rename it; rotation and the noting of the date come only after that. A
// refusal or an error caught by essayer comes back as a ResultatCopie code. Automatic results pass
// through a single slot, filled by _noter_resultat and emptied by prendre_resultat_auto.
const QRegularExpression MOTIF_COPIE(QStringLiteral("^sauvegarde_[0-9]{4}-[0-9]{2}-[0-9]{2}\\.(zip|db)$"));
// Anchored at both ends, because a match means deletion: a file whose name merely contains such a
// date must stay.
const QRegularExpression MOTIF_PARTIEL(
    QStringLiteral("^sauvegarde_[0-9]{4}-[0-9]{2}-[0-9]{2}\\.(zip\\.partiel|db\\.partiel(-journal|-wal|-shm)?)$"));
constexpr qint64 MARGE_PLACE = 1000000;

// Guards both test settings below, which may be set on one thread while a copy runs on another.
std::mutex g_verrou_tests;
std::optional<qint64> g_place_libre_de_test;
std::function<void(const QString&, const QString&)> g_crochet;

in::CaseResultat& case_auto()
{
    static in::CaseResultat c;
    return c;
}

qint64 place_libre(const QString& dossier)
{
    {
        const std::lock_guard<std::mutex> tenu(g_verrou_tests);
        if (g_place_libre_de_test)
            return *g_place_libre_de_test;
    }
    // bytesAvailable counts what the current user may write, which can be less than the free space
    // of the volume.
    return QStorageInfo(dossier).bytesAvailable();
}

QString message_erreur(const QString& texte)
{
    return QStringLiteral("La copie sur la clé a échoué : ") + in::sans_point_final(texte) +
           QStringLiteral(". Vos copies précédentes n'ont pas été touchées.");
}

// Étapes 6 à 11 ; vrai quand la copie est en place, faux quand la clé est pleine.
bool ecrire_copie(const QString& dossier, const QString& partiel, const QString& copie)
{
    // Leftovers go first so that the space they held is included in the measurement below.
    _nettoyer_partiels(dossier);
    const qint64 taille_base = QFileInfo(config::FICHIER_BASE()).size();
    // Asks for twice the size of the base plus the margin: a base of 30,000,000 bytes needs
    // 61,000,000 free.
    if (place_libre(dossier) < 2 * taille_base + MARGE_PLACE)
        return false;
    sauvegarde_commune::creer(partiel);
    // Throws on a bad copy, so the rename is not reached and a copy already made that day keeps
    // its place.
    in::verifier_copie(partiel);
    // Both names are in the same folder, so the rename replaces a copy of the same day in one
    // step.
    std::filesystem::rename(in::chemin_fs(partiel), in::chemin_fs(copie));
    return true;
}

}  // namespace

ResultatCopie _resultat(bool ok, const QString& code, const QString& message, const std::optional<QString>& chemin,
                        const QStringList& supprimees)
{
    return ResultatCopie{ok, code, message, chemin, supprimees};
}

void _definir_place_libre_de_test(std::optional<qint64> octets)
{
    const std::lock_guard<std::mutex> tenu(g_verrou_tests);
    g_place_libre_de_test = octets;
}

void _definir_crochet_de_test(std::function<void(const QString&, const QString&)> crochet)
{
    const std::lock_guard<std::mutex> tenu(g_verrou_tests);
    g_crochet = std::move(crochet);
}

void _nettoyer_partiels(const QString& dossier)
{
    std::error_code erreur;
    // The error_code overloads keep a folder that cannot be read from throwing; the loop simply
    // ends.
    for (fs::directory_iterator it(in::chemin_fs(dossier), erreur), fin; !erreur && it != fin; it.increment(erreur)) {
        if (!it->is_regular_file(erreur) || erreur)
            continue;
        if (!MOTIF_PARTIEL.match(in::depuis_fs(it->path().filename())).hasMatch())
            continue;
        // A removal that fails ends the pass silently, and the remaining partial files wait for
        // the next copy.
        if (!fs::remove(it->path(), erreur) || erreur)
            return;
    }
}

ResultatCopie copier_maintenant(std::optional<QDateTime> maintenant)
{
    // The moment is fixed once, so the file name and the noted date agree even if midnight passes
    // during the copy.
    const QDateTime moment = maintenant.value_or(QDateTime::currentDateTime());
    const Reglages r = charger_reglages();
    if (!r.value(QStringLiteral("usb_actif")).toBool(false) || r.value(QStringLiteral("usb_identifiant")).toString().isEmpty())
        return _resultat(false, QStringLiteral("non_configure"),
                         QStringLiteral("La copie sur clé n'est pas configurée (Outils > Paramètres)."));
    const std::optional<QString> dossier = trouver_dossier_cle();
    if (!dossier)
        return _resultat(false, QStringLiteral("cle_absente"),
                         QStringLiteral("La clé USB n'est pas branchée (dossier de sauvegarde introuvable)."));
    // The name holds only the date, so a second copy on the same day replaces the first.
    const QString copie = commun::dossiers::joindre(
        *dossier, QStringLiteral("sauvegarde_%1.zip").arg(moment.date().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString partiel = copie + QStringLiteral(".partiel");
    bool place = true;
    // Two channels come out of this call: the returned text reports an error, while place,
    // captured by reference, reports a full key without one.
    if (const auto texte = in::essayer([&] { place = ecrire_copie(*dossier, partiel, copie); })) {
        in::effacer_sans_erreur(partiel);
        in::effacer_sans_erreur(partiel + QStringLiteral(".partiel"));
        return _resultat(false, QStringLiteral("erreur"), message_erreur(*texte));
    }
    if (!place)
        return _resultat(false, QStringLiteral("cle_pleine"),
                         QStringLiteral("Pas assez de place sur la clé. Libérez de l'espace (les autres fichiers "
                                        "de la clé ne sont jamais touchés)."));
    // The floor keeps a setting of 0 or a negative number from emptying the folder.
    const int a_garder = std::max(NB_COPIES_MIN, in::entier(r, QStringLiteral("usb_nb_copies"), NB_COPIES_DEFAUT));
    // The throwing form of fs::remove is needed here, since tourner relies on the exception to
    // skip a copy it cannot delete.
    const QStringList supprimees = in::tourner(*dossier, MOTIF_COPIE, a_garder, copie,
                                               [](const fs::path& p) { fs::remove(p); });
    try {
        _noter_copie(moment, *dossier);
    } catch (const std::filesystem::filesystem_error&) {
        // La copie est faite ; sa date non notée, elle reste due.
    }
    return _resultat(true, QStringLiteral("ok"), QStringLiteral("Copie effectuée : ") + copie, copie, supprimees);
}

std::optional<ResultatCopie> copier_si_necessaire(std::optional<QDateTime> maintenant)
{
    const QDateTime moment = maintenant.value_or(QDateTime::currentDateTime());
    if (!etat(moment.date()).due)
        return std::nullopt;
    ResultatCopie r = copier_maintenant(moment);
    // An absent key or a missing configuration gives no result, so an automatic attempt has
    // nothing to report; a full key or an error is still returned.
    if (r.code == QStringLiteral("cle_absente") || r.code == QStringLiteral("non_configure"))
        return std::nullopt;
    return r;
}

void _noter_resultat(const ResultatCopie& resultat)
{
    case_auto().noter(resultat);
}

std::optional<ResultatCopie> prendre_resultat_auto()
{
    return case_auto().prendre();
}

namespace interne {

QString texte_erreur(const std::exception& erreur)
{
    // Builds the text from the system message and first path, for example "No space left on device
    // : /media/cle/x", instead of using the longer what().
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&erreur)) {
        QString texte = QString::fromLocal8Bit(f->code().message());
        if (!f->path1().empty())
            texte += QStringLiteral(" : ") + depuis_fs(f->path1());
        return texte;
    }
    if (const auto* e = dynamic_cast<const commun::Erreur*>(&erreur))
        return e->message();
    return QString::fromUtf8(erreur.what());
}

std::optional<QString> essayer(const std::function<void()>& travail)
{
    try {
        travail();
    } catch (const std::filesystem::filesystem_error& e) {
        return texte_erreur(e);
    } catch (const commun::Erreur& e) {
        return texte_erreur(e);
    } catch (const commun::sqlite::ErreurSqlite& e) {
        return texte_erreur(e);
    }
    return std::nullopt;
}

// The base is counted after the archive was made, so a row added to either table in between makes
// the counts differ and the copy is refused.
void comparer_avec_la_base(qint64 clients, qint64 operations)
{
    commun::sqlite::Connexion& conn = base_donnees::connexion();
    const qint64 en_base_clients = conn.valeur(QStringLiteral("SELECT COUNT(*) FROM clients")).toLongLong();
    const qint64 en_base_operations = conn.valeur(QStringLiteral("SELECT COUNT(*) FROM operations")).toLongLong();
    if (en_base_clients != clients || en_base_operations != operations)
        throw base_donnees::SauvegardeInvalide(QStringLiteral("La copie ne contient pas les mêmes données que la base."));
}

void verifier_copie(const QString& chemin)
{
    sauvegarde_commune::Verification v;
    try {
        v = sauvegarde_commune::verifier(chemin);
    } catch (const sauvegarde_commune::SauvegardeInvalide& e) {
        throw base_donnees::SauvegardeInvalide(e.message());
    }
    // Lets a test step in between the check of the archive and the comparison with the base.
    etape(QStringLiteral("avant_comptage"), chemin);
    comparer_avec_la_base(v.clients, v.operations);
}

QStringList tourner(const QString& dossier, const QRegularExpression& motif, int a_garder, const QString& nouvelle,
                    const std::function<void(const fs::path&)>& supprimer)
{
    QStringList supprimees;
    try {
        QList<fs::path> copies;
        // Names are collected before anything is deleted, so the folder is not changed while it is
        // being listed.
        for (const fs::directory_entry& entree : fs::directory_iterator(chemin_fs(dossier))) {
            if (entree.is_regular_file() && motif.match(depuis_fs(entree.path().filename())).hasMatch())
                copies.append(entree.path());
        }
        // The year-month-day form makes name order the same as date order; file modification times
        // play no part.
        std::sort(copies.begin(), copies.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
        const fs::path nouvelle_fs = chemin_fs(nouvelle);
        qsizetype retirees = 0;
        for (const fs::path& copie : copies) {
            // With 7 copies and 5 to keep, the two oldest go. Only successful deletions raise
            // retirees, so when one fails the loop goes on to the next oldest.
            if (copies.size() - retirees <= a_garder)
                break;
            // The new copy can sort among the oldest if the clock was set back; it is skipped but
            // still counts towards the total.
            if (copie == nouvelle_fs)
                continue;
            try {
                supprimer(copie);
            } catch (const fs::filesystem_error&) {
                continue;
            }
            ++retirees;
            supprimees.append(depuis_fs(copie.filename()));
        }
    } catch (const fs::filesystem_error&) {
        // La copie neuve est en place : une rotation interrompue ne la défait pas.
    }
    return supprimees;
}

QString sans_point_final(const QString& texte)
{
    // Removes a single full stop, so a text ending in "..." keeps two.
    return texte.endsWith(u'.') ? texte.chopped(1) : texte;
}

void effacer_sans_erreur(const QString& chemin)
{
    std::error_code erreur;
    fs::remove(chemin_fs(chemin), erreur);
}

void etape(const QString& nom, const QString& chemin)
{
    std::function<void(const QString&, const QString&)> crochet;
    {
        // The hook is copied under the lock and called outside it, so it may call
        // _definir_crochet_de_test without blocking on this mutex.
        const std::lock_guard<std::mutex> tenu(g_verrou_tests);
        crochet = g_crochet;
    }
    if (crochet)
        crochet(nom, chemin);
}

void CaseResultat::noter(const ResultatCopie& resultat)
{
    const std::lock_guard<std::mutex> tenu(verrou_);
    // A result nobody has taken yet is overwritten; only the latest is kept.
    resultat_ = resultat;
}

std::optional<ResultatCopie> CaseResultat::prendre()
{
    const std::lock_guard<std::mutex> tenu(verrou_);
    // Reading and emptying happen under one lock, so two threads cannot both receive the same
    // result.
    return std::exchange(resultat_, std::nullopt);
}

}  // namespace interne

}  // namespace app::sauvegarde_externe

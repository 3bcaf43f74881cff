// Demande d'installation, lancement silencieux à la fermeture, ménage des
// anciens installateurs et vérification de fond au démarrage.
#include "app/mise_a_jour.h"
#include "app/mise_a_jour_interne.h"

#include "app/depot_parametres.h"
#include "serveur_reseau.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>
#include <thread>

namespace app::mise_a_jour {

namespace {

// Must stay equal to the prefix used by _nom_fichier, because the clean-up finds installers by it
// and reads the version from what follows.
const QString PREFIXE = QStringLiteral("Installer_Tavu_");

// Vrai quand d'autres que le propriétaire peuvent écrire ce fichier ou dossier.
bool ecrit_par_d_autres(const QString& chemin)
{
    const QFileDevice::Permissions droits = QFileInfo(chemin).permissions();
    return droits.testAnyFlags(QFileDevice::WriteGroup | QFileDevice::WriteOther);
}

}  // namespace

// A secondary machine must not overtake the principal one, so it needs an active session, a
// version obtained from the principal, and plus_recent must not rank the offered version above
// that one. Other modes pass at once. On refusal the second member holds the sentence to show.
std::pair<bool, QString> autorisation_poste(const QString& version)
{
    try {
        if (depot::mode_poste() != QLatin1String("secondaire"))
            return {true, {}};
    } catch (...) {
        // Mode illisible : rien n'empêche ce poste d'installer.
        return {true, {}};
    }
    const std::shared_ptr<serveur_reseau::Session> session = serveur_reseau::session_active();
    if (!session)
        return {false, QStringLiteral("Connectez-vous d'abord au poste principal.")};
    QString version_principal;
    try {
        version_principal = serveur_reseau::identite_serveur(*session).value(QStringLiteral("version")).toString();
    } catch (...) {
        // Principal injoignable : sa version reste vide, l'installation attend.
    }
    if (version_principal.isEmpty())
        return {false, QStringLiteral("Le poste principal doit d'abord être mis à jour en version ") + version +
                           QLatin1Char('.')};
    if (plus_recent(version, version_principal))
        return {false, QStringLiteral("Le poste principal est encore en version ") + version_principal +
                           QStringLiteral(" : mettez-le d'abord à jour en version ") + version + QLatin1Char('.')};
    return {true, {}};
}

// Launches nothing: it copies the ready installer's path, version and hash into the request, which
// lancer_installation_demandee consumes later. Returns false and leaves any earlier request in
// place when no installer is ready or quand is neither of the two accepted words.
bool demander_installation(const QString& quand)
{
    const std::optional<commun::Enregistrement> pret = installateur_pret();
    if (!pret || (quand != QLatin1String("maintenant") && quand != QLatin1String("fermeture")))
        return false;
    etat().demande = {{QStringLiteral("chemin"), commun::texte_valeur(pret->valeur(QStringLiteral("chemin")))},
                      {QStringLiteral("version"), commun::texte_valeur(pret->valeur(QStringLiteral("version")))},
                      {QStringLiteral("sha256"), commun::texte_valeur(pret->valeur(QStringLiteral("sha256")))},
                      {QStringLiteral("quand"), quand}};
    return true;
}

void annuler_demande() { etat().demande = {}; }

std::optional<commun::Enregistrement> demande_en_cours()
{
    if (etat().demande.vide())
        return std::nullopt;
    return etat().demande;
}

QString parametres_ligne()
{
    // The quotes keep a log path containing spaces in one piece when _lancer_installateur splits
    // this line: /LOG="C:\Mes fichiers\installation.log" becomes a single argument.
    const QString journal = QDir(dossier_mises_a_jour()).filePath(QStringLiteral("installation.log"));
    return PARAMETRES_INSTALLATION.join(QLatin1Char(' ')) + QStringLiteral(" /LOG=\"") +
           QDir::toNativeSeparators(journal) + QLatin1Char('"');
}

void _lancer_installateur(const QString& chemin, const QString& parametres)
{
    // The program path is set apart from the arguments, so spaces in it are not split. The
    // detached process outlives the application, which may be closing; a failed start becomes an
    // exception that the caller logs.
    QProcess processus;
    processus.setProgram(chemin);
    processus.setArguments(QProcess::splitCommand(parametres));
    if (!processus.startDetached())
        throw std::runtime_error(processus.errorString().toStdString());
}

// True means that the installer process started, not that the installation succeeded. The file is
// hashed again here because it may have changed on disk since its download.
bool lancer_installation_demandee()
{
    const std::optional<commun::Enregistrement> demande = demande_en_cours();
    if (!demande)
        return false;
    // The request is dropped before any check, so a failure below is not retried until
    // demander_installation is called again.
    annuler_demande();
    try {
        const QString chemin = commun::texte_valeur(demande->valeur(QStringLiteral("chemin")));
        const QString attendue = commun::texte_valeur(demande->valeur(QStringLiteral("sha256")));
        if (chemin.isEmpty() || !QFileInfo(chemin).isFile() || attendue.isEmpty() ||
            empreinte_fichier(chemin) != attendue) {
            _noter(QStringLiteral("installateur absent ou modifié : installation annulée"));
            return false;
        }
        // Entre le contrôle et le lancement, personne d'autre ne doit pouvoir
        // remplacer le fichier.
        if (ecrit_par_d_autres(chemin) || ecrit_par_d_autres(QFileInfo(chemin).absolutePath()))
            throw std::runtime_error("l'installateur ou son dossier peut être modifié par d'autres utilisateurs");
        // Adds the owner's execute right to the existing ones, since a downloaded file may lack it
        // on systems that require it.
        QFile::setPermissions(chemin, QFileInfo(chemin).permissions() | QFileDevice::ExeOwner);
        _lancer_installateur(chemin, parametres_ligne());
        _noter(QStringLiteral("installation de la version ") +
               commun::texte_valeur(demande->valeur(QStringLiteral("version"))) + QStringLiteral(" lancée"));
        return true;
    } catch (const std::exception& e) {
        _noter(QStringLiteral("installation non lancée : ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void nettoyer_anciens_installateurs(const QString& version_installee)
{
    try {
        const QDir dossier(dossier_mises_a_jour());
        const QStringList noms = dossier.entryList({PREFIXE + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
        for (const QString& nom : noms) {
            const QFileInfo info(nom);
            // The dot goes with the suffix: "Installer_Tavu_1.4.2.exe" loses 4 characters, then
            // the prefix, leaving "1.4.2". That file stays only if plus_recent ranks 1.4.2 above
            // the installed version; a "part" file goes whatever its version.
            const QString sans_extension = nom.left(nom.size() - (info.suffix().isEmpty() ? 0 : info.suffix().size() + 1));
            QString version = sans_extension;
            version.remove(PREFIXE);
            if (info.suffix() == QLatin1String("part") || !plus_recent(version, version_installee))
                _supprimer(dossier.filePath(nom));
        }
    } catch (...) {
        // Dossier impossible à créer ou à lire : le ménage attendra le prochain démarrage.
    }
}

void lancer_verification(const QString& version_installee)
{
    // Called here so that notifieur has already been reached from the calling thread before the
    // worker uses it.
    notifieur();
    std::thread([version_installee] {
        // The clean-up must come before preparer_en_fond, otherwise it could delete the "part"
        // file of the download in progress.
        nettoyer_anciens_installateurs(version_installee);
        std::optional<commun::Enregistrement> fiche;
        try {
            fiche = verifier(version_installee);
        } catch (...) {
            // verifier ne lève pas pour le réseau ; rien d'autre n'est à annoncer.
        }
        if (!fiche)
            return;
        {
            // The result is stored before the signal, so a slot that calls resultat_connu finds
            // it. The lock ends before the emit because that same slot, if run directly, would
            // block on this non-recursive mutex.
            const std::lock_guard verrou(etat().verrou);
            etat().resultat = *fiche;
        }
        emit notifieur()->trouvee(*fiche);
        // A record without an installer address is still announced, but starts no download.
        if (!commun::texte_valeur(fiche->valeur(QStringLiteral("installateur"))).isEmpty())
            preparer_en_fond(*fiche);
    }).detach();
}

std::optional<commun::Enregistrement> resultat_connu()
{
    const std::lock_guard verrou(etat().verrou);
    if (etat().resultat.vide())
        return std::nullopt;
    return etat().resultat;
}

}  // namespace app::mise_a_jour

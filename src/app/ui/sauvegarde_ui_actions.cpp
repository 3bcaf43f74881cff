// Sauvegarde, copies et restauration demandées depuis le menu Fichier.
#include "app/ui/sauvegarde_ui.h"

#include "app/depot_parametres.h"
#include "app/sauvegarde_drive.h"
#include "app/ui/widgets.h"
#include "commun/erreurs.h"
#include "permissions.h"
#include "taches_fond.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include <filesystem>

namespace app::ui::sauvegarde_ui {

namespace {

constexpr int DUREE_BARRE_MS = 8000;

// Holds the replacement for the save dialog, created empty on first use. It is returned by
// reference so that _definir_choix_fichiers() can assign it.
ChoixFichier &choix_enregistrement()
{
    static ChoixFichier choix;
    return choix;
}

ChoixFichier &choix_ouverture()
{
    static ChoixFichier choix;
    return choix;
}

QString choisir(const ChoixFichier &choix, bool enregistrer, QWidget *parent, const QString &titre,
                const QString &depart, const QString &filtres)
{
    // A replacement, when set, takes the place of the Qt dialog. Callers read an empty path as a
    // cancelled choice, which is what the Qt dialogs return on cancel.
    if (choix)
        return choix(parent, titre, depart, filtres);
    return enregistrer ? QFileDialog::getSaveFileName(parent, titre, depart, filtres)
                       : QFileDialog::getOpenFileName(parent, titre, depart, filtres);
}

// Curseur d'attente de toute l'application, rendu à la sortie quoi qu'il arrive.
class CurseurAttente {
public:
    // Qt stacks override cursors, so each one set needs exactly one restore; tying the pair to a
    // scope keeps that true when a service throws.
    CurseurAttente() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CurseurAttente() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time for a single set.
    CurseurAttente(const CurseurAttente &) = delete;
    CurseurAttente &operator=(const CurseurAttente &) = delete;
};

// Starts with its own line break, so it can be appended to a message as it is and adds nothing
// when no old copy was removed.
QString ligne_supprimees(const sauvegarde_externe::ResultatCopie &r)
{
    if (r.supprimees.isEmpty())
        return QString();
    return QStringLiteral("\n%1 ancienne(s) copie(s) supprimée(s) pour ne garder que les plus récentes.")
        .arg(r.supprimees.size());
}

void annoncer_sauvegarde(QMainWindow *fenetre, const QString &chemin)
{
    QMessageBox::information(fenetre, QStringLiteral("Sauvegarde effectuée"),
                             QStringLiteral("TavuClient et TavuStock ont été sauvegardés ensemble ici :\n\n") + chemin);
}

// True means refused: the explanation has been shown and the caller must stop. Any mode other than
// "secondaire" passes.
bool refuser_sur_secondaire(QMainWindow *fenetre)
{
    if (depot::mode_poste() != QStringLiteral("secondaire"))
        return false;
    QMessageBox::information(
        fenetre, QStringLiteral("Restaurer sur le poste principal"),
        QStringLiteral("Ce poste est un poste SECONDAIRE : ses données viennent du poste principal, et la "
                       "synchronisation les remettrait aussitôt à jour.\n\nPour revenir à une sauvegarde, "
                       "restaurez-la sur le POSTE PRINCIPAL : les postes secondaires proposeront ensuite tout seuls "
                       "de reprendre ses données."));
    return true;
}

// Returns the answer to the question and, through garder_comptes, the state of the box. The latter
// is written even on a refusal, so it counts only when the result is true.
bool confirmer_restauration(QMainWindow *fenetre, const sauvegarde_commune::Verification &infos, bool &garder_comptes)
{
    const QString ancien =
        infos.ancien_format
            ? QStringLiteral("\n\n⚠ Ancienne sauvegarde (avant la version 1.16.3) : elle ne contient que TavuClient. "
                             "Le stock de TavuStock ne sera PAS remis à cette date.")
            : QString();
    const QString texte =
        QStringLiteral("Cette sauvegarde contient ") + _description(infos) + QStringLiteral(".") + ancien +
        QStringLiteral("\n\nTavuClient et TavuStock seront REMPLACÉS ensemble par son contenu. Une copie de l'état "
                       "actuel est faite automatiquement avant.\n\nSi d'autres postes sont reliés à celui-ci, ils "
                       "proposeront de reprendre ces données à leur prochaine synchronisation.\n\nRestaurer ?");
    // Carries the state both ways: the box opens ticked, and the final state is read back from the
    // same map after the dialog.
    QVariantMap etat_case{{QStringLiteral("cochee"), true}};
    const bool oui = widgets::confirmer(
        fenetre, QStringLiteral("Restaurer la sauvegarde"), texte, true, false, QStringLiteral("Restaurer"),
        QStringLiteral("Annuler"),
        QStringLiteral("Garder les comptes de ce poste (noms d'utilisateur, mots de passe, numéros de secours). "
                       "Décochez pour reprendre ceux de la sauvegarde."),
        &etat_case);
    // Should the key be absent, the accounts of this computer are kept, as with the ticked
    // default.
    garder_comptes = etat_case.value(QStringLiteral("cochee"), true).toBool();
    return oui;
}

} // namespace

void _definir_choix_fichiers(ChoixFichier enregistrer, ChoixFichier ouvrir)
{
    // An empty function given here brings the Qt dialog back, since choisir() tests for it.
    choix_enregistrement() = std::move(enregistrer);
    choix_ouverture() = std::move(ouvrir);
}

QString _description(const sauvegarde_commune::Verification &infos)
{
    QString texte = QStringLiteral("%1 client(s) et %2 opération(s)").arg(infos.clients).arg(infos.operations);
    // The stock part is added only for a backup that includes the stock database; an unknown
    // article count is shown as 0.
    if (infos.tavustock)
        texte += QStringLiteral(", %1 article(s) de stock").arg(infos.articles.value_or(0));
    // Of an ISO date and time, 16 characters keep the day (10), the T and HH:MM (5). The seconds
    // drop out and "T14:30" reads " à 14:30".
    if (!infos.date.isEmpty())
        texte += QStringLiteral("\nSauvegarde du ") + infos.date.left(16).replace(u'T', QStringLiteral(" à "));
    return texte;
}

QString sauvegarder_maintenant(QMainWindow *fenetre)
{
    // Runs before any message: if it throws, success is announced neither in the status bar nor in
    // the box.
    const QString chemin = sauvegarde_commune::creer();
    fenetre->statusBar()->showMessage(QStringLiteral("Sauvegarde créée : ") + chemin, DUREE_BARRE_MS);
    annoncer_sauvegarde(fenetre, chemin);
    return chemin;
}

std::optional<QString> sauvegarder_vers(QMainWindow *fenetre)
{
    QString chemin = choisir(choix_enregistrement(), true, fenetre, QStringLiteral("Sauvegarder vers…"),
                             QDir(sauvegarde_commune::dossier()).filePath(QStringLiteral("sauvegarde_tavu.zip")),
                             QStringLiteral("Sauvegarde Tavu (*.zip)"));
    // Cancelled: no backup is made, and the empty optional tells the caller so.
    if (chemin.isEmpty())
        return std::nullopt;
    // "copie" becomes "copie.zip", while "copie.ZIP" is left alone. The completed path is the one
    // written, announced and returned.
    if (!chemin.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        chemin += QStringLiteral(".zip");
    sauvegarde_commune::creer(chemin);
    annoncer_sauvegarde(fenetre, chemin);
    return chemin;
}

sauvegarde_externe::ResultatCopie copier_sur_cle(QMainWindow *fenetre)
{
    // A background task is waited for before the copy starts. The block limits the wait cursor to
    // that wait, so it is gone before the message boxes below.
    if (taches_fond::en_cours()) {
        const CurseurAttente attente;
        taches_fond::attendre();
    }
    const sauvegarde_externe::ResultatCopie r = sauvegarde_externe::copier_maintenant();
    if (r.ok) {
        fenetre->statusBar()->showMessage(QStringLiteral("Copie sur la clé USB effectuée."), DUREE_BARRE_MS);
        QMessageBox::information(fenetre, QStringLiteral("Copie effectuée"),
                                 QStringLiteral("TavuClient et TavuStock ont été copiés et vérifiés sur la clé :\n\n") +
                                     r.chemin.value_or(QString()) + ligne_supprimees(r));
    } else if (r.code == QStringLiteral("non_configure")) {
        QMessageBox::information(fenetre, QStringLiteral("Copie sur clé USB"), r.message);
    } else {
        QMessageBox::warning(fenetre, QStringLiteral("Copie sur clé USB"), r.message);
    }
    return r;
}

sauvegarde_externe::ResultatCopie copier_sur_drive(QMainWindow *fenetre)
{
    // The lambda keeps the wait cursor over both the waiting and the copy, then restores it before
    // a message box opens, while letting r be const.
    const sauvegarde_externe::ResultatCopie r = [] {
        const CurseurAttente attente;
        taches_fond::attendre();
        return sauvegarde_drive::copier_maintenant();
    }();
    if (r.ok) {
        fenetre->statusBar()->showMessage(QStringLiteral("Copie sur Google Drive effectuée."), DUREE_BARRE_MS);
        QMessageBox::information(
            fenetre, QStringLiteral("Copie effectuée"),
            QStringLiteral("TavuClient et TavuStock ont été copiés et vérifiés dans Google Drive :\n\n") +
                r.chemin.value_or(QString()) + ligne_supprimees(r) +
                QStringLiteral("\n\nL'application Google Drive l'envoie sur Internet dans quelques instants."));
    } else {
        QMessageBox::warning(fenetre, QStringLiteral("Copie sur Google Drive"), r.message);
    }
    return r;
}

bool choisir_et_restaurer(QMainWindow *fenetre)
{
    const QString chemin =
        choisir(choix_ouverture(), false, fenetre, QStringLiteral("Choisir la sauvegarde à restaurer"),
                sauvegarde_commune::dossier(),
                QStringLiteral("Sauvegarde Tavu (*.zip);;Ancienne sauvegarde TavuClient (*.db)"));
    // A cancelled choice counts as "not restored", like a refusal further on in
    // restaurer_depuis().
    if (chemin.isEmpty())
        return false;
    return restaurer_depuis(fenetre, chemin);
}

// Passes a series of gates, each ending in false: right to modify, kind of computer, valid file,
// confirmation. The databases are not touched before the last one, and true is returned only after
// restaurer() has succeeded.
bool restaurer_depuis(QMainWindow *fenetre, const QString &chemin)
{
    // Le menu est verrouillé pour un compte en lecture seule ; l'action refuse
    // aussi d'elle-même, elle remplace les deux bases.
    if (!permissions::peut_modifier()) {
        QMessageBox::warning(fenetre, QStringLiteral("Restaurer la sauvegarde"),
                             QStringLiteral("Votre compte est en lecture seule : il ne peut pas restaurer une "
                                            "sauvegarde."));
        return false;
    }
    if (refuser_sur_secondaire(fenetre))
        return false;
    sauvegarde_commune::Verification infos;
    try {
        // Checked before the question is asked, because the confirmation describes the content
        // found here. An unusable file ends the action with its reason; other exceptions pass
        // through to the caller.
        infos = sauvegarde_commune::verifier(chemin);
    } catch (const sauvegarde_commune::SauvegardeInvalide &e) {
        QMessageBox::warning(fenetre, QStringLiteral("Sauvegarde inutilisable"),
                             QStringLiteral("Ce fichier ne peut pas être restauré :\n\n") + e.message());
        return false;
    }
    bool garder_comptes = true;
    if (!confirmer_restauration(fenetre, infos, garder_comptes))
        return false;
    // Path of the copy of the previous state, returned by restaurer() and shown at the end so the
    // user can go back to it.
    QString securite;
    // The error text is kept here instead of being shown in the catch blocks, so that the box
    // opens once the wait cursor has been restored.
    QString echec;
    {
        const CurseurAttente attente;
        try {
            securite = sauvegarde_commune::restaurer(chemin, garder_comptes);
        } catch (const sauvegarde_commune::SauvegardeInvalide &e) {
            echec = e.message();
        } catch (const commun::ErreurFichier &e) {
            echec = e.message();
        } catch (const std::filesystem::filesystem_error &e) {
            // Joins the system's reason and the first path involved as "reason : path". The reason
            // comes in the local 8-bit encoding, hence fromLocal8Bit().
            echec = QString::fromLocal8Bit(e.code().message()) + QStringLiteral(" : ") +
                    QString::fromStdString(e.path1().string());
        }
    }
    // A text in echec means that restaurer() threw; securite was then never assigned and must not
    // be shown.
    if (!echec.isEmpty()) {
        QMessageBox::critical(fenetre, QStringLiteral("Restauration impossible"), echec);
        return false;
    }
    fenetre->statusBar()->showMessage(QStringLiteral("Sauvegarde restaurée."), DUREE_BARRE_MS);
    QMessageBox::information(
        fenetre, QStringLiteral("Restauration effectuée"),
        QStringLiteral("La sauvegarde a été restaurée (TavuClient et TavuStock).\n\nL'état précédent est conservé ici :\n") +
            securite);
    return true;
}

} // namespace app::ui::sauvegarde_ui

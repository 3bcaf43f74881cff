// Fenêtre principale de TavuClient : alertes de la barre d'état, sauvegardes,
// copies et restauration.
#include "app/ui/fenetre_principale.h"

#include "app/config.h"
#include "app/sauvegarde_drive.h"
#include "app/sauvegarde_externe.h"
#include "app/ui/onglet_clients.h"
#include "app/ui/onglet_echeancier.h"
#include "app/ui/onglet_fiche_client.h"
#include "app/ui/sauvegarde_ui.h"
#include "app/ui/widgets.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTabWidget>
#include <QUrl>

#include <stdexcept>

namespace app::ui::fenetre_principale {

namespace {

QString style_alerte()
{
    // name() gives the colour as #rrggbb, so the result reads like "color: #rrggbb; font-weight:
    // bold;". Both alert labels use it.
    return QStringLiteral("color: ") + widgets::couleur(QStringLiteral("alerte")).name()
           + QStringLiteral("; font-weight: bold;");
}

// Replacements for the two file dialogs, shared by the whole process. While they are empty, the Qt
// dialogs are used.
ChoixFichier g_ouvrir;
ChoixFichier g_enregistrer;

} // namespace

QString choisir_fichier_a_ouvrir(QWidget *parent, const DemandeFichier &demande)
{
    // A replacement receives the same parent and request and its answer is returned untouched.
    // With the Qt dialog, an empty string means the user cancelled.
    if (g_ouvrir)
        return g_ouvrir(parent, demande);
    return QFileDialog::getOpenFileName(parent, demande.titre, demande.depart, demande.filtre);
}

QString choisir_fichier_a_enregistrer(QWidget *parent, const DemandeFichier &demande)
{
    if (g_enregistrer)
        return g_enregistrer(parent, demande);
    return QFileDialog::getSaveFileName(parent, demande.titre, demande.depart, demande.filtre);
}

void _definir_choix_fichier(ChoixFichier ouvrir, ChoixFichier enregistrer)
{
    // Both choices are replaced together; passing an empty function brings the Qt dialog back for
    // that choice.
    g_ouvrir = std::move(ouvrir);
    g_enregistrer = std::move(enregistrer);
}

// --- Alertes ---

void FenetrePrincipale::mettre_a_jour_alerte()
{
    // The copy alert comes before the null test, so it is refreshed even when the late-payment
    // label does not exist.
    mettre_a_jour_copie();
    if (!alerte)
        return;
    // Tout l'échéancier, quels que soient les filtres montrés par la page.
    const int en_retard = onglet_echeancier->nombre_en_retard();
    // Text and tooltip are both cleared, otherwise an empty label would keep explaining an alert
    // that no longer applies.
    if (en_retard == 0) {
        alerte->setText(QString());
        alerte->setToolTip(QString());
        return;
    }
    alerte->setText(QStringLiteral("⚠ %1 chèque(s)/effet(s) en retard d'encaissement  ").arg(en_retard));
    alerte->setStyleSheet(style_alerte());
    alerte->setToolTip(QStringLiteral("Cliquez pour voir l'onglet Échéancier (les filtres actifs sont remis à zéro, "
                                      "pour être sûr de tous les voir)"));
}

void FenetrePrincipale::mettre_a_jour_copie()
{
    if (alerte_copie) {
        // Each source gives a message or an empty string, and the empty ones are left out. Two
        // messages A and B are shown as "A   B   ", with three spaces between them and after the
        // last.
        QStringList messages;
        for (const QString &message : {sauvegarde_externe::message_barre(sauvegarde_externe::etat()),
                                       sauvegarde_drive::message_barre(sauvegarde_drive::etat())})
            if (!message.isEmpty())
                messages << message;
        if (messages.isEmpty()) {
            alerte_copie->setText(QString());
            alerte_copie->setToolTip(QString());
        } else {
            alerte_copie->setText(messages.join(QStringLiteral("   ")) + QStringLiteral("   "));
            alerte_copie->setStyleSheet(style_alerte());
            alerte_copie->setToolTip(QStringLiteral("Clé USB : branchez-la. Google Drive : vérifiez que l'application "
                                                    "Google Drive est ouverte. Copie immédiate : menu Fichier."));
        }
    }
    // Outside the test on the label: the client page shows the copy state too and must follow even
    // when the status bar has no label.
    onglet_clients->mettre_a_jour_copie();
}

// --- Sauvegardes et copies ---

void FenetrePrincipale::sauvegarder() { sauvegarde_ui::sauvegarder_maintenant(this); }

void FenetrePrincipale::sauvegarder_vers() { sauvegarde_ui::sauvegarder_vers(this); }

void FenetrePrincipale::copier_sur_cle()
{
    // The outcome is not examined here; the alert is simply recomputed from the current state of
    // the copies once the call returns.
    sauvegarde_ui::copier_sur_cle(this);
    mettre_a_jour_copie();
}

void FenetrePrincipale::copier_sur_drive()
{
    sauvegarde_ui::copier_sur_drive(this);
    mettre_a_jour_copie();
}

void FenetrePrincipale::ouvrir_dossier_sauvegardes()
{
    const QString dossier = config::DOSSIER_SAUVEGARDES();
    // mkpath also succeeds when the folder already exists, so the exception means that it is
    // really unavailable.
    if (!QDir().mkpath(dossier))
        throw std::runtime_error(
            QStringLiteral("Impossible de créer le dossier des sauvegardes : %1").arg(dossier).toStdString());
    // Le gestionnaire de fichiers ne dit rien quand il ne peut pas l'ouvrir.
    QDesktopServices::openUrl(QUrl::fromLocalFile(dossier));
}

// --- Restauration ---

void FenetrePrincipale::restaurer()
{
    // A cancelled or failed restore returns false and leaves the pages untouched.
    if (sauvegarde_ui::choisir_et_restaurer(this))
        _apres_restauration();
}

bool FenetrePrincipale::restaurer_depuis(const QString &chemin)
{
    // The caller gets true only after the pages have been reloaded from the restored data.
    if (!sauvegarde_ui::restaurer_depuis(this, chemin))
        return false;
    _apres_restauration();
    return true;
}

void FenetrePrincipale::_apres_restauration()
{
    // Plus rien ne doit venir des données remplacées.
    onglet_fiche->reinitialiser();
    // The card is emptied before this, because tout_rafraichir also refreshes it and would
    // otherwise ask for a client of the replaced data. The client page is shown before the reload,
    // so the user does not stay on an emptied card.
    onglets->setCurrentIndex(ONGLET_CLIENTS);
    tout_rafraichir();
}

} // namespace app::ui::fenetre_principale

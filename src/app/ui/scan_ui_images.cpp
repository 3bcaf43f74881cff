// Images gardées d'un client : la liste, l'image choisie, l'ouvrir ou la supprimer.
#include "app/ui/scan_ui.h"

#include "app/dates.h"
#include "app/depot.h"
#include "app/scan.h"
#include "app/ui/widgets.h"
#include "permissions_ecrans.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace app::ui::scan_ui {

// Shows the scanned images kept for one client and lets the user view, open or delete them.
// charger fills the list and stores the whole record in each item; the other methods read the file
// path or the identifier from there. Selecting a row drives the preview through _choisie,
// including the first row selected by charger. Deleting goes through a confirmation, then reloads
// the list from storage.
DialogueImagesScannees::DialogueImagesScannees(QWidget *parent, qint64 client_id) : QDialog(parent)
{
    const std::optional<commun::Enregistrement> client = depot::obtenir_client(client_id);
    // If the client no longer exists the title simply ends after the dash, and the window still
    // opens.
    setWindowTitle(QStringLiteral("Documents scannés — ")
                   + (client ? commun::texte_valeur(client->valeur(QStringLiteral("nom"))) : QString()));
    _client_id = client_id;

    liste = new QListWidget;
    liste->setMinimumWidth(300);
    image = new ImageScan;
    vide = new QLabel(QStringLiteral("Aucun document scanné gardé pour ce client."));
    bouton_ouvrir = new QPushButton(QStringLiteral("Ouvrir le fichier"));
    connect(bouton_ouvrir, &QPushButton::clicked, this, &DialogueImagesScannees::ouvrir);
    bouton_supprimer = new QPushButton(QStringLiteral("Supprimer cette image"));
    bouton_supprimer->setProperty("role", QStringLiteral("danger"));
    connect(bouton_supprimer, &QPushButton::clicked, this, &DialogueImagesScannees::supprimer);
    // Only deletion is passed to the read-only lock; viewing and opening are left out of it.
    permissions::verrouiller_pour_lecture_seule({bouton_supprimer});
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);

    auto *gauche = new QVBoxLayout;
    gauche->addWidget(liste, 1);
    gauche->addWidget(vide);
    auto *milieu = new QHBoxLayout;
    milieu->addLayout(gauche);
    milieu->addWidget(image, 1);
    auto *bas = new QHBoxLayout;
    bas->addWidget(bouton_ouvrir);
    bas->addWidget(bouton_supprimer);
    bas->addStretch(1);
    bas->addWidget(fermer);
    auto *disposition = new QVBoxLayout(this);
    disposition->addLayout(milieu, 1);
    disposition->addLayout(bas);

    // Connected before the call to charger, otherwise the first row would be selected without its
    // image being shown.
    connect(liste, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *element, QListWidgetItem *ancien) { _choisie(element, ancien); });
    resize(980, 580);
    charger();
}

// Rebuilds the list from storage and selects the first row, so the previous selection is not kept
// after a deletion.
void DialogueImagesScannees::charger()
{
    liste->clear();
    for (const commun::Enregistrement &r : scan::images_du_client(_client_id)) {
        const QString document = commun::texte_valeur(r.valeur(QStringLiteral("document")));
        const QString texte = dates::vers_affichage(commun::texte_valeur(r.valeur(QStringLiteral("cree_le"))).left(10))
                              + QStringLiteral(" — ") + scan::DOCUMENTS.valeur(document, document) + u'\n'
                              + commun::texte_valeur(r.valeur(QStringLiteral("resume")));
        // Giving the list as parent inserts the item and makes the list its owner.
        auto *element = new QListWidgetItem(texte, liste);
        element->setData(Qt::UserRole, QVariant::fromValue(r));
    }
    vide->setVisible(liste->count() == 0);
    // An empty list has no row to select, and _choisie ignores a null item, so the preview must be
    // cleared explicitly here.
    if (liste->count() > 0)
        liste->setCurrentRow(0);
    else
        image->vider();
}

void DialogueImagesScannees::_choisie(QListWidgetItem *element, QListWidgetItem *)
{
    // Happens when the list is cleared: there is no current item any more.
    if (!element)
        return;
    // The record is a copy taken from the item, with the path as it was when the list was loaded.
    const auto r = element->data(Qt::UserRole).value<commun::Enregistrement>();
    image->definir_fichier(commun::texte_valeur(r.valeur(QStringLiteral("chemin"))));
}

void DialogueImagesScannees::ouvrir()
{
    QListWidgetItem *element = liste->currentItem();
    if (!element)
        return;
    const auto r = element->data(Qt::UserRole).value<commun::Enregistrement>();
    // Un refus du bureau (fichier parti, pas de programme) n'est pas montré.
    QDesktopServices::openUrl(QUrl::fromLocalFile(commun::texte_valeur(r.valeur(QStringLiteral("chemin")))));
}

// Does nothing without a selection or if the user declines. Only the image is deleted, by its id;
// the question shown tells the user that the recorded operation is unaffected.
void DialogueImagesScannees::supprimer()
{
    QListWidgetItem *element = liste->currentItem();
    if (!element)
        return;
    if (!widgets::confirmer(this, QStringLiteral("Supprimer l'image"),
                            QStringLiteral("Supprimer cette image ? L'opération enregistrée, elle, n'est pas touchée.")))
        return;
    const auto r = element->data(Qt::UserRole).value<commun::Enregistrement>();
    scan::supprimer_image(r.valeur(QStringLiteral("id")).toLongLong());
    // Clearing the list destroys element, so it must not be used after this call.
    charger();
}

// Blocks until the window is closed; the dialog is destroyed on return.
void voir_images(QWidget *fenetre, qint64 client_id)
{
    DialogueImagesScannees dialogue(fenetre, client_id);
    dialogue.exec();
}

} // namespace app::ui::scan_ui

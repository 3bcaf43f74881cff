#include "app/ui/dialogues.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui::dialogues {

// Provisoire : seulement la fenêtre et son bouton de fermeture.
DialogueParametres::DialogueParametres(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Paramètres"));
    onglets = new QTabWidget;
    for (const char *titre : {"Entreprise", "Listes", "Affichage", "Réseau", "Sauvegarde"})
        onglets->addTab(new QWidget, QString::fromUtf8(titre));
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(boutons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(onglets);
    disposition->addWidget(boutons);
}

DialogueImportClients::DialogueImportClients(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importer des clients"));
    setModal(true);
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(boutons);
}

} // namespace app::ui::dialogues

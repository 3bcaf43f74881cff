#include "app/ui/dialogues.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace app::ui::dialogues {

// Provisoire : seulement la fenêtre et son bouton de fermeture.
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

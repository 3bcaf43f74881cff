#include "app/ui/dialogues.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app::ui::dialogues {

// Provisoire : la fenêtre vide du journal.
DialogueJournal::DialogueJournal(QWidget *parent, std::optional<qint64> client, const QString &client_nom)
    : QDialog(parent), client_id(client)
{
    QString titre = QStringLiteral("Journal des modifications");
    if (client_id)
        titre += QStringLiteral(" — ") + client_nom;
    setWindowTitle(titre);
    setModal(true);
    resize(1100, 600);
    auto *filtre = new QLineEdit;
    auto *tableau = new QTableWidget(0, 5);
    tableau->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Action"), QStringLiteral("Élément"),
                                        QStringLiteral("Client"), QStringLiteral("Détail")});
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(filtre);
    disposition->addWidget(tableau);
    disposition->addWidget(boutons);
}

} // namespace app::ui::dialogues

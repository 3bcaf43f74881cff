#include "app/ui/dialogue_piece.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace app::ui::dialogue_piece {

// Provisoire : seulement la fenêtre et ses boutons.
DialoguePiece::DialoguePiece(QWidget *parent, const QString &genre_piece, std::optional<qint64> client,
                             std::optional<qint64> piece)
    : QDialog(parent), genre(genre_piece), client_id(client), piece_id(piece)
{
    setWindowTitle(genre == QStringLiteral("commande") ? QStringLiteral("Bon de commande") : QStringLiteral("Devis"));
    setModal(true);
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(boutons);
}

QList<qint64> &_impressions_provisoires()
{
    static QList<qint64> impressions;
    return impressions;
}

void imprimer(QWidget *, qint64 piece_id) { _impressions_provisoires().append(piece_id); }

} // namespace app::ui::dialogue_piece

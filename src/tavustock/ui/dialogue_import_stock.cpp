#include "tavustock/ui/dialogue_import_stock.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace tavustock::ui::dialogue_import_stock {

DialogueImportStock::DialogueImportStock(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importer un stock initial"));
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(boutons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(boutons);
}

} // namespace tavustock::ui::dialogue_import_stock

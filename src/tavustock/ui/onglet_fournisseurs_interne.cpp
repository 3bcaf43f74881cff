// Pièces communes aux vues de la page « Fournisseurs ».
#include "tavustock/ui/onglet_fournisseurs_interne.h"

#include "app/ui/widgets.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

namespace tavustock::ui::onglet_fournisseurs {

using app::ui::widgets::RangeeSouple;

// Small helpers for button rows, plain-text warnings and combo box ids; the returned row still has
// to be placed in a layout, which then takes ownership of it.
QWidget *_rangee_de_boutons(const QList<QPushButton *> &boutons)
{
    auto *conteneur = new QWidget;
    auto *rangee = new RangeeSouple(conteneur, 6);
    for (QPushButton *b : boutons)
        rangee->addWidget(b);
    return conteneur;
}

void _avertir(QWidget *parent, const QString &titre, const QString &texte)
{
    QMessageBox boite(QMessageBox::Warning, titre, texte, QMessageBox::Ok, parent);
    boite.setTextFormat(Qt::PlainText);
    boite.exec();
}

std::optional<qint64> _id_choisi(const QComboBox *liste)
{
    const QVariant v = liste->currentData();
    // The test is on the presence of data, because toLongLong() alone would turn a missing id into
    // 0.
    return v.isValid() && !v.isNull() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

}  // namespace tavustock::ui::onglet_fournisseurs

#include "app/ui/zoom_apercu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace app::ui::zoom_apercu {

// Provisoire : barre sans commandes, en attendant le vrai zoom.
Zoom::Zoom(QWidget* vue_, QObject* parent)
    : QObject(parent ? parent : vue_), vue(vue_)
{
}

QHBoxLayout* Zoom::barre()
{
    auto* ligne = new QHBoxLayout;
    ligne->addWidget(new QLabel(QStringLiteral("Zoom :")));
    ligne->addStretch(1);
    return ligne;
}

Zoom* installer(QWidget* vue, QVBoxLayout* disposition)
{
    auto* zoom = new Zoom(vue);
    disposition->insertLayout(0, zoom->barre());
    vue->setProperty("_zoom_apercu", QVariant::fromValue<QObject*>(zoom));
    return zoom;
}

}  // namespace app::ui::zoom_apercu

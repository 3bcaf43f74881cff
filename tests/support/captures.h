// Captures d'écran des tests : enregistrées dans le dossier nommé par
// TAVU_CAPTURES quand il est donné, sinon rien n'est écrit.
#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace tests {

// Montre le widget, le dessine et rend l'image (écrite sous « nom.png »).
inline QImage capturer(QWidget &widget, const QString &nom)
{
    widget.show();
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    if (const QString dossier = qEnvironmentVariable("TAVU_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        image.save(QDir(dossier).filePath(nom + QStringLiteral(".png")));
    }
    return image;
}

} // namespace tests

// Partie interne des icônes, ouverte aux tests.
#pragma once
#include <QByteArray>
#include <QString>

namespace app::ui::icones {

// Document SVG d'une icône, en UTF-8
QByteArray _svg(const QString &nom, const QString &couleur, double epaisseur = 1.8);

} // namespace app::ui::icones

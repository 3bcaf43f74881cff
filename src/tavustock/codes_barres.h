// Symbologies des codes-barres : EAN-13 (et UPC-A écrit en EAN-13), EAN-8 et
// Code 128 jeu B, traduits en suites de modules sombres (« 1 ») et clairs
// (« 0 »), sans zone de silence. Fonctions pures.
#pragma once

#include <QString>
#include <QVariant>

#include <utility>

namespace tavustock::codes_barres {

// Chiffre de contrôle modulo 10 (poids 3 au chiffre le plus à droite) ; "" donne "0".
QString _cle(const QString &chiffres);
bool est_ean13(const QString &code);
bool est_ean8(const QString &code);
// 95 modules d'un EAN-13 valide.
QString ean13_modules(const QString &code);
// 67 modules d'un EAN-8 valide.
QString ean8_modules(const QString &code);
// Code 128 jeu B : 11 modules par caractère + 35 ; un caractère hors 32–126 vaut l'espace.
QString code128_modules(const QString &texte);
// (modules, genre « ean13 », « ean8 » ou « code128 ») ; tout code se dessine.
std::pair<QString, QString> modules(const QVariant &code);

} // namespace tavustock::codes_barres

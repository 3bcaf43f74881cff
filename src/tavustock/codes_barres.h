// Symbologies des codes-barres : EAN-13 (et UPC-A écrit en EAN-13), EAN-8 et
// Code 128 jeu B, traduits en suites de modules sombres (« 1 ») et clairs
// (« 0 »), sans zone de silence. Fonctions pures.
#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <utility>

class QPainter;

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

// Dessine les barres de `code` dans `rect` (zones de silence de 10 modules
// comprises), noires, du haut de `rect` jusqu'à `hauteur_texte` du bas ;
// l'état du peintre est rendu tel quel.
void dessiner(QPainter &peintre, const QRectF &rect, const QString &code, double hauteur_texte = 0.0);

// Cases d'une étiquette sur sa page, en unités de 300 points par pouce.
struct PlaceEtiquette {
    QRectF cellule;
    QRectF interieur;
    QRectF haut;
    QRectF zone_code;
    QRectF bas;
};
// Case de l'étiquette `numero` (comptée dès 0) sur une page A4 sans marge
// de `colonnes` × `lignes` cases, remplie ligne par ligne.
PlaceEtiquette _place(int numero, int colonnes = 3, int lignes = 8);

// Écrit une planche PDF A4 d'étiquettes (« nom », « code », « prix »
// facultatif) ; rend le nombre de pages. Un fichier qui ne s'ouvre pas en
// écriture lève commun::ErreurValeur.
int planche_pdf(const QString &chemin, const QList<commun::Enregistrement> &etiquettes, int colonnes = 3,
                int lignes = 8, bool avec_prix = true);

} // namespace tavustock::codes_barres

#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Lecture et écriture des nombres stockés ou échangés, indépendantes de la
// locale du processus (Qt la met en français) : jamais printf, strtod ni stod.
namespace commun::nombres {

// Forme la plus courte qui se relit en la même valeur, « .0 » gardé pour une
// valeur entière, en notation exponentielle sous 1e-4 et dès 1e16 :
// 5.0 -> "5.0", 0.1 -> "0.1", 1e16 -> "1e+16", 0.00001 -> "1e-05".
QString texte_reel(double valeur);

// Chiffres décimaux d'un entier : -42 -> "-42".
QString texte_entier(qint64 valeur);

// Écriture avec exactement `decimales` chiffres après le point, arrondie sur la
// valeur binaire exacte : (2.675, 2) -> "2.67".
QString texte_fixe(double valeur, int decimales);

// Écriture française de texte_fixe : chiffres de la partie entière groupés
// par trois avec une espace simple, virgule décimale, pas de virgule sans
// décimales : (-1234567.891, 2) -> "-1 234 567,89", (2.5, 0) -> "2".
QString texte_francais(double valeur, int decimales);  // un « -0,00 » s'écrit « 0,00 »

// Lit un réel écrit avec un point décimal (exposant, « inf » et « nan » admis),
// blancs autour et signe permis ; rien quand le texte entier ne se lit pas
// comme un nombre ("12,5", "1e", "").
std::optional<double> lire_reel(QStringView texte);

// Lit un littéral décimal et lui seul : signe, chiffres avec au plus un point,
// exposant facultatif, blancs autour permis ; rien pour "inf", "nan", "1_0",
// "0x10", "12,5", "" ou un nombre hors des bornes des doubles.
std::optional<double> lire_decimal(QStringView texte);

// Forme générale courte (celle de « %g ») : au plus `chiffres` chiffres
// significatifs, zéros finals et point final retirés, exposant hors de
// 1e-4 à 10^chiffres : 5.0 -> "5", 2.5 -> "2.5", 1234567.891 -> "1.23457e+06".
QString texte_general(double valeur, int chiffres = 6);

// Lit un entier décimal, blancs autour et signe permis : " 15 " -> 15 ;
// rien pour "abc", "9.5", "" ou un nombre hors de qint64.
std::optional<qint64> lire_entier(QStringView texte);

// Arrondi à `decimales` chiffres (0 ou plus), correct sur la valeur binaire
// exacte, l'égalité parfaite allant au chiffre pair : 2.675 -> 2.67,
// 0.125 -> 0.12, 0.375 -> 0.38. Seule fonction d'arrondi du programme.
double arrondir(double valeur, int decimales = 0);

}  // namespace commun::nombres

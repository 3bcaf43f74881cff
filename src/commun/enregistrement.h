#pragma once

#include "commun/table_ordonnee.h"

#include <QVariant>

namespace commun {

// Une ligne de table ou un enregistrement de même forme : colonne -> valeur,
// dans l'ordre des colonnes. Une colonne absente se lit comme valeur nulle.
//
// Les valeurs gardent leur genre : QVariant() pour nulle, qint64 pour un
// entier, double pour un réel, QString pour un texte, QByteArray pour un blob.
using Valeur = QVariant;
using Enregistrement = TableOrdonnee<Valeur>;

enum class Genre { Nul, Entier, Reel, Texte, Blob, Autre };

// Genre d'une valeur ; bool et les entiers de toute taille comptent comme entiers.
Genre genre(const Valeur& v);

// Vrai pour la valeur nulle (QVariant vide ou pointeur nul).
bool est_nul(const Valeur& v);

// Vrai pour une valeur « fausse » d'un enregistrement reçu ou saisi : nulle,
// entier ou réel nul (booléen faux compris), texte ou blob vide.
bool est_faux(const Valeur& v);

// Forme texte d'une valeur, sans rien retirer : "" pour la valeur nulle, un
// texte tel quel, un entier en chiffres (un booléen en 1 ou 0), un réel sous sa
// forme la plus courte ("12.0"), une date "AAAA-MM-JJ", une date et heure
// "AAAA-MM-JJ HH:MM:SS", un blob lu en UTF-8. Indépendante de la locale.
QString texte_valeur(const Valeur& v);

// Nombre d'une valeur : un booléen vaut 1 ou 0, un entier ou un réel sa
// valeur, un texte se lit avec un point ou une virgule décimale, blancs autour
// permis (0 quand il ne se lit pas) ; 0 pour le reste.
double nombre(const Valeur& v);

}  // namespace commun

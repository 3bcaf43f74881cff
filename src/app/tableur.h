#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <variant>
#include <vector>

// Lecture des fichiers de tableur (.csv, .tsv, .txt, .xls, .xlsx, .xlsm, .ods)
// en lignes de valeurs, pour les imports. Rien n'est interprété ici : en-têtes,
// blancs, nombres et lignes vides sont l'affaire des appelants.
namespace app::tableur {

// Valeur d'une case : absente, texte, entier, réel, booléen ou date-heure.
// `lire` ne rend jamais d'absente : une case vide y est le texte vide.
using Valeur = std::variant<std::monostate, QString, qint64, double, bool, QDateTime>;
using Ligne = std::vector<Valeur>;
using Lignes = std::vector<Ligne>;

// Texte d'une valeur, une seule forme pour tous les imports : entier "12",
// réel "12.0" ou "1e+16", "True"/"False", date "2026-01-05 00:00:00",
// texte tel quel, absente "".
QString texte(const Valeur& valeur);

// Vrai pour une valeur absente ou un texte vide.
bool est_vide(const Valeur& valeur);

// La même valeur en QVariant (absente : QVariant nul), pour les lectures
// partagées des nombres et des prix.
QVariant en_variant(const Valeur& valeur);

// Lignes de la première feuille du fichier, d'après son extension.
// ErreurValeur « Format non reconnu : .ext » pour une autre extension ;
// commun::Erreur (ou ErreurFichier) du lecteur pour un fichier absent ou abîmé.
Lignes lire(const QString& chemin);

struct Feuille {
    QString nom;
    Lignes lignes;  // une case vide y est absente
};

// Toutes les feuilles d'un classeur .xlsx/.xlsm, dans l'ordre du classeur.
std::vector<Feuille> classeur_xlsx(const QString& chemin);

}  // namespace app::tableur

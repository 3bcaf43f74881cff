#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Conversion mémorisée des dates, exposée pour les tests.
namespace app::dates {

// Nombre d'entrées au plus de la mémoire des conversions.
inline constexpr qsizetype TAILLE_MEMO = 8192;

// Date ISO ou rien pour un texte non vide déjà nettoyé, par la mémoire.
std::optional<QString> _convertir(const QString& texte);

// Nombre de textes retenus en ce moment.
qsizetype _taille_memo();

// Date du jour imposée (tests) ; rien rend l'horloge locale.
void _fixer_aujourdhui(const std::optional<QDate>& date);

}  // namespace app::dates

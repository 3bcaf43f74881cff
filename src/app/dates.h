#pragma once

#include "commun/enregistrement.h"

#include <QString>
#include <QStringList>

#include <optional>

// Lecture, vérification et affichage des dates : stockées "AAAA-MM-JJ",
// montrées "JJ/MM/AAAA", saisies sous plusieurs formes. Sans locale ni base.
namespace app::dates {

// Formes de saisie admises, essayées dans cet ordre.
inline const QStringList FORMATS_ACCEPTES = {
    QStringLiteral("%Y-%m-%d"), QStringLiteral("%d/%m/%Y"), QStringLiteral("%d-%m-%Y"),
    QStringLiteral("%d.%m.%Y"), QStringLiteral("%d/%m/%y"), QStringLiteral("%d-%m-%y"),
    QStringLiteral("%d.%m.%y"),
};
inline constexpr int ANNEE_MIN = 1990;
inline constexpr int ANNEE_MAX = 2100;

// "" pour une valeur vide, rien pour ce qui n'est pas une vraie date,
// sinon la date ISO : " 5/1/26 " -> "2026-01-05", "32/01/2026" -> rien.
std::optional<QString> vers_iso(const commun::Valeur& valeur);

// "JJ/MM/AAAA" pour une vraie date, "" pour une valeur vide, sinon le texte de
// la valeur tel quel (blancs compris) : rien de ce qui a été saisi ne se perd.
QString vers_affichage(const commun::Valeur& valeur);

// Date ISO pour une vraie date, "" pour une valeur vide, sinon le texte de la
// valeur sans ses blancs aux bouts : pour trier et comparer.
QString iso_ou_brut(const commun::Valeur& valeur);

// Faux quand l'année d'une date ISO sort de ANNEE_MIN..ANNEE_MAX ou ne se lit
// pas ; vrai pour une date absente (l'obligation se décide ailleurs).
bool annee_plausible(const commun::Valeur& iso);

// Date du jour selon l'horloge locale, en ISO.
QString aujourdhui_iso();

}  // namespace app::dates

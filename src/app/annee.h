#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QString>

#include <optional>

// Année de travail du poste : le filtre d'affichage des écrans, gardé dans un
// réglage de la base client et relu à chaque appel (aucun cache).
namespace app::annee {

inline const QString CLE = QStringLiteral("annee_travail");
inline const QString AUTO = QStringLiteral("auto");
inline const QString TOUTES = QStringLiteral("toutes");

// Dates ISO de début et de fin ; un côté vide n'a pas de borne.
struct Bornes {
    QString debut;
    QString fin;
    friend bool operator==(const Bornes&, const Bornes&) = default;
};

// « auto », « toutes » ou une année de quatre chiffres ; tout le reste lit « auto ».
QString reglage();
// Stocke le réglage ; une valeur nulle ou mal formée devient « auto ».
void definir(const commun::Valeur& valeur);
// L'année de travail, rien pour toutes les années.
std::optional<int> annee();
// Bornes de l'année ; une année courante ou future n'a pas de fin.
Bornes bornes();
// « Année 2026 » ou « Toutes les années ».
QString libelle();
// Année courante et années des opérations (1990 à 2100), la plus récente d'abord.
QList<int> annees_disponibles();
// Vrai quand la date (les dix premiers caractères) tombe dans l'année de travail.
bool dans_l_annee(const commun::Valeur& date_iso);

}  // namespace app::annee

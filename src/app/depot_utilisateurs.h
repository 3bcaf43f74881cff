// Comptes utilisateurs : rôles, lecture, création et changements.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"
#include "commun/sqlite.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Comptes utilisateurs ---

// Les seuls rôles stockés.
inline const QStringList ROLES_VALIDES = {QStringLiteral("admin"), QStringLiteral("employe"),
                                          QStringLiteral("lecture_seule")};

// Vrai tant que la table des comptes est vide.
bool aucun_utilisateur_existe();
// Compte dont le nom (sans les blancs des bouts) est égal, casse de A à Z ignorée.
std::optional<commun::Enregistrement> utilisateur_par_nom(const QString& nom_utilisateur);
std::optional<commun::Enregistrement> obtenir_utilisateur(qint64 utilisateur_id);
// Tous les comptes, par nom sans égard à la casse de A à Z.
QList<commun::Enregistrement> lister_utilisateurs();

// Crée le compte et rend son id. Refuse (ErreurValeur) un nom vide, un rôle
// hors de ROLES_VALIDES ou un nom déjà pris. Les mots de passe sont des hachés.
qint64 creer_utilisateur(const QString& nom_utilisateur, const QString& mot_de_passe_hache,
                         const QString& role, const QStringList& acces_modules = {},
                         bool mot_de_passe_provisoire = false,
                         const std::optional<QString>& numero_secours = std::nullopt);
// Remplace le haché ; le drapeau provisoire prend la valeur donnée.
void changer_mot_de_passe(qint64 utilisateur_id, const QString& mot_de_passe_hache,
                          bool provisoire = false);
// Sans valeur, efface le numéro de secours.
void changer_numero_secours(qint64 utilisateur_id, const std::optional<QString>& numero_secours_hache);
// Refuse un rôle inconnu (ErreurValeur) ; les clés vides de la liste sont retirées.
void modifier_acces_utilisateur(qint64 utilisateur_id, const QString& role,
                                const QStringList& acces_modules = {});
void supprimer_utilisateur(qint64 utilisateur_id);

}  // namespace app::depot

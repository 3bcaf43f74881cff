// Clients et opérations : refus d'un changement dans un mois clôturé
#pragma once

#include "commun/enregistrement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace app::depot {

// Le texte est le message complet montré à l'utilisateur
class PeriodeCloturee : public std::runtime_error {
    using runtime_error::runtime_error;
};

// Provisoire : réglages, identité de la base et horodatage, en attendant leur module.
QString parametre(const QString& cle, const QString& defaut = QString());
QString identifiant_base();
QString _maintenant();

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

} // namespace app::depot

#pragma once

#include "serveur_reseau.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

// Comptes retenus sur un poste secondaire : un compte déjà connecté ici au
// poste principal peut s'y connecter hors ligne quand celui-ci ne répond pas.
namespace hors_ligne {

// Jours après la dernière connexion en ligne pendant lesquels le hors ligne reste permis.
inline constexpr int DUREE_MAX_JOURS = 30;
// Mots de passe faux hors ligne après lesquels un nom est refusé jusqu'au redémarrage.
inline constexpr int MAX_ESSAIS = 5;

// Clé de comparaison d'un nom : sans les blancs des bouts, casse repliée.
QString _cle(const QString& nom);

// Retient le compte de la session pour la connexion hors ligne ; rien quand
// aucun mot de passe n'est en mémoire ou qu'il est provisoire. Les erreurs de
// la base remontent.
void memoriser(const serveur_reseau::Session& session);

// Oublie le compte de ce nom ; ne lève jamais.
void oublier(const QString& nom);

// Connexion hors ligne contre le compte retenu ; lève ErreurConnexion (sans
// code) avec le message à montrer.
std::shared_ptr<serveur_reseau::Session> se_connecter_hors_ligne(const QString& url_serveur, const QString& nom,
                                                                 const QString& mot_de_passe);

// Heure locale lue par se_connecter_hors_ligne ; rien remet l'horloge du système (tests).
void _definir_horloge(std::function<QDateTime()> horloge);

}  // namespace hors_ligne

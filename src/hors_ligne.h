#pragma once

#include "serveur_reseau.h"

#include <QString>

// Provisoire : la part des comptes hors ligne dont la reconnexion silencieuse a
// besoin, en attendant le module complet (connexion hors ligne comprise).
namespace hors_ligne {

// Clé de comparaison d'un nom : sans les blancs des bouts, casse repliée.
QString _cle(const QString& nom);

// Retient le compte de la session pour la connexion hors ligne ; rien quand
// aucun mot de passe n'est en mémoire ou qu'il est provisoire.
void memoriser(const serveur_reseau::Session& session);

// Oublie le compte de ce nom ; ne lève jamais.
void oublier(const QString& nom);

}  // namespace hors_ligne

// Ce que les fichiers du serveur des postes partagent, et les prises des tests.
#pragma once

#include "serveur_reseau.h"

#include "commun/enregistrement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace serveur_reseau {

// Octets du générateur aléatoire cryptographique.
QByteArray _octets_aleatoires(int nombre);

// Démarre le serveur sur l'hôte donné (« 0.0.0.0 » pour toutes les interfaces) ;
// le port 0 en prend un libre.
std::shared_ptr<Serveur> _demarrer(const QString& hote, int port);

// Retire une table inscrite (tests).
void _desinscrire_table_sync(const QString& table);

// Enregistrement qu'il sert d'une ligne d'ici : celui qu'un secondaire
// enverrait (sync_moteur::_enregistrement_pousse), plus cree_le.
QJsonObject _servi(const QString& table, const commun::Enregistrement& ligne,
                   const commun::Enregistrement& liens = {});

// Inscrit les tables de la base de stock (dépôts, articles, mouvements,
// fournisseurs, achats, règlements fournisseurs).
void _inscrire_tables_stock();

// Horloge des échecs de connexion, en secondes ; rien remet l'horloge monotone.
void _definir_horloge(std::function<double()> horloge);

}  // namespace serveur_reseau

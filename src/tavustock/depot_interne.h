#pragma once

// Pièces internes de tavustock::depot, partagées entre ses fichiers et
// ouvertes aux tests.

#include "tavustock/depot.h"

#include <QString>

namespace tavustock::depot {

// Refuse d'écrire hors d'une transaction ouverte : les écritures internes
// appartiennent toujours à celle de l'appelant.
void _exiger_transaction(Connexion& conn, const char* qui);

// Identité de synchronisation neuve : UUID version 4, 36 caractères minuscules.
QString _nouvel_uid();

// Ajoute un mouvement neuf créé ici (horodatages, uid, entreprise_id, non
// supprimé) dans la transaction ouverte de `conn`, sans toucher au stock ;
// rend son id.
qint64 _inserer_mouvement(Connexion& conn, const QString& date_mouvement, qint64 article_id, qint64 depot_id,
                          const QString& type_mouvement, double quantite, const QString& notes,
                          const QString& motif, const QString& ref_externe = QString());

// Horodatage de suppression : maintenant, ou la seconde qui suit
// `modifie_le` quand l'horloge n'est pas en avance sur lui (formes avec T ou
// espace). Lève commun::ErreurValeur pour un `modifie_le` illisible.
QString _horodatage_suppression(const QString& modifie_le, const QString& maintenant);

}  // namespace tavustock::depot

// Échéancier et statistiques de tous les clients.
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

// --- Échéancier et statistiques de tous les clients ---

// Ligne de l'échéancier de toute l'affaire : l'état d'un titre et son client.
struct LigneEcheancier : calculs::EtatInstrument {
    qint64 client_id = 0;
    QString client_nom;
};

// Chèques, effets et paiements directs en attente de tous les clients actifs
// (archivés compris sur demande), groupés par client, sans autre ordre ; deux
// lectures quel que soit le nombre de clients.
QList<LigneEcheancier> echeancier(bool inclure_archives = false);

// Une ligne par client retenu, dans l'ordre des noms : client_id, client_nom,
// ville, commercial, ca, delai_moyen (nul sans mesure), nb_encaisses,
// montant_encaisse, nb_impayes, montant_impaye et note (relative aux autres
// lignes, nulle sans encaissement ni impayé). Bornes ISO, vides = ouvertes ;
// `commercial` : FILTRE_TOUS_COMMERCIAUX, FILTRE_SANS_COMMERCIAL ou un nom.
QList<Enregistrement> statistiques_clients(const QString& date_debut = QString(), const QString& date_fin = QString(),
                                           const QString& ville = QString(),
                                           const QString& commercial = config::FILTRE_TOUS_COMMERCIAUX,
                                           bool actifs_seuls = true);

}  // namespace app::depot

// Clients : colonnes de la fiche, recherche par nom, créations, modifications, archivage et suppression.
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

// --- Clients : fiche et identifiants ---

using commun::Enregistrement;
using commun::Valeur;

// Les neuf colonnes de la fiche client, dans l'ordre des textes du journal.
inline const QStringList COLONNES_CLIENT = {
    QStringLiteral("nom"),        QStringLiteral("code_client"),   QStringLiteral("ville"),
    QStringLiteral("telephone"),  QStringLiteral("adresse"),       QStringLiteral("notes"),
    QStringLiteral("commercial"), QStringLiteral("solde_initial"), QStringLiteral("instance_initiale"),
};
inline const QSet<QString> COLONNES_CLIENT_NUMERIQUES = {QStringLiteral("solde_initial"),
                                                         QStringLiteral("instance_initiale")};
// ICE puis IF, écrits à part de la fiche.
inline const QStringList COLONNES_IDENTIFIANTS = {QStringLiteral("ice"), QStringLiteral("identifiant_fiscal")};

// --- Clients : recherche et noms ---

// Clients triés par nom (casse ASCII ignorée). `recherche` est cherché dans le
// nom, la ville et le téléphone (% et _ gardent leur sens de LIKE) ; `ville`
// doit être égale ; `commercial` vaut un nom, FILTRE_TOUS_COMMERCIAUX ou
// FILTRE_SANS_COMMERCIAL.
QList<Enregistrement> lister_clients(const QString& recherche = QString(), const QString& ville = QString(),
                                     bool actifs_seuls = true,
                                     const QString& commercial = config::FILTRE_TOUS_COMMERCIAUX);

std::optional<Enregistrement> obtenir_client(qint64 client_id);
std::optional<Enregistrement> client_par_uid(const QString& uid);

// Forme de comparaison d'un nom : NFC, blancs réduits à une espace, sans
// blancs aux bouts ; casse et accents gardés.
QString normaliser_nom(const Valeur& texte);

// Le client qui porte ce nom, à la casse, aux espaces et à la civilité près,
// archivés compris, le client `sauf_id` mis à part.
std::optional<Enregistrement> client_par_nom(const QString& nom, std::optional<qint64> sauf_id = std::nullopt);
bool nom_existe(const QString& nom, std::optional<qint64> sauf_id = std::nullopt);

// --- Clients : écritures ---

// Aucune de ces écritures ne regarde les mois clôturés. Un nom déjà pris (casse
// ASCII ignorée) laisse passer telle quelle l'erreur de contrainte de la base.

// Crée le client actif (fiche nettoyée, ICE et IF donnés) et rend son id.
qint64 creer_client(const Enregistrement& donnees);
// Réécrit les neuf colonnes de la fiche (une clé absente est vidée) et les
// identifiants donnés ; recalcule les soldes si un solde de départ change.
// Rien pour un id inconnu.
void modifier_client(qint64 client_id, const Enregistrement& donnees);
// Complète la fiche (import) : seules les valeurs non vides des sept textes,
// d'ICE et d'IF sont écrites ; jamais les soldes de départ ni `actif`.
void modifier_client_infos(qint64 client_id, const Enregistrement& donnees);

// Nombre d'opérations du client, tous types (BL annulés compris).
qint64 compter_operations(qint64 client_id);
// Passent `actif` à 0 ou 1 et journalisent, même sans changement d'état.
void archiver_client(qint64 client_id);
void reactiver_client(qint64 client_id);
// Supprime le client et, par cascade, ses opérations, tarifs et pièces, avec
// les marques de suppression ; sans `forcer`, refuse (ErreurValeur) un client
// qui a des opérations. Les mouvements de stock liés sont retirés ensuite.
void supprimer_client(qint64 client_id, bool forcer = false);

}  // namespace app::depot

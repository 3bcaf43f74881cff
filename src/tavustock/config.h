#pragma once

#include "app/config.h"

#include <QString>
#include <QStringList>

// Valeurs fixes de l'application de stock et ses dossiers. Les unités, types
// de mouvement et motifs de perte sont stockés tels quels dans la base : ne
// jamais les reformuler.
namespace tavustock::config {

// --- Identité du programme ----------------------------------------------------

inline const QString NOM_APPLICATION = QStringLiteral("TavuStock");
// Même version et mêmes coordonnées d'assistance que l'application client.
inline const QString& VERSION = app::config::VERSION;
inline const QString& TELEPHONE_CONTACT = app::config::TELEPHONE_CONTACT;
inline const QString& EMAIL_CONTACT = app::config::EMAIL_CONTACT;

// --- Dossiers de données, calculés une fois à la première lecture ------------

// Faux seulement dans une construction de développement lancée depuis les sources.
inline const bool& DANS_UN_EXE = app::config::DANS_UN_EXE;
// La racine des deux applications : « donnees » et « donnees_tavustock » y
// sont côte à côte.
const QString& DOSSIER_RACINE();
// TAVUSTOCK_DONNEES quand la variable est posée, sinon racine / "donnees_tavustock".
const QString& DOSSIER_DONNEES();
const QString& DOSSIER_SAUVEGARDES();
const QString& FICHIER_BASE();

// --- Unités d'un article ------------------------------------------------------

inline const QString UNITE_METRE = QStringLiteral("Mètre");
inline const QString UNITE_QUANTITE = QStringLiteral("Quantité");  // unité par défaut
inline const QStringList UNITES = {UNITE_METRE, UNITE_QUANTITE};

// --- Types de mouvement (texte de type_mouvement) -----------------------------

inline const QString MOUVEMENT_ENTREE = QStringLiteral("Entrée");
inline const QString MOUVEMENT_SORTIE = QStringLiteral("Sortie");
// Quantité stockée : l'écart signé entre compté et attendu.
inline const QString MOUVEMENT_INVENTAIRE = QStringLiteral("Ajustement inventaire");
inline const QString MOUVEMENT_PERTE = QStringLiteral("Casse/Perte");

// Motifs proposés pour une casse ou une perte, dans cet ordre.
inline const QStringList MOTIFS_PERTE = {QStringLiteral("Cassé"), QStringLiteral("Abîmé"), QStringLiteral("Périmé"),
                                         QStringLiteral("Volé"), QStringLiteral("Autre")};

}  // namespace tavustock::config

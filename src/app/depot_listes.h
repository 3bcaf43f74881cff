// Listes de choix (commerciaux, activités, types de livraison) et correspondance article → activité.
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

// --- Listes de choix ---

// Liste configurée (ou celle par défaut tant que la clé n'a jamais été écrite),
// puis, avec `inclure_utilises`, les valeurs encore portées par les données ;
// sans doublon à la casse près, la première écriture gardée.
QStringList commerciaux(bool inclure_utilises = true);
QStringList activites(bool inclure_utilisees = true);
QStringList types_livraison(bool inclure_utilises = true);
// Stocke les noms non vides, sans leurs blancs aux bouts, un par ligne, et valide.
void definir_commerciaux(const QStringList& noms);
void definir_activites(const QStringList& noms);
void definir_types_livraison(const QStringList& noms);
// Filtre des commerciaux : FILTRE_TOUS_COMMERCIAUX, FILTRE_SANS_COMMERCIAL ou
// un nom comparé sans égard à la casse ni aux blancs des bouts.
bool commercial_correspond(const Valeur& commercial_client, const QString& choix);

// Valeurs d'une catégorie de la table des listes, par ordre alphabétique.
QStringList valeurs_liste(const QString& categorie);
// Ajoute la valeur (sans ses blancs aux bouts) et valide ; rien pour une valeur
// vide, une catégorie inconnue ou une valeur déjà là à la casse ASCII près.
void ajouter_valeur_liste(const QString& categorie, const Valeur& valeur);
// Retire la valeur écrite exactement ainsi, et valide.
void supprimer_valeur_liste(const QString& categorie, const QString& valeur);
// Villes non vides des clients, telles qu'écrites ; actifs seuls par défaut.
QStringList villes_utilisees(bool inclure_archives = false);

// --- Activités : articles et classement ---

// Couples (article, activité) dans l'ordre où ils arrivent : le premier texte
// d'un article est celui qui reste stocké.
using CorrespondanceArticles = QList<std::pair<QString, QString>>;

// Activité associée à l'article (sans ses blancs aux bouts, casse ASCII
// ignorée), "" sans correspondance.
QString activite_pour_article(const QString& article);
// Associe l'activité à l'article, et valide ; rien quand l'un des deux est vide.
void definir_correspondance_article(const QString& article, const QString& activite);
// Écrit tous les couples non vides en une transaction (le dernier l'emporte
// pour un même article) ; rend le nombre de couples reçus, vides compris.
int importer_correspondance_articles(const CorrespondanceArticles& mapping);
// {article, activite} par article, casse ASCII ignorée.
QList<Enregistrement> lister_correspondance_articles();

// Par client ayant des lignes de CA sans activité : {client_id, client_nom,
// nb, montant (livraisons moins avoirs)}, par nom sans égard à la casse ASCII.
QList<Enregistrement> operations_a_classer();
// Donne l'activité (une de `activites()`, telle quelle, sinon ErreurValeur)
// aux lignes de CA du client qui n'en ont pas, et journalise ; rend leur nombre.
int classer_operations(qint64 client_id, const QString& activite);

}  // namespace app::depot

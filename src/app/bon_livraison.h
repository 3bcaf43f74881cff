#pragma once

#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/erreurs.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

// Bons de livraison et de retour : numérotation, contrôle des lignes et
// enregistrement d'un bon en une opération par ligne sous un même numéro.
// Un bon n'a pas d'enregistrement à lui : ce sont les opérations d'un client
// qui portent son numéro.
namespace app::bon_livraison {

using commun::Enregistrement;
using commun::Valeur;

// --- Numéros ---

// Deux derniers chiffres de l'année de la date (vide : aujourd'hui) ; une
// date dont les quatre premiers caractères ne sont pas des chiffres donne
// l'année en cours.
QString prefixe_annee_bl(const QString& date_iso = QString());

// Numéro à proposer pour un BL de cette date : préfixe puis le plus grand
// compteur de l'année plus un (au moins cinq chiffres), jamais sous le numéro
// de départ choisi pour cette année en mode comptable.
QString prochain_numero_bl(const QString& date_iso = QString());

// « R-AAAA-0001 », « R-AAAA-0002 »... d'après les bons de retour de l'année.
QString prochain_numero_retour(const QString& date_iso = QString());

// Vrai quand une livraison ou un BL annulé, de n'importe quel client et hors
// `ids_a_ignorer`, porte ce numéro (sans les blancs des bouts, casse comprise).
bool numero_bl_utilise(const QString& numero_bl, const QSet<qint64>& ids_a_ignorer = {});

// Lignes de ce client et de ce type déjà enregistrées sous ce numéro (casse
// de A à Z ignorée), hors `ids_a_ignorer` ; [] pour un numéro vide.
QList<Enregistrement> bl_deja_utilise(qint64 client_id, const QString& numero_bl,
                                      const QSet<qint64>& ids_a_ignorer = {},
                                      const QString& type_operation = config::TYPE_LIVRAISON);

// --- Lignes et enregistrement ---
//
// Ligne de bon : operation_id (rien pour une nouvelle ligne), article,
// activite, source, metrage, prix_unitaire, type_remise, remise ; un champ
// absent se lit vide, les nombres passent par calculs::nombre.
// En-tête : date_operation, numero_bl (tels quels), type_livraison (facultatif).

// Ce que l'enregistrement d'un bon a fait, ids dans l'ordre des lignes
// (suppressions : dans l'ordre des opérations existantes).
struct ResultatBon {
    QList<qint64> crees;
    QList<qint64> modifiees;
    QList<qint64> supprimees;
};

// Vrai quand ni article, ni métrage, ni prix, ni remise : une activité ou un
// dépôt choisis seuls ne comptent pas.
bool ligne_vide(const Enregistrement& ligne);
// Les lignes non vides, dans l'ordre.
QList<Enregistrement> lignes_utiles(const QList<Enregistrement>& lignes);
// Montant de la ligne par la règle des livraisons ; 0 quand elle ne donne rien.
double montant_ligne(const Enregistrement& ligne, const QString& type_operation = config::TYPE_LIVRAISON);

// Messages « Ligne N : ... » des lignes non vides incomplètes, numérotées sur
// toutes les lignes ; [] quand tout peut être enregistré.
QStringList valider_lignes(const QList<Enregistrement>& lignes);

// Enregistrement d'opération d'une ligne : copie de `existante` quand elle est
// donnée (notes, paiement, identité gardés), dont les champs du bon sont
// remplacés ; jamais de client_id.
Enregistrement construire_operation(const Enregistrement& entete, const Enregistrement& ligne,
                                    const std::optional<Enregistrement>& existante = std::nullopt,
                                    const QString& type_operation = config::TYPE_LIVRAISON);

// Crée les nouvelles lignes, réécrit les lignes gardées puis supprime celles
// d'`existantes` que le bon ne liste plus, le tout en une transaction (jointe
// à celle de l'appelant s'il en a une ouverte) : un échec à n'importe quelle
// étape ne laisse rien du bon et relève l'erreur telle quelle (PeriodeCloturee
// comprise). Les mouvements de stock liés ne s'écrivent qu'après la
// validation. Sans ligne non vide : ErreurValeur « Aucune ligne à
// enregistrer. », rien n'est écrit.
ResultatBon enregistrer_bon(qint64 client_id, const Enregistrement& entete, const QList<Enregistrement>& lignes,
                            const QList<Enregistrement>& existantes = {},
                            const QString& type_operation = config::TYPE_LIVRAISON);

namespace interne {

double _nb(const Valeur& valeur);

// Compteurs écrits en chiffres 0 à 9, de longueur quelconque : comparés sans
// leurs zéros de tête, augmentés de un, complétés de zéros à gauche.
int _comparer_compteurs(const QString& a, const QString& b);
QString _compteur_suivant(const QString& chiffres);
QString _completer(const QString& chiffres, int largeur);

// Les écritures d'opérations qu'emploie enregistrer_bon, remplaçables pour
// observer ou faire échouer un appel.
struct Ecritures {
    std::function<qint64(qint64 client_id, const Enregistrement& donnees)> creer;
    std::function<void(qint64 operation_id, const Enregistrement& donnees)> modifier;
    std::function<void(qint64 operation_id)> supprimer;
    std::function<std::optional<Enregistrement>(qint64 operation_id)> obtenir;
};
// Celles de la couche de données.
Ecritures ecritures_depot();
// Sans valeur, rétablit celles de la couche de données.
void _installer_ecritures(std::optional<Ecritures> ecritures);

}  // namespace interne

}  // namespace app::bon_livraison

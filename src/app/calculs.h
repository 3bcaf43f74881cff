#pragma once

#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/table_ordonnee.h"

#include <QList>
#include <QString>

#include <compare>
#include <map>
#include <optional>

// Calculs de gestion sur des valeurs et des enregistrements d'opération :
// sans base, sans réglage, sans état ; rien n'y est levé pour une valeur
// qu'un enregistrement peut contenir.
namespace app::calculs {

using commun::Enregistrement;
using commun::Valeur;

// --- Textes et nombres -----------------------------------------------------

// Texte d'une valeur sans blancs aux bouts ; "" pour la valeur nulle.
QString texte(const Valeur& valeur);

// Date d'opération ou borne de période normalisée : ISO pour une vraie date,
// "" pour une valeur vide, sinon le texte nettoyé.
QString _date_ca_iso(const Valeur& valeur);

// Nombre saisi, stocké ou lu dans un tableur ; 0.0 pour ce qui ne se lit pas.
// Virgule ou point décimal, aucun séparateur de milliers ni unité admis.
double nombre(const Valeur& valeur);

// "12 345,60 DH" ; "" quand la valeur est nulle ou le texte vide.
QString formater_montant(const Valeur& valeur, const QString& devise = config::DEVISE);

// "12 345,60" ; "" quand la valeur est nulle ou le texte vide.
QString formater_nombre(const Valeur& valeur);

// --- Champs d'une opération --------------------------------------------------

// Champ -> saisissable, pour les 19 champs de TOUS_LES_CHAMPS dans leur ordre.
commun::TableOrdonnee<bool> champs_actifs(const Valeur& type_operation, const Valeur& mode_paiement);

// --- Montant d'une livraison ---------------------------------------------------

// Montant d'une ligne de livraison ou d'avoir marchandise, non arrondi ; rien
// pour un autre type ou quand le métrage ou le prix vaut zéro.
std::optional<double> calculer_montant_livraison(const Valeur& type_operation, const Valeur& metrage,
                                                 const Valeur& prix_unitaire, const Valeur& type_remise,
                                                 const Valeur& remise);

// --- Soldes d'un client -------------------------------------------------------

// Ce que doit le client : `instance` en ne comptant que l'argent reçu,
// `solde_client` en comptant tout paiement remis, effets en attente compris.
struct PaireSoldes {
    double instance = 0.0;
    double solde_client = 0.0;
    friend bool operator==(const PaireSoldes&, const PaireSoldes&) = default;
};

// Effet courant d'un chèque ou d'un effet sur les deux montants.
struct ImpactInstrument {
    double solde_client = 0.0;
    double instance = 0.0;
    friend bool operator==(const ImpactInstrument&, const ImpactInstrument&) = default;
};

// Clé d'ordre chronologique : datées d'abord par date puis par id, non datées
// ensuite par id.
struct CleTri {
    int rang = 0;
    QString date;
    qint64 id = 0;
    friend std::strong_ordering operator<=>(const CleTri& a, const CleTri& b)
    {
        if (auto c = a.rang <=> b.rang; c != 0)
            return c;
        if (auto c = QString::compare(a.date, b.date) <=> 0; c != 0)
            return c;
        return a.id <=> b.id;
    }
    friend bool operator==(const CleTri& a, const CleTri& b) { return (a <=> b) == 0; }
};

// Soldes après chaque opération, par id ; les opérations sans id partagent
// l'entrée sans clé.
using SoldesParOperation = std::map<std::optional<qint64>, PaireSoldes>;

// Vrai pour un chèque ou un effet numéroté, suivi jusqu'à son encaissement.
bool est_instrument(const Valeur& mode_paiement, const Valeur& numero_cheque);

ImpactInstrument _impact_instrument(double montant_paye, const QString& statut, const QString& type_operation);

// Identité d'un instrument sur toutes ses lignes :
// "Chèque à vue||045||1500.0000||".
QString cle_instrument(const Valeur& mode, const Valeur& numero, const Valeur& montant, const Valeur& echeance);

CleTri _cle_tri(const Enregistrement& operation);

// Copie triée de façon stable dans l'ordre chronologique des calculs.
QList<Enregistrement> trier_chronologiquement(const QList<Enregistrement>& operations);

SoldesParOperation recalculer_soldes(const QList<Enregistrement>& operations, const Valeur& solde_initial = 0.0,
                                     const Valeur& instance_initiale = 0.0);

// Soldes après la dernière opération, ou les soldes de départ sans opération.
PaireSoldes soldes_finaux(const QList<Enregistrement>& operations, const Valeur& solde_initial = 0.0,
                          const Valeur& instance_initiale = 0.0);

// Date ISO dans la période fermée ; sans bornes tout y est, même sans date,
// sinon une date vide n'y est jamais.
bool _dans_periode(const QString& date_iso, const QString& debut, const QString& fin);

}  // namespace app::calculs

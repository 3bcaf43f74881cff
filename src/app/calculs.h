#pragma once

#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/table_ordonnee.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <map>
#include <optional>
#include <utility>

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

// --- Fiche client, échéancier, chiffre d'affaires, encaissements, notes -------

// Lien d'un impayé dont le règlement a été saisi à part : ce n'est pas l'uid
// d'un impayé.
inline const QString MARQUE_PAIEMENT_A_PART = QStringLiteral("paiement saisi à part");

// Une ligne de la fiche : l'opération telle que donnée et les soldes après elle.
struct LigneFiche {
    Enregistrement operation;
    double solde_client = 0.0;
    double instance = 0.0;
};

// Fiche d'un client sur une période ; les soldes couvrent tout l'historique.
struct FicheClient {
    QList<LigneFiche> lignes;
    PaireSoldes ouverture;  // reportés à l'entrée de la période
    PaireSoldes cloture;    // à la fin de la période
    int sans_date_masquees = 0;
};

// Ligne d'échéancier : dernier état connu d'un chèque ou d'un effet numéroté
// (genre "instrument"), ou paiement direct encore en attente (genre "direct").
struct EtatInstrument {
    QString genre;
    QString mode;
    QString numero;
    double montant = 0.0;
    QString echeance;
    QString date_remise;
    QString date_echeance_effective;
    QString date_dernier_mouvement;
    QString etat;
    std::optional<qint64> operation_id;
    double deja_regle = 0.0;
    double reste = 0.0;
};

inline const QString GENRE_INSTRUMENT = QStringLiteral("instrument");
inline const QString GENRE_DIRECT = QStringLiteral("direct");

// Fiche d'une période aux bornes ISO ou saisies ; une borne vide est ouverte.
FicheClient preparer_fiche(const QList<Enregistrement>& operations, const Valeur& date_debut = QString(),
                           const Valeur& date_fin = QString(), const Valeur& solde_initial = 0.0,
                           const Valeur& instance_initiale = 0.0);

// Échéancier d'un client, chaque ligne à la place de sa première opération.
QList<EtatInstrument> etat_instruments(const QList<Enregistrement>& operations);

// uid d'un impayé -> total des paiements qui le règlent, dans l'ordre de rencontre.
commun::TableOrdonnee<double> montants_regles_par_impaye(const QList<Enregistrement>& operations);

// Jours d'aujourd'hui jusqu'à la date (négatif si elle est passée) ; rien
// pour une date vide ou impossible.
std::optional<int> jours_avant_echeance(const Valeur& date_iso, const Valeur& aujourdhui_iso);

// Jours de la première date à la seconde ; rien pour une date vide ou impossible.
std::optional<int> jours_entre(const Valeur& date_debut_iso, const Valeur& date_fin_iso);

// Période fermée sur des textes ISO, sans normalisation.
bool dans_periode(const QString& date_iso, const QString& debut, const QString& fin);

// Mouvement de chiffre d'affaires : activité nettoyée, montant signé.
struct MouvementCA {
    QString activite;
    double montant = 0.0;
};

// Chiffre d'affaires par client, dans l'ordre des clients donnés.
struct ChiffreAffairesClients {
    QList<std::pair<qint64, double>> par_client;
    double total = 0.0;
};

// id du client -> ses opérations, un client par entrée.
using OperationsParClient = QList<std::pair<qint64, QList<Enregistrement>>>;

// Livraisons (+) et avoirs (−) de la période, dans l'ordre des opérations.
QList<MouvementCA> _mouvements_ca(const QList<Enregistrement>& operations, const Valeur& date_debut = QString(),
                                  const Valeur& date_fin = QString());

// Filtre d'activité : "" pour toutes, FILTRE_SANS_ACTIVITE, sinon un nom
// comparé sans égard à la casse ni aux blancs autour.
bool activite_correspond(const Valeur& activite_operation, const QString& choix);

double calculer_chiffre_affaires(const QList<Enregistrement>& operations, const Valeur& date_debut = QString(),
                                 const Valeur& date_fin = QString(), const QString& activite = QString());

// Activités listées d'abord (même à 0), puis "" (sans activité), puis les
// autres dans l'ordre de rencontre. Sans liste : ACTIVITES_PAR_DEFAUT.
commun::TableOrdonnee<double> ca_par_activite(const QList<Enregistrement>& operations,
                                              const Valeur& date_debut = QString(),
                                              const Valeur& date_fin = QString(),
                                              const std::optional<QStringList>& activites = std::nullopt);

ChiffreAffairesClients calculer_chiffre_affaires_clients(const OperationsParClient& operations_par_client,
                                                         const Valeur& date_debut = QString(),
                                                         const Valeur& date_fin = QString(),
                                                         const QString& activite = QString());

// Argent réellement reçu à une date.
struct Encaissement {
    QString date;
    double montant = 0.0;
    friend bool operator==(const Encaissement&, const Encaissement&) = default;
};

// Délai moyen pondéré par les montants réglés, et encaissements de la période.
struct DelaiPaiement {
    std::optional<double> delai_moyen;
    int nb_encaisses = 0;
    double montant_encaisse = 0.0;
};

// Encaissements réels triés par date, les non datés à la fin.
QList<Encaissement> encaissements_reels(const QList<Enregistrement>& operations);

// Chaque encaissement règle les livraisons les plus anciennes encore dues ;
// bornes ISO ou vides.
DelaiPaiement delai_paiement(const QList<Enregistrement>& operations, const Valeur& instance_initiale = 0.0,
                             const QString& date_debut = QString(), const QString& date_fin = QString());

// Écrit "note" (0 à 100, ou nulle) dans chaque ligne de statistiques donnée.
QList<Enregistrement>& noter_clients(QList<Enregistrement>& lignes);

// La ligne la mieux notée de `lignes`, ou nullptr quand aucune n'est notée.
const Enregistrement* meilleur_client(const QList<Enregistrement>& lignes);

}  // namespace app::calculs

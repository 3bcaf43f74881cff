// Fonctions privées du module depot, partagées par ses fichiers et les tests.
#pragma once

#include "app/calculs.h"
#include "app/config.h"
#include "commun/enregistrement.h"
#include "commun/sqlite.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace app::depot {

using commun::Enregistrement;
using commun::Valeur;

// --- Journal et clôture : aides des écritures ---

// Valeur d'une colonne telle que le journal l'écrit (date JJ/MM/AAAA, nombre
// à la française) ; un nombre nul ou une valeur vide donnent "".
QString _valeur_lisible(const QString& colonne, const commun::Valeur& valeur);
// « Libellé : valeur » des colonnes non vides, joints par " ; ".
QString _decrire(const commun::Enregistrement& donnees, const QStringList& colonnes);
// « Libellé : avant → après » des colonnes dont la forme lisible change.
QString _differences(const commun::Enregistrement& avant, const commun::Enregistrement& apres,
                     const QStringList& colonnes);
// Lève PeriodeCloturee quand la date est dans un mois clôturé ; `verbe` entre
// dans le message (« Impossible de supprimer une opération... »).
void _verifier_periode_ouverte(const commun::Valeur& date_iso, const QString& verbe = QStringLiteral("modifier"));
// Stocke les mois comme liste JSON triée, et valide.
void _enregistrer_mois(const QSet<QString>& mois);
// Convertit une fois l'ancien réglage en mois clôturés, puis le vide.
void _migrer_ancienne_cloture();

}  // namespace app::depot

namespace app::depot::interne {

using commun::sqlite::Connexion;

// --- Journal : horloge ---

// Remplace l'horloge que lit _maintenant (pour les tests) ; une fonction vide
// rend celle du système.
void _definir_horloge(std::function<QDateTime()> horloge);

// --- Clients : fiche et identifiants ---

// Valeurs nettoyées de la fiche : les sept textes sans blancs aux bouts ("" pour
// une valeur vide ou fausse), les deux soldes de départ en réels (0.0 sinon).
Enregistrement _valeurs_client(const Enregistrement& donnees);

// Écrit ICE et IF quand ils sont donnés (clé absente ou nulle : inchangé), sur
// `conn` dans la transaction de l'appelant, sans valider ; avec un nom,
// journalise ce qui change. `modifie_le` reste à l'appelant.
void _ecrire_identifiants_client(Connexion& conn, qint64 client_id, const Enregistrement& donnees,
                                 const QString& journaliser_nom = QString());

// --- Clients : écritures ---

// Écrit `actif` et `modifie_le` puis journalise `action`, en une transaction ;
// rien pour un id inconnu.
void _changer_etat_client(qint64 client_id, int actif, const QString& action);

// --- Clients : recherche et noms ---

// Civilité en tête d'un nom (m, mr, mme, mde, mlle, melle), suivie d'un point
// et de blancs éventuels ou d'au moins un blanc ; sans égard à la casse.
extern const QRegularExpression CIVILITES;

// Le nom sans sa civilité de tête, sans rien nettoyer d'autre.
QString _sans_civilite(const QString& nom);

// --- Opérations : enregistrement ---

// Préfixe des notes d'une ligne de BL annulé : « [Annulé le JJ/MM/AAAA] » ou
// « [Annulé le JJ/MM/AAAA : motif] », puis au plus un blanc ; date en groupe 1,
// motif en groupe 2. Seulement tout au début des notes.
extern const QRegularExpression MARQUE_ANNULATION;

// Valeur normalisée d'une colonne d'opération prise dans `donnees` : texte sans
// blancs aux bouts ("" pour une valeur absente), montant tel quel ("" -> nulle).
Valeur _valeur_colonne(const QString& colonne, const Enregistrement& donnees);

// Enregistrement d'opération : exactement les clés de COLONNES_OPERATION ; un
// encaissement est toujours « Encaissé ».
Enregistrement _valeurs_operation(const Enregistrement& donnees);

// Nom du client, "" quand l'id ne correspond à aucun client ; voit les
// changements non validés du fil.
QString _nom_client(qint64 client_id);

// --- Écritures privées ---

// Lève std::logic_error quand aucune portée de transaction n'est ouverte sur
// `conn` : `qui` écrit dans la transaction de son appelant, sans valider.
void _exiger_transaction(const Connexion& conn, const char* qui);

// --- Soldes enregistrés ---

// Place d'une opération dans l'historique de son client : son jour ISO ("" sans
// date) et son id.
struct PositionOperation {
    QString date;
    qint64 id = 0;
};
// Position d'une opération d'id `id` datée `date` (valeur stockée ou à
// stocker) ; rien quand la date n'est ni vide ni un jour AAAA-MM-JJ.
std::optional<PositionOperation> _position(const Valeur& date, qint64 id);

// Réécrit `instance` et `solde_client` des lignes du client dont les soldes
// changent, non arrondis, dans la transaction de l'appelant ; ne valide pas.
// Avec des positions (toutes connues), le calcul reprend à la plus ancienne
// avec les soldes enregistrés juste avant elle ; sinon il part du début.
void _recalculer(qint64 client_id, const QList<std::optional<PositionOperation>>& depuis = {});

// Nombre d'ids par requête « IN (...) », sous la limite de paramètres de SQLite.
inline constexpr qsizetype TAILLE_LOT_IDS = 500;

// --- Listes de choix ---

// Ajoute la valeur sans ses blancs aux bouts dans la transaction de
// l'appelant, sans valider ; rien pour une valeur vide ou une catégorie
// inconnue, ni pour une valeur déjà là à la casse ASCII près.
void _ajouter_liste(const QString& categorie, const Valeur& valeur);

// --- Opérations : requêtes d'écriture ---

// INSERT de client_id, des 20 colonnes de COLONNES_OPERATION, cree_le,
// modifie_le, uid et entreprise_id, une marque « ? » chacun, dans cet ordre.
const QString& _insertion_operation();
// UPDATE des 20 colonnes puis de modifie_le de la ligne dont l'id vient en dernier.
const QString& _mise_a_jour_operation();

// --- Opérations : écritures et stock ---

// Met le stock en accord avec l'opération telle qu'écrite (`valeurs`), après
// la validation (celle de la portée extérieure quand l'écriture est dans un
// ensemble) ; `source_precedente` : le dépôt d'avant l'écriture. Une
// erreur du côté stock est journalisée « Erreur liaison stock » dans une
// transaction à elle et ne remonte pas.
void _repercuter_sur_stock(qint64 operation_id, qint64 client_id, const Enregistrement& valeurs,
                           const QString& source_precedente = QString(), bool nouveau = false);
// Retire le mouvement lié à une opération supprimée ; même garde.
void _retirer_du_stock(qint64 operation_id, qint64 client_id);
// Les notes sans le préfixe d'annulation de tête, le reste intact.
QString _notes_sans_annulation(const Valeur& notes);

// --- Réception de la synchronisation ---

// Écrit impaye_uid (sans ses blancs aux bouts) et regle_autrement (1 ou 0)
// reçus, chacun seulement quand il est présent et non nul, dans la
// transaction de l'appelant ; sans valider.
void _ecrire_lien_impaye(Connexion& conn, qint64 operation_id, const Enregistrement& enregistrement);

// --- Alignement des lignes d'un chèque ou d'un effet ---

// Donne aux lignes `ids` (paiements, encaissements ou impayés du client) le
// montant et l'échéance de `valeurs`, dans la transaction de l'appelant, et
// journalise chaque ligne changée ; les autres sont passées sans bruit.
void _propager_titre(qint64 client_id, const QList<qint64>& ids, const Enregistrement& valeurs);

// --- Contrôle des données et dates stockées ---

// Date stockée telle que vers_iso la lit.
struct DateStockee {
    QString texte;               // sans les blancs des bouts ; "" sans date
    std::optional<QString> iso;  // rien : illisible
    // Lisible et stockée sous une autre forme que l'ISO : à réécrire.
    bool a_reecrire() const { return iso && !iso->isEmpty() && *iso != texte; }
};
DateStockee _lire_date_stockee(const Valeur& valeur);

}  // namespace app::depot::interne

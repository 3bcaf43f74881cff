#pragma once

#include "commun/enregistrement.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace serveur_reseau {
class Session;
}

// Synchronisation d'un poste secondaire avec le poste principal.
namespace sync_moteur {

// --- Enregistrements de synchronisation et droits par table ---

using commun::Enregistrement;

// Champs synchronisés de chaque table, dans l'ordre des enregistrements ; le
// serveur du poste principal envoie les mêmes.
inline const QStringList CHAMPS_CLIENT = {
    QStringLiteral("nom"),        QStringLiteral("code_client"),   QStringLiteral("ville"),
    QStringLiteral("telephone"),  QStringLiteral("adresse"),       QStringLiteral("notes"),
    QStringLiteral("commercial"), QStringLiteral("solde_initial"), QStringLiteral("instance_initiale"),
    QStringLiteral("actif"),      QStringLiteral("ice"),           QStringLiteral("identifiant_fiscal")};
// Les 20 colonnes d'une opération puis les deux du lien d'un impayé.
extern const QStringList CHAMPS_OPERATION;
inline const QStringList CHAMPS_DEPOT = {QStringLiteral("nom"), QStringLiteral("actif")};
inline const QStringList CHAMPS_ARTICLE = {QStringLiteral("nom"),   QStringLiteral("unite"),
                                           QStringLiteral("seuil_reappro"), QStringLiteral("prix_revient"),
                                           QStringLiteral("notes"), QStringLiteral("actif"),
                                           QStringLiteral("code_barres")};
inline const QStringList CHAMPS_MOUVEMENT = {QStringLiteral("date_mouvement"), QStringLiteral("type_mouvement"),
                                             QStringLiteral("quantite"),       QStringLiteral("notes"),
                                             QStringLiteral("motif"),          QStringLiteral("modifie_le"),
                                             QStringLiteral("supprime_le")};
inline const QStringList CHAMPS_FOURNISSEUR = {
    QStringLiteral("nom"),   QStringLiteral("telephone"),     QStringLiteral("email"),
    QStringLiteral("adresse"), QStringLiteral("notes"),       QStringLiteral("actif"),
    QStringLiteral("solde_initial"), QStringLiteral("ice"), QStringLiteral("identifiant_fiscal")};
inline const QStringList CHAMPS_PAIEMENT_FOURNISSEUR = {
    QStringLiteral("date_paiement"), QStringLiteral("montant"),  QStringLiteral("mode"),
    QStringLiteral("numero"),        QStringLiteral("date_echeance"), QStringLiteral("date_debit"),
    QStringLiteral("reference"),     QStringLiteral("notes")};
inline const QStringList CHAMPS_ACHAT = {QStringLiteral("date_achat"), QStringLiteral("quantite"),
                                         QStringLiteral("prix_unitaire"), QStringLiteral("reference"),
                                         QStringLiteral("notes")};
inline const QStringList CHAMPS_TARIF_ARTICLE = {QStringLiteral("article"), QStringLiteral("prix_base")};
inline const QStringList CHAMPS_TARIF_CLIENT = {QStringLiteral("article"), QStringLiteral("prix_special")};

// Copie de `valeurs`, clés dans le même ordre, où chaque champ de
// `champs_bool` devient vrai ou faux (faux pour 0, vide ou nul).
Enregistrement _lignes_vers_json(const Enregistrement& valeurs,
                                 const QSet<QString>& champs_bool = {QStringLiteral("actif")});

// Enregistrement qu'un secondaire envoie pour une ligne locale de `table`
// (nom de la route) ; `liens` porte les uid des lignes visées (client_uid,
// article_uid, depot_uid, fournisseur_uid) que la table envoie. Refuse
// (ErreurValeur) une table inconnue.
Enregistrement _enregistrement_pousse(const QString& table, const Enregistrement& ligne,
                                      const Enregistrement& liens = {});

// Valeurs données à l'écrivain local pour un enregistrement reçu ; rien pour
// les tarifs, que leur échange écrit lui-même. Un champ absent devient nul ;
// entreprise_id vaut « local ». Refuse (ErreurValeur) une table inconnue.
std::optional<Enregistrement> _enregistrement_upsert(const QString& table, const Enregistrement& recu);

// Droits du compte de la session sur une table de synchronisation, selon les
// règles du serveur ; sans session ou sans fiche : aucun droit.
bool _lisible(const std::shared_ptr<serveur_reseau::Session>& session, const QString& table);
bool _modifiable(const std::shared_ptr<serveur_reseau::Session>& session, const QString& table);

// --- Résumé d'une passe ---

// Ce qu'une passe a envoyé et reçu table par table, les conflits résolus, les
// refus faute de droits, les enregistrements non appliqués et l'écart
// d'horloge avec le poste principal. Simple valeur.
struct ResumeSynchronisation {
    static constexpr int ECART_HORLOGE_MAX_SECONDES = 120;

    int clients_envoyes = 0;
    int clients_recus = 0;
    int operations_envoyees = 0;
    int operations_recues = 0;
    int depots_envoyes = 0;
    int depots_recus = 0;
    int articles_envoyes = 0;
    int articles_recus = 0;
    int mouvements_envoyes = 0;
    int mouvements_recus = 0;
    int fournisseurs_envoyes = 0;
    int fournisseurs_recus = 0;
    int achats_envoyes = 0;
    int achats_recus = 0;
    int paiements_fournisseurs_envoyes = 0;
    int paiements_fournisseurs_recus = 0;
    int tarifs_envoyes = 0;
    int tarifs_recus = 0;
    int pieces_envoyees = 0;
    int pieces_recues = 0;
    int suppressions_envoyees = 0;
    int suppressions_recues = 0;
    int conflits = 0;
    int refus = 0;
    QStringList anomalies;
    // Secondes de ce poste moins celles du principal (positif : ce poste avance).
    std::optional<int> ecart_horloge_secondes;

    // Vrai quand un enregistrement est parti ou arrivé ; conflits, refus,
    // anomalies et horloge n'y comptent pas.
    bool a_change() const;
    // Avertissement d'un écart d'horloge de plus de deux minutes, sinon "".
    QString alerte_horloge() const;
    // Texte montré après une passe : les onze lignes de comptes, puis les
    // avertissements (conflits, refus, anomalies, horloge).
    QString texte() const;
    // « ResumeSynchronisation(clients: 3/0, ..., conflits: 1) ».
    QString texte_court() const;
};

// Provisoire : une passe de synchronisation avec le poste principal ; rend son
// résumé, ou lève quand elle ne peut pas se faire.
ResumeSynchronisation synchroniser(const std::shared_ptr<serveur_reseau::Session>& session);

// Provisoire : la passe jouée par synchroniser tant que le moteur n'existe pas
// (par défaut un résumé vide), et le nombre d'appels reçus.
using Passe = std::function<ResumeSynchronisation(const std::shared_ptr<serveur_reseau::Session>&)>;
void _definir_passe_provisoire(Passe passe);
int _appels_provisoires();

}  // namespace sync_moteur

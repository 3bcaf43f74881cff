#pragma once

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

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

// Provisoire : résumé d'une passe, les compteurs seuls.
struct ResumeSynchronisation {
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
    std::optional<int> ecart_horloge_secondes;

    // Vrai quand un enregistrement est parti ou arrivé.
    bool a_change() const;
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

// Provisoire : état de la copie sur clé USB, réduit à ce que lit la liste des
// clients, en attendant le module complet des copies externes.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace app::sauvegarde_externe {

// État de la copie des sauvegardes sur clé USB, recalculé à chaque demande.
struct EtatCopie {
    bool configure = false;
    std::optional<QDate> derniere;
    std::optional<QDateTime> derniere_datetime;
    std::optional<int> jours;
    bool due = false;
    int intervalle = 7;
    int nb_copies = 5;
};

// Provisoire : rend l'état posé par _definir_etat_provisoire, sinon une copie
// non configurée.
EtatCopie etat(std::optional<QDate> aujourdhui = std::nullopt);

// (phrase pour l'utilisateur, niveau « info », « alerte » ou « ok »)
std::pair<QString, QString> message_etat(const EtatCopie& e);

// Rappel de la barre d'état : "" sauf copie configurée et due, sinon
// « ⚠ Copie sur clé en retard (N j) » ou « ⚠ Aucune copie sur clé ».
// Provisoire : écrit à part (sauvegarde_externe_barre_provisoire.cpp).
QString message_barre(const EtatCopie& e);

// Provisoire : état rendu par etat() ; rien revient à « non configurée ».
void _definir_etat_provisoire(const std::optional<EtatCopie>& e);

// Provisoire : quand la copie est due et qu'aucune tâche ne tourne, confie la
// tâche « copie-cle » (qui ne copie encore rien) et rend vrai ; sinon faux.
// N'attend jamais.
bool copier_si_necessaire_en_fond();
// Provisoire : nombre d'appels de copier_si_necessaire_en_fond.
int _copies_en_fond_provisoires();

}  // namespace app::sauvegarde_externe

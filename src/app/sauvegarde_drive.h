// Provisoire : état de la copie sur le dossier Google Drive, réduit à ce que
// lisent les rappels des fenêtres, en attendant le module complet.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace app::sauvegarde_drive {

// État de la copie des sauvegardes dans le dossier partagé.
struct EtatCopie {
    bool configure = false;
    QString dossier;
    std::optional<QDate> derniere;
    std::optional<QDateTime> derniere_datetime;
    std::optional<int> jours;
    bool due = false;
    bool en_retard = false;
    int intervalle = 1;
    int nb_copies = 5;
};

// Provisoire : rend l'état posé par _definir_etat_provisoire, sinon une copie
// non configurée.
EtatCopie etat(std::optional<QDate> aujourdhui = std::nullopt);

// Rappel de la barre d'état ; vide quand la copie n'est pas en retard.
QString message_barre(const EtatCopie& e);

// Provisoire : état rendu par etat() ; rien revient à « non configurée ».
void _definir_etat_provisoire(const std::optional<EtatCopie>& e);

}  // namespace app::sauvegarde_drive

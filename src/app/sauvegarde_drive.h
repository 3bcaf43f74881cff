// Provisoire : état de la copie sur le dossier Google Drive, réduit à ce que lit
// la barre d'état, en attendant le module complet des copies externes.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace app::sauvegarde_drive {

// État de la copie dans le dossier synchronisé, recalculé à chaque demande.
struct EtatDrive {
    bool configure = false;
    QString dossier;
    std::optional<QDateTime> derniere;
    std::optional<int> jours;
    bool due = false;
    bool en_retard = false;
    int intervalle = 1;
    int nb_copies = 30;
};

// Provisoire : rend l'état posé par _definir_etat_provisoire, sinon une copie
// non configurée.
EtatDrive etat(std::optional<QDate> aujourdhui = std::nullopt);

// "" sauf copie configurée et en retard ; sinon « ⚠ Copie Google Drive en
// retard (N j) » ou « ⚠ Aucune copie Google Drive ».
QString message_barre(const EtatDrive& e);

// Provisoire : état rendu par etat() ; rien revient à « non configurée ».
void _definir_etat_provisoire(const std::optional<EtatDrive>& e);

}  // namespace app::sauvegarde_drive

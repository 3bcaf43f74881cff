// Santé des sauvegardes : trois voyants (PC, clé USB, Google Drive) calculés à
// la demande depuis le dossier des sauvegardes et l'état des copies.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace app::sante {

// Âge le plus grand, en jours entiers, de la dernière sauvegarde du PC pour
// que son voyant reste vert.
inline constexpr int JOURS_PC_OK = 2;

struct Voyant {
    QString cle;    // « pc », « usb » ou « drive »
    QString titre;
    std::optional<QDateTime> datetime;  // dernière copie réussie connue
    QString etat;   // « vert », « rouge » ou « gris »
    QString detail; // vide quand il n'y a rien à ajouter
};

// PC, clé USB puis Google Drive ; ne lève jamais.
QList<Voyant> etats();
// « jamais », ou « JJ/MM/AAAA à HH:MM ».
QString horodatage_affiche(const std::optional<QDateTime>& dt);

Voyant _etat_pc();
Voyant _etat_usb();
Voyant _etat_drive();

// Test : la lecture des états de copie échoue tant que c'est vrai.
void _definir_lecture_en_echec_de_test(bool echec);

}  // namespace app::sante

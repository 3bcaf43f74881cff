// Provisoire : résumé des devis et commandes en attente et de ce qui est resté sans suite,
// en attendant le module des documents commerciaux.
#pragma once

#include <QDate>
#include <QtGlobal>

#include <optional>

namespace app::en_attente {

// Devis et bons de commande ouverts (toutes années), et documents sans suite depuis
// le 1er janvier de l'année du jour.
struct Resume {
    qint64 nb_attente = 0;
    double montant_attente = 0.0;
    // Âge en jours du plus ancien document ouvert ; rien quand aucun âge n'est connu
    std::optional<qint64> plus_ancien_jours;
    qint64 nb_documents_sans_suite = 0;
    qint64 nb_bl_annules = 0;
    qint64 nb_sans_suite = 0;
    double montant_sans_suite = 0.0;
};

// aujourd_hui absent : la date du jour.
Resume resume(std::optional<QDate> aujourd_hui = std::nullopt);

// Provisoire : le résumé que rend resume (rien : que des zéros) ; avec echouer, resume lève.
void _definir_resume_provisoire(const std::optional<Resume>& resume, bool echouer = false);

}  // namespace app::en_attente

#pragma once

#include <QList>
#include <QString>

#include <optional>

class QObject;

// Droits du compte connecté, lus dans la session courante.
// Provisoire : seules les deux fonctions dont les écrans de stock ont besoin,
// en attendant le module complet des comptes et des droits.
namespace permissions {

// Faux seulement pour un compte « lecture_seule » ; vrai sans session.
bool peut_modifier();

// Pour un compte qui ne peut pas modifier : chaque widget ou action de la liste
// est désactivé (il reste visible) et reçoit le message en info-bulle quand il
// y en a un. Rien pour les autres rôles.
void verrouiller_pour_lecture_seule(const QList<QObject*>& widgets_a_desactiver,
                                    const std::optional<QString>& message_si_clic = std::nullopt);

}  // namespace permissions

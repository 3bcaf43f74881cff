#pragma once

#include "permissions.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

class QAction;
class QWidget;

// Verrou des commandes d'écriture d'un écran pour un compte en lecture seule.
namespace permissions {

// Un bouton ou tout autre widget, ou une action de menu.
using CommandeVerrouillable = std::variant<QWidget*, QAction*>;

// Pour un compte en lecture seule : désactive chaque commande et, avec un
// message non vide, lui donne ce message en bulle d'aide. Ne réactive rien et
// ne touche jamais à la visibilité. À rappeler après la logique d'activation
// de l'écran, à sa construction et à chaque rafraîchissement.
void verrouiller_pour_lecture_seule(const QList<CommandeVerrouillable>& widgets_a_desactiver,
                                    const std::optional<QString>& message_si_clic = std::nullopt);

}  // namespace permissions

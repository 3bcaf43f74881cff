#pragma once

#include "permissions.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <variant>

class QAction;
class QMainWindow;
class QWidget;

// Ce que les droits et l'état du poste montrent dans les fenêtres.
namespace permissions {

// --- Verrou de lecture seule ---

// Un bouton ou tout autre widget, ou une action de menu.
using CommandeVerrouillable = std::variant<QWidget*, QAction*>;

// Pour un compte en lecture seule : désactive chaque commande et, avec un
// message non vide, lui donne ce message en bulle d'aide. Ne réactive rien et
// ne touche jamais à la visibilité. À rappeler après la logique d'activation
// de l'écran, à sa construction et à chaque rafraîchissement.
void verrouiller_pour_lecture_seule(const QList<CommandeVerrouillable>& widgets_a_desactiver,
                                    const std::optional<QString>& message_si_clic = std::nullopt);

// --- Badge du réseau ---

// Provisoire : crée une fois l'étiquette « _etat_reseau » de la fenêtre,
// permanente dans la barre d'état, laissée vide ; l'appel est compté.
void afficher_etat_reseau(QMainWindow *fenetre, std::exception_ptr erreur = nullptr);
int _appels_etat_reseau_provisoires();

}  // namespace permissions

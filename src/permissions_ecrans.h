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

// Étiquette « _etat_reseau » de la fenêtre (créée au premier appel, permanente
// à droite de sa barre d'état) : vide sans session ou hors d'un poste
// secondaire, « Hors ligne » quand le principal ne répond pas (session hors
// ligne, ou `erreur` de connexion sans réponse), « Connecté » sinon.
void afficher_etat_reseau(QMainWindow *fenetre, std::exception_ptr erreur = nullptr);

// --- Issue d'une passe de synchronisation ---

// Vrai pour une ErreurConnexion de statut 401 : le principal n'accepte plus la session.
bool session_perdue(std::exception_ptr erreur);
// Vrai pour un sync_moteur::BaseDifferente.
bool base_differente(std::exception_ptr erreur);

// Avertit une fois la fenêtre que sa session est fermée, efface la session du
// poste et ferme la fenêtre pour de bon (elle est alors détruite).
void fermer_session_perdue(QMainWindow *fenetre);

// Le principal tient une autre base : propose de reprendre ses données, de
// fusionner, ou d'envoyer celles de ce poste à un principal vide. Hors menu, la
// question n'est posée qu'une fois tant qu'aucune action n'a réussi.
void traiter_base_differente(QMainWindow *fenetre, std::exception_ptr erreur, bool depuis_menu = false);

}  // namespace permissions

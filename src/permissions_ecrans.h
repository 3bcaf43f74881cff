#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <optional>

class QMainWindow;
class QObject;

// Ce que les droits et l'état du poste montrent dans les fenêtres.
namespace permissions {

// --- Badge du réseau ---

// Provisoire : crée une fois l'étiquette « _etat_reseau » de la fenêtre,
// permanente dans la barre d'état, laissée vide ; l'appel est compté.
void afficher_etat_reseau(QMainWindow *fenetre, std::exception_ptr erreur = nullptr);
int _appels_etat_reseau_provisoires();

// --- Verrou de lecture seule ---

// Provisoire : pour un compte qui ne peut pas modifier, chaque widget ou
// action de la liste est désactivé (il reste visible) et reçoit le message en
// info-bulle quand il y en a un ; rien pour les autres rôles.
void verrouiller_pour_lecture_seule(const QList<QObject *> &widgets_a_desactiver,
                                    const std::optional<QString> &message_si_clic = std::nullopt);

}  // namespace permissions

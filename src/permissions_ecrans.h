#pragma once

#include <exception>

class QMainWindow;

// Ce que les droits et l'état du poste montrent dans les fenêtres.
namespace permissions {

// --- Badge du réseau ---

// Provisoire : crée une fois l'étiquette « _etat_reseau » de la fenêtre,
// permanente dans la barre d'état, laissée vide ; l'appel est compté.
void afficher_etat_reseau(QMainWindow *fenetre, std::exception_ptr erreur = nullptr);
int _appels_etat_reseau_provisoires();

}  // namespace permissions

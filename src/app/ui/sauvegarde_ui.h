// Sauvegardes et copies vues des fenêtres principales.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMainWindow;

namespace app::ui::sauvegarde_ui {

// Provisoire : la copie automatique sur clé n'est pas encore écrite ; l'appel
// est seulement compté.
void installer_copie_automatique(QMainWindow *fenetre, int intervalle_secondes = 60);
int _appels_provisoires();

// --- Actions des menus (boîtes et barre d'état de `fenetre`) ---
// Provisoire : écrites à part (sauvegarde_ui_actions_provisoires.cpp) ; chaque
// action note son nom dans _actions_provisoires et ne sauvegarde rien.

// Une sauvegarde des deux bases dans le dossier des sauvegardes.
void sauvegarder_maintenant(QMainWindow *fenetre);
// La même dans un fichier « .zip » choisi.
void sauvegarder_vers(QMainWindow *fenetre);
// Copie vérifiée sur la clé USB, puis son compte rendu.
void copier_sur_cle(QMainWindow *fenetre);
// Copie vérifiée dans le dossier Google Drive, puis son compte rendu.
void copier_sur_drive(QMainWindow *fenetre);
// Remplace les deux bases par la sauvegarde `chemin` après confirmation ; vrai
// seulement quand la restauration a eu lieu. Provisoire : rend la réponse
// posée par _definir_restauration_provisoire (faux sans réponse).
bool restaurer_depuis(QMainWindow *fenetre, const QString &chemin);

QStringList &_actions_provisoires();
void _definir_restauration_provisoire(std::function<bool(const QString &chemin)> reponse);

} // namespace app::ui::sauvegarde_ui

// Sauvegardes et copies vues des fenêtres principales.
#pragma once

#include <QStringList>

class QMainWindow;
class QWidget;

namespace app::ui::sauvegarde_ui {

// Provisoire : la copie automatique sur clé n'est pas encore écrite ; l'appel
// est seulement compté.
void installer_copie_automatique(QMainWindow *fenetre, int intervalle_secondes = 60);
int _appels_provisoires();

// Provisoire : les gestes de sauvegarde, de copie et de restauration des menus
// ne sont pas encore écrits ; chacun note son nom dans _gestes_provisoires().
void sauvegarder_maintenant(QWidget *fenetre);
void sauvegarder_vers(QWidget *fenetre);
void copier_sur_cle(QWidget *fenetre);
void copier_sur_drive(QWidget *fenetre);
// Vrai seulement quand une restauration a eu lieu.
bool choisir_et_restaurer(QWidget *fenetre);
QStringList _gestes_provisoires();
// Provisoire : réponse de choisir_et_restaurer (faux tant que rien n'est posé).
void _definir_restauration_provisoire(bool restauree);

} // namespace app::ui::sauvegarde_ui

/*
 * Stands in for the backup actions: nothing is saved, the automatic copy is just counted and the
 * other actions note their names in g_gestes, for the accessors to return.
 */
#include "app/ui/sauvegarde_ui.h"

namespace app::ui::sauvegarde_ui {

namespace {

int g_appels = 0;
QStringList g_gestes;
bool g_restauree = false;

} // namespace

void installer_copie_automatique(QMainWindow *, int) { ++g_appels; }

int _appels_provisoires() { return g_appels; }

void sauvegarder_maintenant(QWidget *) { g_gestes << QStringLiteral("sauvegarder_maintenant"); }
void sauvegarder_vers(QWidget *) { g_gestes << QStringLiteral("sauvegarder_vers"); }
void copier_sur_cle(QWidget *) { g_gestes << QStringLiteral("copier_sur_cle"); }
void copier_sur_drive(QWidget *) { g_gestes << QStringLiteral("copier_sur_drive"); }

// Answers false until _definir_restauration_provisoire() sets otherwise; the call is noted either
// way.
bool choisir_et_restaurer(QWidget *)
{
    g_gestes << QStringLiteral("choisir_et_restaurer");
    return g_restauree;
}

QStringList _gestes_provisoires() { return g_gestes; }
void _definir_restauration_provisoire(bool restauree) { g_restauree = restauree; }

} // namespace app::ui::sauvegarde_ui

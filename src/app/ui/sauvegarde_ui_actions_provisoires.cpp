// Provisoire : actions de sauvegarde des menus, notées sans rien écrire.
#include "app/ui/sauvegarde_ui.h"

namespace app::ui::sauvegarde_ui {

namespace {

std::function<bool(const QString &)> g_restauration;

} // namespace

// The list is a function-local static, built on the first call and shared by the actions below; it
// grows in call order until a caller clears it through the returned reference.
QStringList &_actions_provisoires()
{
    static QStringList actions;
    return actions;
}

void sauvegarder_maintenant(QMainWindow *) { _actions_provisoires() << QStringLiteral("sauvegarder_maintenant"); }
void sauvegarder_vers(QMainWindow *) { _actions_provisoires() << QStringLiteral("sauvegarder_vers"); }
void copier_sur_cle(QMainWindow *) { _actions_provisoires() << QStringLiteral("copier_sur_cle"); }
void copier_sur_drive(QMainWindow *) { _actions_provisoires() << QStringLiteral("copier_sur_drive"); }

bool restaurer_depuis(QMainWindow *, const QString &chemin)
{
    // The path is noted before the answer is asked, so a refused restore is recorded too.
    _actions_provisoires() << QStringLiteral("restaurer_depuis ") + chemin;
    // Calling an empty std::function would throw, so with no answer defined the restore reports
    // false.
    return g_restauration ? g_restauration(chemin) : false;
}

void _definir_restauration_provisoire(std::function<bool(const QString &)> reponse)
{
    g_restauration = std::move(reponse);
}

} // namespace app::ui::sauvegarde_ui

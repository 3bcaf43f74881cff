/*
 * Keeps one state in memory, which etat() returns whatever date it is given, and turns a late copy
 * into the warning shown in the status bar.
 */
#include "app/sauvegarde_drive.h"

namespace app::sauvegarde_drive {

namespace {

std::optional<EtatDrive> g_etat;

}  // namespace

EtatDrive etat(std::optional<QDate>) { return g_etat.value_or(EtatDrive{}); }

QString message_barre(const EtatDrive& e)
{
    if (!e.configure || !e.en_retard)
        return QString();
    if (!e.derniere || !e.jours)
        return QStringLiteral("⚠ Aucune copie Google Drive");
    return QStringLiteral("⚠ Copie Google Drive en retard (%1 j)").arg(*e.jours);
}

void _definir_etat_provisoire(const std::optional<EtatDrive>& e) { g_etat = e; }

}  // namespace app::sauvegarde_drive

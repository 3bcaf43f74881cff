// Provisoire : état de la copie sur le dossier partagé lu depuis une valeur posée en mémoire.
#include "app/sauvegarde_drive.h"

namespace app::sauvegarde_drive {

namespace {

std::optional<EtatCopie>& etat_pose()
{
    static std::optional<EtatCopie> e;
    return e;
}

}  // namespace

EtatCopie etat(std::optional<QDate>)
{
    return etat_pose().value_or(EtatCopie{});
}

void _definir_etat_provisoire(const std::optional<EtatCopie>& e)
{
    etat_pose() = e;
}

QString message_barre(const EtatCopie& e)
{
    if (!e.configure || !e.en_retard)
        return QString();
    if (!e.derniere)
        return QStringLiteral("⚠ Aucune copie Google Drive");
    return QStringLiteral("⚠ Copie Google Drive en retard (%1 j)").arg(e.jours.value_or(0));
}

}  // namespace app::sauvegarde_drive

#include "app/ui/dialogue_en_attente.h"

namespace app::ui::dialogue_en_attente {

DialogueEnAttente::DialogueEnAttente(QWidget *parent, int onglet_initial) : QDialog(parent), onglet(onglet_initial)
{
    setWindowTitle(QStringLiteral("En attente et sans suite"));
    // La fenêtre se ferme d'elle-même une fois le client choisi.
    connect(this, &DialogueEnAttente::client_ouvert, this, &QDialog::accept);
}

} // namespace app::ui::dialogue_en_attente

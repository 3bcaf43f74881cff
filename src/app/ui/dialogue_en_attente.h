// Provisoire : fenêtre « En attente et sans suite » sans contenu, en attendant
// la vraie (devis et commandes en attente, sans suite, BL annulés).
#pragma once

#include <QDialog>

namespace app::ui::dialogue_en_attente {

// Provisoire : la fenêtre est vide ; `onglet` garde l'onglet demandé
// (0 « En attente », 1 « Sans suite », 2 « BL annulés »).
class DialogueEnAttente : public QDialog {
    Q_OBJECT
public:
    explicit DialogueEnAttente(QWidget *parent = nullptr, int onglet = 0);

    int onglet = 0;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();
};

} // namespace app::ui::dialogue_en_attente

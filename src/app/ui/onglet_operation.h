// Provisoire : page « saisie des opérations du jour » sans contenu, qui note les appels reçus.
#pragma once

#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_operation {

// Provisoire : la page n'est pas encore écrite.
class OngletOperation : public QWidget {
    Q_OBJECT
public:
    explicit OngletOperation(QWidget *parent = nullptr) : QWidget(parent) {}

    // Provisoire : les boutons de la page, sans action ni disposition.
    QPushButton *bouton_bon = new QPushButton(QStringLiteral("Nouveau bon de livraison"), this);
    QPushButton *bouton_nouveau = new QPushButton(QStringLiteral("Nouvelle opération"), this);
    QPushButton *bouton_paiements = new QPushButton(QStringLiteral("Nouveaux paiements"), this);
    QPushButton *bouton_modifier = new QPushButton(QStringLiteral("Modifier"), this);
    QPushButton *bouton_modifier_bon = new QPushButton(QStringLiteral("Modifier le BL complet"), this);
    QPushButton *bouton_supprimer = new QPushButton(QStringLiteral("Supprimer"), this);

    void rafraichir() { appels << QStringLiteral("rafraichir"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();
};

} // namespace app::ui::onglet_operation

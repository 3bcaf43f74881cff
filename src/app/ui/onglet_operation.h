// Provisoire : page « saisie des opérations du jour » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_operation {

// Provisoire : la page n'est pas encore écrite.
class OngletOperation : public QWidget {
    Q_OBJECT
public:
    explicit OngletOperation(QWidget *parent = nullptr) : QWidget(parent) {}

    void rafraichir() { appels << QStringLiteral("rafraichir"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();
};

} // namespace app::ui::onglet_operation

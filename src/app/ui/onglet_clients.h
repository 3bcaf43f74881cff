// Provisoire : page « liste des clients » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_clients {

// Provisoire : la page n'est pas encore écrite.
class OngletClients : public QWidget {
    Q_OBJECT
public:
    explicit OngletClients(QWidget *parent = nullptr) : QWidget(parent) {}

    void rafraichir() { appels << QStringLiteral("rafraichir"); }
    void recharger_villes() { appels << QStringLiteral("recharger_villes"); }
    void recharger_commerciaux() { appels << QStringLiteral("recharger_commerciaux"); }
    void mettre_a_jour_copie() { appels << QStringLiteral("mettre_a_jour_copie"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();
};

} // namespace app::ui::onglet_clients

// Provisoire : page « tarifs » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_tarifs {

// Provisoire : la page n'est pas encore écrite.
class OngletTarifs : public QWidget {
    Q_OBJECT
public:
    explicit OngletTarifs(QWidget *parent = nullptr) : QWidget(parent) {}

    void recharger_clients() { appels << QStringLiteral("recharger_clients"); }
    void rafraichir() { appels << QStringLiteral("rafraichir"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace app::ui::onglet_tarifs

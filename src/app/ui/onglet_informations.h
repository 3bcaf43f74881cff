// Provisoire : page « informations (clients inactifs ou à risque, stock qui dort, marge) » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_informations {

// Provisoire : la page n'est pas encore écrite.
class OngletInformations : public QWidget {
    Q_OBJECT
public:
    explicit OngletInformations(QWidget *parent = nullptr) : QWidget(parent) {}

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace app::ui::onglet_informations

// Provisoire : page « statistiques » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_statistiques {

// Provisoire : la page n'est pas encore écrite.
class OngletStatistiques : public QWidget {
    Q_OBJECT
public:
    explicit OngletStatistiques(QWidget *parent = nullptr) : QWidget(parent) {}

    void actualiser_complet() { appels << QStringLiteral("actualiser_complet"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace app::ui::onglet_statistiques

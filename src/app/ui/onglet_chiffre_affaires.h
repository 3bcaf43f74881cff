// Provisoire : page « chiffre d'affaires » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_chiffre_affaires {

// Provisoire : la page n'est pas encore écrite.
class OngletChiffreAffaires : public QWidget {
    Q_OBJECT
public:
    explicit OngletChiffreAffaires(QWidget *parent = nullptr) : QWidget(parent) {}

    void actualiser_complet() { appels << QStringLiteral("actualiser_complet"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace app::ui::onglet_chiffre_affaires

// Provisoire : page « tarifs » sans contenu, qui note les appels reçus.
#pragma once

#include <QPushButton>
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
    // Import des prix depuis un tableur. Provisoire : seulement noté.
    void importer() { appels << QStringLiteral("importer"); }

    // Provisoire : le bouton d'import de la page, sans disposition.
    QPushButton *bouton_importer = new QPushButton(QStringLiteral("Importer…"), this);

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace app::ui::onglet_tarifs

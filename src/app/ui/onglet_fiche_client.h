// Provisoire : page « fiche d'un client » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_fiche_client {

// Provisoire : la page n'est pas encore écrite.
class OngletFicheClient : public QWidget {
    Q_OBJECT
public:
    explicit OngletFicheClient(QWidget *parent = nullptr) : QWidget(parent) {}

    void rafraichir() { appels << QStringLiteral("rafraichir"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;

signals:
    void retour_clients();
    void donnees_modifiees();
    void ouvrir_documents(qint64 client_id);
};

} // namespace app::ui::onglet_fiche_client

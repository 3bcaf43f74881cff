// Provisoire : page « devis et bons de commande » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

namespace app::ui::onglet_documents {

// Provisoire : la page n'est pas encore écrite.
class OngletDocuments : public QWidget {
    Q_OBJECT
public:
    explicit OngletDocuments(QWidget *parent = nullptr) : QWidget(parent) {}

    void rafraichir() { appels << QStringLiteral("rafraichir"); }
    void filtrer_client(std::optional<qint64> client_id)
    {
        appels << QStringLiteral("filtrer_client ") + (client_id ? QString::number(*client_id) : QString());
    }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;

signals:
    void client_ouvert(qint64 client_id);
    void donnees_modifiees();
    void ouvrir_en_attente(int onglet);
};

} // namespace app::ui::onglet_documents

// Provisoire : page « échéancier des chèques et effets » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_echeancier {

// Provisoire : la page n'est pas encore écrite.
class OngletEcheancier : public QWidget {
    Q_OBJECT
public:
    explicit OngletEcheancier(QWidget *parent = nullptr) : QWidget(parent) {}

    void rafraichir() { appels << QStringLiteral("rafraichir"); }
    // Provisoire : le nombre posé par un test, aucun sinon.
    int nombre_en_retard()
    {
        appels << QStringLiteral("nombre_en_retard");
        return _en_retard_provisoire;
    }
    // Provisoire : rien à mettre en évidence.
    int montrer(const QString &quoi)
    {
        appels << QStringLiteral("montrer ") + quoi;
        return 0;
    }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
    int _en_retard_provisoire = 0;

signals:
    void client_ouvert(qint64 client_id);
};

} // namespace app::ui::onglet_echeancier

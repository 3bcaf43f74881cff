// Provisoire : page « page d'accueil (chiffres du mois, argent dû, chèques à encaisser) » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_accueil {

// Provisoire : la page n'est pas encore écrite.
class OngletAccueil : public QWidget {
    Q_OBJECT
public:
    explicit OngletAccueil(QWidget *parent = nullptr) : QWidget(parent) {}

    void rafraichir() { appels << QStringLiteral("rafraichir"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;

signals:
    void ouvrir_echeancier(const QString &quoi);
    void ouvrir_en_attente(int onglet);
};

} // namespace app::ui::onglet_accueil

// Provisoire : page « articles » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace app::ui::onglet_articles {

// Provisoire : la page n'est pas encore écrite.
class OngletArticles : public QWidget {
    Q_OBJECT
public:
    explicit OngletArticles(QWidget *parent = nullptr) : QWidget(parent) {}

    void recharger_listes() { appels << QStringLiteral("recharger_listes"); }
    void rafraichir() { appels << QStringLiteral("rafraichir"); }
    void selectionner(const QString &nom) { appels << QStringLiteral("selectionner ") + nom; }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace app::ui::onglet_articles

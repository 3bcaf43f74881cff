// Provisoire : page « Historique article » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QWidget>

namespace tavustock::ui::onglet_historique {

// Provisoire : la page n'est pas encore écrite.
class OngletHistorique : public QWidget {
    Q_OBJECT
public:
    explicit OngletHistorique(QWidget *parent = nullptr) : QWidget(parent) {}

    void recharger_listes() { appels << QStringLiteral("recharger_listes"); }
    void rafraichir() { appels << QStringLiteral("rafraichir"); }
    void periode_annee() { appels << QStringLiteral("periode_annee"); }

    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace tavustock::ui::onglet_historique

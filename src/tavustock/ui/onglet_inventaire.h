// Provisoire : page « Inventaire » sans contenu, qui note les appels reçus.
#pragma once

#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace tavustock::ui::onglet_inventaire {

// Provisoire : la page n'est pas encore écrite.
class OngletInventaire : public QWidget {
    Q_OBJECT
public:
    explicit OngletInventaire(QWidget *parent = nullptr) : QWidget(parent), tableau(new QTableWidget(0, 0))
    {
        (new QVBoxLayout(this))->addWidget(tableau);
    }

    void actualiser_complet() { appels << QStringLiteral("actualiser_complet"); }

    // Tableau de l'inventaire valorisé ; ses prix de revient s'éditent sur place.
    QTableWidget *tableau;
    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace tavustock::ui::onglet_inventaire

// Provisoire : page « Comptage » sans contenu, qui note les appels reçus.
#pragma once

#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

namespace tavustock::ui::onglet_comptage {

// Provisoire : la page n'est pas encore écrite.
class OngletComptage : public QWidget {
    Q_OBJECT
public:
    explicit OngletComptage(QWidget *parent = nullptr)
        : QWidget(parent), bouton_enregistrer(new QPushButton(QStringLiteral("Enregistrer le comptage")))
    {
        (new QVBoxLayout(this))->addWidget(bouton_enregistrer);
    }

    void recharger_listes() { appels << QStringLiteral("recharger_listes"); }

    QPushButton *bouton_enregistrer;
    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace tavustock::ui::onglet_comptage

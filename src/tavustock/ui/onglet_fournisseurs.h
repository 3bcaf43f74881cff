// Provisoire : page « Fournisseurs » sans contenu, qui note les appels reçus.
#pragma once

#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace tavustock::ui::onglet_fournisseurs {

// Provisoire : la page n'est pas encore écrite.
class OngletFournisseurs : public QWidget {
    Q_OBJECT
public:
    explicit OngletFournisseurs(QWidget *parent = nullptr)
        : QWidget(parent),
          bouton_achat(new QPushButton(QStringLiteral("Nouvel achat…"))),
          bouton_ajouter_fournisseur(new QPushButton(QStringLiteral("Nouveau fournisseur…"))),
          modifier(new QPushButton(QStringLiteral("Modifier…"))),
          supprimer(new QPushButton(QStringLiteral("Supprimer")))
    {
        auto *rangee = new QHBoxLayout(this);
        for (QPushButton *b : {bouton_achat, bouton_ajouter_fournisseur, modifier, supprimer})
            rangee->addWidget(b);
    }

    void rafraichir() { appels << QStringLiteral("rafraichir"); }
    void appliquer_annee(bool rafraichir_ensuite = true)
    {
        appels << (rafraichir_ensuite ? QStringLiteral("appliquer_annee") : QStringLiteral("appliquer_annee sans rafraichir"));
    }

    QPushButton *bouton_achat;
    QPushButton *bouton_ajouter_fournisseur;
    QPushButton *modifier;
    QPushButton *supprimer;
    // Provisoire : noms des opérations appelées, dans l'ordre.
    QStringList appels;
};

} // namespace tavustock::ui::onglet_fournisseurs

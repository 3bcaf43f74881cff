// Provisoire : dialogue « Acheter un nouvel article » réduit à ce que la page
// « Fournisseurs » lit ; il se ferme sans rien créer.
#pragma once

#include "commun/enregistrement.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

namespace tavustock::ui::dialogue_article_achete {

// Provisoire : aucun champ encore ; exec() rend Rejected.
class DialogueArticleAchete : public QDialog {
    Q_OBJECT
public:
    explicit DialogueArticleAchete(QWidget *parent = nullptr, std::optional<qint64> fournisseur_id = std::nullopt,
                                   const QString &nom = QString(), bool avec_achat = true,
                                   std::optional<qint64> depot_defaut_id = std::nullopt)
        : QDialog(parent), avec_achat(avec_achat)
    {
        Q_UNUSED(fournisseur_id);
        Q_UNUSED(nom);
        Q_UNUSED(depot_defaut_id);
        setWindowTitle(QStringLiteral("Acheter un nouvel article"));
    }

    int exec() override { return QDialog::Rejected; }

    bool avec_achat = true;
    // Nom de l'article créé, rien sans création.
    std::optional<QString> nom_cree;
    // Lignes d'achat (article_id, depot_id, quantite, prix_unitaire).
    QList<commun::Enregistrement> lignes;
};

}  // namespace tavustock::ui::dialogue_article_achete

// Pièces partagées par les fichiers de la page « Fournisseurs ».
#pragma once

#include "commun/erreurs.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

class QComboBox;
class QPushButton;
class QWidget;

namespace tavustock::ui::onglet_fournisseurs {

// Rangée souple (espacement 6) de ces boutons, dans un conteneur.
QWidget *_rangee_de_boutons(const QList<QPushButton *> &boutons);

// Avertissement modal dont le texte est montré tel quel, jamais lu comme du HTML.
void _avertir(QWidget *parent, const QString &titre, const QString &texte);

// Id porté par l'entrée courante de la liste ; rien pour « Tous » ou une liste vide.
std::optional<qint64> _id_choisi(const QComboBox *liste);

// Lance `f` ; une erreur s'affiche dans un avertissement titré `titre` avec son
// propre texte. Vrai quand tout s'est bien passé.
template <class F>
bool _sans_erreur(QWidget *parent, const QString &titre, F &&f)
{
    try {
        f();
        return true;
    } catch (const commun::Erreur &e) {
        _avertir(parent, titre, e.message());
    } catch (const std::exception &e) {
        _avertir(parent, titre, QString::fromUtf8(e.what()));
    }
    return false;
}

}  // namespace tavustock::ui::onglet_fournisseurs

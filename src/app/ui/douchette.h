#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Douchette (lecteur de codes-barres qui tape comme un clavier) sur les champs
// d'article des deux applications.
namespace app::ui::douchette {

// Recherche d'un nom d'article à partir d'un code tapé ou lu.
using Recherche = std::function<std::optional<QString>(const QString&)>;
// Suite donnée au nom reconnu.
using Suite = std::function<void(const QString&)>;
// Remplacement du texte d'un champ : vrai quand un code a été reconnu.
using Remplacement = std::function<bool(const QString&)>;

// Nom de l'article de stock qui porte ce code, rien sinon ; n'échoue jamais.
std::optional<QString> chercher_nom_article(const QString& code);

// Branche la douchette sur une liste modifiable ou une ligne de saisie ; rend
// le remplacement fait pour ce champ, vide quand rien n'a été branché.
// `chercher` vide : chercher_nom_article.
// Provisoire : ne branche rien encore (aucun filtre, aucune info-bulle).
Remplacement brancher(QWidget* liste, Recherche chercher = {}, Suite apres = {});

}  // namespace app::ui::douchette

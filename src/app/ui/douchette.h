#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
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

// Nom de l'article de stock qui porte ce code, rien sinon ; n'échoue jamais
// et ne crée jamais la base de stock.
std::optional<QString> chercher_nom_article(const QString& code);

// Branche la douchette sur une liste modifiable ou une ligne de saisie ; rend
// le remplacement fait pour ce champ, vide quand rien n'a été branché.
// `chercher` vide : chercher_nom_article.
Remplacement brancher(QWidget* liste, Recherche chercher = {}, Suite apres = {});

// Entrée et Entrée du pavé passent au champ suivant au lieu de valider la fenêtre.
void absorber_entree(QWidget* champ);

// Filtre des touches d'un champ branché : Entrée, Entrée du pavé ou Tab
// remplacent un code reconnu par son nom ; Entrée est alors consommée.
class _FiltreDouchette : public QObject {
    Q_OBJECT
public:
    _FiltreDouchette(QLineEdit* champ, Remplacement remplacer);
    bool eventFilter(QObject* objet, QEvent* evenement) override;

    QLineEdit* champ;
    Remplacement remplacer;
};

class _AbsorbeEntree : public QObject {
    Q_OBJECT
public:
    explicit _AbsorbeEntree(QWidget* champ);
    bool eventFilter(QObject* objet, QEvent* evenement) override;
};

}  // namespace app::ui::douchette

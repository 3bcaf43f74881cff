// Guide de l'utilisateur intégré : le texte et son découpage en rubriques
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace app::guide_texte {

// Tout le guide, en français, dans la syntaxe à lignes de la fenêtre du guide :
// « # » titre de rubrique, « ## » sous-titre, « - » puce, ligne vide entre blocs,
// toute autre ligne un paragraphe. Commence par un saut de ligne.
extern const QStringView GUIDE;

// Une rubrique : son titre et son corps (lignes séparées par des sauts de ligne)
struct Rubrique {
    QString titre;
    QString corps;
    bool operator==(const Rubrique &) const = default;
};

// Les rubriques dans l'ordre de leurs lignes « # » ; ce qui précède la
// première est ignoré.
QList<Rubrique> rubriques(QStringView texte = GUIDE);

// Tout le guide en un document Markdown : un titre de premier niveau, chaque
// ligne qui commence par « # » descendue d'un niveau, un saut de ligne final.
QString en_markdown(QStringView texte = GUIDE);

} // namespace app::guide_texte

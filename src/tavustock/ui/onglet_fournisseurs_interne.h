// Pièces partagées par les fichiers de la page « Fournisseurs ».
#pragma once

#include <QList>
#include <QString>

class QPushButton;
class QWidget;

namespace tavustock::ui::onglet_fournisseurs {

// Rangée souple (espacement 6) de ces boutons, dans un conteneur.
QWidget *_rangee_de_boutons(const QList<QPushButton *> &boutons);

// Avertissement modal dont le texte est montré tel quel, jamais lu comme du HTML.
void _avertir(QWidget *parent, const QString &titre, const QString &texte);

}  // namespace tavustock::ui::onglet_fournisseurs

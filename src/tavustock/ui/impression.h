#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

// Impression de TavuStock : page de tableau imprimable et aperçu
// indépendant de l'imprimante (rendu d'abord dans un PDF temporaire).
namespace tavustock::ui::impression {

// Page complète en texte enrichi de Qt : titre, sous-titre, « Édité le »
// du jour, tableau encadré et notes. Les `colonnes_gauche` premières
// colonnes sont alignées à gauche, les autres (les nombres) à droite.
// Les valeurs (textes ou nombres) sont échappées pour le HTML.
QString html_tableau(const QString& titre, const QVariantList& entetes,
                     const QList<QVariantList>& lignes, const QString& sous_titre = QString(),
                     const QStringList& notes = QStringList(), int colonnes_gauche = 2);

// Aperçu modal de `html` sur un PDF A4 temporaire, avec « Enregistrer en
// PDF », « Imprimer » et « Fermer » ; le fichier temporaire est supprimé à
// la fermeture. Repli sur le texte enrichi si le PDF ne peut être montré.
void apercu(QWidget* parent, const QString& html,
            const QString& titre_fenetre = QStringLiteral("Aperçu avant impression"));

}  // namespace tavustock::ui::impression

// Partie interne du thème, ouverte aux tests.
#pragma once
#include "app/ui/theme.h"

#include <QMap>
#include <QObject>
#include <QPalette>

namespace app::ui::theme {

// Variante (« clair » ou « sombre ») que désigne un nom de thème
QString _variante(const QString &nom);

// Table de JETONS d'une variante (« clair » ou « sombre » ; autre nom : « clair »)
const Jetons &_jetons_variante(const QString &variante);

// Palette de l'application construite sur les jetons ; std::out_of_range si un jeton manque
QPalette _palette(const Jetons &j);

// Dossier des images du thème, propre à l'utilisateur
QString _dossier_images();

// Dessine les images manquantes ; nom de l'image -> chemin absolu (séparateurs « / »)
QMap<QString, QString> _ressources(const Jetons &j);

// Multiplie chaque taille de police de la feuille par l'échelle du texte
QString _mettre_a_l_echelle(const QString &feuille);
QString _mettre_a_l_echelle(const QString &feuille, double facteur);

// État du module, en lecture
QString nom_actuel();
double echelle_texte();

// Filtre d'application qui finit tableaux et boutons à leur Polish et à leur Show
class Finisseur : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *objet, QEvent *evenement) override;
};

// Le finisseur installé, ou nullptr avant le premier appliquer
Finisseur *finisseur();

} // namespace app::ui::theme

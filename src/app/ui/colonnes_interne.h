// Partie interne des colonnes à la carte, ouverte aux tests.
#pragma once
#include "app/ui/colonnes.h"

#include <QObject>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace app::ui::colonnes {

// Unité déclarée par la classe la plus dérivée de l'objet (Q_CLASSINFO « unite »),
// vide pour une classe qui n'en déclare pas elle-même
QString _unite(const QObject *objet);
// Nom de la classe la plus dérivée, sans espace de noms
QString _nom_classe(const QObject *objet);

// Texte JSON lu en gardant l'ordre des membres : objet -> commun::Enregistrement,
// tableau -> QVariantList, entier -> qint64, réel -> double ; rien s'il est invalide.
std::optional<QVariant> _lire_json(QStringView texte);
// Écriture comme json.dumps de Python : « , » et « : » suivis d'une espace,
// caractères hors ASCII en \uXXXX
QString _ecrire_json(const QVariant &valeur);

// Guetteur de l'application : équipe chaque tableau à son affichage
class _Guetteur : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *objet, QEvent *evenement) override;
};

// Le guetteur installé, ou nul
_Guetteur *_installe();

} // namespace app::ui::colonnes

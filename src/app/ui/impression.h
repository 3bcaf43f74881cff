#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

class QWidget;

// Aperçu avant impression de TavuClient, indépendant de l'imprimante : la
// page est d'abord rendue dans un PDF A4 temporaire, montrée avec le zoom,
// imprimée ou enregistrée en PDF seulement sur demande.
namespace app::ui::impression {

// (clé, libellé) d'une partie que l'utilisateur peut masquer.
using OptionsMasquage = QList<std::pair<QString, QString>>;
// Reconstruit la page complète sans les parties cochées.
using Regenerer = std::function<QString(const QSet<QString>& coches)>;

// Aperçu modal de `html` ; rend la main une fois fermé, ses fichiers
// temporaires supprimés. Avec `regenerer` et des options, une barre de cases
// « Masquer à l'impression : » reconstruit la page à chaque coche.
void apercu(QWidget* parent, const QString& html,
            const QString& titre_fenetre = QStringLiteral("Aperçu avant impression"),
            const Regenerer& regenerer = {}, const OptionsMasquage& options_masquage = {});

}  // namespace app::ui::impression

// Icônes de l'interface, logo et icône de fenêtre, dessinés dans le code (aucun fichier image).
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <optional>

namespace app::ui::icones {

// Couleur par défaut des traits
inline const QString COULEUR_ICONE = QStringLiteral("#0b2730");

// Image d'une icône (nom inconnu : « documents ») de taille × taille points logiques,
// dessinée au double (rapport de pixels 2.0)
QPixmap pixmap(const QString &nom, const QString &couleur = COULEUR_ICONE, int taille = 20);

// Icône ; couleur_active (non vide) donne l'image de l'état « coché »
QIcon icone(const QString &nom, const QString &couleur = COULEUR_ICONE,
            const std::optional<QString> &couleur_active = std::nullopt, int taille = 20);

// Les 28 noms d'icône, dans l'ordre alphabétique
QStringList noms();

// Logo : carré arrondi en dégradé turquoise portant un « T » blanc
QPixmap logo_tavu(int taille = 256);

// Icône de fenêtre : le logo de 16 à 256 pixels
QIcon icone_tavu();

} // namespace app::ui::icones

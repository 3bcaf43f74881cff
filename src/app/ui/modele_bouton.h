#pragma once

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// Bouton des écrans d'import qui enregistre le modèle .xlsx de l'import.
namespace app::ui::modele_bouton {

// Bouton sans parent (l'appelant le place) ; `parent` porte les boîtes ouvertes.
QPushButton* creer_bouton(QWidget* parent, const QString& type_modele,
                          const QString& texte = QStringLiteral("Télécharger un modèle…"));

// Choix du fichier, écriture du modèle, puis proposition de l'ouvrir.
void telecharger(QWidget* parent, const QString& type_modele);

// Ouvre le fichier avec le programme associé à son type ; un échec est ignoré.
void _ouvrir(const QString& chemin);

// Action d'ouverture du système, remplaçable (les tests n'ouvrent rien).
using ActionOuvrir = std::function<bool(const QString& chemin_natif)>;
void definir_action_ouvrir(ActionOuvrir action);

}  // namespace app::ui::modele_bouton

// Barre de mise à jour de la barre d'état des fenêtres principales.
#pragma once

#include <QLabel>
#include <QString>

class QMainWindow;

namespace app::ui::maj_barre {

// Attribut de style de chaque lien de la barre.
inline const QString STYLE_LIEN = QStringLiteral("style=\"color:#0d6e5a; font-weight:600;\"");

// Une ligne de texte riche : téléchargement en cours, installateur prêt,
// demande en attente ou échec ; cachée quand il n'y a rien à dire.
class BarreMiseAJour : public QLabel {
    Q_OBJECT
public:
    explicit BarreMiseAJour(QWidget* parent = nullptr);

    // Recalcule le texte depuis l'état de la mise à jour.
    void actualiser();
    void _lien(const QString& cible);
};

// Texte riche de la barre ; vide quand il n'y a rien à montrer. Sans écran.
QString texte_barre();

// Barre ajoutée à gauche de la barre d'état de la fenêtre (étirement 1).
BarreMiseAJour* installer(QMainWindow* fenetre);

}  // namespace app::ui::maj_barre

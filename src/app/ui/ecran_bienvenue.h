// Écran d'accueil : entreprise, salutation, horloge et un bouton par application.
#pragma once

#include "commun/enregistrement.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTimer;

namespace app::ui::ecran_bienvenue {

// Largeur et hauteur du logo, en pixels.
inline constexpr int TAILLE_LOGO = 72;

// « Mardi 15 décembre 2026 — 13:01:19 » : la date et l'heure en français,
// première lettre en capitale.
QString texte_horloge(const QDateTime& moment);

// Texte d'avancement d'un téléchargement de mise à jour ; commence toujours
// par « Téléchargement de la mise à jour… ».
QString texte_progression(const std::optional<commun::Enregistrement>& etat);

class EcranBienvenue : public QDialog {
    Q_OBJECT
public:
    explicit EcranBienvenue(QWidget* parent = nullptr);

    // Clé du module choisi ("tavuclient" ou "tavustock"), rien avant un choix.
    std::optional<QString> choix;

    QLabel* fond = nullptr;
    QLabel* logo = nullptr;
    QLabel* nom_entreprise = nullptr;
    QLabel* bienvenue = nullptr;
    QLabel* horloge = nullptr;
    QPushButton* bouton_tavuclient = nullptr;
    QPushButton* bouton_tavustock = nullptr;
    // Bandeau des mises à jour, caché au départ.
    QLabel* banniere_maj = nullptr;
    commun::Enregistrement _infos_maj;
    QTimer* _minuteur = nullptr;
    QPropertyAnimation* _animation = nullptr;

    // Retient le module et accepte le dialogue.
    void _choisir(const QString& module);
    void _charger_fond();
    void _charger_logo();
    void _positionner_logo();
    void _actualiser_horloge();
    void _animer_entree();

    // Bandeau des mises à jour : annonce, téléchargement, échec, installateur prêt.
    void afficher_maj(const commun::Enregistrement& infos);
    void _progression_maj(const commun::Enregistrement& etat);
    void _lien_maj(const QString& lien);

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    void changeEvent(QEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;
};

}  // namespace app::ui::ecran_bienvenue

// Année de travail dans les fenêtres des deux applications : le choix au pied
// de la barre de gauche et la pastille de l'en-tête des pages.
#pragma once

#include <QLabel>
#include <QWidget>

class QComboBox;

namespace app::ui::annee_ui {

// « ANNÉE DE TRAVAIL » au-dessus de la liste des années ; choisir une entrée
// enregistre le réglage, puis annonce `change`.
class SelecteurAnnee : public QWidget {
    Q_OBJECT
public:
    explicit SelecteurAnnee(QWidget *parent = nullptr);

    // Refait la liste d'après le réglage et les années des opérations, sans
    // rien enregistrer ni rien annoncer.
    void recharger();
    // Enregistre l'entrée choisie, puis émet `change`.
    void _choisi(int _index);

    QComboBox *liste = nullptr;

signals:
    void change();
};

// Rappel de l'année affichée : « Année 2026 » ou « Toutes les années ».
class PastilleAnnee : public QLabel {
    Q_OBJECT
public:
    explicit PastilleAnnee(QWidget *parent = nullptr);

    void actualiser();
};

} // namespace app::ui::annee_ui

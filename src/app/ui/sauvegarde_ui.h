// Sauvegardes et copies vues des fenêtres principales.
#pragma once

namespace fenetres_gardees {
class FenetreGardee;
}

namespace app::ui::sauvegarde_ui {

// Sur la fenêtre : « _minuterie_copie_cle » lance les copies dues toutes les
// `toutes_les_secondes` secondes, « _minuterie_resultat_cle » rapporte toutes
// les 3 secondes, dans la barre d'état, les copies automatiques finies ; un
// premier rapport part dès le retour à la boucle d'événements.
void installer_copie_automatique(fenetres_gardees::FenetreGardee *fenetre, int toutes_les_secondes = 60);

// Lance les copies dues (rien pendant la pause) ; un rapport suit 1,5 s après
// une copie lancée.
void _lancer(fenetres_gardees::FenetreGardee *fenetre);
// Rapporte une fois chaque copie automatique finie.
void _verifier_resultat(fenetres_gardees::FenetreGardee *fenetre);

} // namespace app::ui::sauvegarde_ui

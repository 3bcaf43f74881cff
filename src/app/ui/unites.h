#pragma once

class QComboBox;

// Choix de l'unité d'un article, le même dans tous les écrans.
namespace app::ui::unites {

// Ajoute les deux unités du stock (« Mètre », « Quantité »), chacune sous son
// propre nom, en texte et en donnée : un écran montre l'unité comme les autres.
void remplir(QComboBox *boite);

} // namespace app::ui::unites

// Sauvegardes et copies vues des fenêtres principales.
#pragma once

#include "app/sauvegarde_externe.h"
#include "sauvegarde_commune.h"

#include <QString>

#include <functional>
#include <optional>

class QMainWindow;
class QWidget;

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

// --- Actions du menu Fichier ---

// Résumé d'une sauvegarde : comptes sur une ligne, date sur la suivante.
QString _description(const sauvegarde_commune::Verification &infos);
// Archive datée dans le dossier des sauvegardes ; rend son chemin.
QString sauvegarder_maintenant(QMainWindow *fenetre);
// Archive dans un fichier choisi (« .zip » ajouté au besoin) ; rien si annulé.
std::optional<QString> sauvegarder_vers(QMainWindow *fenetre);
// Copie sur la clé tout de suite (après les tâches en cours) et son compte rendu.
sauvegarde_externe::ResultatCopie copier_sur_cle(QMainWindow *fenetre);
// Copie dans le dossier Google Drive tout de suite, sous le curseur d'attente.
sauvegarde_externe::ResultatCopie copier_sur_drive(QMainWindow *fenetre);
// Choix du fichier puis restaurer_depuis ; vrai quand une restauration a eu lieu.
bool choisir_et_restaurer(QMainWindow *fenetre);
// Vérifications, confirmation puis restauration des deux bases ; vrai quand
// elle a eu lieu.
bool restaurer_depuis(QMainWindow *fenetre, const QString &chemin);

// Choix d'un fichier : (parent, titre, fichier ou dossier de départ, filtres)
// -> chemin choisi, vide si annulé.
using ChoixFichier = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
// Remplace les boîtes de choix d'enregistrement et d'ouverture (vide : celles de Qt).
void _definir_choix_fichiers(ChoixFichier enregistrer, ChoixFichier ouvrir);

} // namespace app::ui::sauvegarde_ui
